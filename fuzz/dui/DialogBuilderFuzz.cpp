// Skin layouts build the windows: any layout text (UTF-8 XML) is built into a
// window of the headless back end, laid out, painted and destroyed. Includes
// name files of an empty skin folder.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dui/UIlib.h"
#include "dui/test/DuiTest.h"
#include "tests/support/TestProcess.h"
#include "win/CodePage.h"
#include "win/Window.h"

namespace {

class LayoutWindow final : public dui::WindowImplBase {
public:
    explicit LayoutWindow(std::wstring layout) : layout_(std::move(layout)) {}

protected:
    dui::CDuiString GetSkinFolder() override { return L""; }
    dui::CDuiString GetSkinFile() override { return layout_; }
    LPCTSTR GetWindowClassName() const override { return L"FuzzLayout"; }

private:
    std::wstring layout_;
};

// An empty skin folder for the run, removed when it ends.
void UseEmptySkinFolder() {
    static const testsupport::TempDir dir;
    static const bool done = [] {
        dui::CPaintManagerUI::SetResourcePath((win::Utf8ToWide(dir.path()) + L"/").c_str());
        dui::CPaintManagerUI::SetResourceZip(L"");
        return true;
    }();
    (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    UseEmptySkinFolder();
    const std::wstring layout = win::Utf8ToWide(std::string(reinterpret_cast<const char*>(data), size));
    // A text that does not open with '<' would name a skin file instead.
    if (layout.empty() || layout[0] != L'<') return 0;
    LayoutWindow window(layout);
    if (!window.Create(nullptr, L"fuzz", UI_WNDSTYLE_FRAME, 0, 0, 0, 640, 480)) return 0;
    dui::test::PumpPending();
    win::DestroyWindow(window);
    dui::test::PumpPending();
    return 0;
}

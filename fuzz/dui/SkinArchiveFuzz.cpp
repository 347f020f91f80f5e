// The skin archive "Skin.tb" lies beside the programs and may be damaged: any
// bytes as the archive must answer the skin files' bytes or a clear error,
// and a layout read from it must build.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "dui/UIlib.h"
#include "tests/support/TestProcess.h"
#include "win/CodePage.h"

namespace {

// The skin folder of the run, removed when it ends.
const std::string& ArchivePath() {
    static const testsupport::TempDir dir;
    static const std::string path = [] {
        dui::CPaintManagerUI::SetResourcePath((win::Utf8ToWide(dir.path()) + L"/").c_str());
        dui::CPaintManagerUI::SetResourceZip(L"Skin.tb");
        return dir / "Skin.tb";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(ArchivePath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::string bytes, error;
    for (const wchar_t* name : {L"UI\\MessageDialog\\close.png", L"missing.xml"}) {
        if (!dui::CPaintManagerUI::LoadSkinFile(name, &bytes, &error) && error.empty()) std::abort();
    }
    dui::CDialogBuilder builder;
    if (dui::CControlUI* root = builder.Create(L"Region.xml")) {
        delete root;
    } else if (builder.GetLastErrorMessage().empty()) {
        std::abort();
    }
    return 0;
}

// A skinned window holding one web-view control named "map".
#pragma once

#include "dui/UIlib.h"
#include "web/WkeWebkit.h"

namespace webtest {

class HostWindow : public dui::WindowImplBase {
public:
    // `hiddenPage`: the control lies on a page that is not shown.
    explicit HostWindow(bool hiddenPage = false) : hiddenPage_(hiddenPage) {}
    // The cast is unchecked and relies on both skins giving the name "map" to a WkeWebkit element.
    kvweb::CWkeWebkitUI* Map() { return static_cast<kvweb::CWkeWebkitUI*>(m_PaintManager.FindControl(L"map")); }
    dui::CPaintManagerUI& Manager() { return m_PaintManager; }

protected:
    dui::CDuiString GetSkinFolder() override { return L""; }
    // Returns the skin's XML itself, not a file name. In both variants a strip 40 high lies above
    // the map, so the control does not start at the window's top edge.
    dui::CDuiString GetSkinFile() override {
        return hiddenPage_ ? L"<Window size=\"640,480\"><VerticalLayout><Control height=\"40\"/>"
                             L"<VerticalLayout name=\"page\" visible=\"false\"><WkeWebkit name=\"map\"/>"
                             L"</VerticalLayout></VerticalLayout></Window>"
                           : L"<Window size=\"640,480\"><VerticalLayout><Control height=\"40\"/>"
                             L"<WkeWebkit name=\"map\"/></VerticalLayout></Window>";
    }
    LPCTSTR GetWindowClassName() const override { return L"WebHost"; }
    // Makes the one element class the skins need from this program; any other name yields nullptr.
    dui::CControlUI* CreateControl(LPCTSTR cls) override {
        return dui::CompareNoCase(cls, L"WkeWebkit") == 0 ? new kvweb::CWkeWebkitUI : nullptr;
    }

private:
    // Fixed at construction, because the skin is chosen from it when the window asks for its XML.
    bool hiddenPage_;
};

}  // namespace webtest

// CDialogBuilder: builds a control tree from a skin layout (UTF-8 XML from
// the skin folder or archive, or XML text). Element names pick the control
// class (case-insensitive): first the registered classes, then the caller's
// IDialogBuilderCallback; unknown elements are skipped with their children.
// The root element's attributes and its Font and Default children configure
// the paint manager when one is given; without one the tree is built bare and
// attached to a window later (its container's manager takes it over).
// Without a parent the result is the root's first control; further controls
// at that level are not built.
//
// Threads: any thread; the result belongs to the caller.
#pragma once

#include <string>

#include "dui/UIControl.h"

namespace tinyxml2 {
class XMLElement;
}

namespace dui {

class IDialogBuilderCallback {
public:
    virtual ~IDialogBuilderCallback() = default;
    virtual CControlUI* CreateControl(LPCTSTR pstrClass) = 0;
};

using ControlFactory = CControlUI* (*)();

// Adds a control class the builder knows by element name. The layer's own
// classes are registered in UIControlTable.cpp.
void RegisterControlClass(LPCTSTR elementName, ControlFactory factory);
// A new control of the registered class, or null.
CControlUI* CreateRegisteredControl(LPCTSTR elementName);

class CDialogBuilder {
public:
    // `xml` is a skin file name, or XML text when it starts with '<'. `type`
    // is accepted for callers that name a resource type and is not used.
    CControlUI* Create(LPCTSTR xml, LPCTSTR type = nullptr, IDialogBuilderCallback* pCallback = nullptr,
                       CPaintManagerUI* pManager = nullptr, CControlUI* pParent = nullptr);
    // Why the last Create answered null ("" when it did not).
    const std::string& GetLastErrorMessage() const;

private:
    CControlUI* Parse(tinyxml2::XMLElement* root, CControlUI* pParent, CPaintManagerUI* pManager);
    void ApplyWindowSettings(tinyxml2::XMLElement* root, CPaintManagerUI* pManager);

    IDialogBuilderCallback* m_pCallback = nullptr;
    std::string m_error;
    int m_depth = 0;
};

}  // namespace dui

/*
 * Turns XML layouts into trees of controls. Create takes markup or loads a skin file, applies the
 * window settings of a Window root to the paint manager, and hands the root to Parse, which builds
 * the controls below it recursively. Control classes are looked up without regard to case in one
 * table shared by the whole process, filled with the built-in classes on the first lookup; the
 * caller's callback is asked for names the table lacks. An included layout runs through a nested
 * builder that carries on the depth count. Create answers null on failure and leaves the reason in
 * m_error.
 */
#include "dui/UIDlgBuilder.h"

#include <tinyxml2.h>

#include <map>
#include <mutex>

#include "dui/UIContainer.h"
#include "dui/UIManager.h"
#include "win/CodePage.h"

namespace dui {

void RegisterBuiltInControls();

namespace {

// Includes nest; a layout that includes itself must not recurse for ever.
constexpr int kMaxDepth = 16;

// Guards the map in Table(), but is not held while a factory runs.
std::mutex tableMutex;

// Created on first use and never destroyed, so classes can be registered from static initializers
// and looked up during shutdown.
std::map<std::wstring, ControlFactory>& Table() {
    static auto* table = new std::map<std::wstring, ControlFactory>;
    return *table;
}

std::wstring Key(LPCTSTR name) {
    CDuiString k(name);
    k.MakeLower();
    return k;
}

// Call this without holding tableMutex: the registrations take it themselves, and it is not
// recursive.
void EnsureBuiltIns() {
    static std::once_flag once;
    std::call_once(once, [] { RegisterBuiltInControls(); });
}

std::wstring Wide(const char* utf8) { return win::Utf8ToWide(utf8 ? utf8 : ""); }

// These elements are settings, not controls, so Parse skips them at every level.
// ApplyWindowSettings reads Font and Default, and only directly below the root.
bool IsSettingElement(const std::wstring& name) {
    return CompareNoCase(name.c_str(), L"Image") == 0 || CompareNoCase(name.c_str(), L"Font") == 0 ||
           CompareNoCase(name.c_str(), L"Default") == 0;
}

}  // namespace

// A second registration under the same name, in any case, replaces the first.
void RegisterControlClass(LPCTSTR elementName, ControlFactory factory) {
    std::lock_guard<std::mutex> lock(tableMutex);
    Table()[Key(elementName)] = factory;
}

CControlUI* CreateRegisteredControl(LPCTSTR elementName) {
    EnsureBuiltIns();
    ControlFactory f = nullptr;
    {
        // Only the pointer is fetched under the lock. The factory runs after its release, so a
        // control's constructor may itself register or create controls without a deadlock.
        std::lock_guard<std::mutex> lock(tableMutex);
        auto it = Table().find(Key(elementName));
        if (it != Table().end()) f = it->second;
    }
    return f ? f() : nullptr;
}

// Create clears the text at its start. It can be set although a control was returned, for example
// when one include failed and the rest was built.
const std::string& CDialogBuilder::GetLastErrorMessage() const { return m_error; }

CControlUI* CDialogBuilder::Create(LPCTSTR xml, LPCTSTR, IDialogBuilderCallback* pCallback,
                                   CPaintManagerUI* pManager, CControlUI* pParent) {
    m_error.clear();
    m_pCallback = pCallback;
    if (!xml || !*xml) {
        m_error = "no layout given";
        return nullptr;
    }
    std::string bytes;
    // A leading < marks the text as markup; anything else, even a blank before the <, is taken as
    // the name of a skin file.
    if (xml[0] == L'<') {
        bytes = win::WideToUtf8(xml);
    } else if (!CPaintManagerUI::LoadSkinFile(xml, &bytes, &m_error)) {
        return nullptr;
    }
    tinyxml2::XMLDocument doc;
    if (doc.Parse(bytes.data(), bytes.size()) != tinyxml2::XML_SUCCESS) {
        m_error = std::string("layout ") + win::WideToUtf8(xml[0] == L'<' ? L"(text)" : xml) +
                  " is not well-formed XML: " + (doc.ErrorStr() ? doc.ErrorStr() : "");
        return nullptr;
    }
    tinyxml2::XMLElement* root = doc.RootElement();
    if (!root) {
        m_error = "layout has no root element";
        return nullptr;
    }
    // This must come before Parse, which applies the default attributes collected here. An
    // included layout with a Window root passes through here as well and so changes the same
    // manager.
    if (pManager && CompareNoCase(Wide(root->Name()).c_str(), L"Window") == 0) {
        ApplyWindowSettings(root, pManager);
    }
    // The root element only wraps the layout and becomes no control itself; the controls start
    // with its children.
    CControlUI* result = Parse(root, pParent, pManager);
    // A more exact reason left by Parse is kept.
    if (!result && m_error.empty()) m_error = "layout defines no control";
    return result;
}

// Child elements are read first, then the root's attributes. Element names ignore case, while the
// attribute names compared below must be in lower case.
void CDialogBuilder::ApplyWindowSettings(tinyxml2::XMLElement* root, CPaintManagerUI* pManager) {
    for (auto* node = root->FirstChildElement(); node; node = node->NextSiblingElement()) {
        std::wstring name = Wide(node->Name());
        if (CompareNoCase(name.c_str(), L"Font") == 0) {
            int id = node->IntAttribute("id", -1);
            std::wstring face = Wide(node->Attribute("name"));
            int size = node->IntAttribute("size", 12);
            bool bold = node->BoolAttribute("bold", false);
            bool underline = node->BoolAttribute("underline", false);
            bool italic = node->BoolAttribute("italic", false);
            // A font without an id is not added to the numbered fonts, but it can still become the
            // default font below.
            if (id >= 0) pManager->AddFont(id, face.c_str(), size, bold, underline, italic);
            if (node->BoolAttribute("default", false)) {
                pManager->SetDefaultFont(face.c_str(), size, bold, underline, italic);
            }
        } else if (CompareNoCase(name.c_str(), L"Default") == 0) {
            std::wstring cls = Wide(node->Attribute("name"));
            std::wstring value = Wide(node->Attribute("value"));
            if (!cls.empty()) pManager->AddDefaultAttributeList(cls.c_str(), value.c_str());
        }
    }
    for (auto* a = root->FirstAttribute(); a; a = a->Next()) {
        std::wstring name = Wide(a->Name());
        std::wstring value = Wide(a->Value());
        LPCTSTR v = value.c_str();
        if (name == L"size") {
            SIZE s = ParseSize(v);
            pManager->SetInitSize(s.cx, s.cy);
        } else if (name == L"sizebox") {
            pManager->SetSizeBox(ParseRect(v));
        } else if (name == L"caption") {
            pManager->SetCaptionRect(ParseRect(v));
        } else if (name == L"roundcorner") {
            SIZE s = ParseSize(v);
            pManager->SetRoundCorner(s.cx, s.cy);
        } else if (name == L"mininfo") {
            SIZE s = ParseSize(v);
            pManager->SetMinInfo(s.cx, s.cy);
        } else if (name == L"maxinfo") {
            SIZE s = ParseSize(v);
            pManager->SetMaxInfo(s.cx, s.cy);
        } else if (name == L"defaultfontcolor") {
            pManager->SetDefaultFontColor(ParseColor(v));
        } else if (name == L"disabledfontcolor") {
            pManager->SetDefaultDisabledColor(ParseColor(v));
        }
    }
}

// Builds a control for each child element and answers the first one. For a Window holding a
// VerticalLayout with a Label, the first call creates the layout and calls itself with it as
// parent; that call adds the Label, and the layout is returned.
CControlUI* CDialogBuilder::Parse(tinyxml2::XMLElement* root, CControlUI* pParent,
                                  CPaintManagerUI* pManager) {
    // Each level of elements counts, not only includes. When a nested call stops here, its parent
    // control is still kept, just without those children, and m_error tells why.
    if (++m_depth > kMaxDepth) {
        --m_depth;
        m_error = "layout nests too deeply (an include loop?)";
        return nullptr;
    }
    IContainerUI* pContainer = nullptr;
    CControlUI* pReturn = nullptr;
    for (auto* node = root->FirstChildElement(); node; node = node->NextSiblingElement()) {
        std::wstring cls = Wide(node->Name());
        if (IsSettingElement(cls)) continue;
        if (CompareNoCase(cls.c_str(), L"Include") == 0) {
            std::wstring source = Wide(node->Attribute("source"));
            // A count of 0 or less still includes the layout once, and 1000 is the upper limit.
            int count = std::max(1, std::min(node->IntAttribute("count", 1), 1000));
            if (source.empty()) continue;
            for (int i = 0; i < count && (pParent || !pReturn); ++i) {
                CDialogBuilder inner;
                // Without the inherited depth each nested builder would count afresh and a layout
                // including itself would never reach the limit.
                inner.m_depth = m_depth;
                CControlUI* c = inner.Create(source.c_str(), nullptr, m_pCallback, pManager, pParent);
                if (!c && !inner.m_error.empty()) m_error = inner.m_error;
                // With a parent, the nested builder has already added its controls to it, so c is
                // only noted as a possible result and must not be added again.
                if (c && !pReturn) pReturn = c;
            }
            continue;
        }
        // Without a parent only the first control is taken: nothing would hold the others.
        if (!pParent && pReturn) continue;
        CControlUI* pControl = CreateRegisteredControl(cls.c_str());
        if (!pControl && m_pCallback) pControl = m_pCallback->CreateControl(cls.c_str());
        if (!pControl) continue;  // an element this program does not know

        // The children are attached before this control gets its attributes. The result can be
        // ignored because they are held by pControl.
        if (!node->NoChildren()) Parse(node, pControl, pManager);

        if (pParent) {
            // Asked once and reused for the siblings. The pointer arrives untyped, so GetInterface
            // must answer the exact IContainerUI part of the object for this cast to hold.
            if (!pContainer) pContainer = static_cast<IContainerUI*>(pParent->GetInterface(L"IContainer"));
            // A parent that is no container, or that refuses the control, leaves it without an
            // owner, so it is deleted here.
            if (!pContainer || !pContainer->Add(pControl)) {
                delete pControl;
                continue;
            }
        }
        if (pManager) {
            // The manager is lent to the control while its attributes are applied and taken away
            // again below, so a caller has to set one on the finished tree.
            pControl->SetManager(pManager, nullptr, false);
            // Defaults go first so that the element's own attributes override them.
            if (LPCTSTR defaults = pManager->GetDefaultAttributeList(cls.c_str())) {
                pControl->ApplyAttributeList(defaults);
            }
        }
        for (auto* a = node->FirstAttribute(); a; a = a->Next()) {
            std::wstring name = Wide(a->Name());
            std::wstring value = Wide(a->Value());
            pControl->SetAttribute(name.c_str(), value.c_str());
        }
        if (pManager) pControl->SetManager(nullptr, nullptr, false);
        if (!pReturn) pReturn = pControl;
    }
    --m_depth;
    return pReturn;
}

}  // namespace dui

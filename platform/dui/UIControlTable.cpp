// The control classes skin layouts can name, by element name.
#include "dui/UICommonControls.h"
#include "dui/UIContainer.h"
#include "dui/UIDlgBuilder.h"
#include "dui/UIInputControls.h"
#include "dui/UIList.h"
#include "dui/UITreeList.h"
#include "dui/UIWnd.h"

namespace dui {

// Gives each control class a plain function of the same shape, so that its address can serve as a
// factory in the class table. T must derive from CControlUI and have a default constructor. The
// new control has no owner yet: whoever called the factory must add it to a container or delete
// it.
template <typename T>
static CControlUI* Make() {
    return new T;
}

// EnsureBuiltIns runs this once, on the first creation of a control by name. Registration
// overwrites, so a class registered earlier under one of these names is replaced here; one
// registered afterwards wins. RegisterControlClass locks the table for each entry, so the caller
// must not hold that lock.
void RegisterBuiltInControls() {
    RegisterControlClass(L"Control", &Make<CControlUI>);
    RegisterControlClass(L"Container", &Make<CContainerUI>);
    RegisterControlClass(L"VerticalLayout", &Make<CVerticalLayoutUI>);
    RegisterControlClass(L"HorizontalLayout", &Make<CHorizontalLayoutUI>);
    RegisterControlClass(L"TabLayout", &Make<CTabLayoutUI>);
    RegisterControlClass(L"AnimationTabLayout", &Make<CAnimationTabLayoutUI>);
    RegisterControlClass(L"Label", &Make<CLabelUI>);
    RegisterControlClass(L"Text", &Make<CTextUI>);
    RegisterControlClass(L"Button", &Make<CButtonUI>);
    RegisterControlClass(L"Option", &Make<COptionUI>);
    RegisterControlClass(L"CheckBox", &Make<CCheckBoxUI>);
    RegisterControlClass(L"Edit", &Make<CEditUI>);
    RegisterControlClass(L"RichEdit", &Make<CRichEditUI>);
    RegisterControlClass(L"Progress", &Make<CProgressUI>);
    RegisterControlClass(L"Slider", &Make<CSliderUI>);
    RegisterControlClass(L"ScrollBar", &Make<CScrollBarUI>);
    RegisterControlClass(L"DateTime", &Make<CDateTimeUI>);
    RegisterControlClass(L"List", &Make<CListUI>);
    RegisterControlClass(L"ListHeader", &Make<CListHeaderUI>);
    RegisterControlClass(L"ListHeaderItem", &Make<CListHeaderItemUI>);
    RegisterControlClass(L"ListElement", &Make<CListElementUI>);
    RegisterControlClass(L"ListLabelElement", &Make<CListLabelElementUI>);
    RegisterControlClass(L"ListTextElement", &Make<CListTextElementUI>);
    RegisterControlClass(L"ListContainerElement", &Make<CListContainerElementUI>);
    RegisterControlClass(L"Combo", &Make<CComboUI>);
    RegisterControlClass(L"TreeList", &Make<CTreeListUI>);
    RegisterControlClass(L"Wnd", &Make<CWndUI>);
}

}  // namespace dui

// The control classes skin layouts can name, by element name.
#include "dui/UICommonControls.h"
#include "dui/UIContainer.h"
#include "dui/UIDlgBuilder.h"

namespace dui {

template <typename T>
static CControlUI* Make() {
    return new T;
}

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
}

}  // namespace dui

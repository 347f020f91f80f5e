// Calendar times for tests: a SYSTEMTIME from its fields, and a date-time
// picker set to one.
#pragma once

#include "dui/UIlib.h"
#include "win/WinTypes.h"

namespace testsupport {

inline SYSTEMTIME At(int y, int mo, int d, int h, int mi, int s) {
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(mo);
    st.wDay = static_cast<WORD>(d);
    st.wHour = static_cast<WORD>(h);
    st.wMinute = static_cast<WORD>(mi);
    st.wSecond = static_cast<WORD>(s);
    return st;
}

// The picker control's date and time.
inline void SetPickerTime(dui::CControlUI* control, int y, int mo, int d, int h, int mi, int s) {
    auto* picker = static_cast<dui::CDateTimeUI*>(control->GetInterface(L"DateTime"));
    SYSTEMTIME st = At(y, mo, d, h, mi, s);
    picker->SetTime(&st);
}

}  // namespace testsupport

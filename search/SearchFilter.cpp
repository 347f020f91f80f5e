/*
 * Narrows the GPS search result through two dialogs, both of which read the page's RowsByVehicle
 * under PageLock. The speed filter writes its matches into PageRows and the export dialog writes
 * its choice into ExportRows, so the stored result itself stays as it was. Both answer through
 * flags of the page: m_rowsChanged is raised before a dialog closes with 1, and m_exportCancelled
 * records that the export dialog was left without a choice. Rows are copied without their list
 * element, because that pointer belongs to a row in the list.
 */
#include "search/SearchFilter.h"

#include <algorithm>
#include <cwchar>

#include "search/SearchGPS.h"
#include "shell/SystemDep.h"
#include "win/Format.h"
#include "win/Window.h"

namespace {

// One tick box of the export dialog with its title control, that title's text key, its estimate
// label and the least number of seconds between kept rows; step 0 keeps every row.
struct Option {
    const wchar_t* check;
    const wchar_t* title;
    const wchar_t* titleKey;
    const wchar_t* estimate;
    int step;
};
// The index into this table is what OnOptionClicked receives, and three loops below run to a fixed
// 6, so a new option needs those bounds raised too.
const Option kOptions[] = {
    {L"searchfilterdlg_chk_all", L"searchfilterdlg_title_all", L"SearchGPS_INNERALL", L"searchfilterdlg_text_all", 0},
    {L"searchfilterdlg_chk_15S", L"searchfilterdlg_title_15S", L"SearchGPS_INNER15S", L"searchfilterdlg_text_15S", 15},
    {L"searchfilterdlg_chk_30S", L"searchfilterdlg_title_30S", L"SearchGPS_INNER30S", L"searchfilterdlg_text_30S", 30},
    {L"searchfilterdlg_chk_60S", L"searchfilterdlg_title_60S", L"SearchGPS_INNER60S", L"searchfilterdlg_text_60S", 60},
    {L"searchfilterdlg_chk_300S", L"searchfilterdlg_title_300S", L"SearchGPS_INNER300S", L"searchfilterdlg_text_300S",
     300},
    {L"searchfilterdlg_chk_600S", L"searchfilterdlg_title_600S", L"SearchGPS_INNER600S", L"searchfilterdlg_text_600S",
     600},
};

// Null goes through as null, so the callers treat a box the skin lacks as one that is not ticked.
dui::COptionUI* AsOption(dui::CControlUI* c) {
    return c ? static_cast<dui::COptionUI*>(c->GetInterface(L"Option")) : nullptr;
}

}  // namespace

void CSearchMenu::InitMenuText() {
    if (dui::CControlUI* label = m_pm.FindControl(L"Search_Label_Filter"))
        label->SetText(GetLangText(L"SearchGPS_Menu_Filter").c_str());
}

// ---- shared -----------------------------------------------------------------

void CSearchDialogBase::SetOwnText(LPCTSTR name) {
    // The control's name doubles as the key of its text, so the skin and the language table must
    // use the same name.
    if (dui::CControlUI* c = Find(name)) c->SetText(GetLangText(name).c_str());
}

// ---- the speed filter -----------------------------------------------------------

void CSearchFilter::InitWindow() {
    if (dui::CControlUI* title = Find(L"SearchFilter_text_title"))
        title->SetText(GetLangText(L"SearchFilter_text_title").c_str());
    SetOwnText(L"SearchFilter_btn_ok");
    SetOwnText(L"SearchFilter_btn_cancel");
    dui::CControlUI* type = Find(L"SearchFilter_cmb_type");
    dui::CControlUI* value = Find(L"SearchFilter_cmb_value");
    m_pType = type ? static_cast<dui::CComboUI*>(type->GetInterface(L"Combo")) : nullptr;
    m_pValue = value ? static_cast<dui::CComboUI*>(value->GetInterface(L"Combo")) : nullptr;
    // Without both combos nothing is filled in, and Apply returns at once on the same test.
    if (!m_pType || !m_pValue) return;
    static const wchar_t* const kValues[] = {L"20", L"40", L"60", L"80", L"90", L"100", L"120"};
    for (int i = 0; i < 7; ++i) m_pValue->AddItem(win::Format(L"value_Combo_%d", i + 1).c_str(), kValues[i]);
    static const wchar_t* const kTypeTexts[] = {L"SearchFilter_all", L"SearchFilter_bigness",
                                                L"SearchFilter_smallness", L"SearchFilter_equal"};
    // The position in this list is the condition number that Apply compares with, so the order
    // must stay.
    for (int i = 0; i < 4; ++i)
        m_pType->AddItem(win::Format(L"type_Combo_%d", i).c_str(), GetLangText(kTypeTexts[i]).c_str(), i);
    // Value item 3 is "80" and type 1 is "greater than", so OK without further choice keeps the
    // rows above 80.
    m_pValue->SelectItem(3, false, false);
    m_pType->SelectItem(1, false, false);
}

void CSearchFilter::Notify(dui::TNotifyUI& msg) {
    const std::wstring name = msg.pSender ? std::wstring(msg.pSender->GetName()) : std::wstring();
    if (msg.sType == DUI_MSGTYPE_ITEMSELECT && m_pType && m_pValue) {
        // Type 0 keeps rows whatever their speed, so the value combo is disabled for it.
        m_pValue->SetEnabled(m_pType->GetCurSel() != 0);
    } else if (msg.sType == DUI_MSGTYPE_CLICK) {
        if (name == L"SearchFilter_Bt_Close" || name == L"SearchFilter_btn_cancel") Close(0);
        else Apply();
    }
}

void CSearchFilter::Apply() {
    if (!m_pPage || !m_pType || !m_pValue) return;
    const int condition = m_pType->GetCurSel();  // 0 all, 1 >, 2 <, 3 =
    const std::wstring valueText = m_pValue->GetText();
    {
        std::lock_guard<std::mutex> lock(m_pPage->PageLock);
        m_pPage->PageRows.clear();
        if (valueText.empty()) return;  // the dialog stays open
        const float v = static_cast<float>(std::wcstod(valueText.c_str(), nullptr));
        // The source is the whole result and not the shown page: a second filter starts afresh
        // instead of narrowing the first, and the filtered list can be longer than one page.
        for (const auto& [vehicle, rows] : m_pPage->RowsByVehicle) {
            for (const auto& [id, row] : rows) {
                const float s = SpeedValueOf(row.speed);
                // With type 1 and "80", a speed of 80 is dropped and 80.5 is kept. Type 3 compares
                // exactly, so 80.5 does not match "80".
                const bool keep = condition == 0 || (condition == 1 && s > v) || (condition == 2 && s < v) ||
                                  (condition == 3 && s == v);
                if (!keep) continue;
                m_pPage->PageRows.push_back(row);
                // InsertRow sets the element once the reposted row arrives. Clearing
                // addressRequested lets GetItemText ask again for an address that is still
                // missing.
                m_pPage->PageRows.back().element = nullptr;
                m_pPage->PageRows.back().addressRequested = 0;
            }
        }
    }
    // OnSpeedFilter reads this after the dialog has ended and reposts the list rows only when it
    // is set.
    m_pPage->m_rowsChanged = true;
    Close(1);
}

// ---- the export row dialog ---------------------------------------------------------

std::wstring ExportEstimateText(int k) {
    if (k == 0)
        return win::Format(L"%s%d%s", GetLangText(L"SearchGPS_Notice6").c_str(), 1,
                           GetLangText(L"SearchGPS_Notice5").c_str());
    // Integer division with a floor of one minute: k = 7500 gives 2, while k = 2000 gives 0 and is
    // lifted to 1.
    const int minutes = std::max(k / CSearchFilterDlg::kEstimateDivisor, 1);
    return win::Format(L"%d%s%d%s", k, GetLangText(L"SearchGPS_Notice4").c_str(), minutes,
                       GetLangText(L"SearchGPS_Notice5").c_str());
}

void CSearchFilterDlg::InitWindow() {
    SetOwnText(L"SearchFilter_btn_ok");
    SetOwnText(L"SearchFilter_btn_cancel");
    for (const Option& o : kOptions)
        if (dui::CControlUI* c = Find(o.title)) c->SetText(GetLangText(o.titleKey).c_str());
    long long all = 0, missing = 0;
    if (m_pPage) {
        std::lock_guard<std::mutex> lock(m_pPage->PageLock);
        for (const auto& [vehicle, rows] : m_pPage->RowsByVehicle) {
            for (const auto& [id, row] : rows) {
                ++all;
                if (row.address.empty()) ++missing;
            }
        }
    }
    if (dui::CControlUI* notice = Find(L"searchfilterdlg_notify")) {
        // The ideographic full stop belongs to the Chinese texts only.
        const wchar_t* stop = GetLangIndex() == 2 ? L". " : L"\u3002";
        notice->SetText(win::Format(L"%s%lld%s%s%lld%s", GetLangText(L"SearchGPS_Notice1").c_str(), all, stop,
                                    GetLangText(L"SearchGPS_Notice2").c_str(), missing,
                                    GetLangText(L"SearchGPS_Notice3").c_str())
                            .c_str());
    }
    if (dui::CControlUI* title = Find(L"SearchFilter_text_title"))
        title->SetText(GetLangText(L"SearchGPS_title").c_str());
}

void CSearchFilterDlg::Notify(dui::TNotifyUI& msg) {
    if (msg.sType != DUI_MSGTYPE_CLICK || !m_pPage) return;
    const std::wstring name = msg.pSender ? std::wstring(msg.pSender->GetName()) : std::wstring();
    // Cleared on each click and set again by cancelling or by OK without a ticked box, so the last
    // click decides.
    m_pPage->m_exportCancelled = false;
    if (name == L"SearchFilter_Bt_Close" || name == L"SearchFilter_btn_cancel") {
        m_pPage->m_exportCancelled = true;
        Close(0);
        return;
    }
    if (name == L"SearchFilter_btn_ok") {
        OnOk();
        return;
    }
    for (int i = 0; i < 6; ++i) {
        if (name != kOptions[i].check) continue;
        dui::COptionUI* box = AsOption(msg.pSender);
        // "click" comes before the box turns: its state is the one before the click.
        OnOptionClicked(i, box && box->IsSelected());
        return;
    }
}

void CSearchFilterDlg::OnOptionClicked(int option, bool wasChecked) {
    // A box about to be ticked clears the other five, which keeps at most one chosen. Unticking
    // clears nothing else and can leave no choice at all.
    if (!wasChecked) {
        for (int i = 0; i < 6; ++i) {
            if (i == option) continue;
            if (dui::COptionUI* other = AsOption(Find(kOptions[i].check))) other->Selected(false);
        }
    }
    int k = 0;
    {
        std::lock_guard<std::mutex> lock(m_pPage->PageLock);
        // Counts the rows this option would keep that have no address yet. The pointers refer to
        // the page's stored rows, so the lock has to cover the whole loop.
        for (const GpsSearchRow* row : ThinRows(m_pPage->RowsByVehicle, kOptions[option].step))
            if (row->address.empty()) ++k;
    }
    if (dui::CControlUI* label = Find(kOptions[option].estimate)) label->SetText(ExportEstimateText(k).c_str());
}

void CSearchFilterDlg::OnOk() {
    {
        std::lock_guard<std::mutex> lock(m_pPage->PageLock);
        int chosen = -1;
        for (int i = 0; i < 6 && chosen < 0; ++i) {
            dui::COptionUI* box = AsOption(Find(kOptions[i].check));
            if (box && box->IsSelected()) chosen = i;
        }
        // OK without a ticked box counts as a cancel, and ExportRows keeps what it held before.
        if (chosen < 0) {
            m_pPage->m_exportCancelled = true;
        } else {
            m_pPage->ExportRows.clear();
            for (const GpsSearchRow* row : ThinRows(m_pPage->RowsByVehicle, kOptions[chosen].step)) {
                GpsSearchRow copy = *row;
                copy.element = nullptr;
                // The key is the row's index in the whole search result, so rows of different
                // vehicles do not overwrite each other.
                m_pPage->ExportRows[row->index] = copy;
            }
        }
    }
    m_pPage->m_rowsChanged = true;
    Close(1);
}

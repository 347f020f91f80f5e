/*
 * Sets up the texts, the list header and the period choices of the offline-vehicle page, and
 * remembers which vehicle the operator picks. InitPage comes first, as it registers the page as
 * the list's text source; Notify then follows the device tree and stores the vehicle's key and
 * name for the header's accessors.
 */
#include "search/StatisticsVehicleOffline.h"

#include "shell/SystemDep.h"

void CStatisticsVehicleOffline::InitPage(IPageHost* owner) {
    dui::CControlUI* list = Find(L"StatisticsVehicleOffline_List");
    auto* listUi = list ? static_cast<dui::CListUI*>(list->GetInterface(L"List")) : nullptr;
    if (!m_pRoot || !listUi) return;
    m_pOwner = owner;
    static const wchar_t* const kHeaders[] = {L"StatisticsVehicleOffline_HeaderItem_CarNo",
                                              L"SearchLog_HeaderItem_CarNo", L"SearchLog_HeaderItem_CarNo"};
    dui::CListHeaderUI* header = listUi->GetHeader();
    for (int i = 0; header && i < 3 && i < header->GetCount(); ++i)
        header->GetItemAt(i)->SetText(GetLangText(kHeaders[i]).c_str());
    listUi->SetTextCallback(this);
    for (LPCTSTR name : {L"StatisticsVehicleOffline_btn_search", L"StatisticsVehicleOffline_btn_outData",
                         L"StatisticsVehicleOffline_btn_createChart", L"StatisticsVehicleOffline_text_date"})
        SetOwnText(name);
    SetText(L"StatisticsVehicleOffline_text_carNo", GetLangText(L"StatisticsFlow_text_carNo"));
    SetOwnText(L"StatisticsVehicleOffline_text_rowCount");
    if (dui::CControlUI* c = Find(L"StatisticsVehicleOffline_cmb_date")) {
        if (auto* combo = static_cast<dui::CComboUI*>(c->GetInterface(L"Combo"))) {
            static const wchar_t* const kItems[][2] = {
                {L"Offline_cmb_0", L"StatisticsVehicleOffline_oneDay"},
                {L"Offline_cmb_1", L"StatisticsVehicleOffline_twoDays"},
                {L"Offline_cmb_2", L"StatisticsVehicleOffline_threeDays"},
                {L"Offline_cmb_3", L"StatisticsVehicleOffline_oneWeek"},
                {L"Offline_cmb_4", L"StatisticsVehicleOffline_oneMonth"},
                {L"Offline_cmb_5", L"StatisticsVehicleOffline_threeMonths"}};
            // The item's data is its position, so the order of kItems decides which value stands
            // for which period: 0 is one day and 5 is three months.
            for (size_t i = 0; i < 6; ++i) combo->AddItem(kItems[i][0], GetLangText(kItems[i][1]).c_str(), i);
            combo->SelectItem(0, false, false);
        }
    }
    SetListScrollBarImages(listUi);
}

// The text is kept in a member because the caller gets a bare pointer into it. That pointer holds
// until the next call assigns m_itemText again.
LPCTSTR CStatisticsVehicleOffline::GetItemText(dui::CControlUI* pList, int, int) {
    m_itemText = pList ? std::wstring(pList->GetText()) : std::wstring();
    return m_itemText.c_str();
}

void CStatisticsVehicleOffline::Notify(dui::TNotifyUI& msg, dui::CTreeListUI* tree) {
    if (msg.sType != DUI_MSGTYPE_ITEMCLICK) return;
    dui::TreeListNode* node = TreeVehicleOfRow(tree, msg.pSender);
    // A click on a row that yields no vehicle node leaves the earlier selection and its label as
    // they were.
    if (!node) return;
    m_deviceId = node->key.GetData();
    m_deviceName = node->text.GetData();
    SetText(L"StatisticsVehicleOffline_text_showCarNo", m_deviceName);
}

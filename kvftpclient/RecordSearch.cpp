/*
 * Turns a picked device and a time span into a search request, and the recordings that come back
 * into list rows and export files. Search drops the old rows before it sends; AddRecord then
 * formats answers on the receive thread and posts a window message, on which OnRecordRows grows
 * the list to the row count. List elements carry no text: GetItemText fetches it from the row of
 * the same index. InitPage must run before the first answer, because AddRecord reads the kind
 * texts without the lock.
 */
#include "kvftpclient/RecordSearch.h"

#include <cstring>
#include <cwctype>

#include "dui/SystemDialogs.h"
#include "kvftpclient/KvFTPMainDlg.h"
#include "kvftpclient/KvFTPMessageIds.h"
#include "kvftpclient/ToolMessageDialog.h"
#include "shell/SystemDep.h"
#include "shell/export/SheetExporter.h"
#include "shell/export/TextExport.h"
#include "win/CodePage.h"
#include "win/Format.h"
#include "win/Window.h"

namespace {

// Index 0..7 of the lowest set bit, 8 when none is set.
int LowestBit(std::uint8_t bits) {
    // Bits 0x0C give 2: the search stops at bit 2 and ignores bit 3.
    for (int i = 0; i < 8; ++i)
        if (bits & (1u << i)) return i;
    return 8;
}

std::wstring PickerText(const SYSTEMTIME& t) {
    return win::Format(L"%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}

bool EndsWithXls(const std::wstring& path) {
    // For a shorter path, size() - 4 would wrap around and substr would throw.
    if (path.size() < 4) return false;
    std::wstring tail = path.substr(path.size() - 4);
    for (auto& c : tail) c = static_cast<wchar_t>(std::towlower(c));
    return tail == L".xls";
}

std::uint64_t Ordinal(const SYSTEMTIME& t) {
    // Each factor is larger than the next field's greatest value, so ordinals compare in calendar
    // order. They are no count of seconds: with the year left aside, 31 January gives 1 * 32 + 31
    // = 63 and 1 February 2 * 32 + 1 = 65.
    return ((((static_cast<std::uint64_t>(t.wYear) * 13 + t.wMonth) * 32 + t.wDay) * 24 + t.wHour) * 60 + t.wMinute) *
               60 +
           t.wSecond;
}

}  // namespace

void CRecordSearch::InitPage() {
    auto setText = [this](const wchar_t* name, const wchar_t* key) {
        if (dui::CControlUI* c = Find(name)) c->SetText(LANG(key).c_str());
    };
    setText(L"Record_Lab_StartTime", L"FTPRecord_Lab_StartTime");
    setText(L"Record_Lab_EndTime", L"FTPRecord_Lab_EndTime");
    setText(L"Record_Bt_Search", L"PreView_BtSearch");
    setText(L"Record_Bt_Out", L"StatisticsFlow_btn_outData");

    m_pStart = FindAs<dui::CDateTimeUI>(L"Record_Time_StartTime", L"DateTime");
    m_pEnd = FindAs<dui::CDateTimeUI>(L"Record_Time_Endime", L"DateTime");
    SetPickerToday(m_pStart, 1, 0, 0, 0);
    SetPickerToday(m_pEnd, 1, 23, 59, 59);

    m_alarmVideo = LANG(L"FTPRecord_AlarmVideo");
    m_channel = LANG(L"FTPRecord_Chn");
    m_lossVideo = LANG(L"FTPRecord_LossVideo");
    m_ordinaryVideo = LANG(L"FTPRecord_OrdinaryVideo");

    m_pList = FindAs<dui::CListUI>(L"Record_List_Data", L"List");
    // Without the list control, rows are still stored and can be exported; AddListRows then does
    // nothing.
    if (!m_pList) return;
    const auto headers = HeaderTexts();
    const wchar_t* items[] = {L"Record_List_Name", L"Record_List_Time", L"Record_List_Type", L"Record_List_FilePath"};
    for (int i = 0; i < 4; ++i)
        if (dui::CControlUI* c = Find(items[i])) c->SetText(headers[static_cast<std::size_t>(i)].c_str());
    m_pList->SetTextCallback(this);
    dui::SetScrollBarSkin(m_pList);
}

// This column order is repeated in the header items of InitPage, in GetItemText and in both
// exports, so a new column has to go into all of them.
std::vector<std::wstring> CRecordSearch::HeaderTexts() const {
    return {LANG(L"FTPRecord_List_DeviceName"), LANG(L"FTPRecord_List_Time"), LANG(L"FTPRecord_List_Type"),
            LANG(L"FTPRecord_List_FilePath")};
}

void CRecordSearch::OnClick(dui::TNotifyUI& msg) {
    if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) return;
    const dui::CDuiString name = msg.pSender->GetName();
    if (name == L"Record_Bt_Search") Search();
    else if (name == L"Record_Bt_Out") Export();
}

void CRecordSearch::Search() {
    const int row = m_pTree ? m_pTree->GetCurSel() : -1;
    dui::TreeListNode* node = row >= 0 ? dui::CTreeListUI::NodeOf(m_pTree->GetItemAt(row)) : nullptr;
    if (!node) {
        ShowToolMessage(m_hOwner, L"FTPConfigSet_Msg_Device");
        return;
    }
    if (!m_pStart || !m_pEnd) return;
    const SYSTEMTIME start = m_pStart->GetTime(), end = m_pEnd->GetTime();
    // Equal times pass. A refused span returns before the clearing below, so the previous result
    // stays listed.
    if (Ordinal(start) > Ordinal(end)) {
        ShowToolMessage(m_hOwner, L"AlarmLinkage_Message_Time");
        return;
    }
    {
        // List and rows are emptied under one lock, so no answer can slip in between. The mutex is
        // not recursive: nothing called while it is held may come back to GetItemText, which locks
        // it too. Resetting m_cut lets AddRecord accept rows again.
        std::lock_guard<std::mutex> g(m_lock);
        if (m_pList) m_pList->RemoveAll();
        m_rows.clear();
        m_cut = m_cutShown = false;
    }
    ServerMsgHeader h;
    h.command = CmdRecordSearch;
    // An id the header cannot carry whole is not searched for: a cut id would
    // name another device.
    if (!h.SetText2(win::WideToCp936(std::wstring(node->key)))) return;
    std::uint8_t body[upload::RecordSearchBody::kSize] = {};
    upload::RecordSearchBody{win::WideToCp936(PickerText(start)), win::WideToCp936(PickerText(end))}.Encode(body);
    const auto message = upload::BuildMessage(h, body, sizeof body);
    if (m_pOwner) m_pOwner->SendToService(message.data(), message.size());
}

std::wstring CRecordSearch::KindText(const UploadedRecord& r, const std::wstring& alarmVideo,
                                     const std::wstring& channel, const std::wstring& lossVideo,
                                     const std::wstring& ordinaryVideo) {
    // An alarm record with alarmBits 0x04 reads "IO2," and the alarm text; numbers count from 0.
    // Video loss takes its channel from alarmBits too, and a kind outside the enum is shown as
    // ordinary.
    switch (r.kind) {
    case UploadedRecord::kAlarm: return win::Format(L"IO%d,%s", LowestBit(r.alarmBits), alarmVideo.c_str());
    case UploadedRecord::kVideoLoss:
        return win::Format(L"%s%d,%s", channel.c_str(), LowestBit(r.alarmBits), lossVideo.c_str());
    default: return win::Format(L"chn%d %s", LowestBit(r.channelBits), ordinaryVideo.c_str());
    }
}

std::wstring CRecordSearch::TimeText(std::int32_t seconds) {
    SYSTEMTIME t;
    UnixTimeToSystemTime(seconds, t);
    return PickerText(t);
}

void CRecordSearch::AddRecord(const std::wstring& deviceName, const UploadedRecord& record) {
    // Latches m_cut when a record arrives with the rows already full: 20000 records leave it
    // false, the 20001st sets it. It then stays set until the next Search, so later records skip
    // the formatting.
    auto full = [this] {
        std::lock_guard<std::mutex> g(m_lock);
        m_cut = m_cut || m_rows.size() >= kMaxRecords;
        return m_cut;
    };
    if (!full()) {
        UploadedRecordRow row{deviceName, KindText(record, m_alarmVideo, m_channel, m_lossVideo, m_ordinaryVideo),
                              TimeText(record.start), TimeText(record.end), win::Cp936ToWide(record.path)};
        std::lock_guard<std::mutex> g(m_lock);
        // The lock was released while the texts were made, so the limit is tested again before the
        // row goes in.
        if (m_rows.size() < kMaxRecords) m_rows.push_back(std::move(row));
    }
    // Posted for a dropped record as well, since OnRecordRows also shows the limit notice. The
    // exchange keeps a burst of records down to one pending message.
    if (m_hOwner && !m_rowsPosted.exchange(true)) win::PostMessage(m_hOwner, WM_KVFTP_RECORD_ROWS, 0, 0);
}

void CRecordSearch::OnRecordRows() {
    // Cleared before the rows are counted: a row stored from now on posts a new message. Clearing
    // it after AddListRows could leave such a row unlisted until another record came.
    m_rowsPosted = false;
    bool showCut = false;
    {
        std::lock_guard<std::mutex> g(m_lock);
        AddListRows();
        // Must read m_cutShown before the next line sets it; that gives one notice per search.
        showCut = m_cut && !m_cutShown;
        m_cutShown = m_cutShown || m_cut;
    }
    if (showCut && m_pOwner)
        m_pOwner->AddInfoRow(LANG(L"FTPRecord_Msg_Limit") + L" " + std::to_wstring(kMaxRecords));
}

void CRecordSearch::AddListRows() {
    if (!m_pList) return;
    // A row message of an earlier search may arrive after the list was
    // emptied: the list follows the rows, never the messages.
    while (static_cast<std::size_t>(m_pList->GetCount()) < m_rows.size()) {
        auto* element = new dui::CListTextElementUI;
        // The count before adding is the index of the row this element stands for.
        element->SetTag(static_cast<UINT_PTR>(m_pList->GetCount()));
        // A refused element still belongs to this code and is deleted. Without the break the loop
        // would not end, because the count no longer grows.
        if (!m_pList->Add(element)) {
            delete element;
            break;
        }
    }
}

// The returned pointer refers to m_cell and is good only until the next call; the lock covers the
// rows, not the text handed out. An index past the rows gives an empty text. Column 1 shows the
// start time alone.
LPCTSTR CRecordSearch::GetItemText(dui::CControlUI*, int item, int subItem) {
    std::lock_guard<std::mutex> g(m_lock);
    m_cell.clear();
    if (item >= 0 && static_cast<std::size_t>(item) < m_rows.size()) {
        const UploadedRecordRow& r = m_rows[static_cast<std::size_t>(item)];
        switch (subItem) {
        case 0: m_cell = r.deviceName; break;
        case 1: m_cell = r.start; break;
        case 2: m_cell = r.kind; break;
        case 3: m_cell = r.path; break;
        default: break;
        }
    }
    return m_cell.c_str();
}

std::vector<UploadedRecordRow> CRecordSearch::Rows() const {
    // Copying under the lock lets an export write its file without holding up the receive thread;
    // rows that arrive meanwhile are left out.
    std::lock_guard<std::mutex> g(m_lock);
    return m_rows;
}

void CRecordSearch::Export() {
    dui::FileDialogOptions options;
    options.save = true;
    options.owner = m_hOwner;
    options.filter = L"csv File (*.csv)|*.csv|txt File (*.txt)|*.txt|xls File (*.xls)|*.xls|";
    options.defaultExt = L"csv";
    options.overwritePrompt = true;
    std::wstring path;
    if (!dui::ShowFileDialog(options, &path)) return;
    // The path's ending decides, not the filter picked in the dialog: "a.XLS" becomes a sheet,
    // while "a.xlsx" is written as text.
    if (EndsWithXls(path)) ExportXls(path);
    else ExportText(path);
}

void CRecordSearch::ExportXls(const std::wstring& path) {
    SheetExporter sheet(path, L"RecordInfo", true);
    sheet.BeginTransaction();
    sheet.AddHeaders(HeaderTexts());
    for (const UploadedRecordRow& r : Rows()) sheet.AddRow({r.deviceName, r.start, r.kind, r.path});
    sheet.Commit();
}

void CRecordSearch::ExportText(const std::wstring& path) {
    // The one writer of every text export: columns never shift and no cell
    // opens as a formula.
    TextExportFile file(path);
    file.WriteRow(HeaderTexts());
    for (const UploadedRecordRow& r : Rows()) file.WriteRow({r.deviceName, r.start, r.kind, r.path});
    file.Close();
}

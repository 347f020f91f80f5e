/*
 * Fills the batch update page, keeps its rows in step with what the hidden control reports, and
 * deletes ticked tasks. CreatePage must come first, since it builds the skin and the control that
 * InitPage and the work-parameter window rely on. Tasks then flow from LoadTasks through posted
 * work into AddTaskRow, which puts each row both in the list and in m_rows. A delete takes two
 * steps: CollectTicked gathers the ticked rows into m_deleteGroups, and DeleteTasks takes that map
 * over and sends it. The functions that use m_rows lock m_lock themselves and the mutex is not
 * recursive, so none may be called with it held.
 */
#include "devconfig/UpdateDlgChoose.h"

#include <algorithm>
#include <memory>

#include "control/ControlEvents.h"
#include "devconfig/KvDvrUpdate.h"
#include "devconfig/KvDvrUpdateWorkParam.h"
#include "quillet/Quillet.h"
#include "search/WebService.h"
#include "shell/SystemDep.h"
#include "shell/control/DeviceText.h"
#include "shell/ui/MessageDialog.h"
#include "win/CodePage.h"
#include "win/Format.h"

namespace {

constexpr const wchar_t* kTaskRowSkin = L"UpdateDlgLoadItem.xml";
constexpr int kTaskRowHeight = 40;
constexpr int kTextCells = 8;
// Cell 8 is also the last text cell: AddTaskRow fills it with the stored state, and upgrade events
// later write over it.
constexpr int kStateCell = 8;
constexpr UINT kWorkParamStyle = 0x96C80000;

std::wstring CellName(int cell) { return win::Format(L"updatedlg_itemtext%d", cell); }

// Any value other than "0" and "1" gives an empty text, so the cell stays blank.
std::wstring TypeText(const std::string& type) {
    if (type == "0") return GetLangText(L"DvrUpdate_UpdateType0");
    if (type == "1") return GetLangText(L"DvrUpdate_UpdateType1");
    return {};
}

std::wstring StateText(const std::string& state) {
    if (state == "0") return GetLangText(L"DvrUpdate_UpdateReadygo");
    if (state == "1") return GetLangText(L"DvrUpdate_UploadUpdateok");
    return {};
}

}  // namespace

// ---- the hidden control -------------------------------------------------------------

CMyOcxCtrl::CMyOcxCtrl(CUpdateDlgChoose* page) : m_pPage(page) {}

// Takes this object off as host before m_ctrl is destroyed, so the control is not left pointing at
// a sink that is going away.
CMyOcxCtrl::~CMyOcxCtrl() { m_ctrl.GetControl().SetHost(nullptr, nullptr); }

void CMyOcxCtrl::OnCreate(dravlink::Executor* executor) {
    // The host is set before the login, so an event raised during the login already finds its
    // receiver.
    m_ctrl.GetControl().SetHost(this, executor);
    // Empty values: the instance uses the login the program already holds.
    m_ctrl.LoginServer(L"", 0, L"", L"");
    m_ctrl.EnableOption26(1);
}

// Passes four kinds of event on to the page and answers TRUE for every event, also for those it
// ignores.
int CMyOcxCtrl::OnControlEvent(int eventId, const dravlink::Args& a) {
    using namespace dravlink::ev;
    switch (eventId) {
    case DeviceInfo: m_pPage->OnDeviceInfo(EventText(a, 0)); break;
    case UploadProgress: m_pPage->OnUploadProgress(EventNum(a, 0)); break;
    case UpgradeState:
        m_pPage->OnUpgradeState(EventText(a, 0), static_cast<short>(EventNum(a, 1)), EventNum(a, 2));
        break;
    case UploadError: m_pPage->OnUploadError(static_cast<short>(EventNum(a, 0))); break;
    default: break;
    }
    return TRUE;
}

// ---- the page -----------------------------------------------------------------------------

CUpdateDlgChoose::CUpdateDlgChoose(CKvDvrUpdateDlg* window, std::wstring skinFile)
    : m_pWindow(window), m_skinFile(std::move(skinFile)) {}

CUpdateDlgChoose::~CUpdateDlgChoose() {
    // The work-parameter window was given a pointer to the control inside m_pOcx, so it has to go
    // before m_pOcx does.
    if (m_pWorkParam) m_pWorkParam->Destroy();
    delete m_pWorkParam;
    delete m_pOcx;
}

bool CUpdateDlgChoose::CreatePage(dui::CPaintManagerUI* pm) {
    m_pm = pm;
    dui::CDialogBuilder builder;
    m_pRoot = builder.Create(m_skinFile.c_str(), nullptr, nullptr, pm);
    // With no skin there is no control either: m_pOcx stays null, which InitPage and DeleteTasks
    // test for.
    if (!m_pRoot) return false;
    m_pOcx = new CMyOcxCtrl(this);
    m_pOcx->OnCreate(&m_pWindow->Executor());
    return true;
}

// Gives null before CreatePage has succeeded as well as for an unknown name, so callers test the
// result.
dui::CControlUI* CUpdateDlgChoose::Find(const wchar_t* name) const {
    return m_pm && m_pRoot ? m_pm->FindSubControlByName(m_pRoot, name) : nullptr;
}

void CUpdateDlgChoose::InitPage() {
    for (const wchar_t* label : {L"updatedlg_Label_Schedule_load", L"updatedlg_Label_Schedule_del"})
        if (dui::CControlUI* c = Find(label)) c->SetVisible(false);
    static const std::pair<const wchar_t*, const wchar_t*> kTexts[] = {
        {L"updatedlg_btnrefresh", L"DvrUpdate_btnrefresh"},
        {L"updatedlg_btnupgradconfig", L"DvrUpdate_btnchoose"},
        {L"updatedlg_btnchoose", L"DvrUpdate_btnnotchoose"},
        {L"updatedlg_listitemdevname", L"DvrUpdate_devicename"},
        {L"updatedlg_listitemdevver", L"DvrUpdate_DeviceModel"},
        {L"updatedlg_listitemcurver", L"DvrUpdate_CurVer"},
        {L"updatedlg_listitemupdatefile", L"DvrUpdate_Updatefile"},
        {L"updatedlg_listitemupdatemode", L"DvrUpdate_Updatemode"},
        {L"updatedlg_listitemupdatever", L"DvrUpdate_Updatever"},
        {L"updatedlg_listitemupdatetype", L"DvrUpdate_Updatetype"},
        {L"updatedlg_listitemupdatestate", L"DvrUpdate_UpdateState"},
        {L"updatedlg_listitemupdateinfo", L"DvrUpdate_txupinfo"}};
    for (const auto& [name, id] : kTexts)
        if (dui::CControlUI* c = Find(name)) c->SetText(GetLangText(id).c_str());
    dui::CControlUI* list = Find(L"updatedlg_userlist");
    // m_pList stays null when the skin lacks the control or it is not a list; the row functions
    // then leave the list alone.
    m_pList = list ? static_cast<dui::CListUI*>(list->GetInterface(L"List")) : nullptr;
    if (m_pList) dui::SetScrollBarSkin(m_pList);
    m_pWorkParam = new CKvDvrUpdateWorkParam(m_pWindow->GetInstance(), m_pOcx ? &m_pOcx->GetControl() : nullptr, this);
    if (!m_pWorkParam->Create(m_pWindow->GetParentWindow(), L"KvUpdateDlgWorkParam", kWorkParamStyle, 0)) {
        // The pointer goes back to null because the event handlers and the destructor take a
        // non-null m_pWorkParam for a window that was created.
        delete m_pWorkParam;
        m_pWorkParam = nullptr;
        return;
    }
    m_pWorkParam->CenterWindow();
    m_pWorkParam->ShowWindow(false, false);
}

// ---- loading ------------------------------------------------------------------------------

void CUpdateDlgChoose::LoadTasks() {
    // Posted before the service is contacted, so a failed connection or an empty answer leaves an
    // empty list, not the old tasks.
    m_pWindow->PostToUi([this] { ClearTaskRows(); });
    std::unique_ptr<CQuillet, void (*)(CQuillet*)> quillet(ConnectWebService(), &FreeWebService);
    if (!quillet || !quillet->GetConnectoin()) return;
    const int count = quillet->GetUpdateConfigCount();
    if (count < 1) return;
    // Shared ownership keeps the records alive until the posted work has run, which may be after
    // this function has returned.
    auto rows = std::make_shared<std::vector<update_config>>();
    if (quillet->GetUpdateConfigData("1", std::to_string(count).c_str(), *rows) < 0) return;
    // The device list belongs to the UI thread: the rows are matched there.
    m_pWindow->PostToUi([this, rows] {
        // Counts matched rows only: of three tasks whose second belongs to an unknown device, the
        // others get 0 and 1.
        int number = 0;
        for (const update_config& c : *rows) {
            const std::wstring id = win::Cp936ToWide(c.deviceid);
            auto device = std::find_if(DeviceList.begin(), DeviceList.end(),
                                       [&](const DeviceInfoRecord& d) { return id == d.deviceId; });
            if (device == DeviceList.end()) continue;  // tasks of devices the program does not know
            UpdateTaskRow row;
            row.deviceId = id;
            row.deviceName = device->deviceName;
            row.model = win::Cp936ToWide(c.model);
            row.version = win::Cp936ToWide(c.versioncurrent);
            row.file = win::Cp936ToWide(c.updatafilename);
            row.fileModel = win::Cp936ToWide(c.updatafilemodel);
            row.fileVersion = win::Cp936ToWide(c.updatafileversion);
            row.fileLength = win::Cp936ToWide(c.updatafilelenght);
            row.typeText = TypeText(c.updatatype);
            row.stateText = StateText(c.updatastate);
            row.rowNumber = number++;
            AddTaskRow(row);
        }
    });
}

// Builds one row from its skin and records it in m_rows only once the list has accepted it, so
// m_rows names no element outside the list. The device id and the file length are carried in the
// record but have no cell.
void CUpdateDlgChoose::AddTaskRow(const UpdateTaskRow& r) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_pList || !m_pm) return;
    dui::CDialogBuilder builder;
    dui::CControlUI* element = builder.Create(kTaskRowSkin, nullptr, nullptr, m_pm);
    if (!element) return;
    element->SetUserData(std::to_wstring(r.rowNumber).c_str());
    const std::wstring* texts[kTextCells] = {&r.deviceName, &r.model,       &r.version,  &r.file,
                                             &r.fileModel,  &r.fileVersion, &r.typeText, &r.stateText};
    // Cells are numbered from 1 and the array from 0: cell 4 shows texts[3], the file name. A cell
    // missing from the skin is skipped.
    for (int cell = 1; cell <= kTextCells; ++cell)
        if (dui::CControlUI* c = m_pm->FindSubControlByName(element, CellName(cell).c_str()))
            c->SetText(texts[cell - 1]->c_str());
    element->SetFixedHeight(kTaskRowHeight);
    if (!m_pList->Add(element)) {
        // The list did not take the element, so it is still ours to free.
        delete element;
        return;
    }
    RowRef ref;
    ref.element = element;
    dui::CControlUI* check = m_pm->FindSubControlByName(element, L"updatedlg_itemcheck");
    ref.check = check ? static_cast<dui::COptionUI*>(check->GetInterface(L"Option")) : nullptr;
    ref.deviceName = r.deviceName;
    ref.file = r.file;
    // Kept so that OnUpgradeState can write to the cell without searching for it on each event.
    ref.info = m_pm->FindSubControlByName(element, CellName(kStateCell).c_str());
    m_rows.push_back(ref);
}

// The pointer may come from a delete run collected earlier, so it is only compared as an address
// until m_rows shows that the row is still listed.
void CUpdateDlgChoose::RemoveTaskRow(dui::CControlUI* row) {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = std::find_if(m_rows.begin(), m_rows.end(), [&](const RowRef& r) { return r.element == row; });
    if (it == m_rows.end()) return;  // gone with a refresh meanwhile
    m_rows.erase(it);
    if (m_pList) m_pList->Remove(row);
}

void CUpdateDlgChoose::ClearTaskRows() {
    std::lock_guard<std::mutex> lock(m_lock);
    // Both go under one lock, as the entries in m_rows point into the elements that the list
    // drops.
    m_rows.clear();
    if (m_pList) m_pList->RemoveAll();
}

void CUpdateDlgChoose::CheckAllRows(bool checked) {
    std::lock_guard<std::mutex> lock(m_lock);
    for (RowRef& r : m_rows)
        if (r.check) r.check->Selected(checked);
}

int CUpdateDlgChoose::RowCount() {
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<int>(m_rows.size());
}

std::vector<std::wstring> CUpdateDlgChoose::RowTexts(int row) {
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<std::wstring> out;
    if (row < 0 || row >= static_cast<int>(m_rows.size()) || !m_pm) return out;
    for (int cell = 1; cell <= kTextCells; ++cell) {
        dui::CControlUI* c = m_pm->FindSubControlByName(m_rows[static_cast<size_t>(row)].element, CellName(cell).c_str());
        // A missing cell still adds an empty text, so that index i stays the text of cell i + 1.
        out.emplace_back(c ? c->GetText() : L"");
    }
    return out;
}

// ---- deleting ------------------------------------------------------------------------------

std::wstring CUpdateDlgChoose::JoinTaskList(const std::vector<std::wstring>& items, std::vector<std::wstring>* refused) {
    std::wstring joined;
    // For "A", "B,C", "D" the result is "A,D" and `refused` receives "B,C". Empty items are
    // refused too, and `refused` may be null.
    for (const std::wstring& item : items) {
        if (item.empty() || item.find(L',') != std::wstring::npos) {
            if (refused) refused->push_back(item);
            continue;
        }
        if (!joined.empty()) joined += L',';
        joined += item;
    }
    return joined;
}

// Replaces whatever an earlier call collected. Rows are grouped by update file because one delete
// call carries one file: ticked rows with files a, b and a give two groups, the first with two
// names.
bool CUpdateDlgChoose::CollectTicked() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_deleteGroups.clear();
    for (const RowRef& r : m_rows) {
        if (!r.check || !r.check->IsSelected()) continue;
        DeleteGroup& g = m_deleteGroups[r.file];
        g.names.push_back(r.deviceName);
        g.rows.push_back(r.element);
    }
    return !m_deleteGroups.empty();
}

void CUpdateDlgChoose::ShowBox(const wchar_t* textId, const wchar_t* captionId, bool overWindow) {
    HWND owner = overWindow ? m_pWindow->GetHWND() : m_pWindow->GetParentWindow();
    kvui::ShowMessageDialog(owner, GetLangText(captionId).c_str(), GetLangText(textId).c_str(), 0, 48);
}

// Sends one request per update file and stops at the first failure. With three files whose second
// is refused, the rows of the first are removed, those of the second and third stay, and only the
// failure message appears. The groups left over are dropped, so another try needs a new
// CollectTicked.
void CUpdateDlgChoose::DeleteTasks() {
    std::map<std::wstring, DeleteGroup> groups;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The swap empties the shared map, so the same groups cannot be sent twice, and the lock
        // is not held during the calls to the control.
        groups.swap(m_deleteGroups);
    }
    auto box = [this](const wchar_t* textId) {
        m_pWindow->PostToUi([this, textId] { ShowBox(textId, L"PathConfig_Message_ClueOn", false); });
    };
    if (groups.empty()) return box(L"DvrUpdate_UpdateDelTaskNotice");
    CDravlink* control = m_pOcx ? &m_pOcx->GetControl() : nullptr;
    for (const auto& [file, group] : groups) {
        std::vector<std::wstring> refused;
        const std::wstring list = JoinTaskList(group.names, &refused);
        // A name holding the separator would name other devices: not sent.
        const long r = !refused.empty() || !control
                           ? -1
                           : control->SetUpdateTask(99, file, static_cast<short>(group.names.size()), list);
        if (r != 0) return box(L"DvrUpdate_DELUploadConfigFailed");
        // The posted work may run after the local map is gone, so it gets its own copy of the row
        // pointers.
        std::vector<dui::CControlUI*> rows = group.rows;
        m_pWindow->PostToUi([this, rows] {
            for (dui::CControlUI* row : rows) RemoveTaskRow(row);
        });
    }
    box(L"DvrUpdate_DELUploadConfigSuccess");
}

// ---- the hidden instance's events ---------------------------------------------------

void CUpdateDlgChoose::OnDeviceInfo(const std::wstring& text) {
    // The work-parameter window is missing when InitPage could not create it; the event is then
    // dropped.
    if (text.empty() || !m_pWorkParam) return;
    m_pWorkParam->SetDeviceOnline(ParseDeviceText(text, false));
}

void CUpdateDlgChoose::OnUploadProgress(long percent) {
    if (m_pWorkParam) m_pWorkParam->ShowUploadProgress(percent);
}

// Shows two percentages, transfer then upgrade. Stage 0 with value 40 gives "40%,0%"; stage 1 with
// 50 gives "100%,50%", as the transfer is then complete. Stage 1 at exactly 100 gives the success
// text and stage 2 above 100 the error text; other values fall through to the percentages.
std::wstring CUpdateDlgChoose::UpgradeStateText(short stage, long value) {
    if (stage == 1 && value == 100) return GetLangText(L"DvrUpdate_success");
    if (stage == 2 && value > 100) return GetLangText(L"DvrUpdate_error");
    return stage == 0 ? win::Format(L"%ld%s,%d%s", value, L"%", 0, L"%")
                      : win::Format(L"%d%s,%ld%s", 100, L"%", value, L"%");
}

// The event carries a device name and not an id, so the row is looked up by name; an event for a
// device without a row is ignored.
void CUpdateDlgChoose::OnUpgradeState(const std::wstring& deviceName, short stage, long value) {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = std::find_if(m_rows.begin(), m_rows.end(), [&](const RowRef& r) { return r.deviceName == deviceName; });
    if (it == m_rows.end() || !it->info) return;
    it->info->SetText(UpgradeStateText(stage, value).c_str());
}

// The error code is not used: each upload error shows the same message.
void CUpdateDlgChoose::OnUploadError(short) {
    // The upload is over: the operator may choose a file and start again.
    if (m_pWorkParam) m_pWorkParam->EndUpload();
    ShowBox(L"DvrUpdate_UploadError", L"History_Message_ClueOn", true);
}

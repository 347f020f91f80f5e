/*
 * Runs the fence management dialog: one page ties fences to a chosen vehicle, the other ties
 * vehicles to a chosen fence. Clicks and double clicks become workers, one slot per kind, which
 * call the web service and send device commands off the dialog's thread. Workers reach the grids
 * through OnDialog, which runs a step on the dialog's thread and waits for it. FenceBusyFlag keeps
 * guarded operations from overlapping. A row must be chosen first, because the saves compare the
 * ticked rows with the bindings that the choice loaded and send only the differences.
 */
#include "fences/RegionManageDlg.h"

#include <memory>

#include "fences/EfCommands.h"
#include "fences/KvRegion.h"
#include "fences/RegionGlobals.h"
#include "fences/RegionListCtrlWnd.h"
#include "fences/RegionMessages.h"
#include "fences/UIProcessThread.h"
#include "gridctrl/XListCtrl.h"
#include "quillet/Quillet.h"
#include "search/WebService.h"
#include "shell/DeviceRecords.h"
#include "shell/SystemDep.h"
#include "shell/ui/MessageDialog.h"
#include "win/Clock.h"
#include "win/CodePage.h"
#include "win/Window.h"

namespace {

constexpr int kIconWarning = 48;
constexpr int kIconStop = 0x10;
constexpr int kButtonsOkCancel = 1;
constexpr int kButtonOk = 0;
constexpr UINT kAnswerOk = 1;

struct GridSpec {
    const wchar_t* name;
    int number;
    UINT controlId;
};
// The order must match the Grid enumeration, because CreateControl casts the index in this table
// to a Grid. The name serves both as the class name looked for in the layout and as the name of
// the window created for it.
constexpr GridSpec kGridSpecs[RegionManageDlg::kGrids] = {
    {L"MyRegionCarCar", kGridVehicles, 80010},
    {L"MyRegionCarEf", kGridVehicleFences, 80009},
    {L"MyRegionEfEf", kGridFences, 80011},
    {L"MyRegionEfCar", kGridFenceVehicles, 80012},
};

// Columns of the chosen vehicle's fences ("MyRegionCarEf"); the rule cells of
// the chosen fence's vehicles ("MyRegionEfCar") are the same from the alarm
// type on, two columns to the left.
enum {
    kCeName, kCeId, kCeType, kCeAlarmType, kCeStart, kCeEnd, kCeMaxSpeed, kCeDuration, kCeLawSpeed,
    kCeLawSpeedTime, kCeStopAlarm, kCeStopTime, kCeColumns
};
constexpr int kRuleShift = 2;  // "MyRegionEfCar" column = "MyRegionCarEf" column - 2
// 12 columns less 2 leaves 10, the column count of the chosen fence's vehicles. The saves skip
// rows whose cell count differs from the expected one.
constexpr int kEcColumns = kCeColumns - kRuleShift;

const wchar_t* const kButtonNames[8] = {
    L"regionmanage_carmanage",         L"regionmanage_efmanage",         L"regionmanage_carmanage_efsave",
    L"regionmanage_carmanage_efrefresh", L"regionmanage_efmanage_efdel",  L"regionmanage_efmanage_efrefresh",
    L"regionmanage_efmanage_efshow",   L"regionmanage_efmanage_efsave"};

std::wstring Wide(const std::string& text) { return win::Cp936ToWide(text); }

void BusyNotice() { FenceNotice(GetLangText(L"Region_MsgCurProcess"), false, true); }

using Service = std::unique_ptr<CQuillet, void (*)(CQuillet*)>;
// The deleter frees the connection on each return path of a caller. Callers that need it no longer
// reset it early, before they touch the grids. A null result means that no connection was made,
// and the deleter is then not called.
Service Connect() { return Service(ConnectWebService(), &FreeWebService); }

// The rule fields of a binding from the rule cells (`first` = the alarm-type column).
template <class Record>
void ReadRule(const EfGridRow& row, int first, Record& r) {
    // Turns a column of the vehicle's fence grid into the index for the grid at hand. The start
    // time is column 4: with first = 3 it stays 4 - 3 + 3 = 4, with first = 1 it becomes 4 - 3 + 1
    // = 2.
    auto cell = [&](int ceColumn) { return win::WideToCp936(row.cells[ceColumn - kCeAlarmType + first]); };
    r.StartTime = cell(kCeStart);
    r.EndTime = cell(kCeEnd);
    r.RegionSpeed = cell(kCeMaxSpeed);
    r.TimeLen = cell(kCeDuration);
    r.LawSpeed = cell(kCeLawSpeed);
    r.LawSpeedTime = cell(kCeLawSpeedTime);
    // ReadRows has put the tick state into this cell as "1" or "0"; the cell's own text plays no
    // part.
    r.StopAlarm = row.cells[kCeStopAlarm - kCeAlarmType + first] == L"1" ? 1 : 0;
    r.StopTime = cell(kCeStopTime);
    // One filled time is enough to switch the time rule on. Flags 6 and 7 depend on the fence's
    // coordinates, which a row does not hold, so the callers fill them through
    // GetEfHemisphereFlags.
    Attach(r)[0] = !r.StartTime.empty() || !r.EndTime.empty() ? 1 : 0;
    Attach(r)[1] = !r.RegionSpeed.empty() ? 1 : 0;
    SetEfAlarmTypeFlags(EfAlarmTypeToCode(row.cells[first]), Attach(r));
}

template <class A, class B>
bool SameRule(const A& a, const B& b) {
    // Compares the eight flags and the rule fields as plain text, so "8:00:00" and "08:00:00"
    // count as different and lead to a modify. Title, owner and coordinates are left out, as they
    // are not part of the rule.
    for (int k = 0; k < 8; ++k)
        if (Attach(a)[k] != Attach(b)[k]) return false;
    return a.StartTime == b.StartTime && a.EndTime == b.EndTime && a.RegionSpeed == b.RegionSpeed &&
           a.TimeLen == b.TimeLen && a.LawSpeed == b.LawSpeed && a.LawSpeedTime == b.LawSpeedTime &&
           a.StopAlarm == b.StopAlarm && a.StopTime == b.StopTime;
}

template <class To, class From>
void CopyRule(To& to, const From& from) {
    // Copies just what SameRule compares, so after the copy the two records count as equal. The
    // target keeps its own identity fields, such as its id or name. A new rule field has to be
    // added to ReadRule, SameRule and this function together.
    to.StartTime = from.StartTime;
    to.EndTime = from.EndTime;
    to.RegionSpeed = from.RegionSpeed;
    to.TimeLen = from.TimeLen;
    to.LawSpeed = from.LawSpeed;
    to.LawSpeedTime = from.LawSpeedTime;
    to.StopAlarm = from.StopAlarm;
    to.StopTime = from.StopTime;
    for (int k = 0; k < 8; ++k) Attach(to)[k] = Attach(from)[k];
}

// The failed vehicles of a single-fence command, joined by "&", then the step's failure text.
bool DeviceFailures(const std::list<efcar_info_t>& cars, const wchar_t* failureId) {
    std::wstring names;
    for (const efcar_info_t& car : cars) {
        // Only a device result of 1 counts as success. The list must therefore have been through
        // its device command before it comes here.
        if (DeviceResult(car) == 1) continue;
        if (!names.empty()) names += L"&";
        names += Wide(BusName(car));
    }
    if (names.empty()) return false;
    FenceNotice(names + GetLangText(failureId));
    return true;
}

// The rule cells of a new row from column `first` (the alarm type) on, with their first values.
void SetRuleCells(gridctrl::CXListCtrl* grid, int row, int first, const std::vector<std::wstring>* alarmTypes,
                  int listHeight) {
    auto at = [first](int ceColumn) { return ceColumn - kCeAlarmType + first; };
    grid->SetComboBox(row, first, true, alarmTypes, listHeight, 0, false);
    // The alarm type and the stop alarm are missing from this table because they are a combo box
    // and a check box; the other rule cells take a text and an editor.
    const std::pair<int, const wchar_t*> values[] = {{kCeStart, L"00:00:00"}, {kCeEnd, L"23:59:59"},
                                                     {kCeMaxSpeed, L"1"},     {kCeDuration, L"10"},
                                                     {kCeLawSpeed, L"1"},     {kCeLawSpeedTime, L"10"},
                                                     {kCeStopTime, L"10"}};
    for (const auto& [column, text] : values) {
        grid->SetItemText(row, at(column), text);
        if (column == kCeStart || column == kCeEnd) grid->SetCalendar(row, at(column));
        else grid->SetEdit(row, at(column));
    }
    grid->SetCheckbox(row, at(kCeStopAlarm), 0);
}

// A bound row's rule cells from a binding read from the server.
template <class Record>
void ShowRuleCells(gridctrl::CXListCtrl* grid, int row, int first, const Record& r) {
    auto at = [first](int ceColumn) { return ceColumn - kCeAlarmType + first; };
    // The order must follow the columns from start time to law speed time, since the loop below
    // simply adds c to the start column. With first = 1 the six values land in columns 2 to 7.
    const std::string* cells[] = {&r.StartTime, &r.EndTime, &r.RegionSpeed, &r.TimeLen, &r.LawSpeed, &r.LawSpeedTime};
    for (int c = 0; c < 6; ++c) grid->SetItemText(row, at(kCeStart) + c, Wide(*cells[c]));
    grid->SetItemCheckedState(row, at(kCeStopAlarm), r.StopAlarm != 0 ? 1 : 0);
    grid->SetItemText(row, at(kCeStopTime), Wide(r.StopTime));
}

}  // namespace

// ---- control factory and workers -----------------------------------------------------

dui::CControlUI* RegionManageDialogBuilderCallbackEx::CreateControl(LPCTSTR pstrClass) {
    // The builder asks here for each class name it meets in the layout. Null for a foreign name
    // leaves that name to others.
    if (!pstrClass || !m_pDlg) return nullptr;
    for (int g = 0; g < RegionManageDlg::kGrids; ++g) {
        const GridSpec& spec = kGridSpecs[g];
        if (dui::CompareNoCase(pstrClass, spec.name) != 0) continue;
        auto* host = new dui::CWndUI;
        auto* wnd = new RegionListCtrlManageWnd(m_pDlg->GetHWND(), spec.number);
        // The dialog takes ownership here, and its destructor deletes the object. It is registered
        // before Create, so the dialog still releases it when the window cannot be made; the host
        // control then stays without a window.
        m_pDlg->SetGridWnd(static_cast<RegionManageDlg::Grid>(g), wnd);
        const RECT rc{40, 40, 400, 500};
        if (wnd->Create(m_pDlg->m_PaintManager.GetPaintWindow(), spec.name, WS_CHILD | WS_VISIBLE, 0, rc,
                        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(spec.controlId))))
            host->Attach(wnd->GetHWND());
        return host;
    }
    return nullptr;
}

// Runs the operation on the worker's thread, for a guarded worker only when the busy flag could be
// taken. The Done object does the closing work on each way out, also when the operation was
// refused.
void SThreadManage::Run() {
    struct Done {
        std::atomic<bool>* flag;
        const std::function<void()>& ended;
        ~Done() {
            // The running flag must fall before the end is announced. OnWorkerEnded ignores the
            // message while the flag is still set, and a queued request would then stay where it
            // is.
            if (flag) *flag = false;
            if (ended) ended();
        }
    } done{m_running, m_ended};
    // An unguarded operation does not take the flag here; the first load and the fill set and
    // clear the busy flags themselves.
    if (!m_guarded) return m_op();
    int idle = 0;
    // Test and set are one atomic step, so of two workers that arrive together only one goes on.
    // The refused one tells that fences are busy and leaves the flag to its holder.
    if (!FenceBusyFlag.compare_exchange_strong(idle, 1)) {
        if (FenceNoticeThread.load()) FenceNotice(GetFenceBusyText());
        return;
    }
    m_op();
    FenceBusyFlag = 0;
}

// ---- dialog -----------------------------------------------------------------------------

RegionManageDlg::RegionManageDlg(CKvRegion* page) : m_pPage(page), m_factory(this) {
    SetCloseHides();
    m_PaintManager.SetInstance(nullptr);
    // SetRuleCells hands the address of this vector to the combo cells. It is filled once here,
    // before any row exists, and must live and stay in place as long as the grids do.
    for (const wchar_t* id : {L"Region_EfAlarmType1", L"Region_EfAlarmType2", L"Region_EfAlarmType3"})
        m_alarmTypes.push_back(GetLangText(id));
}

RegionManageDlg::~RegionManageDlg() {
    // Workers use the window and the grids, so they have to end first. Then the window goes, and
    // only after it the grid objects whose windows were its children.
    WaitWorkers();
    if (win::IsWindow(m_hWnd)) win::DestroyWindow(m_hWnd);
    for (RegionListCtrlManageWnd*& wnd : m_grids) {
        delete wnd;
        wnd = nullptr;
    }
}

// Null both when the grid window was not created and when it holds no list. Grid steps test for
// it, so a missing grid turns such a step into a no-op.
gridctrl::CXListCtrl* RegionManageDlg::GetGrid(Grid grid) const {
    return m_grids[grid] ? m_grids[grid]->GetListCtrl() : nullptr;
}

// A queued request counts as work too, because it will be launched as soon as the running one has
// ended. A wait for this to become false therefore has to empty the queue first, as WaitWorkers
// does.
bool RegionManageDlg::IsWorking() const {
    for (int kind = 0; kind < kWorkers; ++kind)
        if (m_running[kind] || m_queued[kind].op) return true;
    return false;
}

LRESULT RegionManageDlg::OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    const LRESULT result = CRegionDlgFrame::OnCreate(uMsg, wParam, lParam, bHandled);
    if (result != 0) return result;
    // The grids were made while the window was being created: their double clicks come here.
    for (RegionListCtrlManageWnd* wnd : m_grids)
        if (wnd) wnd->SetOwner(m_hWnd);
    // The fill runs unguarded because it raises FenceBusyFlag itself and FillVehicleRows raises it
    // again along the way. While m_listsReady is false, Notify turns down the page buttons, so no
    // save can read half-filled grids.
    Start(kFill, [this] {
        FenceBusyFlag = 1;
        if (FenceNoticeThread.load()) FenceNotice(GetLangText(L"Region_MsgInsertWait"), false, true);
        m_listsReady = false;
        FillCarList();
        FillFenceCarGrid();
        m_listsReady = true;
        if (FenceNoticeThread.load()) HideFenceNotice();
        // The add flag stays while the first load still holds it.
        if (!m_loadRunning) FenceAddBusyFlag = 0;
        FenceBusyFlag = 0;
    }, false);
    return 0;
}

// Starts an operation in the slot of its kind, or decides what becomes of it when that slot is
// taken. Saves and deletes are refused, while choices and refreshes are queued. Called on the
// dialog's thread, like OnWorkerEnded, so the queue needs no lock.
void RegionManageDlg::Start(Worker kind, std::function<void()> op, bool guarded) {
    if (m_running[kind]) {
        // Joining the running worker here would wait for a run that waits
        // for this thread. A save or delete is never run twice over; a
        // newer choice or refresh replaces any queued one and starts once
        // the running one, asked to give up, has ended.
        if (kind == kCarSave || kind == kFenceSave || kind == kFenceDelete) {
            if (FenceNoticeThread.load()) FenceNotice(GetFenceBusyText());
            return;
        }
        // There is one place in the queue. If refresh is clicked three times during the first run,
        // the third click replaces the second, and two runs take place in all.
        m_queued[kind] = Request{std::move(op), guarded};
        // The running operation looks at this flag after its query and then leaves the grid and
        // the outcome message to its successor.
        m_superseded[kind] = true;
        return;
    }
    // A worker may have ended while its message is still under way, so an older request can still
    // be queued here. Dropping it keeps that request from running after this newer one.
    m_queued[kind] = Request{};
    Launch(kind, Request{std::move(op), guarded});
}

void RegionManageDlg::Launch(Worker kind, Request request) {
    // The previous worker of the kind has ended its run: its release waits for nothing.
    if (m_workers[kind]) {
        m_workers[kind]->Stop(60000);
        delete m_workers[kind];
        m_workers[kind] = nullptr;
    }
    // Must be cleared before the thread starts, or the new run would take its predecessor's mark
    // for its own and drop its result.
    m_superseded[kind] = false;
    // Set before the thread starts. If it were set afterwards, a quick worker could clear it
    // first, and the kind would then look busy for good.
    m_running[kind] = true;
    const HWND hwnd = m_hWnd;
    // The end callback holds copies of the window handle and the kind, not the dialog, since it
    // runs after the running flag has fallen and WaitWorkers may already be moving on.
    m_workers[kind] = new SThreadManage(std::move(request.op), request.guarded, &m_running[kind], [hwnd, kind] {
        // Posted, not sent: the worker must not wait for the dialog's thread at its end, because
        // that thread may itself be waiting for the worker.
        win::PostMessage(hwnd, WM_FENCE_MANAGE_ENDED, static_cast<WPARAM>(kind), 0);
    });
    // Without a thread nothing else would clear the running flag, so it is taken back here.
    if (!m_workers[kind]->Start(1)) {
        m_running[kind] = false;
        return;
    }
    win::Sleep(kFenceStartPauseMs);
}

void RegionManageDlg::OnWorkerEnded(Worker kind) {
    // The message can be out of date: a newer run of the kind may have started before it arrived.
    // That run posts its own message, which then takes care of the queue.
    if (m_closed || m_running[kind] || !m_queued[kind].op) return;
    Request next = std::move(m_queued[kind]);
    // A moved-from std::function has no defined content, so the place is emptied explicitly;
    // otherwise IsWorking could still see a request there.
    m_queued[kind] = Request{};
    Launch(kind, std::move(next));
}

void RegionManageDlg::Notify(dui::TNotifyUI& msg) {
    const std::wstring type = msg.sType;
    const std::wstring name = msg.pSender ? std::wstring(msg.pSender->GetName()) : std::wstring();
    if (type == DUI_MSGTYPE_WINDOWINIT) {
        BindControls();
        InitTexts();
        // The first load starts once, even if the window-init notice comes again.
        if (!m_loadStarted) {
            m_loadStarted = true;
            // Set here and not inside the worker, so that the fill, which may end first, already
            // sees it and leaves FenceAddBusyFlag raised.
            m_loadRunning = true;
            Start(kLoad, [this] {
                FenceAddBusyFlag = 1;
                FenceBusyFlag = 1;
                LoadAllFences();
                m_loadRunning = false;
                FenceAddBusyFlag = 0;
                FenceBusyFlag = 0;
            }, false);
        }
        return;
    }
    if (type == DUI_MSGTYPE_SELECTCHANGED) {
        auto* tabs = static_cast<dui::CTabLayoutUI*>(m_PaintManager.FindControl(L"regionmanage_switch"));
        // Tab 0 is the vehicle page and tab 1 the fence page. Other senders give -1 and are
        // ignored, and the test of the current tab avoids selecting a tab that is already shown.
        const int page = name == L"regionmanage_carmanage" ? 0 : name == L"regionmanage_efmanage" ? 1 : -1;
        if (tabs && page >= 0 && tabs->GetCurSel() != page) tabs->SelectItem(page);
        return;
    }
    if (type != DUI_MSGTYPE_CLICK) return;
    if (name == L"regionmanage_btnclose") return HideWindow();
    bool pageButton = false;
    // The first two names are the page tabs, so only indexes 2 to 7 are buttons that work on the
    // lists.
    for (int i = 2; i < 8; ++i) pageButton = pageButton || name == kButtonNames[i];
    if (!pageButton) return;
    if (!m_listsReady) {
        kvui::ShowMessageDialog(m_hWnd, GetLangText(L"PathConfig_Message_ClueOn").c_str(),
                          GetLangText(L"Region_LoadDataNotFinish").c_str(), kButtonOk, kIconStop);
        return;
    }
    // Saves, refreshes and the delete wait for the web service and so go to guarded workers.
    // Showing a fence only needs the copy in memory and stays on the dialog's thread.
    if (name == L"regionmanage_carmanage_efsave") Start(kCarSave, [this] { SaveCarFences(); }, true);
    else if (name == L"regionmanage_carmanage_efrefresh") Start(kCarRefresh, [this] { RefreshCarPageFences(); }, true);
    else if (name == L"regionmanage_efmanage_efdel") Start(kFenceDelete, [this] { DeleteFences(); }, true);
    else if (name == L"regionmanage_efmanage_efsave") Start(kFenceSave, [this] { SaveFenceCars(); }, true);
    else if (name == L"regionmanage_efmanage_efshow") ShowFenceOnMap();
    else if (name == L"regionmanage_efmanage_efrefresh") {
        // Tested here as well as in the worker, so a click during other fence work only brings the
        // busy notice and neither starts nor queues a refresh.
        if (FenceBusyFlag != 0) {
            if (FenceNoticeThread.load()) FenceNotice(GetFenceBusyText());
            return;
        }
        Start(kFenceRefresh, [this] { RefreshFenceList(); }, true);
    }
}

LRESULT RegionManageDlg::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    if (uMsg == WM_FENCE_MANAGE_STEP) {
        // The pointer leads to an object of the thread that waits in OnDialog. It is valid only
        // while this message is being handled and must not be kept.
        if (lParam) (*reinterpret_cast<const std::function<void()>*>(lParam))();
        return 0;
    }
    if (uMsg == WM_FENCE_MANAGE_ENDED) {
        // Checked before the cast because the value is used as an index into the worker arrays.
        if (wParam < kWorkers) OnWorkerEnded(static_cast<Worker>(wParam));
        return 0;
    }
    if (uMsg == WM_FENCE_GRID_VEHICLES_DBLCLK) {
        OnCarRowChosen();
        return 0;
    }
    if (uMsg == WM_FENCE_GRID_FENCES_DBLCLK) {
        OnFenceRowChosen();
        return 0;
    }
    return CRegionDlgFrame::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

void RegionManageDlg::BindControls() {
    for (int i = 0; i < 8; ++i) m_buttons[i] = m_PaintManager.FindControl(kButtonNames[i]);
}

void RegionManageDlg::InitTexts() {
    win::SetWindowText(m_hWnd, GetLangText(L"Region_manageef").c_str());
    SetTexts({{L"regionmanage_txtitle", L"Region_manageef"},
              {L"regionmanage_carmanage", L"Region_CarCarManage"},
              {L"regionmanage_efmanage", L"Region_EfCarManage"},
              {L"regionmanage_carmanage_efsave", L"Region_CarSaveEf"},
              {L"regionmanage_carmanage_efrefresh", L"Region_CarRefreshEf"},
              {L"regionmanage_efmanage_efdel", L"Region_CarDelEf"},
              {L"regionmanage_efmanage_efrefresh", L"Region_CarRefreshEf"},
              {L"regionmanage_efmanage_efshow", L"Region_CarShowEf"},
              {L"regionmanage_efmanage_efsave", L"Region_CarSaveEf"}});
}

// Hiding ends the loop of RunUntilHidden but keeps the window, its filled grids and its workers,
// so the dialog can be shown again without a new load.
void RegionManageDlg::HideWindow() { win::ShowWindow(m_hWnd, SW_HIDE); }

// Acts like a modal call: messages are pumped until the dialog is hidden or destroyed. The test
// uses a copy of the handle and asks first whether the window still exists.
void RegionManageDlg::RunUntilHidden() {
    CenterWindow();
    if (!IsShadowArmed()) win::SetTimer(m_hWnd, kRegionShadowTimer, 1, nullptr);
    win::ShowWindow(m_hWnd, SW_SHOWNORMAL);
    const HWND hwnd = m_hWnd;
    PumpUntil([hwnd] { return !win::IsWindow(hwnd) || !win::IsWindowVisible(hwnd); });
}

void RegionManageDlg::OnCarRowChosen() {
    gridctrl::CXListCtrl* grid = GetGrid(kCarCar);
    // The row is read now, on the dialog's thread, and travels with the request. A selection that
    // moves before the worker begins does not change which row is loaded.
    const int row = grid ? grid->GetSelectedRow() : -1;
    if (row < 0) return;
    Start(kCarChoice, [this, row] { LoadCarFences(row); }, true);
}

void RegionManageDlg::OnFenceRowChosen() {
    gridctrl::CXListCtrl* grid = GetGrid(kEfEf);
    const int row = grid ? grid->GetSelectedRow() : -1;
    if (row < 0) return;
    Start(kFenceChoice, [this, row] { LoadFenceCars(row); }, true);
}

// Ends the background work before the window or the object goes away. It must run on the dialog's
// thread, and a second call, such as the one from the destructor, returns at once.
void RegionManageDlg::WaitWorkers() {
    if (m_closed) return;
    // The long fills look at m_fillStop, the queries at their superseded mark. Emptying the queues
    // as well keeps an ending worker from launching another one while the loop below waits.
    m_fillStop = true;
    for (int kind = 0; kind < kWorkers; ++kind) {
        m_queued[kind] = Request{};
        m_superseded[kind] = true;
    }
    // A plain join would hang: a worker inside OnDialog waits for this thread to handle its
    // message. Pumping lets those steps finish so that the workers can end.
    PumpUntil([this] { return !IsWorking(); });
    for (SThreadManage*& worker : m_workers) {
        delete worker;
        worker = nullptr;
    }
    m_closed = true;
}

// Runs a step on the window's thread and returns when it is done, which is why steps may capture a
// worker's local variables by reference. If the window no longer exists the step does not run, so
// those variables need a sensible starting value.
void RegionManageDlg::OnDialog(const std::function<void()>& step) {
    win::SendMessage(m_hWnd, WM_FENCE_MANAGE_STEP, 0, reinterpret_cast<LPARAM>(&step));
}

UINT RegionManageDlg::AskOnDialog(const wchar_t* captionId, const wchar_t* textId) {
    // 0 is not the OK answer, so a question that could not be shown counts as a refusal and
    // nothing is saved or deleted.
    UINT answer = 0;
    OnDialog([&] {
        answer = kvui::ShowMessageDialog(m_hWnd, GetLangText(captionId).c_str(), GetLangText(textId).c_str(),
                                   kButtonsOkCancel, kIconWarning);
    });
    return answer;
}

// The grids hold only the displayed type text, so the kind number is found by comparing it with
// the text of each kind. -1 means that no kind has this text.
int RegionManageDlg::FenceShapeOfText(const std::wstring& typeText) const {
    for (int kind = kEfRound; kind <= kEfRoute; ++kind)
        if (typeText == EfTypeText(kind)) return kind;
    return -1;
}

// ---- the vehicle fills ----------------------------------------------------------------------

void RegionManageDlg::FillVehicleRows(const std::function<void(const std::vector<std::wstring>&)>& addRows) {
    // Hands the device names over in blocks, so the dialog's thread can handle other messages
    // between them. With 450 devices and blocks of 200, the steps get 200, 200 and 50 names; the
    // last device forces out the incomplete block. After a stop the names gathered so far are
    // dropped.
    std::vector<std::wstring> names;
    for (size_t i = 0; i < DeviceList.size() && !m_fillStop; ++i) {
        // The first load lowers both flags when it ends, which can happen during the fill. Raising
        // them again for each device keeps other fence work out until the fill is through.
        FenceAddBusyFlag = 1;
        FenceBusyFlag = 1;
        names.emplace_back(DeviceList[i].deviceName);
        if (names.size() < kFenceFillChunk && i + 1 < DeviceList.size()) continue;
        OnDialog([&] { addRows(names); });
        names.clear();
    }
}

void RegionManageDlg::FillCarList() {
    OnDialog([this] {
        if (gridctrl::CXListCtrl* grid = GetGrid(kCarCar)) {
            // Drawing stays off over all the blocks and comes back in the last step, which also
            // runs after a stop.
            grid->SetRedraw(false);
            grid->DeleteAllItems();
        }
    });
    FillVehicleRows([this](const std::vector<std::wstring>& names) {
        if (gridctrl::CXListCtrl* grid = GetGrid(kCarCar))
            for (const std::wstring& name : names) grid->InsertItem(grid->GetItemCount(), name);
    });
    OnDialog([this] {
        if (gridctrl::CXListCtrl* grid = GetGrid(kCarCar)) grid->SetRedraw(true);
    });
}

void RegionManageDlg::FillFenceCarGrid() {
    OnDialog([this] {
        if (gridctrl::CXListCtrl* grid = GetGrid(kEfCar)) grid->DeleteAllItems();
    });
    FillVehicleRows([this](const std::vector<std::wstring>& names) {
        gridctrl::CXListCtrl* grid = GetGrid(kEfCar);
        if (!grid) return;
        for (const std::wstring& name : names) {
            const int row = grid->InsertItem(grid->GetItemCount(), name);
            // Column 0 carries the tick that marks a vehicle as bound, initially off. The rule
            // cells begin at column 1 here, not at 3.
            grid->SetCheckbox(row, 0, 0);
            SetRuleCells(grid, row, 1, &m_alarmTypes, 100);
        }
    });
    // The stop mark is lowered only after this second fill. FillCarList runs before it and leaves
    // the mark alone, so one stop request ends both.
    m_fillStop = false;
}

// ---- loading ------------------------------------------------------------------------------------

void RegionManageDlg::AddFenceRow(gridctrl::CXListCtrl* grid, Grid kind, const ef_info_t& ef) {
    // The type is expected as a single digit: "2" gives 2, while an empty text or "12" gives -1.
    const int kindNumber = ef.RegionType.size() == 1 ? ef.RegionType[0] - '0' : -1;
    const int row = grid->InsertItem(grid->GetItemCount(), Wide(ef.Title));
    grid->SetCheckbox(row, kCeName, 0);
    grid->SetItemText(row, kCeId, Wide(ef.RegionID));
    grid->SetItemText(row, kCeType, EfTypeText(kindNumber));
    // The fence page's list has only the three columns for name, id and type; the rule cells exist
    // on the vehicle page.
    if (kind != kCarEf) return;
    SetRuleCells(grid, row, kCeAlarmType, &m_alarmTypes, 200);
}

void RegionManageDlg::FillFenceRows(Grid kind, const std::list<ef_info_t>& efs) {
    gridctrl::CXListCtrl* grid = GetGrid(kind);
    if (!grid) return;
    grid->SetRedraw(false);
    for (const ef_info_t& ef : efs) AddFenceRow(grid, kind, ef);
    grid->SetRedraw(true);
}

void RegionManageDlg::LoadAllFences() {
    Service service = Connect();
    if (!service) return FenceNoticeId(L"Region_MessageConnectWrapper");
    std::list<ef_info_t> efs;
    const int result = service->GetEf(efs, UserGroupText().c_str());
    service.reset();
    if (result == -2) return FenceNoticeId(L"Region_MessageConnectWrapper");
    // Result -3 means that there are no fences. The first load passes over it in silence, while a
    // refresh asked for by the operator tells it.
    if (result == -3) return;
    if (result != 0) return FenceNoticeId(L"Region_MsgGetEfInfoFailed");
    // Each page keeps its own copy, because each has its own refresh button. SaveCarFences looks
    // fences up in the first, SaveFenceCars and ShowFenceOnMap in the second.
    m_carPageFences = efs;
    m_fencePageFences = efs;
    OnDialog([&] {
        gridctrl::CXListCtrl* fences = GetGrid(kEfEf);
        gridctrl::CXListCtrl* carFences = GetGrid(kCarEf);
        if (!fences || !carFences) return;
        fences->SetRedraw(false);
        carFences->SetRedraw(false);
        fences->DeleteAllItems();
        carFences->DeleteAllItems();
        for (const ef_info_t& ef : efs) {
            AddFenceRow(fences, kEfEf, ef);
            AddFenceRow(carFences, kCarEf, ef);
        }
        fences->SetRedraw(true);
        carFences->SetRedraw(true);
    });
}

void RegionManageDlg::RefreshCarPageFences() { RefreshFences(kCarEf, m_carPageFences); }

void RegionManageDlg::RefreshFenceList() { RefreshFences(kEfEf, m_fencePageFences); }

// Reloads one page's copy and grid. Both are emptied before the query, so a failure leaves an
// empty page and not rows that no longer match the service.
void RegionManageDlg::RefreshFences(Grid kind, std::list<ef_info_t>& efs) {
    // The worker kind must be the one Notify started this run under, or the test for a newer
    // request would look at the wrong mark.
    const Worker worker = kind == kCarEf ? kCarRefresh : kFenceRefresh;
    Service service = Connect();
    if (!service) return FenceNoticeId(L"Region_MessageConnectWrapper");
    efs.clear();
    OnDialog([&] {
        if (gridctrl::CXListCtrl* grid = GetGrid(kind)) grid->DeleteAllItems();
    });
    const int result = service->GetEf(efs, UserGroupText().c_str());
    service.reset();
    // A newer refresh waits: it fills the grid and tells the outcome.
    if (Superseded(worker)) return;
    if (result != 0) {
        // Keeps the copy as empty as the grid, whatever the query may have put into it before it
        // failed.
        efs.clear();
        return FenceNoticeId(result == -2   ? L"Region_MessageConnectWrapper"
                        : result == -3 ? L"Region_MsgRecordNull"
                                       : L"Region_MsgGetEfInfoFailed");
    }
    OnDialog([&] { FillFenceRows(kind, efs); });
    ShowNoticeBriefly();
}

// Turns the flags back into one of three texts. Flag 2 or 3 alone gives the first, flag 4 or 5
// alone the second, and one of each pair the third: a[2] = 1 with a[4] = 1 shows type 3. With none
// of the four set the cell keeps its text.
void RegionManageDlg::ShowAlarmType(gridctrl::CXListCtrl* grid, int row, int column, const int (&a)[8]) {
    const bool low = a[2] || a[3], high = a[4] || a[5];
    const wchar_t* id = nullptr;
    if (low && !high) id = L"Region_EfAlarmType1";
    else if (high && !low) id = L"Region_EfAlarmType2";
    else if ((high && a[2]) || a[3]) id = L"Region_EfAlarmType3";
    if (id) grid->SetItemText(row, column, GetLangText(id));
}

void RegionManageDlg::LoadCarFences(int row) {
    // Cleared before anything can fail, so that after a failed choice SaveCarFences finds no
    // vehicle and refuses, instead of saving to the one chosen before.
    m_selectedCarName.clear();
    m_selectedCarId.clear();
    Service service = Connect();
    if (!service) return FenceNoticeId(L"Region_MessageConnectWrapper");
    if (row < 0) return FenceNoticeId(L"Region_MsgGetCarEfNotiy");
    std::wstring name;
    OnDialog([&] {
        gridctrl::CXListCtrl* grid = GetGrid(kCarCar);
        // The list may have changed since the double click. A row past its end leaves the name
        // empty, which ends below in the request to choose a vehicle.
        if (grid && row < grid->GetItemCount()) name = grid->GetItemText(row, 0);
    });
    m_selectedCarName = win::WideToCp936(name);
    m_selectedCarId = m_selectedCarName.empty() ? std::string() : CarNameToId(m_selectedCarName);
    if (m_selectedCarName.empty() || m_selectedCarId.empty()) return FenceNoticeId(L"Region_MsgGetCarEfNotiy");
    BusyNotice();
    // These bindings are what SaveCarFences later compares the ticked rows with, so they must
    // belong to the vehicle stored just above.
    m_carBoundFences.clear();
    const int result = service->GetEfByCar(m_carBoundFences, m_selectedCarId.c_str(), UserGroupText().c_str());
    service.reset();
    // The operator chose another vehicle meanwhile: that choice shows its fences.
    if (Superseded(kCarChoice)) return;
    if (result == -2) return FenceNoticeId(L"Region_MessageConnectWrapper");
    OnDialog([&] {
        gridctrl::CXListCtrl* grid = GetGrid(kCarEf);
        if (!grid) return;
        grid->SetRedraw(false);
        for (int r = 0; r < grid->GetItemCount(); ++r) grid->SetItemCheckedState(r, kCeName, 0);
        // For a result other than 0 the loop runs over an empty list. The ticks of the previous
        // vehicle are then gone, and no new ones are set.
        for (const ef_info_t& ef : result == 0 ? m_carBoundFences : std::list<ef_info_t>{}) {
            const std::wstring id = Wide(ef.RegionID);
            for (int r = 0; r < grid->GetItemCount(); ++r) {
                // Rows are matched by fence id, not by title or position, and the search ends at
                // the first match. A bound fence that the grid does not list is passed over.
                if (grid->GetItemText(r, kCeId) != id) continue;
                grid->SetItemCheckedState(r, kCeName, 1);
                ShowAlarmType(grid, r, kCeAlarmType, Attach(ef));
                ShowRuleCells(grid, r, kCeAlarmType, ef);
                break;
            }
        }
        grid->SetRedraw(true);
    });
    // No bound fence is a vehicle's ordinary state; a failed query is told as one.
    FenceNoticeId(result == 0 || result == -3 ? L"Region_MsgGetCarEfInfo" : L"Region_MsgGetEfInfoFailed");
}

void RegionManageDlg::LoadFenceCars(int row) {
    m_selectedFenceId.clear();
    Service service = Connect();
    if (!service) return FenceNoticeId(L"Region_MessageConnectWrapper");
    std::wstring id, typeText;
    OnDialog([&] {
        gridctrl::CXListCtrl* grid = GetGrid(kEfEf);
        if (!grid || row < 0 || row >= grid->GetItemCount()) return;
        id = grid->GetItemText(row, kCeId);
        typeText = grid->GetItemText(row, kCeType);
    });
    m_selectedFenceRow = row;
    m_selectedFenceId = win::WideToCp936(id);
    if (const int kind = FenceShapeOfText(typeText); kind >= 0) m_selectedFenceShape = kind;
    // Ticks only the chosen fence and unticks all vehicles, so marks from the previous choice do
    // not survive even if the query below fails. An empty id ticks nothing; without that test it
    // would match rows whose id cell is empty.
    OnDialog([&] {
        if (gridctrl::CXListCtrl* fences = GetGrid(kEfEf)) {
            fences->SetRedraw(false);
            for (int r = 0; r < fences->GetItemCount(); ++r)
                fences->SetItemCheckedState(r, kCeName, !id.empty() && fences->GetItemText(r, kCeId) == id ? 1 : 0);
            fences->SetRedraw(true);
        }
        if (gridctrl::CXListCtrl* cars = GetGrid(kEfCar))
            for (int r = 0; r < cars->GetItemCount(); ++r)
                if (cars->GetItemCheckedState(r, 0) == 1) cars->SetItemCheckedState(r, 0, 0);
    });
    m_fenceBoundCars.clear();
    const int result = service->GetEfCar(m_selectedFenceId.c_str(), m_fenceBoundCars, UserGroupText().c_str());
    service.reset();
    // The vehicle grid shows names, and its rows are found by name below, so the names have to be
    // filled in before the comparison.
    ResolveCarNames(m_fenceBoundCars);
    if (Superseded(kFenceChoice)) return;
    if (result == -2) return FenceNoticeId(L"Region_MessageConnectWrapper");
    if (result != 0) return FenceNoticeId(L"Region_MsgGetCarInfoFailed");
    OnDialog([&] {
        gridctrl::CXListCtrl* grid = GetGrid(kEfCar);
        if (!grid) return;
        grid->SetRedraw(false);
        for (const efcar_info_t& car : m_fenceBoundCars) {
            const std::wstring name = Wide(BusName(car));
            for (int r = 0; r < grid->GetItemCount(); ++r) {
                if (grid->GetItemText(r, 0) != name) continue;
                grid->SetItemCheckedState(r, 0, 1);
                ShowAlarmType(grid, r, 1, Attach(car));
                ShowRuleCells(grid, r, 1, car);
                break;
            }
        }
        grid->SetRedraw(true);
    });
    FenceNoticeId(L"Region_MsgGetEfCarInfo");
}

// ---- the fence page's show button ---------------------------------------------------------------------

void RegionManageDlg::ShowFenceOnMap() {
    gridctrl::CXListCtrl* grid = GetGrid(kEfEf);
    const int row = grid ? grid->GetSelectedRow() : -1;
    if (row < 0 || row >= grid->GetItemCount()) return;
    int idle = 0;
    // This runs on the dialog's thread but reads m_fencePageFences, which a refresh empties and
    // fills on its worker under the same flag. Taking the flag keeps the two apart; the loop below
    // leaves only by break, so the release at the end is reached.
    if (!FenceBusyFlag.compare_exchange_strong(idle, 1)) {
        if (FenceNoticeThread.load()) FenceNotice(GetFenceBusyText());
        return;
    }
    const std::string id = win::WideToCp936(grid->GetItemText(row, kCeId));
    for (const ef_info_t& ef : m_fencePageFences) {
        if (ef.RegionID != id) continue;
        if (!ef.XYS.empty() && m_pPage) m_pPage->ShowRegion(std::atoi(ef.RegionType.c_str()), ef.XYS.c_str());
        break;
    }
    FenceBusyFlag = 0;
}

// ---- saving by vehicle ---------------------------------------------------------------------------------

std::vector<EfGridRow> RegionManageDlg::ReadRows(Grid kind, int stopColumn) {
    std::vector<EfGridRow> rows;
    OnDialog([&] {
        gridctrl::CXListCtrl* grid = GetGrid(kind);
        if (!grid) return;
        for (int r = 0; r < grid->GetItemCount(); ++r) {
            EfGridRow row;
            row.ticked = grid->GetItemCheckedState(r, 0) == 1;
            for (int c = 0; c < grid->GetColumnCount(); ++c) row.cells.push_back(grid->GetItemText(r, c));
            // The stop-alarm column is a check box, so its state is written over the cell text as
            // "1" or "0", the form that ReadRule expects. It is column 10 in the vehicle's fences
            // and 8 in the fence's vehicles; -1 is passed for a grid without it.
            if (stopColumn > 0 && stopColumn < grid->GetColumnCount())
                row.cells[stopColumn] = grid->GetItemCheckedState(r, stopColumn) == 1 ? L"1" : L"0";
            rows.push_back(std::move(row));
        }
    });
    return rows;
}

// Works out what the ticked rows change against m_carBoundFences, then removes, modifies and adds
// in that order. For each group the service is asked first and the device second. A refusal by the
// service ends the save, and groups already done stay done.
void RegionManageDlg::SaveCarFences() {
    Service service = Connect();
    if (!service) return FenceNoticeId(L"Region_MessageConnectWrapper");
    if (m_selectedCarId.empty()) return FenceNoticeId(L"Region_MsgGetCarEfNotiy");
    if (AskOnDialog(L"Region_MsgRealModify", L"Region_MsgRealModifyCarEf") != kAnswerOk) return;
    const std::vector<EfGridRow> rows = ReadRows(kCarEf, kCeStopAlarm);
    // All ticked rows are checked before anything is sent, so one bad time range leaves service
    // and devices unchanged. The times of unticked rows do not matter.
    for (const EfGridRow& row : rows)
        if (row.ticked && row.cells.size() == kCeColumns &&
            !IsTimeRangeValid(win::WideToCp936(row.cells[kCeStart]), win::WideToCp936(row.cells[kCeEnd])))
            return FenceNoticeId(L"Region_TimeError");
    BusyNotice();

    std::list<ef_info_t> wanted;
    for (const EfGridRow& row : rows) {
        if (!row.ticked || row.cells.size() != kCeColumns) continue;
        ef_info_t ef;
        ef.Title = win::WideToCp936(row.cells[kCeName]);
        ef.RegionID = win::WideToCp936(row.cells[kCeId]);
        if (const int kind = FenceShapeOfText(row.cells[kCeType]); kind >= 0) ef.RegionType = std::to_string(kind);
        ReadRule(row, kCeAlarmType, ef);
        // The grid shows neither coordinates nor the descriptive fields, so they come from the
        // page's copy. The coordinates also decide flags 6 and 7, which must be set before
        // SameRule compares them.
        for (const ef_info_t& known : m_carPageFences) {
            if (known.RegionID != ef.RegionID) continue;
            ef.BuildDate = known.BuildDate;
            ef.Company = known.Company;
            ef.LayerName = known.LayerName;
            ef.Remark = known.Remark;
            ef.UserName = known.UserName;
            ef.XYS = known.XYS;
            GetEfHemisphereFlags(std::atoi(known.RegionType.c_str()), ef.XYS.c_str(), Attach(ef)[6], Attach(ef)[7]);
            break;
        }
        wanted.push_back(ef);
    }
    auto findId = [](auto& efs, const std::string& id) {
        auto it = efs.begin();
        while (it != efs.end() && it->RegionID != id) ++it;
        return it;
    };
    // Example: with fences 5 and 7 bound and 7 and 9 ticked, 5 is removed and 9 added, while 7 is
    // modified only if its rule differs. Unchanged fences are not sent at all.
    std::list<ef_info_t> remove, modify, add;
    for (const ef_info_t& bound : m_carBoundFences) {
        if (findId(wanted, bound.RegionID) != wanted.end()) continue;
        // Built field by field without the rule, since a removal only has to say which fence goes.
        ef_info_t r;
        r.Title = bound.Title;
        r.Remark = bound.Remark;
        r.Company = bound.Company;
        r.XYS = bound.XYS;
        r.LayerName = bound.LayerName;
        r.RegionType = bound.RegionType;
        r.UserName = bound.UserName;
        r.RegionID = bound.RegionID;
        r.BuildDate = bound.BuildDate;
        remove.push_back(r);
    }
    for (const ef_info_t& ef : wanted) {
        auto bound = findId(m_carBoundFences, ef.RegionID);
        if (bound == m_carBoundFences.end()) add.push_back(ef);
        else if (!SameRule(*bound, ef)) modify.push_back(ef);
    }
    std::wstring message;
    // Asked before the first change, so a vehicle without room for the added fences stops the
    // whole save. The last character of the message is cut off; the test before it matters because
    // pop_back on an empty string is undefined.
    if (!CheckCarEfRoom(service.get(), m_selectedCarId, add, message)) {
        if (!message.empty()) message.pop_back();
        return FenceNotice(message);
    }
    if (remove.empty() && modify.empty() && add.empty()) return ShowNoticeBriefly();

    efcar_info_t car;
    BusName(car) = m_selectedCarName;
    ResolveCarId(car);
    CDravlink* control = m_pPage ? m_pPage->GetControl() : nullptr;
    const std::string group = UserGroupText();
    std::wstring failures;
    if (!remove.empty()) {
        // The last argument is 0 to unbind and 1 to bind; a modify also uses 1.
        if (service->ModifyCarEf(car, remove, group.c_str(), 0) != 0) return FenceNoticeId(L"Region_MsgDelEfCarFailed");
        FormatEfCarFailures(kEfListDelete, BuildEfDelListCommand(control, car, remove), failures);
        // The service has dropped these bindings, so they leave the local list even when a device
        // reported a failure.
        for (const ef_info_t& ef : remove) {
            auto it = findId(m_carBoundFences, ef.RegionID);
            if (it != m_carBoundFences.end()) m_carBoundFences.erase(it);
        }
        if (!failures.empty()) FenceNotice(failures);
        else FenceNoticeId(L"Region_MsgDelEfCarSucc");
    }
    if (!modify.empty()) {
        if (service->ModifyCarEf(car, modify, group.c_str(), 1) != 0) return FenceNoticeId(L"Region_MsgModEfCarFailed");
        failures.clear();
        FormatEfCarFailures(kEfListModify, BuildEfModifyListCommand(control, car, modify), failures);
        if (!failures.empty()) {
            FenceNotice(failures);
        } else {
            // Recorded only when the devices reported no failure. Otherwise the old rule stays in
            // the list, still differs from the grid, and the next save sends the modify again.
            for (const ef_info_t& ef : modify) {
                auto it = findId(m_carBoundFences, ef.RegionID);
                if (it != m_carBoundFences.end()) CopyRule(*it, ef);
            }
            FenceNoticeId(L"Region_MsgModEfCarSucc");
        }
    }
    if (!add.empty()) {
        if (service->ModifyCarEf(car, add, group.c_str(), 1) != 0) return FenceNoticeId(L"Region_MsgAddEfCarFailed");
        failures.clear();
        FormatEfCarFailures(kEfListAdd, BuildEfAddListCommand(control, car, add), failures);
        // Returning before the insert keeps these fences out of the bound list, so the next save
        // treats them as additions again.
        if (!failures.empty()) return FenceNotice(failures);
        m_carBoundFences.insert(m_carBoundFences.end(), add.begin(), add.end());
        FenceNoticeId(L"Region_MsgAddEfCarSucc");
    }
}

// ---- saving and deleting by fence ---------------------------------------------------------------------

void RegionManageDlg::SaveFenceCars() {
    Service service = Connect();
    if (!service) return FenceNoticeId(L"Region_MessageConnectWrapper");
    if (m_selectedFenceId.empty()) return FenceNoticeId(L"Region_MsgGetCarNotiy");
    // The stop alarm is column 10 - 2 = 8 in this grid.
    const std::vector<EfGridRow> rows = ReadRows(kEfCar, kCeStopAlarm - kRuleShift);
    std::wstring fenceType;
    OnDialog([&] {
        gridctrl::CXListCtrl* fences = GetGrid(kEfEf);
        if (fences && m_selectedFenceRow >= 0 && m_selectedFenceRow < fences->GetItemCount())
            fenceType = fences->GetItemText(m_selectedFenceRow, kCeType);
    });
    const std::string group = UserGroupText();

    // Room: a vehicle that already watches this fence keeps its room.
    std::vector<CarRoomItem> room;
    // Asks the service for the fences of each ticked vehicle and counts those of the chosen
    // fence's kind. A vehicle that already has kMaxEfPerKind of them would exceed the limit with
    // one more and is marked as full, unless this fence is among them.
    for (const EfGridRow& row : rows) {
        if (!row.ticked || row.cells.size() != kEcColumns) continue;
        CarRoomItem item{CarNameToId(win::WideToCp936(row.cells[0]))};
        std::list<ef_info_t> bound;
        if (service->GetEfByCar(bound, item.deviceId.c_str(), group.c_str()) == 0) {
            int sameKind = 0;
            bool hasThis = false;
            for (const ef_info_t& ef : bound) {
                hasThis = hasThis || ef.RegionID == m_selectedFenceId;
                if (std::atoi(ef.RegionType.c_str()) == m_selectedFenceShape) ++sameKind;
            }
            if (!hasThis && sameKind + 1 > kMaxEfPerKind) item.HasRoom = 0;
        }
        room.push_back(item);
    }
    // One full vehicle stops the save for all, before anything has been sent, and the notice names
    // the full ones.
    for (const CarRoomItem& item : room)
        if (!item.HasRoom)
            return FenceNotice(Wide(JoinFullCarNames(room)) + L"(" + EfTypeText(m_selectedFenceShape) +
                          GetLangText(L"Region_SizeFull") + L")");
    for (const EfGridRow& row : rows)
        if (row.ticked && row.cells.size() == kEcColumns &&
            !IsTimeRangeValid(win::WideToCp936(row.cells[2]), win::WideToCp936(row.cells[3])))
            return FenceNoticeId(L"Region_TimeError");

    const ef_info_t* fence = nullptr;
    for (const ef_info_t& ef : m_fencePageFences)
        if (ef.RegionID == m_selectedFenceId) {
            fence = &ef;
            break;
        }
    // Without coordinates there is nothing to send to a device, so the save ends here without a
    // change.
    if (!fence || fence->XYS.empty()) return ShowNoticeBriefly();
    const ef_info_t record = *fence;
    // An unknown type text gives -1, which is raised to 0 so that the flag computation gets a
    // valid kind.
    const int hemisphereKind = std::max(0, FenceShapeOfText(fenceType));

    std::list<efcar_info_t> wanted;
    for (const EfGridRow& row : rows) {
        if (!row.ticked || row.cells.size() != kEcColumns) continue;
        efcar_info_t car;
        BusName(car) = win::WideToCp936(row.cells[0]);
        ReadRule(row, 1, car);
        GetEfHemisphereFlags(hemisphereKind, record.XYS.c_str(), Attach(car)[6], Attach(car)[7]);
        wanted.push_back(car);
    }
    ResolveCarIds(wanted);
    // Vehicles are compared by name because that is what the grid row holds. The result is the end
    // of the list when the name is not bound.
    auto findName = [](auto& cars, const std::string& name) {
        auto it = cars.begin();
        while (it != cars.end() && BusName(*it) != name) ++it;
        return it;
    };
    // Sorted as in SaveCarFences, only by vehicle: ticked but not bound is added, ticked with a
    // changed rule is modified, bound but no longer ticked is removed.
    std::list<efcar_info_t> add, modify, remove;
    for (const efcar_info_t& car : wanted) {
        auto bound = findName(m_fenceBoundCars, BusName(car));
        if (bound == m_fenceBoundCars.end()) add.push_back(car);
        else if (IsEfCarChanged(*bound, car)) modify.push_back(car);
    }
    for (const efcar_info_t& bound : m_fenceBoundCars) {
        // A bound vehicle that no device of the list answers to is left as it is:
        // the operator could not untick it, and "ERROR" is no vehicle to unbind.
        if (BusName(bound) == kUnknownCar) continue;
        if (findName(wanted, BusName(bound)) == wanted.end()) remove.push_back(bound);
    }
    ResolveCarIds(add);
    ResolveCarIds(modify);
    ResolveCarIds(remove);
    const bool allDone = BindFenceCars(service.get(), add, modify, remove, record);
    if (allDone) FenceNoticeId(L"Region_MsgModEfCarSucc");
    ShowNoticeBriefly();
}

// Carries out the three groups independently: a failure in one is told and makes the result false,
// but the others are still tried. Additions and changes go to the service first and to the devices
// after; removals go to the devices first. It works on copies, because the device commands leave
// each vehicle's result in the list.
bool RegionManageDlg::BindFenceCars(CQuillet* service, const std::list<efcar_info_t>& addIn,
                                    const std::list<efcar_info_t>& modifyIn, const std::list<efcar_info_t>& removeIn,
                                    const ef_info_t& fence) {
    CDravlink* control = m_pPage ? m_pPage->GetControl() : nullptr;
    const std::string group = UserGroupText();
    const int kind = m_selectedFenceShape;
    bool allDone = true;
    if (!addIn.empty()) {
        std::list<efcar_info_t> add = addIn;
        if (service->ModifyEfCar(m_selectedFenceId.c_str(), add, group.c_str(), 1) != 0) {
            FenceNoticeId(L"Region_MsgAddEfCarFailed");
            allDone = false;  // a refused save is never reported as saved
        } else {
            // Recorded as soon as the service accepted the bindings, before the devices are asked.
            // A device failure is told but does not take them back, unlike in SaveCarFences.
            m_fenceBoundCars.insert(m_fenceBoundCars.end(), add.begin(), add.end());
            BuildEfAddCommand(add, control, kind, fence);
            if (DeviceFailures(add, L"Region_MsgAddEfCarFailed")) allDone = false;
        }
    }
    if (!modifyIn.empty()) {
        std::list<efcar_info_t> modify = modifyIn;
        if (service->ModifyEfCar(m_selectedFenceId.c_str(), modify, group.c_str(), 1) != 0) {
            FenceNoticeId(L"Region_MsgModEfCarFailed");
            allDone = false;
        } else {
            // Matched by vehicle id, so the ids must have been resolved before the call, as
            // SaveFenceCars does. The stored records take the new rule, and the next save then
            // sees no difference.
            for (const efcar_info_t& car : modify)
                for (efcar_info_t& bound : m_fenceBoundCars)
                    if (bound.BusID == car.BusID) {
                        CopyRule(bound, car);
                        break;
                    }
            BuildEfModifyCommand(modify, control, kind, fence);
            if (DeviceFailures(modify, L"Region_MsgModEfCarFailed")) allDone = false;
        }
    }
    if (!removeIn.empty()) {
        std::list<efcar_info_t> remove = removeIn;
        BuildEfDelCommand(remove, kind, control, m_selectedFenceId);
        if (DeviceFailures(remove, L"Region_MsgDelEfCarFailed")) allDone = false;
        // A fresh copy, so the service gets the vehicles without the results that the device
        // command left in the other list. The unbinding is asked for even when a device failed.
        std::list<efcar_info_t> copy = removeIn;
        ResolveCarIds(copy);
        if (service->ModifyEfCar(m_selectedFenceId.c_str(), copy, group.c_str(), 0) != 0) {
            FenceNoticeId(L"Region_MsgDelEfCarFailed");
            allDone = false;
        } else {
            for (const efcar_info_t& car : copy)
                for (auto it = m_fenceBoundCars.begin(); it != m_fenceBoundCars.end(); ++it)
                    if (it->BusID == car.BusID) {
                        // The erase makes the iterator invalid, so the loop has to be left
                        // straight after it.
                        m_fenceBoundCars.erase(it);
                        break;
                    }
        }
    }
    return allDone;
}

// Handles the ticked fences one at a time: fetch the bound vehicles, tell their devices, delete
// the fence at the service, then drop it from the vehicle page. A lost connection or a refused
// delete stops the run, and the fences before it stay deleted.
void RegionManageDlg::DeleteFences() {
    Service service = Connect();
    if (!service) return FenceNoticeId(L"Region_MessageConnectWrapper");
    if (AskOnDialog(L"MSG_REALDELREGION", L"Region_MsgDelRealDelREgion") != kAnswerOk) return;
    BusyNotice();
    const std::vector<EfGridRow> rows = ReadRows(kEfEf, -1);
    CDravlink* control = m_pPage ? m_pPage->GetControl() : nullptr;
    const std::string group = UserGroupText();
    std::vector<std::wstring> deleted;
    bool stopped = false;
    for (const EfGridRow& row : rows) {
        if (!row.ticked || row.cells.size() <= kCeType) continue;
        const std::string id = win::WideToCp936(row.cells[kCeId]);
        m_fenceBoundCars.clear();
        const int bound = service->GetEfCar(id.c_str(), m_fenceBoundCars, group.c_str());
        ResolveCarNames(m_fenceBoundCars);
        // Without an answer it is unknown which devices still watch the fence, so it is not
        // deleted. Other results go on; with no vehicles there is simply no device to tell.
        if (bound == -2) {
            FenceNoticeId(L"Region_MessageConnectWrapper");
            stopped = true;
            break;
        }
        int kind = -1;
        for (int k = kEfRound; k <= kEfRoute && kind < 0; ++k)
            if (dui::CompareNoCase(row.cells[kCeType].c_str(), EfTypeText(k).c_str()) == 0) kind = k;
        if (bound == 0 && !m_fenceBoundCars.empty() && kind >= 0) {
            BuildEfDelCommand(m_fenceBoundCars, kind, control, id);
            // The return value is not used: a device that failed is named in the notice, but the
            // fence is deleted all the same.
            DeviceFailures(m_fenceBoundCars, L"Region_MsgDelEfCarFailed");
        }
        const int result = service->DelEf(id.c_str());
        // Success is 1 here, unlike the other service calls in this dialog, which return 0.
        if (result != 1) {
            FenceNoticeId(result == -2 ? L"Region_MessageConnectWrapper" : L"Region_MsgDelEfFailed");
            stopped = true;
            break;
        }
        for (auto it = m_carPageFences.begin(); it != m_carPageFences.end(); ++it)
            if (it->RegionID == id) {
                m_carPageFences.erase(it);
                break;
            }
        // The loaded bindings may include the deleted fence. Clearing them together with the
        // chosen vehicle makes the operator choose again before SaveCarFences will run.
        m_carBoundFences.clear();
        m_selectedCarName.clear();
        m_selectedCarId.clear();
        OnDialog([&] {
            if (gridctrl::CXListCtrl* grid = GetGrid(kCarEf))
                for (int r = 0; r < grid->GetItemCount(); ++r)
                    if (grid->GetItemText(r, kCeId) == row.cells[kCeId]) {
                        grid->DeleteItem(r);
                        break;
                    }
        });
        deleted.push_back(row.cells[kCeId]);
    }
    // Runs after a stop too, so fences deleted before it leave the list. Rows are looked up by id
    // because each deletion moves the rows below up: after row 2 is deleted, the old row 3 is row
    // 2.
    OnDialog([&] {
        gridctrl::CXListCtrl* grid = GetGrid(kEfEf);
        if (!grid) return;
        for (const std::wstring& id : deleted)
            for (int r = 0; r < grid->GetItemCount(); ++r)
                if (grid->GetItemText(r, kCeId) == id) {
                    grid->DeleteItem(r);
                    break;
                }
    });
    // The reason for the stop has already been told, and a closing message would hide it.
    if (stopped) return;
    // An empty list at this point means that no fence was ticked, since a failed deletion has
    // already returned above.
    FenceNoticeId(deleted.empty() ? L"Region_RegionListNull" : L"Region_MsgDelEfSucc");
}

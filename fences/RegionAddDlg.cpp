/*
 * Lets the user name a drawn shape, tick vehicles with their alarm settings, and store the result
 * as a fence. One worker thread sends vehicle names to the window in chunks, so that the grid is
 * changed on the window's own thread; a second one checks, stores and binds the fence from a
 * copied request. Atomic running flags tell the closing code when each worker is done. Closing
 * pumps messages while it waits, because the workers depend on the window to answer them.
 * SetPoints has to come before an add.
 */
#include "fences/RegionAddDlg.h"

#include <list>

#include "fences/EfCommands.h"
#include "fences/KvRegion.h"
#include "fences/RegionGlobals.h"
#include "fences/RegionListCtrlWnd.h"
#include "fences/RegionMessages.h"
#include "fences/UIProcessThread.h"
#include "quillet/Quillet.h"
#include "search/WebService.h"
#include "shell/DeviceRecords.h"
#include "shell/ProgramState.h"
#include "shell/SystemDep.h"
#include "win/Clock.h"
#include "win/CodePage.h"
#include "win/Thread.h"
#include "win/Window.h"

namespace {

constexpr UINT kGridWindowId = 80008;

// Grid columns.
enum {
    // These values index both the grid's columns and EfAddRow::cells, so the two must change
    // together. The name column also holds the tick box, and kColumns comes out as the count, 10.
    kColName, kColAlarmType, kColStart, kColEnd, kColMaxSpeed, kColDuration, kColLawSpeed, kColLawSpeedTime,
    kColStopAlarm, kColStopTime, kColumns
};

// The binding of one ticked row.
efcar_info_t Binding(const EfAddRow& row, int shape, const std::string& points) {
    efcar_info_t car;
    // Only the name is known here; BusID is settled later by ResolveCarIds.
    BusName(car) = win::WideToCp936(row.cells[kColName]);
    car.StartTime = win::WideToCp936(row.cells[kColStart]);
    car.EndTime = win::WideToCp936(row.cells[kColEnd]);
    car.RegionSpeed = win::WideToCp936(row.cells[kColMaxSpeed]);
    car.TimeLen = win::WideToCp936(row.cells[kColDuration]);
    car.LawSpeed = win::WideToCp936(row.cells[kColLawSpeed]);
    car.LawSpeedTime = win::WideToCp936(row.cells[kColLawSpeedTime]);
    car.StopAlarm = row.cells[kColStopAlarm] == L"1" ? 1 : 0;
    car.StopTime = win::WideToCp936(row.cells[kColStopTime]);
    // Slot 0 tells whether a time range is given and slot 1 whether a speed is. An untouched row
    // has 00:00:00 to 23:59:59 and speed 1, so both become 1; clearing both times turns slot 0 to
    // 0, while one remaining time keeps it at 1.
    Attach(car)[0] = !car.StartTime.empty() || !car.EndTime.empty() ? 1 : 0;
    Attach(car)[1] = !car.RegionSpeed.empty() ? 1 : 0;
    // The cell holds the displayed language text, which has to be mapped back to a code.
    SetEfAlarmTypeFlags(EfAlarmTypeToCode(row.cells[kColAlarmType]), Attach(car));
    // Slots 6 and 7 depend on the shape and its points alone, so they are the same for each
    // vehicle of the fence.
    GetEfHemisphereFlags(shape, points.c_str(), Attach(car)[6], Attach(car)[7]);
    return car;
}

}  // namespace

// ---- control factory and workers -----------------------------------------------------

dui::CControlUI* RegionAddDialogBuilderCallbackEx::CreateControl(LPCTSTR pstrClass) {
    // Null leaves other control classes to the builder.
    if (!pstrClass || dui::CompareNoCase(pstrClass, L"MyRegionAddEf") != 0 || !m_pDlg) return nullptr;
    auto* host = new dui::CWndUI;
    auto* wnd = new RegionListCtrlAddWnd(m_pDlg->GetHWND());
    // The dialog takes ownership of the grid window object and deletes it in its destructor.
    m_pDlg->SetGridWnd(wnd);
    wnd->SetGridNumber(kGridNewFenceVehicles);
    const RECT rc{40, 40, 400, 500};
    if (wnd->Create(m_pDlg->m_PaintManager.GetPaintWindow(), L"MyRegionEfAdd", WS_CHILD | WS_VISIBLE, 0, rc,
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kGridWindowId))))
        host->Attach(wnd->GetHWND());
    return host;
}

void SThreadShowCarByAdd::Run() {
    if (m_pDlg) m_pDlg->FillVehicles();
}

void SThreadEfAddCar::Run() {
    if (m_pDlg) m_pDlg->AddFence(m_request);
}

// ---- dialog -----------------------------------------------------------------------------

RegionAddDlg::RegionAddDlg(HINSTANCE instance) : m_hInstance(instance), m_factory(this) {
    m_PaintManager.SetInstance(instance);
    for (const wchar_t* id : {L"Region_EfAlarmType1", L"Region_EfAlarmType2", L"Region_EfAlarmType3"})
        m_alarmTypes.push_back(GetLangText(id));
}

// The workers end before the window they send messages to is destroyed, and the grid object goes
// last. After CloseDlg the wait returns at once.
RegionAddDlg::~RegionAddDlg() {
    WaitWorkers();
    if (win::IsWindow(m_hWnd)) win::DestroyWindow(m_hWnd);
    delete m_pGridWnd;
}

gridctrl::CXListCtrl* RegionAddDlg::GetGrid() const { return m_pGridWnd ? m_pGridWnd->GetListCtrl() : nullptr; }

LRESULT RegionAddDlg::OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    const LRESULT result = CRegionDlgFrame::OnCreate(uMsg, wParam, lParam, bHandled);
    if (result != 0) return result;
    // Raised before the start, so that a quick worker's clearing is not overwritten. A failed
    // start has to lower it again, or WaitWorkers would never finish.
    m_fillRunning = true;
    m_pFillWorker = new SThreadShowCarByAdd(this);
    if (!m_pFillWorker->Start(1)) m_fillRunning = false;
    win::Sleep(kFenceStartPauseMs);
    return 0;
}

void RegionAddDlg::Notify(dui::TNotifyUI& msg) {
    const std::wstring type = msg.sType;
    const std::wstring name = msg.pSender ? std::wstring(msg.pSender->GetName()) : std::wstring();
    if (type == DUI_MSGTYPE_WINDOWINIT) {
        win::SetWindowText(m_hWnd, GetLangText(L"Region_newef").c_str());
        BindControls();
        InitTexts();
    } else if (type == DUI_MSGTYPE_CLICK) {
        if (name == L"regionmanage_btnclose" || name == L"regioadd_closebtn") CloseDlg();
        else if (name == L"regioadd_add") StartAdd();
        // "regioadd_exit" is recognised and does nothing.
    }
}

void RegionAddDlg::BindControls() {
    m_pName = m_PaintManager.FindControl(L"regioadd_efname");
    m_pAdd = m_PaintManager.FindControl(L"regioadd_add");
    m_pExit = m_PaintManager.FindControl(L"regioadd_exit");
}

void RegionAddDlg::InitTexts() {
    SetTexts({{L"regioadd_txtitle", L"Region_newef"},
              {L"regioadd_addef", L"Region_EfName"},
              {L"regioadd_add", L"Region_btnAdd"},
              {L"regioadd_exit", L"Region_btnExit"}});
}

void RegionAddDlg::CloseDlg() {
    // The wait comes first, so no worker is left when the window closes.
    WaitWorkers();
    m_points.clear();
    Close(1);
}

// Waits by pumping messages: the fill worker sits in SendMessage until this thread handles its
// rows, and a plain wait would lock both. A second call does nothing once m_closed is set.
void RegionAddDlg::WaitWorkers() {
    if (m_closed) return;
    m_fillStop = true;
    PumpUntil([this] { return !m_fillRunning; });
    if (m_pFillWorker) {
        // The running flag falls shortly before the thread's Run returns, so the thread is stopped
        // before its object is deleted.
        m_pFillWorker->Stop(2000);
        delete m_pFillWorker;
        m_pFillWorker = nullptr;
    }
    // A running add is never cut short.
    PumpUntil([this] { return !m_addRunning; });
    delete m_pAddWorker;
    m_pAddWorker = nullptr;
    m_closed = true;
}

// ---- filling the grid ---------------------------------------------------------------------

void RegionAddDlg::FillVehicles() {
    const HWND hwnd = m_hWnd;
    win::SendMessage(hwnd, WM_FENCE_FILL_STATE, 1, 0);
    std::vector<std::wstring> names;
    for (size_t i = 0; i < DeviceList.size() && !m_fillStop; ++i) {
        names.emplace_back(DeviceList[i].deviceName);
        // Sends a full chunk, or the remainder at the last device: were the chunk 50, 120 devices
        // would go as 50, 50 and 20. A stop request leaves a part-filled chunk unsent.
        if (names.size() == kFenceFillChunk || i + 1 == DeviceList.size()) {
            // SendMessage returns after the window has handled the rows, so a pointer to this
            // local vector is enough and it can be cleared right after. A posted message would
            // read it too late.
            win::SendMessage(hwnd, WM_FENCE_FILL_ROWS, 0, reinterpret_cast<LPARAM>(&names));
            names.clear();
        }
    }
    win::SendMessage(hwnd, WM_FENCE_FILL_STATE, 0, 0);
    m_fillRunning = false;
}

void RegionAddDlg::OnFillState(bool begin) {
    gridctrl::CXListCtrl* grid = GetGrid();
    // The buttons are off during the fill, so an add cannot start from a half-filled grid.
    if (m_pAdd) m_pAdd->SetEnabled(!begin);
    if (m_pExit) m_pExit->SetEnabled(!begin);
    if (grid) {
        grid->SetRedraw(!begin);
        if (begin) grid->DeleteAllItems();
    }
    // Lowered at the end message and not at the begin one, so a close requested before the fill
    // got going still stops it.
    if (!begin) m_fillStop = false;
}

void RegionAddDlg::AddRows(const std::vector<std::wstring>& names) {
    gridctrl::CXListCtrl* grid = GetGrid();
    if (!grid) return;
    for (const std::wstring& name : names) {
        if (m_fillStop) return;  // closing: the fill ends between two rows
        const int row = grid->InsertItem(grid->GetItemCount(), name);
        grid->SetCheckbox(row, kColName, 0);
        grid->SetComboBox(row, kColAlarmType, true, &m_alarmTypes, 100, 0, false);
        // Defaults for each new row; a row that is ticked and left alone is sent with exactly
        // these.
        const std::pair<int, const wchar_t*> values[] = {
            {kColStart, L"00:00:00"}, {kColEnd, L"23:59:59"}, {kColMaxSpeed, L"1"}, {kColDuration, L"10"},
            {kColLawSpeed, L"1"},     {kColLawSpeedTime, L"10"}, {kColStopTime, L"10"}};
        for (const auto& [column, text] : values) {
            grid->SetItemText(row, column, text);
            // The two time columns get the calendar editor, the others a plain edit field.
            if (column == kColStart || column == kColEnd) grid->SetCalendar(row, column);
            else grid->SetEdit(row, column);
        }
        grid->SetCheckbox(row, kColStopAlarm, 0);
    }
}

LRESULT RegionAddDlg::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    if (uMsg == WM_FENCE_FILL_STATE) {
        OnFillState(wParam == 1);
        return 0;
    }
    if (uMsg == WM_FENCE_FILL_ROWS) {
        if (lParam) AddRows(*reinterpret_cast<const std::vector<std::wstring>*>(lParam));
        return 0;
    }
    return CRegionDlgFrame::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

// ---- adding -----------------------------------------------------------------------------------

EfAddRequest RegionAddDlg::CopyRequest() const {
    EfAddRequest request;
    request.name = m_pName ? std::wstring(m_pName->GetText()) : std::wstring();
    request.points = m_points;
    request.shape = CurrentEfShape.load();
    if (gridctrl::CXListCtrl* grid = GetGrid()) {
        for (int row = 0; row < grid->GetItemCount(); ++row) {
            EfAddRow r;
            r.ticked = grid->GetItemCheckedState(row, kColName) == 1;
            for (int column = 0; column < kColumns; ++column) r.cells[column] = grid->GetItemText(row, column);
            // This column is a check box, so its state replaces the cell text; Binding tests for
            // "1".
            r.cells[kColStopAlarm] = grid->GetItemCheckedState(row, kColStopAlarm) == 1 ? L"1" : L"0";
            request.rows.push_back(std::move(r));
        }
    }
    return request;
}

void RegionAddDlg::StartAdd() {
    // One add at a time: a second click while one runs is refused.
    if (m_addRunning.exchange(true)) {
        FenceNotice(GetFenceBusyText());
        return;
    }
    delete m_pAddWorker;
    m_pAddWorker = new SThreadEfAddCar(this, CopyRequest());
    if (!m_pAddWorker->Start(1)) {
        // Without this, later adds would be refused as busy and closing would wait for an add that
        // never ran.
        m_addRunning = false;
        return;
    }
    win::Sleep(kFenceStartPauseMs);
}

void RegionAddDlg::AddFence(const EfAddRequest& request) {
    // Lowers the running flag on each way out of the function. Being declared first it is
    // destroyed last, after the service has been freed.
    struct Done {
        std::atomic<bool>& flag;
        ~Done() { flag = false; }
    } done{m_addRunning};

    // Coordinates that are not the shape's full set of numbers go nowhere.
    if (!IsEfShapeComplete(request.shape, request.points)) return FenceNoticeId(L"RegionDashShip_formatnotfull");
    // The deleter frees the service on the early returns below as well.
    std::unique_ptr<CQuillet, void (*)(CQuillet*)> service(ConnectWebService(), &FreeWebService);
    if (!service) return FenceNoticeId(L"Region_MessageConnectWrapper");
    if (request.name.empty()) return FenceNoticeId(L"Region_RegionNameNull");

    // Only ticked vehicles are checked for room. This and the time check come before AddEf, so a
    // refusal here leaves nothing stored.
    std::vector<CarRoomItem> room;
    for (const EfAddRow& row : request.rows)
        if (row.ticked) room.push_back(CarRoomItem{CarNameToId(win::WideToCp936(row.cells[kColName]))});
    if (!CheckCarsEfRoom(room, service.get()))
        return FenceNotice(win::Cp936ToWide(JoinFullCarNames(room)) + L"(" + EfTypeText(request.shape) +
                      GetLangText(L"Region_SizeFull") + L")");
    for (const EfAddRow& row : request.rows)
        if (row.ticked && !IsTimeRangeValid(win::WideToCp936(row.cells[kColStart]), win::WideToCp936(row.cells[kColEnd])))
            return FenceNoticeId(L"Region_TimeError");

    ef_info_t ef;
    ef.Title = win::WideToCp936(request.name);
    ef.XYS = request.points;
    // The shape number travels as decimal text: a rectangle, 1, becomes "1".
    ef.RegionType = std::to_string(request.shape);
    ef.Company = UserGroupText();
    ef.UserName = win::WideToCp936(program::GetLoginValues().user);
    FenceNotice(GetLangText(L"Region_MsgCurrAddEfcar"), false, true);

    std::string newId;
    // Zero means stored, with newId filled in for the bindings. The outcome is shown either way.
    const int added = service->AddEf(ef, newId);
    FenceNoticeId(AddEfOutcomeId(added, newId));
    if (added != 0) return;
    BindVehicles(request, service.get(), ef, newId);
}

// Runs on the add worker after the fence has been stored, so a failure here leaves the fence in
// place without its bindings. `ef` is a copy, so setting its id does not touch the caller's.
void RegionAddDlg::BindVehicles(const EfAddRequest& request, CQuillet* service, ef_info_t ef,
                                const std::string& newId) {
    std::list<efcar_info_t> cars;
    for (const EfAddRow& row : request.rows)
        if (row.ticked) cars.push_back(Binding(row, request.shape, request.points));
    if (cars.empty()) {
        FenceNoticeId(L"Region_MsgAddEfCarSucc");
        // Posted, not sent: closing waits for this add to end, while a sent message would hold the
        // add until the close was handled.
        win::PostMessage(m_hWnd, WM_CLOSE, 1, 0);
        return;
    }
    ResolveCarIds(cars);
    // A vehicle no device answers to is never sent as "ERROR": it is left out
    // of the server's bindings and the device commands and named as refused.
    std::list<efcar_info_t> known;
    for (const efcar_info_t& car : cars)
        if (car.BusID != kUnknownCar) known.push_back(car);
    if (service->ModifyEfCar(newId.c_str(), known, UserGroupText().c_str(), 1) != 0)
        return FenceNoticeId(L"Region_MsgAddEfCarFailed");
    // The new id goes in before the device commands are built from `ef`.
    ef.RegionID = newId;
    BuildEfAddCommand(known, m_pPage ? m_pPage->GetControl() : nullptr, request.shape, ef);

    std::wstring refused;
    // `known` keeps the order of `cars` without the unknown ones, so one iterator can follow
    // along.
    auto result = known.begin();
    for (const efcar_info_t& car : cars) {
        // The && moves the iterator on for known vehicles only. With A, unknown B and C, `known`
        // holds A and C: A reads the first result, B reads none, C the second. If C is refused
        // too, the text becomes "B&C".
        const bool accepted = car.BusID != kUnknownCar && DeviceResult(*result++) == 1;
        if (accepted) continue;
        if (!refused.empty()) refused += L"&";
        refused += win::Cp936ToWide(BusName(car));
    }
    // After a refusal no close is posted, so the dialog stays open with the names reported.
    if (!refused.empty()) return FenceNotice(refused + GetLangText(L"Region_MsgAddEfCarFailed"));
    FenceNoticeId(L"Region_MsgAddEfCarSucc");
    win::PostMessage(m_hWnd, WM_CLOSE, 1, 0);
}

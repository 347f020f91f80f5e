/*
 * Builds the page around a matrix window and moves the rules between the controls and the rules
 * file. ReadConfig fills two tables from the file: m_rules, which the page shows, and m_active,
 * which OnAlarm matches under m_ruleLock. A save runs the other way: OnSave checks the durations
 * and gathers the checked vehicles, WriteConfig builds their rules from the controls and writes
 * the file, then ReadConfig loads it again, so both tables come from what is on disk. CreatePage
 * has to run before InitPage, which fills the controls and starts the to-do worker.
 */
#include "devconfig/AlarmLinkage.h"

#include <cwchar>

#include "devconfig/AlarmLinkageHost.h"
#include "devconfig/ConfigDlg.h"
#include "devconfig/Linkage.h"
#include "shell/SystemDep.h"
#include "shell/settings/UserFile.h"
#include "win/Path.h"

namespace {

constexpr UINT kMatrixId = 80006;
constexpr const wchar_t* kCaption = L"AlarmLinkage_Message_ClueOn";
constexpr const wchar_t* kCheckedMarkup = L"{x 1}{i mainfrm_treechecked_hot.png 1 0}{x 1}";

// The index is the matrix column and also the action number OnAlarm switches on. Column 0 is shown
// and saved but sets off nothing, since the parser leaves it out of the active rules.
constexpr const wchar_t* kColumnCaptions[kLinkageColumns] = {
    L"AlarmLinkage_EfAlarmType",  L"AlarmLinkage_SoundPolice",    L"AlarmLinkage_ImageSnatch",
    L"AlarmLinkage_LinkagePolice", L"AlarmLinkage_CoruscateCarNo", L"AlarmLinkage_MapLabel"};
// The index is the linkage type that AlarmLinkageType returns, so row 6 answers to device alarm
// type 13. Row 0 has no caption here: CreatePage labels it "1" and no alarm maps to it.
constexpr const wchar_t* kRowCaptions[kLinkageRows] = {
    nullptr,                          L"AlarmLinkage_SpeedAlarm",      L"AlarmLinkage_STSignalPolice",
    L"AlarmLinkage_STfatiguedrive",   L"AlarmLinkage_ShelterAlarm",    L"AlarmLinkage_MergencyAlarm",
    L"AlarmLinkage_DetectionType1Alarm", L"AlarmLinkage_TirePressAlarm", L"AlarmLinkage_SDError",
    L"AlarmLinkage_HDDError"};

// The page's control factory: the matrix for "AlarmLinkageChild".
class CAlarmLinkageDialogBuilderCallbackEx : public dui::IDialogBuilderCallback {
public:
    CAlarmLinkageDialogBuilderCallbackEx(CLinkage* matrix, HWND parent) : m_matrix(matrix), m_parent(parent) {}
    dui::CControlUI* CreateControl(LPCTSTR pstrClass) override {
        if (!m_matrix || wcscasecmp(pstrClass, L"AlarmLinkageChild") != 0) return nullptr;
        auto* host = new CAlarmLinkageUI;
        // The host control is returned even when the window could not be created, so the page
        // still builds, with an empty place for the matrix.
        if (HWND hwnd = m_matrix->CreateChild(m_parent, L"AlarmLinkageWnd", kMatrixId)) host->Attach(hwnd);
        return host;
    }

private:
    CLinkage* m_matrix;
    HWND m_parent;
};

}  // namespace

CAlarmLinkage::CAlarmLinkage(std::wstring skinFile, IPageHost* pMainFrm, dui::CPaintManagerUI* pm)
    : CConfigPage(std::move(skinFile), nullptr), m_pMainFrm(pMainFrm) {
    m_pm = pm;
    m_rulesPath = settings::InfoFile(kRulesFile);
    m_soundPath = win::ProgramFolder() + L"Sound\\ALARM.WAV";
    ReadConfig();
    ApplyDurations();
}

// The workers stop while the tables, locks and callback target they use still exist. The player
// comes last because a sound round could start it again as long as m_sound runs.
CAlarmLinkage::~CAlarmLinkage() {
    m_todo.Stop();
    if (m_pMatrix) m_pMatrix->Destroy();
    m_flash.Stop();
    m_sound.Stop();
    m_player.Stop();
}

// Counts and captions are set before builder.Create, because the factory creates the matrix window
// in the middle of that call. Without a paint manager the parent window is null. False means the
// skin file gave no root control.
bool CAlarmLinkage::CreatePage() {
    m_pMatrix = std::make_unique<CLinkage>();
    m_pMatrix->SetColumnCount(kLinkageColumns);
    m_pMatrix->SetRowCount(kLinkageRows);
    for (int c = 0; c < kLinkageColumns; ++c) m_pMatrix->SetColumnCaption(c, GetLangText(kColumnCaptions[c]));
    m_pMatrix->SetRowCaption(0, L"1");
    for (int r = 1; r < kLinkageRows; ++r) m_pMatrix->SetRowCaption(r, GetLangText(kRowCaptions[r]));
    CAlarmLinkageDialogBuilderCallbackEx factory(m_pMatrix.get(), m_pm ? m_pm->GetPaintWindow() : nullptr);
    dui::CDialogBuilder builder;
    m_pRoot = builder.Create(m_skinFile.c_str(), nullptr, &factory, m_pm);
    return m_pRoot != nullptr;
}

dui::CTreeListUI* CAlarmLinkage::Tree() const {
    return m_pm ? dynamic_cast<dui::CTreeListUI*>(m_pm->FindControl(L"MainfrmMultiSelectTree")) : nullptr;
}

void CAlarmLinkage::SetHost(IAlarmLinkageHost* host) {
    m_host = host;
    m_todo.SetHost(host);
}

void CAlarmLinkage::StartWorker(CKvThread& worker) {
    if (m_workersByHand || worker.ThreadId() != 0) return;
    // Before the start: the thread reads it after its first round.
    worker.SetLoopInterval(1000);
    worker.Start(this);
}

void CAlarmLinkage::InitPage(CConfigDlg* owner) {
    m_pOwner = owner;
    SetTexts({{L"AlarmLinkage_btn_Save", L"AlarmLinkage_btn_Save"},
              {L"AlarmLinkage_Schedule", L"AlarmLinkage_Schedule"},
              {L"AlarmLinkage_text_To", L"AlarmLinkage_text_To"},
              {L"AlarmLinkage_text_SoundTwinkle", L"AlarmLinkage_SoundTwinkle"},
              {L"AlarmLinkage_edit_SoundTwinkleTime_size", L"AlarmLinkage_SoundTwinkleTime_size"},
              {L"AlarmLinkage_text_LinkRecord", L"AlarmLinkage_LinkRecord"},
              {L"AlarmLinkage_edit_LinkRecordTime_size", L"AlarmLinkage_LinkRecord_size"}});
    for (const wchar_t* name : {L"AlarmLinkage_startdetime", L"AlarmLinkage_enddetime"})
        if (dui::CDateTimeUI* t = FindDateTime(name)) t->SetFormat(2, true);
    TimeOfDay start{0, 0, 0}, end{23, 59, 59};
    for (const auto& [name, rule] : m_rules) {
        if (rule.start.hour != 0) {
            start = rule.start;
            end = rule.end;
            break;
        }
    }
    ShowTimes(start, end);
    SetDurations(m_soundSeconds, m_recordSeconds);
    if (dui::CTreeListUI* tree = Tree()) {
        // The first node of each rule's name, in tree order.
        std::map<std::wstring, dui::TreeListNode*> firstOfName;
        tree->ForEachNode([&](dui::TreeListNode* node) {
            if (m_rules.count(node->text)) firstOfName.emplace(node->text, node);
        });
        for (const auto& [name, node] : firstOfName)
            if (!node->checked) tree->ToggleNodeCheck(node, kCheckedMarkup);
    }
    // Set before the worker starts, so its first round already has somewhere to report.
    m_todo.SetCallback(&CAlarmLinkage::TodoCallback, this);
    StartWorker(m_todo);
}

// Keeps the values in m_start and m_end as well as in the controls, so WriteConfig has times to
// save when a control is missing.
void CAlarmLinkage::ShowTimes(const TimeOfDay& start, const TimeOfDay& end) {
    m_start = start;
    m_end = end;
    auto set = [](dui::CDateTimeUI* control, const TimeOfDay& t) {
        if (!control) return;
        // Starts from the control's own time so that the date part stays as it was.
        SYSTEMTIME st = control->GetTime();
        st.wHour = static_cast<WORD>(t.hour);
        st.wMinute = static_cast<WORD>(t.minute);
        st.wSecond = static_cast<WORD>(t.second);
        control->SetTime(&st);
    };
    set(FindDateTime(L"AlarmLinkage_startdetime"), start);
    set(FindDateTime(L"AlarmLinkage_enddetime"), end);
}

void CAlarmLinkage::SetTimes(const TimeOfDay& start, const TimeOfDay& end) { ShowTimes(start, end); }

void CAlarmLinkage::SetDurations(int soundSeconds, int recordSeconds) {
    if (dui::CEditUI* e = FindEdit(L"AlarmLinkage_edit_SoundTwinkleTime")) e->SetText(std::to_wstring(soundSeconds).c_str());
    if (dui::CEditUI* e = FindEdit(L"AlarmLinkage_edit_LinkRecordTime")) e->SetText(std::to_wstring(recordSeconds).c_str());
    m_soundSeconds = soundSeconds;
    m_recordSeconds = recordSeconds;
}

TimeOfDay CAlarmLinkage::TimeOf(dui::CDateTimeUI* control, const TimeOfDay& fallback) const {
    if (!control) return fallback;
    const SYSTEMTIME& st = control->GetTime();
    return TimeOfDay{st.wHour, st.wMinute, st.wSecond};
}

// A missing edit leaves `seconds` as the caller set it. wcstol stops at the first character that
// is no digit: "45s" gives 45 and "abc" gives 0, which OnSave then rejects as below kMinSeconds.
// An empty edit fails or gives the default, as emptyAs30 says.
bool CAlarmLinkage::ReadDurationEdit(const wchar_t* name, int& seconds, bool emptyAs30) const {
    dui::CEditUI* edit = FindEdit(name);
    const std::wstring text = edit ? std::wstring(edit->GetText()) : std::to_wstring(seconds);
    if (text.empty()) {
        if (!emptyAs30) return false;
        seconds = kDefaultLinkageSeconds;
        return true;
    }
    seconds = static_cast<int>(std::wcstol(text.c_str(), nullptr, 10));
    return true;
}

void CAlarmLinkage::ApplyDurations() { m_todo.SetDurations(m_soundSeconds, m_recordSeconds, m_soundSeconds); }

void CAlarmLinkage::Notify(dui::TNotifyUI& msg) {
    const std::wstring type = msg.sType;
    if (type == DUI_MSGTYPE_ITEMCLICK) {
        OnVehicleClick(dui::CTreeListUI::NodeOf(msg.pSender));
    } else if (type == DUI_MSGTYPE_CLICK && msg.pSender && std::wstring(msg.pSender->GetName()) == L"AlarmLinkage_btn_Save") {
        OnSave();
    }
}

// A vehicle without a rule clears the matrix but leaves the times as they are. While there are no
// rules at all the matrix is not touched, so ticks made before the first save survive a click on
// another vehicle.
void CAlarmLinkage::OnVehicleClick(dui::TreeListNode* node) {
    if (!node || node->kind != dui::TREENODE_VEHICLE) return;
    m_clickedVehicle = node->text;
    if (m_rules.empty()) return;
    LinkageCells cells{};
    auto it = m_rules.find(m_clickedVehicle);
    if (it != m_rules.end()) {
        ShowTimes(it->second.start, it->second.end);
        SetDurations(m_soundSeconds, m_recordSeconds);
        cells = CellsOf(it->second.columns);
    }
    if (m_pMatrix) m_pMatrix->SetCells(cells);
}

void CAlarmLinkage::OnSave() {
    int sound = 0, record = 0;
    if (!ReadDurationEdit(L"AlarmLinkage_edit_SoundTwinkleTime", sound, false) ||
        !ReadDurationEdit(L"AlarmLinkage_edit_LinkRecordTime", record, false) || sound < kMinSeconds ||
        sound > kMaxSeconds || record < kMinSeconds || record > kMaxSeconds) {
        ShowMessage(kCaption, L"AlarmLinkage_Twinkle_Sound_Record");
        return;
    }
    m_selected.clear();
    if (dui::CTreeListUI* tree = Tree()) {
        tree->ForEachNode([&](dui::TreeListNode* node) {
            if (node->kind == dui::TREENODE_VEHICLE && node->checked) m_selected.push_back(node->text);
        });
    }
    // WriteConfig adds with emplace, which would keep an old rule of the same name, so the table
    // is emptied first. The file written afterwards holds the checked vehicles only.
    m_rules.clear();
    if (!m_pOwner) return;
    if (m_selected.empty()) {
        ShowMessage(kCaption, L"AlarmLinkage_BtSelectEquipment");
        return;
    }
    // The empty name means all vehicles. Running actions are ended before the save because the
    // ReadConfig inside WriteConfig empties the runtime tables.
    m_todo.NotifyStopSound(L"");
    m_todo.StopRecordingOf(m_selected);
    m_todo.StopFlashingOf(m_selected);
    WriteConfig(m_selected);
    ApplyDurations();
    EmptyRuntimeTables(true);
}

bool CAlarmLinkage::WriteConfig(const std::vector<std::wstring>& vehicles) {
    int sound = m_soundSeconds, record = m_recordSeconds;
    ReadDurationEdit(L"AlarmLinkage_edit_SoundTwinkleTime", sound, true);
    ReadDurationEdit(L"AlarmLinkage_edit_LinkRecordTime", record, true);
    const TimeOfDay start = TimeOf(FindDateTime(L"AlarmLinkage_startdetime"), m_start);
    const TimeOfDay end = TimeOf(FindDateTime(L"AlarmLinkage_enddetime"), m_end);
    // A window cannot run past midnight: 22:00:00 to 06:00:00 is refused. Equal times pass and
    // give a window of one second.
    if (end.Seconds() < start.Seconds()) {
        if (m_pOwner) ShowMessage(kCaption, L"AlarmLinkage_Message_Time");
        return false;
    }
    const std::vector<std::wstring> columns = ColumnTextsOf(m_pMatrix ? m_pMatrix->GetCells() : LinkageCells{});
    for (const std::wstring& name : vehicles) m_rules.emplace(name, AlarmLinkageRule{columns, start, end});
    const bool written = WriteAlarmLinkageFile(m_rulesPath, m_rules, start, end, sound, record);
    ReadConfig();
    ApplyDurations();
    // A file that could not be written is the operator's to know; the rules
    // read back are those of the old file.
    if (m_pOwner) ShowMessage(kCaption, written ? L"AlarmLinkage_Message_Succeed" : L"AlarmLinkage_Message_WriteFailed");
    return written;
}

bool CAlarmLinkage::ReadConfig() {
    if (!m_pMainFrm && !m_host) return false;
    m_rules.clear();
    {
        // Must come before EmptyRuntimeTables, which forgets the paths without stopping anything.
        CLockerGuard lock(m_recordLock);
        for (auto& [vehicle, channels] : m_records) {
            for (const auto& [channel, path] : channels)
                if (m_host) m_host->StopAlarmRecord(vehicle, path);
        }
    }
    {
        CLockerGuard lock(m_ruleLock);
        m_active.clear();
    }
    EmptyRuntimeTables(false);
    AlarmLinkageFile file;
    // The parser changes these only when it meets a vehicle element, so a missing or empty file
    // keeps the current durations.
    file.soundSeconds = m_soundSeconds;
    file.recordSeconds = m_recordSeconds;
    const bool read = ReadAlarmLinkageFile(m_rulesPath, file);
    m_soundSeconds = file.soundSeconds;
    m_recordSeconds = file.recordSeconds;
    // After a failed read both tables come back empty, so no rule stays active.
    m_rules = std::move(file.rules);
    {
        CLockerGuard lock(m_ruleLock);
        m_active = std::move(file.active);
    }
    return read;
}

// `alarmsToo` is false on a plain reload, so the raised alarms stay listed for the panel; a
// completed save clears them too.
void CAlarmLinkage::EmptyRuntimeTables(bool alarmsToo) {
    {
        CLockerGuard lock(m_soundLock);
        m_soundSet.clear();
    }
    {
        CLockerGuard lock(m_flashLock);
        m_flashSet.clear();
    }
    {
        CLockerGuard lock(m_recordLock);
        m_records.clear();
    }
    if (alarmsToo) {
        CLockerGuard lock(m_alarmLock);
        m_alarms.clear();
    }
}

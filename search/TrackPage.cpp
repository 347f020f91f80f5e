/*
 * Drives a replay from both sides: UI handlers set the mode and flags and wake the worker, and
 * WorkerPass picks them up and calls the derived page's ReplayLoaded or Fetch. Scripts and control
 * changes return to the UI thread through m_tasks. The generation number tells a pass whether its
 * replay is still the current one.
 */
#include "search/TrackPage.h"

#include "dui/SystemDialogs.h"
#include "search/HistoryTrack.h"
#include "search/TrackPageControls.h"
#include "shell/web/WkeWebkit.h"
#include "win/Window.h"

void CTrackPage::WorkerPass() {
    m_replay.Clear = 0;
    if (!m_replay.Busy.load()) return;
    const int generation = m_replay.Generation.load();
    if (m_queryMode.load() == 0) {
        // Mode 0 is used up by one pass: it is set back before the rows are replayed, so a later
        // pass fetches unless BeginLoadedReplay asks again.
        m_queryMode = 1;
        ReplayLoaded(generation);
    } else {
        Fetch(generation);
    }
}

void CTrackPage::RunMapScriptNow(const std::wstring& script) {
    // The view's own message: the script runs at once and its value is not
    // waited for.
    if (m_pMap && m_pMap->GetWindow())
        win::SendMessage(m_pMap->GetWindow()->GetHWND(), kvweb::WM_WKE_RUNJS, reinterpret_cast<WPARAM>(script.c_str()),
                         0);
}

void CTrackPage::RunMapScript(const std::wstring& script) {
    // The script is captured by reference, which relies on Call waiting for the task.
    m_tasks.Call([this, &script] { RunMapScriptNow(script); }, m_abandon);
}

void CTrackPage::ResetReplayControls(int generation) {
    if (!m_replay.Reset(generation)) return;
    m_tasks.Post([this] {
        ShowPlayButtons(false);
        if (dui::CControlUI* c = dui::FindByName(m_pRoot, L"histroy_Label_Schedule")) c->SetVisible(false);
    });
}

void CTrackPage::ShowPlayButtons(bool playing) { ShowTrackPlayButtons(m_pRoot, playing); }

void CTrackPage::EndRunningReplay() {
    m_replay.Busy = 0;
    // The new number makes the old replay's ResetReplayControls fail its check, so it leaves the
    // next replay's buttons alone.
    ++m_replay.Generation;
}

bool CTrackPage::HandleReplayControl(dui::TNotifyUI& msg, const std::function<void()>& clearViews) {
    const std::wstring name = msg.pSender ? std::wstring(msg.pSender->GetName()) : std::wstring();
    if (msg.sType == DUI_MSGTYPE_VALUECHANGED && name == L"history_gress1") {
        if (!m_replay.Busy.load()) return true;
        clearViews();
        // The index is stored before the Seek flag, so a worker that sees the flag finds the new
        // position.
        m_replay.SeekIndex = static_cast<dui::CSliderUI*>(msg.pSender)->GetValue();
        m_replay.Seek = 1;
        return true;
    }
    if (msg.sType == DUI_MSGTYPE_CLICK && name == L"history_btclear" && !m_replay.Busy.load()) {
        RunMapScriptNow(CTrackReplay::Steps{}.cleanScript);
        return true;
    }
    return HandleTrackControl(msg, m_pRoot, m_replay);
}

void CTrackPage::BeginLoadedReplay() {
    // Set before Begin, so the pass that finds the replay busy also finds its mode.
    m_queryMode = 0;
    m_replay.Begin();
    WakeWorker();
}

void CTrackPage::BeginFetchedReplay() {
    m_queryMode = 1;
    m_replay.Begin();
    WakeWorker();
}

void CTrackPage::AbandonReplay() {
    // Raised first, to release a worker waiting in RunMapScript.
    m_abandon = true;
    m_replay.Stop = 1;
    m_replay.Busy = 0;
}

bool CTrackPage::ChooseTrackFile(HWND owner, bool save, const wchar_t* filter, const wchar_t* ext, std::wstring& path) {
    dui::FileDialogOptions options;
    options.save = save;
    options.owner = owner;
    options.filter = filter;
    options.defaultExt = ext;
    options.overwritePrompt = save;
    return dui::ShowFileDialog(options, &path);
}

int CTrackPage::WriteTrackBytes(const std::wstring& path, const std::string& bytes) {
    dui::CControlUI* button = dui::FindByName(m_pRoot, L"history_btoutput");
    if (button) button->SetEnabled(false);
    const int result = WriteTrackFileBytes(path, bytes);
    if (button) button->SetEnabled(true);
    return result;
}

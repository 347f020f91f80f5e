// The playback page's actions on the playback window's control instance:
// device and local playback, pause, stop, speed steps, sound, seek,
// snapshots and full screen.
#include <ctime>
#include <filesystem>

#include "control/Dravlink.h"
#include "dui/SystemDialogs.h"
#include "shell/VoiceTalkHost.h"
#include "shell/host/PageHost.h"
#include "playback/KvPlayBack.h"
#include "playback/MyPlayerWnd.h"
#include "playback/MyTimelineWnd.h"
#include "playback/PlayBackWnd.h"
#include "shell/ProgramState.h"
#include "shell/SystemDep.h"
#include "win/Path.h"

namespace {

// The error_code overload turns a failed lookup into false rather than an exception. An empty path
// and a folder also give false.
bool FileExists(const std::wstring& windowsPath) {
    std::error_code ec;
    return !windowsPath.empty() && std::filesystem::is_regular_file(win::MapPath(windowsPath), ec);
}

// The answer comes from is_directory, because create_directories returns false for a folder that
// was already there.
bool MakeFolder(const std::wstring& windowsPath) {
    std::error_code ec;
    std::filesystem::create_directories(win::MapPath(windowsPath), ec);
    return std::filesystem::is_directory(win::MapPath(windowsPath), ec);
}

// Builds three image names from one base: "playback_btmute" gives playback_btmute_nor.png,
// playback_btmute_hot.png and playback_btmute_down.png. A null button is passed over.
void SetImages(dui::CButtonUI* b, const wchar_t* base) {
    if (!b) return;
    const std::wstring s = base;
    b->SetNormalImage((s + L"_nor.png").c_str());
    b->SetHotImage((s + L"_hot.png").c_str());
    b->SetPushedImage((s + L"_down.png").c_str());
}

}  // namespace

void CKvPlayBack::SetSoundImages(bool soundOn) {
    if (m_pControlBar) SetImages(m_pControlBar->SoundButton(), soundOn ? L"playback_btsound" : L"playback_btmute");
}

// The image shows what the next click does, so a paused playback carries the play image.
void CKvPlayBack::SetPauseImages(bool paused) {
    if (m_pControlBar) SetImages(m_pControlBar->PauseButton(), paused ? L"playback_btplay" : L"playback_btpause");
}

// Goes by the current pane's playSource: 2 is stopped as local playback, 3 and 4 as remote. With
// any other source it returns before ReleaseSound, so the sound is given up only when something
// was stopped here.
void CKvPlayBack::StopWhatPlays() {
    CDravlink* c = Control();
    if (!c) return;
    const int source = GetPlayerWnd()->GetPaneState(c->GetCurWnd()).playSource;
    if (source == 2) c->StopLocalPlay();
    else if (source == 3 || source == 4) c->StopRemotePlay();
    else return;
    ReleaseSound();
}

// The play methods call this only after the control has accepted the file, so a start that fails
// leaves voice talk running.
void CKvPlayBack::TakeSound() {
    if (m_pVoiceTalk) m_pVoiceTalk->StopVoiceTalk();
    TakeAudioState(kAudioPlayback, m_deviceId);
}

// A pane or voice talk that took the sound over since keeps it.
void CKvPlayBack::ReleaseSound() { ReleaseAudioState(kAudioPlayback); }

// The speed steps go back to 1 before the local and remote paths part, since either one starts at
// normal speed.
void CKvPlayBack::Play() {
    m_fastStep = m_slowStep = 1;
    if (m_pControlBar) m_pControlBar->ResetSpeedTips();
    if (PlaybackTypeIsLocal()) return PlayLocalRange();
    CDravlink* c = Control();
    if (!c || !m_pTimeline || !m_pMainFrm) return;
    // In timeline mode 0 this is the selected channel, in any other mode -1. PlayLocalRange looks
    // up its files under a number one higher, with 0 for the other modes.
    const short channel =
        m_pTimeline->Timeline().GetMode() == 0 ? static_cast<short>(m_pTimeline->GetSelectedChannels(nullptr)) : -1;
    const std::int32_t type = SelectedRecordType();
    std::int32_t start = 0, end = 0;
    if (!m_pTimeline->GetSelectedRange(start, end)) return;
    bool attempted = false;
    {
        // Without found recordings for this device the method ends here, before StopWhatPlays, so
        // whatever is playing goes on.
        CLockerGuard guard(m_foundLock);
        auto it = m_foundFiles.find(m_deviceId);
        if (it == m_foundFiles.end() || it->second.empty()) {
            ShowMessage(L"PlayBackFrm_Msg_Search");
            return;
        }
    }
    StopWhatPlays();
    m_soundOn = true;
    SetSoundImages(true);
    // The setting holds for this one open: after the call the option goes back to -1, whether the
    // start succeeded or failed.
    c->SetOpenOption(static_cast<short>(m_pMainFrm->NativeConfig().VideoSlowTime));
    attempted = true;
    if (c->PlayRemoteFile(m_deviceId, channel, type, start, end) == 0) {
        TakeSound();
        if (m_pControlBar && m_pControlBar->PauseButton())
            m_pControlBar->PauseButton()->SetToolTip(GetLangText(L"PlayBackFrm_BtPause").c_str());
    }
    if (attempted) c->SetOpenOption(-1);
}

// Stops the current playback first, then copies the selected recordings into m_localPlayQueue and
// starts the first. The stop takes effect even when there turns out to be nothing to queue.
void CKvPlayBack::PlayLocalRange() {
    StopWhatPlays();
    if (!m_pTimeline) return;
    // m_localFiles is keyed one above the timeline's channel: a selected channel 2 reads key 3.
    // Key 0 serves the modes other than 0.
    const int channel = m_pTimeline->Timeline().GetMode() == 0 ? m_pTimeline->GetSelectedChannels(nullptr) + 1 : 0;
    {
        CLockerGuard guard(m_foundLock);
        auto it = m_localFiles.find(channel);
        if (it == m_localFiles.end() || it->second.empty()) return;
        m_localPlayQueue.clear();
        std::int32_t from = 0, to = 0;
        // A file is queued when its start or its end lies in the range: with 100 to 200 selected,
        // one from 150 to 250 is taken. The queue is keyed by start time, so files play in time
        // order, and of two with the same start the later one in the list stays.
        if (m_pTimeline->GetSelectedRange(from, to))
            for (const LocalFileEntry& e : it->second)
                if ((e.start >= from && e.start <= to) || (e.end >= from && e.end <= to)) m_localPlayQueue[e.start] = e;
    }
    PlayNextQueued();
}

// Plays one file per call, the earliest left in the queue. The entry is removed before the start,
// so a file that fails to open is not tried again.
void CKvPlayBack::PlayNextQueued() {
    CDravlink* c = Control();
    LocalFileEntry next;
    {
        CLockerGuard guard(m_foundLock);
        if (m_localPlayQueue.empty() || !c) return;
        next = m_localPlayQueue.begin()->second;
        m_localPlayQueue.erase(m_localPlayQueue.begin());
    }
    if (m_pControlBar && m_pControlBar->Slider()) {
        // The range 0 to 1000 must agree with SeekLocalList, which divides the slider value by
        // 1000.
        m_pControlBar->Slider()->SetMinValue(0);
        m_pControlBar->Slider()->SetMaxValue(1000);
    }
    c->StopLocalPlay();
    if (c->PlayLocalFile(next.path) == 0) {
        TakeSound();
        // Mode 3 marks playback from the queue; SeekLocalList moves the position in this mode
        // only.
        m_playbackMode = 3;
    }
}

// Turns the slider value into a fraction of the file: 250 becomes 0.25.
void CKvPlayBack::SeekLocalList(int sliderValue) {
    if (m_playbackMode == 3 && Control()) Control()->SetLocalPlayPos(static_cast<float>(sliderValue) / 1000.0f);
}

void CKvPlayBack::OpenLocalFile() {
    dui::FileDialogOptions options;
    options.owner = m_hParent;
    options.filter = L"ifv Files(*.ifv)|*.ifv|";
    options.defaultExt = L"ifv";
    std::wstring path;
    // A cancelled dialog, an empty path or one above 520 characters leaves the current playback
    // untouched.
    if (!dui::ShowFileDialog(options, &path) || path.empty() || path.size() > 520) return;
    PlayLocalPath(path);
}

void CKvPlayBack::PlayLocalPath(const std::wstring& path) {
    CDravlink* c = Control();
    if (!c) return;
    // Coming from another tab, the page first returns to tab 0 and sets the playback type to entry
    // 1. On tab 0 the type stays as the user left it.
    if (m_pTabLayout && m_pTabLayout->GetCurSel() != 0) {
        SelectTab(0);
        SideControlsForTab(0);
        if (m_pOptions[0]) m_pOptions[0]->Selected(true);
        if (m_pPlaybackTypeCombo) {
            m_pPlaybackTypeCombo->SetEnabled(true);
            m_pPlaybackTypeCombo->SelectItem(1, false);
            OnPlaybackTypeSelected();
        }
    }
    StopWhatPlays();
    if (m_pControlBar && m_pControlBar->Slider()) {
        m_pControlBar->Slider()->SetMinValue(0);
        m_pControlBar->Slider()->SetMaxValue(1000);
        m_pControlBar->Slider()->SetValue(0);
    }
    if (m_pControlBar) m_pControlBar->ResetSpeedTips();
    m_fastStep = m_slowStep = 1;
    m_soundOn = true;
    m_paused = 0;
    SetSoundImages(true);
    // On failure the old playback is already stopped and the controls are reset, but the sound is
    // not taken and m_playbackMode keeps its value.
    if (c->PlayLocalFile(path) != 0) return;
    TakeSound();
    m_playbackMode = 2;
    if (m_pControlBar) {
        if (m_pControlBar->PauseButton())
            m_pControlBar->PauseButton()->SetToolTip(GetLangText(L"PlayBackFrm_BtPause").c_str());
        // Both speed buttons are shown because Slower and Faster act on local playback, source 2.
        if (m_pControlBar->SlowerButton()) m_pControlBar->SlowerButton()->SetVisible(true);
        if (m_pControlBar->FasterButton()) m_pControlBar->FasterButton()->SetVisible(true);
    }
}

// The file may have been deleted or moved since its download; the click then does nothing.
void CKvPlayBack::PlayRowFile(const std::wstring& path) {
    if (FileExists(path)) PlayLocalPath(path);
}

void CKvPlayBack::ToggleSound() {
    CDravlink* c = Control();
    if (!c || GetPlayerWnd()->GetPaneState(c->GetCurWnd()).playSource == 0) return;
    if (m_soundOn) {
        c->SetPlaybackMute(1);
        SetSoundImages(false);
        m_soundOn = false;
        ReleaseSound();
    } else {
        // When sound comes back, it is taken before the unmute, so voice talk has been told to
        // stop before playback is heard. Muting goes the other way round: mute first, then
        // release.
        TakeSound();
        c->SetPlaybackMute(0);
        SetSoundImages(true);
        m_soundOn = true;
    }
}

void CKvPlayBack::TogglePause() {
    CDravlink* c = Control();
    if (!c) return;
    const int source = GetPlayerWnd()->GetPaneState(c->GetCurWnd()).playSource;
    if (source != 2 && source != 3 && source != 4) return;
    // m_paused is 0 or 1 and flips with each call; the tooltip and image then name the opposite
    // action.
    const bool pause = m_paused == 0;
    if (source == 2) c->PauseLocalPlay(pause ? 1 : 0);
    else c->PauseRemotePlay(pause ? 1 : 0);
    m_paused = pause ? 1 : 0;
    if (m_pControlBar && m_pControlBar->PauseButton())
        m_pControlBar->PauseButton()->SetToolTip(GetLangText(pause ? L"PlayBackFrm_BtPlay" : L"PlayBackFrm_BtPause").c_str());
    SetPauseImages(pause);
}

void CKvPlayBack::Stop() {
    CDravlink* c = Control();
    if (!c) return;
    const int source = GetPlayerWnd()->GetPaneState(c->GetCurWnd()).playSource;
    if (source == 2) {
        c->StopLocalPlay();
        m_fastStep = m_slowStep = 1;
        if (m_pControlBar) m_pControlBar->ResetSpeedTips();
    } else if (source == 3 || source == 4) {
        c->StopRemotePlay();
    }
    // Set even when nothing was playing, so SeekLocalList ignores the slider from here on.
    m_playbackMode = 0;
}

void CKvPlayBack::Slower() {
    CDravlink* c = Control();
    if (!c || !m_pControlBar || GetPlayerWnd()->GetPaneState(c->GetCurWnd()).playSource != 2) return;
    // A fast step other than 1 means the playback was sped up before; both counters return to 1 so
    // that slowing down counts from the start.
    if (m_fastStep != 1) {
        m_fastStep = m_slowStep = 1;
        m_pControlBar->ResetSpeedTips();
    }
    c->LocalPlaySlower();
    m_pControlBar->StepSlower(m_slowStep);
}

void CKvPlayBack::Faster() {
    CDravlink* c = Control();
    if (!c || !m_pControlBar || GetPlayerWnd()->GetPaneState(c->GetCurWnd()).playSource != 2) return;
    // The mirror of the check in Slower: a slow step left from before is dropped first.
    if (m_slowStep != 1) {
        m_slowStep = 1;
        m_pControlBar->ResetSpeedTips();
    }
    c->LocalPlayFaster();
    m_pControlBar->StepFaster(m_fastStep);
}

void CKvPlayBack::Snapshot() {
    CDravlink* c = Control();
    if (!c || !m_pMainFrm) return;
    const int pane = c->GetCurWnd();
    if (GetPlayerWnd()->GetPaneState(pane).playSource == 0) return;
    // The clock is read once for both the folder and the file name, so the two agree even around
    // midnight.
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    wchar_t date[16];
    std::swprintf(date, 16, L"%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    std::wstring pictures = program::PictureFolder;
    while (!pictures.empty() && (pictures.back() == L'\\' || pictures.back() == L'/')) pictures.pop_back();
    // The device name becomes both a folder and the start of the file name, so it goes through
    // SafePathComponent before it is joined to a path.
    const std::wstring vehicle = win::SafePathComponent(m_deviceName);
    const std::wstring folder = pictures + L"\\" + vehicle + L"\\" + date;
    if (!MakeFolder(folder)) return;
    const wchar_t* ext = m_pMainFrm->NativeConfig().CheckJPG == 1 ? L".jpg" : L".bmp";
    wchar_t name[160];
    // The name carries date, time and the pane counted from 1: pane 0 at 09:05:07 ends in
    // _090507_01.bmp, or .jpg when CheckJPG is 1.
    std::swprintf(name, 160, L"_%04d%02d%02d_%02d%02d%02d_%02d%ls", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec, pane + 1, ext);
    const bool ok = c->Snapshot(folder + L"\\" + vehicle + name) == 0;
    ShowMessage(ok ? L"MainFrm_Messagebox_SnapSucceed" : L"MainFrm_Messagebox_SnapError");
}

// The flag is read from the control itself, so the page keeps no copy that could fall out of step.
void CKvPlayBack::ToggleFullScreen() {
    if (CDravlink* c = Control()) c->SetFullScreenFlag(c->GetFullScreenFlag() ? 0 : 1);
}

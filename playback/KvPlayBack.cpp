/*
 * Builds the playback page from its skin, owns its three tab pages, its timeline and its worker
 * threads, and routes the notifications of the controls to them. The constructor loads the skin
 * and only creates the download workers; InitWindow must follow, as it finds the controls, makes
 * the tab pages and starts those workers last. After that Notify is the entry point: it picks an
 * action by message type, control name, user data and current tab. The destructor joins the
 * workers before it takes apart what they use.
 */
#include "playback/KvPlayBack.h"

#include <ctime>
#include <filesystem>

#include "dui/SystemDialogs.h"
#include "playback/MenuWnd1.h"
#include "playback/MyPlayerWnd.h"
#include "playback/MyTimelineWnd.h"
#include "playback/PlayBackLoadFile.h"
#include "playback/PlayBackLoadPic.h"
#include "playback/PlayBackWnd.h"
#include "playback/PlaybackSettings.h"
#include "shell/DeviceRecords.h"
#include "shell/ProgramState.h"
#include "shell/SystemDep.h"
#include "shell/ui/MessageDialog.h"
#include "win/CodePage.h"
#include "win/Path.h"
#include "win/Window.h"

namespace {

// Missing parent folders are made too. An error is dropped, so the page still opens when the
// folder cannot be created.
void CreateFolder(const std::wstring& windowsPath) {
    std::error_code ec;
    std::filesystem::create_directories(win::MapPath(windowsPath), ec);
}

// A null control is accepted, so callers can pass on a lookup that found nothing in the skin.
void SetTextById(dui::CControlUI* c, const wchar_t* id) {
    if (c) c->SetText(GetLangText(id).c_str());
}

void SetTipById(dui::CControlUI* c, const wchar_t* id) {
    if (c) c->SetToolTip(GetLangText(id).c_str());
}

}  // namespace

CKvPlayBack::CKvPlayBack(LPCTSTR skinFile, dui::CPaintManagerUI* pm, HWND parent) : m_hParent(parent), m_pPM(pm) {
    const PlaybackFolders folders = GetPlaybackFolders();
    CreateFolder(folders.download);
    CreateFolder(folders.snapshot);
    ReadPlaybackSettings();
    CKvPlayBackDialogBuilderCallbackEx factory(this);
    dui::CDialogBuilder builder;
    // Create calls back into the factory, which makes the timeline and sets m_pTimeline while the
    // skin is being read. It uses m_hParent, so that member has to be set before this point.
    m_pRoot = builder.Create(skinFile, nullptr, &factory, pm);
    // Started by InitWindow, once the parts they reach exist.
    m_pProgressThread = std::make_unique<SThreadDownload_progress>(this);
    m_pDownloadThread = std::make_unique<SThreadDownload>(this);
    m_shortConnection = 0;
}

void CKvPlayBack::StopWorkers() {
    // The workers reach the page's collections and its video window: they
    // are joined before either goes. A worker inside a control call comes
    // back when the call times out.
    if (m_pDownloadThread) m_pDownloadThread->Stop(INFINITE);
    if (m_pProgressThread) m_pProgressThread->Stop(INFINITE);
    // The flag goes up before the join; the other way round, the join would wait for a search that
    // has not been told to stop.
    m_stopSearch = true;
    if (m_pSearchThread) m_pSearchThread->Stop(INFINITE);
}

// The workers are joined and released first, then the windows and pages, and last the lists and
// the found files. Moving a window ahead of StopWorkers would let a worker reach a destroyed
// object.
CKvPlayBack::~CKvPlayBack() {
    StopWorkers();
    m_pSearchThread.reset();
    m_pDownloadThread.reset();
    m_pProgressThread.reset();
    // The page owns the timeline through a plain pointer: CreateControl makes it and only this
    // delete frees it, not the skin's host control.
    delete m_pTimeline;
    m_pTimeline = nullptr;
    m_pLoadPic.reset();
    m_pLoadFile.reset();
    m_pControlBar.reset();
    if (m_pFileTypeCombo) m_pFileTypeCombo->RemoveAll();
    if (m_pDownloadList) m_pDownloadList->RemoveAll();
    ClearFoundFiles();
}

// Null until InitWindow has made the control bar, and null again once the destructor has released
// it; callers have to test the result.
MyPlayerWnd* CKvPlayBack::GetPlayerWnd() const { return m_pControlBar ? m_pControlBar->GetPlayerWnd() : nullptr; }

// The pointer leads into the player window and is valid only as long as that window, so fetch it
// anew instead of keeping it.
CDravlink* CKvPlayBack::Control() const {
    MyPlayerWnd* w = GetPlayerWnd();
    return w ? &w->GetControl() : nullptr;
}

// Without a player window the work is dropped silently, so a caller must not wait for it to have
// run.
void CKvPlayBack::PostToUi(std::function<void()> work) {
    if (MyPlayerWnd* w = GetPlayerWnd()) w->PostToUi(std::move(work));
}

void CKvPlayBack::ShowMessage(const wchar_t* textId) {
    kvui::ShowMessageDialog(program::MainWindow.load(), GetLangText(L"PathConfig_Message_ClueOn").c_str(),
                            GetLangText(textId).c_str(), 0, kvui::MB_ICONKIND_EXCLAMATION);
}

// Controls missing from the skin leave null members, which the other methods test before use. Only
// the tab layout is essential: without it the method ends early, m_initialised stays false and the
// download workers are never started here.
void CKvPlayBack::InitWindow() {
    if (!m_pPM) return;
    auto find = [this](LPCTSTR name) { return m_pPM->FindControl(name); };
    static const wchar_t* const kOptions[] = {L"playback_optvideownd", L"playback_optdownload", L"playback_picdownload"};
    static const wchar_t* const kOptionTexts[] = {L"PlayBackFrm_OptVideoWnd", L"PlayBackFrm_OptDownload",
                                                  L"PlayBackFrm_PicDownload"};
    for (int i = 0; i < 3; ++i) {
        m_pOptions[i] = dynamic_cast<dui::COptionUI*>(find(kOptions[i]));
        SetTextById(m_pOptions[i], kOptionTexts[i]);
    }
    if (m_pOptions[2]) m_pOptions[2]->SetVisible(true);
    m_pPlayButton = find(L"playback_btplay");
    SetTipById(m_pPlayButton, L"PlayBackFrm_BtPlay");
    if (dui::CControlUI* title = find(L"PlayBack_StTitle")) SetTextById(title, L"PlayBack_StTitle");
    m_pTabLayout = dynamic_cast<dui::CTabLayoutUI*>(find(L"playback_switch"));
    if (!m_pTabLayout) return;

    // The order in which the pages are added gives them their tab indexes: player 0, download list
    // 1, pictures 2. SelectTab, SideControlsForTab and Notify rely on these numbers, so the order
    // has to stay.
    m_pControlBar = std::make_unique<CPlayBackWnd>(this, L"PlayBackWnd.xml", m_hParent);
    if (m_pControlBar->Create()) {
        m_pControlBar->InitControls();
        m_pTabLayout->Add(m_pControlBar->GetRoot());
    }
    m_pLoadFile = std::make_unique<CPlayBackLoadFile>(this, L"PlayBackLoadFile.xml", m_hParent);
    if (m_pLoadFile->Create()) {
        m_pLoadFile->InitControls();
        m_pTabLayout->Add(m_pLoadFile->GetRoot());
    }
    m_pLoadPic = std::make_unique<CPlayBackLoadPic>(this, L"PlayBackLoadPic.xml", m_hParent);
    if (m_pLoadPic->Create()) {
        m_pLoadPic->InitControls();
        m_pTabLayout->Add(m_pLoadPic->GetRoot());
    } else {
        DebugLogA(__func__, "CreatePlayBackLoadPic PlayBackLoadPic.xml FAIL");
        // A picture page that could not be created is dropped altogether, so a plain null test on
        // m_pLoadPic tells the rest of the code whether it is there.
        m_pLoadPic.reset();
    }
    m_pTabLayout->SelectItem(0);

    m_pFileTypeCombo = dynamic_cast<dui::CComboUI*>(find(L"playback_cbfiletype"));
    FillFileTypeCombo();
    m_pPlaybackTypeCombo = dynamic_cast<dui::CComboUI*>(find(L"playback_cbplaybacktype"));
    if (m_pPlaybackTypeCombo) {
        m_pPlaybackTypeCombo->RemoveAll();
        // The order of the two entries carries meaning: PlaybackTypeIsLocal and
        // OnPlaybackTypeSelected take index 1 as local playback.
        for (const wchar_t* id : {L"PlayBackFrm_CbLongPlayBack", L"PlayBackFrm_CbNativePlayBack"}) {
            auto* item = new dui::CListLabelElementUI;
            item->SetText(GetLangText(id).c_str());
            m_pPlaybackTypeCombo->Add(item);
        }
        m_pPlaybackTypeCombo->SelectItem(0, false);
    }
    // Today from 00:00:00 to 23:59:59.
    SYSTEMTIME now{};
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    // tm counts years from 1900 and months from 0, so May 2024 arrives as 124 and 4. Hour, minute
    // and second keep the zeros of the initialiser, which makes this the start of the day as it
    // stands.
    now.wYear = static_cast<WORD>(local.tm_year + 1900);
    now.wMonth = static_cast<WORD>(local.tm_mon + 1);
    now.wDay = static_cast<WORD>(local.tm_mday);
    m_pBeginPicker = dynamic_cast<dui::CDateTimeUI*>(find(L"playback_detimebegin"));
    m_pEndPicker = dynamic_cast<dui::CDateTimeUI*>(find(L"playback_detimeend"));
    if (m_pBeginPicker) {
        SYSTEMTIME b = now;
        m_pBeginPicker->SetTime(&b);
        m_pBeginPicker->SetFormat(1, true);
    }
    if (m_pEndPicker) {
        SYSTEMTIME e = now;
        e.wHour = 23;
        e.wMinute = 59;
        e.wSecond = 59;
        m_pEndPicker->SetTime(&e);
        m_pEndPicker->SetFormat(1, true);
    }
    SetTextById(find(L"playback_labplaybacktype"), L"PlayBackFrm_Labplaybacktype");
    SetTextById(find(L"playback_labdatebegin"), L"PlayBackFrm_LabDate");
    SetTextById(find(L"playback_labdateend"), L"PlayBackFrm_LabDateEnd");
    SetTextById(find(L"playback_labfiletype"), L"PlayBackFrm_LabFiletype");
    m_pSearchButton = find(L"playback_btsearch");
    SetTipById(m_pSearchButton, L"PlayBackFrm_BtSearch");
    m_pDownloadButton = find(L"playback_btdownload");
    SetTipById(m_pDownloadButton, L"PlayBackFrm_BtDownload");
    // The page opens on tab 0, where Play is offered. DownloadTabSetup shows this button later,
    // and SideControlsForTab shows the two picture buttons.
    if (m_pDownloadButton) m_pDownloadButton->SetVisible(false);
    m_pPicSearchButton = find(L"playback_pic_btsearch");
    SetTipById(m_pPicSearchButton, L"PlayBackFrm_BtSearch");
    if (m_pPicSearchButton) m_pPicSearchButton->SetVisible(false);
    m_pPicDownloadButton = find(L"playback_pic_btdownload");
    SetTipById(m_pPicDownloadButton, L"PlayBackFrm_BtDownload");
    if (m_pPicDownloadButton) m_pPicDownloadButton->SetVisible(false);
    m_pExportButton = find(L"playback_btoutput");
    SetTipById(m_pExportButton, L"PlayBackFrm_BtOutput");
    m_pDownloadList = dynamic_cast<dui::CListUI*>(find(L"playback_userlist"));
    // The list belongs to the skin, not to the download page, so it is handed over here, after
    // both exist.
    if (m_pLoadFile) m_pLoadFile->SetList(m_pDownloadList);
    if (m_pDownloadList) SetScrollBarImages(m_pDownloadList->GetVerticalScrollBar());
    m_pScheduleLabel = find(L"playback_Label_Schedule");
    m_pPicScheduleLabel = find(L"playback_pic_Schedule");
    if (m_pScheduleLabel) m_pScheduleLabel->SetVisible(false);
    if (m_pPicScheduleLabel) m_pPicScheduleLabel->SetVisible(false);
    // From here on OnPlaybackTypeSelected reacts; selections reported while the combo boxes were
    // being filled are ignored.
    m_initialised = true;
    // The download workers reach the video window and the download list.
    m_pProgressThread->Start(1);
    m_pDownloadThread->Start(1);
}

bool CKvPlayBack::IsSidePanelVisible() const {
    dui::CControlUI* panel = m_pPM ? m_pPM->FindControl(L"playback_VerticalLayout3") : nullptr;
    return panel && panel->IsVisible();
}

void CKvPlayBack::ToggleSidePanel() {
    if (dui::CControlUI* panel = m_pPM ? m_pPM->FindControl(L"playback_VerticalLayout3") : nullptr)
        panel->SetVisible(!panel->IsVisible());
}

// Kind 1 sets the download folder, any other value the picture folder. Cancelling the dialog
// changes nothing.
void CKvPlayBack::ChooseSaveFolder(int kind) {
    std::wstring path;
    if (!dui::ShowFolderDialog(m_hParent, GetLangText(L"PlayBackFrm_ChooseDirectory"), &path) || path.empty()) return;
    // The stored folder ends in a separator, so a file name can be appended directly: "D:\rec" is
    // kept as "D:\rec\".
    if (path.back() != L'\\' && path.back() != L'/') path += L'\\';
    // Both folders are read, one is changed and both are written back, so the other one keeps its
    // value.
    PlaybackFolders folders = GetPlaybackFolders();
    if (kind == 1) folders.download = path;
    else folders.picture = win::WideToCp936(path);
    SetPlaybackFolders(folders);
    WritePlaybackSettings();
}

void CKvPlayBack::OpenDownloadFolder() {
    // MapPath turns the Windows path into a UTF-8 path of this system, which is widened again for
    // the file manager call.
    dui::OpenFolderInFileManager(win::Utf8ToWide(win::MapPath(DownloadFolder())));
}

// Without the combo box, or with nothing selected, the answer is false, so playback counts as not
// local.
bool CKvPlayBack::PlaybackTypeIsLocal() const {
    return m_pPlaybackTypeCombo && m_pPlaybackTypeCombo->GetCurSel() == 1;
}

void CKvPlayBack::SelectTab(int tab) {
    if (m_pTabLayout) m_pTabLayout->SelectItem(tab);
}

void CKvPlayBack::SideControlsForTab(int tab) {
    dui::CControlUI* layout3 = m_pPM ? m_pPM->FindControl(L"playback_VerticalLayout3") : nullptr;
    dui::CControlUI* layout4 = m_pPM ? m_pPM->FindControl(L"playback_HorizontalLayout4") : nullptr;
    // The two layouts are switched together or not at all; if either is missing, the picture
    // buttons stay as they are too.
    if (!layout3 || !layout4) return;
    const bool pictures = tab == 2;
    layout3->SetVisible(!pictures);
    layout4->SetVisible(!pictures);
    if (m_pPicSearchButton) m_pPicSearchButton->SetVisible(pictures);
    if (m_pPicDownloadButton) m_pPicDownloadButton->SetVisible(pictures);
}

// Shared by the download and picture tabs. The playback type is forced to index 0 and locked, and
// Download takes the place of Play; Notify undoes this when the user returns to the video tab, so
// a change here needs its counterpart there.
void CKvPlayBack::DownloadTabSetup() {
    if (m_pPlaybackTypeCombo) {
        m_pPlaybackTypeCombo->SelectItem(0, false);
        m_pPlaybackTypeCombo->SetEnabled(false);
    }
    if (m_pTimeline) m_pTimeline->SetMode(1);
    if (m_pPlayButton) m_pPlayButton->SetVisible(false);
    if (m_pDownloadButton) m_pDownloadButton->SetVisible(true);
}

void CKvPlayBack::OnPlaybackTypeSelected() {
    // Filling the combo box in InitWindow can raise selection messages before the page is ready;
    // they end here.
    if (!m_initialised || !m_pPlaybackTypeCombo) return;
    const bool local = m_pPlaybackTypeCombo->GetCurSel() == 1;
    if (m_pControlBar) {
        if (m_pControlBar->SlowerButton()) m_pControlBar->SlowerButton()->SetVisible(local);
        if (m_pControlBar->FasterButton()) m_pControlBar->FasterButton()->SetVisible(local);
    }
    if (m_pFileTypeCombo) {
        // Local playback takes the first file type and locks the box. Switching back unlocks it
        // but leaves that first entry selected.
        if (local) m_pFileTypeCombo->SelectItem(0, false);
        m_pFileTypeCombo->SetEnabled(!local);
    }
    if (local && m_pTimeline) m_pTimeline->SetMode(0);
    if (m_pPlayButton) m_pPlayButton->SetVisible(true);
    if (m_pDownloadButton) m_pDownloadButton->SetVisible(false);
    if (m_pExportButton) m_pExportButton->SetVisible(!local);
}

// Empty when there is no tree, no selection or no node behind the row. Any kind of node answers
// its key here; the vehicle test is made in OnTreeItemClick.
std::wstring CKvPlayBack::SelectedTreeDeviceId() {
    auto* tree = m_pPM ? dynamic_cast<dui::CListUI*>(m_pPM->FindControl(L"MainfrmTree")) : nullptr;
    if (!tree || tree->GetCurSel() < 0) return {};
    const dui::TreeListNode* node = dui::CTreeListUI::NodeOf(tree->GetItemAt(tree->GetCurSel()));
    return node ? std::wstring(node->key) : std::wstring();
}

void CKvPlayBack::OnTreeItemClick(dui::TNotifyUI& msg) {
    auto* tree = m_pPM ? dynamic_cast<dui::CListUI*>(m_pPM->FindControl(L"MainfrmTree")) : nullptr;
    // Item clicks from other lists arrive here as well, because Notify passes on all but those of
    // the picture page; only rows of the tree itself go further.
    if (!tree || !msg.pSender || tree->GetItemIndex(msg.pSender) < 0) return;
    if (dui::CompareNoCase(msg.pSender->GetClass(), L"ListLabelElementUI") != 0) return;
    const dui::TreeListNode* node = dui::CTreeListUI::NodeOf(msg.pSender);
    // Group rows and other nodes end here, so the previously chosen vehicle stays selected.
    if (!node || node->kind != dui::TREENODE_VEHICLE) return;
    m_deviceId = std::wstring(node->key);
    // The name map comes first; the text of the tree row serves only when the device has no entry
    // there.
    auto name = DeviceNameMap.find(m_deviceId);
    m_deviceName = name != DeviceNameMap.end() ? name->second : std::wstring(node->text);
    // Refilled only after m_deviceId has changed, so the fill works with the new device.
    FillFileTypeCombo();
    m_channelCount = node->channelCount;
    if (m_pLoadPic) m_pLoadPic->OnDeviceSelected(m_deviceId);
}

void CKvPlayBack::Notify(dui::TNotifyUI& msg) {
    const std::wstring type(msg.sType);
    const std::wstring name = msg.pSender ? std::wstring(msg.pSender->GetName()) : std::wstring();
    const std::wstring userData = msg.pSender ? std::wstring(msg.pSender->GetUserData()) : std::wstring();
    if (type == DUI_MSGTYPE_WINDOWINIT || type == DUI_MSGTYPE_RETURN || type == DUI_MSGTYPE_DROPDOWN) return;
    // -1 when there is no tab layout, which matches none of the tabs tested below.
    const int tab = m_pTabLayout ? m_pTabLayout->GetCurSel() : -1;
    if (type == DUI_MSGTYPE_CLICK) {
        if (name == L"playback_btopenfile") OpenLocalFile();
        else if (name == L"playback_btsound") ToggleSound();
        else if (name == L"playback_btpause") TogglePause();
        else if (name == L"playback_btplay") Play();
        else if (name == L"playback_btstop") Stop();
        else if (name == L"playback_btlast") Slower();
        else if (name == L"playback_btnext") Faster();
        else if (name == L"playback_btsnap") Snapshot();
        else if (name == L"playback_btfullscreen") ToggleFullScreen();
        else if (name == L"playback_btsetsavepath") ChooseSaveFolder(1);
        else if (name == L"playback_btopenfilepath") OpenDownloadFolder();
        else if (name == L"playback_btdeletefile") DeleteCheckedDownloads();
        else if (name == L"playback_btsearch") OnSearchClick();
        else if (name == L"playback_btdownload") OnDownloadClick();
        else if (name == L"playback_btoutput") {
            if (m_pScheduleLabel) m_pScheduleLabel->SetVisible(true);
            ExportFoundFiles();
            if (m_pScheduleLabel) m_pScheduleLabel->SetVisible(false);
        } else if (name == L"playback_listcheck") {
            auto* all = dynamic_cast<dui::COptionUI*>(msg.pSender);
            // The rows get the opposite of what the box holds at this moment: if it is not
            // selected yet, every row is ticked, otherwise every row is cleared.
            const bool check = all && !all->IsSelected();
            for (int i = 0; m_pDownloadList && i < m_pDownloadList->GetCount(); ++i) {
                auto* row = dynamic_cast<dui::CContainerUI*>(m_pDownloadList->GetItemAt(i));
                // The check box is the first item of the row's first column. Each cast is tested,
                // so a row built differently is skipped.
                auto* col = row ? dynamic_cast<dui::CContainerUI*>(row->GetItemAt(0)) : nullptr;
                if (auto* box = col ? dynamic_cast<dui::COptionUI*>(col->GetItemAt(0)) : nullptr) box->Selected(check);
            }
        } else if (name == L"browser") OpenInExplorer(msg.pSender);
        else if (name == L"redownload") {
            // The button's tag carries the address of its list row, so it has to be reset or go
            // away whenever that row does.
            if (msg.pSender->GetTag()) Redownload(reinterpret_cast<dui::CControlUI*>(msg.pSender->GetTag()));
        } else if (name == L"play") PlayRowFile(userData);
        else if (userData == L"playback_pic_page" || name.rfind(L"playback_pic_", 0) == 0) {
            // This case stands before the check box case below, so ticking a picture row leaves
            // the download list's select-all box alone.
            if (m_pLoadPic) m_pLoadPic->Notify(msg);
        } else if (auto* box = dynamic_cast<dui::COptionUI*>(msg.pSender); box && box->IsSelected()) {
            // The box that was clicked still counts as selected, so it is about to be cleared and
            // "select all" no longer holds.
            if (auto* all = m_pPM ? dynamic_cast<dui::COptionUI*>(m_pPM->FindControl(L"playback_listcheck")) : nullptr)
                all->Selected(false);
        }
    } else if (type == DUI_MSGTYPE_SELECTCHANGED) {
        // The test on the current tab skips the work when the option reports the tab that is
        // already shown.
        if (name == L"playback_optvideownd" && tab != 0) {
            SelectTab(0);
            SideControlsForTab(0);
            if (m_pPlaybackTypeCombo) m_pPlaybackTypeCombo->SetEnabled(true);
            // Coming from the other tabs the type is at index 0, as DownloadTabSetup left it, so
            // this branch normally restores the timeline mode and swaps Download for Play again.
            if (!PlaybackTypeIsLocal()) {
                if (m_pTimeline) m_pTimeline->SetMode(0);
                if (m_pPlayButton) m_pPlayButton->SetVisible(true);
                if (m_pDownloadButton) m_pDownloadButton->SetVisible(false);
            }
        } else if (name == L"playback_optdownload" && tab != 1) {
            SelectTab(1);
            SideControlsForTab(1);
            // Only a box without a selection gets the first entry; on later visits the user's
            // choice stays.
            if (m_pLoadFile && m_pLoadFile->TypeCombo() && m_pLoadFile->TypeCombo()->GetCurSel() < 0)
                m_pLoadFile->TypeCombo()->SelectItem(0, false);
            DownloadTabSetup();
        } else if (name == L"playback_picdownload" && tab != 2) {
            SelectTab(2);
            SideControlsForTab(2);
            DownloadTabSetup();
        }
    } else if (type == DUI_MSGTYPE_ITEMCLICK) {
        if (userData == L"playback_pic_page") {
            // Rows of the picture page are told apart by their user data; an item click from
            // elsewhere is tried as a tree row.
            if (m_pLoadPic) m_pLoadPic->OnClickOneItem(m_pLoadPic->RowIndex(msg.pSender));
        } else {
            OnTreeItemClick(msg);
        }
    } else if (type == DUI_MSGTYPE_VALUECHANGED) {
        // Slider changes seek only while the video tab is in front.
        if (tab == 0 && GetPlayerWnd()) GetPlayerWnd()->SeekToSlider();
    } else if (type == DUI_MSGTYPE_ITEMACTIVATE) {
        if (tab == 1) OnDbClickFileMsg(msg);
    } else if (type == DUI_MSGTYPE_ITEMSELECT) {
        if (msg.pSender && msg.pSender == m_pPlaybackTypeCombo) OnPlaybackTypeSelected();
    } else if (type == DUI_MSGTYPE_ITEMRCLICK) {
        if (tab == 1) popUpRightMenu(msg);
    } else if (type == L"PlayBackFrm_BtOpenDir" || type == L"PlayBackFrm_BtPlay") {
        // The menu's entries act on the selected row, through its play button.
        dui::CContainerUI* ops = RowOperationPart(GetListCurSelElementUI());
        // Item 2 of the row's operation part is the play button, whose user data names the file.
        // With no selected row the menu entry does nothing.
        if (dui::CControlUI* play = ops ? ops->GetItemAt(2) : nullptr) {
            if (type == L"PlayBackFrm_BtOpenDir") OpenInExplorer(play);
            else PlayRowFile(std::wstring(play->GetUserData()));
        }
    } else if (type == L"PlayBackFrm_MenuDelete") {
        DeleteSelectedDownload();
    } else if (type == L"PlayBackFrm_BtnReDownlaod") {
        if (dui::CControlUI* row = GetListCurSelElementUI()) Redownload(row);
    }
}

void CKvPlayBack::popUpRightMenu(dui::TNotifyUI& msg) {
    if (!m_pDownloadList) return;
    // The sender must be a row of the download list; a click on another list is only logged.
    if (m_pDownloadList->GetItemIndex(msg.pSender) < 0) {
        DebugLogA(__func__, "GetItemIndex Fail");
        return;
    }
    int mode = CMenuWnd1::kModeOther;
    if (dui::CContainerUI* ops = RowOperationPart(msg.pSender)) {
        // The row's state is read from which button it shows: item 2 visible means finished, item
        // 4 failed. With neither visible, or without an operation part, the mode stays kModeOther.
        if (ops->GetItemAt(2) && ops->GetItemAt(2)->IsVisible()) mode = CMenuWnd1::kModeFinished;
        else if (ops->GetItemAt(4) && ops->GetItemAt(4)->IsVisible()) mode = CMenuWnd1::kModeFailed;
    } else {
        DebugLogA(__func__, "GetOperatorHorizontalLayout Fail");
    }
    POINT pt = msg.ptMouse;
    // The mouse position is relative to the paint window, while the menu opens at screen
    // coordinates.
    if (dui::CPaintManagerUI* pm = m_pDownloadList->GetManager()) win::ClientToScreen(pm->GetPaintWindow(), &pt);
    auto* menu = new CMenuWnd1;
    menu->Open(m_pDownloadList, mode, pt);
}

dui::CControlUI* CKvPlayBackDialogBuilderCallbackEx::CreateControl(LPCTSTR pstrClass) {
    // Null leaves the class to the builder. A second "MyTimeLine" in the skin gets null as well,
    // since the page holds a single timeline.
    if (!m_pPage || dui::CompareNoCase(pstrClass, L"MyTimeLine") != 0 || m_pPage->m_pTimeline) return nullptr;
    auto* frame = new CMyTimelineWnd(&TimelineDoubleClick, m_pPage);
    m_pPage->m_pTimeline = frame;
    frame->Create(m_pPage->m_hParent, RECT{40, 60, 220, 220}, 80002);
    frame->CreateChildren();
    // Today's range, both cursors at its ends.
    const std::time_t now = std::time(nullptr);
    SYSTEMTIME st{};
    UnixTimeToSystemTime(static_cast<std::int32_t>(now), st);
    // The clock is moved to the last second of today and converted back. A day has 86400 seconds,
    // so end - 86399 is 00:00:00 of the same day.
    st.wHour = 23;
    st.wMinute = 59;
    st.wSecond = 59;
    const auto end = static_cast<std::int32_t>(SystemTimeToUnixTime(st));
    CTimelineWnd& t = frame->Timeline();
    // Drawing is off while the range, cursors and rows change, then turned on for a single redraw;
    // leaving it off would keep the timeline from showing these changes.
    t.SetRedraw(false);
    frame->HideChannelButtons();
    t.Clear();
    t.SetRowCount(4);
    t.SetRange(end - 86399, end, false);
    t.SetStartCursorTime(end - 86399, false);
    t.SetEndCursorTime(end, false);
    t.AddSegment(0, 0, 1, false);
    t.SetRedraw(true);
    t.Redraw();
    auto* host = new dui::CWndUI;
    // The host control only places the native window in the layout. Without a window handle it
    // stays empty, but it is still returned so the skin keeps its place.
    if (frame->GetSafeHwnd()) host->Attach(frame->GetSafeHwnd());
    return host;
}

// A plain function, because the timeline takes a callback with an untyped pointer; the cast fits
// only because CreateControl passes the page itself. A double click thus does the same as the Play
// button.
void TimelineDoubleClick(void* page) {
    if (page) static_cast<CKvPlayBack*>(page)->Play();
}

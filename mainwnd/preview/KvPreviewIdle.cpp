// The close-video prompt: panes opened from the device tree are watched while
// the idle-close setting is on; a pane open longer than the limit is asked
// about, and closed when the prompt is not answered with OK by the next check.
#include <vector>

#include "mainwnd/MainFrmMessageIds.h"
#include "preview/KvPreview.h"
#include "preview/MainWindowCalls.h"
#include "shell/SystemDep.h"
#include "shell/ui/MessageDialog.h"
#include "win/Clock.h"
#include "win/Format.h"
#include "win/Window.h"

using kvui::CMessageDialog;

void CKvPreview::ClosePrompt(CMessageDialog* prompt) {
    if (!prompt) return;
    // The prompt must not answer for itself while it goes.
    prompt->SetNotifyWindow(nullptr, 0);
    if (prompt->GetHWND() && win::IsWindow(prompt->GetHWND())) {
        prompt->Close(IDCANCEL);  // deletes itself with its window
    } else {
        delete prompt;
    }
}

void CKvPreview::TrackOpenedPane(TreeListNode* node) {
    if (!node) return;
    CMessageDialog* old = nullptr;
    {
        CLockerGuard lock(m_pageLock);
        auto it = m_idlePanes.find(node->paneIndex);
        if (it != m_idlePanes.end()) {
            old = it->second.prompt;
            m_idlePanes.erase(it);
        }
        m_idlePanes[node->paneIndex] = IdlePaneEntry{nullptr, win::GetTickCount(), node};
    }
    ClosePrompt(old);
}

void CKvPreview::UntrackPane(int pane) {
    CMessageDialog* old = nullptr;
    {
        CLockerGuard lock(m_pageLock);
        auto it = m_idlePanes.find(pane);
        if (it == m_idlePanes.end()) return;
        old = it->second.prompt;
        m_idlePanes.erase(it);
    }
    ClosePrompt(old);
}

// Decides under the page lock, then asks the UI thread without it: prompts to
// show and unanswered prompts whose panes close go to the main window as
// posted messages, so the worker never waits for the UI thread (which may be
// waiting to stop this worker).
void CKvPreview::CheckIdlePanes(DWORD limitMs) {
    struct Request {
        UINT message;
        CMessageDialog* prompt;
        int pane;
    };
    std::vector<Request> requests;
    {
        CLockerGuard lock(m_pageLock);
        const DWORD now = win::GetTickCount();
        for (auto& [pane, entry] : m_idlePanes) {
            if (static_cast<DWORD>(now - entry.openTick) <= limitMs) continue;
            if (entry.prompt) {
                requests.push_back({WM_CLOSEVIDEO_CLOSE, entry.prompt, pane});
            } else {
                entry.prompt = new CMessageDialog;
                requests.push_back({WM_CLOSEVIDEO_ASK, entry.prompt, pane});
            }
        }
    }
    for (const Request& r : requests) {
        const bool posted = m_pMainFrm && win::IsWindow(m_hOwner) &&
                            win::PostMessage(m_hOwner, r.message, reinterpret_cast<WPARAM>(r.prompt), r.pane);
        if (posted || r.message != WM_CLOSEVIDEO_ASK) continue;
        // Nobody to show it: the pane is asked again at the next check.
        CLockerGuard lock(m_pageLock);
        auto it = m_idlePanes.find(r.pane);
        if (it != m_idlePanes.end() && it->second.prompt == r.prompt) {
            it->second.prompt = nullptr;
            delete r.prompt;
        }
    }
}

void CKvPreview::OnCloseVideoAsk(CMessageDialog* prompt, int pane) {
    if (!prompt || !m_pMainFrm) return;
    {
        // A prompt whose entry went meanwhile was freed by whoever removed it.
        CLockerGuard lock(m_pageLock);
        auto it = m_idlePanes.find(pane);
        if (it == m_idlePanes.end() || it->second.prompt != prompt) return;
    }
    const std::wstring text = win::Format(L"%s[%d]:%s", GetLangText(L"MainFrm_MessageWindow").c_str(), pane + 1,
                                          GetLangText(L"MainFrm_MessageShutdownView").c_str());
    prompt->SetNotifyWindow(MainWindowObject(m_pMainFrm), pane);
    prompt->ShowModeless(GetLangText(L"PathConfig_Message_ClueOn").c_str(), text.c_str(), 1,
                         kvui::MB_ICONKIND_HAND);
}

void CKvPreview::OnCloseVideoKeep(int pane) {
    CMessageDialog* old = nullptr;
    {
        CLockerGuard lock(m_pageLock);
        auto it = m_idlePanes.find(pane);
        if (it == m_idlePanes.end()) return;
        old = it->second.prompt;
        it->second.prompt = nullptr;
        it->second.openTick = win::GetTickCount();
    }
    ClosePrompt(old);
}

void CKvPreview::OnCloseVideoClose(int pane, CMessageDialog* expected) {
    IdlePaneEntry entry;
    {
        CLockerGuard lock(m_pageLock);
        auto it = m_idlePanes.find(pane);
        // The worker's request is void once the prompt was answered.
        if (it == m_idlePanes.end() || (expected && it->second.prompt != expected)) return;
        entry = it->second;
        m_idlePanes.erase(it);
    }
    ClosePrompt(entry.prompt);
    CloseChannelVideo(entry.node);
}

std::map<int, std::pair<DWORD, bool>> CKvPreview::IdlePanes() {
    std::map<int, std::pair<DWORD, bool>> out;
    CLockerGuard lock(m_pageLock);
    for (const auto& [pane, entry] : m_idlePanes) out[pane] = {entry.openTick, entry.prompt != nullptr};
    return out;
}

void CKvPreview::ApplyNativeConfig() {
    if (!m_pMainFrm) return;
    m_closeVideoThread.Stop();
    std::vector<CMessageDialog*> prompts;
    {
        CLockerGuard lock(m_pageLock);
        for (auto& [pane, entry] : m_idlePanes) {
            if (entry.prompt) prompts.push_back(entry.prompt);
            entry.prompt = nullptr;
        }
    }
    for (CMessageDialog* prompt : prompts) ClosePrompt(prompt);
    LocalSettingsRecord settings;
    if (MainWindowLocalSettings(m_pMainFrm, settings)) m_settings = settings;
    if (m_settings.CheckShutdownView == 1) {
        m_closeVideoThread.SetLimit(static_cast<DWORD>(m_settings.ShutdownView) * 60000u);
        m_closeVideoThread.SetLoopInterval(CCloseVideoThread::kCheckIntervalMs);
        m_closeVideoThread.Start(this);
    }
}

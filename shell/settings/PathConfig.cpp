/*
 * Shows and saves the folders for recordings and pictures and the web service address. InitPage
 * reads the file into m_values and works out which address to show; SaveConfig takes the controls'
 * texts, writes the file and then makes folders and address take effect program-wide. The browse
 * buttons only fill the read-only edits, so a chosen folder counts once it is saved.
 */
#include "shell/settings/PathConfig.h"

#include "shell/ProgramState.h"
#include "shell/SystemDep.h"
#include "shell/settings/SettingsOwner.h"
#include "shell/settings/UserFile.h"
#include "dui/SystemDialogs.h"

#include <strings.h>

void CPathConfig::InitPage(HWND msgOwner) {
    m_hMsgOwner = msgOwner;
    for (const wchar_t* name : {L"PathConfig_text_RecordFileSavePath", L"PathConfig_text_JPGEPath",
                                L"PathConfig_text_ServerAddress", L"PathConfig_btn_Save"}) {
        if (dui::CControlUI* c = Find(name)) c->SetText(GetLangText(name).c_str());
    }
    // Both browse buttons carry the same caption, so they share one language key instead of using
    // their own names.
    for (const wchar_t* name : {L"PathConfig_btn_RecordFilePath", L"PathConfig_btn_JPGEPath"}) {
        if (dui::CControlUI* c = Find(name)) c->SetText(GetLangText(L"PathConfig_btn_JPGEPath").c_str());
    }
    auto* record = static_cast<dui::CEditUI*>(Find(L"PathConfig_edit_RecordFileSavePath"));
    auto* picture = static_cast<dui::CEditUI*>(Find(L"PathConfig_edit_JPGEPath"));
    auto* address = Find(L"PathConfig_edit_ServerAddress");
    auto* port = Find(L"PathConfig_edit_ServerPort");
    if (record) record->SetReadOnly(true);
    if (picture) picture->SetReadOnly(true);
    m_infoFolder = GetInfoFolder();
    // Without a readable file the path and address edits are not filled, and the address in use is
    // not touched.
    if (!ReadConfig()) return;

    if (record) record->SetText(m_values.RecordFileSavePath.c_str());
    if (picture) picture->SetText(m_values.JPGEPath.c_str());
    // With no address of the operator's own the page shows the one in use
    // (announced by the platform at login) and leaves it as it is; only
    // without one it falls back to the login server and the default port.
    std::wstring usedHost, usedPort;
    SplitWebServiceAddress(program::GetWebServiceAddress(), usedHost, usedPort);
    // The address in use counts only when both its parts are known, as the two are shown as a
    // pair.
    const bool inUse = !IsUnsetWebService(usedHost, L"") && !usedPort.empty();
    std::wstring shownAddress = m_values.ServerAddress, shownPort = m_values.ServerPort;
    // An all-zero address and a port of 0 count as not stored, just like empty texts.
    const bool addressStored = !shownAddress.empty() && wcscasecmp(shownAddress.c_str(), L"0.0.0.0") != 0;
    const bool portStored = !shownPort.empty() && shownPort != L"0";
    if (IsUnsetWebService(m_values.ServerAddress, m_values.ServerPort) && inUse) {
        // Nothing is set program-wide in this branch, because the shown address is already the one
        // in use.
        shownAddress = usedHost;
        shownPort = usedPort;
    } else {
        // Each part is filled in on its own here: a stored host with port 0 keeps the host and
        // gets the default port. The result goes into use only when something was filled in.
        if (!addressStored) shownAddress = program::GetLoginValues().server;
        if (!portStored) shownPort = program::kDefaultWebServicePort;
        // One host and one port, whichever was shown.
        if (!addressStored || !portStored) program::SetWebServiceAddress(shownAddress + L":" + shownPort);
    }
    if (address) address->SetText(shownAddress.c_str());
    if (port) port->SetText(shownPort.c_str());
}

bool CPathConfig::ReadConfig() {
    std::string text;
    if (!settings::ReadSettingsText(m_infoFolder + L"\\" + kPathConfigFile, text)) return false;
    // Parsed into a local first, so a text that fails to parse leaves m_values as it was.
    PathConfigValues values;
    if (!ParsePathConfig(text, values)) return false;
    m_values = values;
    return true;
}

void CPathConfig::SaveConfig() {
    auto text = [this](const wchar_t* name) {
        dui::CControlUI* c = Find(name);
        return c ? std::wstring(c->GetText()) : std::wstring();
    };
    m_values.RecordFileSavePath = text(L"PathConfig_edit_RecordFileSavePath");
    m_values.JPGEPath = text(L"PathConfig_edit_JPGEPath");
    m_values.ServerAddress = text(L"PathConfig_edit_ServerAddress");
    const std::wstring port = text(L"PathConfig_edit_ServerPort");
    // An empty port stands for the default; anything else must be a port.
    if (!port.empty() && !NumberInRange(port, 1, 65535)) {
        if (m_hMsgOwner) ShowMessageText(NumberRangeMessage(GetLangText(L"Login_StPort"), 1, 65535));
        if (auto* edit = static_cast<dui::CEditUI*>(Find(L"PathConfig_edit_ServerPort"))) {
            edit->SetFocus();
            edit->SetSelAll();
        }
        return;
    }
    m_values.ServerPort = port;
    if (m_infoFolder.empty()) m_infoFolder = GetInfoFolder();
    settings::WriteSettingsText(m_infoFolder + L"\\" + kPathConfigFile, FormatPathConfig(m_values));
    program::SetSaveFolders(m_values.RecordFileSavePath, m_values.JPGEPath);
    program::SetWebServiceAddress(m_values.ServerAddress + L":" + m_values.ServerPort);
    if (m_hMsgOwner) ShowMessage(L"PathConfig_Message_SetSucceed2");
}

void CPathConfig::Browse(dui::CControlUI* edit) {
    std::wstring folder;
    // When the dialog gives no folder, the edit keeps its text.
    if (!dui::ShowFolderDialog(nullptr, L"从下面选文件夹目录:", &folder)) return;
    if (edit) edit->SetText(folder.c_str());
}

void CPathConfig::BrowseRecordFolder() { Browse(Find(L"PathConfig_edit_RecordFileSavePath")); }
void CPathConfig::BrowseJpgFolder() { Browse(Find(L"PathConfig_edit_JPGEPath")); }

void CPathConfig::OnNotify(dui::TNotifyUI& msg) {
    if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) return;
    const std::wstring name = msg.pSender->GetName();
    if (name == L"PathConfig_btn_Save") {
        SaveConfig();
    } else if (name == L"PathConfig_btn_RecordFilePath") {
        BrowseRecordFolder();
    } else if (name == L"PathConfig_btn_JPGEPath") {
        BrowseJpgFolder();
    }
}

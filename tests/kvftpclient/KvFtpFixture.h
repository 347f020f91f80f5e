// KvFTPClient's test fixture: a program folder of its own (language file,
// "ftpinfo.ini" naming the service's port), the simulated upload service
// in-process on an ephemeral port with a fleet of 46 devices, and hand-over
// and show-request blocks named for this process, written as Norvane writes
// them, and a window registry of its own. Each case runs in a process of its
// own (ctest runs them so).
#pragma once

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "dui/test/DuiTest.h"
#include "kvftpclient/KvFTPMainDlg.h"
#include "kvftpclient/ParameterConfig.h"
#include "kvftpclient/ToolMessageDialog.h"
#include "shell/HandOverRecord.h"
#include "shell/SharedBlock.h"
#include "shell/SystemDep.h"
#include "sim/upload/UploadService.h"
#include "win/Clock.h"
#include "win/CodePage.h"
#include "win/Path.h"
#include "win/Window.h"

namespace fs = std::filesystem;

inline constexpr int kFleetSize = 46;

// Device i (0-based): id "T0i", name "车辆-i" (one name holds a comma, for the
// text export).
inline std::string DeviceId(int i) { return "T" + std::to_string(1000 + i); }
inline std::wstring DeviceName(int i) {
    return i == 5 ? L"Bus,5" : L"车辆-" + std::to_wstring(100 + i);
}

inline sim::UploadDirectory TestFleet() {
    sim::UploadDirectory d;
    d.seed = 77;
    sim::UploadUser admin{"admin", "admin123", {}};
    for (int i = 0; i < kFleetSize; ++i) {
        d.vehicles.push_back({DeviceId(i), win::WideToCp936(DeviceName(i)), win::WideToCp936(L"城区"),
                              4 + i % 5, static_cast<std::size_t>(i)});
        admin.vehicles.push_back(static_cast<std::size_t>(i));
    }
    d.users.push_back(admin);
    return d;
}

class KvFtpTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("kvftp-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder / "Language");
        fs::copy_file(fs::path(NORVANE_SOURCE_DIR) / "resources/Language/SvrLanguage.ini",
                      folder / "Language/SvrLanguage.ini");
        win::SetProgramFolder(win::Utf8ToWide(folder.string()) + L"/");
        // A window registry of its own: other tests' windows are not found.
        win::SetWindowRegistryFolder((folder / "windows").string());
        SetLangIniPath(L"");
        SetLangIndex(0);
        dui::CPaintManagerUI::SetResourcePath(win::Utf8ToWide(NORVANE_SKIN_ARCHIVE_DIR).c_str());
        dui::CPaintManagerUI::SetResourceZip(L"Skin.tb");
        ASSERT_TRUE(service.Start(sim::ServiceOptions{}));
        WriteSettings(service.Port());
        ASSERT_TRUE(handOver.Open());
        WriteHandOver("admin", "admin123", "127.0.0.1", 0);
    }

    void TearDown() override {
        delete dlg;
        dlg = nullptr;
        dui::test::PumpPending();
        service.Stop();
        win::SetClock(nullptr);
        win::SetWindowRegistryFolder("");
        win::SetProgramFolder(L"");
        fs::remove_all(folder);
    }

    static std::wstring HandOverName() { return L"WifiLogOnInfo-kvftp-" + std::to_wstring(::getpid()); }
    static std::wstring ShowRequestName() { return L"KvFTPProcess-kvftp-" + std::to_wstring(::getpid()); }

    void WriteSettings(int port) {
        std::ofstream(folder / "ftpinfo.ini") << "[FTPINFO]\r\nFTPIP=127.0.0.1\r\nFTPport=" << port << "\r\n";
    }

    // Norvane's part: the hand-over record after a login.
    void WriteHandOver(const std::string& user, const std::string& password, const std::string& server,
                       int language) {
        BYTE* view = handOver.Data();
        std::memset(view, 0, handover::kSize);
        std::memcpy(view + handover::kUserAt, user.data(), std::min<std::size_t>(user.size(), 31));
        std::memcpy(view + handover::kPasswordAt, password.data(), std::min<std::size_t>(password.size(), 31));
        std::memcpy(view + handover::kServerAt, server.data(), std::min<std::size_t>(server.size(), 31));
        handover::PutInt(view + handover::kPortAt, 6601);
        handover::PutInt(view + handover::kLanguageAt, language);
    }

    // The tool's main window as start-up makes it: first login, then the
    // window (hidden until shown).
    CKvFTPMainDlg* OpenWindow(bool show = true) {
        dlg = new CKvFTPMainDlg(HandOverName(), ShowRequestName());
        dlg->ConnectServer();
        EXPECT_TRUE(dlg->Create(nullptr, L"FTPWnd", 5, WS_EX_WINDOWEDGE));
        if (show) dlg->ShowWindow(true);
        dui::test::PumpPending();
        return dlg;
    }

    // The link alone, without a window.
    CKvFTPMainDlg* OpenLink() {
        dlg = new CKvFTPMainDlg(HandOverName(), ShowRequestName());
        dlg->ConnectServer();
        return dlg;
    }

    sim::UploadService::Seen Seen() { return service.Snapshot(); }

    // Moves the manual clock in steps until `done` holds (at most `limitMs` of
    // real time).
    bool Advance(const std::function<bool()>& done, std::uint64_t step, int limitMs = 15000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (std::chrono::steady_clock::now() < end) {
            if (done()) return true;
            clock.Advance(step);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    bool LogHas(const wchar_t* textId) {
        const std::wstring text = GetLangText(textId);
        for (const auto& [time, entry] : dlg->LogEntries())
            if (entry == text) return true;
        return false;
    }

    // The tool's end of its connection, found by the peer's port.
    int ToolSocket() {
        for (int fd = 3; fd < 1024; ++fd) {
            sockaddr_in peer{};
            socklen_t len = sizeof peer;
            if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0 && peer.sin_family == AF_INET &&
                ntohs(peer.sin_port) == service.Port())
                return fd;
        }
        return -1;
    }

    int DeviceRows() {
        int n = 0;
        if (dlg && dlg->GetUserNode())
            for (dui::TreeListNode* child : dlg->GetUserNode()->children) n += child->kind == dui::TREENODE_VEHICLE;
        return n;
    }

    dui::TreeListNode* DeviceNode(int i) {
        for (dui::TreeListNode* child : dlg->GetUserNode()->children)
            if (std::wstring(child->text) == DeviceName(i)) return child;
        return nullptr;
    }

    // Clicks a tree row at `x` pixels from its left edge.
    bool ClickRow(dui::TreeListNode* node, int x) {
        dlg->GetTree()->EnsureVisible(dlg->GetTree()->GetItemIndex(node->row));
        dui::test::PumpPending();
        const RECT rc = node->row->GetPos();
        return dui::test::ClickAt(dlg->GetHWND(), POINT{rc.left + x, (rc.top + rc.bottom) / 2});
    }

    fs::path folder;
    sim::UploadService service{TestFleet()};
    SharedBlock handOver{HandOverName()};
    win::ManualClock clock;
    CKvFTPMainDlg* dlg = nullptr;
};

// Answers the next message box of the tool from inside its modal loop:
// remembers its text and presses OK.
class BoxAnswer {
public:
    BoxAnswer() {
        s_text.clear();
        m_timer = win::SetTimer(nullptr, 0, 10, &BoxAnswer::Press);
    }
    ~BoxAnswer() { win::KillTimer(nullptr, m_timer); }
    static const std::wstring& Text() { return s_text; }

private:
    static void Press(HWND, UINT, UINT_PTR id, DWORD) {
        HWND h = win::FindWindow(L"UIMessageDialog", nullptr);
        if (!h) return;
        auto* box = dynamic_cast<kvui::CMessageDialog*>(
            reinterpret_cast<dui::CWindowWnd*>(win::GetWindowLongPtr(h, GWLP_USERDATA)));
        if (!box) return;
        win::KillTimer(nullptr, id);
        dui::test::PumpPending();
        if (dui::CControlUI* text = box->m_pm.FindControl(L"text")) s_text = text->GetText();
        dui::test::Click(box->m_pm, L"MessageBox_OK");
    }
    static inline std::wstring s_text;
    UINT_PTR m_timer = 0;
};

// Login at fleet scale through the program's own start-up path. The
// simulated platform runs as a process of its own with the large scenario
// (100,000 vehicles, a fix from every running vehicle every 10 s, a steady
// alarm stream) or with 20,000 of its vehicles; the bench is Norvane,
// headless: the main window made hidden, the direct login of the command
// line, then the window shown, which builds the pages and the configuration
// window with their trees. Each fleet runs in a process of its own (the
// program logs in once per process). Figures:
//   login_to_trees_ms  from the login call to every device tree filled and
//                      the window laid out (targets: 100,000 vehicles under
//                      3 s, 20,000 under 1 s); the benchmark's time;
//   expand_ms, select_ms, find_ms, tab_ms
//                      the slowest click of each kind, while the platform's
//                      streams run: from the click to its effect and layout,
//                      or the longest message the UI thread handled in the
//                      200 ms after it, whichever is longer (target 100 ms;
//                      the find's selection follows on the 100 ms timer of
//                      the tree sync, which is not counted);
//   login_cpu_ms, login_faults_k
//                      Norvane's CPU time (all threads) and its page faults
//                      (thousands) over login_to_trees_ms: steadier than the
//                      wall time on a loaded machine, and on a virtual one
//                      first touches of new memory are much of the login;
//   find_typing_ms     the keys of the find together (the popup's list is
//                      searched and filled again at each);
//   find_key_ms        the slowest of those keys (find_ms is the slower of
//                      it and the find button);
//   ui_stretch_ms      the longest the UI thread spent on one message after
//                      the login, streams and clicks included;
//   map_lag_s          the oldest fix among the marker moves that reached
//                      the live map after the first GPS interval, of those
//                      that brought their marker a newer fix (target: under
//                      the interval, 10 s); map_lag_median_s likewise;
//   map_moves          how many such moves;
//   rss_mb, peak_mb    Norvane's resident memory at the end and at most
//                      (target under 1 GB).
// A fleet whose trees are not filled within NORVANE_STARTUP_LIMIT_S seconds
// (default 600) is reported as an error.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "bench/mainwnd/SimProcess.h"
#include "dui/UIlib.h"
#include "dui/test/DuiTest.h"
#include "mainwnd/MainFrmDlg.h"
#include "mainwnd/app/KvLogIn.h"
#include "mainwnd/preview/KvPreview.h"
#include "mainwnd/preview/PreviewAlarmGPS.h"
#include "shell/SystemDep.h"
#include "shell/settings/NativeConfigFile.h"
#include "shell/login/LoginDlg.h"
#include "shell/settings/PathConfigFile.h"
#include "web/JsText.h"
#include "win/Clock.h"
#include "win/CodePage.h"
#include "win/Path.h"
#include "win/Window.h"
#include "wke/FakeWebView.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using dui::CTreeListUI;
using dui::TreeListNode;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The main window as the program makes it, with a hand-over block of this
// process and no end of the process when it goes.
class BenchMainFrm : public CMainFrmDlg {
public:
    BenchMainFrm() : CMainFrmDlg(nullptr, L"WifiLogOnInfo-bench-" + std::to_wstring(::getpid())) {}

protected:
    void EndProcess() override {}
};

// The large scenario, with `vehicles` of its vehicles.
std::string WriteScenario(const fs::path& folder, int vehicles) {
    std::ifstream in(NORVANE_RUN_DIR "/sim/large.ini");
    std::ostringstream out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("vehicles =", 0) == 0) line = "vehicles = " + std::to_string(vehicles);
        out << line << '\n';
    }
    const fs::path file = folder / "fleet.ini";
    std::ofstream(file) << out.str();
    return file.string();
}

// This process's CPU time in ms and its minor page faults so far.
std::pair<double, double> CpuAndFaults() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1000 + static_cast<double>(t.tv_usec) / 1000; };
    return {ms(u.ru_utime) + ms(u.ru_stime), static_cast<double>(u.ru_minflt)};
}

long StatusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    return 0;
}

class Run {
public:
    explicit Run(int vehicles) : vehicles_(vehicles) {}

    // Figures by name, or an error text.
    std::map<std::string, double> figures;
    std::string error;

    void Go() {
        folder_ = fs::temp_directory_path() / ("startup-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder_ / "Info");
        fs::copy(NORVANE_RUN_DIR "/GPS", folder_ / "GPS", fs::copy_options::recursive);
        if (!sim_.Start(WriteScenario(folder_, vehicles_), (folder_ / "sim.log").string())) {
            error = "the simulated platform did not start";
            return;
        }
        setenv("NORVANE_FLOW_PORT", std::to_string(sim_.Port("flow")).c_str(), 1);
        win::SetProgramFolder(win::Utf8ToWide(folder_.string()) + L"/");
        dui::CPaintManagerUI::SetResourcePath(win::Utf8ToWide(NORVANE_RUN_DIR "/").c_str());
        dui::CPaintManagerUI::SetResourceZip(L"Skin.tb");
        // The run folder's language file: one copied now would be read anew at
        // every text for its first seconds (young files are not kept parsed).
        SetLangIniPath(win::Utf8ToWide(NORVANE_RUN_DIR "/Language/SvrLanguage.ini"));
        SetLangIndex(0);
        Measure();
        if (main_ && win::IsWindow(main_->GetHWND())) delete main_;
        dui::test::PumpPending();
        sim_.Stop();
        fs::remove_all(folder_);
    }

private:
    // Handles what is queued until `done` holds or `limitMs` pass, timing
    // each message: the UI thread's longest stretch.
    bool Pump(const std::function<bool()>& done, double limitMs) {
        const auto end = Clock::now() + std::chrono::microseconds(static_cast<long long>(limitMs * 1000));
        for (;;) {
            MSG msg;
            while (win::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
                const auto start = Clock::now();
                if (!dui::CPaintManagerUI::TranslateMessage(&msg)) {
                    win::TranslateMessage(&msg);
                    win::DispatchMessage(&msg);
                }
                const double took = Ms(Clock::now() - start);
                stretch_ = std::max(stretch_, took);
                windowMax_ = std::max(windowMax_, took);
                if (done()) break;
            }
            ReadMap();
            if (done()) return true;
            if (Clock::now() >= end) return false;
            win::WaitForMessages(win::GetClock().NowMs() + 5, 5);
        }
    }
    void PumpFor(double ms) {
        Pump([] { return false; }, ms);
    }

    // The marker moves that reached the map page since the last look: the
    // age of the fixes new to their markers (a move may show a vehicle's
    // last fix again, with an alarm text: its marker is not behind). The
    // fake views load every page at once.
    void ReadMap() {
        for (wke::FakeWebView* view : views_.views) {
            view->completed = true;
            if (view->scripts.empty()) continue;
            const std::time_t now = std::time(nullptr);
            // The moves go to the page together (MoveCars) or one by one (MoveCar).
            std::vector<std::vector<std::wstring>> moves = view->CallsOf(L"MoveCar");
            for (const auto& call : view->CallsOf(L"MoveCars"))
                if (!call.empty())
                    for (auto& move : kvweb::UnpackRecords(call[0])) moves.push_back(std::move(move));
            for (const auto& move : moves) {
                // name, lat, lon, course, "YYYY-MM-DD HH:MM:SS", ...
                std::tm t{};
                if (move.size() != 9 || std::swscanf(move[4].c_str(), L"%d-%d-%d %d:%d:%d", &t.tm_year,
                                                     &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min,
                                                     &t.tm_sec) != 6)
                    continue;
                t.tm_year -= 1900;
                t.tm_mon -= 1;
                t.tm_isdst = -1;
                const std::time_t fixTime = std::mktime(&t);
                std::time_t& shown = shownFix_[move[0]];
                if (fixTime <= shown) continue;
                if (countMapLag_) {
                    const double lag = std::difftime(now, fixTime);
                    mapLag_ = std::max(mapLag_, lag);
                    ++lags_[std::clamp(static_cast<int>(lag), 0, 99)];
                    ++moves_;
                }
                shown = fixTime;
            }
            view->scripts.clear();
        }
    }

    // A click at a client point: from the input to `effect` and the layout
    // after it, less `timerMs` the program waits on purpose, or the longest
    // message of the 200 ms that follow.
    double Click(POINT pt, const std::function<bool()>& effect, double timerMs = 0, const char* what = "a click") {
        const HWND hwnd = main_->GetHWND();
        POINT screen = pt;
        win::ClientToScreen(hwnd, &screen);
        windowMax_ = 0;
        const auto start = Clock::now();
        win::InjectMouse(win::MouseAction::kMove, win::MouseButton::kNone, screen);
        win::InjectMouse(win::MouseAction::kDown, win::MouseButton::kLeft, screen);
        win::InjectMouse(win::MouseAction::kUp, win::MouseButton::kLeft, screen);
        const bool done = Pump(effect, 30000);
        Pump([] { return false; }, 1);  // the layout the change asked for
        const double latency = Ms(Clock::now() - start);
        PumpFor(200);
        if (!done && error.empty()) error = std::string(what) + " had no effect";
        return std::max(latency - timerMs, windowMax_);
    }
    double ClickNamed(const wchar_t* name, const std::function<bool()>& effect, double timerMs = 0) {
        dui::CControlUI* c = main_->m_PaintManager.FindControl(name);
        if (!c) return 0;
        const RECT rc = c->GetPos();
        return Click(POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}, effect, timerMs,
                     win::WideToUtf8(name).c_str());
    }
    // Brings the node's row into view (scrolling, not timed).
    POINT RowPoint(CTreeListUI* tree, TreeListNode* node, int x) {
        tree->EnsureVisible(tree->GetItemIndex(node->row));
        Pump([] { return false; }, 1);
        const RECT rc = node->row->GetPos();
        return POINT{rc.left + x, (rc.top + rc.bottom) / 2};
    }
    double Expand(CTreeListUI* tree, TreeListNode* node) {
        const bool want = !node->expanded;
        const POINT pt = RowPoint(tree, node, node->level * 24 + 14);
        return Click(pt, [&] { return node->expanded == want; }, 0, "an expander");
    }

    void Measure() {
        main_ = new BenchMainFrm;
        if (!main_->Create(nullptr, GetLangText(L"MainFrm_StTitle").c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                           WS_EX_WINDOWEDGE, 0, 0, 1600, 1000)) {
            main_ = nullptr;
            error = "no main window";
            return;
        }
        main_->ShowWindow(false, false);
        login_.ShowLogin(nullptr, main_, FALSE);
        LoadNativeConfigInfo(main_);
        LoadPathConfigInfo();

        const char* limitText = std::getenv("NORVANE_STARTUP_LIMIT_S");
        const double limitMs = (limitText ? std::atof(limitText) : 600) * 1000;
        const auto [cpuBefore, faultsBefore] = CpuAndFaults();
        const auto start = Clock::now();
        if (!main_->Login(L"127.0.0.1", sim_.Port("device"), L"admin", L"admin123", 0)) {
            error = "the login call failed";
            return;
        }
        if (!Pump([] { return program::LoggedIn == 1; }, limitMs)) {
            error = "not logged in within the limit";
            return;
        }
        figures["logged_in_ms"] = Ms(Clock::now() - start);
        win::ShowWindow(main_->GetHWND(), SW_SHOWMAXIMIZED);
        if (!Pump([&] { return main_->GetGpsThread() != nullptr; }, limitMs)) {
            error = "the window was not ready within the limit";
            return;
        }
        Pump([] { return false; }, 1);
        figures["login_to_trees_ms"] = Ms(Clock::now() - start);
        const auto [cpuAfter, faultsAfter] = CpuAndFaults();
        figures["login_cpu_ms"] = cpuAfter - cpuBefore;
        figures["login_faults_k"] = (faultsAfter - faultsBefore) / 1000;
        stretch_ = 0;

        // A GPS interval for every running vehicle to report, then markers
        // count: from then on each must reach the map within the interval.
        PumpFor(11000);
        countMapLag_ = true;

        CTreeListUI* tree = main_->GetMainTree();
        TreeListNode* rootRow = tree && !tree->GetRoot()->children.empty() ? tree->GetRoot()->children[0] : nullptr;
        if (!rootRow || rootRow->children.empty()) {
            error = "the main tree is empty";
            return;
        }
        // Down the first branch: company, region, depot, vehicle.
        double expand = 0, select = 0, find = 0, tab = 0;
        TreeListNode* node = rootRow->children[0];
        TreeListNode* vehicle = nullptr;
        while (node) {
            expand = std::max(expand, Expand(tree, node));
            if (node->kind == dui::TREENODE_VEHICLE || node->children.empty()) break;
            TreeListNode* next = node->children[node->children.size() / 2];
            if (next->kind == dui::TREENODE_VEHICLE) vehicle = next;
            node = next;
        }
        if (!vehicle) {
            error = "no vehicle in the first branch";
            return;
        }
        // Closing and opening a depot again.
        TreeListNode* depot = vehicle->parent;
        expand = std::max(expand, Expand(tree, depot));
        expand = std::max(expand, Expand(tree, depot));
        for (int i = 0; i < 3; ++i) {
            TreeListNode* car = depot->children[depot->children.size() * static_cast<size_t>(i + 1) / 5];
            const POINT pt = RowPoint(tree, car, car->level * 24 + 80);
            const int index = tree->GetItemIndex(car->row);
            select = std::max(select, Click(pt, [&] { return tree->GetCurSel() == index; }, 0, "a vehicle row"));
        }

        // Find: a vehicle of another branch typed into the search box, then
        // the find button.
        const TreeListNode* far = rootRow->children.back();
        while (!far->children.empty()) far = far->children.back();
        if (far->kind == dui::TREENODE_CHANNEL) far = far->parent;
        const std::wstring name = far->text;
        ClickNamed(L"Mainfrm_Edit_Search", [] { return true; });
        double typing = 0, slowestKey = 0;
        for (wchar_t ch : name) {
            windowMax_ = 0;
            const auto typed = Clock::now();
            dui::test::Type(main_->m_PaintManager, std::wstring(1, ch));
            Pump([] { return false; }, 1);
            const double key = std::max(Ms(Clock::now() - typed), windowMax_);
            slowestKey = std::max(slowestKey, key);
            typing += key;
        }
        find = slowestKey;
        figures["find_typing_ms"] = typing;
        figures["find_key_ms"] = slowestKey;
        find = std::max(find, ClickNamed(
                                  L"Mainfrm_BtPicFind",
                                  [&] {
                                      const TreeListNode* n = CTreeListUI::NodeOf(tree->GetItemAt(tree->GetCurSel()));
                                      return n && n->text == name;
                                  },
                                  100));

        // The alarm panels' tabs and the pages.
        for (const wchar_t* option :
             {L"Preview_BtAlarmGPS", L"Preview_BtAlarmOther", L"Preview_BtAlarmOnOffLine", L"Preview_BtAlarmGPS",
              L"Preview_BtAlarmExigence", L"Preview_BtAlarmGPS"}) {
            auto* o = static_cast<dui::COptionUI*>(main_->m_PaintManager.FindControl(option));
            if (o && o->IsVisible()) tab = std::max(tab, ClickNamed(option, [o] { return o->IsSelected(); }));
        }
        for (const wchar_t* page : {L"Preview_BtSearch", L"Preview_BtPreview", L"Preview_BtRegion",
                                    L"Preview_BtPreview"}) {
            auto* o = static_cast<dui::COptionUI*>(main_->m_PaintManager.FindControl(page));
            if (o && o->IsVisible()) tab = std::max(tab, ClickNamed(page, [o] { return o->IsSelected(); }));
        }
        // The streams go on a little longer.
        PumpFor(5000);

        figures["expand_ms"] = expand;
        figures["select_ms"] = select;
        figures["find_ms"] = find;
        figures["tab_ms"] = tab;
        figures["ui_stretch_ms"] = stretch_;
        figures["map_lag_s"] = mapLag_;
        figures["map_moves"] = static_cast<double>(moves_);
        long seen = 0;
        for (int i = 0; i < 100; ++i)
            if ((seen += lags_[i]) * 2 >= moves_) {
                figures["map_lag_median_s"] = i;
                break;
            }
        CPreviewAlarmGPS* gps = main_->GetPreview() ? main_->GetPreview()->GetGpsPanel() : nullptr;
        figures["gps_rows"] = gps ? gps->GetRowCount() : -1;
        figures["rss_mb"] = static_cast<double>(StatusKb("VmRSS:")) / 1024;
        figures["peak_mb"] = static_cast<double>(StatusKb("VmHWM:")) / 1024;
    }

    int vehicles_;
    fs::path folder_;
    SimProcess sim_;
    wke::FakeViews views_;
    CKvLogIn login_;
    BenchMainFrm* main_ = nullptr;
    double stretch_ = 0, windowMax_ = 0, mapLag_ = 0;
    // The time of the fix each marker shows.
    std::unordered_map<std::wstring, std::time_t> shownFix_;
    long moves_ = 0;
    long lags_[100] = {};
    bool countMapLag_ = false;
};

// Runs one fleet in a child process; its figures come back as text lines.
void BM_LoginAtFleetScale(benchmark::State& state) {
    for (auto _ : state) {
        int fds[2];
        if (::pipe(fds) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(fds[0]);
            Run run(static_cast<int>(state.range(0)));
            run.Go();
            std::string text = run.error.empty() ? "" : "error " + run.error + "\n";
            for (const auto& [key, value] : run.figures) text += key + " " + std::to_string(value) + "\n";
            (void)!::write(fds[1], text.data(), text.size());
            ::_exit(0);
        }
        ::close(fds[1]);
        std::string text;
        char buf[4096];
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
        ::close(fds[0]);
        ::waitpid(child, nullptr, 0);
        std::istringstream lines(text);
        std::string key;
        double loginMs = 0;
        while (lines >> key) {
            if (key == "error") {
                std::string rest;
                std::getline(lines, rest);
                state.SkipWithError(("error:" + rest).c_str());
                return;
            }
            double value = 0;
            lines >> value;
            state.counters[key] = value;
            if (key == "login_to_trees_ms") loginMs = value;
        }
        if (text.empty()) {
            state.SkipWithError("the run ended without figures");
            return;
        }
        state.SetIterationTime(loginMs / 1000);
    }
}
BENCHMARK(BM_LoginAtFleetScale)->Arg(20000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

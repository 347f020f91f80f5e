// The alarm linkage without its window: the rules file, the alarm entry with
// its actions and the workers' cycles on a manual clock, and the matrix's
// click and drag selection.
#include <gtest/gtest.h>

#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "devconfig/AlarmLinkage.h"
#include "devconfig/AlarmLinkageHost.h"
#include "devconfig/AlarmLinkageRules.h"
#include "devconfig/Linkage.h"
#include "media/SoundOut.h"
#include "shell/SystemDep.h"
#include "win/Clock.h"
#include "win/CodePage.h"
#include "win/Path.h"

namespace fs = std::filesystem;

namespace {

// Records what the linkage asks of the main window; the posted operations
// wait until the test hands them to the page, as the UI thread would.
class FakeHost : public IAlarmLinkageHost {
public:
    void PrepareAlarmLinkFolder(const std::wstring& deviceId, int mask) override {
        snapshots.push_back(deviceId + L"/" + std::to_wstring(mask));
    }
    void StartAlarmRecord(const std::wstring& deviceId, const std::wstring& vehicle) override {
        recordsStarted.push_back(vehicle);
        if (page)
            for (int i = 0; i < 2; ++i) page->AddRecordChannel(i, vehicle, deviceId + L"-" + std::to_wstring(i) + L".ifv");
    }
    void StopAlarmRecord(const std::wstring&, const std::wstring& path) override { recordsStopped.push_back(path); }
    void SetCarIcon(const std::wstring& vehicle, int restore) override {
        icons.push_back(vehicle + (restore ? L":up" : L":phase"));
    }
    void PostAlarmLinkage(int operation, const std::wstring& vehicle) override { posted.emplace_back(operation, vehicle); }

    // The main window's handling of the posted operations.
    void Deliver() {
        for (const auto& [op, name] : posted) {
            if (op <= kLinkageStopFlash) page->OnTodo(op, name);
            else if (op == kLinkageFlashTick) page->FlashTick();
            else labelShown = op == kLinkageShowLabel;
        }
        posted.clear();
    }

    CAlarmLinkage* page = nullptr;
    std::vector<std::wstring> snapshots, recordsStarted, recordsStopped, icons;
    std::vector<std::pair<int, std::wstring>> posted;
    bool labelShown = false;
};

// Seconds since 1970 of today's local time of day h:m:s.
std::int64_t LocalToday(int h, int m, int s) {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    t.tm_hour = h;
    t.tm_min = m;
    t.tm_sec = s;
    t.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&t));
}

class AlarmLinkageTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("linkage-" + std::to_string(::getpid()));
        fs::create_directories(folder / "Info");
        win::SetProgramFolder(win::Utf8ToWide(folder.string()) + L"/");
        win::SetClock(&clock);
        sound = std::make_shared<media::SoundCapture>();
        media::SetSoundSinkFactory([this] { return std::make_unique<media::CaptureSoundSink>(sound); });
        page = std::make_unique<CAlarmLinkage>(L"AlarmLinkage.xml", nullptr, nullptr);
        page->DriveWorkersByHand();
        host.page = page.get();
        page->SetHost(&host);
        page->TodoThread().SetCallback(&CAlarmLinkage::TodoCallback, page.get());
    }
    void TearDown() override {
        page.reset();
        media::SetSoundSinkFactory({});
        win::SetClock(nullptr);
        fs::remove_all(folder);
    }
    // A rules file for `name` with the cells on, read by the page.
    void UseRules(const std::wstring& name, std::initializer_list<std::pair<int, int>> on, TimeOfDay start,
                  TimeOfDay end, int soundSeconds = 30, int recordSeconds = 30) {
        LinkageCells cells{};
        for (auto [c, r] : on) cells[static_cast<size_t>(c * 10 + r)] = 1;
        LinkageRuleTable rules;
        rules[name] = AlarmLinkageRule{ColumnTextsOf(cells), start, end};
        ASSERT_TRUE(WriteAlarmLinkageFile(page->RulesPath(), rules, start, end, soundSeconds, recordSeconds));
        ASSERT_TRUE(page->ReadConfig());
        page->ApplyDurations();
    }
    // One cycle of each worker at the clock's time, then the UI thread's part.
    void Cycle() {
        page->TodoThread().Cycle();
        page->SoundThread().Cycle(page.get());
        page->FlashThread().Cycle(page.get());
        host.Deliver();
    }
    void AdvanceSeconds(int seconds) { clock.Advance(static_cast<std::uint64_t>(seconds) * 1000); }

    fs::path folder;
    win::ManualClock clock;
    std::shared_ptr<media::SoundCapture> sound;
    FakeHost host;
    std::unique_ptr<CAlarmLinkage> page;
};

TEST_F(AlarmLinkageTest, SpeedAlarmInsideTheWindowSoundsFlashesAndRecordsForTheirTimes) {
    // Speed alarm (linkage type 1): sound, recording and flashing on; sound
    // and flashing for 20 s, recording for 40 s.
    UseRules(L"Bus 12", {{1, 1}, {3, 1}, {4, 1}}, {8, 0, 0}, {18, 0, 0}, 20, 40);
    clock.SetUnixSeconds(LocalToday(12, 0, 0));
    page->OnAlarm(L"10001", L"Bus 12", 2, 14, 1);

    EXPECT_EQ(page->SoundSet().count(L"Bus 12"), 1u);
    EXPECT_EQ(host.recordsStarted, std::vector<std::wstring>{L"Bus 12"});
    std::set<int> active;
    ASSERT_TRUE(page->ActiveAlarmsOf(L"Bus 12", active));
    EXPECT_EQ(active, std::set<int>{1});

    Cycle();
    EXPECT_TRUE(host.labelShown);
    EXPECT_EQ(sound->opens, 1);  // the alarm sound plays
    EXPECT_EQ(host.icons, std::vector<std::wstring>{L"Bus 12:phase"});

    AdvanceSeconds(19);
    Cycle();
    EXPECT_EQ(sound->opens, 2);  // started again every second while it lasts
    EXPECT_FALSE(page->SoundSet().empty());

    AdvanceSeconds(1);  // 20 s: sound off first, the flash timer waits a cycle
    Cycle();
    EXPECT_TRUE(page->SoundSet().empty());
    EXPECT_FALSE(page->FlashSet().empty());
    Cycle();
    EXPECT_FALSE(host.labelShown);
    EXPECT_TRUE(page->FlashSet().empty());
    EXPECT_EQ(host.icons.back(), L"Bus 12:up");
    EXPECT_TRUE(host.recordsStopped.empty());

    AdvanceSeconds(20);  // 40 s: the linked recording ends, every channel
    Cycle();
    EXPECT_EQ(host.recordsStopped, (std::vector<std::wstring>{L"10001-0.ifv", L"10001-1.ifv"}));
    EXPECT_EQ(host.recordsStarted.size(), 1u);
}

TEST_F(AlarmLinkageTest, AlarmsOutsideTheWindowUnmappedOrEndedActAsTheRulesSay) {
    UseRules(L"Bus 12", {{1, 1}, {2, 5}, {3, 1}, {4, 1}}, {8, 0, 0}, {18, 0, 0});
    clock.SetUnixSeconds(LocalToday(7, 59, 59));
    page->OnAlarm(L"10001", L"Bus 12", 4, 14, 1);
    EXPECT_TRUE(page->SoundSet().empty());
    EXPECT_TRUE(host.recordsStarted.empty());

    clock.SetUnixSeconds(LocalToday(18, 0, 0));  // the window's ends are included
    page->OnAlarm(L"10001", L"Bus 12", 4, 19, 1);  // emergency: snapshot of four channels
    EXPECT_EQ(host.snapshots, std::vector<std::wstring>{L"10001/15"});
    // Every channel up to the 16 the control's mask holds; none for none.
    const std::pair<int, int> masks[] = {{0, 0}, {15, 0x7FFF}, {16, 0xFFFF}, {20, 0xFFFF}};
    for (const auto& [channels, mask] : masks) {
        host.snapshots.clear();
        page->OnAlarm(L"10001", L"Bus 12", channels, 19, 1);
        EXPECT_EQ(host.snapshots, std::vector<std::wstring>{L"10001/" + std::to_wstring(mask)}) << channels;
    }

    clock.SetUnixSeconds(LocalToday(12, 0, 0));
    page->OnAlarm(L"10001", L"Bus 12", 4, 21, 1);  // type 21 has no linkage type
    page->OnAlarm(L"10001", L"Other", 4, 14, 1);   // no rule
    EXPECT_TRUE(page->SoundSet().empty());
    page->OnAlarm(L"10001", L"Bus 12", 4, 14, 1);
    AdvanceSeconds(20);
    page->OnAlarm(L"10001", L"Bus 12", 4, 14, 1);  // the running recording goes on
    EXPECT_EQ(host.recordsStarted.size(), 1u);
    page->OnAlarm(L"10001", L"Bus 12", 4, 14, 2);  // ended: the sound stops at once, nothing else
    EXPECT_TRUE(page->SoundSet().empty());
    EXPECT_FALSE(page->FlashSet().empty());
    std::set<int> active;
    ASSERT_TRUE(page->ActiveAlarmsOf(L"Bus 12", active));
    EXPECT_EQ(active, std::set<int>{5});  // the emergency alarm is still raised
    AdvanceSeconds(30);  // 30 s after the second raised alarm
    Cycle();  // the sound timer's cycle
    EXPECT_TRUE(host.recordsStopped.empty());
    Cycle();
    EXPECT_EQ(host.recordsStopped.size(), 2u);

    // The operator's stop: sound in the next cycle, flashing in the one after.
    page->OnAlarm(L"10001", L"Bus 12", 4, 14, 1);
    page->RequestStopActions();
    Cycle();
    EXPECT_TRUE(page->SoundSet().empty());
    EXPECT_FALSE(page->FlashSet().empty());
    Cycle();
    EXPECT_TRUE(page->FlashSet().empty());
}

TEST_F(AlarmLinkageTest, RulesFileRoundTripsByteForByteInCodePage936) {
    // A vehicle name with Chinese characters, stored in code page 936.
    const std::wstring name = L"\u7ca4B12345";
    UseRules(name, {{1, 1}, {4, 6}, {5, 9}}, {8, 30, 0}, {17, 45, 10}, 120, 600);
    std::ifstream in(win::MapPath(page->RulesPath()), std::ios::binary);
    std::stringstream first;
    first << in.rdbuf();
    EXPECT_NE(first.str().find("CarNo=\"\xd4\xc1" "B12345\""), std::string::npos) << first.str();
    EXPECT_NE(first.str().find("<alarmType1 alarmType=\"0100000000\""), std::string::npos) << first.str();

    AlarmLinkageFile file;
    ASSERT_TRUE(ReadAlarmLinkageFile(page->RulesPath(), file));
    ASSERT_EQ(file.rules.count(name), 1u);  // the name matches after reading
    EXPECT_EQ(file.soundSeconds, 120);
    EXPECT_EQ(file.recordSeconds, 600);
    const AlarmLinkageRule& rule = file.rules.at(name);
    EXPECT_EQ(FormatAlarmLinkageText(file.rules, rule.start, rule.end, file.soundSeconds, file.recordSeconds),
              first.str());
    EXPECT_EQ(file.active.at(name).actions.at(6), std::set<int>{4});
    EXPECT_EQ(file.active.at(name).actions.at(9), std::set<int>{kActionMapLabel});  // kept, sets nothing off
    EXPECT_EQ(file.active.at(name).actions.at(1), std::set<int>{1});

    // The rules act on an alarm of that vehicle.
    clock.SetUnixSeconds(LocalToday(9, 0, 0));
    page->OnAlarm(L"1", name, 1, 14, 1);
    EXPECT_EQ(page->SoundSet().count(name), 1u);
}

TEST_F(AlarmLinkageTest, ReaderRulesAndAFailedWriteIsReported) {
    AlarmLinkageFile file;
    // Column 0 and the first character never act; two elements of one name
    // merge their actions and keep the first window; no column elements at all.
    ASSERT_TRUE(ParseAlarmLinkageText(
        "<AlarmLinkage><Info CarNo=\"A\" Hour=\"8\" HourEnd=\"9\"><c alarmType=\"0100000000\"/>"
        "<c alarmType=\"1000000000\"/><c alarmType=\"0010000000\"/></Info>"
        "<Info CarNo=\"A\" Hour=\"1\" HourEnd=\"2\" iRecordTimelen=\"77\"><c/><c alarmType=\"0000000001\"/></Info>"
        "<Info CarNo=\"B\" Hour=\"25\"><c/><c alarmType=\"0100000000\"/></Info>"
        "<Info CarNo=\"C\"/></AlarmLinkage>",
        file));
    EXPECT_EQ(file.active.at(L"A").start.hour, 8);
    EXPECT_EQ(file.active.at(L"A").actions.count(1), 0u);  // column 0 never acts
    EXPECT_EQ(file.active.at(L"A").actions.at(2), std::set<int>{2});
    EXPECT_EQ(file.active.at(L"A").actions.at(9), std::set<int>{1});
    EXPECT_EQ(file.rules.at(L"A").start.hour, 8);
    EXPECT_EQ(file.rules.count(L"B"), 0u);  // an hour out of range: left out
    EXPECT_TRUE(file.rules.at(L"C").columns.empty());
    EXPECT_EQ(file.recordSeconds, 30);  // the last vehicle element decides
    EXPECT_FALSE(ParseAlarmLinkageText("not xml", file));
    EXPECT_TRUE(file.rules.empty());

    // A rules file that cannot be written (its folder is gone): false, and
    // the rules in force are those read back, not the ones asked for.
    UseRules(L"Bus 1", {{1, 1}}, {0, 0, 0}, {23, 59, 59});
    page->SetRulesPath(win::Utf8ToWide((folder / "gone" / "AlarmLinkageConfigInfo.dat").string()));
    EXPECT_FALSE(page->WriteConfig({L"Bus 2"}));
    clock.SetUnixSeconds(LocalToday(12, 0, 0));
    page->OnAlarm(L"2", L"Bus 2", 1, 14, 1);
    EXPECT_TRUE(page->SoundSet().empty());
}

TEST(LinkageMatrixTest, ClicksAndDragsToggleDataCellsOnly) {
    CLinkage m;
    m.SetColumnCount(6);
    m.SetRowCount(10);
    m.SetClientSize(605, 300);  // cells of 100 x 30, a 5-pixel strip at the right
    EXPECT_EQ(m.CellWidth(), 100);
    auto cell = [&m](int c, int r) { return m.GetCells()[static_cast<size_t>(c * 10 + r)]; };
    auto click = [&m](POINT p) {
        m.OnLButtonDown(p);
        m.OnLButtonUp(p);
    };
    auto drag = [&m](POINT from, POINT to) {
        m.OnLButtonDown(from);
        m.OnMouseMove(to);
        m.OnLButtonUp(to);
    };
    auto onCount = [&m] {
        int n = 0;
        for (int v : m.GetCells()) n += v;
        return n;
    };

    click({150, 45});
    EXPECT_EQ(cell(1, 1), 1);
    click({150, 45});
    EXPECT_EQ(cell(1, 1), 0);
    click({50, 45});    // caption column
    click({150, 15});   // caption row
    click({200, 45});   // grid line
    click({602, 45});   // the white strip
    EXPECT_EQ(onCount(), 0);

    drag({150, 45}, {350, 135});  // (1,1) to (3,4): twelve cells
    EXPECT_EQ(onCount(), 12);
    EXPECT_EQ(cell(3, 4), 1);
    EXPECT_EQ(cell(4, 4), 0);
    drag({350, 135}, {150, 45});  // the same rectangle backwards: all off again
    EXPECT_EQ(onCount(), 0);

    drag({250, 75}, {20, 5});  // into the captions: only data cells, from (1,1)
    EXPECT_EQ(onCount(), 4);
    EXPECT_EQ(cell(1, 1), 1);
    EXPECT_EQ(cell(2, 2), 1);
    drag({20, 5}, {250, 75});  // a band that starts outside the data cells
    EXPECT_EQ(onCount(), 4);
    m.OnLButtonUp({150, 45});  // a release without a press
    EXPECT_EQ(onCount(), 4);

    LinkageCells set{};
    set[59] = 1;
    m.SetCells(set);
    EXPECT_EQ(m.GetCells(), set);
}

}  // namespace

// What the selected pane writes: a local recording that KvPlay's .ifv reader
// opens with as many pictures as its length holds, snapshots as JPEG and
// BMP of the pane's picture, and remote pictures of a device's channels
// saved into a folder, and linked recordings of a channel without a pane.
// Paths must be absolute.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "MediaTestSupport.h"
#include "SimHarness.h"
#include "media/H264Decoder.h"
#include "media/ifv/custommp4.h"
#include "tests/platform/office/TempDir.h"
#include "win/CodePage.h"

using namespace dravlink;
using dravtest::LoggedIn;
using dravtest::T;
using dravtest::WaitUntil;
namespace fs = std::filesystem;

namespace {

std::wstring W(const std::string& s) { return win::Utf8ToWide(s); }

std::vector<std::uint8_t> Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PaneFilesTest : public LoggedIn {
protected:
    void OpenInPane(int pane, const std::wstring& device, int channel) {
        control.Invoke(disp::CurWnd, InvokeKind::PropertyPut, {Value::Short(static_cast<std::int16_t>(pane))});
        ASSERT_EQ(Call(disp::OpenVideo, {T(device), Value::Short(static_cast<std::int16_t>(channel))}).i, 0);
        ASSERT_TRUE(WaitUntil([&] { return control.PaneStats(pane).decoded >= 3; }));
    }
    std::wstring Info(int pane) { return Call(disp::GetWndInfo, {Value::Long(pane)}).s; }
    int RecordStates() {
        int n = 0;
        for (const auto& r : sink.All()) n += r.id == ev::RecordState;
        return n;
    }
    TempDir dir;
};

TEST_F(PaneFilesTest, RecordingGivesAnIfvWithAFrameForEveryTenthOfASecond) {
    OpenInPane(1, L"D002", 2);
    EXPECT_EQ(Call(disp::StartRecord, {T(L"bus02\\rec.ifv")}).i, -1);  // not absolute
    EXPECT_EQ(Call(disp::StartRecord, {T(L"")}).i, -1);
    const std::string path = dir.File("D002_chn03.ifv");
    ASSERT_EQ(Call(disp::StartRecord, {T(W(path))}).i, 0);
    // The host hears of the pane's new record state.
    const dravtest::Received started = sink.WaitFor(ev::RecordState);
    ASSERT_EQ(started.id, ev::RecordState);
    EXPECT_EQ(started.args[0].i, 1);
    EXPECT_NE(Info(1).find(L"&RECSTATE:1&"), std::wstring::npos);
    const auto before = control.PaneStats(1).decoded;
    ASSERT_TRUE(WaitUntil([&] { return control.PaneStats(1).decoded >= before + 25; }));
    Call(disp::StopRecord);
    EXPECT_TRUE(WaitUntil([&] { return RecordStates() == 2; }));
    EXPECT_NE(Info(1).find(L"&RECSTATE:0&"), std::wstring::npos);

    custommp4_t* r = custommp4_open(path.c_str(), CUSTOMMP4_READ, 0);
    ASSERT_NE(r, nullptr);
    const std::uint32_t frames = custommp4_video_frame_count(r);
    const std::uint32_t lengthMs = custommp4_get_duration(r);
    EXPECT_GE(frames, 25u);
    // 10 pictures a second: one at the start and one for every 100 ms after it.
    EXPECT_NEAR(static_cast<double>(frames), lengthMs / 100.0 + 1, 2.0) << lengthMs;
    EXPECT_EQ(custommp4_video_width(r), 352);
    EXPECT_EQ(custommp4_video_height(r), 288);
    EXPECT_FLOAT_EQ(custommp4_video_frame_rate(r), 10.0f);
    // The sound went in too, a voice frame for every 40 ms.
    EXPECT_EQ(custommp4_has_audio(r), 1);
    EXPECT_NEAR(static_cast<double>(custommp4_audio_frame_count(r)), lengthMs / 40.0, 4.0);
    // Every picture decodes, from the key frame the file starts with.
    media::H264Decoder decoder;
    std::vector<std::uint8_t> buffer(1 << 20);
    std::uint32_t stamp = 0, interval = 0, decodedFrames = 0;
    std::uint8_t type = 0;
    bool first = true;
    while (int n = custommp4_read_video_frame(r, buffer.data(), static_cast<std::uint32_t>(buffer.size()), &stamp,
                                              &interval, &type)) {
        if (first) {
            EXPECT_EQ(type, 3);
        }
        first = false;
        media::Picture p;
        decodedFrames += decoder.DecodeAccessUnit(buffer.data(), static_cast<std::size_t>(n), p) ? 1 : 0;
    }
    EXPECT_EQ(decodedFrames, frames);
    custommp4_close(r);

    // Closing a recording pane ends its recording, and the host hears of it.
    ASSERT_EQ(Call(disp::StartRecord, {T(W(dir.File("second.ifv")))}).i, 0);
    ASSERT_TRUE(WaitUntil([&] { return RecordStates() == 3; }));
    Call(disp::CloseWnd, {Value::Short(1)});
    EXPECT_TRUE(WaitUntil([&] { return RecordStates() == 4; }));
    r = custommp4_open(dir.File("second.ifv").c_str(), CUSTOMMP4_READ, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_GE(custommp4_video_frame_count(r), 1u);
    custommp4_close(r);
    // An empty pane records nothing.
    EXPECT_EQ(Call(disp::StartRecord, {T(W(dir.File("none.ifv")))}).i, -1);
    EXPECT_FALSE(fs::exists(dir.File("none.ifv")));
}

TEST_F(PaneFilesTest, SnapshotsAreThePanesPictureAsJpegOrBmp) {
    OpenInPane(0, L"D003", 1);
    const std::string jpg = dir.File("bus07_20150309_080502_02_11352.1234_2232.5678_37.040001.jpg");
    ASSERT_EQ(Call(disp::Snapshot, {T(W(jpg))}).i, 0);
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgb;
    ASSERT_TRUE(dravtest::ReadJpeg(jpg, w, h, rgb));
    EXPECT_EQ(w, 352);
    EXPECT_EQ(h, 288);
    const auto marker = dravtest::RgbAt(rgb, w, w / 2, sim::device::LiveMarkerRows(h) / 2);
    EXPECT_TRUE(dravtest::Near(marker, sim::device::LiveMarkerColour("D003", 1))) << dravtest::Show(marker);

    const std::string bmp = dir.File("shot.BMP");
    ASSERT_EQ(Call(disp::Snapshot, {T(W(bmp))}).i, 0);
    const auto b = Slurp(bmp);
    ASSERT_GE(b.size(), 54u);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    auto le32 = [&](int at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24; };
    EXPECT_EQ(le32(18), 352);
    EXPECT_EQ(le32(22), 288);
    EXPECT_EQ(b[28], 24);
    EXPECT_EQ(b.size(), 54u + 352u * 3 * 288);

    EXPECT_EQ(Call(disp::Snapshot, {T(L"shot.jpg")}).i, -1);                       // not absolute
    EXPECT_EQ(Call(disp::Snapshot, {T(W(dir.File("no/such/folder/x.jpg")))}).i, -1);  // cannot be written
    control.Invoke(disp::CurWnd, InvokeKind::PropertyPut, {Value::Short(3)});
    EXPECT_EQ(Call(disp::Snapshot, {T(W(dir.File("empty.jpg")))}).i, -1);           // an empty pane
}

TEST_F(PaneFilesTest, RemotePicturesOfTheMaskedChannelsLandInTheFolder) {
    const std::string folder = dir.File("PictureFile/RemoteSnap");  // not there yet
    auto pictures = [&](const std::string& device) {
        std::vector<std::string> names;
        if (!fs::exists(folder)) return names;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().filename().string().rfind(device + "_", 0) == 0) names.push_back(e.path().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    ASSERT_EQ(Call(disp::CaptureToFolder, {T(L"D001"), T(W(folder) + L"\\"), Value::Short(0x0F)}).i, 0);
    ASSERT_EQ(Call(disp::CaptureToFolder, {T(L"D002"), T(W(folder)), Value::Short(-1)}).i, 0);
    const auto d1 = pictures("D001"), d2 = pictures("D002");
    ASSERT_EQ(d1.size(), 4u);
    ASSERT_EQ(d2.size(), 8u);  // -1: every channel of the 8-channel device
    EXPECT_NE(d1[3].find("_04.jpg"), std::string::npos);
    for (int ch = 0; ch < 8; ++ch) {
        int w = 0, h = 0;
        std::vector<std::uint8_t> rgb;
        ASSERT_TRUE(dravtest::ReadJpeg(d2[ch], w, h, rgb));
        EXPECT_EQ(w, 352);
        EXPECT_TRUE(dravtest::Near(dravtest::RgbAt(rgb, w, w / 2, sim::device::LiveMarkerRows(h) / 2),
                                   sim::device::LiveMarkerColour("D002", ch)))
            << ch;
    }
    EXPECT_EQ(Call(disp::CaptureToFolder, {T(L"D002"), T(L"RemoteSnap"), Value::Short(-1)}).i, -1);
    EXPECT_EQ(Call(disp::CaptureToFolder, {T(L"D004"), T(W(folder)), Value::Short(-1)}).i, 3);  // offline
    EXPECT_EQ(Call(disp::CaptureToFolder, {T(L"D001"), T(W(folder)), Value::Short(0x30)}).i, 4);  // no such channel
}

// The names of remote pictures, snapshots and recordings are predictable: a
// symbolic link planted under one is replaced by the new file, and the file
// it points to is left untouched.
TEST_F(PaneFilesTest, LinksPlantedUnderTheNextNamesAreNotWrittenThrough) {
    const std::string victim = dir.File("victim.txt");
    std::ofstream(victim) << "keep me";
    const std::string folder = dir.File("RemoteSnap");
    fs::create_directories(folder);
    // Every name the next capture of channel 1 may take, one per second.
    std::vector<std::string> captures;
    const std::time_t now = std::time(nullptr);
    for (std::time_t t = now - 1; t <= now + 30; ++t) {
        std::tm tm{};
        localtime_r(&t, &tm);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &tm);
        captures.push_back(folder + "/D001_" + stamp + "_01.jpg");
        fs::create_symlink(victim, captures.back());
    }
    ASSERT_EQ(Call(disp::CaptureToFolder, {T(L"D001"), T(W(folder)), Value::Short(0x01)}).i, 0);
    int pictures = 0;
    for (const std::string& name : captures) {
        if (fs::is_symlink(name)) continue;
        ++pictures;
        int w = 0, h = 0;
        std::vector<std::uint8_t> rgb;
        EXPECT_TRUE(dravtest::ReadJpeg(name, w, h, rgb)) << name;
    }
    EXPECT_EQ(pictures, 1);

    OpenInPane(0, L"D003", 1);
    const std::string snapshot = dir.File("shot.jpg"), bmp = dir.File("shot.bmp"), record = dir.File("rec.ifv");
    for (const std::string& name : {snapshot, bmp, record}) fs::create_symlink(victim, name);
    ASSERT_EQ(Call(disp::Snapshot, {T(W(snapshot))}).i, 0);
    ASSERT_EQ(Call(disp::Snapshot, {T(W(bmp))}).i, 0);
    ASSERT_EQ(Call(disp::StartRecord, {T(W(record))}).i, 0);
    Call(disp::StopRecord);
    for (const std::string& name : {snapshot, bmp, record}) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(name))) << name;
        EXPECT_GT(fs::file_size(name), 0u) << name;
    }
    EXPECT_EQ(Slurp(victim), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
    // Nothing of the fresh files is left beside them.
    for (const auto& e : fs::directory_iterator(dir.Path()))
        EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

// The remote-snapshot worker calls from its own thread while the host's
// thread opens and closes video.
TEST_F(PaneFilesTest, RemotePicturesFromAWorkerWhileVideoRuns) {
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(dravtest::Call(control, disp::CaptureToFolder, {T(L"D003"), T(W(dir.Path())), Value::Short(3)}).i,
                      0);
    });
    OpenInPane(0, L"D001", 0);
    Call(disp::CloseWnd, {Value::Short(0)});
    worker.join();
}

}  // namespace

// A linked recording writes a channel's live stream into a new .ifv file
// without a pane; it refuses paths that are not absolute or that name an
// existing file or link, and a second recording into the same path.
TEST_F(PaneFilesTest, LinkedRecordingWritesAChannelWithoutAPaneIntoANewFileOnly) {
    const std::string path = dir.File("D002_link_02.ifv");
    const std::string existing = dir.File("existing.ifv");
    std::ofstream(existing) << "kept";
    fs::create_symlink(existing, dir.File("link.ifv"));
    for (const std::wstring& bad : {std::wstring(L"rel\\a.ifv"), std::wstring(), W(existing), W(dir.File("link.ifv"))})
        EXPECT_EQ(Call(disp::StartAlarmRecord, {T(L"D002"), Value::Short(1), T(bad)}).i, -1) << win::WideToUtf8(bad);
    EXPECT_EQ(Slurp(existing).size(), 4u);
    EXPECT_NE(Call(disp::StartAlarmRecord, {T(L"D002"), Value::Short(99), T(W(dir.File("none.ifv")))}).i, 0);
    EXPECT_FALSE(fs::exists(dir.File("none.ifv")));

    ASSERT_EQ(Call(disp::StartAlarmRecord, {T(L"D002"), Value::Short(1), T(W(path))}).i, 0);
    EXPECT_EQ(Call(disp::StartAlarmRecord, {T(L"D002"), Value::Short(1), T(W(path))}).i, -1);
    EXPECT_EQ(sim.RunningLiveStreams(), 1);
    for (int pane = 0; pane < 4; ++pane) EXPECT_EQ(Info(pane).find(L"PLAYSOURCE:1&"), std::wstring::npos) << pane;
    const std::uint64_t from = sim.LiveStats("D002", 1).encoded;
    ASSERT_TRUE(WaitUntil([&] { return sim.LiveStats("D002", 1).encoded >= from + 20; }));
    Call(disp::StopAlarmRecord, {T(W(dir.File("unknown.ifv")))});  // nothing to stop
    EXPECT_EQ(sim.RunningLiveStreams(), 1);
    Call(disp::StopAlarmRecord, {T(W(path))});
    EXPECT_TRUE(WaitUntil([&] { return sim.RunningLiveStreams() == 0; }));

    custommp4_t* r = custommp4_open(path.c_str(), CUSTOMMP4_READ, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_GT(custommp4_video_frame_count(r), 5u);
    custommp4_destroy(r);
}

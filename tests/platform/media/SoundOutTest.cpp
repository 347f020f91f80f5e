// The real sound output on a machine without a sound device: sounds go to a
// silent output, said in one line on stderr for the whole process, with none
// of the sound drivers' own errors.
#include <gtest/gtest.h>

#include <glob.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "media/SoundOut.h"

namespace {

bool SoundCardPresent() {
    glob_t cards{};
    const bool found = ::glob("/dev/snd/pcmC*D*p", 0, nullptr, &cards) == 0 && cards.gl_pathc > 0;
    ::globfree(&cards);
    return found;
}

}  // namespace

TEST(SoundOutTest, WithoutASoundDeviceSoundsPlaySilentlyWithOneLine) {
    if (SoundCardPresent()) GTEST_SKIP() << "this machine has a sound card";
    // No sound server either: a runtime folder of our own, no server named.
    const std::filesystem::path runtime =
        std::filesystem::temp_directory_path() / ("soundout-" + std::to_string(::getpid()));
    std::filesystem::create_directories(runtime);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    unsetenv("PULSE_SERVER");
    unsetenv("SDL_AUDIODRIVER");

    // Catch stderr in a file while the sinks open.
    const std::string errPath = (runtime / "stderr.txt").string();
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    FILE* err = std::fopen(errPath.c_str(), "w");
    ASSERT_TRUE(err);
    ::dup2(::fileno(err), STDERR_FILENO);
    bool opened[3] = {};
    for (bool& open : opened) {
        auto sink = media::CreateSoundSink();
        open = sink->Open(16, 8000);
        const std::uint8_t silence[320] = {};
        sink->Push(silence, sizeof silence);
        sink->Close();
    }
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::fclose(err);

    std::ostringstream text;
    text << std::ifstream(errPath).rdbuf();
    const std::string said = text.str();
    std::filesystem::remove_all(runtime);
    for (bool open : opened) EXPECT_TRUE(open) << "a sink did not open on the silent output";
    EXPECT_EQ(said.find("ALSA"), std::string::npos) << said;
    size_t lines = 0;
    for (char c : said) lines += c == '\n';
    EXPECT_EQ(lines, 1u) << said;
    EXPECT_NE(said.find("No sound output"), std::string::npos) << said;
}

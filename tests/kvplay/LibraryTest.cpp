// The shared library as a host loads it: every name of the interface and
// nothing else.
#include <dlfcn.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Holds the loaded library for one test. RTLD_NOW resolves undefined functions at load time, so a
// missing dependency shows up as a null handle. RTLD_LOCAL keeps the names out of the global
// scope, so lookups have to go through this handle.
struct Library {
    void* handle;
    // NODELETE: the libraries beneath keep process-lifetime allocations that
    // would read as leaks once unmapped.
    Library() : handle(dlopen(KVPLAY_LIBRARY, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {}
    ~Library() {
        // A failed dlopen leaves the handle null, and then there is nothing to close.
        if (handle) dlclose(handle);
    }
};

TEST(KvPlayLibrary, ExportsTheInterfaceByName) {
    Library lib;
    // Stops here on a failed load, because dlsym on a null handle would not search this library.
    // dlerror gives the loader's reason.
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    const std::vector<std::string> names = {
        "KvPlay_GetPort", "KvPlay_FreePort", "KvPlay_GetLastError", "KvPlay_GetSdkVersion",
        "KvPlay_SetPlayMode", "KvPlay_OpenFile", "KvPlay_OpenStream", "KvPlay_Close", "KvPlay_Play",
        "KvPlay_Stop", "KvPlay_PlaySound", "KvPlay_StopSound", "KvPlay_SetVolume", "KvPlay_GetVolume",
        "KvPlay_Pause", "KvPlay_Fast", "KvPlay_Slow", "KvPlay_OneByOne", "KvPlay_SetPlayPos",
        "KvPlay_GetPlayPos", "KvPlay_SetFileEndMsg", "KvPlay_InputVideoData", "KvPlay_InputAudioData",
        "KvPlay_GetBMP", "KvPlay_GetBMP2", "KvPlay_GetJPG", "KvPlay_GetJPG2",
        "KvPlay_GetSourceBufferRemain", "KvPlay_ResetSourceBuffer", "KvPlay_RigisterDrawFun",
        "KvPlay_GetFileTime", "KvPlay_GetFileTotalFrames", "KvPlay_GetPlayedFrames",
        "KvPlay_GetPlayedTime", "KvPlay_GetPictureSize", "KvPlay_GetDDrawDeviceTotalNums",
        "KvPlay_SetDDrawDevice", "KvPlay_SetColor", "KvPlay_GetColor", "KvPlay_SetDecCallBack",
        "EncAudioFrame", "KvPlay_SetDelayTime", "KvPlay_GetBMPWithTag", "KvPlay_GetBMPWithTag2",
        "KvPlay_GetJPGWithTag", "KvPlay_GetJPGWithTag2", "KvPlay_GetFileStartTime", "KvPlay_OpenFileEx",
        "DecAudioFrame", "KvPlay_RigisterSEICallBack", "KvPlay_GetMediaInfo", "KvPlay_GetPlayInfo",
        "HI_VOICE_DecReset", "HI_VOICE_DecodeFrame", "HI_VOICE_EncReset", "HI_VOICE_EncodeFrame",
        "HI_VOICE_GetVersion", "HI_VOICE_TransCodeFrame", "HI_VOICE_TransCodeReset"};
    // Guards the list itself: a name dropped from it by mistake would otherwise go unnoticed.
    // Adding an export means changing this count too.
    EXPECT_EQ(names.size(), 59u);
    for (const auto& n : names) EXPECT_NE(dlsym(lib.handle, n.c_str()), nullptr) << n;
    // Inner names stay inside.
    for (const char* hidden : {"_ZN6kvplay8ParseSpsEPKhmRiS2_", "_ZN5media11VoiceDecodeEPvPKhmPsmPi",
                               "_ZN3win10GetTickCountEv"})
        EXPECT_EQ(dlsym(lib.handle, hidden), nullptr) << hidden;

    using GetPort = int (*)(void**);
    using FreePort = int (*)(void*);
    using Version = unsigned (*)();
    // The signatures above are written by hand and the casts are unchecked, so a changed export
    // has to be changed here as well.
    auto get = reinterpret_cast<GetPort>(dlsym(lib.handle, "KvPlay_GetPort"));
    auto free = reinterpret_cast<FreePort>(dlsym(lib.handle, "KvPlay_FreePort"));
    auto version = reinterpret_cast<Version>(dlsym(lib.handle, "KvPlay_GetSdkVersion"));
    EXPECT_EQ(version(), 0x11250015u);
    void* port = nullptr;
    // The port comes back through the pointer argument, and 1 means success. The assertion keeps
    // FreePort from running on a port that was never handed out.
    ASSERT_EQ(get(&port), 1);
    EXPECT_EQ(free(port), 1);
}

}  // namespace

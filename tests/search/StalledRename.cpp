// Holds up the rename that puts an export file in place, for
// StalledExportFile. Every other rename goes straight to the C library.
#include <dlfcn.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

#include "tests/search/SearchPagesFixture.h"

namespace {

// One stall for the whole process, shared by the test's thread and the writer; path and waiting
// are read and changed under the lock.
struct Stall {
    std::mutex lock;
    std::condition_variable released;
    std::string path;  // empty: nothing held up
    bool waiting = false;
};

// Built on first use, so a rename called during start-up finds it ready.
Stall& TheStall() {
    static Stall stall;
    return stall;
}

}  // namespace

// Defined in the program itself, this is found before the C library's function of the same name;
// RTLD_NEXT then fetches the real one.
extern "C" int rename(const char* from, const char* to) {
    using RenameFn = int (*)(const char*, const char*);
    static const auto real = reinterpret_cast<RenameFn>(dlsym(RTLD_NEXT, "rename"));
    Stall& s = TheStall();
    {
        std::unique_lock<std::mutex> l(s.lock);
        if (!s.path.empty() && to && s.path == to) {
            s.waiting = true;
            // Waiting gives up the lock, so WriterWaiting and Release can get in.
            s.released.wait(l, [&] { return s.path.empty(); });
            s.waiting = false;
        }
    }
    return real(from, to);
}

StalledExportFile::StalledExportFile(std::string path) : path_(std::move(path)) {
    std::lock_guard<std::mutex> l(TheStall().lock);
    TheStall().path = path_;
}

StalledExportFile::~StalledExportFile() {
    // Frees a writer still held when a test ends early.
    Release();
    std::remove(path_.c_str());
}

bool StalledExportFile::WriterWaiting() {
    std::lock_guard<std::mutex> l(TheStall().lock);
    return TheStall().waiting;
}

void StalledExportFile::Release() {
    {
        std::lock_guard<std::mutex> l(TheStall().lock);
        TheStall().path.clear();
    }
    TheStall().released.notify_all();
}

#include "win/SharedMemory.h"

#include "win/CodePage.h"
#include "win/Path.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace win {
namespace {

// Removes the name when `fd` (an object opened under it) still is what it
// names and the exclusive lock on `fd` shows that no other process holds it.
void RemoveIfUnheld(const std::string& name, int fd) {
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) return;
    struct stat mine {}, named {};
    const int again = shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (again < 0) return;
    if (fstat(fd, &mine) == 0 && fstat(again, &named) == 0 && mine.st_ino == named.st_ino) shm_unlink(name.c_str());
    close(again);
}

struct Mapping : KernelObject {
    std::string name;
    int fd = -1;
    std::size_t size = 0;
    ~Mapping() override {
        if (fd < 0) return;
        // Last holder in the system: remove the name, unless it already
        // names a newer object.
        RemoveIfUnheld(name, fd);
        close(fd);
    }
};

struct View {
    std::size_t length;
    std::shared_ptr<Mapping> mapping;
};

// Every object this process has held, for the release at its end: the names,
// and the mappings still open.
struct SharedHoldings {
    std::mutex mutex;
    std::set<std::string> names;
    std::vector<std::weak_ptr<Mapping>> open;
};
SharedHoldings& Holdings() {
    static auto* held = new SharedHoldings;
    return *held;
}

void Remember(const std::shared_ptr<Mapping>& m) {
    SharedHoldings& held = Holdings();
    std::lock_guard<std::mutex> g(held.mutex);
    held.names.insert(m->name);
    std::erase_if(held.open, [](const std::weak_ptr<Mapping>& w) { return w.expired(); });
    held.open.push_back(m);
}


std::mutex g_viewMutex;
std::map<const void*, View>& Views() {
    static auto* views = new std::map<const void*, View>;
    return *views;
}

bool SafeOwnObject(int fd, std::size_t* size) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    if (st.st_uid != geteuid() || (st.st_mode & 077) != 0) return false;
    *size = static_cast<std::size_t>(st.st_size);
    return true;
}

// Opens (create: or creates) the object and joins its holders. Answers the
// mapping or nullptr with the last error set; `existed` tells whether another
// process held it.
std::shared_ptr<Mapping> OpenObject(const std::string& name, bool create, std::size_t size, bool* existed) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        int fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
        if (fd < 0) {
            SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
            return nullptr;
        }
        std::size_t current = 0;
        if (!SafeOwnObject(fd, &current)) {
            close(fd);
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        // Alone with it: whatever it holds is left over from holders that are
        // gone, so it starts fresh (or, when only opening, it does not exist).
        bool alone = flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (alone && !create) {
            close(fd);
            SetLastError(ERROR_FILE_NOT_FOUND);
            return nullptr;
        }
        if (alone) {
            if (fchmod(fd, 0600) != 0 || ftruncate(fd, 0) != 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
                close(fd);
                SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                return nullptr;
            }
            current = size;
        }
        if (flock(fd, LOCK_SH) != 0) {
            close(fd);
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        // The last holder may have removed the name between our open and our
        // lock: then this object is orphaned and we start over.
        struct stat mine {}, named {};
        int check = shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
        bool same = check >= 0 && fstat(fd, &mine) == 0 && fstat(check, &named) == 0 &&
                    mine.st_ino == named.st_ino;
        if (check >= 0) close(check);
        if (!same) {
            close(fd);
            continue;
        }
        if (create && current < size && ftruncate(fd, static_cast<off_t>(size)) != 0) {
            close(fd);
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        auto m = std::make_shared<Mapping>();
        m->name = name;
        m->fd = fd;
        m->size = current < size ? size : current;
        *existed = !alone;
        Remember(m);
        return m;
    }
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
}

}  // namespace

std::string SharedMemoryName(std::wstring_view name) {
    static const char hex[] = "0123456789abcdef";
    // The scope: a hash of the user's runtime folder (FNV-1a).
    std::uint32_t scope = 2166136261u;
    for (unsigned char c : UserRuntimeFolder()) scope = (scope ^ c) * 16777619u;
    std::string out = "/norvane." + std::to_string(geteuid()) + ".";
    for (int shift = 28; shift >= 0; shift -= 4) out.push_back(hex[(scope >> shift) & 15]);
    out.push_back('.');
    for (unsigned char c : WideToUtf8(name)) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('_');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    if (out.size() > 250) out.resize(250);  // NAME_MAX
    return out;
}

bool ProcessMapsSharedMemory(int pid, std::wstring_view name) {
    const std::string object = "/dev/shm" + SharedMemoryName(name);
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line)) {
        // The path is the last field; a removed name shows " (deleted)".
        const size_t at = line.find(object);
        if (at == std::string::npos) continue;
        const std::string_view rest = std::string_view(line).substr(at + object.size());
        if (rest.empty() || rest == " (deleted)") return true;
    }
    return false;
}

HANDLE CreateFileMappingW(HANDLE file, void*, DWORD, DWORD sizeHigh, DWORD sizeLow, LPCWSTR name) {
    std::size_t size = (static_cast<std::size_t>(sizeHigh) << 32) | sizeLow;
    if (file != INVALID_HANDLE_VALUE || !name || !*name || size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    bool existed = false;
    auto m = OpenObject(SharedMemoryName(name), true, size, &existed);
    if (!m) return nullptr;
    HANDLE h = RegisterHandle(m);
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

HANDLE OpenFileMappingW(DWORD, BOOL, LPCWSTR name) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    bool existed = false;
    auto m = OpenObject(SharedMemoryName(name), false, 0, &existed);
    return m ? RegisterHandle(m) : nullptr;
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, std::size_t bytes) {
    auto m = LookupHandleAs<Mapping>(mapping);
    std::size_t offset = (static_cast<std::size_t>(offsetHigh) << 32) | offsetLow;
    if (!m || offset >= m->size || offset % static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) != 0) {
        SetLastError(m ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    std::size_t length = bytes ? bytes : m->size - offset;
    if (length > m->size - offset) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    int prot = PROT_READ | ((access & FILE_MAP_WRITE) ? PROT_WRITE : 0);
    void* p = mmap(nullptr, length, prot, MAP_SHARED, m->fd, static_cast<off_t>(offset));
    if (p == MAP_FAILED) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::lock_guard<std::mutex> g(g_viewMutex);
    Views()[p] = View{length, std::move(m)};
    return p;
}

BOOL UnmapViewOfFile(LPCVOID view) {
    View v{};
    {
        std::lock_guard<std::mutex> g(g_viewMutex);
        auto it = Views().find(view);
        if (it == Views().end()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        v = std::move(it->second);
        Views().erase(it);
    }
    munmap(const_cast<void*>(view), v.length);
    return TRUE;
}

void ReleaseSharedMemoryAtExit() {
    SharedHoldings& held = Holdings();
    std::lock_guard<std::mutex> g(held.mutex);
    std::set<std::string> closed = held.names;
    for (const auto& w : held.open) {
        // Still open here: views stay mapped (other threads may still touch
        // them); only the name goes when no other process holds it.
        const std::shared_ptr<Mapping> m = w.lock();
        if (!m) continue;
        closed.erase(m->name);
        RemoveIfUnheld(m->name, m->fd);
    }
    // Closed while another process (the upload tool) still held them.
    for (const std::string& name : closed) {
        const int fd = shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
        if (fd < 0) continue;
        RemoveIfUnheld(name, fd);
        close(fd);
    }
}

}  // namespace win

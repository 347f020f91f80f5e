/*
 * Guards a file with two checks made under one mutex: a process-wide set of device and inode
 * pairs, then a write lock on the open file description. Truncation comes last, so a refused
 * opener leaves the holder's contents alone. Close takes the pair out of the set and closes the
 * descriptor under the same mutex.
 */
#include "win/LockFile.h"

#include "win/Path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <utility>

namespace win {
namespace {

std::mutex g_heldMutex;
std::set<std::pair<unsigned long long, unsigned long long>>& Held() {
    // The set is never freed, so an object closed during static destruction still finds it.
    static auto* held = new std::set<std::pair<unsigned long long, unsigned long long>>;
    return *held;
}

}  // namespace

bool ExclusiveFile::Open(std::wstring_view windowsPath) {
    Close();
    std::string path = MapPath(windowsPath);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        ::close(fd);
        return false;
    }
    auto id = std::make_pair(static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino));
    std::lock_guard<std::mutex> g(g_heldMutex);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (Held().count(id) || fcntl(fd, F_OFD_SETLK, &fl) != 0) {
        ::close(fd);
        return false;
    }
    // "w" empties the file, but only once it is ours.
    if (ftruncate(fd, 0) != 0) {
        ::close(fd);
        return false;
    }
    Held().insert(id);
    m_fd = fd;
    m_dev = id.first;
    m_ino = id.second;
    return true;
}

void ExclusiveFile::Close() {
    if (m_fd < 0) return;
    std::lock_guard<std::mutex> g(g_heldMutex);
    Held().erase({m_dev, m_ino});
    ::close(m_fd);
    m_fd = -1;
}

}  // namespace win

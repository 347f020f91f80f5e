/*
 * Writes a file under a temporary name and renames it onto its target. Create opens the temporary
 * file, Write or the stream fills it, and Commit closes and renames it, while Place renames early
 * and leaves it open. m_fd tells whether the object still owns a file: Commit, Abandon and
 * ReleaseStream set it to -1, so the destructor then removes nothing.
 */
#include "win/FreshFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

namespace win {
namespace {

// ".<name>.<pid>-<random>" in the target's folder: hidden, and never a name
// another writer would pick.
std::string FreshName(const std::string& path) {
    static std::atomic<std::uint32_t> serial{0};
    std::uint64_t random = 0;
    // When no random bytes are at hand a counter takes their place, and the process id in the name
    // keeps two processes with the same count apart.
    if (getrandom(&random, sizeof random, GRND_NONBLOCK) != sizeof random) random = serial.fetch_add(1) + 1;
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    char tail[48];
    std::snprintf(tail, sizeof tail, ".%d-%016llx", static_cast<int>(::getpid()),
                  static_cast<unsigned long long>(random));
    // Kept within a file name's 255 bytes.
    return folder + "." + name.substr(0, 200) + tail;
}

}  // namespace

bool FreshFile::Create(const std::string& path, mode_t mode) {
    Abandon();
    if (path.empty() || path.back() == '/') return false;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::string temp = FreshName(path);
        m_fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (m_fd >= 0) {
            m_path = path;
            m_temp = temp;
            m_placed = m_failed = false;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

std::FILE* FreshFile::Stream() {
    if (!m_stream && m_fd >= 0) m_stream = ::fdopen(m_fd, "wb");
    return m_stream;
}

bool FreshFile::Write(const void* data, std::size_t size) {
    if (m_fd < 0 || m_failed) return false;
    if (m_stream) {
        // Once a stream exists its buffer may hold earlier bytes, so writing to the descriptor
        // directly could put the bytes out of order.
        m_failed = std::fwrite(data, 1, size, m_stream) != size;
        return !m_failed;
    }
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(m_fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            m_failed = true;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool FreshFile::Place() {
    if (m_fd < 0) return false;
    if (!m_placed) {
        // rename replaces a link at the name rather than following it.
        if (::rename(m_temp.c_str(), m_path.c_str()) != 0) return false;
        // From here the temporary name is gone, so Commit skips its rename, and a failed Commit or
        // an Abandon unlinks m_path.
        m_placed = true;
    }
    return true;
}

bool FreshFile::Close() {
    bool ok = !m_failed;
    // fclose flushes the buffer and closes the descriptor too, so only one of the two calls may
    // run. The close stands before "&& ok" so that it happens even after a failed write.
    if (m_stream) ok = std::fclose(m_stream) == 0 && ok;
    else if (m_fd >= 0) ok = ::close(m_fd) == 0 && ok;
    m_stream = nullptr;
    m_fd = -1;
    return ok;
}

bool FreshFile::Commit() {
    if (m_fd < 0) return false;
    // Closing first brings out late write errors while the target still has its old content,
    // unless Place has already replaced it.
    const bool written = Close();
    if (written && (m_placed || ::rename(m_temp.c_str(), m_path.c_str()) == 0)) {
        m_temp.clear();
        return true;
    }
    ::unlink((m_placed ? m_path : m_temp).c_str());
    m_temp.clear();
    return false;
}

void FreshFile::Abandon() {
    if (m_fd < 0) return;
    Close();
    ::unlink((m_placed ? m_path : m_temp).c_str());
    m_temp.clear();
}

std::FILE* FreshFile::ReleaseStream() {
    std::FILE* stream = Stream();
    if (!stream) return nullptr;
    // If these were kept, the destructor would close the stream the caller now holds and delete
    // the file.
    m_stream = nullptr;
    m_fd = -1;
    m_temp.clear();
    return stream;
}

std::FILE* CreateFileStream(const std::string& path) {
    FreshFile file;
    if (!file.Create(path) || !file.Stream() || !file.Place()) return nullptr;
    return file.ReleaseStream();
}

}  // namespace win

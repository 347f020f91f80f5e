// Exclusive lock files: a file opened for writing that no other opener may
// open while it is held, in this process or another. The lock is an fcntl
// write lock on the open file description (F_OFD_SETLK), so closing some
// other descriptor of the same file does not drop it; a process-wide table
// of held files refuses a second opener inside the process as well.
//
// Threads: one ExclusiveFile object is used by one thread at a time; any
// number of objects may be used concurrently.
#pragma once

#include <string>
#include <string_view>

namespace win {

class ExclusiveFile {
public:
    ExclusiveFile() = default;
    ~ExclusiveFile() { Close(); }
    ExclusiveFile(const ExclusiveFile&) = delete;
    ExclusiveFile& operator=(const ExclusiveFile&) = delete;

    // Opens (creating) the file at the Windows path for writing, empties it
    // and holds it. false when another opener holds it or it cannot be opened.
    bool Open(std::wstring_view windowsPath);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
    unsigned long long m_dev = 0;
    unsigned long long m_ino = 0;
};

}  // namespace win

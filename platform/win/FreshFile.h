// Files the programs write into folders that others may write too (a chosen
// snapshot, recording or download folder; an export's folder): the bytes go
// into a file created exclusively under a fresh name beside the target, and
// the file takes the target's name by rename. A symbolic link or any other
// file that someone placed at the (often predictable) name is replaced,
// never written through, and never truncated.
//
// Threads: one object is used by one thread at a time.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>

namespace win {

class FreshFile {
public:
    FreshFile() = default;
    ~FreshFile() { Abandon(); }
    FreshFile(const FreshFile&) = delete;
    FreshFile& operator=(const FreshFile&) = delete;

    // Creates the fresh file for `path` (a file-system path) in the same
    // folder, with `mode` less the umask. false when the folder takes no new
    // file.
    bool Create(const std::string& path, mode_t mode = 0666);
    bool IsOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    // The file as a stdio stream ("wb"), made once and owned by this object.
    std::FILE* Stream();
    bool Write(const void* data, std::size_t size);

    // Gives the file its name now, for a file that is written on for long
    // (a recording): writing goes on through the same file.
    bool Place();
    // Closes the file and gives it its name (unless placed already). false
    // when a write, the close or the rename failed; the fresh file is
    // removed then.
    bool Commit();
    // Closes the file and removes it, placed or not.
    void Abandon();
    // Hands the stream over to the caller, who closes it (a placed file).
    std::FILE* ReleaseStream();

private:
    bool Close();

    std::string m_path, m_temp;
    int m_fd = -1;
    std::FILE* m_stream = nullptr;
    bool m_placed = false;
    bool m_failed = false;
};

// A new file at `path` as fopen(path, "wb") makes one, but created fresh and
// put in place by rename: it never writes through a link at the name.
// Closed with fclose by the caller; nullptr when it cannot be made.
std::FILE* CreateFileStream(const std::string& path);

}  // namespace win

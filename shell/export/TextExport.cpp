#include "shell/export/TextExport.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "win/CodePage.h"
#include "win/Path.h"

namespace {

bool NeedsQuotes(const std::wstring& cell) { return cell.find_first_of(L",\"\r\n") != std::wstring::npos; }

}  // namespace

std::string TextExportLine(const std::vector<std::wstring>& cells) {
    std::wstring line;
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i) line.push_back(L',');
        const std::wstring& cell = cells[i];
        if (!NeedsQuotes(cell)) {
            line += cell;
            continue;
        }
        line.push_back(L'"');
        for (wchar_t c : cell) {
            line.push_back(c);
            if (c == L'"') line.push_back(L'"');
        }
        line.push_back(L'"');
    }
    return win::WideToCp936(line) + "\r\n";
}

TextExportFile::TextExportFile(const std::wstring& path) {
    const std::string mapped = win::MapPath(path);
    m_fd = ::open(mapped.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (m_fd < 0) return;
    // Truncate only once the lock is ours: another writer's file stays whole.
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0 || ::ftruncate(m_fd, 0) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

TextExportFile::~TextExportFile() { Close(); }

bool TextExportFile::WriteRow(const std::vector<std::wstring>& cells) { return WriteBytes(TextExportLine(cells)); }

bool TextExportFile::WriteBytes(const std::string& bytes) {
    if (m_fd < 0 || m_failed) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            m_failed = true;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool TextExportFile::Close() {
    if (m_fd < 0) return false;
    const bool closed = ::close(m_fd) == 0;
    m_fd = -1;
    return closed && !m_failed;
}

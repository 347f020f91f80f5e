#include "shell/export/TextExport.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string_view>

#include "win/CodePage.h"
#include "win/Path.h"

namespace {

bool NeedsQuotes(const std::wstring& cell) { return cell.find_first_of(L",\"\r\n") != std::wstring::npos; }

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// A decimal number as a spreadsheet reads one: sign, digits with at most one
// point, an optional exponent.
bool ReadsAsNumber(const std::wstring& cell) {
    size_t i = 0;
    if (i < cell.size() && (cell[i] == L'+' || cell[i] == L'-')) ++i;
    size_t digits = 0;
    while (i < cell.size() && IsDigit(cell[i])) ++i, ++digits;
    if (i < cell.size() && cell[i] == L'.') {
        ++i;
        while (i < cell.size() && IsDigit(cell[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < cell.size() && (cell[i] == L'e' || cell[i] == L'E')) {
        ++i;
        if (i < cell.size() && (cell[i] == L'+' || cell[i] == L'-')) ++i;
        const size_t exponent = i;
        while (i < cell.size() && IsDigit(cell[i])) ++i;
        if (i == exponent) return false;
    }
    return i == cell.size();
}

// Names, alarm texts and addresses come from the platform: a text that a
// spreadsheet would run as a formula gets a leading apostrophe, which makes
// it plain text there. Numbers stay numbers.
bool OpensAsFormula(const std::wstring& cell) {
    if (cell.empty() || std::wstring_view(L"=+-@\t\r").find(cell[0]) == std::wstring_view::npos) return false;
    return !ReadsAsNumber(cell);
}

}  // namespace

std::string TextExportLine(const std::vector<std::wstring>& cells) {
    std::wstring line;
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i) line.push_back(L',');
        const std::wstring& cell = cells[i];
        const bool quoted = NeedsQuotes(cell);
        if (quoted) line.push_back(L'"');
        if (OpensAsFormula(cell)) line.push_back(L'\'');
        if (!quoted) {
            line += cell;
            continue;
        }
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
    // A file of the name that another writer holds is left to it, as an
    // exclusive open would leave it (an existing file only; never a link).
    m_lock = ::open(mapped.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (m_lock >= 0 && ::flock(m_lock, LOCK_EX | LOCK_NB) != 0) {
        ::close(m_lock);
        m_lock = -1;
        return;
    }
    m_file.Create(mapped, 0644);
}

TextExportFile::~TextExportFile() { Close(); }

bool TextExportFile::WriteRow(const std::vector<std::wstring>& cells) { return WriteBytes(TextExportLine(cells)); }

bool TextExportFile::WriteBytes(const std::string& bytes) { return m_file.Write(bytes.data(), bytes.size()); }

bool TextExportFile::Close() {
    const bool written = m_file.IsOpen() && m_file.Commit();
    if (m_lock >= 0) ::close(m_lock);
    m_lock = -1;
    return written;
}

/*
 * Reads and edits INI files for the profile calls. A read takes g_fileMutex, gets the document
 * from LoadDocument, which reuses a parsed one while the file is unchanged, and copies the answer
 * out. A write edits a copy of the document, writes the whole file anew and drops the cache entry.
 * A document is a list of lines with their original text, so lines that an edit does not touch
 * keep their spacing, comments and order.
 */
#include "win/IniFile.h"

#include "win/CodePage.h"
#include "win/FreshFile.h"
#include "win/Path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cwctype>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace win {
namespace {

// Guards the cache and makes each load, edit and write one step among threads. Otherwise two
// writers could start from the same document and one of the two changes would be lost.
std::mutex g_fileMutex;

// Section and key names match without regard to case, so [Main] and [MAIN] name one section.
bool SameName(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(b[i])) return false;
    return true;
}

std::wstring_view Trim(std::wstring_view s) {
    auto blank = [](wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\v' || c == L'\f'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// Decides between UTF-8 and code page 936 for files without a mark. n counts the continuation
// bytes that the lead byte asks for, with 4 marking a byte that cannot lead. The bytes D6 D0, for
// example, ask for one, but D0 is not of the form 10xxxxxx, so the text is taken as code page 936.
bool IsValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 4;
        // A sequence cut off by the end of the text is refused here, before the loop would read
        // past it.
        if (n == 4 || i + n >= s.size()) return false;
        for (size_t k = 1; k <= n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n + 1;
    }
    return true;
}

std::string ReadFileBytes(const std::string& path, bool* exists) {
    std::ifstream in(path, std::ios::binary);
    *exists = static_cast<bool>(in);
    if (!in) return {};
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Parsed files by path, with the identity of the file they were parsed
// from: a file is read and parsed again only once it changed (another
// inode, size, change or modification time), so a key read at every call
// (the debug switch, once per traced line) costs one stat. File times are
// coarse (a clock tick): a file changed in the last seconds could change
// again unseen, so it is not kept until it has aged. Callers hold
// g_fileMutex.
struct ParsedFile {
    struct stat id;
    bool settled = false;  // old enough to be trusted next time
    IniDocument doc;
};

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

std::map<std::string, ParsedFile>& ParsedFiles() {
    static auto* files = new std::map<std::string, ParsedFile>;
    return *files;
}
constexpr size_t kMaxParsedFiles = 32;
constexpr time_t kSettledSeconds = 2;

// A file stamped at second 100 is settled from second 103 on. Both times must have aged, and a
// time in the future keeps the file unsettled, so it is parsed at each call.
bool Settled(const struct stat& id) {
    const time_t now = time(nullptr);
    return id.st_mtim.tv_sec + kSettledSeconds < now && id.st_ctim.tv_sec + kSettledSeconds < now;
}

// Answers an empty document when there is no name or no file. The reference may point into the
// cache, where a later load or erase can end it, so callers finish with it or copy from it before
// they release g_fileMutex.
const IniDocument& LoadDocument(LPCWSTR fileName, bool* exists) {
    static const IniDocument none = IniDocument::Parse({});
    *exists = false;
    if (!fileName) return none;
    const std::string path = MapPath(std::wstring_view(fileName));
    auto& files = ParsedFiles();
    // Taken before the file is read: if the file changes in between, the stored identity is the
    // older one and the next call parses again.
    struct stat id {};
    if (stat(path.c_str(), &id) != 0) {
        files.erase(path);
        return none;
    }
    auto it = files.find(path);
    if (it != files.end() && it->second.settled && SameFile(it->second.id, id)) {
        *exists = true;
        return it->second.doc;
    }
    IniDocument doc = IniDocument::Parse(ReadFileBytes(path, exists));
    if (!*exists) return none;
    // A full cache is emptied as a whole, and files still in use are parsed again at their next
    // read.
    if (files.size() >= kMaxParsedFiles) files.clear();
    // An unsettled document is stored too, because the returned reference needs an owner, but the
    // next call does not reuse it.
    ParsedFile& entry = files[path];
    entry.id = id;
    entry.settled = Settled(id);
    entry.doc = std::move(doc);
    return entry.doc;
}

void ForgetParsedFile(LPCWSTR fileName) { ParsedFiles().erase(MapPath(std::wstring_view(fileName))); }

// Writes the whole file anew through a fresh file, so a failed write never
// leaves half a file and a link at the name is not written through.
bool WriteFileBytes(const std::string& path, const std::string& bytes) {
    FreshFile file;
    return file.Create(path) && file.Write(bytes.data(), bytes.size()) && file.Commit();
}

// Copies a value into the caller's buffer with the profile calls' rules.
DWORD CopyOut(std::wstring_view value, LPWSTR buffer, DWORD size) {
    if (!buffer || size == 0) return 0;
    // Leaves room for the NUL: "hello" into a buffer of 4 becomes "hel" and the answer is 3.
    size_t n = value.size() < size - 1 ? value.size() : size - 1;
    value.copy(buffer, n);
    buffer[n] = L'\0';
    return static_cast<DWORD>(n);
}

// Lays the names out one after another, each with its NUL, and one more NUL ends the list: "ab"
// and "cd" fill seven characters and the answer is 6, without the last NUL. An empty list leaves
// one NUL and answers 0.
DWORD CopyList(const std::vector<std::wstring>& names, LPWSTR buffer, DWORD size) {
    if (!buffer || size == 0) return 0;
    if (size < 2) {
        buffer[0] = L'\0';
        return 0;
    }
    size_t pos = 0;
    for (const auto& name : names) {
        if (pos + name.size() + 1 > size - 1) {
            // Cut: as much as fits, then two NULs; answers size - 2.
            size_t room = size - 2 - pos;
            name.copy(buffer + pos, room);
            buffer[size - 2] = L'\0';
            buffer[size - 1] = L'\0';
            return size - 2;
        }
        name.copy(buffer + pos, name.size());
        pos += name.size();
        buffer[pos++] = L'\0';
    }
    buffer[pos] = L'\0';
    return static_cast<DWORD>(pos == 0 ? 0 : pos);
}

}  // namespace

// Sorts a line into section header, key line or neither. Blank lines, lines that start with ';', a
// '[' without ']' and text without '=' are neither and are only carried along.
IniDocument::Line IniDocument::Classify(std::wstring text) {
    Line line;
    std::wstring_view t = Trim(text);
    if (!t.empty() && t.front() == L'[') {
        size_t close = t.find(L']');
        if (close != std::wstring_view::npos) {
            line.isSection = true;
            line.section = Trim(t.substr(1, close - 1));
        }
    } else if (!t.empty() && t.front() != L';') {
        size_t eq = t.find(L'=');
        if (eq != std::wstring_view::npos) {
            line.isKey = true;
            line.key = Trim(t.substr(0, eq));
        }
    }
    // Moved only now: t is a view into text, so the names had to be copied out of it before.
    line.text = std::move(text);
    return line;
}

IniDocument IniDocument::Parse(std::string_view bytes) {
    IniDocument doc;
    std::wstring text;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        doc.m_encoding = Encoding::Utf16Le;
        // The division drops an odd last byte. Each unit is put together low byte first, so 41 00
        // gives 0x0041.
        std::u16string u16((bytes.size() - 2) / 2, u'\0');
        for (size_t i = 0; i < u16.size(); ++i)
            u16[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 + 2 * i]) |
                                           (static_cast<unsigned char>(bytes[3 + 2 * i]) << 8));
        text = Utf16ToWide(u16);
    } else if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        doc.m_encoding = Encoding::Utf8Bom;
        text = Utf8ToWide(bytes.substr(3));
    } else if (IsValidUtf8(bytes)) {
        // Plain ASCII passes the check as well, so such a file also comes this way, and m_encoding
        // keeps its starting value.
        text = Utf8ToWide(bytes);
    } else {
        doc.m_encoding = Encoding::Cp936;
        text = Cp936ToWide(bytes);
    }
    // One \r\n anywhere makes Serialize end all lines with \r\n, including those that had only \n.
    // An empty text counts as \r\n too.
    doc.m_crlf = text.find(L"\r\n") != std::wstring::npos || text.empty();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) end = text.size();
        std::wstring line = text.substr(start, end - start);
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        doc.m_lines.push_back(Classify(std::move(line)));
        start = end + 1;
    }
    return doc;
}

std::string IniDocument::Serialize() const {
    std::wstring text;
    for (const Line& line : m_lines) {
        text += line.text;
        // Every line gets a line end, so a last line that had none gains one.
        text += m_crlf ? L"\r\n" : L"\n";
    }
    switch (m_encoding) {
    case Encoding::Utf16Le: {
        std::string out = "\xFF\xFE";
        for (char16_t c : WideToUtf16(text)) {
            out.push_back(static_cast<char>(c & 0xFF));
            out.push_back(static_cast<char>(c >> 8));
        }
        return out;
    }
    case Encoding::Utf8Bom: return "\xEF\xBB\xBF" + WideToUtf8(text);
    case Encoding::Cp936: {
        // The next read takes bytes that are valid UTF-8 as UTF-8. When the
        // code page bytes read as other text that way (a broken byte that was
        // the only sign of the code page became '?', or a line that held it
        // was replaced), only the UTF-8 mark keeps the text what it was.
        std::string out = WideToCp936(text);
        if (IsValidUtf8(out) && Utf8ToWide(out) != Cp936ToWide(out)) return "\xEF\xBB\xBF" + WideToUtf8(text);
        return out;
    }
    case Encoding::Utf8: break;
    }
    return WideToUtf8(text);
}

// When a section name is repeated the first header wins, so Get does not reach keys under the
// later one, though Sections lists both.
size_t IniDocument::FindSection(std::wstring_view section) const {
    for (size_t i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].isSection && SameName(m_lines[i].section, section)) return i;
    return std::wstring::npos;
}

size_t IniDocument::SectionEnd(size_t header) const {
    size_t i = header + 1;
    while (i < m_lines.size() && !m_lines[i].isSection) ++i;
    return i;
}

std::optional<std::wstring> IniDocument::Get(std::wstring_view section, std::wstring_view key) const {
    size_t h = FindSection(section);
    if (h == std::wstring::npos) return std::nullopt;
    for (size_t i = h + 1, end = SectionEnd(h); i < end; ++i) {
        const Line& line = m_lines[i];
        if (!line.isKey || !SameName(line.key, key)) continue;
        // Only the first '=' divides, so "a=b=c" gives "b=c", and a ';' behind the value stays
        // part of it.
        std::wstring_view v = Trim(std::wstring_view(line.text).substr(line.text.find(L'=') + 1));
        // One pair of equal quotes comes off after trimming, so blanks inside the quotes survive.
        // The size check keeps a lone quote from counting as both ends of a pair.
        if (v.size() >= 2 && (v.front() == L'"' || v.front() == L'\'') && v.back() == v.front())
            v = v.substr(1, v.size() - 2);
        return std::wstring(v);
    }
    return std::nullopt;
}

std::vector<std::wstring> IniDocument::Sections() const {
    std::vector<std::wstring> out;
    for (const Line& line : m_lines)
        if (line.isSection) out.push_back(line.section);
    return out;
}

std::vector<std::wstring> IniDocument::Keys(std::wstring_view section) const {
    std::vector<std::wstring> out;
    size_t h = FindSection(section);
    if (h == std::wstring::npos) return out;
    for (size_t i = h + 1, end = SectionEnd(h); i < end; ++i)
        if (m_lines[i].isKey) out.push_back(m_lines[i].key);
    return out;
}

// Replaces the first line that has the key, else adds one, and puts a missing section at the end
// of the document. The new line is plain key=value, so blanks around '=' and quotes of a replaced
// line are not kept.
void IniDocument::Set(std::wstring_view section, std::wstring_view key, std::wstring_view value) {
    std::wstring text = std::wstring(key) + L"=" + std::wstring(value);
    size_t h = FindSection(section);
    if (h == std::wstring::npos) {
        m_lines.push_back(Classify(L"[" + std::wstring(section) + L"]"));
        m_lines.push_back(Classify(std::move(text)));
        return;
    }
    size_t end = SectionEnd(h);
    for (size_t i = h + 1; i < end; ++i) {
        if (m_lines[i].isKey && SameName(m_lines[i].key, key)) {
            m_lines[i] = Classify(std::move(text));
            return;
        }
    }
    // After the section's last non-blank line.
    size_t at = end;
    while (at > h + 1 && Trim(m_lines[at - 1].text).empty()) --at;
    // Blank lines before the next header thus stay between the sections, and in an empty section
    // the line goes right under its header.
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at), Classify(std::move(text)));
}

// Removes only the first line with the key; a second one of the same name would answer the next
// Get.
void IniDocument::RemoveKey(std::wstring_view section, std::wstring_view key) {
    size_t h = FindSection(section);
    if (h == std::wstring::npos) return;
    for (size_t i = h + 1, end = SectionEnd(h); i < end; ++i) {
        if (m_lines[i].isKey && SameName(m_lines[i].key, key)) {
            m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

// Takes out the header and the lines up to the next header, comments and blank lines included. A
// later section of the same name stays.
void IniDocument::RemoveSection(std::wstring_view section) {
    size_t h = FindSection(section);
    if (h == std::wstring::npos) return;
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(h),
                  m_lines.begin() + static_cast<std::ptrdiff_t>(SectionEnd(h)));
}

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer,
                               DWORD size, LPCWSTR fileName) {
    std::lock_guard<std::mutex> g(g_fileMutex);
    bool exists = false;
    const IniDocument& doc = LoadDocument(fileName, &exists);
    // A null section asks for the section names, a null key for the key names of one section.
    if (!section) return CopyList(doc.Sections(), buffer, size);
    if (!key) return CopyList(doc.Keys(section), buffer, size);
    std::optional<std::wstring> value = doc.Get(section, key);
    // A key that is present but empty counts as found, so the caller gets the empty text and not
    // the default.
    if (value) return CopyOut(*value, buffer, size);
    // As Windows does, only trailing blanks of the default are dropped.
    std::wstring_view def = defaultValue ? defaultValue : L"";
    while (!def.empty() && (def.back() == L' ' || def.back() == L'\t')) def.remove_suffix(1);
    return CopyOut(def, buffer, size);
}

// Reads digits up to the first other character: "12abc" gives 12, and "abc" gives 0 rather than
// the default, which stands in only for a null name or a missing key.
UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName) {
    if (!section || !key) return static_cast<UINT>(defaultValue);
    std::optional<std::wstring> value;
    {
        std::lock_guard<std::mutex> g(g_fileMutex);
        bool exists = false;
        // Get returns a copy, so the value can be read after the lock is released.
        value = LoadDocument(fileName, &exists).Get(section, key);
    }
    if (!value) return static_cast<UINT>(defaultValue);
    std::wstring_view v = *value;
    bool negative = false;
    if (!v.empty() && (v[0] == L'-' || v[0] == L'+')) {
        negative = v[0] == L'-';
        v.remove_prefix(1);
    }
    long long n = 0;
    for (wchar_t c : v) {
        if (c < L'0' || c > L'9') break;
        n = n * 10 + (c - L'0');
        if (n > 0xFFFFFFFFll) n = 0xFFFFFFFFll;  // saturate instead of overflowing
    }
    // A negative number wraps into UINT: "-5" comes back as 4294967291, which a cast to a 32-bit
    // int turns into -5 again.
    return static_cast<UINT>(negative ? -n : n);
}

BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName) {
    if (!section || !fileName) return FALSE;
    std::lock_guard<std::mutex> g(g_fileMutex);
    bool exists = false;
    // The edit goes to a copy, so a failed write leaves no unwritten value in the cache. A file
    // that does not exist yet starts as an empty document.
    IniDocument doc = LoadDocument(fileName, &exists);
    // A null key removes the whole section, whatever the value is; a null value removes one key.
    if (!key) doc.RemoveSection(section);
    else if (!value) doc.RemoveKey(section, key);
    else doc.Set(section, key, value);
    const bool written = WriteFileBytes(MapPath(std::wstring_view(fileName)), doc.Serialize());
    // Dropped after a failed write as well, so the next read goes back to the file.
    ForgetParsedFile(fileName);
    return written ? TRUE : FALSE;
}

}  // namespace win

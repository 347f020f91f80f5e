// Ini files with the semantics of GetPrivateProfileString,
// GetPrivateProfileInt and WritePrivateProfileString: section and key names
// without regard to case, the first section or key of a name wins, values
// trimmed of blanks and of one pair of enclosing quotes. Files are read as
// UTF-16LE when they start with its byte-order mark, else as UTF-8 (with or
// without mark), or code page 936 when they are not valid UTF-8; a rewrite
// keeps the file's encoding and line ends, except that a code page 936 text
// whose bytes would read back as other UTF-8 text is written as UTF-8 with
// its mark. The file name is a Windows path
// (MapPath).
//
// Thread-safety: every call may come from any thread; calls on files are
// serialised process-wide, and a rewrite replaces the file whole.
#pragma once

#include "win/WinTypes.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win {

// One ini text in memory; the parser behind the profile calls.
class IniDocument {
public:
    enum class Encoding { Utf8, Utf8Bom, Utf16Le, Cp936 };

    // Decodes and parses file bytes; never fails (what is not a section or a
    // key line is kept as it is and ignored).
    static IniDocument Parse(std::string_view bytes);
    std::string Serialize() const;

    std::optional<std::wstring> Get(std::wstring_view section, std::wstring_view key) const;
    std::vector<std::wstring> Sections() const;
    std::vector<std::wstring> Keys(std::wstring_view section) const;
    // Sets a key (appended to its section, or a new section at the end).
    void Set(std::wstring_view section, std::wstring_view key, std::wstring_view value);
    void RemoveKey(std::wstring_view section, std::wstring_view key);
    void RemoveSection(std::wstring_view section);

    Encoding encoding() const { return m_encoding; }

private:
    struct Line {
        std::wstring text;
        std::wstring section;  // for a section header: its name
        std::wstring key;      // for a key line: its name
        bool isSection = false;
        bool isKey = false;
    };
    static Line Classify(std::wstring text);
    // Index of the first header line of `section`, or npos.
    size_t FindSection(std::wstring_view section) const;
    // One past the section's last line (next header or end).
    size_t SectionEnd(size_t header) const;

    std::vector<Line> m_lines;
    Encoding m_encoding = Encoding::Utf8;
    bool m_crlf = true;
};

// section == nullptr: every section name, each NUL-terminated, a second NUL
// at the end; key == nullptr: every key of the section, the same way.
// Answers the characters copied without the final NUL (size - 1 when a value
// was cut; size - 2 when a list was cut).
DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer,
                               DWORD size, LPCWSTR fileName);
// The value's leading decimal integer (optional sign); 0 when it has no
// digits, `defaultValue` when the key is missing.
UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName);
// key == nullptr removes the section, value == nullptr removes the key.
BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName);

inline DWORD GetPrivateProfileString(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer,
                                     DWORD size, LPCWSTR fileName) {
    return GetPrivateProfileStringW(section, key, defaultValue, buffer, size, fileName);
}
inline UINT GetPrivateProfileInt(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName) {
    return GetPrivateProfileIntW(section, key, defaultValue, fileName);
}
inline BOOL WritePrivateProfileString(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName) {
    return WritePrivateProfileStringW(section, key, value, fileName);
}

}  // namespace win

/*
 * Tests INI reading and writing through the Windows profile functions and through the document
 * class that parses and serializes the text. Most cases put exact bytes into a temporary folder,
 * call the API and compare the returned text or the bytes left on disk. Between them they pin down
 * lookup rules, encoding detection, what a write may change, and when a file has to be read again.
 */
#include "tests/support/TestProcess.h"
#include "win/CodePage.h"
#include "win/IniFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

using namespace win;
using testsupport::TempDir;

namespace {

// The temporary stream is closed at the end of the statement, so the bytes are on disk when this
// returns. An existing file is truncated and rewritten in place, not replaced by a new one.
void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::wstring Get(const std::wstring& file, LPCWSTR section, LPCWSTR key, LPCWSTR def = L"-", DWORD size = 64) {
    // The filler and the one extra element make a missing terminator visible: the element at the
    // returned length must be NUL, not '#'.
    std::vector<wchar_t> buf(size + 1, L'#');
    DWORD n = GetPrivateProfileStringW(section, key, def, buf.data(), size, file.c_str());
    EXPECT_EQ(buf[n], L'\0');
    return std::wstring(buf.data(), n);
}

}  // namespace

TEST(IniFile, ReadsWithWindowsRules) {
    TempDir dir;
    std::string path = dir / "a.ini";
    WriteBytes(path,
               "[Main]\r\n  Name = Bus 12  \r\nname=second\r\nQuoted=\"  padded \"\r\nSingle='x'\r\n"
               "Empty=\r\n; note=1\r\n[other]\r\nName=o\r\n[MAIN]\r\nLate=1\r\n");
    std::wstring file = Utf8ToWide(path);
    EXPECT_EQ(Get(file, L"main", L"NAME"), L"Bus 12");  // case ignored, first key wins
    EXPECT_EQ(Get(file, L"Main", L"Quoted"), L"  padded ");
    EXPECT_EQ(Get(file, L"Main", L"Single"), L"x");
    EXPECT_EQ(Get(file, L"Main", L"Empty"), L"");
    EXPECT_EQ(Get(file, L"Main", L"Late"), L"-");        // only the first [Main] counts
    EXPECT_EQ(Get(file, L"Main", L"; note"), L"-");      // comment lines are no keys
    EXPECT_EQ(Get(file, L"Other", L"name"), L"o");
    // The default loses its trailing blanks but keeps the leading ones.
    EXPECT_EQ(Get(file, L"Main", L"missing", L"  dflt  "), L"  dflt");
    // A null default counts as empty text.
    EXPECT_EQ(Get(file, L"Main", L"missing", nullptr), L"");
    EXPECT_EQ(Get(Utf8ToWide(dir / "none.ini"), L"Main", L"Name"), L"-");
    // A value that does not fit is cut; the answer is size - 1.
    EXPECT_EQ(Get(file, L"Main", L"Name", L"", 4), L"Bus");
    EXPECT_EQ(GetPrivateProfileStringW(L"Main", L"Name", L"", nullptr, 0, file.c_str()), 0u);
}

TEST(IniFile, ListsSectionsAndKeysDoubleNulTerminated) {
    TempDir dir;
    std::string path = dir / "a.ini";
    WriteBytes(path, "[A]\nk1=1\nk2=2\n[B]\n");
    std::wstring file = Utf8ToWide(path);
    wchar_t buf[32];
    // A null section asks for the section names, and a null key asks for the keys of one section.
    DWORD n = GetPrivateProfileStringW(nullptr, nullptr, L"", buf, 32, file.c_str());
    // The returned length is 4: two names, each with its NUL. The closing NUL is not counted, so n
    // + 1 characters are compared.
    EXPECT_EQ(std::wstring(buf, n + 1), std::wstring(L"A\0B\0\0", 5));
    n = GetPrivateProfileStringW(L"a", nullptr, L"", buf, 32, file.c_str());
    EXPECT_EQ(std::wstring(buf, n + 1), std::wstring(L"k1\0k2\0\0", 7));
    // The list needs 7 characters. With room for 5, the cut leaves 3 characters and two NULs, so
    // the answer is size - 2, not the size - 1 of a single value.
    n = GetPrivateProfileStringW(L"a", nullptr, L"", buf, 5, file.c_str());
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(buf[3], L'\0');
    EXPECT_EQ(buf[4], L'\0');
}

TEST(IniFile, ReadsUtf16WithMarkUtf8AndCodePage936) {
    TempDir dir;
    std::wstring text = L"[Lang0]\r\nT=\u767b\u5f55\r\n";
    std::string utf16 = "\xFF\xFE";
    for (char16_t c : WideToUtf16(text)) {
        // Low byte first, to match the FF FE mark.
        utf16.push_back(static_cast<char>(c & 0xFF));
        utf16.push_back(static_cast<char>(c >> 8));
    }
    WriteBytes(dir / "u16.ini", utf16);
    WriteBytes(dir / "u8.ini", "\xEF\xBB\xBF" + WideToUtf8(text));
    WriteBytes(dir / "gbk.ini", WideToCp936(text));
    for (const char* name : {"u16.ini", "u8.ini", "gbk.ini"})
        EXPECT_EQ(Get(Utf8ToWide(dir / name), L"lang0", L"t"), L"\u767b\u5f55") << name;
}

TEST(IniFile, IntegersTakeTheLeadingDigits) {
    TempDir dir;
    WriteBytes(dir / "n.ini", "[V]\nDebug=1\nPort=6605abc\nWord=abc\nNeg=-3\nBig=99999999999\n");
    std::wstring file = Utf8ToWide(dir / "n.ini");
    EXPECT_EQ(GetPrivateProfileIntW(L"v", L"debug", 7, file.c_str()), 1u);
    EXPECT_EQ(GetPrivateProfileIntW(L"V", L"Port", 7, file.c_str()), 6605u);
    // The key exists, so text without leading digits gives 0; the default is for missing keys.
    EXPECT_EQ(GetPrivateProfileIntW(L"V", L"Word", 7, file.c_str()), 0u);
    // The function returns an unsigned type, so a negative value must be cast back.
    EXPECT_EQ(static_cast<int>(GetPrivateProfileIntW(L"V", L"Neg", 7, file.c_str())), -3);
    // A number too large for 32 bits stops at the maximum and does not wrap.
    EXPECT_EQ(GetPrivateProfileIntW(L"V", L"Big", 7, file.c_str()), 0xFFFFFFFFu);
    EXPECT_EQ(GetPrivateProfileIntW(L"V", L"None", 2052, file.c_str()), 2052u);
}

TEST(IniFile, WritesKeepOtherLinesAndTheFileEncoding) {
    TempDir dir;
    std::wstring file = Utf8ToWide(dir / "w.ini");
    ASSERT_TRUE(WritePrivateProfileStringW(L"LangList", L"Lang_Cur", L"1033", file.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringW(L"LangList", L"Lang0", L"\u7b80\u4f53", file.c_str()));
    // The match ignores case, and the line is replaced where it stands: the key takes the new
    // spelling, while the section header keeps its old one.
    ASSERT_TRUE(WritePrivateProfileStringW(L"langlist", L"LANG_CUR", L"2052", file.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringW(L"Other", L"k", L"v", file.c_str()));
    EXPECT_EQ(ReadBytes(dir / "w.ini"),
              "[LangList]\r\nLANG_CUR=2052\r\nLang0=" + WideToUtf8(L"\u7b80\u4f53") + "\r\n[Other]\r\nk=v\r\n");
    // A null value deletes the key.
    ASSERT_TRUE(WritePrivateProfileStringW(L"LangList", L"Lang0", nullptr, file.c_str()));
    // A null key deletes the whole section, its header included.
    ASSERT_TRUE(WritePrivateProfileStringW(L"Other", nullptr, nullptr, file.c_str()));
    EXPECT_EQ(ReadBytes(dir / "w.ini"), "[LangList]\r\nLANG_CUR=2052\r\n");

    // A UTF-16 file stays UTF-16 with its mark.
    WriteBytes(dir / "u.ini", std::string("\xFF\xFE[\0A\0]\0\n\0", 10));
    std::wstring u = Utf8ToWide(dir / "u.ini");
    ASSERT_TRUE(WritePrivateProfileStringW(L"A", L"k", L"\u767b", u.c_str()));
    // The new line ends in a bare line feed, as the existing one does, and not in the CR LF that a
    // new file gets. The 8 added bytes are four UTF-16 units: k, =, the character and the line
    // feed.
    EXPECT_EQ(ReadBytes(dir / "u.ini"), std::string("\xFF\xFE[\0A\0]\0\n\0k\0=\0\x7b\x76\n\0", 18));
    EXPECT_EQ(Get(u, L"A", L"k"), L"\u767b");
    EXPECT_FALSE(WritePrivateProfileStringW(L"A", L"k", L"v", Utf8ToWide(dir / "no/such/dir.ini").c_str()));
}

TEST(IniFile, DocumentParsesBrokenTextWithoutLosingIt) {
    // A header without its bracket, a line of invalid bytes, a line with no key name and a key
    // with no equals sign. The FF FE here is not at the start, so it is no encoding mark.
    std::string bytes("[A\nk=v\n\xFF\xFE\n=x\n[B]\r\nk\n", 21);
    IniDocument doc = IniDocument::Parse(bytes);
    EXPECT_EQ(doc.Sections(), std::vector<std::wstring>{L"B"});
    EXPECT_FALSE(doc.Get(L"B", L"k"));
    EXPECT_EQ(doc.encoding(), IniDocument::Encoding::Cp936);
    doc.Set(L"B", L"k", L"1");
    // After a trip through the serialized bytes, the key that had no value reads back as set.
    EXPECT_EQ(*IniDocument::Parse(doc.Serialize()).Get(L"b", L"K"), L"1");
}

// A file is parsed again only once it changed; every change is seen, also a
// rewrite in place that keeps the size, a fresh file within one clock tick,
// the program's own writes and the file's removal.
TEST(IniFile, ReadsFollowEveryChangeOfTheFile) {
    TempDir dir;
    const std::string path = dir / "lang.ini";
    const std::wstring file = Utf8ToWide(path);
    // The default of 7 never appears as a value in the file, so getting it means the key or the
    // file was not found.
    auto debug = [&] { return GetPrivateProfileIntW(L"Version", L"Debug", 7, file.c_str()); };
    WriteBytes(path, "[Version]\r\nDebug=0\r\n");
    EXPECT_EQ(debug(), 0u);
    WriteBytes(path, "[Version]\r\nDebug=1\r\n");  // same size, same tick
    EXPECT_EQ(debug(), 1u);

    // An old file: its parsed copy serves until the file changes.
    const timespec hourAgo{time(nullptr) - 3600, 0};
    const timespec times[2] = {hourAgo, hourAgo};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_EQ(debug(), 1u);
    EXPECT_EQ(debug(), 1u);
    WriteBytes(path, "[Version]\r\nDebug=2\r\n");
    EXPECT_EQ(debug(), 2u);
    // The file now has the size and modification time it had while it held 1. An answer taken from
    // those two alone could bring back the old value.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_EQ(debug(), 2u);
    ASSERT_TRUE(WritePrivateProfileStringW(L"Version", L"Debug", L"3", file.c_str()));
    EXPECT_EQ(debug(), 3u);
    ASSERT_EQ(std::remove(path.c_str()), 0);
    EXPECT_EQ(debug(), 7u);
}

TEST(IniFile, CodePageFileReadsTheSameAfterARewrite) {
    // Code page 936 files whose rewrite would be valid UTF-8 reading as other
    // text: EF BB BF 5D and E4 B8 AD 5D hide the ']' in the code page only.
    const std::string cases[] = {
        std::string(" og\x15\r\n[Version]\x11\n og\x15\r\n[Version\xEF\xBB\xBF]\x11\nDebug=0\r\n\xD8"),
        std::string("[Version]\r\n[\xE4\xB8\xAD]\r\nDebug=\xD8\r\n"),
    };
    TempDir dir;
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(bytes);
        // Both cases must start out as code page text, or the rest would prove nothing.
        ASSERT_EQ(IniDocument::Parse(bytes).encoding(), IniDocument::Encoding::Cp936);
        const std::wstring file = Utf8ToWide(dir / "cp.ini");
        WriteBytes(dir / "cp.ini", bytes);
        // The section list of the original bytes is the reference: the write may change one value
        // but must not turn hidden text into a header. In the second case, replacing the lone D8
        // removes what made the file invalid UTF-8. Read as UTF-8 afterwards, the line above would
        // become a header and take Debug out of Version.
        const std::vector<std::wstring> sections = IniDocument::Parse(bytes).Sections();
        ASSERT_TRUE(WritePrivateProfileStringW(L"Version", L"Debug", L"1", file.c_str()));
        EXPECT_EQ(Get(file, L"version", L"DEBUG"), L"1");
        EXPECT_EQ(IniDocument::Parse(ReadBytes(dir / "cp.ini")).Sections(), sections);
    }
    // A code page text that stays one keeps its encoding.
    const std::string gbk = "[A]\r\nk=" + WideToCp936(L"\u4e2d\u6587") + "\r\n";
    IniDocument doc = IniDocument::Parse(gbk);
    doc.Set(L"A", L"n", L"1");
    // The original bytes come back unchanged, with the new key after the last line of its section.
    EXPECT_EQ(doc.Serialize(), gbk + "n=1\r\n");
}

/*
 * Tests the shell's helpers for language texts, the debug trace, code page conversion, times and
 * wildcards. The language file path, the language index and the program folder are process-wide,
 * so tests that need them hold a LangFolder, which sets them up and resets them at the end. The
 * trace takes its switch from that same language file and writes to stderr, so its tests pair a
 * LangFolder with a StderrCapture and read the text only after the calls. The time test likewise
 * changes the process's time zone and puts it back.
 */
#include "shell/SystemDep.h"
#include "tests/support/TestProcess.h"
#include "win/CodePage.h"
#include "win/DebugOutput.h"
#include "win/IniFile.h"
#include "win/Path.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

using testsupport::TempDir;

namespace {

// A program folder with its own language file.
struct LangFolder {
    TempDir dir;
    std::wstring file;
    // Writes the file first and only then points the program at it. Binary mode keeps the bytes
    // exactly as the test gives them.
    LangFolder(const std::string& text) {
        std::filesystem::create_directories(dir / "Language");
        std::ofstream(dir / "Language/SvrLanguage.ini", std::ios::binary) << text;
        win::SetProgramFolder(win::Utf8ToWide(dir.path()));
        file = win::ProgramFolder() + L"Language\\SvrLanguage.ini";
        SetLangIniPath(file);
    }
    ~LangFolder() {
        win::SetProgramFolder(L"");
        SetLangIniPath(L"");
        SetLangIndex(0);
    }
};

// Captures what the process writes to stderr while it lives.
class StderrCapture {
public:
    // Keeps a duplicate of the old stderr and puts the file in its place at descriptor level, so
    // output is caught however the process writes it.
    StderrCapture() {
        saved_ = dup(2);
        int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        close(fd);
    }
    ~StderrCapture() { Restore(); }
    // Ends the capture before reading; whatever is written to stderr later is no longer part of
    // the text.
    std::string Text() {
        Restore();
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

private:
    void Restore() {
        // Makes a second call harmless: Text() restores, and the destructor then finds nothing to
        // do.
        if (saved_ < 0) return;
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
    }
    // Must stay ahead of path_, whose initializer uses the folder.
    TempDir dir_;
    std::string path_ = dir_ / "stderr.txt";
    int saved_ = -1;
};

const char kLangFile[] =
    "[Lang0]\nLogin_BtLogin=\xe7\x99\xbb\xe5\xbd\x95\n[Lang1]\nLogin_BtLogin=\xe7\x99\xbb\xe9\x8c\x84\n"
    "[Lang2]\nLogin_BtLogin=Login\n[LangList]\nLang0=A\nLang1=B\nLang2=English\nLang_Cur=1033\n"
    "[Version]\nDebug=0\nStatic_About=About text\n";

}  // namespace

TEST(LangText, EachIndexReadsItsSectionAndMissingIdsAreEmpty) {
    LangFolder lang(kLangFile);
    // Code 1041 is none of the three languages and falls back to index 0.
    struct Case {
        int code;
        int index;
        const wchar_t* text;
    } cases[] = {{2052, 0, L"\u767b\u5f55"}, {1028, 1, L"\u767b\u9304"}, {1033, 2, L"Login"}, {1041, 0, L"\u767b\u5f55"}};
    for (const Case& c : cases) {
        SetLangIndex(LangIndexFromCode(c.code));
        EXPECT_EQ(GetLangIndex(), c.index);
        EXPECT_EQ(GetLangText(L"Login_BtLogin"), c.text) << c.code;
    }
    // The second argument takes the place of the index in the section name, so this reads
    // [LangList] whatever the current language is.
    EXPECT_EQ(GetLangText(L"Lang1", L"List"), L"B");
    EXPECT_EQ(GetLangText(L"NoSuchId"), L"");
    EXPECT_EQ(ReadLangIni(L"Version", L"Static_About"), L"About text");
    // ReadLangIni gives "0" for a missing key, while GetLangText gives an empty text.
    EXPECT_EQ(ReadLangIni(L"Version", L"Intervaltime"), L"0");
    SetLangIniPath(lang.file + L".missing");
    EXPECT_EQ(GetLangText(L"Login_BtLogin"), L"");
}

TEST(LangText, LongValuesAreCutTo258Characters) {
    LangFolder lang("[Lang0]\nLong=" + std::string(300, 'x') + "\n");
    EXPECT_EQ(GetLangText(L"Long"), std::wstring(258, L'x'));
    EXPECT_EQ(ReadLangIni(L"Lang0", L"Long"), std::wstring(258, L'x'));
}

TEST(LangText, ShippedFileHasEveryTextInAllThreeLanguages) {
    const char* run = std::getenv("NORVANE_RUN_DIR");
    ASSERT_NE(run, nullptr);
    std::ifstream in(std::string(run) + "/Language/SvrLanguage.ini", std::ios::binary);
    ASSERT_TRUE(in);
    std::ostringstream ss;
    ss << in.rdbuf();
    win::IniDocument doc = win::IniDocument::Parse(ss.str());
    EXPECT_EQ(doc.encoding(), win::IniDocument::Encoding::Utf8);
    auto keys = doc.Keys(L"Lang0");
    EXPECT_FALSE(keys.empty());
    // Compares the whole key lists, so a missing, extra or differently ordered id in one language
    // fails.
    EXPECT_EQ(doc.Keys(L"Lang1"), keys);
    EXPECT_EQ(doc.Keys(L"Lang2"), keys);
    for (const auto& k : keys)
        for (const wchar_t* s : {L"Lang0", L"Lang1", L"Lang2"}) EXPECT_FALSE(doc.Get(s, k)->empty()) << k;
    EXPECT_EQ(*doc.Get(L"LangList", L"Lang2"), L"English");
    EXPECT_TRUE(doc.Get(L"LangList", L"Lang_Cur"));
    EXPECT_TRUE(doc.Get(L"Version", L"Debug"));
}

TEST(DebugTrace, WritesOnlyWhileTheSwitchIsOnReadAtEveryCall) {
    LangFolder lang("[Version]\nDebug=0\n");
    // Started after the language file is in place, so that only the trace calls fall into the
    // capture.
    StderrCapture off;
    DebugLogA("SystemDep[1]:Test", "hidden %d", 1);
    DebugLogW("SystemDep[2]:Test", L"hidden %s", L"w");
    EXPECT_EQ(off.Text(), "");
    EXPECT_FALSE(IsDebugEnabled());

    // Changes the switch in the file alone; the calls below must notice without being told.
    ASSERT_TRUE(win::WritePrivateProfileStringW(L"Version", L"Debug", L"1", lang.file.c_str()));
    StderrCapture on;
    // The "%s%n" is an argument here and must come out literally. If the finished line were used
    // as a format again, it would read arguments that do not exist.
    DebugLogA("KvPreview[2880]:CKvPreview::GetDeviceInfo", "dev %s:%d", "%s%n", 5);
    DebugLogW("SystemDep[953]:bNewDeviceType", L"\u8f66 %s", L"\u8f66\u724c");
    DebugLogA("Long", "%s", std::string(2000, 'a').c_str());
    std::string text = on.Text();
    EXPECT_NE(text.find("Kv-CLIENT:KvPreview[2880]:CKvPreview::GetDeviceInfo:dev %s%n:5\n"), std::string::npos);
    EXPECT_NE(text.find(win::WideToUtf8(L"Kv-CLIENT:SystemDep[953]:bNewDeviceType:\u8f66 \u8f66\u724c\n")),
              std::string::npos);
    // With the prefix in front and the line end behind, this matches only if exactly 1038 of the
    // 2000 characters were kept; the cut must not swallow the line end.
    EXPECT_NE(text.find("Kv-CLIENT:Long:" + std::string(1038, 'a') + "\n"), std::string::npos);

    // Missing file: off.
    std::filesystem::remove(lang.dir / "Language/SvrLanguage.ini");
    EXPECT_FALSE(IsDebugEnabled());
}

// The switch is not read from the file again while the file stays as it
// was; a change made long after the last read still counts at once, also
// one that rewrites the file in place with the same size.
TEST(DebugTrace, ChangesOfASettledFileCountAtTheNextCall) {
    LangFolder lang("[Version]\nDebug=1\n");
    EXPECT_TRUE(IsDebugEnabled());
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));  // older than the times' resolution
    EXPECT_TRUE(IsDebugEnabled());
    // Old and new text are both 18 bytes long and differ in one digit, so the size gives no hint
    // of the change.
    std::ofstream(lang.dir / "Language/SvrLanguage.ini", std::ios::binary) << "[Version]\nDebug=0\n";
    EXPECT_FALSE(IsDebugEnabled());
    ASSERT_TRUE(win::WritePrivateProfileStringW(L"Version", L"Debug", L"1", lang.file.c_str()));
    EXPECT_TRUE(IsDebugEnabled());
}

// Texts from servers and devices reach the trace as "%s" arguments: their
// control characters must not reach the terminal.
TEST(DebugTrace, ControlCharactersOfTracedTextsAreEscaped) {
    LangFolder lang("[Version]\nDebug=1\n");
    StderrCapture capture;
    // The line break inside the argument must be escaped as well, or the text after it would look
    // like a trace line of its own.
    DebugLogA("Net", "got %s", "a\x1b[2Jb\r\nKv-CLIENT:forged\x07\x7f");
    DebugLogW("Dev", L"name %s", L"\u8f66\u009b31m\ttab");
    // A line end in the text given straight to the output function is kept, unlike those inside
    // traced arguments.
    win::OutputDebugStringA("line end kept\n");
    EXPECT_EQ(capture.Text(),
              "Kv-CLIENT:Net:got a\\x1b[2Jb\\r\\nKv-CLIENT:forged\\x07\\x7f\n" +
                  win::WideToUtf8(L"Kv-CLIENT:Dev:name \u8f66") + "\\u009b31m\\ttab\n" + "line end kept\n");
}

TEST(CodeConv, CutsExplicitlyAtTheBuffersAndCharacterBoundaries) {
    CodeConv c;
    c.ToNarrow(L"\u767b\u5f55 ok");
    EXPECT_STREQ(c.narrow, "\xb5\xc7\xc2\xbc ok");  // GBK
    c.ToWide("\xb5\xc7\xc2\xbc");
    EXPECT_STREQ(c.wide, L"\u767b\u5f55");
    // ToWide also stores its input in `narrow`: the four bytes and their terminator replace the
    // longer text from before.
    EXPECT_EQ(c.narrow[4], '\0');

    std::wstring longWide(300, L'x');
    c.ToNarrow(longWide.c_str());
    // The wide buffer sets the limit: 300 characters are cut to 279 there, and the narrow text is
    // made from what is left.
    EXPECT_EQ(std::strlen(c.narrow), 279u);
    EXPECT_EQ(std::wcslen(c.wide), 279u);

    // 300 two-byte characters = 600 bytes: cut to 599 would split one.
    std::string gbk;
    for (int i = 0; i < 300; ++i) gbk += "\xb5\xc7";
    c.ToWide(gbk.c_str());
    // 599 bytes would be 299 characters and half of another, so the cut falls back to 598. The
    // wide side then stops at its own 279 characters.
    EXPECT_EQ(std::strlen(c.narrow), 598u);
    EXPECT_EQ(std::wcslen(c.wide), 279u);
    EXPECT_EQ(c.wide[278], L'\u767b');

    // UTF-8: 279 four-byte characters do not fit in 599 bytes.
    c.codePage = CP_UTF8;
    std::wstring emoji(279, L'\U0001F68C');
    c.ToNarrow(emoji.c_str());
    // 599 / 4 leaves 149 whole characters, which is 596 bytes; the three bytes left over stay
    // unused.
    EXPECT_EQ(std::strlen(c.narrow), 596u);
    EXPECT_EQ(win::Utf8ToWide(c.narrow), std::wstring(149, L'\U0001F68C'));

    c.ToNarrow(nullptr);
    c.ToWide(nullptr);
    EXPECT_EQ(std::strlen(c.narrow), 596u);  // left as they were
}

TEST(Times, ConversionsAndMonthLengths) {
    SYSTEMTIME st;
    UnixTimeToSystemTime(0, st);
    EXPECT_EQ(st.wYear, 1970);
    EXPECT_EQ(st.wMonth, 1);
    EXPECT_EQ(st.wDay, 1);
    // Days of the week count from Sunday as 0, so 4 is a Thursday.
    EXPECT_EQ(st.wDayOfWeek, 4);
    EXPECT_EQ(st.wHour + st.wMinute + st.wSecond + st.wMilliseconds, 0);
    // Times before 1970 are valid: one second earlier is the last second of 1969.
    UnixTimeToSystemTime(-1, st);
    EXPECT_EQ(st.wYear, 1969);
    EXPECT_EQ(st.wSecond, 59);

    // The fields run year, month, day of week, day, then the time: this is Tuesday 19 January
    // 2038, 03:14:08, one second past the largest signed 32-bit time.
    SYSTEMTIME y2038{2038, 1, 2, 19, 3, 14, 8, 0};
    EXPECT_EQ(SystemTimeToUnixTime(y2038), 2147483648ull);
    SYSTEMTIME y2106{2106, 2, 0, 7, 6, 28, 16, 0};  // 2^32 seconds: the upper half is dropped
    EXPECT_EQ(SystemTimeToUnixTime(y2106), 0ull);
    // There is no month 13; a date that cannot be converted gives 0.
    SYSTEMTIME bad{2024, 13, 0, 1, 0, 0, 0, 0};
    EXPECT_EQ(SystemTimeToUnixTime(bad), 0ull);

    const char* oldTz = std::getenv("TZ");
    // Copied at once, because the pointer from getenv may no longer hold after setenv.
    std::string saved = oldTz ? oldTz : "";
    // The sign in TZ is reversed: "CST-8" lies eight hours ahead of UTC. tzset makes the C library
    // take up the change.
    setenv("TZ", "CST-8", 1);  // UTC+8, no daylight saving
    tzset();
    SYSTEMTIME local{2024, 2, 0, 29, 7, 30, 0, 0}, utc{};
    // No real day of the week, so a later 9 proves that the field was not written.
    utc.wDayOfWeek = 9;
    LocalToUtcSystemTime(local, utc);
    EXPECT_EQ(utc.wYear, 2024);
    EXPECT_EQ(utc.wMonth, 2);
    // 07:30 less eight hours is 23:30 of the day before, so the date has to change along with the
    // hour.
    EXPECT_EQ(utc.wDay, 28);
    EXPECT_EQ(utc.wHour, 23);
    EXPECT_EQ(utc.wMinute, 30);
    EXPECT_EQ(utc.wDayOfWeek, 9);  // left as it was
    SYSTEMTIME back{};
    UtcToLocalSystemTime(utc, back);
    EXPECT_EQ(back.wDay, 29);
    EXPECT_EQ(back.wHour, 7);
    // A year the conversion does not accept gives the start of 1970 instead of leaving the old
    // contents of `utc`.
    SYSTEMTIME old{1899, 12, 0, 31, 23, 0, 0, 0};
    LocalToUtcSystemTime(old, utc);
    EXPECT_EQ(utc.wYear, 1970);
    EXPECT_EQ(utc.wMonth, 1);
    EXPECT_EQ(utc.wDay, 1);
    EXPECT_EQ(utc.wHour, 0);
    if (oldTz) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();

    struct Month {
        // 1900 is divisible by 100 but not by 400, so February has 28 days; 2000 is divisible by
        // 400 and has 29. An invalid month gives 0.
        int year, month, days;
    } months[] = {{1900, 2, 28}, {2000, 2, 29}, {2024, 2, 29}, {2023, 2, 28}, {2023, 4, 30}, {2023, 12, 31}, {2023, 13, 0}};
    for (const Month& m : months) EXPECT_EQ(DaysInMonth(m.year, m.month), m.days) << m.year << "-" << m.month;
}

TEST(Strings, WildcardsAndNumbers) {
    // A star may stand for nothing and a question mark needs exactly one character. "*ab" against
    // "aab" needs a second try: the star must first take one "a" before the rest fits.
    struct Case {
        const wchar_t* pattern;
        const wchar_t* text;
        bool ignoreCase;
        bool match;
    } cases[] = {
        {L"a*c", L"abbc", false, true},   {L"a?c", L"ac", false, false}, {L"*", L"", false, true},
        {L"A*", L"abc", true, true},      {L"A*", L"abc", false, false}, {L"a**c", L"ac", false, true},
        {L"*x*", L"", true, false},       {L"a*b*c", L"aXbYbZc", false, true}, {L"a*", L"", false, false},
        {L"?", L"", false, false},        {L"*ab", L"aab", false, true}, {L"abc", L"ab", false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WildcardMatch(c.pattern, std::wcslen(c.pattern), c.text, c.ignoreCase), c.match)
            << c.pattern << " / " << c.text;
    // With length 2 the pattern is just "a*".
    EXPECT_TRUE(WildcardMatch(L"a*zzz", 2, L"abc", false));  // only the given length counts
    // The patterns are separated by "|", one match is enough, and case is ignored: "*bus*" finds
    // "Bus 12".
    EXPECT_TRUE(MatchWildcardList(L"*x*|*bus*", L"Bus 12"));
    EXPECT_FALSE(MatchWildcardList(L"*x*|*car*", L"Bus 12"));
    EXPECT_FALSE(MatchWildcardList(L"*x*", L""));
    // The text is the view, matched in place: what follows it does not count,
    // and it ends at a NUL as a C text does.
    const std::wstring_view longer = L"Bus 12 x";
    EXPECT_TRUE(MatchWildcardList(L"*2", longer.substr(0, 6)));
    EXPECT_FALSE(MatchWildcardList(L"*x*", longer.substr(0, 6)));
    // The view has six characters, but the text ends at the NUL after "Bus", so the x is never
    // seen.
    EXPECT_FALSE(MatchWildcardList(L"*x*", std::wstring_view(L"Bus\0 x", 6)));
    // Many stars against a long text that does not match stays fast.
    std::wstring text(2000, L'a');
    // Trying every way of sharing the characters among the stars would take practically forever
    // here; going back only to the last star keeps the work small.
    EXPECT_FALSE(MatchWildcardList(L"*a*a*a*a*a*a*a*a*a*a*b", text));

    // Written as a subtraction because 9223372036854775808 does not fit into a signed 64-bit
    // literal. The smallest value has no positive counterpart of the same type, so it tests the
    // handling of the sign.
    EXPECT_EQ(Int64ToWString(-9223372036854775807LL - 1), L"-9223372036854775808");
    // The result is the three-byte UTF-8 form, not the GBK that CodeConv uses by default.
    EXPECT_EQ(WStringToString(L"\u8f66"), "\xe8\xbd\xa6");
    EXPECT_EQ(StringToWString(""), L"");
}

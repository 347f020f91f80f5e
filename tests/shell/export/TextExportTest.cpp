// The one CSV/TXT writer: quoting only where a cell would shift the columns,
// code page 936 bytes, "\r\n" ends, replacing and locking the file.
#include <gtest/gtest.h>

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "shell/export/TextExport.h"
#include "tests/platform/office/TempDir.h"
#include "win/CodePage.h"

namespace {

std::string ReadExport(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

TEST(TextExport, QuotesOnlyCellsThatWouldShiftTheColumns) {
    struct Case {
        std::vector<std::wstring> cells;
        std::string line;
    } cases[] = {
        {{L"1", L"Bus-101", L"2020-01-01 00:00:00 "}, "1,Bus-101,2020-01-01 00:00:00 \r\n"},
        {{L"a,b", L"c"}, "\"a,b\",c\r\n"},
        {{L"say \"hi\""}, "\"say \"\"hi\"\"\"\r\n"},
        {{L"two\nlines", L"cr\rhere"}, "\"two\nlines\",\"cr\rhere\"\r\n"},
        {{L"", L""}, ",\r\n"},
        {{}, "\r\n"},
        {{L"沪A-1007", L"北京"}, win::Utf8ToCp936("沪A-1007,北京") + "\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(TextExportLine(c.cells), c.line);
}

TEST(TextExport, ReplacesTheFileAndRefusesOneThatIsLocked) {
    TempDir dir;
    const std::string path = dir.File("out.csv");
    { std::ofstream(path) << "old content that is longer than the new one"; }
    {
        TextExportFile file(win::Utf8ToWide(path));
        ASSERT_TRUE(file.IsOpen());
        EXPECT_TRUE(file.WriteRow({L"h1", L"h2"}));
        EXPECT_TRUE(file.WriteBytes(TextExportLine({L"1", L"x,y"})));

        // A second writer while the first holds the file: refused, and the
        // first one's bytes stay.
        TextExportFile other(win::Utf8ToWide(path));
        EXPECT_FALSE(other.IsOpen());
        EXPECT_FALSE(other.WriteRow({L"lost"}));
        EXPECT_FALSE(other.Close());
        EXPECT_TRUE(file.Close());
        EXPECT_FALSE(file.WriteRow({L"after close"}));
    }
    EXPECT_EQ(ReadExport(path), "h1,h2\r\n1,\"x,y\"\r\n");

    TextExportFile missing(win::Utf8ToWide(dir.File("no/such/folder/out.txt")));
    EXPECT_FALSE(missing.IsOpen());
}

}  // namespace

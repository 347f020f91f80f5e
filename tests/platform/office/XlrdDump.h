// Reads a workbook with Debian's python3-xlrd, an independent .xls reader,
// for tests of our writers.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace testing_xlrd {

struct XCell {
    char kind = 0;  // 'T' text, 'N' number
    std::string value;  // UTF-8, or the number as Python prints it
    bool bold = false, italic = false;
    std::string rgb;  // "rrggbb"
    std::string font;
};

struct XSheet {
    std::string name;
    // Keyed by row, then column, both from 0. The tests read it with at(), which throws for a cell
    // that the dump did not list.
    std::map<std::pair<int, int>, XCell> cells;
};

struct XBook {
    bool ok = false;
    std::string error;
    std::vector<XSheet> sheets;
};

// Splits at raw tabs and undoes the backslash escapes, so a tab or line break within a cell text
// does not end its field or line. An empty line still gives one empty part, which keeps parts[0]
// valid for the caller.
inline std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\t') {
            parts.emplace_back();
        } else if (c == '\\' && i + 1 < line.size()) {
            const char e = line[++i];
            parts.back().push_back(e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e);
        } else {
            parts.back().push_back(c);
        }
    }
    return parts;
}

inline XBook ReadWithXlrd(const std::string& path) {
    XBook book;
    const std::string script = std::string(NORVANE_SOURCE_DIR) + "/tests/data/xlrd_dump.py";
    // Error output joins the normal output, so Python's message ends up in `all` and becomes the
    // book's error when the script fails.
    const std::string cmd = "/usr/bin/python3 '" + script + "' '" + path + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) {
        book.error = "cannot start python3";
        return book;
    }
    std::string all;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) all.append(buf, n);
    // The exit status is known only after the pipe is drained and closed; nothing is parsed unless
    // it is 0.
    const int rc = pclose(p);
    if (rc != 0) {
        book.error = all;
        return book;
    }
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\n', start);
        if (end == std::string::npos) end = all.size();
        const auto parts = SplitTabs(all.substr(start, end - start));
        start = end + 1;
        // An S line opens a sheet and the C lines after it fill that sheet, so their order
        // matters. Lines of another form are skipped.
        if (parts[0] == "S" && parts.size() >= 2) {
            book.sheets.push_back({parts[1], {}});
        } else if (parts[0] == "C" && parts.size() >= 9 && !book.sheets.empty()) {
            // The values follow the member order of XCell, so reordering its members would break
            // this. An empty kind becomes a question mark.
            XCell c{parts[3].empty() ? '?' : parts[3][0], parts[4], parts[5] == "1", parts[6] == "1", parts[7],
                    parts[8]};
            book.sheets.back().cells[{std::stoi(parts[1]), std::stoi(parts[2])}] = c;
        }
    }
    book.ok = true;
    return book;
}

}  // namespace testing_xlrd

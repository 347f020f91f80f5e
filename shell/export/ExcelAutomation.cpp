/*
 * Builds one workbook in memory and writes it to disk at the end. The static methods share a
 * single State: Start creates the book, AddSheet and SelectSheet move the current position,
 * SetCell writes there, and SaveAndQuit saves and drops the book. Until Start has run, the sheet,
 * cell and save calls answer -1.
 */
#include "shell/export/ExcelAutomation.h"

#include <cstdio>
#include <memory>

#include "office/Workbook.h"
#include "win/Path.h"

namespace {

// The module's one workbook and where it is written.
struct State {
    std::unique_ptr<office::Workbook> book;
    std::wstring path;
    bool started = false;
    int sheets = 0;        // sheets added so far
    int current = 0;       // current sheet number as answered (0 = none)
    // Zero-based, while `current` counts from 1; both move together once a sheet is added or
    // selected.
    int currentPos = -1;   // position of the current sheet in the workbook
    int nextName = 2;      // for the placeholder names of added sheets
};

State& S() {
    static State state;
    return state;
}

// True for "0", "42", "-3.25": texts a spreadsheet shows unchanged as numbers.
bool IsPlainNumber(const std::wstring& t) {
    std::size_t i = (!t.empty() && t[0] == L'-') ? 1 : 0;
    const std::size_t intStart = i;
    while (i < t.size() && t[i] >= L'0' && t[i] <= L'9') ++i;
    const std::size_t intDigits = i - intStart;
    // "007" is refused because a number would lose its zeros; "0.5" passes, having a single
    // integer digit.
    if (intDigits == 0 || (intDigits > 1 && t[intStart] == L'0')) return false;
    std::size_t fracDigits = 0;
    if (i < t.size() && t[i] == L'.') {
        for (++i; i < t.size() && t[i] >= L'0' && t[i] <= L'9'; ++i) ++fracDigits;
        // "1." and "1.50" stay text, since a number would be shown without the point or the last
        // zero.
        if (fracDigits == 0 || t[i - 1] == L'0') return false;
    }
    // A double holds 15 decimal digits exactly enough to give them back; longer ids would change.
    if (i != t.size() || intDigits + fracDigits > 15) return false;
    return !(t == L"-0");
}

}  // namespace

std::wstring ExcelAutomation::FilePath() { return S().path; }

void ExcelAutomation::SetFilePath(const std::wstring& path) {
    // Only a dot in the file name starts its extension, not one in a folder.
    const std::size_t slash = path.find_last_of(L"\\/");
    const std::size_t dot = path.rfind(L'.');
    std::wstring base = path;
    // "log.txt" becomes "log.xls", while "a.b\log" keeps its folder and becomes "a.b\log.xls".
    if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash)) base = path.substr(0, dot);
    S().path = base + L".xls";
    std::remove(win::MapPath(S().path).c_str());
}

int ExcelAutomation::Start(const std::wstring& path) {
    State& s = S();
    if (s.started) return -1;
    SetFilePath(path);
    s.book = std::make_unique<office::Workbook>();
    s.book->AddSheet(L"Sheet1");
    s.started = true;
    s.sheets = 0;
    s.current = 0;
    s.currentPos = 0;
    s.nextName = 2;
    return 0;
}

int ExcelAutomation::AddSheet(const std::wstring& name) {
    State& s = S();
    if (!s.started) return -1;
    // Excel allows at most 31 characters in a sheet name.
    const std::wstring cut = name.substr(0, 31);
    // Start already made a sheet, so the first call only renames it; an empty name leaves
    // "Sheet1".
    if (s.sheets == 0) {
        if (!cut.empty() && !s.book->RenameSheet(0, cut)) return -1;
        s.currentPos = 0;
        s.sheets = 1;
        s.current = 1;
        return s.current;
    }
    // The new sheet goes right after the current one: with sheet 1 of 3 selected, it becomes sheet
    // 2 and the later ones move back.
    const int pos = s.currentPos + 1;
    std::wstring placeholder;
    do {
        placeholder = L"Sheet" + std::to_wstring(s.nextName++);
    } while (s.book->FindSheet(placeholder) >= 0);
    s.book->AddSheet(placeholder, pos);
    // The sheet is added under a free placeholder name first, so a refused name can be undone by
    // removing it, with the current sheet unchanged.
    if (!cut.empty() && !s.book->RenameSheet(pos, cut)) {
        s.book->RemoveSheet(pos);
        return -1;
    }
    s.currentPos = pos;
    ++s.sheets;
    ++s.current;
    return s.current;
}

int ExcelAutomation::SelectSheet(int index) {
    State& s = S();
    if (!s.started || index < 1 || index > s.book->SheetCount()) return -1;
    s.currentPos = index - 1;
    s.current = index;
    return 0;
}

int ExcelAutomation::SetCell(int column, const ExcelCell& cell) {
    State& s = S();
    if (!s.started || s.currentPos < 0 || s.currentPos >= s.book->SheetCount()) return -1;
    if (cell.row < 1 || cell.row > kMaxRows || column < 1 || column > kMaxColumns) return -1;
    office::Font font;
    font.color = static_cast<std::uint32_t>(cell.color) & 0xFFFFFF;
    font.bold = cell.bold;
    font.italic = cell.italic;
    if (cell.fontName && !cell.fontName->empty()) font.name = *cell.fontName;
    // Font heights are in twentieths of a point, so 12 becomes 240; sizes outside 1 to 409 keep
    // the default.
    if (cell.size != -1 && cell.size > 0 && cell.size < 410) font.height = static_cast<int>(cell.size * 20);
    const int f = s.book->AddFont(font);
    office::Sheet& sheet = s.book->GetSheet(s.currentPos);
    const auto row = static_cast<std::uint32_t>(cell.row - 1), col = static_cast<std::uint32_t>(column - 1);
    if (IsPlainNumber(cell.text))
        sheet.SetNumber(row, col, std::stod(cell.text), f);
    else
        sheet.SetText(row, col, cell.text, f);
    return 0;
}

int ExcelAutomation::SaveAndQuit() {
    State& s = S();
    if (!s.started) return -1;
    const std::string file = win::MapPath(s.path);
    std::remove(file.c_str());
    const bool ok = s.book->Save(file, nullptr);
    // The book is dropped even when saving failed, so another try has to begin with Start.
    Release();
    s.current = 0;
    return ok ? 0 : -1;
}

// The path is kept, so FilePath still answers after the book is gone.
void ExcelAutomation::Release() {
    State& s = S();
    s.book.reset();
    s.started = false;
    s.sheets = 0;
    s.currentPos = -1;
}

std::wstring FormatDoubleText(double value) {
    wchar_t buf[109];
    // %Lg reads a long double, hence the cast; it gives six significant digits, so 1234567 becomes
    // "1.23457e+06".
    std::swprintf(buf, sizeof buf / sizeof buf[0], L"%Lg", static_cast<long double>(value));
    return buf;
}

// Writes a list into an .xls workbook cell by cell, with a font per cell: the
// recording log and the firmware-update log use it. One module-wide workbook,
// so one export runs at a time (UI thread only; no lock).
//
// Start makes a new workbook with one sheet for a target path; AddSheet names
// the first sheet and adds the others after the current one; SetCell writes a
// cell of the current sheet with its font; SaveAndQuit writes the file and
// drops the workbook. Answers are 0 (or a sheet number) on success, -1 on
// failure.
//
// A cell text that reads as a plain decimal number ("42", "-0.5"; no leading
// zeros, no exponent, at most 15 digits) is stored as a number, as a
// spreadsheet stores typed numbers; any other text stays text, so "007" and
// long ids keep their digits.
#pragma once

#include <optional>
#include <string>

struct ExcelCell {
    long row = 1;                            // 1 to 65536
    std::wstring text;
    long color = 0;                          // 0x00BBGGRR: 0 black, 255 red
    bool bold = false;
    bool italic = false;
    std::optional<std::wstring> fontName;    // absent: the default font
    long size = -1;                          // points; -1 leaves the default
};

class ExcelAutomation {
public:
    static constexpr long kMaxRows = 65536;
    static constexpr long kMaxColumns = 256;

    static int Start(const std::wstring& path);
    static void SetFilePath(const std::wstring& path);
    static int AddSheet(const std::wstring& name);
    static int SelectSheet(int index);
    static int SetCell(int column, const ExcelCell& cell);
    static int SaveAndQuit();
    static void Release();
    // The target path after SetFilePath (for tests and messages).
    static std::wstring FilePath();
};

// "%Lg" of a value, as a wide text.
std::wstring FormatDoubleText(double value);

// The names the pages of playback and firmware update use for the same steps.
inline int ExcelOpenBook(const std::wstring& path) { return ExcelAutomation::Start(path); }
inline int ExcelAddSheet(const std::wstring& name) { return ExcelAutomation::AddSheet(name); }
inline int ExcelSelectSheet(int index) { return ExcelAutomation::SelectSheet(index); }
inline int ExcelSetCell(int column, long row, const std::wstring& text, long color, bool bold, bool italic,
                        std::optional<std::wstring> fontName = std::nullopt, long size = -1) {
    return ExcelAutomation::SetCell(column, ExcelCell{row, text, color, bold, italic, std::move(fontName), size});
}
inline int ExcelSaveAndClose() { return ExcelAutomation::SaveAndQuit(); }

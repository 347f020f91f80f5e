// Writes a table of texts (a header row and data rows) to an .xls workbook or
// to a delimited text file. The result pages hand it their export; they decide
// the sheet name, the header texts and the cells.
//
// A path whose last four characters are ".xls" (any case), or that contains
// ".xls" as written (the result pages export every such path as a workbook),
// is a workbook: the table becomes one sheet, written through the built-in workbook connection
// (office::WorkbookConnection) with CREATE TABLE / DROP TABLE / INSERT INTO
// statements; names and texts are quoted so that they cannot change a
// statement. Any other path is a text file of UTF-16LE lines (no byte-order
// mark, "\r\n" line ends), each cell in double quotes, cells joined by the
// separator given in place of the sheet name.
//
// The table is held in memory as lines of quoted cells; a double quote inside a
// cell is doubled, so that reading a row back returns the cell unchanged.
//
// Workbook limits: a cell keeps up to 32767 characters (longer texts are cut
// there; the char(255) column type is not enforced). A sheet holds at most
// 65536 rows: a larger table fails to commit with "The sheet "<name>" is full:
// a sheet holds at most 65536 rows" and no file is written.
//
// Failures answer false and keep their text for GetLastError; nothing is shown.
// Thread-safety: one thread at a time per object.
#pragma once

#include <string>
#include <vector>

#include "office/WorkbookConnection.h"

class SheetExporter {
public:
    SheetExporter(const std::wstring& path, const std::wstring& sheetOrSeparator, bool backup = true);
    ~SheetExporter();
    SheetExporter(const SheetExporter&) = delete;
    SheetExporter& operator=(const SheetExporter&) = delete;

    // Defers writing until Commit; without it every added row commits.
    void BeginTransaction();
    bool AddHeaders(const std::vector<std::wstring>& names);
    // Row 0 appends; row 1 is the header row; another row inserts before (or
    // with `replace` overwrites) that row, adding empty rows up to it.
    bool AddRow(const std::vector<std::wstring>& cells, long row = 0, bool replace = false);
    bool ReadRow(long row, std::vector<std::wstring>& cells) const;
    bool Commit();
    bool Open();

    const std::wstring& GetLastError() const { return lastError_; }
    long GetTotalRows() const { return totalRows_; }
    long GetTotalColumns() const { return totalColumns_; }
    long GetCurrentRow() const { return currentRow_; }

private:
    bool Fail(std::wstring text) const;
    std::wstring BuildLine(const std::vector<std::wstring>& cells) const;
    std::wstring EmptyLine() const;
    bool CommitWorkbook();
    bool CommitText();
    bool OpenWorkbook();
    bool OpenText();

    bool excel_ = false;
    std::wstring path_;
    std::wstring sheet_;
    std::wstring separator_;
    office::WorkbookConnection db_;
    std::vector<std::wstring> fieldNames_;
    std::vector<std::wstring> rows_;  // line 1 is the header row
    long totalRows_ = 0;
    long totalColumns_ = 0;
    long currentRow_ = 1;
    bool append_ = false;
    bool backup_ = false;
    bool transaction_ = false;
    mutable std::wstring lastError_;
};

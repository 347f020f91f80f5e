// A small connection to a workbook file that runs the statements a table
// exporter sends, in place of a database driver for spreadsheets. Each sheet
// is a table whose first row holds the column names.
//
// Statements (keywords without case, blanks between tokens):
//   CREATE TABLE table ( column type {, column type} )
//   DROP TABLE table
//   INSERT INTO table [( column {, column} )] VALUES ( value {, value} )
//   SELECT * FROM table
//   table  := [ name ] | [ name$ ] | [ name$A1:IV65536 ]   (any A1-style range)
//   column := [ name ]
//   type   := word [( digits )]               e.g. char(255); the length is not enforced
//   value  := 'text' | NULL
// Inside brackets "]]" stands for "]"; inside quotes "''" stands for "'";
// QuoteName and QuoteText build these forms, so no name or text can change a
// statement. A name with "$" keeps it unless what follows the last "$" is
// empty or an A1-style range.
//
// Meaning:
//   CREATE puts the column names into row 1 of a new sheet, or of an existing
//     sheet that DROP emptied; it fails on a sheet that holds cells.
//   DROP empties the sheet (the sheet stays, as a workbook keeps its sheets).
//   INSERT appends one row below the last used row; a sheet has at most 65536
//     rows, so an insert beyond that fails with "The sheet ... is full".
//   SELECT answers row 1 as the field names and the rows below as records.
// Cells are texts of up to 32767 characters (longer texts are cut there).
//
// A missing file starts a new workbook. Close writes the file when a statement
// changed it.
//
// Thread-safety: one thread at a time.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "office/Workbook.h"

namespace office {

struct QueryResult {
    std::vector<std::wstring> fields;
    std::vector<std::vector<std::wstring>> rows;
};

class WorkbookConnection {
public:
    // `path` is a file-system path. False when the file exists but cannot be
    // read as a workbook.
    bool Open(const std::string& path);
    bool IsOpen() const { return open_; }
    bool Execute(std::wstring_view statement);
    bool Query(std::wstring_view statement, QueryResult& result);
    // Writes a changed workbook back (unless `save` is false); false when
    // that fails. Always closes.
    bool Close(bool save = true);
    const std::wstring& LastError() const { return error_; }

    static std::wstring QuoteName(std::wstring_view name);
    static std::wstring QuoteText(std::wstring_view text);

private:
    struct Statement;
    bool Fail(std::wstring text);
    bool Parse(std::wstring_view text, Statement& st);
    bool RunCreate(const Statement& st);
    bool RunDrop(const Statement& st);
    bool RunInsert(const Statement& st);

    Workbook book_;
    std::string path_;
    bool open_ = false;
    bool changed_ = false;
    std::wstring error_;
};

}  // namespace office

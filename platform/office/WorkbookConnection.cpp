/*
 * Runs a small set of SQL statements (CREATE TABLE, DROP TABLE, INSERT INTO and SELECT *) against
 * a workbook in memory, where a sheet is a table, row 0 holds the column names and the rows below
 * hold the records. Open loads the file, Execute and Query parse a statement into a Statement and
 * apply it to the book, and Close writes the book back if a statement changed it. Nothing reaches
 * the disk before Close. Failures go through Fail, which keeps the message in error_.
 */
#include "office/WorkbookConnection.h"

#include <sys/stat.h>

#include <cwctype>
#include <optional>

namespace office {
namespace {

// Name and Text hold the content without its delimiters and with doubled closing characters
// reduced to one. Word is in upper case, Punct is a single character, and End has an empty text.
struct Token {
    enum Kind { Word, Name, Text, Null, Punct, End } kind = End;
    std::wstring text;
};

// Keeps a view, so the statement text must outlive it. Its whole state is that view and a
// position, so a copy can read ahead without moving the original.
class Lexer {
public:
    explicit Lexer(std::wstring_view s) : s_(s) {}

    // False with `error` on an unterminated name or text.
    bool Next(Token& t, std::wstring& error) {
        while (pos_ < s_.size() && std::iswspace(static_cast<wint_t>(s_[pos_]))) ++pos_;
        t = Token{};
        if (pos_ >= s_.size()) return true;
        const wchar_t c = s_[pos_];
        if (c == L'[' || c == L'\'') {
            const wchar_t close = c == L'[' ? L']' : L'\'';
            t.kind = c == L'[' ? Token::Name : Token::Text;
            for (++pos_;; ++pos_) {
                if (pos_ >= s_.size()) {
                    error = c == L'[' ? L"Unterminated name" : L"Unterminated text";
                    return false;
                }
                if (s_[pos_] == close) {
                    // A doubled closing character stands for one literal character: [a]]b] reads
                    // as a]b, and 'it''s' as it's.
                    if (pos_ + 1 < s_.size() && s_[pos_ + 1] == close) {
                        t.text.push_back(close);
                        ++pos_;
                        continue;
                    }
                    ++pos_;
                    return true;
                }
                t.text.push_back(s_[pos_]);
            }
        }
        // Digits count as word characters, so a bare 12 is a Word. Upper-casing lets the parser
        // match keywords in any case.
        if (std::iswalnum(static_cast<wint_t>(c)) || c == L'_') {
            while (pos_ < s_.size() && (std::iswalnum(static_cast<wint_t>(s_[pos_])) || s_[pos_] == L'_'))
                t.text.push_back(static_cast<wchar_t>(std::towupper(static_cast<wint_t>(s_[pos_++]))));
            // Only the bare word becomes Null; the quoted 'NULL' was already taken as Text above.
            t.kind = t.text == L"NULL" ? Token::Null : Token::Word;
            return true;
        }
        t.kind = Token::Punct;
        t.text.assign(1, c);
        ++pos_;
        return true;
    }

private:
    std::wstring_view s_;
    std::size_t pos_ = 0;
};

// "A1", "IV65536": letters then digits.
bool IsCellRef(std::wstring_view s) {
    std::size_t i = 0;
    while (i < s.size() && std::iswalpha(static_cast<wint_t>(s[i]))) ++i;
    // Both parts are required: "A" and "12" are refused. Whether the cell lies inside a sheet is
    // not checked.
    if (i == 0 || i == s.size()) return false;
    for (std::size_t j = i; j < s.size(); ++j)
        if (!std::iswdigit(static_cast<wint_t>(s[j]))) return false;
    return true;
}

bool IsRange(std::wstring_view s) {
    // An empty range means the whole sheet, as in "Data$".
    if (s.empty()) return true;
    const auto colon = s.find(L':');
    if (colon == std::wstring_view::npos) return IsCellRef(s);
    return IsCellRef(s.substr(0, colon)) && IsCellRef(s.substr(colon + 1));
}

// The sheet that a table name refers to.
std::wstring SheetOf(const std::wstring& table) {
    // "Data$" and "Data$A1:C9" both give "Data", while "Cost$x" stays whole because "x" is no cell
    // reference. The range itself is dropped, so statements act on the whole sheet.
    const auto dollar = table.rfind(L'$');
    if (dollar != std::wstring::npos && IsRange(std::wstring_view(table).substr(dollar + 1)))
        return table.substr(0, dollar);
    return table;
}

// Encloses a text, doubling the closing character inside it.
std::wstring Enclose(std::wstring_view s, wchar_t open, wchar_t close) {
    // The opening character is not doubled inside the text, because the lexer gives it no meaning
    // there: a[b becomes [a[b].
    std::wstring out(1, open);
    for (wchar_t c : s) {
        out.push_back(c);
        if (c == close) out.push_back(close);
    }
    out.push_back(close);
    return out;
}

std::wstring Quoted(std::wstring_view s) { return L"\"" + std::wstring(s) + L"\""; }

}  // namespace

// The parsed form that Parse fills and the Run methods read. `namedColumns` tells an INSERT with a
// column list from one that fills columns from the left. A value without content is NULL, which
// differs from an empty text.
struct WorkbookConnection::Statement {
    enum Kind { Create, Drop, Insert, Select } kind = Create;
    std::wstring sheet;
    std::vector<std::wstring> columns;
    bool namedColumns = false;
    std::vector<std::optional<std::wstring>> values;
};

std::wstring WorkbookConnection::QuoteName(std::wstring_view name) { return Enclose(name, L'[', L']'); }

std::wstring WorkbookConnection::QuoteText(std::wstring_view text) { return Enclose(text, L'\'', L'\''); }

// Returns false so that callers can report and leave with one `return Fail(...)`.
bool WorkbookConnection::Fail(std::wstring text) {
    error_ = std::move(text);
    return false;
}

bool WorkbookConnection::Open(const std::string& path) {
    error_.clear();
    // Starts from an empty book, so changes of an earlier Open that were not saved are lost.
    book_ = Workbook();
    path_ = path;
    changed_ = false;
    struct stat st {};
    // A path that stat cannot find is no error: the connection opens on an empty book, and Close
    // creates the file once something has changed.
    if (::stat(path.c_str(), &st) == 0) {
        std::string err;
        // A file that exists but cannot be loaded must stop the opening; otherwise a later Close
        // could replace it with a nearly empty book.
        if (!book_.Load(path, &err)) {
            open_ = false;
            return Fail(L"Cannot open the workbook: " + std::wstring(err.begin(), err.end()));
        }
    }
    open_ = true;
    return true;
}

bool WorkbookConnection::Close(bool save) {
    if (!open_) return true;
    // Both flags are cleared before the save runs, so a further Close returns true without writing
    // again.
    open_ = false;
    if (!changed_ || !save) return true;
    changed_ = false;
    std::string err;
    if (!book_.Save(path_, &err)) return Fail(L"Cannot write the workbook: " + std::wstring(err.begin(), err.end()));
    return true;
}

// The helpers below share the current token `t`. Each step reads its tokens into it, and the kind
// is checked before the text is looked at.
bool WorkbookConnection::Parse(std::wstring_view text, Statement& st) {
    Lexer lex(text);
    Token t;
    std::wstring err;
    auto next = [&]() {
        if (!lex.Next(t, err)) return false;
        return true;
    };
    auto expectWord = [&](const wchar_t* w) { return next() && t.kind == Token::Word && t.text == w; };
    auto expectPunct = [&](wchar_t p) { return next() && t.kind == Token::Punct && t.text[0] == p; };
    // An error from the lexer, such as an unterminated text, is more exact than the general
    // message and takes its place.
    auto syntax = [&]() { return Fail(err.empty() ? L"Syntax error in statement" : err); };
    auto table = [&]() {
        if (!next() || t.kind != Token::Name) return false;
        st.sheet = SheetOf(t.text);
        return true;
    };
    // ( item {, item} ) where `item` reads one entry after its first token.
    auto list = [&](auto&& item) {
        // `item` finds its first token in `t` and must stop at its last one, because the comma or
        // closing parenthesis is read here. An empty list fails, since `item` is then given the
        // parenthesis.
        for (;;) {
            if (!next() || !item()) return false;
            if (!next() || t.kind != Token::Punct) return false;
            if (t.text[0] == L')') return true;
            if (t.text[0] != L',') return false;
        }
    };

    if (!next() || t.kind != Token::Word) return syntax();
    if (t.text == L"CREATE") {
        st.kind = Statement::Create;
        if (!expectWord(L"TABLE") || !table() || !expectPunct(L'(')) return syntax();
        const bool ok = list([&] {
            if (t.kind != Token::Name) return false;
            st.columns.push_back(t.text);
            if (!next() || t.kind != Token::Word) return false;
            // A column type is a word with an optional size, as in VARCHAR(255). The copy looks
            // for the parenthesis and replaces the real lexer only if it is there; otherwise the
            // comma or closing parenthesis stays for `list`. The type is checked for form and then
            // discarded.
            Lexer peek = lex;
            Token p;
            std::wstring e;
            if (peek.Next(p, e) && p.kind == Token::Punct && p.text[0] == L'(') {
                lex = peek;
                if (!next() || t.kind != Token::Word || !expectPunct(L')')) return false;
            }
            return true;
        });
        if (!ok) return syntax();
    } else if (t.text == L"DROP") {
        st.kind = Statement::Drop;
        if (!expectWord(L"TABLE") || !table()) return syntax();
    } else if (t.text == L"INSERT") {
        st.kind = Statement::Insert;
        if (!expectWord(L"INTO") || !table() || !next()) return syntax();
        if (t.kind == Token::Punct && t.text[0] == L'(') {
            st.namedColumns = true;
            if (!list([&] {
                    if (t.kind != Token::Name) return false;
                    st.columns.push_back(t.text);
                    return true;
                }))
                return syntax();
            // Moves past the column list, so that with or without one `t` now holds the token that
            // must be VALUES.
            if (!next()) return syntax();
        }
        if (t.kind != Token::Word || t.text != L"VALUES" || !expectPunct(L'(')) return syntax();
        if (!list([&] {
                // Values are quoted texts or NULL; a bare number is a syntax error.
                if (t.kind == Token::Null) st.values.emplace_back();
                else if (t.kind == Token::Text) st.values.emplace_back(t.text);
                else return false;
                return true;
            }))
            return syntax();
    } else if (t.text == L"SELECT") {
        st.kind = Statement::Select;
        if (!expectPunct(L'*') || !expectWord(L"FROM") || !table()) return syntax();
    } else {
        return syntax();
    }
    // Anything after the statement is refused, including a semicolon.
    if (!next() || t.kind != Token::End) return syntax();
    return true;
}

bool WorkbookConnection::Execute(std::wstring_view statement) {
    error_.clear();
    if (!open_) return Fail(L"The connection is not open");
    Statement st;
    if (!Parse(statement, st)) return false;
    switch (st.kind) {
    case Statement::Create: return RunCreate(st);
    case Statement::Drop: return RunDrop(st);
    case Statement::Insert: return RunInsert(st);
    case Statement::Select: break;
    }
    return Fail(L"SELECT answers records: use Query");
}

bool WorkbookConnection::RunCreate(const Statement& st) {
    // Names are compared exactly, so "Name" and "name" are two different columns.
    for (std::size_t i = 0; i < st.columns.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (st.columns[i] == st.columns[j]) return Fail(L"Duplicate column " + Quoted(st.columns[i]));
    if (st.columns.size() > Sheet::kMaxColumns) return Fail(L"A sheet has at most 256 columns");
    int index = book_.FindSheet(st.sheet);
    // A sheet without cells, such as one left by DROP, counts as no table and is reused in its
    // place.
    if (index >= 0 && !book_.GetSheet(index).Cells().empty())
        return Fail(L"The table " + Quoted(st.sheet) + L" already exists");
    if (index < 0) {
        // With the name valid and known to be free, AddSheet succeeds and appends, which makes the
        // last index the right one.
        if (!Workbook::IsValidSheetName(st.sheet)) return Fail(L"Invalid sheet name " + Quoted(st.sheet));
        book_.AddSheet(st.sheet);
        index = book_.SheetCount() - 1;
    }
    Sheet& sheet = book_.GetSheet(index);
    for (std::size_t c = 0; c < st.columns.size(); ++c) sheet.SetText(0, static_cast<std::uint32_t>(c), st.columns[c]);
    changed_ = true;
    return true;
}

bool WorkbookConnection::RunDrop(const Statement& st) {
    const int index = book_.FindSheet(st.sheet);
    if (index < 0) return Fail(L"No table " + Quoted(st.sheet));
    // The sheet is emptied but kept, so dropping the last table still leaves the book with the one
    // sheet that saving needs.
    book_.GetSheet(index).Clear();
    changed_ = true;
    return true;
}

bool WorkbookConnection::RunInsert(const Statement& st) {
    const int index = book_.FindSheet(st.sheet);
    if (index < 0) return Fail(L"No table " + Quoted(st.sheet));
    Sheet& sheet = book_.GetSheet(index);
    // This is 0 for a dropped table, so both forms of INSERT fail below: a name finds no column,
    // and even one value is too many.
    const std::uint32_t width = sheet.ColumnCount();
    std::vector<std::uint32_t> target;
    if (st.namedColumns) {
        if (st.columns.size() != st.values.size()) return Fail(L"The numbers of columns and values differ");
        for (const auto& name : st.columns) {
            // The first header cell with exactly this text wins. Display lets a numeric header
            // 2020 match [2020].
            std::uint32_t c = 0;
            while (c < width && !(sheet.Find(0, c) && sheet.Find(0, c)->Display() == name)) ++c;
            if (c == width) return Fail(L"Unknown column " + Quoted(name));
            target.push_back(c);
        }
    } else {
        // Fewer values than columns are accepted; the columns left over get no cell.
        if (st.values.size() > width) return Fail(L"More values than columns");
        for (std::uint32_t c = 0; c < st.values.size(); ++c) target.push_back(c);
    }
    // Records go below the last used row and at the earliest in row 1, since row 0 is the header.
    const std::uint32_t row = std::max<std::uint32_t>(sheet.RowCount(), 1);
    if (row >= Sheet::kMaxRows)
        return Fail(L"The sheet " + Quoted(st.sheet) + L" is full: a sheet holds at most 65536 rows");
    // NULL writes no cell, while an empty text writes an empty one.
    for (std::size_t i = 0; i < target.size(); ++i)
        if (st.values[i]) sheet.SetText(row, target[i], *st.values[i]);
    // A row of empty values still takes its place.
    if (!sheet.Find(row, 0) && sheet.RowCount() <= row) sheet.SetText(row, 0, L"");
    changed_ = true;
    return true;
}

bool WorkbookConnection::Query(std::wstring_view statement, QueryResult& result) {
    error_.clear();
    result = QueryResult{};
    if (!open_) return Fail(L"The connection is not open");
    Statement st;
    if (!Parse(statement, st)) return false;
    if (st.kind != Statement::Select) return Fail(L"Only SELECT answers records");
    const int index = book_.FindSheet(st.sheet);
    if (index < 0) return Fail(L"No table " + Quoted(st.sheet));
    const Sheet& sheet = book_.GetSheet(index);
    const std::uint32_t width = sheet.ColumnCount(), height = sheet.RowCount();
    // No rows means there is not even a header, as after DROP. A table with a header alone
    // succeeds with fields and no records.
    if (height == 0) return Fail(L"The table " + Quoted(st.sheet) + L" has no columns");
    auto text = [&](std::uint32_t r, std::uint32_t c) {
        const Cell* cell = sheet.Find(r, c);
        // A missing cell reads as an empty text, so NULL and '' look the same in the result.
        return cell ? cell->Display() : std::wstring();
    };
    for (std::uint32_t c = 0; c < width; ++c) result.fields.push_back(text(0, c));
    for (std::uint32_t r = 1; r < height; ++r) {
        std::vector<std::wstring> row;
        // Gaps are filled up to the full width, so each record has as many entries as there are
        // fields.
        for (std::uint32_t c = 0; c < width; ++c) row.push_back(text(r, c));
        result.rows.push_back(std::move(row));
    }
    return true;
}

}  // namespace office

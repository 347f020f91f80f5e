/*
 * Drives WorkbookConnection with SQL-like statements on .xls files in a temporary folder and
 * checks the rows, the field names and the exact error texts. A connection is opened on a path,
 * takes Execute and Query calls, and is closed; the round trip then opens the same path again, so
 * its query sees what reached the file, and has xlrd read it too. A failed call returns false and
 * leaves its reason in LastError.
 */
#include <gtest/gtest.h>

#include "office/WorkbookConnection.h"
#include "tests/platform/office/TempDir.h"
#include "tests/platform/office/XlrdDump.h"
#include "win/CodePage.h"

using office::QueryResult;
using office::WorkbookConnection;

TEST(WorkbookConnection, StatementsRoundTripWithHostileNamesAndTexts) {
    TempDir dir;
    const std::string path = dir.File("t.xls");
    const std::wstring sheet = L"Flow]; DROP TABLE [x";
    // Column names may hold brackets, quotes and dollar signs; QuoteName has to carry them through
    // the statement so that the query below returns them unchanged.
    const std::wstring col1 = L"车牌]]'", col2 = L"a$b";
    const std::wstring text = L"it's ') , ('x";
    WorkbookConnection db;
    ASSERT_TRUE(db.Open(path));
    EXPECT_FALSE(db.Execute(L"CREATE TABLE " + WorkbookConnection::QuoteName(sheet) + L" ([a] char(255))"))
        << "brackets are no part of a sheet name, so the hostile name stays one (invalid) name";
    const std::wstring name = L"车流'量$";
    const std::wstring create = L"CREATE TABLE " + WorkbookConnection::QuoteName(L"车流'量") + L" (" +
                                WorkbookConnection::QuoteName(col1) + L" char(255), " +
                                WorkbookConnection::QuoteName(col2) + L" char(255))";
    ASSERT_TRUE(db.Execute(create)) << win::WideToUtf8(db.LastError());
    // The part from the dollar sign on is a cell range, not part of the name: this still addresses
    // the sheet created above.
    const std::wstring range = WorkbookConnection::QuoteName(L"车流'量$A1:IV2");
    // The columns are listed in reverse order, so the values must be placed by name: `text` goes
    // to col2 and 'second' to col1, and the row reads back as second, text.
    ASSERT_TRUE(db.Execute(L"INSERT INTO " + range + L" (" + WorkbookConnection::QuoteName(col2) + L", " +
                           WorkbookConnection::QuoteName(col1) + L") VALUES (" + WorkbookConnection::QuoteText(text) +
                           L", 'second')"))
        << win::WideToUtf8(db.LastError());
    // Covers lower-case keywords, a name without a range and no column list. NULL and the empty
    // text both read back as empty.
    ASSERT_TRUE(db.Execute(L"insert into [车流'量] values (NULL, '')"));
    ASSERT_TRUE(db.Close());

    ASSERT_TRUE(db.Open(path));
    QueryResult r;
    // `name` already ends in the dollar sign. IV is column 9 * 26 + 22 = 256, so the range spans
    // the whole sheet.
    ASSERT_TRUE(db.Query(L"SELECT * FROM " + WorkbookConnection::QuoteName(name + L"A1:IV65536"), r));
    EXPECT_EQ(r.fields, (std::vector<std::wstring>{col1, col2}));
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.rows[0], (std::vector<std::wstring>{L"second", text}));
    EXPECT_EQ(r.rows[1], (std::vector<std::wstring>{L"", L""}));
    db.Close();

    const auto x = testing_xlrd::ReadWithXlrd(path);
    ASSERT_TRUE(x.ok) << x.error;
    // A single sheet also proves that the refused CREATE TABLE left nothing behind.
    ASSERT_EQ(x.sheets.size(), 1u);
    EXPECT_EQ(x.sheets[0].name, "车流'量");
}

TEST(WorkbookConnection, ErrorsAreReportedWithoutChangingTheFile) {
    TempDir dir;
    WorkbookConnection db;
    ASSERT_TRUE(db.Open(dir.File("e.xls")));
    ASSERT_TRUE(db.Execute(L"CREATE TABLE [S] ([a] char(255), [b] char(255))"));
    struct Case {
        const wchar_t* statement;
        const wchar_t* error;
    };
    const Case cases[] = {
        {L"CREATE TABLE [S] ([a] char(255))", L"The table \"S\" already exists"},
        {L"CREATE TABLE [T] ([a] char(255), [a] char(255))", L"Duplicate column \"a\""},
        {L"CREATE TABLE [T] ([a] char(255)", L"Syntax error in statement"},
        {L"INSERT INTO [S$A1:IV2] ([c]) VALUES ('1')", L"Unknown column \"c\""},
        {L"INSERT INTO [S] ([a]) VALUES ('1', '2')", L"The numbers of columns and values differ"},
        {L"INSERT INTO [S] VALUES ('1', '2', '3')", L"More values than columns"},
        {L"INSERT INTO [S] VALUES ('1)", L"Unterminated text"},
        {L"INSERT INTO [Nope] VALUES ('1')", L"No table \"Nope\""},
        {L"DROP TABLE [Nope$A1:IV65536]", L"No table \"Nope\""},
        {L"DELETE FROM [S]", L"Syntax error in statement"},
        {L"DROP TABLE [S] extra", L"Syntax error in statement"},
    };
    // All cases share one connection, so each failure must replace the previous error text. The
    // query afterwards finds no rows, which shows that none of the failed inserts was applied in
    // part.
    for (const auto& c : cases) {
        EXPECT_FALSE(db.Execute(c.statement)) << win::WideToUtf8(c.statement);
        EXPECT_EQ(db.LastError(), c.error) << win::WideToUtf8(c.statement);
    }
    QueryResult r;
    ASSERT_TRUE(db.Query(L"SELECT * FROM [S$A1:IV65536]", r));
    EXPECT_TRUE(r.rows.empty());
    ASSERT_TRUE(db.Execute(L"DROP TABLE [S$A1:IV65536]"));
    // Creating the table under a ranged name must give plain S, as the next query asks for it
    // without the range. It also shows that the drop freed the name.
    ASSERT_TRUE(db.Execute(L"CREATE TABLE [S$A1:IV65536] ([x] char(255))"));
    ASSERT_TRUE(db.Query(L"SELECT * FROM [S]", r));
    EXPECT_EQ(r.fields, std::vector<std::wstring>{L"x"});
}

TEST(WorkbookConnection, SheetHoldsAtMost65536Rows) {
    TempDir dir;
    WorkbookConnection db;
    ASSERT_TRUE(db.Open(dir.File("full.xls")));
    ASSERT_TRUE(db.Execute(L"CREATE TABLE [Big] ([n] char(255))"));
    // The header takes one of the 65536 rows, so 65535 inserts fit and the next one fails.
    for (int i = 1; i < 65536; ++i) ASSERT_TRUE(db.Execute(L"INSERT INTO [Big$A1:IV65536] VALUES ('r')")) << i;
    EXPECT_FALSE(db.Execute(L"INSERT INTO [Big$A1:IV65536] VALUES ('r')"));
    EXPECT_EQ(db.LastError(), L"The sheet \"Big\" is full: a sheet holds at most 65536 rows");
}

TEST(WorkbookConnection, ExistingFileThatIsNoWorkbookIsRefused) {
    TempDir dir;
    const std::string path = dir.File("x.xls");
    FILE* f = fopen(path.c_str(), "w");
    fputs("not a workbook", f);
    fclose(f);
    WorkbookConnection db;
    EXPECT_FALSE(db.Open(path));
    EXPECT_FALSE(db.LastError().empty());
    // A refused Open leaves no usable connection, so statements fail as well.
    EXPECT_FALSE(db.Execute(L"DROP TABLE [S]"));
}

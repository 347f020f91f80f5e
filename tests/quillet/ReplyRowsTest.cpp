// Cutting a reply's text to the rows asked for before it is parsed: the
// sibling run of the first row element keeps its first rows, whatever markup
// lies between; texts the scan cannot follow stay whole. Rows read straight
// from the text: the same records as from the parsed document, or the text
// left to the parser.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "quillet/ReplyRows.h"
#include "quillet/RowScan.h"
#include "quillet/Tables.h"
#include "soap/Reply.h"

namespace {

// The result's content sits under Body, then the response element, then the result element. The
// cutting tests compare whole envelopes, so the closing tags after the rows must survive too.
std::string Envelope(const std::string& inner) {
    return "<?xml version=\"1.0\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
           "<soap:Body><R><Result>" + inner + "</Result></R></soap:Body></soap:Envelope>";
}

TEST(KeepFirstRows, CutsTheRunAfterTheRowsAsked) {
    struct Case {
        const char* what;
        std::string inner;
        std::size_t keep;
        std::string expected;  // the inner part after the cut
        // True only if something was removed. Two rows with a bound of two leave the text
        // unchanged and give false.
        bool cut;
    } cases[] = {
        {"plain", "<Row>1</Row><Row>2</Row><Row>3</Row>", 2, "<Row>1</Row><Row>2</Row>", true},
        {"fewer than asked", "<Row>1</Row><Row>2</Row>", 2, "<Row>1</Row><Row>2</Row>", false},
        {"siblings of other names count", "<Row>1</Row><X>2</X><Row>3</Row>", 2, "<Row>1</Row><X>2</X>", true},
        {"before the first row stays", "<X/><Row>1</Row><Row>2</Row>", 1, "<X/><Row>1</Row>", true},
        {"nested rows of the same name", "<Row><Row>a</Row><Row>b</Row></Row><Row>2</Row>", 1,
         "<Row><Row>a</Row><Row>b</Row></Row>", true},
        {"self-closing rows", "<Row/><Row a='1'/><Row/>", 2, "<Row/><Row a='1'/>", true},
        {"markup inside", "<Row><!-- <Row> --><![CDATA[</Row><Row>]]><?pi </Row>?><a b=\"x>/\">t</a></Row><Row>2</Row>",
         1, "<Row><!-- <Row> --><![CDATA[</Row><Row>]]><?pi </Row>?><a b=\"x>/\">t</a></Row>", true},
        {"keep none", "<Row>1</Row><Row>2</Row>", 0, "", true},
        {"no row", "<Other>1</Other>", 1, "<Other>1</Other>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string xml = Envelope(c.inner);
        soap::Reply before, after;
        // The answer is taken before the cut, because KeepFirstRows edits the string in place. The
        // shortened text must then parse exactly when the original did.
        const bool loads = before.Load(xml.data(), xml.size());
        EXPECT_EQ(soap::KeepFirstRows(xml, "Row", c.keep), c.cut);
        EXPECT_EQ(xml, Envelope(c.expected));
        // A document that parsed still parses.
        EXPECT_EQ(after.Load(xml.data(), xml.size()), loads);
    }
    // Markup the scan cannot follow is left as it came.
    for (std::string broken : {std::string("<a><Row>1</Row><Row>2</Row"), std::string("<Row>1</Row><Row>2</Row><!-- "),
                               std::string("</a><Row/><Row/>"), std::string("<Row>1<Row attr=\"2/>")}) {
        // A copy is needed since the string is passed to be changed. The four texts have an
        // unfinished end tag, an unclosed comment, an end tag without a start and an unclosed
        // quote.
        const std::string before = broken;
        // The first two texts hold a second row beyond the bound of one, so there would be
        // something to cut. The scan must still give up without touching it.
        EXPECT_FALSE(soap::KeepFirstRows(broken, "Row", 1)) << before;
        EXPECT_EQ(broken, before);
    }
}

TEST(KeepFirstRows, RowReadersStopAtTheirBound) {
    // Three rows with a bound of two. The text is not cut beforehand, so here the reader itself
    // has to stop.
    const std::string xml = Envelope("<HistoryGPSData><busid>1</busid></HistoryGPSData>"
                                     "<HistoryGPSData><busid>2</busid></HistoryGPSData>"
                                     "<HistoryGPSData><busid>3</busid></HistoryGPSData>");
    soap::Reply reply;
    ASSERT_TRUE(reply.Load(xml.data(), xml.size()));
    std::vector<HistoryGPS_t> rows;
    ASSERT_TRUE(quillet::ReadRows(reply.RpcResult(), "HistoryGPSData", quillet::kHistoryGPS, rows, false, 2));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].busid, "2");
}

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// A record small enough to write expected values by hand. The defaulted comparison lets whole
// vectors of rows be compared in one check.
struct Pair {
    std::string a, b;
    bool operator==(const Pair&) const = default;
};
// Ties each element name to the member it fills. Names outside this table, such as c in one of the
// cases, are passed over.
constexpr quillet::Field<Pair> kPair[] = {{"a", &Pair::a}, {"b", &Pair::b}};

// The rows the parsed document gives: nothing when the call would fail, else
// whether the rows' element was found and the records.
std::optional<std::pair<bool, std::vector<Pair>>> Parsed(const std::string& xml, std::size_t maxRows) {
    soap::Reply reply;
    // A text that does not parse and a reply without a result both end here. The scan may not
    // claim to have read either.
    if (!reply.Load(xml.data(), xml.size()) || !reply.RpcResult()) return std::nullopt;
    std::vector<Pair> rows;
    const bool found = quillet::ReadRows(reply.RpcResult(), "Row", kPair, rows, false, maxRows);
    return std::make_pair(found, rows);
}

TEST(ScanRows, ReadsWhatTheParsedDocumentGivesOrLeavesTheTextToTheParser) {
    // A case marked false is not necessarily bad XML. Comments, CDATA and character references are
    // legal, but the scan leaves them to the parser rather than risk a different record.
    struct Case {
        const char* what;
        // Held as a std::string so that a case can carry a NUL byte. That case is built with an
        // explicit length of 20, since a plain literal would end at the NUL.
        std::string xml;
        bool scanned;  // read by the scan, not left to the parser
    } cases[] = {
        {"plain rows", Envelope("<Row><a>1</a><b>x</b></Row><Row><a>2</a></Row>"), true},
        {"rows deeper, others before", Envelope("<X>t</X><D xmlns=\"\"><Row><a>1</a></Row><Row><b>2</b></Row></D>"),
         true},
        {"entities, blanks, nested texts", Envelope("<Row><a> &lt;&amp;&gt; </a><b>q<i>&quot;</i>&apos;<j/>z</b></Row>"),
         true},
        {"a later field of a name wins", Envelope("<Row><a>1</a><a>2</a><c>3</c></Row>"), true},
        {"empty and text-only rows", Envelope("<Row/><Row>text</Row><Row> </Row><Row><a/></Row><Row><a></a></Row>"),
         true},
        {"text and other elements among the rows", Envelope("<Row><a>1</a></Row>t<X><a>2</a></X><Row><a>3</a></Row>"),
         true},
        {"a row inside a row", Envelope("<Row><Row><a>in</a></Row><a>out</a></Row>"), true},
        {"no rows", Envelope("<Other><a>1</a></Other>"), true},
        {"no rows, empty result", Envelope(""), true},
        {"attributes", "<?xml version='1.0'?><e:Envelope xmlns:e=\"u\" a='1'><e:Header/><e:Body x=\"y\"><R><Res>"
                       "<Row id=\"1\"><a k='v' >1</a></Row></Res></R></e:Body></e:Envelope>", true},
        {"the body not the first child", "<E:Envelope><H/><E:Body><R><Res><Row><a>1</a></Row></Res></R></E:Body>"
                                        "<Body><R><Res><Row><a>2</a></Row></Res></R></Body></E:Envelope>", true},
        {"rows outside the result", "<Envelope><Body><R><Res/><Row><a>1</a></Row></R></Body></Envelope>", true},
        {"non-ASCII text", Envelope("<Row><a>\xe4\xb8\xad</a></Row>"), true},
        {"fault", "<Envelope><Body><soap:Fault><Row><a>1</a></Row></soap:Fault></Body></Envelope>", false},
        {"no result element", "<Envelope><Body><R>12</R></Body></Envelope>", false},
        {"no body", "<Envelope><B><R><Res><Row><a>1</a></Row></Res></R></B></Envelope>", false},
        {"another root", "<Other><Body><R><Res><Row><a>1</a></Row></Res></R></Body></Other>", false},
        {"comment", Envelope("<Row><a>1<!-- c --></a></Row>"), false},
        {"CDATA", Envelope("<Row><a><![CDATA[<x>]]></a></Row>"), false},
        {"character reference", Envelope("<Row><a>&#65;</a></Row>"), false},
        {"unknown entity", Envelope("<Row><a>&nbsp;</a></Row>"), false},
        {"carriage return", Envelope("<Row><a>1\r\n2</a></Row>"), false},
        {"processing instruction", Envelope("<Row><?pi x?><a>1</a></Row>"), false},
        {"mismatched tags", Envelope("<Row><a>1</b></Row>"), false},
        {"unclosed", Envelope("<Row><a>1</a>").substr(0, 120), false},
        {"second root", Envelope("<Row><a>1</a></Row>") + "<x/>", false},
        {"text after the root", Envelope("<Row><a>1</a></Row>") + "x", false},
        {"duplicate attribute", Envelope("<Row a='1' a='2'><a>1</a></Row>"), false},
        {"attribute with an entity", Envelope("<Row t='&amp;'><a>1</a></Row>"), false},
        {"blank before a name", Envelope("< Row><a>1</a></Row>"), false},
        {"name beyond ASCII", Envelope("<Row><\xc3\xa9>1</\xc3\xa9></Row>"), false},
        {"NUL byte", Envelope(std::string("<Row><a>1\0</a></Row>", 20)), false},
        {"empty text", "", false},
        // 100 elements open: the parser's bound.
        {"nested as deep as the parser refuses",
         Envelope("<Row><a>" + Repeat("<x>", 93) + "1" + Repeat("</x>", 93) + "</a></Row>"), false},
        {"nested deep, below the parser's bound",
         Envelope("<Row><a>" + Repeat("<x>", 40) + "1" + Repeat("</x>", 40) + "</a></Row>"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each text is tried with a bound of one row and with the library's own. The expected
        // verdict is the same for both, so an error after the last row wanted, such as a second
        // root, must still be noticed at a bound of one.
        for (std::size_t maxRows : {std::size_t{1}, quillet::kMaxRows}) {
            // A record already in the vector shows that the scan appends, and that giving up
            // removes only what it added itself.
            std::vector<Pair> rows{{"before", ""}};
            const quillet::RowScan read = quillet::ScanTable(c.xml, "Row", kPair, rows, false, maxRows);
            EXPECT_EQ(read != quillet::RowScan::Unsure, c.scanned);
            if (read == quillet::RowScan::Unsure) {
                EXPECT_EQ(rows, (std::vector<Pair>{{"before", ""}}));  // nothing appended stays
                // Nothing is compared with the parser here, as leaving the text to it is right
                // whether or not it would accept the text.
                continue;
            }
            const auto parsed = Parsed(c.xml, maxRows);
            // Whatever the scan reads, the parser must accept as well. A text taken by the scan
            // alone fails here.
            ASSERT_TRUE(parsed.has_value());
            // Finding no row element is an answer of its own, apart from Unsure: the scan has
            // followed the text and the parsed document must report no rows either.
            EXPECT_EQ(read == quillet::RowScan::Rows, parsed->first);
            // The earlier record goes first, because Parsed starts from an empty vector.
            rows.erase(rows.begin());
            EXPECT_EQ(rows, parsed->second);
        }
    }
}

// The simulator's answer of a page of GPS rows: read by the scan, the same
// records as the document gives.
TEST(ScanRows, ReadsAServiceAnswerLikeTheDocument) {
    // The rows lie one level deeper than the result element, and each has an empty addr and an
    // element with an entity.
    std::string inner = "<NewDataSet xmlns=\"\">";
    for (int i = 0; i < 50; ++i)
        inner += "<HistoryGPSData><autoid>" + std::to_string(i) + "</autoid><busid>10001</busid>"
                 "<latitude>2232.1234</latitude><addr></addr><addr2>x &amp; y</addr2></HistoryGPSData>";
    const std::string xml = Envelope(inner + "</NewDataSet>");
    std::vector<HistoryGPS_t> scanned;
    // The answer holds 50 rows and the bound is 40, so both readers have to stop at the same row,
    // the one whose autoid is 39.
    ASSERT_EQ(quillet::ScanTable(xml, "HistoryGPSData", quillet::kHistoryGPS, scanned, false, 40),
              quillet::RowScan::Rows);
    soap::Reply reply;
    ASSERT_TRUE(reply.Load(xml.data(), xml.size()));
    std::vector<HistoryGPS_t> parsed;
    ASSERT_TRUE(quillet::ReadRows(reply.RpcResult(), "HistoryGPSData", quillet::kHistoryGPS, parsed, false, 40));
    // Both sizes are asserted before the loop, which uses the index of one vector on the other.
    ASSERT_EQ(scanned.size(), 40u);
    ASSERT_EQ(parsed.size(), 40u);
    for (std::size_t i = 0; i < parsed.size(); ++i) {
        EXPECT_EQ(scanned[i].autoid, parsed[i].autoid);
        EXPECT_EQ(scanned[i].busid, parsed[i].busid);
        EXPECT_EQ(scanned[i].latitude, parsed[i].latitude);
        EXPECT_EQ(scanned[i].addr, parsed[i].addr);
    }
}

}  // namespace

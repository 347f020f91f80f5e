// Cutting a reply's text to the rows asked for before it is parsed: the
// sibling run of the first row element keeps its first rows, whatever markup
// lies between; texts the scan cannot follow stay whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quillet/ReplyRows.h"
#include "quillet/Tables.h"
#include "soap/Reply.h"

namespace {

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
        const bool loads = before.Load(xml.data(), xml.size());
        EXPECT_EQ(soap::KeepFirstRows(xml, "Row", c.keep), c.cut);
        EXPECT_EQ(xml, Envelope(c.expected));
        // A document that parsed still parses.
        EXPECT_EQ(after.Load(xml.data(), xml.size()), loads);
    }
    // Markup the scan cannot follow is left as it came.
    for (std::string broken : {std::string("<a><Row>1</Row><Row>2</Row"), std::string("<Row>1</Row><Row>2</Row><!-- "),
                               std::string("</a><Row/><Row/>"), std::string("<Row>1<Row attr=\"2/>")}) {
        const std::string before = broken;
        EXPECT_FALSE(soap::KeepFirstRows(broken, "Row", 1)) << before;
        EXPECT_EQ(broken, before);
    }
}

TEST(KeepFirstRows, RowReadersStopAtTheirBound) {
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

}  // namespace

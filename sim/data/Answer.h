// What a web method of the simulated data service gets and gives: its
// arguments by name, and the content of its result element (a text, or a
// table of rows as the service writes them).
#pragma once

#include "data/DataService.h"
#include "soap/Envelope.h"

#include <charconv>
#include <cstdio>
#include <system_error>
#include <string>
#include <string_view>

namespace sim {

// Answers escape their texts exactly as the client escapes its parameters.
using soap::EscapeXml;

struct DataService::Args {
    std::string method;
    std::vector<std::pair<std::string, std::string>> params;
    std::string Get(std::string_view name) const {
        for (const auto& p : params) {
            if (p.first == name) return p.second;
        }
        return std::string();
    }
};

struct DataService::Answer {
    std::string inner;  // XML content of the result element
    std::string fault;  // non-empty: answer with a SOAP Fault carrying this text

    void Text(std::string_view text) { inner = EscapeXml(text); }
    void Number(long long n) { inner = std::to_string(n); }
    void Fail(std::string text) { fault = std::move(text); }
};

// Writes a table: <NewDataSet xmlns=""><Row><Field>text</Field>...</Row>...</NewDataSet>.
class RowWriter {
public:
    RowWriter(std::string& out, std::string_view rowName) : out_(out), row_(rowName) {
        out_ += "<NewDataSet xmlns=\"\">";
    }
    ~RowWriter() { out_ += "</NewDataSet>"; }
    void Begin() {
        out_ += '<';
        out_ += row_;
        out_ += '>';
    }
    void Field(std::string_view name, std::string_view value) {
        out_ += '<';
        out_ += name;
        out_ += '>';
        out_ += EscapeXml(value);
        out_ += "</";
        out_ += name;
        out_ += '>';
    }
    void Field(std::string_view name, long long value) { Field(name, std::to_string(value)); }
    void End() {
        out_ += "</";
        out_ += row_;
        out_ += '>';
    }

private:
    std::string& out_;
    std::string row_;
};

// "%.*f" of a value (the same text by to_chars, several times faster: a page
// of GPS rows formats five of them a row).
inline std::string Fixed(double v, int digits) {
    char buf[64];
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, digits);
    if (r.ec == std::errc()) return std::string(buf, r.ptr);
    std::snprintf(buf, sizeof buf, "%.*f", digits, v);
    return buf;
}

// Paging of the service: page numbers count from 1; a page size below 1
// gives no rows. Rows [first, end) form the page; a page beyond any count of
// rows starts and ends at the largest row number.
struct Paging {
    long first = 0;  // rows to skip
    long size = 0;
    long end = 0;    // one past the page's last row
    static Paging From(const DataService::Args& a);
};

}  // namespace sim

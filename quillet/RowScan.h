// The rows of a table answer read straight from the reply's text: the
// records ReadRows takes from the parsed document, without building the
// document (which costs several times the reading on answers of 10,000 rows).
//
// The scan reads a plain subset of XML: elements, attributes, text with the
// five named entities, one declaration at the start. A text holding anything
// else (comments, CDATA, character references, processing instructions,
// carriage returns, NUL bytes, names beyond ASCII, blanks inside tags where
// the subset has none) or markup the scan does not take for well-formed is
// left to the document parser, which decides; so is an answer without its
// result element or with a Fault. Pure; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "quillet/ReplyRows.h"
#include "soap/Reply.h"

namespace quillet {

enum class RowScan {
    Rows,    // the first element named as the rows was found below the result
    NoRows,  // a readable answer without it
    Unsure,  // not read: parse the text instead (the sink may have had rows)
};

class RowSink {
public:
    // A child element of a row and its text: the texts of its descendants in
    // document order, UTF-8, entities resolved.
    virtual void Field(std::string_view name, std::string_view text) = 0;
    // The end of a row (an element in the run of the rows' siblings) with
    // this many child nodes: elements, and texts that are not blank.
    virtual void EndRow(std::size_t children) = 0;

protected:
    ~RowSink() = default;
};

// Finds the result as Reply::RpcResult does and the rows as FindRows does
// (the first element named `rowName` below it, then its following
// siblings), and hands every row to `sink`. `text` is working storage.
RowScan ScanRows(std::string_view xml, std::string_view rowName, RowSink& sink, std::string& text);

// The records of ReadRows from the rows ScanRows hands over.
template <class Rec, class Container, size_t N>
class TableRows final : public RowSink {
public:
    TableRows(const quillet::Field<Rec> (&fields)[N], Container& out, bool ignoreCase, std::size_t maxRows)
        : fields_(fields), out_(out), ignoreCase_(ignoreCase), maxRows_(maxRows) {}
    void Field(std::string_view name, std::string_view text) override {
        for (const quillet::Field<Rec>& f : fields_) {
            if (SameName(name, f.name, ignoreCase_)) {
                rec_.*(f.member) = soap::ToCp936(text);
                return;
            }
        }
    }
    void EndRow(std::size_t children) override {
        if (children > 0 && kept_ < maxRows_) {
            out_.push_back(std::move(rec_));
            ++kept_;
        }
        rec_ = Rec{};
    }

private:
    const quillet::Field<Rec> (&fields_)[N];
    Container& out_;
    bool ignoreCase_;
    std::size_t maxRows_;
    std::size_t kept_ = 0;
    Rec rec_{};
};

// The records ReadRows would append, read by ScanRows; on Unsure `out` is
// left as it was.
template <class Rec, class Container, size_t N>
RowScan ScanTable(std::string_view xml, std::string_view rowName, const Field<Rec> (&fields)[N], Container& out,
                  bool ignoreCase = false, std::size_t maxRows = kMaxRows) {
    const std::size_t before = out.size();
    TableRows<Rec, Container, N> sink(fields, out, ignoreCase, maxRows);
    std::string text;
    const RowScan read = ScanRows(xml, rowName, sink, text);
    if (read == RowScan::Unsure) {
        while (out.size() > before) out.pop_back();
    }
    return read;
}

}  // namespace quillet

// The SOAP call shared by every web method of CQuillet: build the envelope,
// post it with its SOAPAction, parse the reply and find its result element.
// Runs on the calling thread; never throws out of Guarded.
#pragma once

#include "quillet/ReplyRows.h"
#include "quillet/RowScan.h"
#include "soap/Connector.h"
#include "soap/Envelope.h"
#include "soap/Reply.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillet {

using Params = std::vector<soap::Param>;

// A caller's code-page-936 text as UTF-8 for the request; null gives "".
std::string Arg(const char* cp936);
std::string Arg(const std::string& cp936);

struct Link {
    const std::string& ns;  // code page 936, ends in "/"
    soap::Connector* connector;
    // Where the calls parse their replies when set (the object's own), else
    // the call's reply.
    soap::Reply* reply = nullptr;
};

struct Call {
    soap::Reply reply;
    // Within the link's reply when it has one: valid until its next call.
    const tinyxml2::XMLElement* result = nullptr;
};

// The rows an answer is read for: the rows' element name and how many.
struct RowLimit {
    std::string_view rowName;
    std::size_t maxRows = kMaxRows;
    // When set, given the reply's text first: true when it read the rows
    // from the text, which is then not parsed.
    std::function<bool(std::string_view)> scan{};
};

// The rows a request asks for: its page size ("v_count") when it names one,
// else kMaxRows.
std::size_t RowsAsked(const Params& params);

// One request and its reply; false on any failure (no connector, transport,
// HTTP status, unreadable reply, SOAP fault, no result element). With
// `rows`, the reply's text is cut to the rows asked for, then given to its
// scan, and parsed when the scan did not read it; only the parsed document
// is kept.
bool Run(const Link& link, const char* method, const Params& params, Call& call, const RowLimit* rows = nullptr);

template <class F>
int Guarded(int fail, F&& f) noexcept {
    try {
        return f();
    } catch (...) {
        return fail;
    }
}

inline int Count(const Link& link, const char* method, const Params& params) {
    return Guarded(-1, [&] {
        Call call;
        return Run(link, method, params, call) ? ReadCount(call.result) : -1;
    });
}

// A list method: 0 when rows were read, `noRows` when the reply has none,
// -1 when the call failed.
template <class Rec, class Container, size_t N>
int List(const Link& link, const char* method, const Params& params, const char* rowName,
         const Field<Rec> (&fields)[N], Container& out, int noRows, bool ignoreCase = false) {
    return Guarded(-1, [&] {
        RowLimit rows{rowName, RowsAsked(params)};
        // Rows read straight from the text when it is plain enough; any
        // other text is parsed.
        std::optional<int> scanned;
        rows.scan = [&](std::string_view text) {
            const RowScan read = ScanTable(text, rowName, fields, out, ignoreCase, rows.maxRows);
            if (read == RowScan::Unsure) return false;
            scanned = read == RowScan::Rows ? 0 : noRows;
            return true;
        };
        Call call;
        if (!Run(link, method, params, call, &rows)) return -1;
        if (scanned) return *scanned;
        return ReadRows(call.result, rowName, fields, out, ignoreCase, rows.maxRows) ? 0 : noRows;
    });
}

}  // namespace quillet

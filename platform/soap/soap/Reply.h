// Reply side of a SOAP 1.1 call: the parsed document, its RPC result element
// and the few walks the data library makes over it. Names are compared as
// written in the document (qualified names), case-sensitively unless asked.
// Not thread-safe per object; never throws.
#pragma once

#include <tinyxml2.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace soap {

class Reply {
public:
    // Parses a reply document; false when it is not well-formed XML.
    bool Load(const char* data, size_t size);
    // The element that wraps the method's return value: the first child element
    // of the first child element of the envelope's body. Null when the document
    // is no SOAP envelope, carries a Fault, or has no such element.
    const tinyxml2::XMLElement* RpcResult() const;
    bool IsFault() const;

    // Where a call receives the reply's text before Load: the storage stays
    // with the object from one reply to the next, so a series of large
    // replies is not given fresh memory each time.
    std::string& Text() { return text_; }

private:
    const tinyxml2::XMLElement* BodyEntry() const;
    tinyxml2::XMLDocument doc_{true, tinyxml2::PRESERVE_WHITESPACE};
    bool loaded_ = false;
    std::string text_;
};

// Cuts a reply's text in place before it is parsed, so that no more rows
// than asked for reach the document tree: in the run of sibling elements
// that starts with the first element named `rowName` (in document order, the
// name as written), the elements after the first `maxRows` go, up to the end
// tag of their parent. A text whose markup the scan cannot follow is left as
// it is. Answers whether anything was cut.
bool KeepFirstRows(std::string& xml, std::string_view rowName, std::size_t maxRows);

// The first element below `context` in document order whose name is `name`
// (what an XPath ".//name" from `context` finds), or null.
const tinyxml2::XMLElement* FindDescendant(const tinyxml2::XMLNode* context, std::string_view name);

// The text of a node and all its descendants, UTF-8.
std::string NodeText(const tinyxml2::XMLNode* node);

// The node name as the reply writes it (element name; empty for other kinds).
std::string_view NodeName(const tinyxml2::XMLNode* node);

// UTF-8 -> code page 936; pure ASCII passes unchanged without a converter.
std::string ToCp936(std::string_view utf8);
// Code page 936 -> UTF-8, the same way round.
std::string FromCp936(std::string_view cp936);

}  // namespace soap

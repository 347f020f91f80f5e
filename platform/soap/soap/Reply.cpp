/*
 * Shortens, parses and walks SOAP replies. KeepFirstRows works on the raw text through NextTag,
 * before Load builds the tinyxml2 tree. RpcResult and IsFault then start from BodyEntry, while
 * FindDescendant and NodeText share the pre-order step NextInTree. Element pointers handed out
 * belong to the Reply's document and end with its next Load.
 */
#include "soap/Reply.h"

#include "win/CodePage.h"

namespace soap {
namespace {

using tinyxml2::XMLElement;
using tinyxml2::XMLNode;

// Servers choose their own namespace prefixes, so the envelope's parts are matched without them:
// "SOAP-ENV:Body" gives "Body".
std::string_view LocalName(std::string_view name) {
    size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

const XMLElement* FirstChildNamed(const XMLNode* parent, std::string_view local) {
    for (const XMLElement* e = parent ? parent->FirstChildElement() : nullptr; e;
         e = e->NextSiblingElement()) {
        if (LocalName(e->Name()) == local) return e;
    }
    return nullptr;
}

bool IsAscii(std::string_view text) {
    for (unsigned char c : text) {
        if (c >= 0x80) return false;
    }
    return true;
}

// Pre-order successor of `node` within the subtree of `root` (iterative, so a
// deep document costs no stack).
const XMLNode* NextInTree(const XMLNode* node, const XMLNode* root) {
    if (node->FirstChild()) return node->FirstChild();
    // Climbs until some ancestor has a next sibling. Stopping at root keeps the walk from going on
    // into root's own siblings.
    while (node && node != root) {
        if (node->NextSibling()) return node->NextSibling();
        node = node->Parent();
    }
    return nullptr;
}

// One tag of the text as the scan sees it.
struct Tag {
    size_t begin = 0;
    bool end = false;        // "</name>"
    bool selfClose = false;  // "<name/>"
    std::string_view name;
};

bool IsNameEnd(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>'; }

// Finds the next element tag from `at`, passing over text, comments, CDATA
// sections, processing instructions and declarations; false at the end of
// the text or at markup it cannot follow.
bool NextTag(std::string_view s, size_t& at, Tag& tag) {
    for (;;) {
        const size_t open = s.find('<', at);
        if (open == std::string_view::npos) return false;
        const std::string_view rest = s.substr(open);
        // Moves `at` past the closing mark. `from` is the length of the opening mark, so that the
        // dashes opening a comment cannot also count as its end.
        auto skipTo = [&](std::string_view close, size_t from) {
            const size_t end = s.find(close, open + from);
            if (end == std::string_view::npos) return false;
            at = end + close.size();
            return true;
        };
        if (rest.starts_with("<!--")) {
            if (!skipTo("-->", 4)) return false;
        } else if (rest.starts_with("<![CDATA[")) {
            if (!skipTo("]]>", 9)) return false;
        } else if (rest.starts_with("<?")) {
            if (!skipTo("?>", 2)) return false;
        } else if (rest.starts_with("<!")) {
            // Has to follow the comment and CDATA tests, whose openings start with the same two
            // characters.
            if (!skipTo(">", 2)) return false;
        } else {
            tag = Tag{};
            tag.begin = open;
            size_t i = open + 1;
            if (i < s.size() && s[i] == '/') tag.end = true, ++i;
            const size_t nameAt = i;
            while (i < s.size() && !IsNameEnd(s[i])) ++i;
            if (i == nameAt || i >= s.size()) return false;
            tag.name = s.substr(nameAt, i - nameAt);
            // Attribute values may hold '>' and '/'.
            char quote = 0;
            for (; i < s.size(); ++i) {
                const char c = s[i];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            if (i >= s.size()) return false;
            // Here i stands on the closing bracket, so a self-closing tag has its slash just
            // before it.
            tag.selfClose = !tag.end && s[i - 1] == '/';
            at = i + 1;
            return true;
        }
    }
}

}  // namespace

// depth counts the open elements. With maxRows = 2 and four rows a, b, c, d under one root, a sets
// rowDepth to 1, c sets cutFrom, and the root's end tag brings depth to 0, so the text from c up
// to that end tag is erased.
bool KeepFirstRows(std::string& xml, std::string_view rowName, std::size_t maxRows) {
    const std::string_view s(xml);
    constexpr size_t kNone = std::string_view::npos;
    size_t at = 0, depth = 0, rowDepth = kNone, rows = 0, cutFrom = kNone;
    Tag tag;
    while (NextTag(s, at, tag)) {
        if (!tag.end) {
            if (rowDepth == kNone && tag.name == rowName) rowDepth = depth;
            // Until the first row is found rowDepth is kNone, which depth does not match. After
            // that each element at this depth counts, whatever its name, while elements nested in
            // a row lie deeper and do not.
            if (depth == rowDepth && ++rows > maxRows && cutFrom == kNone) cutFrom = tag.begin;
            if (!tag.selfClose) ++depth;
            continue;
        }
        if (depth == 0) return false;
        --depth;
        // depth is already lowered here: a row's own end tag brings it back to rowDepth, and only
        // the parent's goes below.
        if (rowDepth != kNone && depth < rowDepth) {
            // The end tag of the rows' parent.
            if (cutFrom == kNone) return false;
            // s and tag.name view this same string, so neither may be used after the erase.
            xml.erase(cutFrom, tag.begin - cutFrom);
            return true;
        }
    }
    // The text ended, or could not be followed, before the parent's end tag; nothing has been
    // changed.
    return false;
}

bool Reply::Load(const char* data, size_t size) {
    doc_.Clear();
    loaded_ = data && size > 0 && doc_.Parse(data, size) == tinyxml2::XML_SUCCESS;
    return loaded_;
}

// Gives the method's response element or the Fault, whichever stands first in the body; null
// unless the last Load succeeded.
const XMLElement* Reply::BodyEntry() const {
    if (!loaded_) return nullptr;
    const XMLElement* env = doc_.RootElement();
    if (!env || LocalName(env->Name()) != "Envelope") return nullptr;
    const XMLElement* body = FirstChildNamed(env, "Body");
    return body ? body->FirstChildElement() : nullptr;
}

bool Reply::IsFault() const {
    const XMLElement* entry = BodyEntry();
    return entry && LocalName(entry->Name()) == "Fault";
}

const XMLElement* Reply::RpcResult() const {
    const XMLElement* entry = BodyEntry();
    // Without this test a Fault's first child would pass for the return value.
    if (!entry || LocalName(entry->Name()) == "Fault") return nullptr;
    return entry->FirstChildElement();
}

const XMLElement* FindDescendant(const XMLNode* context, std::string_view name) {
    if (!context) return nullptr;
    // Starts at the first child, so context itself is not a match even when it bears the name.
    for (const XMLNode* n = context->FirstChild(); n; n = NextInTree(n, context)) {
        const XMLElement* e = n->ToElement();
        if (e && name == e->Name()) return e;
    }
    return nullptr;
}

std::string NodeText(const XMLNode* node) {
    std::string out;
    if (!node) return out;
    if (node->ToText()) return node->Value();
    // Joins the text pieces in document order with nothing between them: children holding "ab" and
    // "c" give "abc".
    for (const XMLNode* n = node->FirstChild(); n; n = NextInTree(n, node)) {
        if (n->ToText()) out += n->Value();
    }
    return out;
}

// The view points into the document and is valid only as long as the node.
std::string_view NodeName(const XMLNode* node) {
    const XMLElement* e = node ? node->ToElement() : nullptr;
    return e ? std::string_view(e->Name()) : std::string_view();
}

// Bytes below 0x80 mean the same in both encodings, so such a text is simply copied.
std::string ToCp936(std::string_view utf8) {
    if (IsAscii(utf8)) return std::string(utf8);
    return win::Utf8ToCp936(utf8);
}

std::string FromCp936(std::string_view cp936) {
    if (IsAscii(cp936)) return std::string(cp936);
    return win::Cp936ToUtf8(cp936);
}

}  // namespace soap

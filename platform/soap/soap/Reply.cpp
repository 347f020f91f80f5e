#include "soap/Reply.h"

#include "win/CodePage.h"

namespace soap {
namespace {

using tinyxml2::XMLElement;
using tinyxml2::XMLNode;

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
    while (node && node != root) {
        if (node->NextSibling()) return node->NextSibling();
        node = node->Parent();
    }
    return nullptr;
}

}  // namespace

bool Reply::Load(const char* data, size_t size) {
    doc_.Clear();
    loaded_ = data && size > 0 && doc_.Parse(data, size) == tinyxml2::XML_SUCCESS;
    return loaded_;
}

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
    if (!entry || LocalName(entry->Name()) == "Fault") return nullptr;
    return entry->FirstChildElement();
}

const XMLElement* FindDescendant(const XMLNode* context, std::string_view name) {
    if (!context) return nullptr;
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
    for (const XMLNode* n = node->FirstChild(); n; n = NextInTree(n, node)) {
        if (n->ToText()) out += n->Value();
    }
    return out;
}

std::string_view NodeName(const XMLNode* node) {
    const XMLElement* e = node ? node->ToElement() : nullptr;
    return e ? std::string_view(e->Name()) : std::string_view();
}

std::string ToCp936(std::string_view utf8) {
    if (IsAscii(utf8)) return std::string(utf8);
    return win::Utf8ToCp936(utf8);
}

std::string FromCp936(std::string_view cp936) {
    if (IsAscii(cp936)) return std::string(cp936);
    return win::Cp936ToUtf8(cp936);
}

}  // namespace soap

/*
 * Reads and writes small XML settings files as lists of attributes, leaving code page conversion
 * to the callers. A read passes through the size limit, the nesting check and then TinyXML, and a
 * failure at any of these stages gives false with an empty list. Writes build the whole document
 * in memory and replace the old file through ReplaceFile, whose mode decides who may read the
 * result.
 */
#include "shell/settings/UserFile.h"

#include "win/FreshFile.h"
#include "win/Path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <tinyxml.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace settings {

namespace {

constexpr size_t kMaxFileBytes = 1 << 20;
// TinyXML parses nested elements recursively; the settings files nest two
// or three levels, so a text that nests deeper than this is refused before
// parsing.
constexpr int kMaxDepth = 32;

}  // namespace

// Counts open elements by scanning tags, without recursion. The root and a self-closed User child
// reach depth 1, and the root's end tag brings it back to 0. Scanning bytes works for code page
// 936, since the second byte of a character is at least 0x40 and cannot look like a quote, slash
// or angle bracket.
bool NestingWithinLimit(const std::string& xml) {
    int depth = 0;
    size_t i = 0;
    const size_t n = xml.size();
    while (i < n) {
        if (xml[i] != '<') {
            ++i;
            continue;
        }
        char next = i + 1 < n ? xml[i + 1] : '\0';
        if (next == '!' || next == '?') {
            size_t end = xml.find('>', i + 1);
            if (end == std::string::npos) return true;
            i = end + 1;
            continue;
        }
        bool closing = next == '/';
        // Quoted values are skipped so that a '>' or '/' inside one, as in Path="a>b/", neither
        // ends the tag nor makes it look self-closed.
        char quote = 0;
        char last = 0;
        size_t j = i + 1;
        for (; j < n; ++j) {
            char c = xml[j];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            } else if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
                last = c;
            }
        }
        if (closing) {
            --depth;
        } else if (last != '/') {
            // Depth 32 passes and the 33rd open element fails; self-closed elements are not
            // counted.
            if (++depth > kMaxDepth) return false;
        }
        // For a tag that is cut off, j equals n, so i passes the end and the loop stops.
        i = j + 1;
    }
    return true;
}

bool ParseUserElements(const std::string& xml, std::vector<Attributes>& users, size_t maxChildren) {
    users.clear();
    if (!NestingWithinLimit(xml)) return false;
    TiXmlDocument doc;
    // The legacy encoding keeps the bytes as they are instead of reading them as UTF-8.
    doc.Parse(xml.c_str(), nullptr, TIXML_ENCODING_LEGACY);
    // A document with a parse error counts as unreadable, even when part of
    // it was read.
    const TiXmlElement* root = doc.Error() ? nullptr : doc.RootElement();
    if (!root) return false;
    for (const TiXmlElement* e = root->FirstChildElement(); e && users.size() < maxChildren;
         e = e->NextSiblingElement()) {
        Attributes attrs;
        for (const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next()) {
            attrs.emplace_back(a->Name(), a->Value());
        }
        users.push_back(std::move(attrs));
    }
    return true;
}

bool ReadSettingsText(const std::wstring& windowsPath, std::string& text) {
    text.clear();
    std::ifstream in(win::MapPath(windowsPath), std::ios::binary);
    if (!in) return false;
    // Asks for one byte more than the limit to recognise a larger file: 1048576 bytes are
    // accepted, while 1048577 read bytes empty the text and give false.
    text.resize(kMaxFileBytes + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    size_t got = static_cast<size_t>(in.gcount());
    text.resize(got > kMaxFileBytes ? 0 : got);
    return got <= kMaxFileBytes;
}

bool LoadUserElements(const std::wstring& windowsPath, std::vector<Attributes>& users, size_t maxChildren) {
    users.clear();
    std::string text;
    return ReadSettingsText(windowsPath, text) && ParseUserElements(text, users, maxChildren);
}

std::string AttributeOf(const Attributes& attrs, const char* name) {
    for (const auto& [key, value] : attrs) {
        // The first match wins, and upper and lower case differ.
        if (key == name) return value;
    }
    return {};
}

bool HasAttribute(const Attributes& attrs, const char* name) {
    for (const auto& entry : attrs) {
        if (entry.first == name) return true;
    }
    return false;
}

std::string FormatUserFile(const char* root, const std::vector<Attributes>& users, const char* child) {
    TiXmlDocument doc;
    auto* rootElement = new TiXmlElement(root);
    // The document takes ownership of the linked element, as the root does of its children below,
    // so nothing is deleted here.
    doc.LinkEndChild(rootElement);
    for (const Attributes& attrs : users) {
        auto* user = new TiXmlElement(child);
        for (const auto& [name, value] : attrs) user->SetAttribute(name, value);
        rootElement->LinkEndChild(user);
    }
    TiXmlPrinter printer;
    doc.Accept(&printer);
    return printer.Str();
}

namespace {

// Writes `text` to a fresh file beside `path` (never an existing file or a
// link) created with `mode`, then renames it over `path`.
bool ReplaceFile(const std::string& path, const std::string& text, mode_t mode) {
    win::FreshFile file;
    return file.Create(path, mode) && file.Write(text.data(), text.size()) && file.Commit();
}

}  // namespace

bool WriteSettingsText(const std::wstring& windowsPath, const std::string& text) {
    return ReplaceFile(win::MapPath(windowsPath), text, 0666);
}

bool WriteSecretSettingsText(const std::wstring& windowsPath, const std::string& text) {
    return ReplaceFile(win::MapPath(windowsPath), text, 0600);
}

bool ProtectSecretSettingsFile(const std::wstring& windowsPath) {
    struct stat st {};
    // lstat looks at a link itself, so a link fails the regular-file test. Mode 0644 & 077 leaves
    // 044 and leads to a rewrite; 0600 leaves 0 and needs none.
    if (::lstat(win::MapPath(windowsPath).c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid() || (st.st_mode & 077) == 0) {
        return true;
    }
    std::string text;
    return ReadSettingsText(windowsPath, text) && WriteSecretSettingsText(windowsPath, text);
}

bool WriteUserFile(const std::wstring& windowsPath, const char* root, const std::vector<Attributes>& users,
                   const char* child) {
    return WriteSettingsText(windowsPath, FormatUserFile(root, users, child));
}

std::wstring InfoFolder() {
    std::wstring folder = win::ProgramFolder() + L"Info";
    std::error_code ec;
    // A failure is ignored and the path is returned anyway, so it shows up when a file in the
    // folder is opened or written.
    std::filesystem::create_directories(win::MapPath(folder), ec);
    return folder;
}

std::wstring InfoFile(const wchar_t* name) {
    return InfoFolder() + L"\\" + name;
}

}  // namespace settings

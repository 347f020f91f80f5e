// The settings files' common form: a TinyXML document without declaration
// whose root element is named after the file and whose "User" children hold
// every value as an attribute, in code page 936. Readers take the root's
// first element child (or every element child), whatever the names, and read
// attributes by name; a missing attribute reads as empty.
//
// Threads: any thread; files are not locked.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace settings {

// Attributes of one element in document order: (name, value), narrow texts.
using Attributes = std::vector<std::pair<std::string, std::string>>;

// False when the text nests its elements deeper than any settings file
// does; such a text is refused before TinyXML parses it recursively.
bool NestingWithinLimit(const std::string& xml);

// Every element child of the document's first element, in order. false when
// the text does not parse or has no element. `maxChildren` bounds the work a
// damaged file can cause.
bool ParseUserElements(const std::string& xml, std::vector<Attributes>& users,
                       size_t maxChildren = 4096);
// The file at a Windows path, read whole (at most 1 MiB); false when it is
// missing, too large or does not parse.
bool LoadUserElements(const std::wstring& windowsPath, std::vector<Attributes>& users,
                      size_t maxChildren = 4096);

// The value of `name`, or empty.
std::string AttributeOf(const Attributes& attrs, const char* name);
bool HasAttribute(const Attributes& attrs, const char* name);

// The document text: root element `root` with one `child` element per entry,
// attributes in the given order, no declaration.
std::string FormatUserFile(const char* root, const std::vector<Attributes>& users, const char* child = "User");
// Writes that text over the file (through a temporary file, so a failed
// write leaves the old file). false on failure.
bool WriteUserFile(const std::wstring& windowsPath, const char* root,
                   const std::vector<Attributes>& users, const char* child = "User");

// A whole settings file (at most 1 MiB); false when missing or larger.
bool ReadSettingsText(const std::wstring& windowsPath, std::string& text);
// Replaces a file with `text` through a temporary file in the same folder, so
// a failed write leaves the old file. false on failure.
bool WriteSettingsText(const std::wstring& windowsPath, const std::string& text);
// The same for a file that holds a secret or a login: the new file (and its
// temporary from the start) can be read by the user only (mode 0600), also
// when it replaces a file that others could read.
bool WriteSecretSettingsText(const std::wstring& windowsPath, const std::string& text);
// A secret-holding file of the user's that others may read (written by hand
// or by an earlier release) is written again, unchanged, as a secret; a
// missing file, a link or another user's file is left alone. false when a
// rewrite failed.
bool ProtectSecretSettingsFile(const std::wstring& windowsPath);

// ProgramFolder + "Info" (created when missing) and a file in it.
std::wstring InfoFolder();
std::wstring InfoFile(const wchar_t* name);

}  // namespace settings

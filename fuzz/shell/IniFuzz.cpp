// Ini texts from disk are outside input: any bytes must parse, answer their
// sections and keys, and survive a set-and-serialise round trip.
#include "win/IniFile.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    win::IniDocument doc = win::IniDocument::Parse(bytes);
    for (const std::wstring& section : doc.Sections()) {
        for (const std::wstring& key : doc.Keys(section)) (void)doc.Get(section, key);
    }
    doc.Set(L"Version", L"Debug", L"1");
    win::IniDocument again = win::IniDocument::Parse(doc.Serialize());
    auto value = again.Get(L"version", L"DEBUG");
    if (!value || *value != L"1") std::abort();
    doc.RemoveSection(L"Version");
    (void)doc.Serialize();
    return 0;
}

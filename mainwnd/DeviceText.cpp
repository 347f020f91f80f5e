/*
 * Parses blank-separated KEY:value texts into group and device records. One reader walks the text
 * from left to right, and its steps share a position and a success flag, so they must be called in
 * the order in which the items stand in the text. The first mismatch clears the flag, and from
 * then on the steps change nothing, which is why many results go unchecked. The version text and
 * the storage words are worked out after the values they depend on.
 */
#include "mainwnd/DeviceText.h"

#include <cstring>
#include <cwctype>
#include <string>

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// Walks a text item by item; every step answers false once the text no
// longer matches, and later steps keep answering false.
class ItemReader {
public:
    explicit ItemReader(std::wstring_view text) : m_text(text) {}

    bool Key(std::wstring_view key) {
        if (!m_ok) return false;
        SkipBlanks();
        const size_t colon = m_pos + key.size();
        // The bounds test comes first, so a key cut off by the end of the text fails before the
        // colon is indexed. Requiring the colon keeps a key from matching a longer one that starts
        // with it.
        if (colon >= m_text.size() || m_text.substr(m_pos, key.size()) != key || m_text[colon] != L':')
            return m_ok = false;
        m_pos += key.size() + 1;
        return true;
    }

    // Up to `width` characters into `dest` (width + 1 wide).
    bool Text(wchar_t* dest, size_t width) {
        if (!m_ok) return false;
        // Blanks are not skipped here: in "DEVMODEL: DEVVER:1" the model is empty, and skipping
        // would take the next item as its value.
        size_t end = m_pos;
        while (end < m_text.size() && !IsBlank(m_text[end])) ++end;
        if (end - m_pos > width) return m_ok = false;
        m_text.copy(dest, end - m_pos, m_pos);
        dest[end - m_pos] = L'\0';
        m_pos = end;
        return true;
    }

    bool Int(long& out) {
        if (!m_ok) return false;
        SkipBlanks();
        size_t p = m_pos;
        bool negative = false;
        if (p < m_text.size() && (m_text[p] == L'-' || m_text[p] == L'+')) negative = m_text[p++] == L'-';
        size_t digits = p;
        unsigned long value = 0;
        while (p < m_text.size() && std::iswdigit(m_text[p])) value = value * 10 + (m_text[p++] - L'0');
        // A lone sign or a non-digit fails and leaves `out` as it was.
        if (p == digits) return m_ok = false;
        out = negative ? -static_cast<long>(value) : static_cast<long>(value);
        m_pos = p;
        return true;
    }

    template <typename T>
    bool Byte(std::wstring_view key, T& out) {
        long v = 0;
        if (!Key(key) || !Int(v)) return false;
        // Only the low 8 bits are kept, so 300 is stored as 44.
        out = static_cast<T>(v & 0xFF);
        return true;
    }

    bool Number(std::wstring_view key, long& out) { return Key(key) && Int(out); }

    template <size_t N>
    bool Field(std::wstring_view key, wchar_t (&dest)[N], size_t width) {
        // The cap leaves room for the terminator: an array of 20 takes at most 19 characters.
        return Key(key) && Text(dest, width < N ? width : N - 1);
    }

private:
    void SkipBlanks() {
        while (m_pos < m_text.size() && IsBlank(m_text[m_pos])) ++m_pos;
    }

    // A view, not a copy: the caller's text has to outlive the reader.
    std::wstring_view m_text;
    size_t m_pos = 0;
    bool m_ok = true;
};

// Version "V1" and build "34" give "V1 BUILD:34", but plain "V1" for device types 2 and 4. Without
// a version the result is empty, even if there is a build.
void BuildVersion(DeviceInfoRecord& r, const wchar_t* devVer, const wchar_t* build) {
    std::wstring v;
    if (devVer[0]) {
        v = devVer;
        if (r.devType != 2 && r.devType != 4) v += std::wstring(L" BUILD:") + build;
    }
    CopyText(r.version, v);
}

}  // namespace

DeviceInfoRecord ClearedDeviceRecord() {
    DeviceInfoRecord r;
    // Runs after construction, so it also overwrites any default member values with zero.
    std::memset(static_cast<void*>(&r), 0, sizeof(r));
    return r;
}

void ParseGroupText(std::wstring_view text, GroupRecord& record) {
    ItemReader in(text);
    in.Field(L"GROUPNAME", record.groupName, 31);
    in.Field(L"PARENTGROUP", record.parentGroup, 31);
}

void ParseDeviceText(std::wstring_view text, DeviceInfoRecord& r, bool fullText) {
    wchar_t devVer[20] = {};
    wchar_t build[30] = {};
    long storeType = 0, sd1 = 0, sd2 = 0, ignored = 0, recState = 0;
    ItemReader in(text);
    in.Field(L"DEVICEID", r.deviceId, 31);
    in.Field(L"DEVICENAME", r.deviceName, 31);
    in.Field(L"DEVICEGROUP", r.groupName, 31);
    in.Byte(L"MAXCHNNUM", r.maxChannels);
    in.Byte(L"MAXAUDIONUM", r.maxAudio);
    in.Byte(L"MAXSUBSTREAMNUM", r.maxSubStreams);
    in.Byte(L"MAXPLAYBACKNUM", r.maxPlayback);
    in.Byte(L"MAXALARMINNUM", r.maxAlarmIn);
    in.Byte(L"MAXALARMOUTNUM", r.maxAlarmOut);
    in.Byte(L"MAXHDDNUM", r.maxHdd);
    in.Byte(L"STATE", r.state);
    in.Field(L"DEVMODEL", r.model, 14);
    in.Field(L"DEVVER", devVer, 19);
    in.Field(L"BUILD", build, 29);
    in.Byte(L"DEVTYPE", r.devType);
    const bool haveStoreType = in.Number(L"STORETYPE", storeType);
    if (fullText) {
        if (in.Number(L"SD1STATE", sd1)) SetDiskStateFlags(r.sd1Flags, static_cast<int>(sd1));
        if (in.Number(L"SD2STATE", sd2)) SetDiskStateFlags(r.sd2Flags, static_cast<int>(sd2));
        // Read only to move past them: a key matches just at the current position, so RECSTATE
        // would fail if these two were left out.
        in.Number(L"OUTSTORESTATE", ignored);
        in.Number(L"HDDSTATE", ignored);
        if (in.Number(L"RECSTATE", recState)) r.recState = static_cast<std::int32_t>(recState);
        // A text cut before STORETYPE leaves it 0, which gives the storage
        // words of one memory card as every unknown code does.
        SetStoreType(r, haveStoreType ? static_cast<BYTE>(storeType & 0xFF) : 0);
    }
    // Has to follow the reading of DEVTYPE, which decides whether the build is added.
    BuildVersion(r, devVer, build);
}

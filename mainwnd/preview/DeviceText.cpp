#include "preview/DeviceText.h"

#include <algorithm>
#include <cwchar>
#include <string_view>

namespace {

// Walks a control text "KEY:value KEY:value ..." in the order the format
// gives. Blanks and tabs between items may be any run, including none. A
// text value is the run of non-blanks right after its key, possibly empty,
// so an empty "DEVVER:" never takes the next item as its value.
class ItemReader {
public:
    explicit ItemReader(std::wstring_view text) : m_text(text) {}

    bool Failed() const { return m_failed; }

    // Reads KEY's text into `dest` (at most N-1 characters); a mismatch or a
    // longer value stops the reading and leaves `dest` empty.
    template <size_t N>
    void Text(std::wstring_view key, wchar_t (&dest)[N]) {
        std::wstring_view value;
        if (TextValue(key, N - 1, value)) CopyText(dest, value);
    }

    // As Text, but a longer value is cut to the field and the reading goes on.
    template <size_t N>
    void TextCut(std::wstring_view key, wchar_t (&dest)[N]) {
        std::wstring_view value;
        if (TextValue(key, std::wstring_view::npos, value)) CopyText(dest, value.substr(0, N - 1));
    }

    bool TextValue(std::wstring_view key, size_t maxLen, std::wstring_view& value) {
        if (!Key(key)) return false;
        size_t end = m_pos;
        while (end < m_text.size() && !IsBlank(m_text[end])) ++end;
        if (end - m_pos > maxLen) return Fail();
        value = m_text.substr(m_pos, end - m_pos);
        m_pos = end;
        return true;
    }

    // Reads KEY's decimal integer (blanks before it allowed, as "%d" reads);
    // a mismatch stops the reading.
    bool Number(std::wstring_view key, long& value) {
        if (!Key(key)) return false;
        size_t p = m_pos;
        while (p < m_text.size() && IsBlank(m_text[p])) ++p;
        bool negative = false;
        if (p < m_text.size() && (m_text[p] == L'-' || m_text[p] == L'+')) negative = m_text[p++] == L'-';
        const size_t digits = p;
        unsigned long v = 0;
        while (p < m_text.size() && m_text[p] >= L'0' && m_text[p] <= L'9')
            v = v * 10 + static_cast<unsigned long>(m_text[p++] - L'0');
        if (p == digits) return Fail();
        value = negative ? -static_cast<long>(v) : static_cast<long>(v);
        m_pos = p;
        return true;
    }

    template <typename T>
    void Byte(std::wstring_view key, T& dest) {
        long v = 0;
        if (Number(key, v)) dest = static_cast<T>(v & 0xFF);
    }

private:
    static bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }
    bool Fail() {
        m_failed = true;
        return false;
    }
    bool Key(std::wstring_view key) {
        if (m_failed) return false;
        while (m_pos < m_text.size() && IsBlank(m_text[m_pos])) ++m_pos;
        if (m_text.substr(m_pos, key.size()) != key) return Fail();
        m_pos += key.size();
        return true;
    }

    std::wstring_view m_text;
    size_t m_pos = 0;
    bool m_failed = false;
};

}  // namespace

GroupRecord ParseGroupText(const std::wstring& text) {
    GroupRecord g;
    ItemReader r(text);
    r.Text(L"GROUPNAME:", g.groupName);
    r.Text(L"PARENTGROUP:", g.parentGroup);
    return g;
}

DeviceInfoRecord ParseDeviceText(const std::wstring& text, bool full) {
    DeviceInfoRecord d;  // leaves the counts: clear them too
    d.maxChannels = d.maxAudio = d.maxSubStreams = d.maxPlayback = 0;
    d.maxAlarmIn = d.maxAlarmOut = d.maxHdd = d.devType = d.storeType = 0;
    ItemReader r(text);
    r.Text(L"DEVICEID:", d.deviceId);
    // A vehicle with a name longer than its field keeps the name's beginning
    // rather than losing the rest of its record.
    r.TextCut(L"DEVICENAME:", d.deviceName);
    r.Text(L"DEVICEGROUP:", d.groupName);
    r.Byte(L"MAXCHNNUM:", d.maxChannels);
    // A channel's flags are one bit of a 32-bit word: there are no more channels.
    d.maxChannels = std::min<BYTE>(d.maxChannels, kMaxChannels);
    r.Byte(L"MAXAUDIONUM:", d.maxAudio);
    r.Byte(L"MAXSUBSTREAMNUM:", d.maxSubStreams);
    r.Byte(L"MAXPLAYBACKNUM:", d.maxPlayback);
    r.Byte(L"MAXALARMINNUM:", d.maxAlarmIn);
    r.Byte(L"MAXALARMOUTNUM:", d.maxAlarmOut);
    r.Byte(L"MAXHDDNUM:", d.maxHdd);
    r.Byte(L"STATE:", d.state);
    r.Text(L"DEVMODEL:", d.model);
    wchar_t devVer[20] = {};
    wchar_t build[30] = {};
    r.Text(L"DEVVER:", devVer);
    r.Text(L"BUILD:", build);
    r.Byte(L"DEVTYPE:", d.devType);
    long storeType = 0;
    r.Number(L"STORETYPE:", storeType);
    if (full) {
        long sd1 = 0, sd2 = 0, outStore = 0, hdd = 0, rec = 0;
        r.Number(L"SD1STATE:", sd1);
        r.Number(L"SD2STATE:", sd2);
        r.Number(L"OUTSTORESTATE:", outStore);
        r.Number(L"HDDSTATE:", hdd);
        r.Number(L"RECSTATE:", rec);
        SetDiskStateFlags(d.sd1Flags, static_cast<int>(sd1));
        SetDiskStateFlags(d.sd2Flags, static_cast<int>(sd2));
        d.recState = static_cast<std::int32_t>(rec);
        SetStoreType(d, static_cast<BYTE>(storeType & 0xFF));
    }

    std::wstring version;
    if (devVer[0]) {
        version = devVer;
        if (d.devType != 2 && d.devType != 4) version += std::wstring(L" BUILD:") + build;
    }
    CopyText(d.version, version);
    return d;
}

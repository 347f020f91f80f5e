// Device parameter answers and IO alarm documents come from the recorders:
// any text must read into values without a fault, and the computed bit
// rates must stay inside their tables.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "devconfig/ChannelValues.h"
#include "devconfig/IOAlarmDocument.h"
#include "devconfig/ParamText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Bytes as wide characters, one each, so every key and separator is reachable.
    const std::wstring text(data, data + size);
    devparam::PositionalReader reader(text);
    for (int i = 0; i < 14; ++i) devparam::ReadNumber(reader.Next());
    (void)reader.RestValue();
    (void)devparam::FindKeyValue(text, L"FREESIZE:");
    (void)devparam::FindKeyValue(text, L"DISKINDEX:", 3);
    int n[6] = {};
    std::wstring t[2];
    devparam::ScanFixed(text, L"ENABLE:%d DISPLAY:%d BUZZER:%d VOICE:%d HOURS:%d MINUTE:%d",
                        {&n[0], &n[1], &n[2], &n[3], &n[4], &n[5]});
    devparam::ScanFixed(text, L"ENABLEDOMAIN:%d SVRIP:%s SVRPORT:%d DOMAINURL:%s", {&n[0], &n[1]}, {&t[0], &t[1]});
    if (t[0].size() > 63 || t[1].size() > 63) std::abort();
    (void)devparam::TypedValueAddsItem(text);

    // Channel lists: the type lists, the device's list texts, and every
    // computed choice for the numbers the text holds.
    const unsigned offered = chnlists::OfferedTypes(chnlists::ResolutionTypeList(text), 8);
    if (offered > 0xFFu) std::abort();
    BitRateValueList lists[8];
    const auto entries = chnlists::SplitListText(text, L" kbps");
    for (size_t i = 0; i < entries.size() && i < BitRateValueList::kMaxValues; ++i)
        lists[i % 8].values[i] = entries[i].second;
    for (const auto& [label, value] : entries)
        for (int code = -1; code <= 8; ++code) chnlists::ComputeBitRate(lists, value, value % 24, code);

    std::vector<int> channels;
    std::map<int, IOAlarmChannelConfig> records;
    ParseIOAlarmDocument(std::string(data, data + size), channels, records);
    if (channels.size() < records.size()) std::abort();
    return 0;
}

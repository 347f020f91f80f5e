/*
 * Reads the local settings into a record of numbers and writes a default file when none can be
 * loaded. Loading and ApplyNativeConfigText share ApplyUser, so a file and a text change the
 * record alike. The default attributes and the fields set after writing them must agree, because
 * the next load reads that file back.
 */
#include "shell/settings/NativeConfigFile.h"

#include "shell/SystemDep.h"
#include "shell/login/LoginHost.h"
#include "shell/settings/UserFile.h"

#include <climits>
#include <cstdlib>

namespace {

// The attribute's leading decimal integer as atoi reads it (0 without
// digits), clamped to int; `missing` when the attribute is absent.
int IntOf(const settings::Attributes& attrs, const char* name, int missing) {
    if (!settings::HasAttribute(attrs, name)) return missing;
    long long v = std::strtoll(settings::AttributeOf(attrs, name).c_str(), nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

// Language index 2 gets map type 1, any other 0. bRemoteSnap and MPHKM are left out; on reading,
// the first then becomes 0 and the second keeps the record's value.
settings::Attributes DefaultAttributes(int langIndex) {
    return {
        {"IO", "0"},           {"IOName", "0"},       {"Sytle", "0"},
        {"ShutdownView", "10"}, {"CheckShutdownView", "0"}, {"RemoteSnap", "5"},
        {"VideoSlowTime", "2"}, {"CheckJPG", "1"},      {"MapType", langIndex == 2 ? "1" : "0"},
        {"CheckConvertgps", "1"},
    };
}

// An absent attribute has two meanings: CheckJPG, MapType and bRemoteSnap fall to 0, while the
// others read here keep what the record had. A file without MapType thus resets a 1 to 0.
void ApplyUser(const settings::Attributes& user, LocalSettingsRecord& record) {
    record.CheckJPG = IntOf(user, "CheckJPG", 0);
    record.CheckConvertgps = IntOf(user, "CheckConvertgps", record.CheckConvertgps);
    record.MapType = IntOf(user, "MapType", 0);
    record.bRemoteSnap = IntOf(user, "bRemoteSnap", 0);
    record.MPHKM = IntOf(user, "MPHKM", record.MPHKM);
    record.CheckShutdownView = IntOf(user, "CheckShutdownView", record.CheckShutdownView);
    record.ShutdownView = IntOf(user, "ShutdownView", record.ShutdownView);
    record.VideoSlowTime = IntOf(user, "VideoSlowTime", record.VideoSlowTime);
    // RemoteSnap is kept by the page as text only; the record keeps its own.
}

}  // namespace

bool ApplyNativeConfigText(const std::string& xml, LocalSettingsRecord& record) {
    std::vector<settings::Attributes> users;
    if (!settings::ParseUserElements(xml, users, 1)) return false;
    if (!users.empty()) ApplyUser(users.front(), record);
    return true;
}

std::string DefaultNativeConfigText(int langIndex) {
    return settings::FormatUserFile("NativeConfigInfo", {DefaultAttributes(langIndex)});
}

void LoadNativeConfigInfo(LocalSettingsRecord& record, int langIndex) {
    const std::wstring path = settings::InfoFile(kNativeConfigFile);
    std::vector<settings::Attributes> users;
    if (settings::LoadUserElements(path, users, 1)) {
        // A file that loads without a user element is not replaced and leaves the record alone.
        if (!users.empty()) ApplyUser(users.front(), record);
        return;
    }
    settings::WriteUserFile(path, "NativeConfigInfo", {DefaultAttributes(langIndex)});
    // Mirrors the file just written; the record's other fields keep their values.
    record.CheckJPG = 1;
    record.CheckConvertgps = 1;
    record.MapType = langIndex == 2 ? 1 : 0;
    record.VideoSlowTime = 2;
}

void LoadNativeConfigInfo(ILoginHost* mainWnd) {
    if (!mainWnd) return;
    LoadNativeConfigInfo(mainWnd->NativeConfig(), GetLangIndex());
}

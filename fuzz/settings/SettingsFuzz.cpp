// Any file text through the path-settings, local-settings and login-list
// readers: no crash, and the joined passwords always fit their block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "shell/login/SavedLogins.h"
#include "shell/settings/NativeConfigFile.h"
#include "shell/settings/PathConfigFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    PathConfigValues path;
    if (ParsePathConfig(text, path)) {
        PathConfigValues again;
        ParsePathConfig(FormatPathConfig(path), again);
    }

    LocalSettingsRecord record;
    ApplyNativeConfigText(text, record);

    SavedLoginList logins;
    if (logins.Parse(text)) {
        SavedLoginList again;
        again.Parse(logins.Format(0));
        const std::string plain = logins.JoinPasswords("id");
        if (plain.size() > cipher::kMaxPlainText) std::abort();
        logins.AssignPasswords(text, "id");
    }
    return 0;
}

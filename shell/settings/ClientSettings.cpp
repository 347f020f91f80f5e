#include "shell/settings/ClientSettings.h"

#include "shell/settings/UserFile.h"
#include "win/CodePage.h"
#include "win/IniFile.h"
#include "win/Path.h"

namespace settings {

std::string SavedPasswordKey() {
    const std::wstring file = win::ProgramFolder() + kSettingsFile;
    const std::wstring fallback = win::Utf8ToWide(kDefaultSavedPasswordKey);
    wchar_t buffer[64] = {};
    win::GetPrivateProfileString(kSecuritySection, kSavedPasswordKeyName, fallback.c_str(), buffer,
                                 64, file.c_str());
    std::string key = win::WideToUtf8(buffer);
    // An empty value would leave the passwords without a key text at all.
    return key.empty() ? kDefaultSavedPasswordKey : key;
}

}  // namespace settings

namespace settings {

void ProtectSettingsFile() { ProtectSecretSettingsFile(win::ProgramFolder() + kSettingsFile); }

}  // namespace settings

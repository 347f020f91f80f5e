// Settings of the program that the operator may change in a settings file
// beside the program, "Info\NorvaneSettings.ini":
//
//   [Security]
//   savedPasswordKey=9e2f7c03b1d6a48
//
// A missing file, section or key means the default. The program reads the
// file; it only ever writes it to make it readable by the user alone.
//
// Threads: any thread.
#pragma once

#include <string>

namespace settings {

inline constexpr const wchar_t* kSettingsFile = L"Info\\NorvaneSettings.ini";
inline constexpr const wchar_t* kSecuritySection = L"Security";
inline constexpr const wchar_t* kSavedPasswordKeyName = L"savedPasswordKey";
inline constexpr const char* kDefaultSavedPasswordKey = "9e2f7c03b1d6a48";

// The key text of the saved-password file (UTF-8 bytes).
std::string SavedPasswordKey();
// The settings file holds the key: when others may read it, it is written
// again, unchanged, readable by the user only.
void ProtectSettingsFile();

// The user's own key of the saved passwords: random bytes in
// "saved-password.key" of the user's configuration folder
// (win::UserConfigFolder(), mode 0700), readable by the user alone. The
// saved-password file is useless without it.
inline constexpr const char* kUserKeyFile = "saved-password.key";
// The key, or empty when the user has none (or its file is not the user's
// own regular file of the right size). A file others may read is made the
// user's alone.
std::string SavedPasswordUserKey();
// The key, made and stored first when the user has none; empty when it
// cannot be kept.
std::string MakeSavedPasswordUserKey();

}  // namespace settings

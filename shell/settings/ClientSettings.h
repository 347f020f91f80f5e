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

}  // namespace settings

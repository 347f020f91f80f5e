/*
 * Supplies the two keys of the saved passwords: a key text from the settings file, with a built-in
 * default, and a random key kept in a file of the user's own. Reading the user key never creates
 * it; making it tries the read first and, when another program stores one at the same moment,
 * returns that program's key.
 */
#include "shell/settings/ClientSettings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "cipher/SavedPasswordCipher.h"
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

namespace settings {
namespace {

std::string UserKeyPath() { return win::UserConfigFolder() + "/" + kUserKeyFile; }

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes counts as failure, so the loop cannot spin without progress.
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string SavedPasswordUserKey() {
    const int fd = ::open(UserKeyPath().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return {};
    std::string key(cipher::kUserKeySize, '\0');
    // The checks use the open descriptor, not the path, so they hold for the very file that is
    // read.
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
              st.st_size == static_cast<off_t>(key.size());
    // Mode 0644 shares the bits 044 with 077 and is tightened to 0600; when that fails, the key is
    // not used.
    if (ok && (st.st_mode & 077) != 0) ok = ::fchmod(fd, 0600) == 0;
    ok = ok && ::read(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size());
    ::close(fd);
    return ok ? key : std::string();
}

std::string MakeSavedPasswordUserKey() {
    if (std::string key = SavedPasswordUserKey(); !key.empty()) return key;
    const std::string folder = win::UserConfigFolder();
    std::error_code ec;
    // A failure here shows up in the mkdir below, which makes the last folder on its own to give
    // it mode 0700.
    std::filesystem::create_directories(std::filesystem::path(folder).parent_path(), ec);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    const std::string key = cipher::NewUserKey();
    if (key.empty()) return {};
    // Written whole under a fresh name, then linked to its own: a reader
    // never sees half a key, and of two programs saving at once the first
    // one's key stays.
    std::string temp = folder + "/.saved-password.XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return {};
    const bool written = ::fchmod(fd, 0600) == 0 && WriteAll(fd, key) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    // link fails when the name exists, so a stored key is never overwritten. The temporary file
    // lies in the same folder because a hard link cannot cross file systems.
    const bool linked = written && closed && ::link(temp.c_str(), UserKeyPath().c_str()) == 0;
    ::unlink(temp.c_str());
    if (linked) return key;
    return SavedPasswordUserKey();
}

}  // namespace settings

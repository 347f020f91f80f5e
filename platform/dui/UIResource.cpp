// The skin location: a resource folder and an optional zip archive.
#include <dirent.h>
#include <sys/stat.h>
#include <unzip.h>

#include <cwctype>
#include <mutex>

#include "dui/UIManager.h"
#include "win/CodePage.h"
#include "win/Path.h"

namespace dui {

namespace {

// Damaged or hostile archives must not make us allocate without bound.
constexpr unsigned long kMaxSkinFile = 64ul << 20;

// Guards the three settings below. The getters return copies, so no caller holds a reference into
// them once the lock is released.
std::mutex resourceMutex;
CDuiString gResourcePath;
CDuiString gResourceZip;
bool gCachedZip = false;

// True for regular files only; a folder or a missing path gives false.
bool IsFile(const std::string& path) {
    struct stat sb;
    return ::stat(path.c_str(), &sb) == 0 && S_ISREG(sb.st_mode);
}

std::string LowerAscii(std::string s) {
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes of UTF-8 names can be where char is signed.
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Skin names come from Windows, whose file names ignore case: find the file
// whatever the case of each component.
std::string ResolveNoCase(const std::string& path) {
    // An exact hit skips the folder scans below.
    if (path.empty() || IsFile(path)) return path;
    // The walk builds `resolved` one component at a time from the root, or from the current folder
    // for a relative path. With "/skin/BG.png" on disk as "/skin/bg.png" it goes from "/" to
    // "/skin" to "/skin/bg.png".
    std::string resolved = path[0] == '/' ? "/" : ".";
    size_t pos = path[0] == '/' ? 1 : 0;
    while (pos <= path.size()) {
        size_t next = path.find('/', pos);
        if (next == std::string::npos) next = path.size();
        std::string part = path.substr(pos, next - pos);
        // After the last component this is one past the end of the path, which ends the loop.
        pos = next + 1;
        if (part.empty()) continue;
        // The root already ends in a slash; adding another would give "//skin".
        std::string base = resolved == "/" ? "/" : resolved + "/";
        struct stat sb;
        // The exact spelling wins over a match that differs in case. Only when it is absent is the
        // folder read, and then the first match in directory order is taken.
        if (::stat((base + part).c_str(), &sb) == 0) {
            resolved = base + part;
            continue;
        }
        DIR* dir = ::opendir(resolved.c_str());
        if (!dir) return path;
        std::string match;
        std::string want = LowerAscii(part);
        while (dirent* e = ::readdir(dir)) {
            if (LowerAscii(e->d_name) == want) {
                match = e->d_name;
                break;
            }
        }
        ::closedir(dir);
        // On failure the caller gets its own path back, so a later open error names the file that
        // was asked for.
        if (match.empty()) return path;
        resolved = base + match;
    }
    return resolved;
}

// Names inside the archive use '/', and Windows callers use '\\' in any case.
std::string ArchiveKey(const std::string& name) {
    std::string key;
    for (char c : name) {
        char n = c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Drops leading and repeated separators: "\Skin\\Main.xml" becomes "skin/main.xml". The
        // wanted name and the archive's entries both pass through here, so they compare equal
        // whatever their spelling.
        if (n == '/' && (key.empty() || key.back() == '/')) continue;
        key += n;
    }
    return key;
}

// Opens the archive, scans its entries in order and closes it again on each call. The first entry
// whose key matches decides the result, and later duplicates are not tried. After a failure
// `bytes` may hold partial data, so only the return value tells whether to use it.
bool ReadFromZip(const std::string& zipPath, const std::string& name, std::string* bytes,
                 std::string* error) {
    unzFile zf = unzOpen64(zipPath.c_str());
    if (!zf) {
        if (error) *error = "cannot open skin archive " + zipPath;
        return false;
    }
    std::string want = ArchiveKey(name);
    bool found = false, ok = false;
    for (int r = unzGoToFirstFile(zf); r == UNZ_OK; r = unzGoToNextFile(zf)) {
        char entry[1024];
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(zf, &info, entry, sizeof entry, nullptr, 0, nullptr, 0) != UNZ_OK) {
            break;
        }
        if (ArchiveKey(entry) != want) continue;
        found = true;
        // The size is the archive's own claim, so it is checked before the resize below allocates
        // that much. The limit also keeps the later casts to unsigned and int in range.
        if (info.uncompressed_size > kMaxSkinFile) {
            if (error) *error = "skin file too large: " + name;
            break;
        }
        if (unzOpenCurrentFile(zf) != UNZ_OK) {
            if (error) *error = "cannot read " + name + " in " + zipPath;
            break;
        }
        bytes->resize(static_cast<size_t>(info.uncompressed_size));
        // An empty entry has nothing to read and counts as a full read of 0 bytes.
        int n = bytes->empty() ? 0 : unzReadCurrentFile(zf, bytes->data(), static_cast<unsigned>(bytes->size()));
        // Closing an entry that was read to its end also checks its CRC, so the close result is
        // part of success. After a short read the close is skipped here and unzClose does it.
        ok = n == static_cast<int>(bytes->size()) && unzCloseCurrentFile(zf) == UNZ_OK;
        if (!ok && error) *error = "damaged entry " + name + " in " + zipPath;
        break;
    }
    unzClose(zf);
    // `found` keeps this message from replacing the more exact one set for an entry that was there
    // but could not be read.
    if (!found && error) *error = "no " + name + " in skin archive " + zipPath;
    return ok;
}

bool ReadFile(const std::string& path, std::string* bytes, std::string* error) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        if (error) *error = "cannot open skin file " + path;
        return false;
    }
    bytes->clear();
    char buf[65536];
    size_t n;
    bool ok = true;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        // Checked before appending, so `bytes` never grows past the limit; a file of exactly
        // kMaxSkinFile bytes is still accepted.
        if (bytes->size() + n > kMaxSkinFile) {
            ok = false;
            if (error) *error = "skin file too large: " + path;
            break;
        }
        bytes->append(buf, n);
    }
    std::fclose(f);
    return ok;
}

}  // namespace

CDuiString CPaintManagerUI::GetResourcePath() {
    std::lock_guard<std::mutex> lock(resourceMutex);
    return gResourcePath;
}

void CPaintManagerUI::SetResourcePath(LPCTSTR pStrPath) {
    std::lock_guard<std::mutex> lock(resourceMutex);
    gResourcePath = pStrPath;
    // LoadSkinFile joins the folder and the name directly, so the folder must end in a separator.
    // An empty path stays empty, as a separator alone would point at the root.
    if (!gResourcePath.empty() && gResourcePath.back() != L'\\' && gResourcePath.back() != L'/') {
        gResourcePath += L'\\';
    }
}

CDuiString CPaintManagerUI::GetResourceZip() {
    std::lock_guard<std::mutex> lock(resourceMutex);
    return gResourceZip;
}

void CPaintManagerUI::SetResourceZip(LPCTSTR pstrZip, bool bCachedResourceZip) {
    std::lock_guard<std::mutex> lock(resourceMutex);
    gResourceZip = pstrZip;
    gCachedZip = bCachedResourceZip;
}

bool CPaintManagerUI::IsCachedResourceZip() {
    std::lock_guard<std::mutex> lock(resourceMutex);
    return gCachedZip;
}

bool CPaintManagerUI::LoadSkinFile(const CDuiString& name, std::string* bytes,
                                   std::string* error) {
    CDuiString path = GetResourcePath(), zip = GetResourceZip();
    // Fails without setting `error`, unlike the failures further down.
    if (name.empty() || !bytes) return false;
    std::string utf8Name = win::WideToUtf8(name);
    // Once an archive is set, names are looked up there only; a file missing from it is not
    // searched for in the folder.
    if (!zip.empty()) {
        // The archive lies in the resource folder, or else beside the programs.
        std::string archive = ResolveNoCase(win::MapPath(std::wstring(path + zip)));
        if (!IsFile(archive)) archive = ResolveNoCase(win::MapPath(std::wstring(GetInstancePath() + zip)));
        return ReadFromZip(archive, utf8Name, bytes, error);
    }
    return ReadFile(ResolveNoCase(win::MapPath(std::wstring(path + name))), bytes, error);
}

}  // namespace dui

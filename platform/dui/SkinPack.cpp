// Build-time tool: packs a skin folder, and any further folders (images
// drawn at build time), into a zip archive (the skin archive beside the
// programs). Entries are the files' paths relative to their folder, with '/'
// separators, in sorted order and with a fixed time stamp, so the same
// folders always give the same archive; a name already packed from an
// earlier folder is kept.
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <skin folder> <archive> [<more folders>...]\n", argv[0]);
        return 2;
    }
    // (entry name, file) in sorted order, folder by folder.
    std::vector<std::pair<std::string, fs::path>> files;
    std::set<std::string> names;
    std::error_code ec;
    for (int arg = 1; arg < argc; ++arg) {
        if (arg == 2) continue;
        fs::path root(argv[arg]);
        std::vector<fs::path> found;
        if (fs::is_directory(root, ec)) {
            for (auto it = fs::recursive_directory_iterator(root, ec);
                 !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
                if (it->is_regular_file() && it->path().filename() != "CMakeLists.txt") {
                    found.push_back(it->path());
                }
            }
        }
        if (ec) {
            std::fprintf(stderr, "cannot read %s: %s\n", argv[arg], ec.message().c_str());
            return 1;
        }
        std::sort(found.begin(), found.end());
        for (const auto& file : found) {
            std::string name = fs::relative(file, root).generic_string();
            if (names.insert(name).second) files.emplace_back(name, file);
        }
    }
    std::string tmp = std::string(argv[2]) + ".tmp";
    zipFile zf = zipOpen64(tmp.c_str(), APPEND_STATUS_CREATE);
    if (!zf) {
        std::fprintf(stderr, "cannot create %s\n", tmp.c_str());
        return 1;
    }
    bool ok = true;
    for (const auto& [name, file] : files) {
        std::ifstream in(file, std::ios::binary);
        std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        zip_fileinfo info{};
        info.tmz_date.tm_year = 2000;
        info.tmz_date.tm_mday = 1;
        if (zipOpenNewFileInZip64(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                  Z_DEFLATED, Z_DEFAULT_COMPRESSION, data.size() > 0xFFFFFFFFu) != ZIP_OK ||
            zipWriteInFileInZip(zf, data.data(), static_cast<unsigned>(data.size())) != ZIP_OK ||
            zipCloseFileInZip(zf) != ZIP_OK) {
            std::fprintf(stderr, "cannot add %s\n", name.c_str());
            ok = false;
            break;
        }
    }
    if (zipClose(zf, nullptr) != ZIP_OK) ok = false;
    if (!ok) {
        fs::remove(tmp, ec);
        return 1;
    }
    fs::rename(tmp, argv[2], ec);
    if (ec) {
        std::fprintf(stderr, "cannot write %s: %s\n", argv[2], ec.message().c_str());
        return 1;
    }
    return 0;
}

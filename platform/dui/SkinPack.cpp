// Build-time tool: packs a skin folder into a zip archive (the skin archive
// beside the programs). Entries are the files' paths relative to the folder,
// with '/' separators, in sorted order and with a fixed time stamp, so the
// same folder always gives the same archive.
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <skin folder> <archive>\n", argv[0]);
        return 2;
    }
    fs::path root(argv[1]);
    std::vector<fs::path> files;
    std::error_code ec;
    if (fs::is_directory(root, ec)) {
        for (auto it = fs::recursive_directory_iterator(root, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_regular_file() && it->path().filename() != "CMakeLists.txt") {
                files.push_back(it->path());
            }
        }
    }
    if (ec) {
        std::fprintf(stderr, "cannot read %s: %s\n", argv[1], ec.message().c_str());
        return 1;
    }
    std::sort(files.begin(), files.end());
    std::string tmp = std::string(argv[2]) + ".tmp";
    zipFile zf = zipOpen64(tmp.c_str(), APPEND_STATUS_CREATE);
    if (!zf) {
        std::fprintf(stderr, "cannot create %s\n", tmp.c_str());
        return 1;
    }
    bool ok = true;
    for (const auto& file : files) {
        std::string name = fs::relative(file, root).generic_string();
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

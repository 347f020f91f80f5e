// A stand-in of the upload tool for the tests of its start: it holds the
// lock file "KvFTPClient.dat" of its own folder while it runs, writes
// "started" to "standin.log" there, and for every show request (first byte
// of the block named by NORVANE_TEST_FTP_BLOCK set to 1) writes "shown" and
// resets the block's first integer to 0. It ends after 60 s at the latest.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "shell/SharedBlock.h"
#include "win/CodePage.h"
#include "win/LockFile.h"

int main(int, char** argv) {
    std::string self = argv[0];
    const std::string folder = self.substr(0, self.find_last_of('/') + 1);
    const char* blockName = std::getenv("NORVANE_TEST_FTP_BLOCK");
    win::ExclusiveFile lock;
    if (!lock.Open(win::Utf8ToWide(folder + "KvFTPClient.dat"))) return 2;
    auto log = [&folder](const char* line) { std::ofstream(folder + "standin.log", std::ios::app) << line << "\n"; };
    SharedBlock block(win::Utf8ToWide(blockName ? blockName : "KvFTPProcess"));
    if (!block.Open()) return 3;
    log("started");
    for (int i = 0; i < 6000; ++i) {
        if (block.Data()[0] == 1) {
            log("shown");
            std::memset(block.Data(), 0, 4);
        }
        usleep(10000);
    }
    return 0;
}

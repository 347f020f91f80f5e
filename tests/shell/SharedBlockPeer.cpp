// A second process for the shell tests:
//   block NAME [TEXT]  opens SharedBlock NAME, exits with its first byte after
//                      writing TEXT into it
//   sleep              waits until it is killed (at most 60 s)
//   kill NAME          KillProcessByName(NAME), then exits 0
#include "shell/KillProcessByName.h"
#include "shell/SharedBlock.h"
#include "win/CodePage.h"

#include <unistd.h>

#include <string>

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "block" && argc > 2) {
        SharedBlock block(win::Utf8ToWide(argv[2]));
        if (!block.Open()) return 100;
        int first = block.Data()[0];
        if (argc > 3) block.WriteText(argv[3]);
        return first;
    }
    if (mode == "sleep") {
        for (int i = 0; i < 600; ++i) usleep(100000);
        return 0;
    }
    if (mode == "kill" && argc > 2) {
        KillProcessByName(win::Utf8ToWide(argv[2]));
        return 0;
    }
    return 99;
}

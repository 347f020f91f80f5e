// The norvane-sim program: starts the services of its table, names their
// ports, answers on them and ends cleanly on SIGTERM.
#include <gtest/gtest.h>

#include "app/Services.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// POSIX leaves it to the program to declare this variable; the test hands it to posix_spawn so the
// child runs with the test's own environment.
extern char** environ;

namespace {

TEST(NorvaneSim, StartsItsServicesAndStopsOnSigterm) {
    const char* run = std::getenv("NORVANE_RUN_DIR");
    ASSERT_NE(nullptr, run);
    const std::string program = std::string(run) + "/norvane-sim";
    int out[2];
    ASSERT_EQ(0, pipe(out));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, standard output becomes the pipe's write end, so what the program prints can
    // be read here.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // Every service on an ephemeral port: another run may hold the defaults.
    std::vector<std::string> args = {program};
    for (const sim::ServiceEntry& service : sim::Services())
        args.insert(args.end(), {"--port", std::string(service.name) + "=0"});
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change or go away before the spawn;
    // the null pushed below ends the list.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(0, posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ));
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held this write end, fgets could never see end of file and would hang if
    // the child died silently.
    close(out[1]);

    FILE* lines = fdopen(out[0], "r");
    char line[256] = {};
    ASSERT_NE(nullptr, fgets(line, sizeof line, lines));
    unsigned port = 0;
    ASSERT_EQ(1, std::sscanf(line, "data 127.0.0.1:%u", &port)) << line;

    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
    const char probe[] = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
    // sizeof counts the literal's terminating null, which must not go out.
    ASSERT_EQ(static_cast<ssize_t>(sizeof probe - 1), send(fd, probe, sizeof probe - 1, 0));
    std::string reply;
    char buf[1024];
    ssize_t n;
    // The reply may come in pieces; stopping at the closing tag avoids waiting for the server to
    // close the connection.
    while (reply.find("</html>") == std::string::npos && (n = recv(fd, buf, sizeof buf, 0)) > 0)
        reply.append(buf, static_cast<size_t>(n));
    EXPECT_NE(std::string::npos, reply.find("GetHistoryGPSDataCount"));
    close(fd);

    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    // A SIGTERM the program did not handle would kill it and make WIFEXITED false, so this demands
    // an orderly exit.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    fclose(lines);
}

TEST(NorvaneSim, RefusesAScenarioItCannotRead) {
    const std::string program = std::string(std::getenv("NORVANE_RUN_DIR")) + "/norvane-sim";
    const std::string cmd = program + " --scenario /nonexistent/x.ini 2>/dev/null";
    // std::system returns a wait status; a shell that cannot find the program exits with 127, so 1
    // is not mistaken for a missing binary.
    const int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
}

}  // namespace

#pragma once
// An X server of its own for a test: Xvfb on a display number it picks itself (-displayfd, so
// tests running side by side never share one), for the life of the object; `skip` says why
// there is none.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace longshot {

struct Xvfb {
    pid_t pid = 0;
    std::string display;  // ":N"
    std::string skip;

    Xvfb() {
        const char* xvfb = "/usr/bin/Xvfb";
        if (access(xvfb, X_OK) != 0) {
            skip = "Xvfb is not installed (scripts/deps.sh installs xvfb)";
            return;
        }
        int fds[2];
        if (pipe(fds) != 0) {
            skip = "no pipe for Xvfb's display number";
            return;
        }
        std::vector<std::string> args{xvfb, "-displayfd", "3", "-screen", "0", "640x480x24", "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        // The read end goes first: it may be the very descriptor 3 that the write end takes.
        posix_spawn_file_actions_addclose(&fa, fds[0]);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 3);
        const int rc = posix_spawn(&pid, xvfb, &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        close(fds[1]);
        if (rc != 0) {
            pid = 0;
            close(fds[0]);
            skip = "Xvfb could not be started";
            return;
        }
        // Xvfb writes the number once it accepts connections.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (poll(&p, 1, 10000) > 0) {
            char c;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (number.empty()) {
            skip = "Xvfb did not start a display";
            return;
        }
        display = ":" + number;
    }
    ~Xvfb() {
        if (pid) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
};

}  // namespace longshot

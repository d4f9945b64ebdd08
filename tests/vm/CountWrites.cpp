// vm-count-writes: runs a command and prints on stderr how many write calls it made, as the
// kernel counts them (syscw in /proc/PID/io, every thread's included). The count is read
// once the command has ended but before it is reaped, so none of its calls is missed.
// Exits with the command's status (128 + the signal that ended it).
//
//   vm-count-writes PROGRAM [ARGUMENTS...]

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: vm-count-writes PROGRAM [ARGUMENTS...]\n", stderr);
        return 2;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        std::fprintf(stderr, "vm-count-writes: fork: %s\n", std::strerror(errno));
        return 2;
    }
    if (child == 0) {
        ::execvp(argv[1], argv + 1);
        std::fprintf(stderr, "vm-count-writes: %s: %s\n", argv[1], std::strerror(errno));
        ::_exit(127);
    }
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) != 0)
        if (errno != EINTR) return 2;
    long writes = -1;
    std::ifstream io("/proc/" + std::to_string(child) + "/io");
    for (std::string key; io >> key;) {
        long value = 0;
        if (!(io >> value)) break;
        if (key == "syscw:") writes = value;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return 2;
    std::fprintf(stderr, "vm-count-writes: %ld\n", writes);
    if (writes < 0) return 2;
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

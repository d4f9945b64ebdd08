// The program entry on a machine without a display: one clear line, a non-zero exit, and
// no abort (Qt's own report of a display it cannot open is several lines and a core dump).

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace {

struct Outcome {
    bool exited = false;
    int status = -1;
    std::string out;
    std::string err;
};

std::string ReadAll(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
}

// Runs the program with exactly the given environment and arguments; returns how it ended,
// its stdout and its stderr (each far smaller than a pipe holds).
Outcome RunProgram(std::vector<std::string> env, std::vector<std::string> args = {}) {
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    int outFds[2], errFds[2];
    EXPECT_EQ(::pipe(outFds), 0);
    EXPECT_EQ(::pipe(errFds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errFds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, outFds[0]);
    posix_spawn_file_actions_addclose(&actions, errFds[0]);
    std::string path = BRIOPROG_PATH;
    std::vector<char*> argv{path.data()};
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned =
        posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(outFds[1]);
    ::close(errFds[1]);
    Outcome outcome;
    if (spawned != 0) {
        ::close(outFds[0]);
        ::close(errFds[0]);
        ADD_FAILURE() << "cannot start " << path;
        return outcome;
    }
    outcome.out = ReadAll(outFds[0]);
    outcome.err = ReadAll(errFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    outcome.exited = WIFEXITED(status);
    outcome.status = outcome.exited ? WEXITSTATUS(status) : -WTERMSIG(status);
    return outcome;
}

TEST(ProgramEntry, WithoutADisplaySaysSoInOneLineAndExitsNonZero) {
    const struct {
        const char* what;
        std::vector<std::string> env;
        const char* line;
    } cases[] = {
        {"no display named",
         {},
         "brioprog: žádný displej (není nastaveno DISPLAY ani WAYLAND_DISPLAY); spusťte "
         "program v grafickém sezení.\n"},
        // A display with no X server behind it: a stale DISPLAY of a closed session.
        {"display unreachable",
         {"DISPLAY=unix:/nonexistent/brioprog-no-x-server:0"},
         "brioprog: žádný displej (nelze se připojit k "
         "\"unix:/nonexistent/brioprog-no-x-server:0\"); spusťte program v grafickém sezení.\n"},
        {"X platform asked for, no display",
         {"QT_QPA_PLATFORM=xcb"},
         "brioprog: žádný displej se nepodařilo otevřít; spusťte program v grafickém sezení.\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> env = c.env;
        env.push_back("PATH=/usr/bin:/bin");
        const Outcome outcome = RunProgram(env);
        EXPECT_TRUE(outcome.exited) << c.what << ": ended by signal " << -outcome.status;
        EXPECT_EQ(outcome.status, 1) << c.what;
        EXPECT_EQ(outcome.err, c.line) << c.what;
    }
}

TEST(ProgramEntry, HelpAndVersionPrintAndExitWithoutOpeningTheWindow) {
    // No display at all: a window could not open, the answer comes anyway.
    const struct {
        const char* arg;
        const char* begins;
    } cases[] = {
        {"--help", "Použití: brioprog"},
        {"-h", "Použití: brioprog"},
        {"--version", "brioprog " BRIOPROG_VERSION "\n"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = RunProgram({"PATH=/usr/bin:/bin"}, {c.arg});
        EXPECT_TRUE(outcome.exited) << c.arg;
        EXPECT_EQ(outcome.status, 0) << c.arg;
        EXPECT_EQ(outcome.out.rfind(c.begins, 0), 0u) << c.arg << ": " << outcome.out;
        EXPECT_EQ(outcome.err, "") << c.arg;
    }
    // The help names both options.
    const std::string help = RunProgram({"PATH=/usr/bin:/bin"}, {"--help"}).out;
    EXPECT_NE(help.find("--version"), std::string::npos);
}

}  // namespace

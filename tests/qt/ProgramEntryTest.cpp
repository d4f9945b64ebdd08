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
    std::string err;
};

// Runs the program with exactly the given environment; returns how it ended and its stderr.
Outcome RunProgram(std::vector<std::string> env) {
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    int pipeFds[2];
    EXPECT_EQ(::pipe(pipeFds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::string path = BRIOPROG_PATH;
    char* argv[] = {path.data(), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    Outcome outcome;
    if (spawned != 0) {
        ::close(pipeFds[0]);
        ADD_FAILURE() << "cannot start " << path;
        return outcome;
    }
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        outcome.err.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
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
         "brioprog: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); start it in a "
         "desktop session.\n"},
        // A display with no X server behind it: a stale DISPLAY of a closed session.
        {"display unreachable",
         {"DISPLAY=unix:/nonexistent/brioprog-no-x-server:0"},
         "brioprog: no display (cannot connect to \"unix:/nonexistent/brioprog-no-x-server:0\"); "
         "start it in a desktop session.\n"},
        {"X platform asked for, no display",
         {"QT_QPA_PLATFORM=xcb"},
         "brioprog: no display could be opened; start it in a desktop session.\n"},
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

}  // namespace

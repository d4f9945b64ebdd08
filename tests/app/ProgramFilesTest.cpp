// What the installed programs show a user besides their work: the version each prints, and
// the bash completion of brioprog-cli, run in a real bash against the real brioprog-cli.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string out;
};

// Runs a program with the given arguments and extra environment; its stdout (far smaller
// than a pipe holds), stderr to /dev/null.
Outcome RunProgram(const std::vector<std::string>& args,
                   const std::vector<std::string>& extraEnv = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp, argv;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argsCopy = args;
    for (std::string& a : argsCopy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    Outcome outcome;
    if (spawned != 0) {
        ::close(fds[0]);
        ADD_FAILURE() << "cannot start " << args[0];
        return outcome;
    }
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        outcome.out.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

TEST(ProgramFiles, EveryProgramPrintsTheProjectVersion) {
    std::vector<std::pair<std::string, std::string>> programs{{BRIOPROG_CLI_PATH, "brioprog-cli"},
                                                              {BRIOPROG_SIM_PATH, "brioprog-sim"}};
#ifdef BRIOPROG_PATH
    programs.emplace_back(BRIOPROG_PATH, "brioprog");
#endif
    for (const auto& [path, name] : programs) {
        const Outcome outcome = RunProgram({path, "--version"});
        EXPECT_EQ(outcome.status, 0) << name;
        EXPECT_EQ(outcome.out, name + " " BRIOPROG_VERSION "\n");
    }
}

// The completion's candidates for a command line whose last word is being typed.
std::vector<std::string> Complete(const std::vector<std::string>& words,
                                  const std::vector<std::string>& env = {}) {
    std::string script = "source '" BRIOPROG_COMPLETION "' || exit 9\nCOMP_WORDS=(";
    for (const std::string& w : words)
        script += "'" + w + "' ";
    script += ")\nCOMP_CWORD=" + std::to_string(words.size() - 1) +
              "\n_brioprog_cli\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
    const Outcome outcome = RunProgram({"bash", "--norc", "-c", script}, env);
    EXPECT_EQ(outcome.status, 0) << script;
    std::vector<std::string> lines;
    std::istringstream in(outcome.out);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

using Words = std::vector<std::string>;

TEST(ProgramFiles, CompletionOffersSubcommandsOptionsAndValues) {
    const std::string cli = BRIOPROG_CLI_PATH;
    const struct {
        Words line;
        Words offered;
    } cases[] = {
        {{cli, ""}, {"--help", "--version", "info", "ports", "read", "test", "verify", "write"}},
        {{cli, "w"}, {"write"}},
        {{cli, "ports", "--"}, {"--help", "--json"}},
        {{cli, "read", "--o"}, {"--out"}},
        {{cli, "write", "--a1-m"}, {"--a1-mode"}},
        {{cli, "write", "--ver"}, {"--verify"}},
        {{cli, "write", "--er"}, {"--erase"}},
        {{cli, "verify", "--ver"}, {}},
        {{cli, "write", "--b2-mode", ""}, {"loop", "loop3", "none"}},
        {{cli, "verify", "--a1-output", "s"}, {"servo", "switch"}},
        {{cli, "test", "--port", "1", "B"}, {"B1", "B2"}},
        {{cli, "test", "--s"}, {"--seconds"}},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const std::string& w : c.line)
            shown += "[" + w + "]";
        EXPECT_EQ(Complete(c.line), c.offered) << shown;
    }
}

TEST(ProgramFiles, CompletionOffersFilesForSlotOptionsAndFoldersForOut) {
    const fs::path dir =
        fs::temp_directory_path() / ("brioprog-compl-" + std::to_string(::getpid()));
    fs::create_directories(dir / "songs");
    { std::ofstream((dir / "sound.wav").string()) << "x"; }
    const std::string cli = BRIOPROG_CLI_PATH;
    EXPECT_EQ(Complete({cli, "write", "--a1", (dir / "so").string()}),
              (Words{(dir / "songs").string(), (dir / "sound.wav").string()}));
    EXPECT_EQ(Complete({cli, "read", "--out", (dir / "so").string()}),
              (Words{(dir / "songs").string()}));
    fs::remove_all(dir);
}

// The port names come from brioprog-cli itself: a virtual module's link in a private
// runtime folder is listed, and the completion offers exactly the usable ports it lists.
TEST(ProgramFiles, CompletionOffersThePortsBrioprogCliLists) {
    const fs::path runtime =
        fs::temp_directory_path() / ("brioprog-compl-run-" + std::to_string(::getpid()));
    fs::create_directories(runtime / "brioprog");
    fs::permissions(runtime, fs::perms::owner_all);
    int master = -1, slave = -1;
    char name[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    fs::create_symlink(name, runtime / "brioprog" / "module1");
    const std::vector<std::string> env{"XDG_RUNTIME_DIR=" + runtime.string()};

    const Outcome json = RunProgram({BRIOPROG_CLI_PATH, "ports", "--json"}, env);
    ASSERT_EQ(json.status, 0);
    Words usable;
    bool virtualSeen = false;
    for (const auto& port : nlohmann::json::parse(json.out)) {
        if (!port["usable"].get<bool>()) continue;
        usable.push_back(port["port"].get<std::string>());
        virtualSeen |= port["kind"] == "virtual";
    }
    std::sort(usable.begin(), usable.end());
    EXPECT_TRUE(virtualSeen) << json.out;
    EXPECT_EQ(Complete({BRIOPROG_CLI_PATH, "info", "--port", "COM"}, env), usable);

    ::close(slave);
    ::close(master);
    fs::remove_all(runtime);
}

}  // namespace

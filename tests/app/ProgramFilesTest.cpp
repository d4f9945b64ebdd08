// What the installed programs show a user besides their work: the version each prints, the
// bash completion of brioprog-cli, run in a real bash against the real brioprog-cli, the
// manual pages as man shows them, both held to the command line's own option table, and the
// set's file type as the desktop tells it.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/Cli.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string out;
};

// The environment with `extra` ("NAME=value") in place of the variables of the same names:
// a second entry of a name would be ignored by programs that take the first.
std::vector<std::string> Environment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('=') + 1);
        if (std::none_of(extra.begin(), extra.end(),
                         [&name](const std::string& x) { return x.rfind(name, 0) == 0; }))
            env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// Runs a program with the given arguments and extra environment; its stdout (far smaller
// than a pipe holds), stderr to /dev/null.
Outcome RunProgram(const std::vector<std::string>& args,
                   const std::vector<std::string>& extraEnv = {}) {
    std::vector<std::string> env = Environment(extraEnv);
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

// Every option of the command line's option table, as the program itself holds it: after its
// subcommand the completion offers it; after an option that takes a value it offers no
// option (the value comes next), after a flag the options again.
TEST(ProgramFiles, CompletionOffersEveryOptionOfTheOptionTable) {
    const std::vector<app::CliCommand> table = app::CliOptionTable();
    ASSERT_GT(table.size(), 1u);
    const std::string cli = BRIOPROG_CLI_PATH;
    for (const app::CliCommand& command : table) {
        Words line{cli};
        if (!command.Name.empty()) line.push_back(command.Name);
        Words typing = line;
        typing.push_back("--");
        const Words offered = Complete(typing);
        for (const app::CliOption& option : command.Options)
            for (const std::string& name : option.Names) {
                EXPECT_NE(std::find(offered.begin(), offered.end(), name), offered.end())
                    << "brioprog-cli " << command.Name << " " << name;
                Words after = line;
                after.push_back(name);
                after.push_back("--");
                const Words next = Complete(after);
                if (option.TakesValue) {
                    EXPECT_EQ(next, Words{}) << "brioprog-cli " << command.Name << " " << name;
                } else {
                    EXPECT_FALSE(next.empty()) << "brioprog-cli " << command.Name << " " << name;
                }
            }
    }
}

// Files where an option reads them, folders for --out, and for write --image only the sets
// (a sound there is refused), while read --image may name any new file.
TEST(ProgramFiles, CompletionOffersFilesFoldersOrSetsAsTheOptionTakesThem) {
    const fs::path dir =
        fs::temp_directory_path() / ("brioprog-compl-" + std::to_string(::getpid()));
    fs::create_directories(dir / "songs");
    for (const char* file : {"sound.wav", "show.brio", "show2.BRIO"})
        std::ofstream((dir / file).string()) << "x";
    const std::string cli = BRIOPROG_CLI_PATH;
    const std::string songs = (dir / "songs").string(), sound = (dir / "sound.wav").string(),
                      show = (dir / "show.brio").string(), show2 = (dir / "show2.BRIO").string();
    const struct {
        Words line;
        Words offered;
    } cases[] = {
        {{cli, "write", "--a1", (dir / "so").string()}, {songs, sound}},
        {{cli, "read", "--out", (dir / "so").string()}, {songs}},
        {{cli, "write", "--image", (dir / "s").string()}, {show, show2, songs}},
        {{cli, "write", "--image", (dir / "so").string()}, {songs}},
        {{cli, "read", "--image", (dir / "s").string()}, {show, show2, songs, sound}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Complete(c.line), c.offered) << c.line[1] << " " << c.line[2];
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

// Whether a program can be found on PATH.
bool OnPath(const std::string& program) {
    return RunProgram({"sh", "-c", "command -v \"$1\" >/dev/null", "sh", program}).status == 0;
}

// Every page as man shows it, in the C locale (a terminal without Czech letters) and in
// C.UTF-8: troff names every letter it has to drop, and no page may drop one.
TEST(ProgramFiles, ManualPagesLoseNoLetterInAnyLocale) {
    if (!OnPath("man")) GTEST_SKIP() << "man is not installed";
    std::vector<std::string> pages = {"brioprog-cli.1.gz", "brioprog-sim.1.gz"};
#ifdef BRIOPROG_PATH
    pages.push_back("brioprog.1.gz");
#endif
    for (const std::string folder : {"", "cs/"})
        for (const std::string& page : pages)
            for (const std::string locale : {"C", "C.UTF-8"}) {
                const std::string path = BRIOPROG_MAN_DIR "/" + folder + page;
                ASSERT_TRUE(fs::exists(path)) << path;
                const Outcome shown = RunProgram({"sh", "-c", "man -l \"$1\" 2>&1", "sh", path},
                                                 {"LC_ALL=" + locale, "MANWIDTH=80", "MANOPT="});
                EXPECT_EQ(shown.status, 0) << path;
                EXPECT_EQ(shown.out.find("warning"), std::string::npos)
                    << path << " in " << locale << ":\n"
                    << shown.out.substr(0, 2000);
                // The title line: the page was set at all.
                std::string title = page.substr(0, page.find('.'));
                for (char& c : title)
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                EXPECT_NE(shown.out.find(title + "(1)"), std::string::npos) << path;
            }
}

// A manual page's text as troff source, with "\-" as a plain dash and without the "\%" that
// keeps a word from being hyphenated; the comment lines left out.
std::vector<std::string> ManualPageLines(const std::string& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(".\\\"", 0) == 0 || line.rfind("'\\\"", 0) == 0) continue;
        std::string plain;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size() &&
                (line[i + 1] == '-' || line[i + 1] == '%')) {
                if (line[i + 1] == '-') plain += '-';
                ++i;
            } else {
                plain += line[i];
            }
        }
        lines.push_back(plain);
    }
    return lines;
}

// Whether `text` holds `word` whole: not as a part of a longer option name ("--a1" in
// "--a1-mode").
bool HoldsWord(const std::string& text, const std::string& word) {
    auto part = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_';
    };
    for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const std::size_t end = at + word.size();
        if ((at == 0 || !part(text[at - 1])) && (end == text.size() || !part(text[end])))
            return true;
    }
    return false;
}

// Every subcommand and every long option of each, read from the command line's option table
// (not from a list of this test), is told of in the English and in the Czech manual page: a
// subcommand in bold at the head of a line (".B write"), an option anywhere in the page.
TEST(ProgramFiles, ManualPagesTellOfEveryOptionOfTheOptionTable) {
    const std::vector<app::CliCommand> table = app::CliOptionTable();
    ASSERT_GT(table.size(), 1u);
    for (const std::string page :
         {BRIOPROG_MAN_DIR "/brioprog-cli.1", BRIOPROG_MAN_DIR "/cs/brioprog-cli.1"}) {
        const std::vector<std::string> lines = ManualPageLines(page);
        ASSERT_FALSE(lines.empty()) << page;
        auto told = [&lines](const std::string& word, const std::string& head) {
            return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
                return line.rfind(head, 0) == 0 && HoldsWord(line, word);
            });
        };
        for (const app::CliCommand& command : table) {
            if (!command.Name.empty()) {
                EXPECT_TRUE(told(command.Name, ".B " + command.Name))
                    << page << ": no \".B " << command.Name << "\"";
            }
            for (const app::CliOption& option : command.Options)
                for (const std::string& name : option.Names)
                    EXPECT_TRUE(told(name, ""))
                        << page << ": " << name << " (brioprog-cli " << command.Name << ")";
        }
    }
}

// The content type a desktop gives a file (GLib's, as file managers and xdg-mime on GNOME
// ask it), with the program's file type installed in `share`.
std::string ContentType(const fs::path& file, const fs::path& share, const fs::path& home) {
    const Outcome info = RunProgram(
        {"gio", "info", "-a", "standard::content-type", file.string()},
        {"XDG_DATA_DIRS=" + share.string() + ":/usr/share", "XDG_DATA_HOME=" + home.string()});
    const std::string key = "standard::content-type: ";
    const auto at = info.out.find(key);
    if (at == std::string::npos) return "(none: " + info.out + ")";
    const auto from = at + key.size();
    return info.out.substr(from, info.out.find('\n', from) - from);
}

// A set the command line saved from the virtual module is known as a set by its first bytes,
// also under a name without the extension; the WAV files of the same read are not.
TEST(ProgramFiles, ASetIsKnownByItsContentAsWellAsByItsName) {
    if (!OnPath("update-mime-database") || !OnPath("gio"))
        GTEST_SKIP() << "update-mime-database or gio is not installed";
    const fs::path dir =
        fs::temp_directory_path() / ("brioprog-mime-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "share" / "mime" / "packages");
    fs::create_directories(dir / "home");
    fs::permissions(dir, fs::perms::owner_all);

    // A module with a sound in A1, read back into a set and WAV files.
    std::vector<std::string> argv = {BRIOPROG_SIM_PATH, "--folder", dir.string(),
                                     "--name",          "m",        "--quiet"};
    std::vector<char*> args;
    for (std::string& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t sim = -1;
    const int spawned = posix_spawn(&sim, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0);
    const fs::path port = dir / "m";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(port) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    {
        std::ofstream raw((dir / "tone.raw").string(), std::ios::binary);
        for (int i = 0; i < 4000; ++i)
            raw.put(static_cast<char>(i % 40 < 20 ? 60 : 200));
    }
    const int written = RunProgram({BRIOPROG_CLI_PATH, "write", "--port", port.string(), "--a1",
                                    (dir / "tone.raw").string()})
                            .status;
    const int read = RunProgram({BRIOPROG_CLI_PATH, "read", "--port", port.string(), "--image",
                                 (dir / "set.brio").string(), "--out", (dir / "wav").string()})
                         .status;
    ::kill(sim, SIGTERM);
    ::waitpid(sim, nullptr, 0);
    ASSERT_EQ(written, 0);
    ASSERT_EQ(read, 0);

    fs::copy_file(BRIOPROG_MIME_XML, dir / "share" / "mime" / "packages" / "brioprog.xml");
    ASSERT_EQ(RunProgram({"update-mime-database", (dir / "share" / "mime").string()}).status, 0);
    fs::copy_file(dir / "set.brio", dir / "x");
    fs::copy_file(dir / "wav" / "A1.wav", dir / "w");

    const std::string set = "application/x-brioprog-set";
    EXPECT_EQ(ContentType(dir / "x", dir / "share", dir / "home"), set);
    EXPECT_EQ(ContentType(dir / "set.brio", dir / "share", dir / "home"), set);
    EXPECT_NE(ContentType(dir / "w", dir / "share", dir / "home"), set);
    fs::remove_all(dir);
}

#ifdef BRIOPROG_METAINFO
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The metadata software centres show names no address the build was not given (no
// placeholder), and its release is the changelog's first entry: the project's version, on
// the day of the entry's trailer, whatever day the build runs.
TEST(ProgramFiles, TheMetadataNamesOnlyWhatTheBuildWasGiven) {
    const std::string metainfo = ReadText(BRIOPROG_METAINFO);
    ASSERT_FALSE(metainfo.empty()) << BRIOPROG_METAINFO;

    const std::string changelog = ReadText(BRIOPROG_CHANGELOG);
    const auto trailer = changelog.find("\n -- ");
    ASSERT_NE(trailer, std::string::npos);
    const auto dateAt = changelog.find(">  ", trailer);
    ASSERT_NE(dateAt, std::string::npos);
    const std::string stamp =
        changelog.substr(dateAt + 3, changelog.find('\n', dateAt) - dateAt - 3);
    std::tm when{};
    ASSERT_NE(::strptime(stamp.c_str(), "%a, %d %b %Y %H:%M:%S", &when), nullptr) << stamp;
    char date[16];
    std::strftime(date, sizeof date, "%Y-%m-%d", &when);
    EXPECT_EQ(changelog.rfind("brioprog (" BRIOPROG_VERSION ")", 0), 0u)
        << "the changelog's first entry is not this version";
    EXPECT_NE(metainfo.find("<release version=\"" BRIOPROG_VERSION "\" date=\"" +
                            std::string(date) + "\"/>"),
              std::string::npos)
        << metainfo;

    const std::string homepage = BRIOPROG_HOMEPAGE, screenshot = BRIOPROG_SCREENSHOT;
    EXPECT_EQ(metainfo.find("<url type=\"homepage\">" + homepage + "</url>") != std::string::npos,
              !homepage.empty());
    EXPECT_EQ(metainfo.find("<url") != std::string::npos, !homepage.empty()) << metainfo;
    EXPECT_EQ(metainfo.find("<image>" + screenshot + "</image>") != std::string::npos,
              !screenshot.empty());
    EXPECT_EQ(metainfo.find("<screenshot") != std::string::npos, !screenshot.empty()) << metainfo;
    for (const char* placeholder : {".example", "localhost", "@"})
        EXPECT_EQ(metainfo.find(placeholder), std::string::npos) << placeholder;

    if (OnPath("appstreamcli")) {
        const Outcome valid = RunProgram(
            {"sh", "-c", "appstreamcli validate --no-net \"$1\" 2>&1", "sh", BRIOPROG_METAINFO});
        EXPECT_EQ(valid.status, 0) << valid.out;
    }
}
#endif

}  // namespace

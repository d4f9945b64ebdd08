// brioprog-sim: the virtual Brio+ module on a pseudo-terminal, for using and testing the
// program without hardware; or on a line that exists already (a virtual machine's serial
// port, a USB gadget's tty), so that the program talks to it through a real driver.

#include <getopt.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "sim/FlashImage.h"
#include "sim/PtyRunner.h"

namespace {

// Prints the whole help: to stdout for --help, which then exits 0, and to stderr before a usage
// exit 2.
void Usage(FILE* to) {
    std::fputs(
        "Usage: brioprog-sim [options]\n"
        "Runs a virtual Brio+ module on a pseudo-terminal and publishes its port where the\n"
        "program's port scan finds it ($XDG_RUNTIME_DIR/brioprog/, else /tmp/brioprog-<uid>/).\n"
        "Stop it with Ctrl+C.\n"
        "\n"
        "Module:\n"
        "  --memory BYTES        memory size reported (default 1048576, or the image's)\n"
        "  --page BYTES          flash page size reported (default 4096)\n"
        "  --image FILE          load the flash and slot directory from FILE when it exists,\n"
        "                        write them back there on exit\n"
        "Port:\n"
        "  --name NAME           name of the published port (default: first free moduleN)\n"
        "  --folder DIR          publish in DIR instead of the runtime folder\n"
        "  --device PATH         serve this tty or Unix stream socket instead of a\n"
        "                        pseudo-terminal of its own; nothing is published\n"
        "  --paced               send and take bytes at the real line rate (57600 baud)\n"
        "  --paced-packets       as --paced, but the bytes reach the port in packets every\n"
        "                        1 ms, as a USB adapter in low-latency mode delivers them\n"
        "  --reply-delay MS      wait MS milliseconds before every answer\n"
        "Faults:\n"
        "  --mute                never answer\n"
        "  --silent-from N       no answer from the Nth command on (counting from 1)\n"
        "  --wrong-check N       wrong check byte at the Nth check point of every slot written\n"
        "  --damaged-read        read blocks never end (last byte never 0)\n"
        "  --stray N             send N stray bytes before every answer\n"
        "  --stray-byte V        value of the stray bytes (default 0x55)\n"
        "  --hang-up-after N     hang up at the Nth received byte (once), then offer a\n"
        "                        fresh port\n"
        "  --ack-delay MS        an end marker that is a 256th byte: its acknowledgement\n"
        "                        MS milliseconds after the check byte\n"
        "  --identify-reply HEX  answer the identify with these bytes (e.g. FFFFFFFF1000)\n"
        "  --flood N             answer every block request of a read with N blocks that\n"
        "                        never end\n"
        "  --stall-after N       stop reading the line after N received bytes\n"
        "Output:\n"
        "  --quiet               no log line per command (the port is still printed)\n"
        "  --help                this text\n"
        "  --version             the program's version\n",
        to);
}

// Takes the whole text as one unsigned number, in decimal, octal with a leading 0 or hex with 0x
// ("0x55" gives 85), no larger than max. An empty text fails on end == text, "12ms" on the
// trailing character, an overflow on errno; the sign test turns away a leading minus that strtoull
// would accept and negate.
bool Number(const char* text, unsigned long long max, unsigned long long& value) {
    errno = 0;
    char* end = nullptr;
    value = std::strtoull(text, &end, 0);
    return errno == 0 && end != text && *end == '\0' && text[0] != '-' && value <= max;
}

// Stamps each line with the local wall-clock time to the millisecond, for example 14:05:09.042:
// the milliseconds are the epoch count modulo 1000, the rest comes from localtime_r, which keeps
// no shared buffer while the runner's thread also calls this. The flush shows each line at once
// when stdout is a pipe or a file.
void LogLine(const std::string& line) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm local{};
    ::localtime_r(&seconds, &local);
    std::printf("%02d:%02d:%02d.%03d %s\n", local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<int>(ms), line.c_str());
    std::fflush(stdout);
}

}  // namespace

// Parses the options into RunnerOptions, sizes the memory from an existing image and loads it,
// starts the runner, prints where the port is, then waits for an ending signal, stops the runner
// and writes the image back. Exit codes: 0 done, 1 a failure while running, 2 bad usage.
int main(int argc, char** argv) {
    // The codes start at 1000 so that getopt_long's returns never clash with a character. They
    // must stay in the order of longOptions below: number() finds the name of the option it
    // complains about as longOptions[opt - OptMemory].
    enum {
        OptMemory = 1000,
        OptPage,
        OptImage,
        OptName,
        OptFolder,
        OptDevice,
        OptPaced,
        OptPacedPackets,
        OptReplyDelay,
        OptMute,
        OptSilentFrom,
        OptWrongCheck,
        OptDamagedRead,
        OptStray,
        OptStrayByte,
        OptHangUpAfter,
        OptAckDelay,
        OptIdentifyReply,
        OptFlood,
        OptStallAfter,
        OptQuiet,
        OptHelp,
        OptVersion,
    };
    static const option longOptions[] = {
        {"memory", required_argument, nullptr, OptMemory},
        {"page", required_argument, nullptr, OptPage},
        {"image", required_argument, nullptr, OptImage},
        {"name", required_argument, nullptr, OptName},
        {"folder", required_argument, nullptr, OptFolder},
        {"device", required_argument, nullptr, OptDevice},
        {"paced", no_argument, nullptr, OptPaced},
        {"paced-packets", no_argument, nullptr, OptPacedPackets},
        {"reply-delay", required_argument, nullptr, OptReplyDelay},
        {"mute", no_argument, nullptr, OptMute},
        {"silent-from", required_argument, nullptr, OptSilentFrom},
        {"wrong-check", required_argument, nullptr, OptWrongCheck},
        {"damaged-read", no_argument, nullptr, OptDamagedRead},
        {"stray", required_argument, nullptr, OptStray},
        {"stray-byte", required_argument, nullptr, OptStrayByte},
        {"hang-up-after", required_argument, nullptr, OptHangUpAfter},
        {"ack-delay", required_argument, nullptr, OptAckDelay},
        {"identify-reply", required_argument, nullptr, OptIdentifyReply},
        {"flood", required_argument, nullptr, OptFlood},
        {"stall-after", required_argument, nullptr, OptStallAfter},
        {"quiet", no_argument, nullptr, OptQuiet},
        {"help", no_argument, nullptr, OptHelp},
        {"version", no_argument, nullptr, OptVersion},
        {nullptr, 0, nullptr, 0},
    };

    sim::RunnerOptions options;
    // A long-running tool never asks for Received(), so the bytes are not kept.
    options.RecordReceived = false;
    std::string image;
    bool memoryGiven = false;
    bool quiet = false;
    for (;;) {
        const int opt = ::getopt_long(argc, argv, "", longOptions, nullptr);
        if (opt == -1) break;
        unsigned long long value = 0;
        // Checks optarg and leaves it in value; a text outside min..max ends the process with exit
        // 2, so the callers ignore the result and read value right after.
        auto number = [&](unsigned long long min, unsigned long long max) {
            if (Number(optarg, max, value) && value >= min) return true;
            std::fprintf(stderr, "brioprog-sim: --%s needs a number from %llu to %llu\n",
                         longOptions[opt - OptMemory].name, min, max);
            std::exit(2);
        };
        sim::FaultOptions& faults = options.Config.Faults;
        switch (opt) {
            case OptMemory:
                // Each range fits the field it fills, so the casts never truncate: 32 bits for the
                // memory size, 16 for the page, int for the counts capped at 0x7FFFFFFF.
                number(1, 0xFFFFFFFFull);
                options.Config.MemorySize = static_cast<uint32_t>(value);
                memoryGiven = true;
                break;
            case OptPage:
                number(1, 0xFFFF);
                options.Config.PageSize = static_cast<uint16_t>(value);
                break;
            case OptImage:
                image = optarg;
                break;
            case OptName:
                options.Name = optarg;
                break;
            case OptFolder:
                options.Folder = optarg;
                break;
            case OptDevice:
                options.Device = optarg;
                break;
            case OptPaced:
                options.Paced = true;
                break;
            case OptPacedPackets:
                // Implies --paced; with both given, in either order, the packet mode stays, since
                // no option clears PacketTime.
                options.Paced = true;
                options.PacketTime = std::chrono::milliseconds(1);
                break;
            case OptReplyDelay:
                // At most 600000 ms, ten minutes; --ack-delay has the same cap.
                number(0, 600000);
                options.ReplyDelay = std::chrono::milliseconds(value);
                break;
            case OptMute:
                faults.Mute = true;
                break;
            case OptSilentFrom:
                number(1, 0x7FFFFFFF);
                faults.SilentFromCommand = static_cast<int>(value);
                break;
            case OptWrongCheck:
                number(1, 0x7FFFFFFF);
                faults.WrongCheckAtBlock = static_cast<int>(value);
                break;
            case OptDamagedRead:
                faults.DamagedReadBack = true;
                break;
            case OptStray:
                number(0, 0xFFFF);
                faults.StrayBytes = static_cast<int>(value);
                break;
            case OptStrayByte:
                number(0, 0xFF);
                faults.StrayValue = static_cast<uint8_t>(value);
                break;
            case OptHangUpAfter:
                number(1, 0x7FFFFFFF);
                faults.HangUpAfterBytes = static_cast<long>(value);
                break;
            case OptAckDelay:
                number(0, 600000);
                faults.AckDelayMs = static_cast<int>(value);
                break;
            // Two hex digits make one byte, so FFFFFFFF1000 becomes FF FF FF FF 10 00. The length
            // tests sit inside the loop: an odd length or more than 64 digits (32 bytes) fails on
            // the first pair, and a pair strtoul cannot read in full, such as "G1", leaves end
            // short of pair + 2. An empty argument skips the loop and sets an empty reply.
            case OptIdentifyReply: {
                const std::string hex = optarg;
                faults.IdentifyReply.clear();
                faults.ReplaceIdentify = true;
                for (size_t i = 0; i < hex.size(); i += 2) {
                    char pair[3] = {hex[i], i + 1 < hex.size() ? hex[i + 1] : '\0', '\0'};
                    char* end = nullptr;
                    const unsigned long b = std::strtoul(pair, &end, 16);
                    if (hex.size() % 2 != 0 || end != pair + 2 || hex.size() > 64) {
                        std::fprintf(stderr, "brioprog-sim: --identify-reply needs hex bytes\n");
                        return 2;
                    }
                    faults.IdentifyReply.push_back(static_cast<uint8_t>(b));
                }
                break;
            }
            case OptFlood:
                number(1, 1024);
                faults.FloodBlocks = static_cast<int>(value);
                break;
            case OptStallAfter:
                number(1, 0x7FFFFFFF);
                options.StallAfterBytes = static_cast<long>(value);
                break;
            case OptQuiet:
                quiet = true;
                break;
            case OptHelp:
                Usage(stdout);
                return 0;
            case OptVersion:
                // BRIOPROG_VERSION is a string literal joined at compile time; exit 1 when stdout
                // could not be written, as with a closed pipe.
                std::fputs("brioprog-sim " BRIOPROG_VERSION "\n", stdout);
                return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
            default:
                // getopt_long returns '?' for an unknown option or a missing argument, after
                // printing its own message.
                Usage(stderr);
                return 2;
        }
    }
    // The simulator takes no positional arguments; the first one left over is named.
    if (optind < argc) {
        std::fprintf(stderr, "brioprog-sim: unexpected argument %s\n", argv[optind]);
        Usage(stderr);
        return 2;
    }

    if (!options.Device.empty() && options.Config.Faults.HangUpAfterBytes > 0) {
        // Hanging up means offering a fresh line, and a line of somebody else's has none.
        std::fprintf(stderr,
                     "brioprog-sim: --hang-up-after needs a port of its own, not --device\n");
        return 2;
    }

    struct stat imageInfo {};
    // A missing image is no error: the module starts from its configuration, and the image is
    // still saved to that path at exit.
    const bool imageExists = !image.empty() && ::stat(image.c_str(), &imageInfo) == 0;
    std::string error;
    // An explicit --memory wins over the image's size; ImageMemorySize signals failure with 0 and
    // leaves its reason in error.
    if (imageExists && !memoryGiven) {
        const uint32_t size = sim::ImageMemorySize(image, error);
        if (size == 0) {
            std::fprintf(stderr, "brioprog-sim: %s\n", error.c_str());
            return 1;
        }
        options.Config.MemorySize = size;
    }
    // With --quiet no log callback is set, so the runner logs nothing; the port line below is
    // printed all the same.
    if (!quiet) options.Log = LogLine;

    // The signals that end us are taken by sigwait below, never by a handler, and the
    // runner's thread inherits the mask.
    sigset_t endSignals;
    // Blocked before runner.Start makes its thread; a thread without the mask could take SIGINT
    // and end the process by the default action, skipping the image save.
    sigemptyset(&endSignals);
    sigaddset(&endSignals, SIGINT);
    sigaddset(&endSignals, SIGTERM);
    sigaddset(&endSignals, SIGHUP);
    ::pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);

    // The runner keeps its own copy of the options. The image is loaded under its lock before
    // Start, so the thread serves the loaded flash from its first command.
    sim::PtyRunner runner(options);
    if (imageExists) {
        const bool loaded =
            runner.WithModule([&](sim::Module& m) { return sim::LoadImage(image, m, error); });
        if (!loaded) {
            std::fprintf(stderr, "brioprog-sim: %s\n", error.c_str());
            return 1;
        }
    }
    if (!runner.Start(error)) {
        std::fprintf(stderr, "brioprog-sim: %s\n", error.c_str());
        return 1;
    }
    // A pseudo-terminal prints both the link and the terminal it points to; a --device line is not
    // published, so only its path is shown.
    if (options.Device.empty())
        std::printf("brioprog-sim: port %s (%s), memory %u, page %u\n", runner.LinkPath().c_str(),
                    runner.SlavePath().c_str(), static_cast<unsigned>(options.Config.MemorySize),
                    static_cast<unsigned>(options.Config.PageSize));
    else
        std::printf("brioprog-sim: line %s, memory %u, page %u\n", options.Device.c_str(),
                    static_cast<unsigned>(options.Config.MemorySize),
                    static_cast<unsigned>(options.Config.PageSize));
    // Flushed so that a script reading stdout learns the port before the long wait below.
    std::fflush(stdout);

    int signal = 0;
    ::sigwait(&endSignals, &signal);
    // The runner stops first, so its thread no longer touches the module while the image is
    // written; a failed save still ends the run, with exit 1.
    runner.Stop();
    int status = 0;
    if (!image.empty()) {
        const bool saved =
            runner.WithModule([&](sim::Module& m) { return sim::SaveImage(image, m, error); });
        if (!saved) {
            std::fprintf(stderr, "brioprog-sim: %s\n", error.c_str());
            status = 1;
        }
    }
    // Logged after the save, so this line marks the real end.
    if (!quiet) LogLine("stopped");
    return status;
}

#pragma once
// Runs a Module on a pseudo-terminal and publishes the terminal's slave side as a link in
// the runtime folder, where the program's port scan finds it. One thread of its own does
// all the line work; the public calls may come from any thread.
//
// A program that holds the port sets the exclusive mark on it. If that program is killed,
// the mark outlives it (the kernel keeps the terminal while our side is open), and nobody
// but root could open the port again. The runner notices the hang-up of a line it has
// talked on, finds the port locked with nobody holding it, and replaces the terminal with a
// fresh one under the same link name.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/Module.h"

namespace sim {

struct RunnerOptions {
    ModuleConfig Config;
    // Both directions at 57600 baud, 8N1: one byte every 10 bit times.
    bool Paced = false;
    // With Paced: the bytes sent reach the port in packets, what the line carried in each
    // interval at its end, as a USB adapter hands them to the host (1 ms for an FTDI chip
    // in low-latency mode). Zero: byte by byte.
    std::chrono::microseconds PacketTime{0};
    std::chrono::microseconds ReplyDelay{0};
    // Where the link goes; empty: DefaultRuntimeFolder() at Start.
    std::string Folder;
    // The link's name; empty: the first of module1..module16 that no running runner uses.
    std::string Name;
    // A line that exists already instead of a pseudo-terminal of our own: a tty (set raw,
    // 57600 baud), or a Unix stream socket we connect to (a virtual machine's serial port).
    // Nothing is published and the line is never replaced: whoever made it owns it.
    std::string Device;
    // Bytes received before the runner stops reading the line: a far side that stalls, so
    // that the other side's output backs up. Zero: always reads.
    long StallAfterBytes = 0;
    // Keep every received byte for Received(); tests want it, a long-running tool does not.
    bool RecordReceived = true;
    // One line per command understood and per line event; called on the runner's thread.
    std::function<void(const std::string&)> Log;
    // For tests: runs on the runner's thread when, after a hang-up, it has found nobody
    // holding the port and is about to look at the port's exclusive mark.
    std::function<void()> BeforeLockProbe;
};

class PtyRunner {
public:
    static constexpr std::chrono::nanoseconds ByteTime{173611};  // 10 bits at 57600 baud

    explicit PtyRunner(RunnerOptions options);
    ~PtyRunner();
    PtyRunner(const PtyRunner&) = delete;
    PtyRunner& operator=(const PtyRunner&) = delete;

    // Makes the terminal, publishes the link and starts the thread (with Device: opens the
    // device and starts the thread). Once per runner.
    bool Start(std::string& error);
    // Stops the thread, removes the link and closes the terminal. Idempotent; LinkPath()
    // still names the removed link afterwards.
    void Stop();

    // The published link (stays the same for the runner's life) and the terminal it points
    // to now (changes when the terminal is replaced).
    std::string LinkPath() const;
    std::string SlavePath() const;
    // Terminals published so far: 1 after Start, one more for each replacement.
    int LinesMade() const;
    bool WaitForLines(int count, std::chrono::milliseconds timeout) const;

    // Every byte received so far (with RecordReceived), in order.
    std::vector<uint8_t> Received() const;
    bool WaitForReceived(size_t count, std::chrono::milliseconds timeout) const;

    // Runs f on the module under the runner's lock: to preload flash, look at what was
    // written, or change the faults while running.
    template <class F>
    auto WithModule(F&& f) {
        std::lock_guard lock(mutex_);
        return f(module_);
    }

private:
    bool OpenLine(std::string& error);
    bool OpenDevice(std::string& error);
    bool Publish(std::string& error);
    bool ReplaceLine();
    void Run();
    void Log(const std::string& line) const;

    RunnerOptions options_;
    Module module_;
    std::thread thread_;
    int stopFd_ = -1;
    int master_ = -1;
    bool socket_ = false;
    int lockFd_ = -1;
    std::string linkPath_;
    std::string lockPath_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::string slavePath_;
    int lines_ = 0;
    std::vector<uint8_t> received_;
    size_t receivedCount_ = 0;
    bool started_ = false;
};

}  // namespace sim

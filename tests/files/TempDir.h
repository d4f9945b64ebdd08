#pragma once
// A scratch folder for file tests, removed with everything in it, and a guard for tests of
// named pipes.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <vector>

namespace files::testing_support {

class TempDir {
public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "brio-files-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        const std::string p = *this / name;
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return p;
    }
    static std::vector<std::uint8_t> Read(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::string Fifo(const std::string& name) const {
        const std::string p = *this / name;
        ::mkfifo(p.c_str(), 0600);
        return p;
    }
    // The names in the folder, sorted: shows a temporary file left behind.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::filesystem::path path_;
};

// Runs `action` on a thread of its own and tells whether it finished within a few seconds.
// An action that hangs on the pipe at `fifo` (an open or read waiting for the other end) is
// released by opening both ends without waiting and sending some bytes (a writer may hold
// the pipe open without writing), so that a hang fails the test instead of stopping the
// test run.
inline bool FinishesWithoutWaitingOn(const std::string& fifo, std::function<void()> action) {
    auto done = std::async(std::launch::async, std::move(action));
    if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready) {
        done.get();
        return true;
    }
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) {
        const std::vector<char> bytes(4096, 0);
        (void)!::write(writer, bytes.data(), bytes.size());
        ::close(writer);
    }
    done.get();
    if (reader >= 0) ::close(reader);
    return false;
}

// True when nobody holds the pipe open for reading: a program that opened it has closed it.
inline bool NoReaderOn(const std::string& fifo) {
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
    return writer < 0 && errno == ENXIO;
}

}  // namespace files::testing_support

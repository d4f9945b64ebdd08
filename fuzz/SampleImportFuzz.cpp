// Fuzz target: loading sample and servo files into a slot, from the open dialog's answer to
// the slot's new bytes, on a file system held in memory and fed by the input.
//
// The first 8 bytes pick the case: byte 0 the slot, the phase, the three-phase mode and the
// file's extension; byte 1 which files exist, which are not regular files, which reads fail,
// and whether a second load of another phase follows; bytes 2-3 the memory size; bytes 4-5
// where the rest splits into the sample file and the servo file; bytes 6-7 after how many
// bytes a failing read fails.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "core/ProgramState.h"
#include "files/FileSystem.h"
#include "files/SampleImport.h"
#include "files/WavHeader.h"
#include "platform/ScriptedDialogs.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class MemoryFiles : public files::FileSystem {
public:
    struct File {
        Bytes Content;
        bool Regular = true;
        std::size_t FailAfter = SIZE_MAX;  // a read past this many bytes fails with EIO
    };

    int OpenRead(const std::string& path, int& fd) override {
        const auto it = Files.find(path);
        if (it == Files.end()) return ENOENT;
        if (!it->second.Regular) return files::NotRegularFile;
        fd = nextFd_++;
        open_[fd] = {&it->second, 0};
        return 0;
    }
    int Size(int fd, std::int64_t& size) override {
        size = static_cast<std::int64_t>(Get(fd).file->Content.size());
        return 0;
    }
    int Read(int fd, void* buffer, std::size_t n, std::size_t& got) override {
        Handle& h = Get(fd);
        if (h.position >= h.file->FailAfter) return EIO;
        const std::size_t end = std::min(h.file->Content.size(), h.file->FailAfter);
        got = std::min(n, end > h.position ? end - h.position : 0);
        std::copy_n(h.file->Content.begin() + static_cast<std::ptrdiff_t>(h.position), got,
                    static_cast<std::uint8_t*>(buffer));
        h.position += got;
        return 0;
    }
    int Write(int, const void*, std::size_t, std::size_t&) override { std::abort(); }
    int Close(int fd) override {
        if (open_.erase(fd) != 1) std::abort();  // closed twice, or never opened
        return 0;
    }
    bool Exists(const std::string& path) override { return Files.count(path) != 0; }
    int FindSaveTarget(const std::string&, std::string&, int&) override { std::abort(); }

    std::size_t OpenCount() const { return open_.size(); }
    std::map<std::string, File> Files;

private:
    struct Handle {
        File* file;
        std::size_t position;
    };
    Handle& Get(int fd) {
        const auto it = open_.find(fd);
        if (it == open_.end()) std::abort();  // a descriptor the program does not hold
        return it->second;
    }
    std::map<int, Handle> open_;
    int nextFd_ = 3;
};

constexpr const char* ServoPath = "/samples/s.srv";

void Check(bool ok) {
    if (!ok) std::abort();
}

bool SameSlot(const core::SampleDesc_T& a, const core::SampleDesc_T& b) {
    return a.Phase1Len == b.Phase1Len && a.Phase2Len == b.Phase2Len && a.Phase3Len == b.Phase3Len &&
           a.TotalLen == b.TotalLen && a.Phase1File == b.Phase1File &&
           a.Phase2File == b.Phase2File && a.Phase3File == b.Phase3File &&
           a.Modified == b.Modified && a.TrackFromFile == b.TrackFromFile &&
           a.ThreePhase == b.ThreePhase;
}

// One load of `path` into the phase, checked against the state before it.
void LoadAndCheck(core::ProgramState& state, MemoryFiles& fs, int slot, int phase,
                  const std::string& path) {
    platform::ScriptedDialogs dialogs;
    int applied = 0;
    files::SampleImport import(state, dialogs, fs, {nullptr, [&](int) { ++applied; }, nullptr});
    const core::ProgramState before = state;
    dialogs.OpenAnswers.push_back(path);
    import.LoadPhase(slot, phase);

    Check(fs.OpenCount() == 0);
    Check(dialogs.Shown.size() <= 1);
    Check(state.ServoTrack.size() == before.ServoTrack.size());
    if (slot != core::SlotA1) Check(state.ServoTrack == before.ServoTrack);
    for (int s = 1; s <= core::SlotCount; ++s) {
        if (s == slot) continue;
        Check(state.SampleData[s] == before.SampleData[s]);
        Check(SameSlot(state.Slots[s], before.Slots[s]));
    }

    const core::SampleDesc_T& now = state.Slots[slot];
    const core::SampleDesc_T& old = before.Slots[slot];
    if (applied == 0) {
        // Refused: the slot and the track are exactly as they were.
        Check(state.SampleData[slot] == before.SampleData[slot]);
        Check(SameSlot(now, old));
        Check(state.ServoTrack == before.ServoTrack);
        return;
    }
    Check(applied == 1);

    const auto& file = fs.Files.at(path);
    std::int64_t length = static_cast<std::int64_t>(file.Content.size());
    if (path.ends_with(".wav")) {
        const auto info = files::CheckWavHeader(
            std::span(file.Content).first(std::min<std::size_t>(file.Content.size(), 44)));
        Check(info.Result == files::WavCheck::Ok);
        length = info.DataLength;
        Check(length + 44 <= static_cast<std::int64_t>(file.Content.size()));
    }
    Check(length > 0);

    const std::int64_t p1 = now.Phase1Len, p2 = now.Phase2Len, p3 = now.Phase3Len;
    const std::int64_t oldPhase = phase == 1   ? old.Phase1Len
                                  : phase == 2 ? old.Phase2Len
                                               : old.Phase3Len;
    Check((phase == 1 ? p1 : phase == 2 ? p2 : p3) == length);
    std::int64_t used = 768;
    for (int s = 1; s <= core::SlotCount; ++s)
        used += before.Slots[s].TotalLen;
    Check(used - oldPhase + length <= state.MemorySize);

    const core::ByteBuffer& data = state.SampleData[slot];
    Check(static_cast<std::int64_t>(data.size()) == p1 + p2 + p3 + 3);
    Check(now.TotalLen == (phase == 1 && !now.ThreePhase ? p1 + 1 : p1 + p2 + p3 + 3));
    const std::int64_t from = phase == 1 ? 0 : phase == 2 ? p1 + 1 : p1 + p2 + 2;
    for (std::int64_t i = from; i < from + length; ++i)
        Check(data[static_cast<std::size_t>(i)] != 0 && data[static_cast<std::size_t>(i)] != 255);
    if (phase == 1) Check(data[static_cast<std::size_t>(p1)] == (now.ThreePhase ? 255 : 0));
    if (phase == 2)
        Check(data[static_cast<std::size_t>(p1)] == 255 &&
              data[static_cast<std::size_t>(p1 + p2 + 1)] == 255);
    if (phase == 3) Check(data[static_cast<std::size_t>(p1 + p2 + 1)] == 255 && data.back() == 0);
    Check((phase == 1 ? now.Phase1File : phase == 2 ? now.Phase2File : now.Phase3File) == path);
    Check(now.Modified);

    // The servo file: looked for beside phase 1 only, read into the track for A1 only, and
    // a refused one changes neither the track nor the slot's note of it.
    const auto servo = fs.Files.find(ServoPath);
    bool servoRead = false;
    if (phase == 1 && servo != fs.Files.end()) {
        const auto& srv = servo->second;
        const std::size_t wanted =
            slot == core::SlotA1 ? std::min(srv.Content.size(), state.ServoTrack.size()) : 0;
        servoRead = srv.Regular && srv.FailAfter >= wanted;
        Check(dialogs.Shown.size() == (servoRead ? 0u : 1u));
        if (servoRead && slot == core::SlotA1)
            Check(std::equal(srv.Content.begin(),
                             srv.Content.begin() + static_cast<std::ptrdiff_t>(wanted),
                             state.ServoTrack.begin()));
    } else {
        Check(dialogs.Shown.empty());
    }
    Check(now.TrackFromFile == (servoRead || old.TrackFromFile));
    if (!servoRead) Check(state.ServoTrack == before.ServoTrack);
    if (servoRead && slot == core::SlotA1) {
        const std::size_t wanted = std::min(servo->second.Content.size(), state.ServoTrack.size());
        Check(std::equal(state.ServoTrack.begin() + static_cast<std::ptrdiff_t>(wanted),
                         state.ServoTrack.end(),
                         before.ServoTrack.begin() + static_cast<std::ptrdiff_t>(wanted)));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    const std::span<const std::uint8_t> in(data, size);
    const int slot = 1 + in[0] % 4;
    const int phase = 1 + in[0] / 4 % 3;
    const bool threePhase = in[0] / 12 % 2;
    static constexpr const char* extensions[] = {".wav", ".raw", ".pcm", ".WAV"};
    const std::string path = std::string("/samples/s") + extensions[in[0] / 24 % 4];
    const std::uint8_t flags = in[1];

    core::ProgramState state;
    for (int s = 1; s <= core::SlotCount; ++s)
        state.SampleData[s].assign(3, 0);
    state.ServoTrack.assign(4096, 127);
    state.MemorySize = 768 + (in[2] | in[3] << 8);
    state.Slots[slot].ThreePhase = threePhase;

    const auto body = in.subspan(8);
    const std::size_t servoLen = body.size() * (in[4] | in[5] << 8) / 65536;
    const auto sample = body.first(body.size() - servoLen);
    const auto servo = body.last(servoLen);
    const std::size_t failAfter = in[6] | in[7] << 8;

    MemoryFiles fs;
    auto& file = fs.Files[path];
    file.Content.assign(sample.begin(), sample.end());
    file.Regular = !(flags & 4);
    if (flags & 8) file.FailAfter = failAfter;
    if (flags & 1) {
        auto& srv = fs.Files[ServoPath];
        srv.Content.assign(servo.begin(), servo.end());
        srv.Regular = !(flags & 2);
        if (flags & 16) srv.FailAfter = failAfter;
    }

    LoadAndCheck(state, fs, slot, phase, path);
    // A second load into another phase splices around what the first one left.
    if (flags & 32) LoadAndCheck(state, fs, slot, phase % 3 + 1, path);
    return 0;
}

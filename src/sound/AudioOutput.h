#pragma once
// The PC's sound output as the window model sees it. The Qt layer supplies the real one;
// tests supply one that pulls the frames themselves, so no sound card is needed.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace sound {

// Fills up to out.size() signed 16-bit mono frames; fewer = the sound has ended.
using PullFrames = std::function<std::size_t(std::span<std::int16_t> out)>;

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Empty when the output can play `rate` frames per second; otherwise why it cannot, in
    // the program's language.
    virtual std::string Unavailable(int rate) const = 0;
    // Starts playing, pulling frames on the UI thread. `ended` runs on the UI thread once
    // the pull came up short and what it gave has been played, or when the device failed.
    virtual void Start(int rate, PullFrames pull, std::function<void()> ended) = 0;
    // Stops at once; `ended` does not run.
    virtual void Stop() = 0;
};

}  // namespace sound

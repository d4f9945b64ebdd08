#pragma once
// The PC's sound output for "Poslech v PC": Qt Multimedia's QAudioSink on the default
// output device, pulling the model's frames on the UI thread.

#include <QAudioSink>
#include <QIODevice>
#include <functional>
#include <memory>

#include "sound/AudioOutput.h"

namespace qt {

class QtAudioOutput : public sound::AudioOutput {
public:
    QtAudioOutput();
    ~QtAudioOutput() override;
    QtAudioOutput(const QtAudioOutput&) = delete;
    QtAudioOutput& operator=(const QtAudioOutput&) = delete;

    std::string Unavailable(int rate) const override;
    void Start(int rate, sound::PullFrames pull, std::function<void()> ended) override;
    void Stop() override;

private:
    class PullDevice;
    // The sink and its device go once the sound ended or was stopped; later = at the
    // next turn of the event loop, as the sink may be inside one of its own signals.
    void Release(bool later = true);
    void Finish();

    QAudioSink* sink_ = nullptr;
    PullDevice* device_ = nullptr;
    std::function<void()> ended_;
};

}  // namespace qt

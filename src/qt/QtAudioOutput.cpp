/*
 * Plays mono 16-bit sound on the default output device, pulling the model's frames through a
 * sequential read-only device. Start drops any earlier playback and routes the sink's state
 * changes to Finish, which releases the sink and device before running the ended callback. Stop
 * and the destructor clear the callback first, so they report no end.
 */
#include "qt/QtAudioOutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QMediaDevices>
#include <cstring>
#include <vector>

#include "core/MessageTexts.h"
#include "qt/ModelCall.h"

namespace qt {

namespace {

QAudioFormat FormatFor(int rate) {
    QAudioFormat format;
    format.setSampleRate(rate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

}  // namespace

// Hands the sink the frames the model renders. The sink reads on the thread it lives on,
// the UI thread, so the model's renderer is only ever touched there.
class QtAudioOutput::PullDevice : public QIODevice {
public:
    explicit PullDevice(sound::PullFrames pull) : pull_(std::move(pull)) {}
    bool isSequential() const override { return true; }
    bool Drained() const { return drained_; }

protected:
    // Asks the model for as many 16-bit frames as fit in maxSize, with an odd byte left out (5
    // bytes ask for 2 frames). A short answer marks the device drained, and later reads return 0.
    qint64 readData(char* data, qint64 maxSize) override {
        if (drained_ || maxSize < 2) return 0;
        frames_.resize(static_cast<std::size_t>(maxSize / 2));
        std::size_t got = 0;
        CallModel([&] { got = pull_(frames_); });
        if (got < frames_.size()) drained_ = true;
        std::memcpy(data, frames_.data(), got * sizeof(std::int16_t));
        return static_cast<qint64>(got * sizeof(std::int16_t));
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    sound::PullFrames pull_;
    std::vector<std::int16_t> frames_;
    bool drained_ = false;
};

QtAudioOutput::QtAudioOutput() = default;

// The callback is cleared before releasing, so destruction never calls into the model; the sink
// and device are deleted at once.
QtAudioOutput::~QtAudioOutput() {
    ended_ = nullptr;
    Release(false);
}

std::string QtAudioOutput::Unavailable(int rate) const {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return std::string(core::texts::ListenNone1);
    if (!device.isFormatSupported(FormatFor(rate))) return std::string(core::texts::ListenNone2);
    return {};
}

void QtAudioOutput::Start(int rate, sound::PullFrames pull, std::function<void()> ended) {
    Release();
    ended_ = std::move(ended);
    device_ = new PullDevice(std::move(pull));
    device_->open(QIODevice::ReadOnly);
    sink_ = new QAudioSink(QMediaDevices::defaultAudioOutput(), FormatFor(rate));
    QObject::connect(sink_, &QAudioSink::stateChanged, sink_, [this](QAudio::State state) {
        // Idle after the last frames: the sound has been played. Stopped on its own: the
        // device failed or went away.
        if ((state == QAudio::IdleState && device_ && device_->Drained()) ||
            state == QAudio::StoppedState)
            Finish();
    });
    sink_->start(device_);
}

void QtAudioOutput::Stop() {
    ended_ = nullptr;
    Release();
}

// The callback is moved out and cleared first, so it runs at most once, and only after the sink
// and device are released.
void QtAudioOutput::Finish() {
    std::function<void()> ended = std::move(ended_);
    ended_ = nullptr;
    Release();
    if (ended) CallModel(ended);
}

// Disconnecting first keeps stopping the sink from emitting a state change into Finish. With later
// set, deletion waits for the event loop, which lets Finish run from the sink's own signal.
void QtAudioOutput::Release(bool later) {
    if (sink_) {
        QObject::disconnect(sink_, nullptr, nullptr, nullptr);
        sink_->stop();
        if (later)
            sink_->deleteLater();
        else
            delete sink_;
        sink_ = nullptr;
    }
    if (device_) {
        device_->close();
        if (later)
            device_->deleteLater();
        else
            delete device_;
        device_ = nullptr;
    }
}

}  // namespace qt

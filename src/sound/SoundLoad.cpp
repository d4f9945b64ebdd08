/*
 * Loads a sound file into one phase of a slot, or returns its bytes for a caller, by one of two
 * paths. Files the module loader reads as they are (RAW, PCM, or a WAV whose header checks out at
 * the slot's rate) go through SampleImport, either untouched or shaped as 8-bit values by
 * ShapeModuleValues. Any other file is decoded by libsndfile, resampled to the slot's rate and
 * shaped into bytes. The shaping is kept in shaping_ between loads; when ask_ is set, the
 * AskShaping form picks it and its choice replaces shaping_ for the loads that follow. Problems
 * are gathered by problems_ between Begin and End, and ShowConvertError both notes a conversion
 * failure there and shows it.
 */
#include "sound/SoundLoad.h"

#include <array>
#include <cmath>

#include "core/MessageTexts.h"
#include "core/MyDialogs.h"
#include "core/Numbers.h"
#include "files/FilePaths.h"
#include "files/FileTexts.h"
#include "files/PhaseSplice.h"
#include "files/WavHeader.h"
#include "sound/SoundTexts.h"

namespace sound {

namespace texts = core::texts;

std::string SoundFileFilter() {
    return messages::SoundFilter(texts::SoundFilt1, messages::SoundPatterns);
}

SoundLoad::SoundLoad(core::ProgramState& state, platform::Dialogs& dialogs,
                     files::FileSystem& files, files::SampleImport& import,
                     core::OneBased<platform::GroupBox*, core::SlotCount> groups,
                     std::function<void()> stopAllTests)
    : state_(state),
      dialogs_(dialogs),
      files_(files),
      import_(import),
      groups_(groups),
      stopAllTests_(std::move(stopAllTests)) {}

void SoundLoad::ConvertClick(platform::Control& sender) {
    const int slot = sender.Tag();
    // Tests stop before the tag is checked, so any click stops them, even one whose tag names no
    // slot.
    if (stopAllTests_) stopAllTests_();
    if (slot < 1 || slot > core::SlotCount) return;
    const auto path =
        dialogs_.OpenFile({std::string(texts::SoundOpen1), SoundFileFilter(), "", ""});
    if (path) LoadSound(slot, *path);
}

bool SoundLoad::AcceptsDrop(int slot) const {
    // A drop is refused when the slot has no group box or its box is not effectively enabled.
    return slot >= 1 && slot <= core::SlotCount && groups_[slot] &&
           groups_[slot]->EffectivelyEnabled();
}

bool SoundLoad::DropFile(int slot, const std::string& path) {
    if (!AcceptsDrop(slot)) return false;
    if (stopAllTests_) stopAllTests_();
    LoadSound(slot, path);
    return true;
}

// Only a WAV whose header checks Ok and whose rate equals the slot's rate (8k or 16k) goes to the
// loader; any other WAV is converted like any other sound file.
bool SoundLoad::LoaderTakes(const std::string& path, int slot) {
    const std::string_view ext = files::PathExtension(path);
    if (ext == ".raw" || ext == ".pcm") return true;
    if (ext != ".wav") return false;
    int fd = -1;
    // A file that cannot be opened goes to the loader, which says why as it always does.
    if (files_.OpenRead(path, fd) != 0) return true;
    std::array<std::uint8_t, files::WavHeaderSize> head{};
    std::size_t have = 0;
    // Reads until the header is full, a read fails or the file ends; a short file passes only the
    // bytes it got to CheckWavHeader.
    while (have < head.size()) {
        std::size_t got = 0;
        if (files_.Read(fd, head.data() + have, head.size() - have, got) != 0 || got == 0) break;
        have += got;
    }
    files_.Close(fd);
    const files::WavHeaderInfo info = files::CheckWavHeader(std::span(head.data(), have));
    const int rate = state_.Slots[slot].Rate8k ? core::Rate8k : core::Rate16k;
    return info.Result == files::WavCheck::Ok && info.Rate == rate;
}

void SoundLoad::SetShaping(const Shaping& shaping, bool ask) {
    shaping_ = shaping;
    ask_ = ask;
}

std::optional<Shaping> SoundLoad::AskShaping(std::span<const float> samples, int rate, int slot,
                                             int phase) {
    // These name the indices of form.Fields and form.Checks: the threshold is the only field, and
    // the checks are trim (0) and normalise (1).
    enum { Threshold };
    enum { Trim, Normalize };
    const std::int64_t room = files::RoomForLoad(state_, slot, phase);
    // With no trim set, the form starts from the default TrimOptions; KeepMs is never on the form
    // and carries over from this value.
    const TrimOptions trim = shaping_.Trim.value_or(TrimOptions{});
    platform::FormDialog form;
    form.Title = std::string(messages::ShapeTitle1);
    form.Fields = {{std::string(messages::ShapeThreshold1), MinTrimThresholdDb, MaxTrimThresholdDb,
                    trim.ThresholdDb, messages::ShapeThresholdSuffix1, Trim}};
    form.Checks = {{std::string(messages::ShapeTrim1), shaping_.Trim.has_value()},
                   {std::string(messages::ShapeNormalize1), shaping_.Normalize}};
    form.OkText = messages::ShapeLoad1;
    auto shapingOf = [trim](const platform::FormValues& v) {
        Shaping s;
        if (v.Checks[Trim]) {
            s.Trim = trim;
            s.Trim->ThresholdDb = v.Fields[Threshold];
        }
        s.Normalize = v.Checks[Normalize];
        return s;
    };
    // The text shows the length the chosen shaping leaves and whether it fits the room. For
    // example, 12345 samples at 16000 per second are 0.7715 s, which is shown as 0.77.
    form.Describe = [&](const platform::FormValues& v) {
        const Shaping s = shapingOf(v);
        const std::int64_t length = static_cast<std::int64_t>(
            s.Trim ? SilenceTrim(samples, rate, *s.Trim).Length() : samples.size());
        const double seconds = static_cast<double>(length) / rate;
        std::string text = messages::ShapeSound(
            core::FormatGeneral(std::round(seconds * 100) / 100, state_.DecimalSeparator),
            core::GroupedDigits(length));
        return text + files::RoomAfterLoadText(length <= room, length, room);
    };
    const auto chosen = dialogs_.AskForm(form);
    if (!chosen) return std::nullopt;
    // The values pass through BoundedValues before they become a Shaping.
    return shapingOf(platform::BoundedValues(form, *chosen));
}

core::Outcome SoundLoad::LoadSound(int slot, const std::string& path, int phase) {
    problems_.Begin();
    // The load's outcome, with a problem this function reported before it.
    auto loaded = [this](const core::Outcome& load) {
        // The load's own outcome joins the problems gathered so far, and End closes the gathering
        // with whether the load was done.
        problems_.Take(load);
        return problems_.End(load.Done());
    };
    // A slot outside 1..SlotCount or a phase outside 1..3 ends the load as not done, with nothing
    // shown.
    if (slot < 1 || slot > core::SlotCount || phase < 1 || phase > 3) return problems_.End(false);
    if (LoaderTakes(path, slot)) {
        // Unshaped, the file loads as the loader loads it; shaped, its values are trimmed
        // and scaled as they are, with no conversion.
        if (!ask_ && !shaping_.Trim && !shaping_.Normalize)
            return import_.LoadPhaseFile(slot, phase, path, true);
        // At most MaxDecodedLength values are read, the same bound as a decoded sound.
        const auto read = import_.ReadSampleValues(slot, phase, path, MaxDecodedLength);
        if (!read.Value) return read.Why;
        const core::ByteBuffer& values = *read.Value;
        const int rate = state_.Slots[slot].Rate8k ? core::Rate8k : core::Rate16k;
        if (ask_) {
            const auto shaping = AskShaping(SamplesOfModuleValues(values), rate, slot, phase);
            if (!shaping) return problems_.End(false);
            shaping_ = *shaping;
        }
        return import_.LoadPhaseBytes(slot, phase, path, ShapeModuleValues(values, rate, shaping_));
    }
    ConvertOptions options;
    options.Rate = state_.Slots[slot].Rate8k ? core::Rate8k : core::Rate16k;
    std::int64_t asked = 0;
    // asked keeps the last length Fits was called with, so that a TooLong message can name it.
    options.Fits = [this, slot, phase, &asked](std::int64_t length) {
        asked = length;
        return files::FitsAfterLoad(state_, slot, phase, length);
    };
    if (ask_) {
        // Decoded once, before the form: its figures follow the choice at once. Held within
        // the decode's bound, whatever the shaping will be.
        options.Trim = TrimOptions{};
        DecodedSound decoded = DecodeFile(path, options);
        if (decoded.Result.Error != ConvertError::None) {
            // Fits was never asked here, so a TooLong can only mean the decode bound, and the
            // message is given a length just over it.
            ShowConvertError(decoded.Result, path, slot, phase, MaxDecodedLength + 1);
            return problems_.End(false);
        }
        const auto shaping = AskShaping(decoded.Samples, options.Rate, slot, phase);
        if (!shaping) return problems_.End(false);
        shaping_ = *shaping;
        const core::ByteBuffer bytes = ShapeSound(decoded.Samples, options.Rate, shaping_);
        // The floats are freed before the bytes are loaded.
        decoded.Samples = {};
        return loaded(import_.LoadPhaseBytes(slot, phase, path, bytes));
    }
    // Without the form, ConvertFile applies the stored shaping; with Trim set, Fits is asked only
    // with the trimmed length.
    options.Trim = shaping_.Trim;
    options.Normalize = shaping_.Normalize;
    const ConvertResult result = ConvertFile(path, options);
    if (result.Error != ConvertError::None) {
        ShowConvertError(result, path, slot, phase, asked);
        return problems_.End(false);
    }
    return loaded(import_.LoadPhaseBytes(slot, phase, path, result.Bytes));
}

core::Produced<core::ByteBuffer> SoundLoad::SoundBytes(int slot, const std::string& path) {
    problems_.Begin();
    core::Produced<core::ByteBuffer> sound;
    sound.Value = Bytes(slot, path);
    sound.Why = problems_.End(sound.Value.has_value());
    return sound;
}

// Phase 1 stands for the whole slot when the room is measured in AskShaping.
std::optional<core::ByteBuffer> SoundLoad::Bytes(int slot, const std::string& path) {
    if (slot < 1 || slot > core::SlotCount) return std::nullopt;
    const int rate = state_.Slots[slot].Rate8k ? core::Rate8k : core::Rate16k;
    core::ByteBuffer bytes;
    if (LoaderTakes(path, slot)) {
        auto read = import_.ReadSampleValues(slot, 1, path, MaxDecodedLength);
        problems_.Take(read.Why);
        if (!read.Value) return std::nullopt;
        core::ByteBuffer& values = *read.Value;
        if (ask_) {
            const auto shaping = AskShaping(SamplesOfModuleValues(values), rate, slot, 1);
            if (!shaping) return std::nullopt;
            shaping_ = *shaping;
        }
        // As the loader takes them: 0 and 255 are marker values, never samples.
        bytes = shaping_.Trim || shaping_.Normalize ? ShapeModuleValues(values, rate, shaping_)
                                                    : std::move(values);
        files::ConvertSampleBytes(bytes);
    } else {
        ConvertOptions options;
        options.Rate = rate;
        // Here only the memory bound counts, not the room left in the slot.
        options.Fits = [](std::int64_t length) { return length <= MaxDecodedLength; };
        // Trim is set only so that Decode holds the sound within MaxDecodedLength; the shaping
        // applied is still shaping_.
        options.Trim = TrimOptions{};
        DecodedSound decoded = DecodeFile(path, options);
        if (decoded.Result.Error != ConvertError::None) {
            ShowConvertError(decoded.Result, path, slot, 1, MaxDecodedLength + 1);
            return std::nullopt;
        }
        if (ask_) {
            const auto shaping = AskShaping(decoded.Samples, rate, slot, 1);
            if (!shaping) return std::nullopt;
            shaping_ = *shaping;
        }
        bytes = ShapeSound(decoded.Samples, rate, shaping_);
    }
    // Trimming may leave nothing, and an empty result counts as no sound.
    if (bytes.empty()) return std::nullopt;
    return bytes;
}

// length is used only for a TooLong error.
void SoundLoad::ShowConvertError(const ConvertResult& result, const std::string& path, int slot,
                                 int phase, std::int64_t length) {
    // What libsndfile found, where it said, in brackets behind our text.
    const std::string reason = messages::ReasonEnd(result.Reason);
    std::string text;
    switch (result.Error) {
        case ConvertError::Open:
            text = result.SystemError == files::NotRegularFile
                       ? files::messages::NotRegularPath(path)
                       : files::IoErrorText(result.SystemError);
            break;
        case ConvertError::NotSound:
            text = std::string(texts::SoundRead1) + reason;
            break;
        case ConvertError::Empty:
            text = texts::SoundEmpty1;
            break;
        case ConvertError::Channels:
            text = messages::WrongChannels(result.Channels);
            break;
        case ConvertError::Rate:
            text = messages::WrongRate(result.InputRate);
            break;
        case ConvertError::Damaged:
            // A Damaged result with a system error number shows the read error; with 0, it shows
            // the damaged-data text followed by libsndfile's reason.
            text = result.SystemError != 0 ? files::IoErrorText(result.SystemError)
                                           : std::string(texts::SoundDamaged1) + reason;
            break;
        case ConvertError::TooLong:
            text = files::TooLongText(state_, slot, phase, length);
            break;
        case ConvertError::None:
            return;
    }
    problems_.Note(text);
    core::ShowDialog(dialogs_, text, platform::MsgDlgType::Error);
}

}  // namespace sound

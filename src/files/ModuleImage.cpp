#include "files/ModuleImage.h"

#include <zlib.h>

#include <algorithm>
#include <optional>

#include "core/SampleDesc.h"
#include "files/FileTexts.h"

namespace files {

namespace {

constexpr std::size_t HeaderSize = 24;
constexpr std::size_t SlotFixedSize = 24;
constexpr std::size_t CrcSize = 4;

namespace bit {
constexpr std::uint8_t Loop = 1U << 0;
constexpr std::uint8_t ThreePhase = 1U << 1;
constexpr std::uint8_t Rate8k = 1U << 2;
constexpr std::uint8_t Momentary = 1U << 3;
constexpr std::uint8_t Used = 1U << 4;
constexpr std::uint8_t TrackFromFile = 1U << 5;
constexpr std::uint8_t All = 0x3F;
}  // namespace bit

std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes at most 4 GiB per call; the reader's bound keeps a set far below that.
    crc = crc32(crc, bytes.data(), static_cast<uInt>(bytes.size()));
    return static_cast<std::uint32_t>(crc);
}

class Writer {
public:
    void U8(std::uint8_t v) { bytes_.push_back(v); }
    void U16(std::uint16_t v) {
        U8(static_cast<std::uint8_t>(v));
        U8(static_cast<std::uint8_t>(v >> 8));
    }
    void U32(std::uint32_t v) {
        U16(static_cast<std::uint16_t>(v));
        U16(static_cast<std::uint16_t>(v >> 16));
    }
    void Bytes(std::span<const std::uint8_t> b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }
    void Name(const std::string& s) {
        const std::size_t n = std::min<std::size_t>(s.size(), MaxImageName);
        U16(static_cast<std::uint16_t>(n));
        bytes_.insert(bytes_.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
    }
    void PutU32At(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes_[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    core::ByteBuffer& Result() { return bytes_; }

private:
    core::ByteBuffer bytes_;
};

// Reads fields off the front of what is left; every read checks the rest first.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : rest_(bytes) {}
    std::optional<std::uint32_t> Number(int size) {
        if (rest_.size() < static_cast<std::size_t>(size)) return std::nullopt;
        std::uint32_t v = 0;
        for (int i = size - 1; i >= 0; --i)
            v = (v << 8) | rest_[static_cast<std::size_t>(i)];
        rest_ = rest_.subspan(static_cast<std::size_t>(size));
        return v;
    }
    std::optional<std::span<const std::uint8_t>> Take(std::size_t n) {
        if (rest_.size() < n) return std::nullopt;
        auto piece = rest_.first(n);
        rest_ = rest_.subspan(n);
        return piece;
    }
    std::size_t Left() const { return rest_.size(); }

private:
    std::span<const std::uint8_t> rest_;
};

ImageReadResult Refused(ImageError error) {
    ImageReadResult r;
    r.Error = error;
    return r;
}

bool InLength(std::uint32_t v) {
    return v <= core::MaxMemoryBytes;
}

bool IsMarker(std::uint8_t b) {
    return b == core::EndMarker || b == core::PhaseSeparator;
}

}  // namespace

ModuleImage ImageOfState(const core::ProgramState& state, bool a1Switch) {
    ModuleImage image;
    image.A1Switch = a1Switch;
    image.ServoTrack = state.ServoTrack;
    for (int s = 1; s <= core::SlotCount; ++s) {
        const core::SampleDesc_T& d = state.Slots[s];
        ImageSlot& slot = image.Slots[static_cast<std::size_t>(s - 1)];
        slot.Phase1File = d.Phase1File;
        slot.Phase2File = d.Phase2File;
        slot.Phase3File = d.Phase3File;
        slot.Used = d.Used;
        slot.Loop = d.Loop;
        slot.ThreePhase = d.ThreePhase;
        slot.Rate8k = d.Rate8k;
        slot.Momentary = d.Momentary;
        slot.TrackFromFile = d.TrackFromFile;
        slot.Phase1Len = d.Phase1Len;
        slot.Phase2Len = d.Phase2Len;
        slot.Phase3Len = d.Phase3Len;
        slot.TotalLen = d.TotalLen;
        slot.Data = state.SampleData[s];
    }
    return image;
}

core::ByteBuffer EncodeImage(const ModuleImage& image) {
    Writer w;
    for (char c : ImageMagic)
        w.U8(static_cast<std::uint8_t>(c));
    w.U16(ImageVersion);
    w.U16(core::SlotCount);
    w.U32(0);  // the whole length, filled in below
    w.U8(image.A1Switch ? 1 : 0);
    w.U8(0);
    w.U16(0);
    w.U32(static_cast<std::uint32_t>(image.ServoTrack.size()));
    w.Bytes(image.ServoTrack);
    for (std::int8_t point : image.ServoPoints)
        w.U8(static_cast<std::uint8_t>(point));
    for (const ImageSlot& slot : image.Slots) {
        std::uint8_t flags = 0;
        if (slot.Loop) flags |= bit::Loop;
        if (slot.ThreePhase) flags |= bit::ThreePhase;
        if (slot.Rate8k) flags |= bit::Rate8k;
        if (slot.Momentary) flags |= bit::Momentary;
        if (slot.Used) flags |= bit::Used;
        if (slot.TrackFromFile) flags |= bit::TrackFromFile;
        w.U8(flags);
        w.U8(0);
        w.U16(0);
        for (std::int32_t v : {slot.Phase1Len, slot.Phase2Len, slot.Phase3Len, slot.TotalLen})
            w.U32(static_cast<std::uint32_t>(v));
        w.U32(static_cast<std::uint32_t>(slot.Data.size()));
        w.Bytes(slot.Data);
        w.Name(slot.Phase1File);
        w.Name(slot.Phase2File);
        w.Name(slot.Phase3File);
    }
    core::ByteBuffer& bytes = w.Result();
    w.PutU32At(12, static_cast<std::uint32_t>(bytes.size() + CrcSize));
    const std::uint32_t crc = Crc32(bytes);
    w.U32(crc);
    return std::move(bytes);
}

ImageReadResult DecodeImage(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < ImageMagic.size() ||
        !std::equal(ImageMagic.begin(), ImageMagic.end(), bytes.begin(),
                    [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; }))
        return Refused(ImageError::Foreign);
    if (bytes.size() < HeaderSize + CrcSize) return Refused(ImageError::Truncated);
    Reader head(bytes.subspan(ImageMagic.size()));
    const std::uint32_t version = *head.Number(2);
    if (version != ImageVersion) {
        ImageReadResult r = Refused(ImageError::Version);
        r.Version = static_cast<std::uint16_t>(version);
        return r;
    }
    const std::uint32_t slotCount = *head.Number(2);
    const std::uint32_t length = *head.Number(4);
    if (length > bytes.size()) return Refused(ImageError::Truncated);
    // Bytes behind the stated length are no part of a set this program wrote.
    if (length < HeaderSize + CrcSize || length != bytes.size())
        return Refused(ImageError::Damaged);
    const auto body = bytes.first(length - CrcSize);
    Reader crcField(bytes.subspan(length - CrcSize));
    if (*crcField.Number(4) != Crc32(body)) return Refused(ImageError::Damaged);
    if (slotCount != core::SlotCount) return Refused(ImageError::Damaged);

    // The checksum holds, so a field out of bounds below is a file made elsewhere or by
    // hand: refused all the same.
    ImageReadResult result;
    ModuleImage& image = result.Image;
    Reader r(body.subspan(16));
    const std::uint32_t output = *r.Number(1);
    const std::uint32_t pad = *r.Number(3);
    if (output > 1 || pad != 0) return Refused(ImageError::Damaged);
    image.A1Switch = output == 1;
    const std::uint32_t trackLength = *r.Number(4);
    if (trackLength > core::MaxServoTrackEntries) return Refused(ImageError::Damaged);
    const auto track = r.Take(trackLength);
    if (!track) return Refused(ImageError::Damaged);
    image.ServoTrack.assign(track->begin(), track->end());
    for (std::int8_t& point : image.ServoPoints) {
        const auto byte = r.Number(1);
        if (!byte) return Refused(ImageError::Damaged);
        point = static_cast<std::int8_t>(*byte);
        if (point < -MaxServoPoint || point > MaxServoPoint) return Refused(ImageError::Damaged);
    }

    for (ImageSlot& slot : image.Slots) {
        if (r.Left() < SlotFixedSize) return Refused(ImageError::Damaged);
        const std::uint32_t flags = *r.Number(1);
        if ((flags & ~std::uint32_t{bit::All}) != 0 || *r.Number(3) != 0)
            return Refused(ImageError::Damaged);
        slot.Loop = flags & bit::Loop;
        slot.ThreePhase = flags & bit::ThreePhase;
        slot.Rate8k = flags & bit::Rate8k;
        slot.Momentary = flags & bit::Momentary;
        slot.Used = flags & bit::Used;
        slot.TrackFromFile = flags & bit::TrackFromFile;
        std::array<std::uint32_t, 5> n{};
        for (std::uint32_t& v : n) {
            v = *r.Number(4);
            if (!InLength(v)) return Refused(ImageError::Damaged);
        }
        const auto [p1, p2, p3, total, dataLength] = n;
        slot.Phase1Len = static_cast<std::int32_t>(p1);
        slot.Phase2Len = static_cast<std::int32_t>(p2);
        slot.Phase3Len = static_cast<std::int32_t>(p3);
        slot.TotalLen = static_cast<std::int32_t>(total);
        const auto data = r.Take(dataLength);
        if (!data) return Refused(ImageError::Damaged);
        slot.Data.assign(data->begin(), data->end());
        // The checksum only says the file is as it was saved; what the slot table, the
        // write and the export trust must hold as well.
        if (std::string why = SlotInconsistency(slot); !why.empty()) {
            ImageReadResult damaged = Refused(ImageError::Damaged);
            damaged.Slot = static_cast<int>(&slot - image.Slots.data()) + 1;
            damaged.Reason = std::move(why);
            return damaged;
        }
        for (std::string* name : {&slot.Phase1File, &slot.Phase2File, &slot.Phase3File}) {
            const auto size = r.Number(2);
            if (!size || *size > MaxImageName) return Refused(ImageError::Damaged);
            const auto text = r.Take(*size);
            if (!text) return Refused(ImageError::Damaged);
            name->assign(text->begin(), text->end());
        }
    }
    if (r.Left() != 0) return Refused(ImageError::Damaged);
    return result;
}

std::string SlotInconsistency(const ImageSlot& slot) {
    const std::int64_t p1 = slot.Phase1Len, p2 = slot.Phase2Len, p3 = slot.Phase3Len;
    const std::int64_t total = slot.TotalLen;
    if (p1 < 0 || p2 < 0 || p3 < 0 || total < 0) return messages::SlotNegative1;
    const std::span<const std::uint8_t> data(slot.Data);
    const auto size = static_cast<std::int64_t>(data.size());
    auto at = [&data](std::int64_t i) { return data[static_cast<std::size_t>(i)]; };
    // Whether the `count` bytes from `from` are all sample values; the caller has checked
    // that they lie inside the data.
    auto samples = [&](std::int64_t from, std::int64_t count) {
        const auto begin = data.begin() + from;
        return std::none_of(begin, begin + count, IsMarker);
    };

    // A fresh, cleared or empty read slot: no phase, and whatever bytes a cleared slot kept
    // stand behind its end marker.
    if (total == 0) {
        if (p1 != 0 || p2 != 0 || p3 != 0) return messages::SlotEmptyWithPhases1;
        if (size > 0 && at(0) != core::EndMarker) return messages::SlotEmptyWithoutEnd1;
        return {};
    }
    // A load gives phase 1 and its end (one phase) or all three phases with their markers;
    // a read and a cut give the same.
    const std::int64_t full = p1 + p2 + p3 + 3;
    if (total != p1 + 1 && total != full) return messages::SlotTotalWrong1;
    if (total > size) return messages::SlotDataShort1;
    if (!samples(0, p1)) return messages::SlotPhase1Marker1;
    const std::uint8_t end1 = at(p1);
    if (!IsMarker(end1)) return messages::SlotPhase1Unended1;
    if (total == p1 + 1 && end1 != core::EndMarker) return messages::SlotPhase1NoEnd1;
    // Phases 2 and 3, played or kept behind the end of a one-phase slot, hold sample values
    // with their markers after them. An empty phase leaves its marker place to whatever the
    // buffer held there: a cleared slot keeps its old bytes, and a load writes only its own
    // markers.
    if (p2 == 0 && p3 == 0) return {};
    if (full > size) return messages::SlotDataShort1;
    const std::int64_t separator = p1 + p2 + 1;
    const auto phase2 =
        data.subspan(static_cast<std::size_t>(p1 + 1), static_cast<std::size_t>(p2));
    if (std::find(phase2.begin(), phase2.end(), core::PhaseSeparator) != phase2.end())
        return messages::SlotPhase2Separator1;
    // A read describes a slot whose data end after one separator as a phase 2 that runs
    // over the zeros behind the end marker: such a phase 2 holds zeros only from there on.
    const auto firstEnd = std::find(phase2.begin(), phase2.end(), core::EndMarker);
    const bool endedInPhase2 = firstEnd != phase2.end();
    if (endedInPhase2 &&
        std::any_of(firstEnd, phase2.end(), [](std::uint8_t b) { return b != core::EndMarker; }))
        return messages::SlotPhase2Zero1;
    // A write that stopped inside phase 2 left its end marker where the second separator
    // would stand, and a read describes that as a phase 2 ended by the end marker and an
    // empty phase 3.
    const bool endsAtSeparator = p3 == 0 && at(separator) == core::EndMarker;
    if (endedInPhase2 ? !IsMarker(at(separator))
                      : at(separator) != core::PhaseSeparator && !endsAtSeparator)
        return messages::SlotNoSeparator1;
    if (!samples(separator + 1, p3)) return messages::SlotPhase3Marker1;
    if (p3 > 0 && at(full - 1) != core::EndMarker) return messages::SlotPhase3NoEnd1;
    return {};
}

std::string ImageDoesNotFit(const ModuleImage& image, core::ModuleGeometry geometry) {
    const std::string sizes = messages::ModuleSizes(geometry.MemorySize, geometry.PageSize);
    core::OneBased<core::PlanSlot, core::SlotCount> slots;
    for (int s = 1; s <= core::SlotCount; ++s) {
        const ImageSlot& from = image.Slots[static_cast<std::size_t>(s - 1)];
        core::SampleDesc_T desc;
        desc.Used = from.Used;
        desc.ThreePhase = from.ThreePhase;
        desc.Phase1Len = from.Phase1Len;
        desc.Phase2Len = from.Phase2Len;
        desc.Phase3Len = from.Phase3Len;
        desc.TotalLen = from.TotalLen;
        slots[s] = core::PlanSlotOf(desc, from.Data);
    }
    // The write's memory plan alone decides: a set read from a module goes back into a
    // module of the same sizes, also when a write cut a slot to what the memory held. (The
    // loads' count, with its directory bytes, is stricter than the plan that placed it.)
    const core::MemoryPlan plan = core::PlanMemory(geometry, slots);
    if (!plan.Usable) return messages::ModuleUnusable(sizes);
    if (plan.Fits()) return {};
    const int slot = plan.FirstLosing() != 0 ? plan.FirstLosing() : plan.CutSlot;
    return messages::SetDoesNotFit(core::SlotNames[static_cast<std::size_t>(slot - 1)], sizes);
}

std::string ImageErrorText(const ImageReadResult& result) {
    switch (result.Error) {
        case ImageError::None:
            return {};
        case ImageError::Foreign:
            return messages::SetForeign1;
        case ImageError::Version:
            return messages::SetVersion(result.Version);
        case ImageError::Truncated:
            return messages::SetTruncated1;
        case ImageError::Damaged:
            if (result.Slot >= 1 && result.Slot <= core::SlotCount)
                return messages::SetSlotDamaged(
                    core::SlotNames[static_cast<std::size_t>(result.Slot - 1)], result.Reason);
            return messages::SetDamaged1;
    }
    return {};
}

}  // namespace files

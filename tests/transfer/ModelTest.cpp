// Model-based test of the round trips with the module: generated module sizes and slot sets
// are loaded, written, verified, read back and saved as a set, against the virtual module
// in process (its flash and directory are the truth of what the module holds). What the
// module must hold afterwards is worked out here, by a short version of the placement rules
// of its own, from the slot bytes alone: nothing the program computes about addresses,
// cuts, bytes or flags is asked.
//
// The rules the model follows:
// - A module's sizes are usable when the page is a positive multiple of 256, the memory at
//   most 16 MiB and at least three pages and a byte.
// - A1, A2, B1, B2 go in that order from address 0, each on a fresh page. A slot occupies
//   the data bytes the write sends (phase 1; with three phases also the separators and
//   phases 2 and 3) and its end marker; an empty slot only its end marker. The next slot
//   starts at the page boundary strictly past max(TotalLen, occupied).
// - Everything fits when each slot lies inside the memory and the later slots, one page
//   each from the next start, keep their end markers inside it. Otherwise the first slot
//   that cannot go whole keeps the bytes of its phase 1 that leave those pages free (and its
//   end marker inside the memory) under a header that says so, and every later slot is
//   emptied: a header of length 0 and an end marker on a page of its own.
// - Headers carry the start block, TotalLen and the flags (loop, three phases, 8 kHz, button
//   function, A1 as a switch); a cut slot's header the bytes kept with the end marker and
//   the flags without the three-phase bit.
// - A1's byte at every multiple of 256 that is no marker carries the servo track's entry of
//   that block (0 sent as 1, 255 as 254; past the track's end its last entry, 127 for none).
//
// The fixed-seed slice runs in the test command. More cases: BRIO_MODEL_CASES=n, another
// seed: BRIO_MODEL_SEED=s, one case again: BRIO_MODEL_FIRST=i with BRIO_MODEL_CASES=1. The
// slice with line faults (LineFaultsNeverPassAsSuccess) counts its cases in
// BRIO_MODEL_LINE_CASES. BRIO_MODEL_TIMES=s prints each round-trip case that took longer than
// s seconds.

#include <gtest/gtest.h>

#include <malloc.h>
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "../files/TempDir.h"
#include "InProcessModule.h"
#include "core/MessageTexts.h"
#include "core/ProgramState.h"
#include "files/FileSystem.h"
#include "files/ModuleSet.h"
#include "files/SampleImport.h"
#include "link/ModuleLink.h"
#include "link/Protocol.h"
#include "platform/Clock.h"
#include "platform/Controls.h"
#include "platform/HeadlessApplication.h"
#include "platform/ScriptedDialogs.h"
#include "platform/SilentAbort.h"
#include "platform/Timer.h"
#include "serial/MessageFramer.h"
#include "sim/Module.h"
#include "transfer/ModuleRead.h"
#include "transfer/ModuleVerify.h"
#include "transfer/ModuleWrite.h"

namespace {

// The cases make and drop memories and sounds of up to 16 MiB by the thousand: freed memory
// stays with the process rather than going back to the system and faulting in afresh.
[[maybe_unused]] const bool KeepFreedMemory = [] {
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    return true;
}();

using Bytes = std::vector<std::uint8_t>;
constexpr std::int64_t Block = 256;
constexpr std::int64_t MaxMemory = std::int64_t{16} * 1024 * 1024;
constexpr std::uint8_t FLoop = 1, FThree = 2, F8k = 4, FButton = 8, FSwitch = 16;

// ---------------------------------------------------------------------------------------
// The model.

struct Geometry {
    std::int64_t Memory = 0;
    std::int64_t Page = 0;
};

bool Usable(Geometry g) {
    return g.Page > 0 && g.Page % Block == 0 && g.Memory <= MaxMemory && g.Memory >= 3 * g.Page + 1;
}

// A slot as the program holds it: its settings and lengths,
struct SlotShape {
    bool Used = true;
    bool Loop = false;
    bool Three = false;
    bool Rate8k = false;
    bool Button = false;
    std::int64_t P1 = 0, P2 = 0, P3 = 0, TotalLen = 0;
};
// and its bytes.
struct Slot : SlotShape {
    Bytes Data = Bytes(3, 0);
};
using Slots = std::array<Slot, 4>;

// A slot's settings and lengths without its bytes.
Slot ShapeOf(const Slot& s) {
    Slot shape;
    static_cast<SlotShape&>(shape) = s;
    shape.Data.clear();
    return shape;
}

std::uint8_t Flags(const Slot& s, bool a1Switch) {
    return static_cast<std::uint8_t>((s.Loop ? FLoop : 0) | (s.Three ? FThree : 0) |
                                     (s.Rate8k ? F8k : 0) | (s.Button ? FButton : 0) |
                                     (a1Switch ? FSwitch : 0));
}

std::uint8_t ServoByte(const Bytes& track, std::int64_t block) {
    std::uint8_t v = 127;
    if (!track.empty())
        v = track[static_cast<std::size_t>(
            std::min<std::int64_t>(block, static_cast<std::int64_t>(track.size()) - 1))];
    return v == 0 ? 1 : v == 255 ? 254 : v;
}

// What the write sends of a slot after its header.
struct Sent {
    bool HasData = false;
    Bytes Data;                 // the data bytes, an end marker found in them included
    std::int64_t DataSize = 0;  // Data's size (kept apart for the room search, which has no bytes)
    bool EndInData = false;     // else the end marker follows on its own
    std::int64_t PhaseOne = 0;
    std::int64_t Occupied() const { return HasData ? DataSize + (EndInData ? 0 : 1) : 1; }
    std::int64_t Samples() const { return DataSize - (EndInData ? 1 : 0); }
};

// withBytes false: the sizes alone (Data stays empty), for the searches and the fit checks.
Sent SentOf(const Slot& s, const Bytes* track, bool withBytes = true) {
    Sent out;
    if (!s.Used || s.P1 <= 0) return out;
    out.HasData = true;
    out.PhaseOne = -1;
    // Where the data end: a servo value is never a marker, so the markers are found in the
    // loaded bytes and the servo values put in after.
    const std::size_t size = s.Data.size();
    // The next 0 or 255 from `from` on (size: none); sounds are megabytes long.
    auto nextMarker = [&](std::size_t from) {
        std::size_t at = size;
        for (const int marker : {0, 255}) {
            const void* found = std::memchr(s.Data.data() + from, marker, size - from);
            if (found)
                at = std::min(at, static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) -
                                                           s.Data.data()));
        }
        return at;
    };
    std::size_t end = 0;
    for (; (end = nextMarker(end)) < size; ++end) {
        const std::uint8_t b = s.Data[end];
        if (out.PhaseOne < 0) out.PhaseOne = static_cast<std::int64_t>(end);
        if (b == 255 && !s.Three) break;
        if (b == 0) {
            out.EndInData = true;
            ++end;
            break;
        }
    }
    out.DataSize = static_cast<std::int64_t>(end);
    if (withBytes) {
        out.Data.assign(s.Data.begin(), s.Data.begin() + static_cast<std::ptrdiff_t>(end));
        if (track)
            for (std::size_t k = 0; k < end; k += 256)
                if (out.Data[k] != 0 && out.Data[k] != 255)
                    out.Data[k] = ServoByte(*track, static_cast<std::int64_t>(k / 256));
    }
    if (out.PhaseOne < 0) out.PhaseOne = out.DataSize;
    return out;
}

// What one slot's writing leaves in the module.
struct Placed {
    enum Kind { Whole, Cut, Emptied } How = Whole;
    std::int64_t Start = 0;
    sim::SlotEntry Entry;
    Bytes Flash;  // from Start: the data and the end marker
    bool Loses = false;
};

struct Image {
    bool Usable = false;
    std::array<Placed, 4> Slots;
    bool Loses() const {
        return std::any_of(Slots.begin(), Slots.end(), [](const Placed& p) { return p.Loses; });
    }
    bool Fits() const {
        return Usable && std::all_of(Slots.begin(), Slots.end(),
                                     [](const Placed& p) { return p.How == Placed::Whole; });
    }
};

Image PlaceSent(Geometry g, const Slots& slots, std::array<Sent, 4> sents, bool a1Switch) {
    Image image;
    image.Usable = Usable(g);
    if (!image.Usable) return image;
    const std::int64_t m = g.Memory, page = g.Page;
    auto next = [&](std::int64_t d, std::int64_t adv) { return d + (adv / page + 1) * page; };
    std::int64_t d = 0;
    bool cut = false;
    for (int i = 0; i < 4; ++i) {
        const Slot& s = slots[static_cast<std::size_t>(i)];
        Sent& sent = sents[static_cast<std::size_t>(i)];
        Placed& p = image.Slots[static_cast<std::size_t>(i)];
        p.Start = d;
        p.Entry.StartBlock = static_cast<std::uint16_t>(d / Block);
        const int later = 3 - i;
        if (cut) {
            p.How = Placed::Emptied;
            p.Entry.Length = 0;
            p.Entry.Flags = 0;
            p.Flash = {0};
            p.Loses = sent.HasData;
            d = next(d, 1);
            continue;
        }
        const std::int64_t adv = std::max(s.TotalLen, sent.Occupied());
        const std::int64_t after = next(d, adv);
        if (d + adv <= m && (later == 0 || after + (later - 1) * page <= m - 1)) {
            p.How = Placed::Whole;
            p.Entry.Length = static_cast<std::uint32_t>(s.TotalLen);
            p.Entry.Flags = Flags(s, a1Switch);
            p.Flash = std::move(sent.Data);
            if (!sent.EndInData) p.Flash.push_back(0);
            d = after;
            continue;
        }
        std::int64_t k = std::min(sent.HasData ? sent.PhaseOne : 0, m - d - 1);
        if (later > 0) {
            const std::int64_t room = m - 1 - d - later * page;  // never negative here
            k = std::min(k, (room / page + 1) * page - 2);
        }
        k = std::max<std::int64_t>(k, 0);
        p.How = Placed::Cut;
        // The header says what the module then holds: one phase of k values and the end
        // marker.
        p.Entry.Length = static_cast<std::uint32_t>(k + 1);
        p.Entry.Flags = static_cast<std::uint8_t>(Flags(s, a1Switch) & ~FThree);
        // (The room search has the sizes without the bytes.)
        p.Flash.assign(sent.Data.begin(),
                       sent.Data.begin() +
                           std::min<std::int64_t>(k, static_cast<std::int64_t>(sent.Data.size())));
        p.Flash.push_back(0);
        p.Loses = sent.HasData && k < sent.Samples();
        cut = true;
        d = next(d, k + 1);
    }
    return image;
}

// The loads' own count: a directory of 768 bytes and every slot's TotalLen, in use or not,
// within the memory. A load counts the slots as they were, less the phase it replaces, plus
// its own bytes. (A set is not counted: the placement alone decides.)
std::int64_t Counted(const Slots& slots) {
    std::int64_t use = 768;
    for (const Slot& s : slots)
        use += s.TotalLen;
    return use;
}

Image Place(Geometry g, const Slots& slots, const Bytes& track, bool a1Switch) {
    std::array<Sent, 4> sents;
    for (std::size_t i = 0; i < 4; ++i)
        sents[i] = SentOf(slots[i], i == 0 ? &track : nullptr);
    return PlaceSent(g, slots, std::move(sents), a1Switch);
}

// Whether everything fits, by the sizes alone (the servo values never add a marker).
bool Fits(Geometry g, const Slots& slots) {
    std::array<Sent, 4> sents;
    for (std::size_t i = 0; i < 4; ++i)
        sents[i] = SentOf(slots[i], nullptr, false);
    return PlaceSent(g, slots, sents, false).Fits();
}

// A load of `bytes` into phase `phase` of the slot, as the loaders lay it out.
Slot Load(const Slot& old, int phase, const Bytes& raw) {
    Slot s = ShapeOf(old);
    const std::int64_t l = static_cast<std::int64_t>(raw.size());
    const std::int64_t p1 = old.P1, p2 = old.P2, p3 = old.P3;
    Bytes n;
    n.reserve(static_cast<std::size_t>(p1 + p2 + p3 + l + 3));
    // The new values, with 0 and 255 moved off the markers.
    // (16 at a time: a comparison gives -1 where it holds.)
    auto appendNew = [&] {
        const std::size_t at = n.size();
        n.resize(at + raw.size());
        using Lanes = std::uint8_t __attribute__((vector_size(16)));
        std::size_t i = 0;
        for (; i + 16 <= raw.size(); i += 16) {
            Lanes b;
            std::memcpy(&b, raw.data() + i, 16);
            b = b - static_cast<Lanes>(b == 0) + static_cast<Lanes>(b == 255);
            std::memcpy(n.data() + at + i, &b, 16);
        }
        for (; i < raw.size(); ++i) {
            const std::uint8_t b = raw[i];
            n[at + i] = static_cast<std::uint8_t>(b + (b == 0) - (b == 255));
        }
    };
    // count of the old bytes from `from` on; 0 past the old buffer's end.
    auto appendOld = [&](std::int64_t from, std::int64_t count) {
        const auto size = static_cast<std::int64_t>(old.Data.size());
        const std::int64_t have = std::clamp<std::int64_t>(size - from, 0, count);
        n.insert(n.end(), old.Data.begin() + from, old.Data.begin() + from + have);
        n.resize(n.size() + static_cast<std::size_t>(count - have), 0);
    };
    if (phase == 1) {
        appendNew();
        appendOld(p1, p2 + p3 + 3);
        n[static_cast<std::size_t>(l)] = old.Three ? 255 : 0;
        s.P1 = l;
        s.TotalLen = old.Three ? l + 1 + p2 + p3 + 2 : l + 1;
    } else if (phase == 2) {
        appendOld(0, p1);
        n.push_back(255);
        appendNew();
        appendOld(p1 + p2 + 1, p3 + 2);
        n[static_cast<std::size_t>(p1 + l + 1)] = 255;
        s.P2 = l;
        s.TotalLen = p1 + l + p3 + 3;
    } else {
        appendOld(0, p1 + p2 + 2);
        n[static_cast<std::size_t>(p1 + p2 + 1)] = 255;
        appendNew();
        n.push_back(0);
        s.P3 = l;
        s.TotalLen = p1 + p2 + l + 3;
    }
    s.Data = std::move(n);
    return s;
}

// What a read of a slot returns, from the module's directory entry and flash.
struct ReadBack {
    bool Damaged = false;
    // The slot's bytes end with an end marker inside the memory (else the read shows zeros
    // after the memory's last byte, and the model does not say what phases that makes).
    bool Terminated = false;
    Bytes Data;  // up to and including the end marker
    std::int64_t Blocks = 0;
    std::int64_t P1 = 0, P2 = 0, P3 = 0, TotalLen = 0;
    bool Three = false;
    std::uint8_t Flags = 0;
};

ReadBack ReadOf(const sim::Module& module, int index) {
    ReadBack r;
    const sim::SlotEntry& e = module.Directory()[static_cast<std::size_t>(index)];
    const Bytes& flash = module.Flash();
    r.Flags = static_cast<std::uint8_t>(e.Flags);
    r.Three = (e.Flags & FThree) != 0;
    // A header of length 0 is an empty slot: nothing is fetched, whatever the flash holds
    // (a write that failed before it reached the slot leaves a fresh module's entry so).
    if (e.Length == 0) {
        r.Terminated = true;
        return r;
    }
    const std::size_t start = std::min(std::size_t{e.StartBlock} * Block, flash.size());
    const auto first = flash.begin() + static_cast<std::ptrdiff_t>(start);
    const auto marker = std::find(first, flash.end(), std::uint8_t{0});
    r.Data.assign(first, marker == flash.end() ? marker : marker + 1);
    // The module pads with zeros after the end marker and past the end of its memory, so the
    // read ends with the block whose last byte is such a 0.
    r.Terminated = !r.Data.empty() && r.Data.back() == 0;
    const std::int64_t len = static_cast<std::int64_t>(r.Data.size()) + (r.Terminated ? 0 : 1);
    r.Blocks = std::max<std::int64_t>((len + Block - 1) / Block, 1);
    const std::int64_t expected = std::int64_t{e.Length} + 1 + ((e.Flags & FThree) ? 2 : 0);
    // Every block but the last announces another; past the header's bytes that is damage.
    r.Damaged = (r.Blocks - 1) * Block > expected;
    // Phases: phase 1 to the first marker; after a separator phase 2 to the next marker and,
    // after a second separator, phase 3 to the end marker.
    std::size_t i = 0;
    while (i < r.Data.size() && r.Data[i] != 0 && r.Data[i] != 255)
        ++i;
    r.P1 = static_cast<std::int64_t>(i);
    r.Three = (e.Flags & FThree) != 0;
    if (i < r.Data.size() && r.Data[i] == 255) {
        r.Three = true;
        // Phase 2 ends at the second separator or at the end marker.
        std::size_t j = i + 1;
        while (j < r.Data.size() && r.Data[j] != 255 && r.Data[j] != 0)
            ++j;
        r.P2 = static_cast<std::int64_t>(j - i - 1);
        std::size_t k = j + 1;
        while (k < r.Data.size() && r.Data[k] != 0)
            ++k;
        r.P3 = j < r.Data.size() && r.Data[j] == 255 ? static_cast<std::int64_t>(k - j - 1) : 0;
    }
    r.TotalLen = r.P1 + 1 + (r.Three ? r.P2 + r.P3 + 2 : 0);
    return r;
}

// ---------------------------------------------------------------------------------------
// The program, talking to the virtual module through an in-process port.

using transfer::test::Program;

Slot SlotOf(const Program& p, int s) {
    const core::SampleDesc_T& d = p.state.Slots[s];
    Slot m;
    m.Used = d.Used;
    m.Loop = d.Loop;
    m.Three = d.ThreePhase;
    m.Rate8k = d.Rate8k;
    m.Button = d.Momentary;
    m.P1 = d.Phase1Len;
    m.P2 = d.Phase2Len;
    m.P3 = d.Phase3Len;
    m.TotalLen = d.TotalLen;
    m.Data = p.state.SampleData[s];
    return m;
}
Slots AllSlots(const Program& p) {
    return {SlotOf(p, 1), SlotOf(p, 2), SlotOf(p, 3), SlotOf(p, 4)};
}

// ---------------------------------------------------------------------------------------
// The cases.

using Rng = std::mt19937_64;

std::int64_t Uniform(Rng& rng, std::int64_t lo, std::int64_t hi) {
    return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng);
}
bool Chance(Rng& rng, int percent) {
    return Uniform(rng, 0, 99) < percent;
}
// Log-uniform in lo..hi.
std::int64_t Spread(Rng& rng, std::int64_t lo, std::int64_t hi) {
    if (hi <= lo) return lo;
    const double v = std::exp(std::uniform_real_distribution<double>(
        std::log(double(lo)), std::log(double(hi) + 1))(rng));
    return std::clamp<std::int64_t>(static_cast<std::int64_t>(v), lo, hi);
}

Geometry MakeGeometry(Rng& rng) {
    Geometry g;
    if (Chance(rng, 12)) {
        // Sizes the program must refuse.
        switch (Uniform(rng, 0, 4)) {
            case 0:  // a page that is not whole blocks
                g.Page = Uniform(rng, 1, 65535);
                if (g.Page % Block == 0) g.Page += Uniform(rng, 1, 255);
                g.Page = std::min<std::int64_t>(g.Page, 65535);
                g.Memory = Spread(rng, 3 * g.Page + 1, 1 << 20);
                break;
            case 1:  // no page
                g.Page = 0;
                g.Memory = Spread(rng, 1024, 1 << 20);
                break;
            case 2:  // too small for four empty slots
            case 3:
                g.Page = Block * Spread(rng, 1, 255);
                g.Memory = Chance(rng, 50) ? 3 * g.Page : Uniform(rng, 1, 3 * g.Page);
                break;
            default:  // past what the 16-bit start block reaches
                g.Page = Block * Spread(rng, 1, 255);
                g.Memory = MaxMemory + (Chance(rng, 50) ? 1 : Block * Uniform(rng, 1, 64));
                break;
        }
        return g;
    }
    const int pick = static_cast<int>(Uniform(rng, 0, 99));
    g.Page = Block * (pick < 60   ? Spread(rng, 1, 16)
                      : pick < 90 ? Spread(rng, 1, 255)
                                  : (pick % 2 ? 255 : 16));
    const std::int64_t least = 3 * g.Page + 1;
    const int size = static_cast<int>(Uniform(rng, 0, 99));
    if (size < 8)
        g.Memory = least;
    else if (size < 14)
        g.Memory = 4 * g.Page;
    else if (size < 15)
        g.Memory = MaxMemory;
    else if (size < 16)
        g.Memory = Spread(rng, std::max<std::int64_t>(least, 1 << 20), MaxMemory);
    else
        g.Memory = Spread(rng, least, std::max<std::int64_t>(least, 256 * 1024));
    if (Chance(rng, 30)) g.Memory -= g.Memory % Block;  // whole blocks, as real modules have
    g.Memory = std::max(g.Memory, least);
    return g;
}

// Fills `out` with a sequence whose bytes repeat every 256: the first period as `next`
// makes it from the byte before, then copies of it.
template <class Next>
void FillPeriodic(std::span<std::uint8_t> out, std::uint8_t first, Next next) {
    const std::size_t period = std::min<std::size_t>(256, out.size());
    std::uint8_t v = first;
    for (std::size_t i = 0; i < period; ++i) {
        out[i] = v;
        v = next(v);
    }
    for (std::size_t at = period; at < out.size(); at += period)
        std::memcpy(out.data() + at, out.data(), std::min(period, out.size() - at));
}

Bytes SampleBytes(Rng& rng, std::int64_t n) {
    Bytes b(static_cast<std::size_t>(n));
    const int kind = static_cast<int>(Uniform(rng, 0, 9));
    std::uint8_t v = static_cast<std::uint8_t>(Uniform(rng, 0, 255));
    if (kind == 0) {
        // Noise: every byte value alike, eight to a draw.
        for (std::size_t i = 0; i < b.size(); i += 8) {
            const std::uint64_t r = rng();
            std::memcpy(b.data() + i, &r, std::min<std::size_t>(8, b.size() - i));
        }
        return b;
    }
    // A tone; now and then a 0 or 255 that the loader must convert.
    FillPeriodic(b, v, [](std::uint8_t x) { return static_cast<std::uint8_t>(x + 37); });
    return b;
}

struct Case {
    std::uint64_t Seed = 0;
    std::int64_t Index = 0;
    const char* CasesVariable = "BRIO_MODEL_CASES";
    Geometry Module;
    bool LoadsBeforeConnect = false;
    bool PriorContent = false;
    bool A1Switch = false;
    bool SetRoundTrip = false;
    int Corrupt = -1;  // slot whose module bytes are changed before the second verify
    struct Step {
        int Slot, Phase;
        std::int64_t Length;
        bool Accepted;
    };
    std::vector<Step> Loads;
    std::vector<std::string> ModeChanges;
    Slots Final;  // the slots as written

    std::int64_t Size() const {
        std::int64_t n = std::min(Module.Memory, MaxMemory + 1);
        for (const Slot& s : Final)
            n += s.P1 + s.P2 + s.P3;
        return n;
    }
    std::string Describe() const {
        std::ostringstream o;
        o << "case " << Index << " (BRIO_MODEL_SEED=" << Seed << " BRIO_MODEL_FIRST=" << Index
          << " " << CasesVariable << "=1): module " << Module.Memory << " B, page " << Module.Page
          << (Usable(Module) ? "" : " (unusable)")
          << (LoadsBeforeConnect ? ", loaded before connecting" : ", loaded after connecting")
          << (PriorContent ? ", module held an older image" : ", fresh module")
          << (A1Switch ? ", A1 switch" : ", A1 servo")
          << (Corrupt >= 0 ? ", one slot changed in the module before the second verify" : "")
          << (SetRoundTrip ? ", saved as a set and written again from it" : "") << "\n  loads:";
        for (const Step& l : Loads)
            o << " " << transfer::SlotName(l.Slot) << "/" << l.Phase << "=" << l.Length
              << (l.Accepted ? "" : "(refused)");
        for (const std::string& c : ModeChanges)
            o << "; " << c;
        for (int i = 0; i < 4; ++i) {
            const Slot& s = Final[static_cast<std::size_t>(i)];
            o << "\n  " << transfer::SlotName(i + 1) << ": " << (s.Used ? "used" : "not used")
              << ", "
              << (s.Three  ? "3 phases"
                  : s.Loop ? "loop"
                           : "no loop")
              << (s.Three && !s.Loop ? " (no loop bit)" : "") << (s.Rate8k ? ", 8 kHz" : "")
              << (s.Button ? ", button function" : "") << ", phases " << s.P1 << "/" << s.P2 << "/"
              << s.P3 << ", TotalLen " << s.TotalLen << ", buffer " << s.Data.size();
        }
        return o.str();
    }
};

// Failures by invariant, each with its count and its smallest case.
struct Findings {
    struct Finding {
        long Count = 0;
        std::int64_t Size = 0;
        std::string Text;
    };
    std::map<std::string, Finding> ByInvariant;
    void Note(const std::string& invariant, const Case& c, const std::string& detail) {
        Finding& f = ByInvariant[invariant];
        ++f.Count;
        if (f.Count == 1 || c.Size() < f.Size) {
            f.Size = c.Size();
            f.Text = detail + "\n  " + c.Describe();
        }
    }
};

// A verify's outcome in the window's words, for a finding.
// A transfer's outcome in the program's words, for a finding's description.
std::string OutcomeText(const transfer::TransferOutcome& outcome) {
    return transfer::OutcomeTexts::End(outcome, transfer::Operation::Verify);
}
std::string WriteText(const transfer::TransferOutcome& outcome) {
    return transfer::OutcomeTexts::End(outcome, transfer::Operation::Write);
}
std::string ReadText(const transfer::TransferOutcome& outcome) {
    return transfer::OutcomeTexts::End(outcome, transfer::Operation::Read);
}

std::string Hex(std::int64_t v) {
    char t[24];
    std::snprintf(t, sizeof t, "0x%" PRIX64, static_cast<std::uint64_t>(v));
    return t;
}

std::string EntryText(const sim::SlotEntry& e) {
    return "start block " + std::to_string(e.StartBlock) + ", length " + std::to_string(e.Length) +
           ", flags " + Hex(e.Flags);
}

// Whether the module holds what one slot's writing places: its directory entry and its
// bytes. An emptied slot's header carries no mode, rate or phases; whether it keeps the
// channel's button function and A1's output is not the model's to say.
std::string SlotDifference(const sim::Module& module, const Placed& p, int i) {
    const sim::SlotEntry& e = module.Directory()[static_cast<std::size_t>(i)];
    const std::uint16_t mask = p.How == Placed::Emptied ? 0xE7 : 0xFFFF;
    if (e.StartBlock != p.Entry.StartBlock || e.Length != p.Entry.Length ||
        (e.Flags & mask) != (p.Entry.Flags & mask))
        return "directory " + EntryText(e) + ", expected " + EntryText(p.Entry);
    const Bytes& flash = module.Flash();
    const auto start = static_cast<std::size_t>(p.Start);
    if (start + p.Flash.size() <= flash.size() &&
        std::equal(p.Flash.begin(), p.Flash.end(),
                   flash.begin() + static_cast<std::ptrdiff_t>(start)))
        return {};
    for (std::size_t k = 0; k < p.Flash.size(); ++k) {
        const std::size_t a = start + k;
        if (a >= flash.size()) return "expected bytes past the memory at " + std::to_string(a);
        if (flash[a] != p.Flash[k])
            return "byte at " + std::to_string(a) + " is " + Hex(flash[a]) + ", expected " +
                   Hex(p.Flash[k]);
    }
    return {};
}

// The whole module against the expected image: every slot's entry and bytes, and every
// other byte as it was before.
std::string ImageDifference(const sim::Module& module, const Image& image, const Bytes& before,
                            const std::array<sim::SlotEntry, 4>& entriesBefore) {
    const Bytes& flash = module.Flash();
    if (!image.Usable) {
        if (module.Directory() != entriesBefore) return "the directory changed";
        for (std::size_t a = 0; a < flash.size(); ++a)
            if (flash[a] != before[a]) return "byte at " + std::to_string(a) + " changed";
        return {};
    }
    // Each slot's bytes, then every byte outside them as it was (the slots lie in address
    // order, one after another).
    std::size_t from = 0;
    auto unchangedUpTo = [&](std::size_t end) -> std::string {
        end = std::min(end, flash.size());
        if (from < end && std::memcmp(flash.data() + from, before.data() + from, end - from) == 0)
            from = end;
        for (; from < end; ++from) {
            const auto at = std::mismatch(flash.begin() + static_cast<std::ptrdiff_t>(from),
                                          flash.begin() + static_cast<std::ptrdiff_t>(end),
                                          before.begin() + static_cast<std::ptrdiff_t>(from));
            if (at.first == flash.begin() + static_cast<std::ptrdiff_t>(end)) break;
            const auto a = static_cast<std::size_t>(at.first - flash.begin());
            return "byte at " + std::to_string(a) + " is " + Hex(flash[a]) + ", expected " +
                   Hex(before[a]) + " (outside every slot's bytes)";
        }
        return {};
    };
    for (int i = 0; i < 4; ++i) {
        const Placed& p = image.Slots[static_cast<std::size_t>(i)];
        if (std::string d = SlotDifference(module, p, i); !d.empty())
            return std::string(transfer::SlotName(i + 1)) + ": " + d;
        if (std::string d = unchangedUpTo(static_cast<std::size_t>(p.Start)); !d.empty()) return d;
        from = std::max(from, static_cast<std::size_t>(p.Start) + p.Flash.size());
    }
    return unchangedUpTo(flash.size());
}

void FillPrior(sim::Module& module, Rng& rng) {
    FillPeriodic(module.Flash(), static_cast<std::uint8_t>(Uniform(rng, 0, 255)),
                 [](std::uint8_t x) { return static_cast<std::uint8_t>(x * 5 + 3); });
    for (auto& e : module.Directory()) {
        e.StartBlock = static_cast<std::uint16_t>(Uniform(rng, 0, 65535));
        e.Length = static_cast<std::uint32_t>(Uniform(rng, 0, (1 << 24) - 1));
        e.Flags = static_cast<std::uint16_t>(Uniform(rng, 0, 31));
    }
}

sim::ModuleConfig ConfigOf(Geometry g) {
    sim::ModuleConfig c;
    // The sim keeps what the identify reply carries: 32-bit memory, 16-bit page.
    c.MemorySize = static_cast<std::uint32_t>(g.Memory);
    c.PageSize = static_cast<std::uint16_t>(g.Page);
    return c;
}

// The largest phase-1 length that a load into the slot takes, by the model, for lengths
// that land right on the edge of the memory. The load's new bytes hold no marker, so what
// the write sends grows with the length one for one: the search moves the sizes of a
// one-byte load instead of building every candidate.
std::int64_t Room(Geometry g, const Slots& slots, int i) {
    const auto at = static_cast<std::size_t>(i);
    std::array<Sent, 4> sents;
    Slots trial;
    for (std::size_t j = 0; j < 4; ++j) {
        sents[j] = SentOf(slots[j], nullptr, false);
        trial[j] = ShapeOf(slots[j]);
    }
    const Slot loaded = Load(slots[at], 1, Bytes(1, 9));
    const Sent one = SentOf(loaded, nullptr, false);
    trial[at] = ShapeOf(loaded);
    const std::int64_t totalOne = trial[at].TotalLen;
    std::int64_t lo = 0, hi = g.Memory + 1;
    while (hi - lo > 1) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        Sent grown = one;
        grown.DataSize += mid - 1;
        grown.PhaseOne += mid - 1;
        sents[at] = grown;
        trial[at].TotalLen = totalOne + mid - 1;
        (PlaceSent(g, trial, sents, false).Fits() ? lo : hi) = mid;
    }
    return lo;
}

template <class RoomFn>
std::int64_t PhaseLength(Rng& rng, Geometry g, RoomFn room, bool later) {
    const std::int64_t page = g.Page;
    const int pick = static_cast<int>(Uniform(rng, 0, 99));
    std::int64_t n;
    if (later || pick < 35)
        n = Uniform(rng, 1, 300);
    else if (pick < 55)
        n = Uniform(rng, 1, 4) * page + Uniform(rng, -3, 3);
    else if (pick < 70)
        n = Spread(rng, 1, std::max<std::int64_t>(1, g.Memory / 2));
    else
        n = room() + Uniform(rng, -2, 2);  // on the edge: fills the memory exactly, or one over
    return std::clamp<std::int64_t>(n, 1, std::min<std::int64_t>(2 * g.Memory, MaxMemory + 4096));
}

// What differs between a slot as the program read it and what the module holds (empty:
// nothing).
std::string ReadDifference(const Program& p, const ReadBack& want, int s) {
    const core::SampleDesc_T& d = p.state.Slots[s];
    const Bytes& data = p.state.SampleData[s];
    std::string diff;
    if (data.size() < want.Data.size() ||
        !std::equal(want.Data.begin(), want.Data.end(), data.begin()))
        diff = "bytes differ (module holds " + std::to_string(want.Data.size()) +
               " bytes up to its end marker, buffer " + std::to_string(data.size()) + ")";
    else if (!std::all_of(data.begin() + static_cast<std::ptrdiff_t>(want.Data.size()), data.end(),
                          [](std::uint8_t b) { return b == 0; }))
        diff = "bytes after the end marker are not 0";
    else if (d.Phase1Len != want.P1 || d.Phase2Len != want.P2 || d.Phase3Len != want.P3 ||
             d.ThreePhase != want.Three || (want.P1 > 0 && d.TotalLen != want.TotalLen))
        diff = "phases " + std::to_string(d.Phase1Len) + "/" + std::to_string(d.Phase2Len) + "/" +
               std::to_string(d.Phase3Len) + " total " + std::to_string(d.TotalLen) +
               (d.ThreePhase ? " three" : "") + ", module " + std::to_string(want.P1) + "/" +
               std::to_string(want.P2) + "/" + std::to_string(want.P3) + " total " +
               std::to_string(want.TotalLen) + (want.Three ? " three" : "");
    else if (d.Loop != ((want.Flags & FLoop) != 0) || d.Rate8k != ((want.Flags & F8k) != 0) ||
             d.Momentary != ((want.Flags & FButton) != 0) || !d.Used)
        diff = "flags differ from " + Hex(want.Flags);
    else if (s == 1 && p.state.A1Switch != ((want.Flags & FSwitch) != 0))
        diff = "A1 output differs from the header";
    else if (s == 1)
        for (std::int64_t b = 0; b * Block + 1 < static_cast<std::int64_t>(want.Data.size()) &&
                                 b < static_cast<std::int64_t>(p.state.ServoTrack.size());
             ++b) {
            const std::size_t a = static_cast<std::size_t>(b * Block);
            const std::uint8_t first = a < want.Data.size() ? want.Data[a] : 0;
            if (p.state.ServoTrack[static_cast<std::size_t>(b)] != first) {
                diff = "servo track entry " + std::to_string(b) + " differs";
                break;
            }
        }
    return diff;
}

void RunCase(std::uint64_t seed, std::int64_t index, Findings& findings) {
    Rng rng(seed * 0x9E3779B97F4A7C15ULL + static_cast<std::uint64_t>(index));
    Case c;
    c.Seed = seed;
    c.Index = index;
    c.Module = MakeGeometry(rng);
    c.LoadsBeforeConnect = Chance(rng, 40);
    c.PriorContent = Chance(rng, 50);
    c.A1Switch = Chance(rng, 30);
    c.SetRoundTrip = Chance(rng, 30);
    const bool corrupt = Chance(rng, 30);

    sim::Module module(ConfigOf(c.Module));
    if (c.PriorContent) FillPrior(module, rng);
    Program p(module);
    p.state.A1Switch = c.A1Switch;
    // A servo track with values the write must keep out of the markers now and then.
    Bytes track = p.state.ServoTrack;
    for (auto& t : track)
        t = static_cast<std::uint8_t>(Chance(rng, 5) ? (Chance(rng, 50) ? 0 : 255)
                                                     : Uniform(rng, 2, 252));
    p.state.ServoTrack = track;

    // Connecting: the sizes are taken only when the program can work with them.
    bool connected = false;
    auto connect = [&] {
        const auto reply = p.link.Identify();
        if (!reply) {
            findings.Note("identify answered", c, "no identify reply");
            return;
        }
        const bool accepted = linklayer::IdentifyReplyUsable(*reply);
        if (accepted != Usable(c.Module))
            findings.Note(
                accepted ? "connect accepts only usable sizes"
                         : "connect refuses only unusable sizes",
                c,
                accepted ? "the program took unusable sizes" : "the program refused usable sizes");
        if (accepted) {
            p.state.MemorySize = reply->MemorySize;
            p.state.PageSize = reply->PageSize;
            connected = true;
        }
    };
    if (!c.LoadsBeforeConnect) connect();

    // The channels' settings and each slot's mode, then the loads, each checked against the
    // sizes the program knows at that moment.
    Slots model = AllSlots(p);
    const bool rate8k[2] = {Chance(rng, 30), Chance(rng, 30)};
    const bool button[2] = {Chance(rng, 20), Chance(rng, 20)};
    p.aMomentary.SetChecked(button[0]);
    p.bMomentary.SetChecked(button[1]);
    const int slotsLoaded = static_cast<int>(Uniform(rng, 0, 4));
    for (int i = 0; i < 4; ++i) {
        const int s = i + 1;
        const int channel = i / 2;
        core::SampleDesc_T& d = p.state.Slots[s];
        const int mode = static_cast<int>(Uniform(rng, 0, 2));
        d.Loop = mode >= 1;
        d.ThreePhase = mode == 2;
        d.Rate8k = rate8k[channel];
        d.Momentary = button[channel];
        d.Used = (i % 2 == 0) || !button[channel];
        Slot& m = model[static_cast<std::size_t>(i)];
        m.Loop = d.Loop;
        m.Three = d.ThreePhase;
        m.Rate8k = d.Rate8k;
        m.Button = d.Momentary;
        m.Used = d.Used;
        if (i >= slotsLoaded && !Chance(rng, 25)) continue;
        const Geometry now{p.state.MemorySize, p.state.PageSize};
        const int phases = d.ThreePhase ? 3 : 1;
        for (int phase = 1; phase <= phases; ++phase) {
            const std::int64_t length = PhaseLength(
                rng, now, [&] { return Room(now, model, i); }, phase > 1);
            const Bytes raw = SampleBytes(rng, length);
            // The slots after the load: the model's, with the slot loaded (its old state kept
            // aside for a refusal).
            Slot& modelSlot = model[static_cast<std::size_t>(i)];
            const std::int64_t countedBefore = Counted(model);
            const std::int64_t replaced = phase == 1   ? modelSlot.P1
                                          : phase == 2 ? modelSlot.P2
                                                       : modelSlot.P3;
            Slot was = Load(modelSlot, phase, raw);
            std::swap(was, modelSlot);
            const Slots& after = model;
            const bool fits = Fits(now, after) && countedBefore - replaced + length <= now.Memory;
            const core::SampleDesc_T before = d;
            // A load that is taken installs a new buffer; a refused one leaves the old in place.
            const Bytes& buffer = p.state.SampleData[s];
            const std::uint8_t* const beforeBytes = buffer.data();
            const std::size_t beforeSize = buffer.size();
            const core::Outcome loaded = p.import->LoadPhaseBytes(
                s, phase, "/nonexistent/model/s" + std::to_string(s) + ".raw", raw);
            const bool changed = d.Phase1Len != before.Phase1Len ||
                                 d.Phase2Len != before.Phase2Len ||
                                 d.Phase3Len != before.Phase3Len || d.TotalLen != before.TotalLen ||
                                 buffer.data() != beforeBytes || buffer.size() != beforeSize;
            c.Loads.push_back({s, phase, length, changed});
            // The slots as they are now, for the description of a failure here.
            auto note = [&](const char* invariant, const std::string& text) {
                c.Final = AllSlots(p);
                findings.Note(invariant, c, text);
            };
            if (loaded.Done() != changed)
                note("a load's outcome says whether the slot took it",
                     changed ? "taken, but the outcome says not"
                             : "refused, but the outcome says done");
            if (changed != fits) {
                std::ostringstream o;
                o << transfer::SlotName(s) << " phase " << phase << ", " << length << " bytes: "
                  << (changed ? "accepted, but the slots would not fit"
                              : "refused, but the slots fit")
                  << " (module known as " << now.Memory << "/" << now.Page << ")";
                note(changed ? "a load is refused when the slots would not fit"
                             : "a load is taken when the slots fit",
                     o.str());
            }
            if (!changed) {
                if (!loaded.Failed() || loaded.Problem.empty())
                    note("a refused load says so", "refused without a message");
                std::swap(was, modelSlot);
                continue;
            }
            Slot got = SlotOf(p, s);
            // The load as the loaders lay it out.
            const Slot& want = after[static_cast<std::size_t>(i)];
            const std::size_t n = want.Data.size();
            if (got.P1 != want.P1 || got.P2 != want.P2 || got.P3 != want.P3 ||
                got.TotalLen != want.TotalLen || got.Data.size() < n ||
                !std::equal(want.Data.begin(), want.Data.end(), got.Data.begin()))
                note("a load lays the bytes out as the loaders do",
                     std::string(transfer::SlotName(s)) + " phase " + std::to_string(phase));
            modelSlot = std::move(got);
        }
    }
    // Now and then the mode changes after the loads; TotalLen stays.
    for (int i = 0; i < 4; ++i)
        if (Chance(rng, 10)) {
            core::SampleDesc_T& d = p.state.Slots[i + 1];
            d.ThreePhase = !d.ThreePhase;
            d.Loop = d.Loop || d.ThreePhase;
            c.ModeChanges.push_back(
                std::string(transfer::SlotName(i + 1)) +
                (d.ThreePhase ? " switched to 3 phases" : " switched to 1 phase"));
        }
    if (c.LoadsBeforeConnect) connect();
    c.Final = AllSlots(p);

    const Bytes flashBefore = module.Flash();
    const auto entriesBefore = module.Directory();
    const Geometry known{p.state.MemorySize, p.state.PageSize};

    // The set as the user holds it, saved before the write changes anything.
    std::optional<files::testing_support::TempDir> dir;
    if (c.SetRoundTrip) dir.emplace();
    const std::string setPath = c.SetRoundTrip ? *dir / "sada.brio" : std::string();
    if (c.SetRoundTrip)
        if (const core::Outcome saved = p.set->SaveImage(setPath); !saved.Done())
            findings.Note("a set is saved", c, saved.Problem);

    if (!connected) {
        // The write is not offered for a module the program refused; nothing reached it.
        if (module.Directory() != entriesBefore || module.Flash() != flashBefore)
            findings.Note("a refused module is left as it was", c, "changed by the identify");
        return;
    }

    // The write.
    const Image expected = Place(c.Module, c.Final, track, c.A1Switch);
    const transfer::TransferOutcome written = p.write->Write();
    const std::string difference = ImageDifference(module, expected, flashBefore, entriesBefore);
    if (!difference.empty())
        findings.Note(Usable(c.Module) ? "the module holds the expected image after a write"
                                       : "a refused module is left as it was",
                      c, difference + "; program: " + WriteText(written));
    if (p.port.Outside() > 0)
        findings.Note("no byte goes outside the memory", c,
                      std::to_string(p.port.Outside()) + " end markers past the memory");
    const bool success = difference.empty() && !expected.Loses() && expected.Usable;
    if (written.Ok() != success)
        findings.Note(success ? "a write that placed everything reports success"
                              : "a write reports success only when the module holds every slot",
                      c,
                      std::string(success ? "failure reported" : "success reported") + " (" +
                          WriteText(written) + ")" +
                          (expected.Loses()     ? ", slots lost by the plan"
                           : difference.empty() ? ""
                                                : ", image differs: " + difference));

    // A module the program should have refused holds nothing to verify or read.
    if (!Usable(c.Module)) return;

    // The set, opened in a fresh program, writes the same module.
    if (c.SetRoundTrip) {
        sim::Module again(ConfigOf(c.Module));
        again.Flash() = flashBefore;
        again.Directory() = entriesBefore;
        Program q(again);
        q.state.MemorySize = static_cast<std::int32_t>(known.Memory);
        q.state.PageSize = static_cast<std::int32_t>(known.Page);
        q.aMomentary.SetChecked(button[0]);
        q.bMomentary.SetChecked(button[1]);
        // A set is checked against the module by the write's placement alone, before any
        // byte is sent.
        const bool setFits = Place(known, c.Final, track, false).Fits();
        if (const core::Outcome opened = q.set->OpenImage(setPath); !opened.Done()) {
            if (setFits) findings.Note("a saved set that fits the module opens", c, opened.Problem);
            if (again.Directory() != entriesBefore || again.Flash() != flashBefore)
                findings.Note("a refused set changes nothing in the module", c, opened.Problem);
        } else if (!setFits) {
            findings.Note("a set that does not fit the module is refused", c, "opened");
        } else {
            q.write->Write();
            if (again.Directory() != module.Directory() || again.Flash() != module.Flash()) {
                std::string what = "flash differs";
                for (int i = 0; i < 4; ++i)
                    if (again.Directory()[static_cast<std::size_t>(i)] !=
                        module.Directory()[static_cast<std::size_t>(i)])
                        what = std::string(transfer::SlotName(i + 1)) + ": " +
                               EntryText(again.Directory()[static_cast<std::size_t>(i)]) +
                               " after the set, " +
                               EntryText(module.Directory()[static_cast<std::size_t>(i)]) +
                               " before";
                findings.Note("a set round trip writes the same module", c, what);
            }
        }
    }

    // The verify, against what a write of the slots as they are now would place; then once
    // more with one slot's bytes changed in the module.
    auto checkVerify = [&](const char* when) {
        const Slots now = AllSlots(p);
        const Image wouldPlace = Place(c.Module, now, p.state.ServoTrack, p.state.A1Switch);
        const transfer::VerifyOutcome verified = p.verify->Verify();
        if (!verified.Completed()) {
            findings.Note("a verify runs to its end", c, OutcomeText(verified.Reads));
            return;
        }
        for (int i = 0; i < 4; ++i) {
            const Placed& pl = wouldPlace.Slots[static_cast<std::size_t>(i)];
            const std::string diff = SlotDifference(module, pl, i);
            const bool holds = diff.empty() && !pl.Loses;
            const transfer::SlotVerdict& verdict = verified.Verdicts[static_cast<std::size_t>(i)];
            const std::string said = transfer::VerdictText(i + 1, verdict);
            const bool agrees = verdict.Result == transfer::SlotVerdict::Kind::Match;
            if (agrees != holds)
                findings.Note(holds ? "the verify agrees with a slot the module holds"
                                    : "the verify agrees only with a slot the module holds",
                              c,
                              std::string(when) + ": \"" + said + "\"" +
                                  (diff.empty() ? (pl.Loses ? " (the slot would lose data)" : "")
                                                : " but " + diff));
        }
    };
    checkVerify("after the write");
    if (corrupt) {
        const int i = static_cast<int>(Uniform(rng, 0, 3));
        c.Corrupt = i;
        const Image wouldPlace = Place(c.Module, AllSlots(p), p.state.ServoTrack, p.state.A1Switch);
        const Placed& pl = wouldPlace.Slots[static_cast<std::size_t>(i)];
        // The verify only reads: the one change is undone afterwards.
        const auto savedEntries = module.Directory();
        std::optional<std::pair<std::size_t, std::uint8_t>> savedByte;
        if (Chance(rng, 50)) {
            const std::size_t a = static_cast<std::size_t>(
                pl.Start + Uniform(rng, 0, static_cast<std::int64_t>(pl.Flash.size()) - 1));
            if (a < module.Flash().size()) {
                savedByte.emplace(a, module.Flash()[a]);
                module.Flash()[a] =
                    static_cast<std::uint8_t>(module.Flash()[a] == 0 ? 7 : module.Flash()[a] + 1);
            }
        } else {
            module.Directory()[static_cast<std::size_t>(i)].Length ^= 1;
        }
        checkVerify("with a changed module");
        if (savedByte) module.Flash()[savedByte->first] = savedByte->second;
        module.Directory() = savedEntries;
    }

    // The read of every slot returns what the module holds.
    for (int s = 1; s <= 4; ++s)
        p.state.Slots[s].Modified = false;  // nothing to ask before replacing
    for (int i = 0; i < 4; ++i) {
        const int s = i + 1;
        const ReadBack want = ReadOf(module, i);
        const transfer::TransferOutcome read = p.read->ReadSlots({s}, true);
        const std::string name(transfer::SlotName(s));
        if (want.Damaged) {
            if (read.Ok())
                findings.Note("a damaged read is reported", c, name + ": " + ReadText(read));
            continue;
        }
        if (!want.Terminated) continue;
        if (!read.Ok())
            findings.Note("a read of a whole slot reports success", c,
                          name + ": " + ReadText(read));
        const std::string diff = ReadDifference(p, want, s);
        if (!diff.empty())
            findings.Note("a read returns the module's slot", c,
                          name + " (" + EntryText(module.Directory()[static_cast<std::size_t>(i)]) +
                              "): " + diff);
    }
}

// ---------------------------------------------------------------------------------------
// Line faults: the same module, with one answer of one transfer bent on its way back (or the
// line dropped at one byte). Invariant: a transfer reports success only when its result is
// the module's (the write placed the image, the verify judged every slot right, the read
// returned what the module holds), and otherwise reports a failure that names a slot; a
// read fetches no more than the memory's worth of blocks and ends within its time-outs.

enum class Fault { Stray, Duplicate, Drop, ExtraBlock, Flood, Delay, Cut, Split, HangUp };
constexpr const char* FaultNames[] = {
    "stray bytes",         "a duplicated answer",    "a dropped answer",
    "an extra block",      "a flood of blocks",      "a delay",
    "an answer cut short", "an answer split in two", "a hang-up"};

struct LineFault {
    Fault Kind = Fault::Split;
    int Transfer = 0;     // 0 write, 1 verify, 2 read
    std::int64_t At = 0;  // the answer (or, for a hang-up, the byte sent) it hits
    bool Later = false;   // what it adds comes as a hand-over of its own
    int DelayMs = 0;
    Bytes Noise;    // stray bytes, or the contents of extra blocks
    int Count = 1;  // blocks of a flood
    std::string Describe() const {
        static constexpr const char* transfers[] = {"write", "verify", "read"};
        return std::string(FaultNames[static_cast<int>(Kind)]) + " in the " + transfers[Transfer] +
               " at " + (Kind == Fault::HangUp ? "byte " : "answer ") + std::to_string(At) +
               (Later ? ", a hand-over later" : "") +
               (Kind == Fault::Delay ? ", " + std::to_string(DelayMs) + " ms" : "");
    }
};

std::vector<transfer::test::Arrival> Bend(const LineFault& f, const Bytes& answer, Rng& rng) {
    using transfer::test::Arrival;
    const int later = f.Later ? 1 : 0;
    switch (f.Kind) {
        case Fault::Stray: {
            Bytes b = answer;
            const auto at = Uniform(rng, 0, static_cast<std::int64_t>(b.size()));
            if (f.Later) return {{b, 0}, {f.Noise, 0}};
            b.insert(b.begin() + at, f.Noise.begin(), f.Noise.end());
            return {{b, 0}};
        }
        case Fault::Duplicate:
            if (f.Later) return {{answer, 0}, {answer, 0}};
            {
                Bytes b = answer;
                b.insert(b.end(), answer.begin(), answer.end());
                return {{b, 0}};
            }
        case Fault::Drop:
            return {};
        case Fault::ExtraBlock:
        case Fault::Flood: {
            Bytes extra;
            for (int i = 0; i < f.Count; ++i) {
                extra.push_back(0xFF);
                extra.push_back(0x00);
                extra.insert(extra.end(), f.Noise.begin(), f.Noise.end());
            }
            if (f.Later) return {{answer, 0}, {extra, later}};
            Bytes b = answer;
            b.insert(b.end(), extra.begin(), extra.end());
            return {{b, 0}};
        }
        case Fault::Delay:
            return {{answer, f.DelayMs}};
        case Fault::Cut:
            return {{Bytes(answer.begin(),
                           answer.begin() +
                               Uniform(rng, 0, static_cast<std::int64_t>(answer.size()) - 1)),
                     0}};
        case Fault::Split: {
            const auto at = Uniform(rng, 0, static_cast<std::int64_t>(answer.size()));
            return {{Bytes(answer.begin(), answer.begin() + at), 0},
                    {Bytes(answer.begin() + at, answer.end()), 0}};
        }
        case Fault::HangUp:
            break;
    }
    return {{answer, 0}};
}

void RunLineCase(std::uint64_t seed, std::int64_t index, Findings& findings, long (&faulted)[2]) {
    Rng rng(seed * 0xD1B54A32D192ED03ULL + static_cast<std::uint64_t>(index));
    Case c;
    c.Seed = seed;
    c.Index = index;
    c.CasesVariable = "BRIO_MODEL_LINE_CASES";
    // Small modules, whole pages: the faults are the subject here.
    c.Module.Page = Block * Uniform(rng, 1, 4);
    c.Module.Memory = c.Module.Page * Uniform(rng, 4, 64);
    sim::Module module(ConfigOf(c.Module));
    Program p(module);
    const auto reply = p.link.Identify();
    if (!reply) {
        findings.Note("identify answered", c, "no identify reply");
        return;
    }
    p.state.MemorySize = static_cast<std::int32_t>(reply->MemorySize);
    p.state.PageSize = static_cast<std::int32_t>(reply->PageSize);
    p.state.ServoTrack.assign(static_cast<std::size_t>(c.Module.Memory / Block), 127);
    for (auto& t : p.state.ServoTrack)
        t = static_cast<std::uint8_t>(Uniform(rng, 1, 254));

    // Slots as the loaders leave them: sample values, markers, lengths.
    for (int s = 1; s <= 4; ++s) {
        core::SampleDesc_T& d = p.state.Slots[s];
        d.Used = true;
        if (Chance(rng, 20)) continue;  // empty
        const bool three = Chance(rng, 30);
        d.Loop = three || Chance(rng, 30);
        d.ThreePhase = three;
        d.Rate8k = Chance(rng, 30);
        d.Phase1Len = static_cast<std::int32_t>(Spread(rng, 1, c.Module.Memory / 3));
        d.Phase2Len = three ? static_cast<std::int32_t>(Uniform(rng, 0, 300)) : 0;
        d.Phase3Len = three ? static_cast<std::int32_t>(Uniform(rng, 0, 300)) : 0;
        Bytes data = SampleBytes(rng, d.Phase1Len);
        for (auto& b : data)
            b = b == 0 ? 1 : b == 255 ? 254 : b;
        if (three) {
            data.push_back(255);
            data.insert(data.end(), static_cast<std::size_t>(d.Phase2Len), 90);
            data.push_back(255);
            data.insert(data.end(), static_cast<std::size_t>(d.Phase3Len), 30);
        }
        data.push_back(0);
        d.TotalLen = static_cast<std::int32_t>(data.size());
        p.state.SampleData[s] = std::move(data);
    }
    c.Final = AllSlots(p);

    LineFault f;
    f.Kind = static_cast<Fault>(Uniform(rng, 0, 8));
    f.Transfer = static_cast<int>(Uniform(rng, 0, 2));
    // Within the transfer's answers (a write's bytes for a hang-up), mostly early ones.
    std::int64_t bytes = 0;
    for (const Slot& slot : c.Final)
        bytes += slot.TotalLen;
    f.At = f.Kind != Fault::HangUp ? Spread(rng, 1, 8 + bytes / Block) - 1
           : f.Transfer == 0       ? Uniform(rng, 1, bytes + 40)
                                   : Uniform(rng, 1, 16 + bytes / Block);
    f.Later = Chance(rng, 50);
    f.DelayMs = static_cast<int>(Spread(rng, 1, 6000));
    f.Noise = SampleBytes(rng, f.Kind == Fault::Stray ? Uniform(rng, 1, 8) : 256);
    f.Count = f.Kind == Fault::Flood ? static_cast<int>(Spread(rng, 2, 300)) : 1;
    c.ModeChanges.push_back("line: " + f.Describe());

    // The fault, armed for one transfer.
    std::int64_t answers = 0;
    auto arm = [&](int transfer) {
        answers = 0;
        p.port.HangUpAt = 0;
        p.port.Line = nullptr;
        if (transfer != f.Transfer) return;
        if (f.Kind == Fault::HangUp) {
            p.port.HangUpAt = p.port.Sent() + f.At;
            return;
        }
        p.port.Line = [&](const Bytes& answer) {
            if (answers++ == f.At) return Bend(f, answer, rng);
            return std::vector<transfer::test::Arrival>{{answer, 0}};
        };
    };
    // Between transfers the line is whole again, and the module is brought out of a slot it
    // was left inside as the next connect does it.
    auto settle = [&] {
        p.port.HangUpAt = 0;
        p.port.Line = nullptr;
        // What is still on its way arrives and is dropped.
        for (int i = 0; i < 8 && p.app.PendingCalls() > 0; ++i)
            p.app.ProcessMessages();
        p.link.DiscardQueued();
        p.link.EndPendingSlot();
        for (int i = 0; i < 8 && p.app.PendingCalls() > 0; ++i)
            p.app.ProcessMessages();
        p.link.DiscardQueued();
    };
    // How the faulted transfer ended, for the slice's summary.
    auto tally = [&](int transfer, bool success) {
        if (transfer == f.Transfer) ++faulted[success ? 1 : 0];
    };
    auto failureNamesASlot = [&](const char* what, const transfer::TransferOutcome& outcome,
                                 const std::string& text) {
        if (outcome.FailedSlot() == 0 && !outcome.LostData())
            findings.Note(std::string("a failed ") + what + " names the slot", c, text);
    };

    // The write.
    const Bytes flashBefore = module.Flash();
    const auto entriesBefore = module.Directory();
    const Image expected = Place(c.Module, c.Final, p.state.ServoTrack, false);
    arm(0);
    transfer::TransferOutcome written;
    platform::Dispatch([&] { written = p.write->Write(); });
    if (written.Ok()) {
        const std::string difference =
            ImageDifference(module, expected, flashBefore, entriesBefore);
        if (!difference.empty() || expected.Loses())
            findings.Note("a write reports success only when the module holds the image", c,
                          difference.empty() ? "slots lost by the plan" : difference);
    } else {
        failureNamesASlot("write", written, WriteText(written));
    }
    tally(0, written.Ok());
    settle();

    // The verify.
    arm(1);
    const Image wouldPlace = Place(c.Module, AllSlots(p), p.state.ServoTrack, false);
    transfer::VerifyOutcome verified;
    platform::Dispatch([&] { verified = p.verify->Verify(); });
    if (verified.Completed()) {
        for (int i = 0; i < 4; ++i) {
            const Placed& pl = wouldPlace.Slots[static_cast<std::size_t>(i)];
            const bool holds = SlotDifference(module, pl, i).empty() && !pl.Loses;
            const transfer::SlotVerdict& verdict = verified.Verdicts[static_cast<std::size_t>(i)];
            const std::string said = transfer::VerdictText(i + 1, verdict);
            const bool agrees = verdict.Result == transfer::SlotVerdict::Kind::Match;
            if (agrees != holds)
                findings.Note("a verify that runs to its end judges every slot right", c,
                              "\"" + said + "\"" + (holds ? " but the module holds it" : ""));
        }
    }
    tally(1, verified.AllMatch());
    settle();

    // The read of every slot.
    arm(2);
    for (int s = 1; s <= 4; ++s)
        p.state.Slots[s].Modified = false;
    const long requestsBefore = p.port.BlockRequests();
    const std::int64_t startMs = p.NowMs();
    transfer::TransferOutcome read;
    platform::Dispatch([&] { read = p.read->ReadAll(); });
    const long requests = p.port.BlockRequests() - requestsBefore;
    const std::int64_t memoryBlocks = (c.Module.Memory + Block - 1) / Block;
    if (requests > memoryBlocks + 3)
        findings.Note("a read fetches no more than the memory's worth of blocks", c,
                      std::to_string(requests) + " block requests");
    const std::int64_t bound =
        4 * (linklayer::CountedReplyTimeoutMs + linklayer::ModuleLink::QuietMs) +
        (requests + 4) * linklayer::ReplyTimeoutMs;
    if (p.NowMs() - startMs > bound)
        findings.Note("a read ends within its time-outs", c,
                      std::to_string(p.NowMs() - startMs) + " ms for " + std::to_string(requests) +
                          " block requests");
    for (int s = 1; s <= 4; ++s)
        if (p.state.SampleData[s].size() > static_cast<std::size_t>(c.Module.Memory) + 2 * Block)
            findings.Note("a read keeps no more than the memory", c,
                          std::string(transfer::SlotName(s)) + ": " +
                              std::to_string(p.state.SampleData[s].size()) + " bytes");
    if (read.Ok()) {
        for (int i = 0; i < 4; ++i) {
            const ReadBack want = ReadOf(module, i);
            const std::string name(transfer::SlotName(i + 1));
            if (want.Damaged)
                findings.Note("a read reports success only for what the module holds", c,
                              name + ": the module's read of it is damaged");
            else if (want.Terminated)
                if (const std::string diff = ReadDifference(p, want, i + 1); !diff.empty())
                    findings.Note("a read that reports success returns the module's slots", c,
                                  name + ": " + diff);
        }
    } else {
        failureNamesASlot("read", read, ReadText(read));
    }
    tally(2, read.Ok());
    // An answer split in two is no fault: everything succeeds as on a whole line.
    if (f.Kind == Fault::Split && !read.Ok() && !wouldPlace.Loses() && !expected.Loses())
        findings.Note("an answer split in two hand-overs is taken whole", c, ReadText(read));
}

std::int64_t EnvNumber(const char* name, std::int64_t fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtoll(v, nullptr, 10) : fallback;
}

// Each slice runs in parts of consecutive cases, each part a test of its own, so that the
// parts run side by side; together they are the whole slice.
constexpr int SliceParts = 4;

struct SliceRange {
    std::uint64_t Seed;
    std::int64_t First, End;  // the part's cases: [First, End)
    std::int64_t SliceFirst, SliceCases;
};

SliceRange PartOfSlice(const char* casesVariable, std::int64_t defaultCases, int part) {
    const auto seed = static_cast<std::uint64_t>(EnvNumber("BRIO_MODEL_SEED", 20240611));
    const std::int64_t first = EnvNumber("BRIO_MODEL_FIRST", 0);
    const std::int64_t cases = EnvNumber(casesVariable, defaultCases);
    return {seed, first + cases * part / SliceParts, first + cases * (part + 1) / SliceParts, first,
            cases};
}

void ReportFindings(const Findings& findings) {
    for (const auto& [invariant, f] : findings.ByInvariant)
        ADD_FAILURE() << invariant << ": " << f.Count << " case(s); smallest:\n  " << f.Text;
}

class ModelTest : public ::testing::TestWithParam<int> {};

TEST_P(ModelTest, RoundTripsAgreeWithTheModel) {
    const SliceRange r = PartOfSlice("BRIO_MODEL_CASES", 300, GetParam());
    Findings findings;
    const auto start = std::chrono::steady_clock::now();
    for (std::int64_t i = r.First; i < r.End; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        RunCase(r.Seed, i, findings);
        const double dt =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (std::getenv("BRIO_MODEL_TIMES") && dt > std::atof(std::getenv("BRIO_MODEL_TIMES")))
            std::printf("slow case %lld: %.2f s\n", (long long)i, dt);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("model: cases %" PRId64 " to %" PRId64 " of %" PRId64 " from %" PRId64
                ", seed %" PRIu64 ", %.2f s\n",
                r.First, r.End - 1, r.SliceCases, r.SliceFirst, r.Seed, seconds);
    ReportFindings(findings);
}

TEST_P(ModelTest, LineFaultsNeverPassAsSuccess) {
    const SliceRange r = PartOfSlice("BRIO_MODEL_LINE_CASES", 2000, GetParam());
    Findings findings;
    const auto start = std::chrono::steady_clock::now();
    long faulted[2] = {0, 0};  // faulted transfers that reported a failure, a success
    for (std::int64_t i = r.First; i < r.End; ++i)
        RunLineCase(r.Seed, i, findings, faulted);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf(
        "line faults: cases %" PRId64 " to %" PRId64 " of %" PRId64 " from %" PRId64
        ", seed %" PRIu64 ", %.2f s; the faulted transfer failed in %ld, succeeded in %ld\n",
        r.First, r.End - 1, r.SliceCases, r.SliceFirst, r.Seed, seconds, faulted[0], faulted[1]);
    ReportFindings(findings);
}

INSTANTIATE_TEST_SUITE_P(Part, ModelTest, ::testing::Range(0, SliceParts));

}  // namespace

#include "app/CliProgress.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "core/MessageTexts.h"
#include "core/SampleDesc.h"

namespace app {

namespace texts = core::texts;

namespace {

constexpr std::array<std::string_view, 4> WriteTexts = {texts::SchreibeA1, texts::SchreibeA2,
                                                        texts::SchreibeB1, texts::SchreibeB2};
constexpr std::array<std::string_view, 4> ReadTexts = {texts::LeseA1, texts::LeseA2, texts::LeseB1,
                                                       texts::LeseB2};
constexpr int BarWidth = 30;

int SlotOfStatus(const std::string& text) {
    for (std::size_t i = 0; i < 4; ++i)
        if (text == WriteTexts[i] || text == ReadTexts[i]) return static_cast<int>(i) + 1;
    return 0;
}

std::string Size(double bytes) {
    char text[32];
    if (bytes < 1024)
        std::snprintf(text, sizeof text, "%.0f B", bytes);
    else
        std::snprintf(text, sizeof text, "%.1f KiB", bytes / 1024);
    return text;
}

}  // namespace

CliProgress::CliProgress(platform::StatusBar& status, platform::Gauge& gauge, std::ostream& err,
                         bool terminal, PlanFunction plan, DoneFunction done)
    : status_(status),
      gauge_(gauge),
      err_(err),
      terminal_(terminal),
      plan_(std::move(plan)),
      done_(std::move(done)) {
    statusId_ = status_.Subscribe([this](platform::Control&) { StatusChanged(); });
    gaugeId_ = gauge_.Subscribe([this](platform::Control&) { GaugeChanged(); });
}

CliProgress::~CliProgress() {
    status_.Unsubscribe(statusId_);
    gauge_.Unsubscribe(gaugeId_);
}

void CliProgress::StatusChanged() {
    const int slot = SlotOfStatus(status_.SimpleText());
    if (slot == 0 || slot == slot_) return;
    Finish();
    slot_ = slot;
    current_ = plan_ ? plan_(slot) : SlotPlan{};
    start_ = std::chrono::steady_clock::now();
    if (terminal_) Draw(false);
}

void CliProgress::GaugeChanged() {
    if (slot_ != 0 && terminal_) Draw(false);
}

std::int64_t CliProgress::BytesNow() const {
    const int percent = gauge_.Progress();
    if (current_.WholeWrite)
        return std::clamp<std::int64_t>(current_.Total * percent / 100 - current_.Before, 0,
                                        std::max<std::int64_t>(current_.Bytes, 0));
    if (current_.Bytes < 0) return -1;
    return std::min<std::int64_t>(current_.Bytes * percent / 100, current_.Bytes);
}

void CliProgress::Draw(bool final) {
    std::int64_t bytes = final && done_ ? done_(slot_) : BytesNow();
    if (final && bytes < 0) bytes = 0;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const std::string rate =
        bytes >= 0 && seconds > 0 ? Size(static_cast<double>(bytes) / seconds) + "/s" : "";
    const std::string name = core::SlotNames[static_cast<std::size_t>(slot_ - 1)];
    // A slot that ended short (a failure) says so, and its bar shows how far it got.
    const bool shortEnd = final && current_.Bytes >= 0 && bytes < current_.Bytes;
    if (!terminal_) {
        err_ << name << ": " << Size(static_cast<double>(bytes)) << ", " << rate
             << (shortEnd ? ", nedokončeno" : "") << '\n';
        return;
    }
    int fraction = 0;
    if (final && !shortEnd)
        fraction = BarWidth;
    else if (final)
        fraction = current_.Bytes > 0 ? static_cast<int>(BarWidth * bytes / current_.Bytes) : 0;
    else if (current_.Bytes > 0 && bytes >= 0)
        fraction = static_cast<int>(BarWidth * bytes / current_.Bytes);
    else if (!current_.WholeWrite)
        fraction = BarWidth * gauge_.Progress() / 100;
    fraction = std::clamp(fraction, 0, BarWidth);
    err_ << '\r' << name << " [" << std::string(static_cast<std::size_t>(fraction), '#')
         << std::string(static_cast<std::size_t>(BarWidth - fraction), '.') << "] "
         << (bytes >= 0 ? Size(static_cast<double>(bytes)) : std::string("?")) << "  " << rate
         << (shortEnd ? "  nedokončeno" : "") << "\033[K";
    if (final) err_ << '\n';
    err_.flush();
}

void CliProgress::Finish() {
    if (slot_ == 0) return;
    Draw(true);
    slot_ = 0;
}

}  // namespace app

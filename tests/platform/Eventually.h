#pragma once
// For tests that wait on another thread: polls until the condition holds.

#include <chrono>
#include <thread>

namespace testsupport {

// Polls until the condition holds (at most 5 s); true if it did.
template <class Condition>
bool Eventually(Condition condition) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace testsupport

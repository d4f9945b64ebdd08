#pragma once
// Arrays indexed 1..N, as the slot numbers are everywhere in the program (1 = A1 .. 4 = B2).

#include <array>
#include <cassert>

namespace core {

template <typename T, int N>
class OneBased {
public:
    OneBased() = default;
    OneBased(std::array<T, N> items) : items_(std::move(items)) {}
    T& operator[](int i) {
        assert(i >= 1 && i <= N);
        return items_[static_cast<std::size_t>(i - 1)];
    }
    const T& operator[](int i) const {
        assert(i >= 1 && i <= N);
        return items_[static_cast<std::size_t>(i - 1)];
    }
    static constexpr int Size() { return N; }
    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::array<T, N> items_{};
};

}  // namespace core

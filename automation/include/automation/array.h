// Arrays with any lower and upper bounds in each dimension, as the run-time keeps them:
// possibly without bounds yet, ReDim and ReDim Preserve, value copy on assignment, and
// subscript-out-of-range (9) for every index outside the bounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <type_traits>
#include <utility>
#include <vector>

#include <automation/error.h>

namespace automation {

struct Bounds {
    std::int32_t lower = 0;
    std::int32_t upper = -1;
    bool operator==(const Bounds&) const = default;
};

namespace detail {
// The element count of the given bounds; raises 9 for an upper bound below lower - 1 and 7
// for a count beyond what an array may hold.
std::size_t elementCount(const std::vector<Bounds>& bounds);
}  // namespace detail

template <typename T>
class Array {
    static_assert(!std::is_same_v<T, bool>,
                  "std::vector<bool> has no element references; use Array<std::uint8_t>");

  public:
    // An array without bounds yet (UBound raises 9).
    Array() = default;
    // One dimension from lower to upper.
    Array(std::int32_t lower, std::int32_t upper) { ReDim({Bounds{lower, upper}}); }
    // Indexes 0 to values.size() - 1 (an empty vector gives 0 to -1: no elements).
    static Array fromVector(std::vector<T> values) {
        Array result;
        result.bounds_ = {Bounds{0, static_cast<std::int32_t>(values.size()) - 1}};
        result.items_ = std::move(values);
        return result;
    }

    // ReDim a(upper): bounds 0 to upper. ReDim a(l1 To u1, l2 To u2): one Bounds per
    // dimension. Every element starts with its default value. An upper bound below its lower
    // bound raises 9.
    void ReDim(std::int32_t upper) { ReDim({Bounds{0, upper}}); }
    void ReDim(std::initializer_list<Bounds> bounds) { ReDim(std::vector<Bounds>(bounds)); }
    void ReDim(std::vector<Bounds> bounds) {
        if (bounds.empty()) {
            raise(err::kSubscriptOutOfRange);
        }
        for (const Bounds& b : bounds) {
            if (b.upper < b.lower) {
                raise(err::kSubscriptOutOfRange);
            }
        }
        std::vector<T> items(detail::elementCount(bounds));
        bounds_ = std::move(bounds);
        items_ = std::move(items);
    }

    // ReDim Preserve: only the upper bound of the last dimension may change; elements within
    // the new bounds keep their values. Another change raises 9. Without bounds yet it is a
    // plain ReDim.
    void ReDimPreserve(std::int32_t upper) {
        ReDimPreserve({Bounds{bounds_.empty() ? 0 : bounds_.back().lower, upper}});
    }
    void ReDimPreserve(std::initializer_list<Bounds> bounds) {
        ReDimPreserve(std::vector<Bounds>(bounds));
    }
    void ReDimPreserve(std::vector<Bounds> bounds) {
        if (bounds_.empty()) {
            ReDim(std::move(bounds));
            return;
        }
        if (bounds.size() != bounds_.size() || bounds.back().lower != bounds_.back().lower ||
            bounds.back().upper < bounds.back().lower) {
            raise(err::kSubscriptOutOfRange);
        }
        for (std::size_t d = 0; d + 1 < bounds.size(); ++d) {
            if (bounds[d] != bounds_[d]) {
                raise(err::kSubscriptOutOfRange);
            }
        }
        // The last dimension varies slowest, so preserving is a resize of the storage.
        const std::size_t count = detail::elementCount(bounds);
        items_.resize(count);
        bounds_ = std::move(bounds);
    }

    // Erase: back to no bounds.
    void Erase() {
        bounds_.clear();
        items_.clear();
    }

    bool isDimensioned() const { return !bounds_.empty(); }
    std::int32_t dimensions() const { return static_cast<std::int32_t>(bounds_.size()); }
    // Bounds of dimension 1, 2 ...; raises 9 without bounds or for a dimension it lacks.
    std::int32_t LBound(std::int32_t dimension = 1) const { return boundsOf(dimension).lower; }
    std::int32_t UBound(std::int32_t dimension = 1) const { return boundsOf(dimension).upper; }
    std::size_t size() const { return items_.size(); }

    // a(i), a(i, j) ...: raises 9 for a wrong number of indexes or one outside its bounds.
    template <typename... Index>
    T& operator()(Index... index) {
        return items_[offset({static_cast<std::int64_t>(index)...})];
    }
    template <typename... Index>
    const T& operator()(Index... index) const {
        return items_[offset({static_cast<std::int64_t>(index)...})];
    }

    // Elements in storage order (the first index varies fastest).
    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

    // The elements of a one-dimensional array in index order.
    const std::vector<T>& values() const { return items_; }

    bool operator==(const Array&) const = default;

  private:
    const Bounds& boundsOf(std::int32_t dimension) const {
        if (dimension < 1 || dimension > dimensions()) {
            raise(err::kSubscriptOutOfRange);
        }
        return bounds_[static_cast<std::size_t>(dimension - 1)];
    }

    std::size_t offset(std::initializer_list<std::int64_t> index) const {
        if (index.size() != bounds_.size()) {
            raise(err::kSubscriptOutOfRange);
        }
        std::size_t result = 0;
        std::size_t stride = 1;
        auto b = bounds_.begin();
        for (std::int64_t i : index) {
            if (i < b->lower || i > b->upper) {
                raise(err::kSubscriptOutOfRange);
            }
            result += static_cast<std::size_t>(i - b->lower) * stride;
            stride *= static_cast<std::size_t>(std::int64_t{b->upper} - b->lower + 1);
            ++b;
        }
        return result;
    }

    std::vector<Bounds> bounds_;
    std::vector<T> items_;
};

}  // namespace automation

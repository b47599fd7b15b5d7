// Collection: the run-time's keyed list. 1-based, insertion order, an optional text key per
// item compared without regard to case; a duplicate key raises 457, a missing key 5 and a
// position outside 1 to Count 9.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <automation/error.h>
#include <automation/object.h>
#include <automation/strings.h>
#include <automation/variant.h>

namespace automation {

// Items of type T (Variant for the run-time's Collection; a typed pointer where the code
// knows what it holds). A position or key argument is a Variant: a number is a 1-based
// position, a text is a key; anything else raises 13.
template <typename T>
class KeyedCollection : public Object {
    struct Entry {
        std::optional<std::string> key;  // folded
        T item;
    };

  public:
    // Adds item with an optional key, at the end, or before / after the item that before or
    // after names (give at most one; both raise 5). A key already present raises 457.
    void Add(T item, std::optional<std::string> key = std::nullopt, const Variant& before = {},
             const Variant& after = {}) {
        if (!before.isEmpty() && !after.isEmpty()) {
            raise(err::kInvalidProcedureCall);
        }
        std::optional<std::string> folded;
        if (key) {
            folded = foldKey(*key);
            if (index_.count(*folded) != 0) {
                raise(err::kDuplicateKey);
            }
        }
        std::size_t at = items_.size();
        if (!before.isEmpty()) {
            at = locate(before);
        } else if (!after.isEmpty()) {
            at = locate(after) + 1;
        }
        items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at),
                      Entry{std::move(folded), std::move(item)});
        // Appending moves no other item: only the new key needs its place.
        if (at + 1 == items_.size()) {
            if (items_[at].key) {
                index_.emplace(*items_[at].key, at);
            }
        } else {
            reindex();
        }
    }

    // The item at a 1-based position or under a key.
    T& Item(const Variant& indexOrKey) { return items_[locate(indexOrKey)].item; }
    const T& Item(const Variant& indexOrKey) const { return items_[locate(indexOrKey)].item; }
    T& operator()(const Variant& indexOrKey) { return Item(indexOrKey); }
    const T& operator()(const Variant& indexOrKey) const { return Item(indexOrKey); }

    void Remove(const Variant& indexOrKey) {
        const std::size_t at = locate(indexOrKey);
        if (at + 1 == items_.size()) {
            if (items_[at].key) {
                index_.erase(*items_[at].key);
            }
            items_.pop_back();
            return;
        }
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(at));
        reindex();
    }
    void Clear() {
        items_.clear();
        index_.clear();
    }

    std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
    // Whether a key is present (without raising).
    bool Exists(std::string_view key) const { return index_.count(foldKey(key)) != 0; }
    // The item under a key, or null when none is (without raising): one look for Exists and
    // Item together.
    T* Find(std::string_view key) {
        const auto found = index_.find(foldKey(key));
        return found == index_.end() ? nullptr : &items_[found->second].item;
    }

    // For Each: the items in order. Adding or removing during the walk is not allowed.
    template <bool Const>
    class Iterator {
        using Base = std::conditional_t<Const, typename std::vector<Entry>::const_iterator,
                                        typename std::vector<Entry>::iterator>;
        using Item = std::conditional_t<Const, const T, T>;

      public:
        explicit Iterator(Base it) : it_(it) {}
        Item& operator*() const { return it_->item; }
        Item* operator->() const { return &it_->item; }
        Iterator& operator++() {
            ++it_;
            return *this;
        }
        bool operator==(const Iterator&) const = default;

      private:
        Base it_;
    };
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;
    iterator begin() { return iterator(items_.begin()); }
    iterator end() { return iterator(items_.end()); }
    const_iterator begin() const { return const_iterator(items_.begin()); }
    const_iterator end() const { return const_iterator(items_.end()); }

  private:
    static std::string foldKey(std::string_view key) { return LCase(key); }

    std::size_t locate(const Variant& indexOrKey) const {
        if (indexOrKey.isString()) {
            auto found = index_.find(foldKey(indexOrKey.toString()));
            if (found == index_.end()) {
                raise(err::kInvalidProcedureCall);
            }
            return found->second;
        }
        if (!indexOrKey.isNumber()) {
            raise(err::kTypeMismatch);
        }
        const std::int32_t position = indexOrKey.toLong();
        if (position < 1 || position > Count()) {
            raise(err::kSubscriptOutOfRange);
        }
        return static_cast<std::size_t>(position - 1);
    }

    void reindex() {
        index_.clear();
        for (std::size_t i = 0; i < items_.size(); ++i) {
            if (items_[i].key) {
                index_.emplace(*items_[i].key, i);
            }
        }
    }

    std::vector<Entry> items_;
    std::unordered_map<std::string, std::size_t> index_;
};

using Collection = KeyedCollection<Variant>;

}  // namespace automation

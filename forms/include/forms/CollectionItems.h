// The 1-based keyed collections of the list, tab, toolbar and image controls (ColumnHeaders,
// ListItems, ListSubItems, Tabs, Buttons, ListImages). An item knows its Index and Key.
// Errors by number, as the pages' handlers test them: 35600 index out of bounds, 35601 element not
// found (no such key), 35602 key not unique, 35603 invalid key (a key that is a number).
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <automation/error.h>
#include <automation/variant.h>

namespace forms {

namespace ccerr {
inline constexpr std::int32_t kIndexOutOfBounds = 35600;
inline constexpr std::int32_t kElementNotFound = 35601;
inline constexpr std::int32_t kKeyNotUnique = 35602;
inline constexpr std::int32_t kInvalidKey = 35603;
}  // namespace ccerr

class CollectionItem : public virtual automation::Object {
  public:
    std::int32_t Index() const { return index_; }
    const std::string& Key() const { return key_; }
    const automation::Variant& Tag() const { return tag_; }
    void Tag(automation::Variant value) { tag_ = std::move(value); }

  private:
    template <typename T>
    friend class CollectionItems;
    std::int32_t index_ = 0;
    std::string key_;
    automation::Variant tag_;
};

template <typename T>
class CollectionItems {
  public:
    std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }

    // By 1-based index or by key (exact).
    T& Item(const automation::Variant& indexOrKey) const { return *items_[locate(indexOrKey)]; }
    T& operator()(const automation::Variant& indexOrKey) const { return Item(indexOrKey); }
    std::shared_ptr<T> itemPtr(const automation::Variant& indexOrKey) const {
        return items_[locate(indexOrKey)];
    }
    bool hasKey(const std::string& key) const { return findKey(key) >= 0; }

    void Remove(const automation::Variant& indexOrKey) {
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(locate(indexOrKey)));
        renumber();
    }
    void Clear() { items_.clear(); }

    // Reorders the items (stable) and numbers them anew.
    template <typename Less>
    void reorder(Less less) {
        std::stable_sort(items_.begin(), items_.end(),
                         [&](const auto& a, const auto& b) { return less(*a, *b); });
        renumber();
    }

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

  protected:
    // Inserts item at 1-based index (1 to Count + 1; none: at the end) under key.
    T& insert(std::optional<std::int32_t> index, const std::string& key, std::shared_ptr<T> item) {
        const std::int32_t at = index.value_or(Count() + 1);
        if (at < 1 || at > Count() + 1) {
            automation::raise(ccerr::kIndexOutOfBounds);
        }
        if (!key.empty()) {
            if (isNumber(key)) {
                automation::raise(ccerr::kInvalidKey);
            }
            if (findKey(key) >= 0) {
                automation::raise(ccerr::kKeyNotUnique);
            }
        }
        item->key_ = key;
        items_.insert(items_.begin() + (at - 1), item);
        renumber();
        return *item;
    }

  private:
    static bool isNumber(const std::string& key) {
        return !key.empty() &&
               std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
    }
    std::ptrdiff_t findKey(const std::string& key) const {
        for (std::size_t i = 0; i < items_.size(); ++i) {
            if (items_[i]->key_ == key) {
                return static_cast<std::ptrdiff_t>(i);
            }
        }
        return -1;
    }
    std::size_t locate(const automation::Variant& indexOrKey) const {
        if (indexOrKey.isString()) {
            const std::ptrdiff_t found = findKey(indexOrKey.toString());
            if (found < 0 || indexOrKey.toString().empty()) {
                automation::raise(ccerr::kElementNotFound);
            }
            return static_cast<std::size_t>(found);
        }
        const std::int32_t index = indexOrKey.toLong();
        if (index < 1 || index > Count()) {
            automation::raise(ccerr::kIndexOutOfBounds);
        }
        return static_cast<std::size_t>(index - 1);
    }
    void renumber() {
        for (std::size_t i = 0; i < items_.size(); ++i) {
            items_[i]->index_ = static_cast<std::int32_t>(i + 1);
        }
    }

    std::vector<std::shared_ptr<T>> items_;
};

}  // namespace forms

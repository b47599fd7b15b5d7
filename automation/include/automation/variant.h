// Variant: a value of any of the run-time's types, with its conversions and comparison rules.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include <automation/array.h>
#include <automation/dates.h>
#include <automation/object.h>

namespace automation {

// The run-time's type codes (as VarType gives them).
enum class VarType : std::int32_t {
    Empty = 0,
    Null = 1,
    Integer = 2,  // 16-bit
    Long = 3,     // 32-bit
    Single = 4,
    Double = 5,
    Date = 7,
    String = 8,
    Object = 9,
    Boolean = 11,
    Variant = 12,  // element type of a variant array
    Byte = 17,
    Array = 8192,  // added to the element type: a variant array is Array + Variant
};

class Variant;
using VariantArray = Array<Variant>;

struct NullValue {
    bool operator==(const NullValue&) const = default;
};

class Variant {
  public:
    Variant() = default;  // Empty
    static Variant null() { return Variant(NullValue{}); }

    Variant(NullValue) : value_(NullValue{}) {}
    Variant(bool v) : value_(v) {}
    Variant(std::uint8_t v) : value_(v) {}
    Variant(std::int16_t v) : value_(v) {}
    Variant(std::int32_t v) : value_(v) {}
    // Other whole-number types (sizes, counts, 64-bit values) are held as Long; a value out of
    // its range raises 6.
    template <typename T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> &&
             !std::is_same_v<T, std::uint8_t> && !std::is_same_v<T, std::int16_t> &&
             !std::is_same_v<T, std::int32_t>) Variant(T v)
        : value_(checkedLong(v)) {}
    Variant(float v) : value_(v) {}
    Variant(double v) : value_(v) {}
    Variant(Date v) : value_(v) {}
    Variant(std::string v) : value_(std::move(v)) {}
    Variant(std::string_view v) : value_(std::string(v)) {}
    Variant(const char* v) : value_(std::string(v)) {}
    Variant(ObjectPtr v) : value_(std::move(v)) {}
    template <typename T, typename = std::enable_if_t<std::is_base_of_v<Object, T>>>
    Variant(std::shared_ptr<T> v) : value_(ObjectPtr(std::move(v))) {}
    Variant(VariantArray v);
    // An array of another element type becomes a variant array with the same bounds.
    template <typename T>
    Variant(const Array<T>& v) : Variant(toVariantArray(v)) {}

    VarType type() const;
    bool isEmpty() const { return std::holds_alternative<std::monostate>(value_); }
    bool isNull() const { return std::holds_alternative<NullValue>(value_); }
    bool isObject() const { return std::holds_alternative<ObjectPtr>(value_); }
    bool isArray() const { return std::holds_alternative<ArrayBox>(value_); }
    bool isString() const { return std::holds_alternative<std::string>(value_); }
    // Byte, Integer, Long, Single, Double or Boolean (not Date, not a numeric text).
    bool isNumber() const;

    // Conversions with the run-time's rules (see numbers.h: CBool, CByte, CInt, CLng, CSng,
    // CDbl, CDate, CStr): 13 when the value does not convert, 6 when it is out of range, 94
    // for Null.
    bool toBool() const;
    std::uint8_t toByte() const;
    std::int16_t toInteger() const;
    std::int32_t toLong() const;
    float toSingle() const;
    double toDouble() const;
    Date toDate() const;
    std::string toString() const;

    // The object; Nothing for an object variant holding none; 13 for any other type except
    // Empty, which gives Nothing.
    ObjectPtr toObject() const;
    template <typename I>
    std::shared_ptr<I> toObjectAs() const {
        return castObject<I>(toObject());
    }
    // The array; 13 when the variant holds none.
    const VariantArray& array() const;
    VariantArray& array();

    // A variant array, copied by value with the variant.
    class ArrayBox {
      public:
        explicit ArrayBox(VariantArray array);
        ArrayBox(const ArrayBox& other);
        ArrayBox(ArrayBox&&) noexcept;
        ArrayBox& operator=(const ArrayBox& other);
        ArrayBox& operator=(ArrayBox&&) noexcept;
        ~ArrayBox();
        VariantArray& get() { return *array_; }
        const VariantArray& get() const { return *array_; }

      private:
        std::unique_ptr<VariantArray> array_;
    };

    // The held value itself (std::monostate for Empty).
    using Value = std::variant<std::monostate, NullValue, bool, std::uint8_t, std::int16_t,
                               std::int32_t, float, double, Date, std::string, ObjectPtr, ArrayBox>;
    const Value& value() const { return value_; }

  private:
    template <typename T>
    static VariantArray toVariantArray(const Array<T>& v);
    template <typename T>
    static std::int32_t checkedLong(T v) {
        if (!std::in_range<std::int32_t>(v)) {
            raise(err::kOverflow);
        }
        return static_cast<std::int32_t>(v);
    }

  private:
    Value value_;
};

// Equality and order with the run-time's rules for two variants: numbers (Boolean, Date and
// Empty as numbers) compare by value; texts compare binary (or, with CompareMode::Text,
// without regard to case); Empty equals "" and 0; a number is less than a text; Null and
// objects compare unequal to everything. Comparing an array raises 13.
enum class CompareMode { Binary, Text };
// -1, 0 or 1; Null gives 1 unless both are Null (0).
int compareVariants(const Variant& a, const Variant& b, CompareMode mode = CompareMode::Binary);
bool operator==(const Variant& a, const Variant& b);

// The run-time's type name of a value ("Empty", "Null", "Integer", "Long", "Single",
// "Double", "Date", "String", "Boolean", "Byte", "Object", "Nothing", "Variant()").
std::string TypeName(const Variant& value);
inline VarType VarTypeOf(const Variant& value) {
    return value.type();
}
inline bool IsEmpty(const Variant& value) {
    return value.isEmpty();
}
inline bool IsNull(const Variant& value) {
    return value.isNull();
}
inline bool IsObject(const Variant& value) {
    return value.isObject();
}
inline bool IsArray(const Variant& value) {
    return value.isArray();
}

template <typename T>
VariantArray Variant::toVariantArray(const Array<T>& v) {
    VariantArray result;
    if (!v.isDimensioned()) {
        return result;
    }
    std::vector<Bounds> bounds;
    for (std::int32_t d = 1; d <= v.dimensions(); ++d) {
        bounds.push_back(Bounds{v.LBound(d), v.UBound(d)});
    }
    if (v.size() == 0) {
        return VariantArray::fromVector({});
    }
    result.ReDim(bounds);
    auto out = result.begin();
    for (const T& item : v) {
        *out++ = Variant(item);
    }
    return result;
}

}  // namespace automation

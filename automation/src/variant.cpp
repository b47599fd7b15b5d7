#include <automation/variant.h>

#include <automation/error.h>
#include <automation/locale.h>
#include <automation/numbers.h>
#include <automation/strings.h>

#include <cfloat>
#include <cmath>

#include "number_text.h"

namespace automation {

Variant::ArrayBox::ArrayBox(VariantArray array)
    : array_(std::make_unique<VariantArray>(std::move(array))) {}
// Copies the array itself, so a write to an element through one Variant leaves its copy unchanged.
// The source must still hold an array: a box that was moved from has a null pointer, and may only
// be assigned to or destroyed.
Variant::ArrayBox::ArrayBox(const ArrayBox& other)
    : array_(std::make_unique<VariantArray>(*other.array_)) {}
// The defaulted members stand here, where VariantArray is complete, because unique_ptr needs the
// whole type to delete it.
Variant::ArrayBox::ArrayBox(ArrayBox&&) noexcept = default;
Variant::ArrayBox& Variant::ArrayBox::operator=(const ArrayBox& other) {
    if (this != &other) {
        // The new array is complete before the old one is released, so a throw while copying
        // leaves this box as it was. The self check only saves a needless copy.
        array_ = std::make_unique<VariantArray>(*other.array_);
    }
    return *this;
}
Variant::ArrayBox& Variant::ArrayBox::operator=(ArrayBox&&) noexcept = default;
Variant::ArrayBox::~ArrayBox() = default;

Variant::Variant(VariantArray v) : value_(ArrayBox(std::move(v))) {}

namespace {

// Joins lambdas into one visitor, and overload resolution picks the one for the stored
// alternative. Give each arithmetic alternative its own lambda: without the int16_t one, for
// instance, the value would promote to int and be treated as a Long, with no compile error.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Whole numbers from doubles: half to even, then the target's range or 6.
double roundHalfEven(double value) {
    const double floor = std::floor(value);
    const double diff = value - floor;
    if (diff > 0.5) {
        return floor + 1.0;
    }
    if (diff < 0.5) {
        return floor;
    }
    // An exact half goes to the even neighbour: 2.5 has floor 2 and stays 2, 3.5 has floor 3 and
    // becomes 4, and -2.5 has floor -3 and becomes -2.
    return std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1.0;
}

double wholeInRange(double value, double lowest, double highest) {
    // NaN compares false with both limits, so it would pass the range check below and reach an
    // integer cast that is undefined for it.
    if (std::isnan(value)) {
        raise(err::kOverflow);
    }
    const double rounded = roundHalfEven(value);
    // The check follows the rounding, so the rounded value decides: for a Byte 255.4 becomes 255
    // and passes, while 255.5 becomes 256 and overflows. Infinities fail here too.
    if (rounded < lowest || rounded > highest) {
        raise(err::kOverflow);
    }
    return rounded + 0.0;  // no negative zero
}

// The two words are tried before the number, in any case and with outer blanks ignored. Other text
// must parse as a number in the user's locale, and any value but zero is true.
bool textToBool(const std::string& text) {
    const std::string trimmed = Trim(text);
    if (StrComp(trimmed, "True", CompareMode::Text) == 0) {
        return true;
    }
    if (StrComp(trimmed, "False", CompareMode::Text) == 0) {
        return false;
    }
    const auto number = detail::parseLocaleNumber(text, *detail::sharedUserLocale());
    if (!number) {
        raise(err::kTypeMismatch);
    }
    return *number != 0.0;
}

}  // namespace

VarType Variant::type() const {
    return std::visit(
        Overloaded{
            [](std::monostate) { return VarType::Empty; },
            [](NullValue) { return VarType::Null; },
            [](bool) { return VarType::Boolean; },
            [](std::uint8_t) { return VarType::Byte; },
            [](std::int16_t) { return VarType::Integer; },
            [](std::int32_t) { return VarType::Long; },
            [](float) { return VarType::Single; },
            [](double) { return VarType::Double; },
            [](Date) { return VarType::Date; },
            [](const std::string&) { return VarType::String; },
            [](const ObjectPtr&) { return VarType::Object; },
            [](const ArrayBox&) {
                // No case label in this file names this sum, so arrays land in the default branch
                // of the switches on type().
                return static_cast<VarType>(static_cast<std::int32_t>(VarType::Array) +
                                            static_cast<std::int32_t>(VarType::Variant));
            },
        },
        value_);
}

bool Variant::isNumber() const {
    switch (type()) {
        case VarType::Byte:
        case VarType::Integer:
        case VarType::Long:
        case VarType::Single:
        case VarType::Double:
        case VarType::Boolean:
            return true;
        default:
            return false;
    }
}

// True counts as -1 and Empty as 0. The lambdas that only raise state their return type because
// std::visit needs the same one from each; it would otherwise be deduced as void.
double Variant::toDouble() const {
    return std::visit(Overloaded{
                          [](std::monostate) { return 0.0; },
                          [](NullValue) -> double { raise(err::kInvalidUseOfNull); },
                          [](bool v) { return v ? -1.0 : 0.0; },
                          [](std::uint8_t v) { return static_cast<double>(v); },
                          [](std::int16_t v) { return static_cast<double>(v); },
                          [](std::int32_t v) { return static_cast<double>(v); },
                          [](float v) { return double{v}; },
                          [](double v) { return v; },
                          [](Date v) { return v.serial(); },
                          [](const std::string& v) {
                              const auto number =
                                  detail::parseLocaleNumber(v, *detail::sharedUserLocale());
                              if (!number) {
                                  raise(err::kTypeMismatch);
                              }
                              return *number;
                          },
                          [](const ObjectPtr&) -> double { raise(err::kTypeMismatch); },
                          [](const ArrayBox&) -> double { raise(err::kTypeMismatch); },
                      },
                      value_);
}

bool Variant::toBool() const {
    if (const auto* text = std::get_if<std::string>(&value_)) {
        return textToBool(*text);
    }
    return toDouble() != 0.0;
}

std::uint8_t Variant::toByte() const {
    return static_cast<std::uint8_t>(wholeInRange(toDouble(), 0.0, 255.0));
}

std::int16_t Variant::toInteger() const {
    return static_cast<std::int16_t>(wholeInRange(toDouble(), -32768.0, 32767.0));
}

std::int32_t Variant::toLong() const {
    return static_cast<std::int32_t>(wholeInRange(toDouble(), -2147483648.0, 2147483647.0));
}

float Variant::toSingle() const {
    const double value = toDouble();
    // Only finite values can overflow; an infinity or NaN passes through to the cast as it is.
    if (std::isfinite(value) && std::fabs(value) > static_cast<double>(FLT_MAX)) {
        // Values that round to FLT_MAX still convert.
        if (std::isinf(static_cast<float>(value))) {
            raise(err::kOverflow);
        }
    }
    return static_cast<float>(value);
}

Date Variant::toDate() const {
    if (const auto* date = std::get_if<Date>(&value_)) {
        return *date;
    }
    // Text is read as a date and not as a serial number. The numeric path below turns Empty into
    // serial 0, which is 30 December 1899.
    if (const auto* text = std::get_if<std::string>(&value_)) {
        return parseDate(*text);
    }
    const double serial = toDouble();
    if (!isDateSerialInRange(serial)) {
        raise(err::kOverflow);
    }
    return Date(serial);
}

std::string Variant::toString() const {
    return std::visit(Overloaded{
                          [](std::monostate) { return std::string(); },
                          [](NullValue) -> std::string { raise(err::kInvalidUseOfNull); },
                          [](bool v) { return std::string(v ? "True" : "False"); },
                          [](std::uint8_t v) { return std::to_string(v); },
                          [](std::int16_t v) { return std::to_string(v); },
                          [](std::int32_t v) { return std::to_string(v); },
                          [](float v) {
                              // A Single is widened to double first, so it gets 7 digits where a
                              // Double gets 15; more would show digits that come from the
                              // widening.
                              return detail::generalText(
                                  double{v}, 7, detail::sharedUserLocale()->decimalSeparator);
                          },
                          [](double v) {
                              return detail::generalText(
                                  v, 15, detail::sharedUserLocale()->decimalSeparator);
                          },
                          [](Date v) { return dateText(v); },
                          [](const std::string& v) { return v; },
                          [](const ObjectPtr&) -> std::string { raise(err::kTypeMismatch); },
                          [](const ArrayBox&) -> std::string { raise(err::kTypeMismatch); },
                      },
                      value_);
}

ObjectPtr Variant::toObject() const {
    if (const auto* object = std::get_if<ObjectPtr>(&value_)) {
        return *object;
    }
    // Empty reads as no object, while Null falls through to the type mismatch.
    if (isEmpty()) {
        return nullptr;
    }
    raise(err::kTypeMismatch);
}

// The reference points into this Variant's own array, so do not keep it after the Variant is
// assigned to or destroyed.
const VariantArray& Variant::array() const {
    if (const auto* box = std::get_if<ArrayBox>(&value_)) {
        return box->get();
    }
    raise(err::kTypeMismatch);
}

VariantArray& Variant::array() {
    if (auto* box = std::get_if<ArrayBox>(&value_)) {
        return box->get();
    }
    raise(err::kTypeMismatch);
}

namespace {

enum class Kind { Empty, Null, Number, Text, Object, Array };

Kind kindOf(const Variant& v) {
    switch (v.type()) {
        case VarType::Empty:
            return Kind::Empty;
        case VarType::Null:
            return Kind::Null;
        case VarType::String:
            return Kind::Text;
        case VarType::Object:
            return Kind::Object;
        default:
            // Dates and Booleans fall in with the numbers, so a date compares by its serial and
            // True as -1.
            return v.isArray() ? Kind::Array : Kind::Number;
    }
}

int sign(double d) {
    return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

}  // namespace

// The order of the checks matters: an array raises even against Null, and Null is settled before a
// conversion could raise on it. For Null and objects a result of 1 means only "not equal", so it
// gives no order to sort by.
int compareVariants(const Variant& a, const Variant& b, CompareMode mode) {
    Kind ka = kindOf(a);
    Kind kb = kindOf(b);
    if (ka == Kind::Array || kb == Kind::Array) {
        raise(err::kTypeMismatch);
    }
    if (ka == Kind::Null || kb == Kind::Null) {
        return ka == kb ? 0 : 1;
    }
    if (ka == Kind::Object || kb == Kind::Object) {
        // toObject() raises when the other side is a number or text. Empty yields a null pointer,
        // and the kind check keeps it from equalling an object variable that holds none.
        return a.toObject() == b.toObject() && ka == kb ? 0 : 1;
    }
    // Empty takes the other side's kind: "" against a text, 0 against a number.
    if (ka == Kind::Empty) {
        // With Empty on both sides this makes the first a number and the next step the second, so
        // they compare as 0 and 0.
        ka = kb == Kind::Text ? Kind::Text : Kind::Number;
    }
    if (kb == Kind::Empty) {
        kb = ka == Kind::Text ? Kind::Text : Kind::Number;
    }
    if (ka == Kind::Number && kb == Kind::Number) {
        return sign(a.toDouble() - b.toDouble());
    }
    if (ka == Kind::Text && kb == Kind::Text) {
        return StrComp(a.toString(), b.toString(), mode);
    }
    // The text is not parsed here: 5 against "5" gives -1.
    return ka == Kind::Number ? -1 : 1;  // a number is less than a text
}

// Null equals nothing, not even another Null, although compareVariants returns 0 for two of them.
bool operator==(const Variant& a, const Variant& b) {
    if (a.isNull() || b.isNull()) {
        return false;
    }
    return compareVariants(a, b) == 0;
}

std::string TypeName(const Variant& value) {
    switch (value.type()) {
        case VarType::Empty:
            return "Empty";
        case VarType::Null:
            return "Null";
        case VarType::Integer:
            return "Integer";
        case VarType::Long:
            return "Long";
        case VarType::Single:
            return "Single";
        case VarType::Double:
            return "Double";
        case VarType::Date:
            return "Date";
        case VarType::String:
            return "String";
        case VarType::Object:
            return value.toObject() ? "Object" : "Nothing";
        case VarType::Boolean:
            return "Boolean";
        case VarType::Byte:
            return "Byte";
        default:
            return "Variant()";
    }
}

}  // namespace automation

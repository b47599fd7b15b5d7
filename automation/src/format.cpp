/*
 * Turns a value and a picture pattern into text, with separators from the user's locale. Format
 * deals with Empty, Null and an empty pattern first, then decides from the pattern alone whether
 * it describes a date or a number, and requireSupported raises for pictures outside the
 * implemented set before any text is built. For numbers, one section is parsed into items, the
 * value is rounded as decimal text, and a walk over the items places the digits. Dates are split
 * into parts once and written while the pattern is scanned from left to right.
 */
#include <automation/numbers.h>

#include <automation/error.h>
#include <automation/locale.h>
#include <automation/strings.h>

#include <cmath>
#include <vector>

#include "date_parts.h"
#include "number_text.h"

namespace automation {

namespace {

// The sections of a pattern, split at ";" outside quotes and escapes.
std::vector<std::string> splitSections(std::string_view pattern) {
    // Starting with one empty section means sections[0] exists even for an empty pattern; "0;;z"
    // gives "0", "" and "z".
    std::vector<std::string> sections(1);
    bool quoted = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (c == '\\' && !quoted && i + 1 < pattern.size()) {
            // Backslashes and quotes stay in the section, because parseNumberSection interprets
            // them again; here they only keep a ";" from splitting.
            sections.back() += c;
            ++i;
            sections.back() += pattern[i];
            continue;
        } else if (c == ';' && !quoted) {
            sections.emplace_back();
            continue;
        }
        sections.back() += c;
    }
    return sections;
}

// Whether the pattern is one of dates and times: date letters and no digit placeholders.
bool isDatePattern(std::string_view pattern) {
    bool quoted = false;
    bool dateLetter = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (quoted) {
            continue;
        } else if (c == '\\') {
            ++i;
        } else if (c == '0' || c == '#') {
            // One digit placeholder settles the question whatever letters stand around it: "0 d"
            // is a number pattern with a literal d.
            return false;
        } else {
            // Setting bit 0x20 folds ASCII capitals to small letters, so D (0x44) matches d
            // (0x64).
            switch (c | 0x20) {
                case 'd':
                case 'm':
                case 'y':
                case 'h':
                case 'n':
                case 's':
                    dateLetter = true;
                    break;
                default:
                    break;
            }
        }
    }
    return dateLetter;
}

// The run-time's named formats; none is implemented here.
constexpr std::string_view kNamedFormats[] = {
    "general number", "currency",   "fixed",       "standard",     "percent",   "scientific",
    "yes/no",         "true/false", "on/off",      "general date", "long date", "medium date",
    "short date",     "long time",  "medium time", "short time",
};

// Raises 5 for a pattern this Format does not implement, so no caller gets plausible but
// wrong text.
void requireSupported(std::string_view pattern, bool datePattern) {
    const auto unsupported = [&] {
        raise(err::kInvalidProcedureCall, "Format",
              "Format pattern \"" + std::string(pattern) + "\" is not supported");
    };
    const std::string lower = LCase(pattern);
    for (std::string_view named : kNamedFormats) {
        // Only a pattern that equals a name as a whole is refused here; any other text goes on to
        // the letter checks below.
        if (lower == named) {
            unsupported();
        }
    }
    // Calls check(i) for every position outside quotes and escapes.
    const auto scan = [&](const auto& check) {
        for (std::size_t i = 0; i < lower.size(); ++i) {
            if (lower[i] == '"') {
                const std::size_t end = lower.find('"', i + 1);
                // Stops on the closing quote, which the loop's own increment then passes; an
                // unclosed quote ends the scan.
                i = end == std::string::npos ? lower.size() : end;
            } else if (lower[i] == '\\') {
                ++i;
            } else {
                check(i);
            }
        }
    };
    bool digits = false;
    // This needs a full pass of its own, since a placeholder may come after the letter it affects:
    // in "c 0" the c is plain text.
    scan([&](std::size_t i) { digits = digits || lower[i] == '0' || lower[i] == '#'; });
    scan([&](std::size_t i) {
        const char c = lower[i];
        const char next = i + 1 < lower.size() ? lower[i + 1] : '\0';
        if (!datePattern && c == 'e' && (next == '+' || next == '-')) {
            unsupported();  // exponent
        }
        if (!digits && (c == 'q' || c == 'w' || c == 'c')) {
            unsupported();  // quarter, weekday, week of year, general date
        }
        // compare cuts its range at the end of the string, so a shorter rest simply fails to
        // match. Five d's pass, and formatDate writes them as the short date.
        if (lower.compare(i, 5, "ttttt") == 0 || lower.compare(i, 6, "dddddd") == 0) {
            unsupported();  // the system's time and long date
        }
    });
}

// One element of a number section.
struct Item {
    // placeholder has a meaning only for Digit and text only for Literal; a Point carries neither,
    // as its text comes from the locale.
    enum Kind { Digit, Point, Literal } kind;
    char placeholder = 0;  // '0' or '#'
    std::string text;      // literal
};

// What formatNumber must know before it writes the first item. "#,##0.0#%" gives four integer
// placeholders, one integer zero, two decimals, grouping and percent. decimals equals the number
// of Digit items after the Point, and formatNumber relies on that when it indexes the fraction.
struct NumberSection {
    std::vector<Item> items;
    int integerPlaceholders = 0;
    int integerZeros = 0;
    int decimals = 0;
    bool grouping = false;
    bool percent = false;
};

// Reads one section from left to right and keeps the items in pattern order. Only the first "."
// becomes a Point; a later one ends up as a literal.
NumberSection parseNumberSection(std::string_view section) {
    NumberSection result;
    bool afterPoint = false;
    bool seenDigit = false;
    bool pendingComma = false;
    for (std::size_t i = 0; i < section.size(); ++i) {
        const char c = section[i];
        if (c == '0' || c == '#') {
            if (pendingComma && !afterPoint) {
                result.grouping = true;
            }
            pendingComma = false;
            result.items.push_back(Item{Item::Digit, c, {}});
            seenDigit = true;
            if (afterPoint) {
                ++result.decimals;
            } else {
                ++result.integerPlaceholders;
                result.integerZeros += c == '0' ? 1 : 0;
            }
        } else if (c == '.' && !afterPoint) {
            pendingComma = false;
            afterPoint = true;
            result.items.push_back(Item{Item::Point, 0, {}});
        } else if (c == ',') {
            // A comma produces no item. It is remembered only after a placeholder, and becomes
            // grouping when another placeholder follows before the point, as in "#,##0".
            pendingComma = seenDigit;
        } else if (c == '"') {
            const std::size_t end = section.find('"', i + 1);
            const std::size_t stop = end == std::string_view::npos ? section.size() : end;
            result.items.push_back(
                Item{Item::Literal, 0, std::string(section.substr(i + 1, stop - i - 1))});
            i = stop;
        } else if (c == '\\' && i + 1 < section.size()) {
            // Escape a whole UTF-8 character.
            std::size_t len = 1;
            // UTF-8 continuation bytes have the bit form 10xxxxxx, so a two-byte character such as
            // "é" becomes one literal.
            while (i + 1 + len < section.size() &&
                   (static_cast<unsigned char>(section[i + 1 + len]) & 0xC0) == 0x80) {
                ++len;
            }
            result.items.push_back(Item{Item::Literal, 0, std::string(section.substr(i + 1, len))});
            i += len;
        } else {
            if (c == '%') {
                // The sign scales the value and is also written as a literal. A quoted or escaped
                // "%" never gets here and stays mere text.
                result.percent = true;
            }
            result.items.push_back(Item{Item::Literal, 0, std::string(1, c)});
        }
    }
    return result;
}

// |value| rounded to decimals places with halves away from zero, on its decimal digits:
// the whole digits (no leading zeros) and exactly decimals fraction digits.
void roundedDigits(double value, int significantDigits, int decimals, std::string& whole,
                   std::string& fraction) {
    // The sign is dropped here and left to the caller. Working on decimal digits avoids binary
    // noise: 1234.565 to two places has the digits 1234565 and exponent 4, so six are kept and the
    // following 5 rounds them up to 123457.
    const detail::DecimalDigits d = detail::decimalDigits(std::fabs(value), significantDigits);
    // All digits up to the last kept place: value = 0.digits * 10^exponent.
    std::string digits;
    const long keep = static_cast<long>(d.exponent) + decimals;  // digits before the cut
    if (d.digits.empty() || keep < 0) {
        // With keep below zero even the first digit lies beyond the place that decides the
        // rounding, so the result is zero: 0.0004 to two places has exponent -3 and keep -1.
        digits.assign(static_cast<std::size_t>(std::max<long>(keep, 0)), '0');
    } else {
        digits = d.digits.substr(
            0, static_cast<std::size_t>(std::min<long>(keep, static_cast<long>(d.digits.size()))));
        digits.resize(static_cast<std::size_t>(keep), '0');
        if (static_cast<std::size_t>(keep) < d.digits.size() &&
            d.digits[static_cast<std::size_t>(keep)] >= '5') {
            // Carry the half away from zero.
            std::size_t i = digits.size();
            // Nines turn to zero until a digit can take the carry. For 9.99 to one place, "99"
            // becomes "00" and then "100", which splits into 10 and 0.
            while (i > 0 && digits[i - 1] == '9') {
                digits[--i] = '0';
            }
            if (i == 0) {
                // Also reached when no digit was kept: 0.006 to two places has keep 0, and its 6
                // rounds up to a lone "1", the later .01.
                digits.insert(digits.begin(), '1');
            } else {
                ++digits[i - 1];
            }
        }
    }
    // digits holds the value times 10^decimals as a whole number.
    if (digits.size() < static_cast<std::size_t>(decimals) + 1) {
        // At least one digit must stand before the fraction, or the subtractions below would wrap
        // around. 0.05 to two places goes from "5" to "005".
        digits.insert(0, static_cast<std::size_t>(decimals) + 1 - digits.size(), '0');
    }
    whole = digits.substr(0, digits.size() - static_cast<std::size_t>(decimals));
    fraction = digits.substr(digits.size() - static_cast<std::size_t>(decimals));
    const std::size_t firstNonZero = whole.find_first_not_of('0');
    // whole is empty for values below 1; formatNumber adds the zeros that the pattern asks for.
    whole = firstNonZero == std::string::npos ? std::string() : whole.substr(firstNonZero);
}

// A separator goes before each digit that has a multiple of three digits left, itself included,
// except the first: "1234567" is split before the 2 and the 5.
std::string groupThousands(const std::string& digits, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            out += separator;
        }
        out += digits[i];
    }
    return out;
}

// Formats one number in three steps: choose the section, round to its decimals, then walk its
// items and fill in the digits.
std::string formatNumber(double value, int significantDigits, std::string_view pattern) {
    const std::vector<std::string> sections = splitSections(pattern);
    std::size_t chosen = 0;
    bool showSign = value < 0;
    // A negative section brings its own sign or brackets, so no "-" is added. If it is empty, as
    // in "0;;z", the first section is used with the "-".
    if (value < 0 && sections.size() >= 2 && !sections[1].empty()) {
        chosen = 1;
        showSign = false;
    } else if (value == 0 && sections.size() >= 3 && !sections[2].empty()) {
        chosen = 2;
    }
    const NumberSection section = parseNumberSection(sections[chosen]);
    // One copy serves the whole call, so a locale change in between cannot mix two sets of
    // separators.
    const LocaleSettings locale = userLocale();
    const double scaled = section.percent ? value * 100.0 : value;

    std::string whole;
    std::string fraction;
    roundedDigits(scaled, significantDigits, section.decimals, whole, fraction);
    if (whole.size() < static_cast<std::size_t>(section.integerZeros)) {
        // The zeros are added before grouping, so they are grouped too: 12 under "0,000" becomes
        // "0012" and then "0,012".
        whole.insert(0, static_cast<std::size_t>(section.integerZeros) - whole.size(), '0');
    }
    // Trailing optional places that are zero are left out.
    std::size_t fractionShown = fraction.size();
    {
        std::vector<char> fractionPlaceholders;
        bool afterPoint = false;
        for (const Item& item : section.items) {
            if (item.kind == Item::Point) {
                afterPoint = true;
            } else if (item.kind == Item::Digit && afterPoint) {
                fractionPlaceholders.push_back(item.placeholder);
            }
        }
        // 1.5 under "0.0#" has the fraction "50"; the last place is optional and zero, so only "5"
        // is shown. The point itself stays, so 2 under "0.##" gives "2.".
        while (fractionShown > 0 && fractionPlaceholders[fractionShown - 1] == '#' &&
               fraction[fractionShown - 1] == '0') {
            --fractionShown;
        }
    }

    std::string out = showSign ? "-" : "";
    const std::string groupedWhole =
        section.grouping ? groupThousands(whole, locale.thousandsSeparator) : whole;
    // Whole digits fill the placeholders from the right; the first placeholder takes any
    // digits beyond them (with grouping the whole part is written there at once).
    int integerSeen = 0;
    std::size_t fractionIndex = 0;
    bool afterPoint = false;
    for (const Item& item : section.items) {
        switch (item.kind) {
            case Item::Literal:
                out += item.text;
                break;
            case Item::Point:
                afterPoint = true;
                out += locale.decimalSeparator;
                break;
            case Item::Digit:
                if (afterPoint) {
                    if (fractionIndex < fractionShown) {
                        out += fraction[fractionIndex];
                    }
                    ++fractionIndex;
                } else if (section.grouping) {
                    if (integerSeen++ == 0) {
                        out += groupedWhole;
                    }
                } else {
                    // fromRight is how many integer placeholders are still to come. For 12345
                    // under "0-00" the first one takes "123" and the others "4" and "5", giving
                    // "123-45".
                    const int fromRight = section.integerPlaceholders - 1 - integerSeen++;
                    const auto size = static_cast<int>(whole.size());
                    if (fromRight == section.integerPlaceholders - 1 &&
                        size > section.integerPlaceholders) {
                        out += whole.substr(0, static_cast<std::size_t>(size - fromRight));
                    } else if (fromRight < size) {
                        out += whole[static_cast<std::size_t>(size - 1 - fromRight)];
                    }
                }
                break;
        }
    }
    // A pattern without digit placeholders before the point still shows the whole part.
    if (section.integerPlaceholders == 0 && !whole.empty()) {
        // Goes before the point and after any sign: -12.5 under ".00" is "-.50" so far and becomes
        // "-12.50".
        const std::size_t point = out.find(locale.decimalSeparator);
        out.insert(point == std::string::npos ? out.size() : point, whole);
    }
    return out;
}

std::string twoDigits(std::int32_t v) {
    return (v < 10 ? "0" : "") + std::to_string(v);
}

std::string dateSeparator() {
    // The loop's reference to a member of the returned temporary keeps the whole settings object
    // alive. For "dd.MM.yyyy" the result is ".".
    for (char c : userLocale().shortDateFormat) {
        if (c != 'd' && c != 'M' && c != 'y') {
            return std::string(1, c);
        }
    }
    return "/";
}

// Walks the pattern by runs of one letter, ignoring case, and each branch advances i itself.
// Sections do not apply to dates, so a ";" is copied as text.
std::string formatDate(Date date, std::string_view pattern) {
    const detail::DateParts p = detail::splitDate(date);
    std::string out;
    bool lastWasHour = false;
    // A 12-hour clock when the pattern carries an AM/PM marker.
    const std::string lower = LCase(pattern);
    const bool twelveHour =
        lower.find("am/pm") != std::string::npos || lower.find("a/p") != std::string::npos;
    for (std::size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        const char l = static_cast<char>(c | 0x20);
        std::size_t run = 1;
        if ((l >= 'a' && l <= 'z') && c != '"' && c != '\\') {
            while (i + run < pattern.size() && (pattern[i + run] | 0x20) == l) {
                ++run;
            }
        }
        // Must come before the switch, which would read the m of the marker as a month. The text
        // is cut from the pattern, so it keeps the case written there.
        if (lower.compare(i, 5, "am/pm") == 0) {
            out += p.hour < 12 ? pattern.substr(i, 2) : pattern.substr(i + 3, 2);
            i += 5;
            continue;
        }
        if (lower.compare(i, 3, "a/p") == 0) {
            out += p.hour < 12 ? pattern.substr(i, 1) : pattern.substr(i + 2, 1);
            i += 3;
            continue;
        }
        // Hours 0 and 12 both read 12 on a 12-hour clock, and 13 reads 1.
        const std::int32_t hour12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
        const std::int32_t hour = twelveHour ? hour12 : p.hour;
        bool isHour = false;
        switch (l) {
            case 'd':
                if (run == 1) {
                    out += std::to_string(p.day);
                } else if (run == 2) {
                    out += twoDigits(p.day);
                } else if (run == 3) {
                    out += std::string_view(detail::weekdayName(p.weekday)).substr(0, 3);
                } else if (run == 4) {
                    out += detail::weekdayName(p.weekday);
                } else {
                    out += shortDateText(date);
                }
                break;
            case 'm':
                // One or two m's after an hour are minutes, so "hh:mm" shows the time; three or
                // more still name the month.
                if (lastWasHour && run <= 2) {
                    out += run == 1 ? std::to_string(p.minute) : twoDigits(p.minute);
                } else if (run == 1) {
                    out += std::to_string(p.month);
                } else if (run == 2) {
                    out += twoDigits(p.month);
                } else if (run == 3) {
                    out += std::string_view(detail::monthName(p.month)).substr(0, 3);
                } else {
                    out += detail::monthName(p.month);
                }
                break;
            case 'y':
                if (run == 1) {
                    out += std::to_string(p.dayOfYear);
                } else if (run <= 3) {
                    out += twoDigits(p.year % 100);
                } else {
                    out += std::to_string(p.year);
                }
                break;
            case 'h':
                out += run == 1 ? std::to_string(hour) : twoDigits(hour);
                isHour = true;
                break;
            case 'n':
                out += run == 1 ? std::to_string(p.minute) : twoDigits(p.minute);
                break;
            case 's':
                out += run == 1 ? std::to_string(p.second) : twoDigits(p.second);
                break;
            default:
                if (c == '"') {
                    const std::size_t end = pattern.find('"', i + 1);
                    const std::size_t stop = end == std::string_view::npos ? pattern.size() : end;
                    out += pattern.substr(i + 1, stop - i - 1);
                    i = stop + 1;
                    continue;
                }
                if (c == '\\' && i + 1 < pattern.size()) {
                    // Only one byte is copied here; the remaining bytes of a longer character
                    // follow as literals in later rounds.
                    out += pattern[i + 1];
                    i += 2;
                    continue;
                }
                if (c == '/') {
                    out += dateSeparator();
                } else {
                    out += c;
                }
                i += 1;
                continue;
        }
        if (l != ' ' && l != ':') {
            // Literals and AM/PM markers have already continued the loop, so only a field letter
            // changes this. In "hh:mm mm" the first mm is minutes and the second is the month.
            lastWasHour = isHour;
        }
        i += run;
    }
    return out;
}

}  // namespace

// Empty and Null return before the pattern is checked, so an unsupported pattern raises only for
// other values.
std::string Format(const Variant& value, std::string_view pattern) {
    if (value.isEmpty()) {
        return {};
    }
    if (value.isNull()) {
        const std::vector<std::string> sections = splitSections(pattern);
        return sections.size() >= 4 ? sections[3] : std::string();
    }
    if (pattern.empty()) {
        return CStr(value);
    }
    const bool datePattern = isDatePattern(pattern);
    requireSupported(pattern, datePattern);
    if (value.isString()) {
        const std::string text = value.toString();
        // Text that reads as a date is parsed directly. Numeric text goes on to the conversions
        // below, and any other text comes back unchanged.
        if (datePattern && isDateText(text)) {
            return formatDate(parseDate(text), pattern);
        }
        if (!IsNumeric(value)) {
            return text;
        }
    }
    if (datePattern) {
        return formatDate(CDate(value), pattern);
    }
    // A Single holds about seven reliable decimal digits. Widened to double, 0.1 reads
    // 0.100000001490116, and cutting at seven digits brings back 0.1.
    const int significant = value.type() == VarType::Single ? 7 : 15;
    return formatNumber(CDbl(value), significant, pattern);
}

}  // namespace automation

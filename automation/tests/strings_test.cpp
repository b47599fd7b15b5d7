/*
 * Checks the library's string functions, from cutting and searching to case mapping and code-page
 * conversion. Positions start at 1 and count characters, so the inputs mix in multi-byte UTF-8
 * letters and malformed bytes, where a byte count would give a different answer. Only the
 * code-page test installs a locale, and the lines after each ScopedLocale there depend on it.
 */
#include <automation/error.h>
#include <automation/locale.h>
#include <automation/strings.h>
#include <gtest/gtest.h>

#include "test_support.h"

#include <cctype>
#include <functional>
#include <string>
#include <vector>

namespace automation {
namespace {

using testing::errorOf;

TEST(Strings, CountAndCutCharactersNotBytes) {
    // The text is seven bytes long, as ö and ß take two each, so 5 can only come from counting
    // characters.
    EXPECT_EQ(Len("Größe"), 5);
    EXPECT_EQ(Left("Größe", 3), "Grö");
    EXPECT_EQ(Right("Größe", 3), "öße");
    EXPECT_EQ(Mid("Größe", 3, 2), "öß");
    EXPECT_EQ(Mid("Größe", 3), "öße");
    EXPECT_EQ(Mid("abc", 5), "");
    EXPECT_EQ(Left("abc", 10), "abc");
    EXPECT_EQ(Right("abc", 10), "abc");
    // A malformed or cut-off sequence counts as one character and is kept as it is.
    EXPECT_EQ(Len("a\xC3"), 2);
    EXPECT_EQ(Len("\xE2\x82"), 2);
    EXPECT_EQ(Left("\xFF\xFEz", 2), "\xFF\xFE");
}

TEST(Strings, ArgumentsOutOfRangeRaiseFive) {
    // Several arguments lie one step past the allowed range: Split takes -1 and 0 as limits in the
    // tests below, so -2 is the first one refused, and 0xD800 is a surrogate, not a character.
    const std::function<void()> calls[] = {
        [] { Left("a", -1); },
        [] { Right("a", -1); },
        [] { Mid("a", 0); },
        [] { Mid("a", 1, -1); },
        [] { Space(-1); },
        [] { String(2, ""); },
        [] { InStr(0, "a", "a"); },
        [] { InStrRev("a", "a", 0); },
        [] { Replace("a", "a", "b", 0); },
        [] { Split("a", ",", -2); },
        [] { Chr(256); },
        [] { Chr(-1); },
        [] { ChrW(0xD800); },
        [] { Asc(""); },
    };
    for (const auto& call : calls) {
        EXPECT_EQ(errorOf(call), err::kInvalidProcedureCall);
    }
}

TEST(Strings, SearchBinaryAndText) {
    EXPECT_EQ(InStr("abcabc", "c"), 3);
    EXPECT_EQ(InStr(4, "abcabc", "c"), 6);
    EXPECT_EQ(InStr("abc", "C"), 0);
    EXPECT_EQ(InStr(1, "ABC", "b", CompareMode::Text), 2);
    EXPECT_EQ(InStr("Größe", "e"), 5);
    EXPECT_EQ(InStr(4, "abc", ""), 4);
    EXPECT_EQ(InStr(5, "abc", ""), 0);
    EXPECT_EQ(InStr(9, "abc", "a"), 0);
    EXPECT_EQ(InStrRev("abcabc", "b"), 5);
    // The start bounds the match from the right: the b at 5 lies beyond 4, so the one at 2 is
    // found.
    EXPECT_EQ(InStrRev("abcabc", "b", 4), 2);
    EXPECT_EQ(InStrRev("abc", "x"), 0);
    EXPECT_EQ(InStrRev("ÄBÄ", "ä", -1, CompareMode::Text), 3);
}

TEST(Strings, CompareAndCase) {
    EXPECT_EQ(StrComp("a", "B"), 1);
    EXPECT_EQ(StrComp("a", "B", CompareMode::Text), -1);
    EXPECT_EQ(StrComp("Äpfel", "äPFEL", CompareMode::Text), 0);
    EXPECT_EQ(StrComp("", ""), 0);
    EXPECT_EQ(UCase("straße é ÿ ł ж"), "STRAßE É Ÿ Ł Ж");
    EXPECT_EQ(LCase("ÀÉÎ ΣΩ Ё"), "àéî σω ё");
}

TEST(Strings, ReplaceSplitAndJoin) {
    EXPECT_EQ(Replace("a.b.c", ".", ","), "a,b,c");
    EXPECT_EQ(Replace("aaa", "a", "b", 2), "bb");  // the result starts at start
    EXPECT_EQ(Replace("aaa", "a", "b", 1, 2), "bba");
    EXPECT_EQ(Replace("Hello", "L", "x", 1, -1, CompareMode::Text), "Hexxo");
    EXPECT_EQ(Replace("abc", "", "x"), "abc");
    EXPECT_EQ(Replace("abc", "b", "x", 4), "");

    const Array<std::string> none = Split("", ",");
    EXPECT_EQ(none.LBound(), 0);
    EXPECT_EQ(none.UBound(), -1);
    EXPECT_EQ(none.size(), 0u);

    struct Case {
        const char* text;
        const char* delimiter;
        int limit;
        std::vector<std::string> parts;
    };
    // The limit is the greatest number of parts: with 2, the last part keeps its delimiter as
    // "b,c"; -1 sets no limit and 0 gives no parts.
    const Case cases[] = {
        {"a,b,,c", ",", -1, {"a", "b", "", "c"}},
        {"a,b,c", ",", 2, {"a", "b,c"}},
        {"a,b", ",", 0, {}},
        {"abc", "", -1, {"abc"}},
        {",", ",", -1, {"", ""}},
        {"1 und 2 UND 3", " und ", -1, {"1", "2 UND 3"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Split(c.text, c.delimiter, c.limit).values(), c.parts) << c.text;
    }
    EXPECT_EQ(Split("1 und 2 UND 3", " UND ", -1, CompareMode::Text).size(), 3u);
    EXPECT_EQ(Join(Split("a,b,c", ","), ";"), "a;b;c");
    EXPECT_EQ(Join(Array<std::string>()), "");
}

// Searches run on bytes where that is exact; these are the texts where bytes and characters
// part: malformed bytes (each one character, read as U+FFFD), several-byte characters before
// a match, case folding outside ASCII, overlapping matches and delimiters at either end.
TEST(Strings, SearchCountsCharactersWhateverTheBytes) {
    const std::string replacement = "\xEF\xBF\xBD";  // U+FFFD
    // The literal is split because a hex escape swallows the hex digits after it, and b is one.
    // The stray byte reads as U+FFFD, so it matches the three-byte replacement at position 2.
    EXPECT_EQ(InStr("a\xFF"
                    "b",
                    replacement),
              2);
    EXPECT_EQ(InStr("\xFF"
                    "ab",
                    "b"),
              3);
    EXPECT_EQ(InStr("\xE2\x82"
                    "x",
                    "x"),
              3);  // a truncated sequence is two characters
    EXPECT_EQ(InStr("éé", "é", CompareMode::Text), 1);
    EXPECT_EQ(InStr(2, "ÉéX", "x", CompareMode::Text), 3);
    EXPECT_EQ(InStr(3, "ÄÖ", ""), 3);
    EXPECT_EQ(InStr(4, "ÄÖ", ""), 0);
    EXPECT_EQ(InStrRev("aaaa", "aa"), 3);
    EXPECT_EQ(InStrRev("äbä", "ä", 2), 1);
    EXPECT_EQ(InStrRev("äbä", "ä", 3), 3);
    // The text is three bytes but two characters, so start 3 is already past the end and nothing
    // is found.
    EXPECT_EQ(InStrRev("äb", "b", 3), 0);
    EXPECT_EQ(InStrRev("x\xFFy\xFF", replacement), 4);

    EXPECT_EQ(StrComp("\xFF", replacement), 0);
    EXPECT_EQ(StrComp("ab", "abc"), -1);
    EXPECT_EQ(StrComp("é", "z"), 1);  // code point order
    // The stray byte compares as U+FFFD, which is below U+10000, although as a byte 0xFF is above
    // 0xF0.
    EXPECT_EQ(StrComp("\xFF", "\xF0\x90\x80\x80"), -1);
    EXPECT_EQ(StrComp("ΣΑ", "σα", CompareMode::Text), 0);

    EXPECT_EQ(Replace("aaaa", "aa", "b"), "bb");
    EXPECT_EQ(Replace("aaa", "aa", "b"), "ba");
    EXPECT_EQ(Replace("ää", "x", "y", 3), "");
    EXPECT_EQ(Replace("ää", "x", "y", 2), "ä");
    EXPECT_EQ(Replace("x\xFFy", replacement, "?"), "x?y");
    EXPECT_EQ(Replace("ÄaÄa", "ä", "-", 2, 1, CompareMode::Text), "a-a");
    EXPECT_EQ(Replace("a,b,c,d", ",", ";", 1, 0), "a,b,c,d");

    struct Case {
        std::string text;
        std::string delimiter;
        int limit;
        CompareMode mode;
        std::vector<std::string> parts;
    };
    // The bytes 0xFF and 0xFE both read as U+FFFD, so one delimiter splits at both; a part that
    // holds a stray byte keeps it unchanged.
    const Case cases[] = {
        {",a,", ",", -1, CompareMode::Binary, {"", "a", ""}},
        {"aaa", "aa", -1, CompareMode::Binary, {"", "a"}},
        {"a,b,c", ",", 1, CompareMode::Binary, {"a,b,c"}},
        {"äXöxü", "x", -1, CompareMode::Text, {"ä", "ö", "ü"}},
        {"äXöxü", "x", 2, CompareMode::Text, {"ä", "öxü"}},
        {"1\xFF"
         "2\xFE"
         "3",
         replacement,
         -1,
         CompareMode::Binary,
         {"1", "2", "3"}},
        {"a\xFF,b", ",", -1, CompareMode::Binary, {"a\xFF", "b"}},
        {"ÄÖ", "ö", -1, CompareMode::Text, {"Ä", ""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Split(c.text, c.delimiter, c.limit, c.mode).values(), c.parts) << c.text;
    }
}

// Text compares match lower-cased bytes in place, which holds only while lower-casing keeps
// each character's byte length.
TEST(Strings, CaseMappingKeepsByteLength) {
    for (std::int32_t c = 0; c < 0x3000; ++c) {
        // ChrW raises an error for surrogates, as tested above with 0xD800, and that would end the
        // loop.
        if (c >= 0xD800 && c <= 0xDFFF) {
            continue;
        }
        const std::string one = ChrW(c);
        // Turning the three-byte Kelvin sign U+212A into a one-byte k would fail here, as it would
        // shift the match positions after it.
        ASSERT_EQ(LCase(one).size(), one.size()) << c;
        ASSERT_EQ(UCase(one).size(), one.size()) << c;
        if (c < 0x80) {  // ASCII is mapped apart from the rest: as the C locale maps it
            ASSERT_EQ(LCase(one), std::string(1, static_cast<char>(std::tolower(c)))) << c;
            ASSERT_EQ(UCase(one), std::string(1, static_cast<char>(std::toupper(c)))) << c;
        }
    }
}

TEST(Strings, TrimOnlyBlanks) {
    EXPECT_EQ(Trim("  a b \t"), "a b \t");
    EXPECT_EQ(LTrim("  a "), "a ");
    EXPECT_EQ(RTrim("  a "), "  a");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(Space(3), "   ");
    EXPECT_EQ(String(3, "éx"), "ééé");
}

TEST(Strings, CodePageCharactersAndFixedFields) {
    ScopedLocale western(LocaleSettings::english());
    EXPECT_EQ(Chr(65), "A");
    EXPECT_EQ(Chr(233), "é");
    EXPECT_EQ(Chr(128), "€");
    EXPECT_EQ(Asc("€uro"), 128);
    // A character without a place in the code page becomes a question mark, while AscW and ChrW
    // below work on code points.
    EXPECT_EQ(Asc("ж"), '?');
    EXPECT_EQ(AscW("€"), 0x20AC);
    EXPECT_EQ(ChrW(0x436), "ж");
    EXPECT_EQ(toCodePage("Größe ж"),
              "Gr\xF6\xDF"
              "e ?");
    EXPECT_EQ(fromCodePage("Gr\xF6\xDF"
                           "e"),
              "Größe");
    // The width counts code-page bytes: the five of "Größe" get three blanks, and a longer text is
    // cut to the width.
    EXPECT_EQ(toFixedField("Größe", 8),
              "Gr\xF6\xDF"
              "e   ");
    EXPECT_EQ(toFixedField("abcdef", 3), "abc");
    // The length is passed because the literal ends in zero bytes, at which a plain C string would
    // stop; the padding blank and zeros are dropped.
    EXPECT_EQ(fromFixedField(std::string("Gr\xF6\xDF"
                                         "e \0\0",
                                         8)),
              "Größe");

    // This locale takes over while western is still in scope, and the same calls now use another
    // code page, where 0xB3 is ł. The d is written \x64 because a bare d would join the escape
    // before it.
    ScopedLocale polish(LocaleSettings::fromName("pl_PL.UTF-8"));
    EXPECT_EQ(toCodePage("łódź"), "\xB3\xF3\x64\x9F");
    EXPECT_EQ(fromCodePage("\xB3"), "ł");
}

}  // namespace
}  // namespace automation

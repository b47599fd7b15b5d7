/*
 * Tests the host's shared services: recording and raising errors, looking up translated texts,
 * writing and reading numbers, tidying paths, and keeping values in a registry store. Problems are
 * often read back from the one error reporter the tests share. Since it lives on between tests,
 * the fixtures clear it first, and tests that give it a log file take the file away again. Files
 * come from temporary folders; the registry folder is named through an environment variable that
 * is set before a key is opened.
 */
#include <sys/stat.h>

#include <cerrno>
#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <automation/error.h>
#include <automation/locale.h>

#include "host/ErrorReporter.h"
#include "host/FormatService.h"
#include "host/HostErrors.h"
#include "host/LanguageService.h"
#include "host/RegistryAccess.h"
#include "test_support.h"

namespace host {
namespace {

using testing::errorNumberOf;
using testing::readFile;
using testing::TempFolder;
using testing::writeFile;

// The high bit is set, so the number is written unsigned and converted: as a signed 32-bit value
// it is -2147179520, while the log prints it as 0x8004A400.
constexpr std::int32_t kMeasurementSaveFailed = static_cast<std::int32_t>(0x8004A400u);

class ErrorReporterTest : public ::testing::Test {
  protected:
    // Clears the pending host error as well as the log, because raising number 0 passes on
    // whatever is pending, even from an earlier test.
    void SetUp() override {
        errorReporter().Clear();
        automation::clearPendingHostError();
    }
};

TEST_F(ErrorReporterTest, RaiseErrorFailsWithTheNumberAndRecordsIt) {
    try {
        errorReporter().RaiseError("Halvex", kMeasurementSaveFailed, "OvantHalvexTest.CMeasurement",
                                   4, {"ER kVp Avg"});
        FAIL() << "returned";
    } catch (const automation::HostError& error) {
        EXPECT_EQ(error.number(), kMeasurementSaveFailed);
        EXPECT_EQ(error.category(), "Halvex");
        EXPECT_EQ(error.severity(), 4);
        EXPECT_EQ(error.source(), "OvantHalvexTest.CMeasurement");
    }
    const auto entries = errorReporter().Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].raised);
    EXPECT_NE(errorReporter().Text().find(
                  "raised  0x8004A400  [Halvex]  severity 4  OvantHalvexTest.CMeasurement"),
              std::string::npos)
        << errorReporter().Text();
}

TEST_F(ErrorReporterTest, NumberZeroPassesThePendingErrorOn) {
    // A member's handler meets its own host error and passes it on to its caller.
    const auto member = [] {
        // Catches, decides by the number and raises again. Number 0 throws the pending error once
        // more, so the empty texts and the severity 1 given here are not used: the caller still
        // sees severity 4 and the first source.
        try {
            errorReporter().RaiseError("Halvex", kMeasurementSaveFailed,
                                       "OvantHalvexTest.CMeasurement", 4);
        } catch (const automation::Error& error) {
            if (error.number() == kMeasurementSaveFailed) {
                errorReporter().RaiseError("", 0, "", 1);
            }
        }
    };
    try {
        member();
        FAIL() << "returned";
    } catch (const automation::HostError& error) {
        EXPECT_EQ(error.number(), kMeasurementSaveFailed);
        EXPECT_EQ(error.source(), "OvantHalvexTest.CMeasurement");
        EXPECT_EQ(error.severity(), 4);
    }
    // Passing on records nothing new.
    EXPECT_EQ(errorReporter().Entries().size(), 1u);
}

// An error in words leaves out the number and source RaiseError put before its arguments,
// also behind the places it was passed on through; a text that only looks like one stays.
TEST(ErrorWords, LeaveOutTheNumberAndSourceWhereverTheyStand) {
    // Text in front of the prefix is kept, so the case without words of its own ends in "(test ID
    // 300): " with the colon and space. "Error 53" is nothing but a prefix and leaves no words; in
    // "Error handling" no number follows, so nothing is cut.
    const std::pair<const char*, const char*> cases[] = {
        {"Error 0x8004A233 in OvantHalvex.CHalvexPlugIn: the plug-in offers no test 250",
         "the plug-in offers no test 250"},
        {"t.xml: test element 1 (test ID 250): Error 0x8004A233 in OvantHalvex.CHalvexPlugIn: the "
         "plug-in offers no test 250",
         "t.xml: test element 1 (test ID 250): the plug-in offers no test 250"},
        {"t.xml: test element 3 (test ID 300): Error 0x8004A233 in OvantFake.CFakePlugIn",
         "t.xml: test element 3 (test ID 300): "},
        {"Error 53", ""},
        {"t.xml: Error handling: words", "t.xml: Error handling: words"},
        {"plain words", "plain words"},
    };
    for (const auto& [description, words] : cases) {
        EXPECT_EQ(errorWords(description), words) << description;
    }
}

// Relies on SetUp having cleared the pending error. Number 0 must not return as if nothing had
// happened, so with nothing to pass on it raises an invalid procedure call.
TEST_F(ErrorReporterTest, NumberZeroWithoutPendingErrorStillFails) {
    EXPECT_EQ(errorNumberOf([] { errorReporter().RaiseError("", 0, "", 1); }),
              automation::err::kInvalidProcedureCall);
}

TEST_F(ErrorReporterTest, LogErrorRecordsAndReturns) {
    TempFolder folder;
    errorReporter().LogFile(folder / "errors.log");
    errorReporter().LogError(automation::Error(automation::err::kTypeMismatch, "", "Type mismatch"),
                             "OvantHalvexTest.CLimitData");
    errorReporter().LogFile("");
    const auto entries = errorReporter().Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_FALSE(entries[0].raised);
    EXPECT_EQ(entries[0].number, 13);
    EXPECT_NE(readFile(folder / "errors.log")
                  .find("logged  13  OvantHalvexTest.CLimitData: Type mismatch"),
              std::string::npos);
}

// A file error logged keeps its cause: told again from the log, it is worded from the cause,
// not from its description.
TEST_F(ErrorReporterTest, LoggedFileErrorKeepsItsCause) {
    // The path holds a colon, a space and brackets, which would upset a cause recovered by
    // splitting a message; it has to travel as separate fields.
    const platform::FileCause cause{platform::FileFault::open,
                                    ENOENT,
                                    "/no/such: file (x).xml",
                                    "No such file or directory",
                                    {}};
    errorReporter().LogError(
        automation::Error(automation::err::kFileNotFound, "Src", "File not found: y", cause),
        "Src");
    errorReporter().LogError(automation::Error(automation::err::kTypeMismatch, "Src"), "Src");
    const auto entries = errorReporter().Entries();
    ASSERT_EQ(entries.size(), 2u);
    // Rebuilds an error object from the stored entry; number, description and cause must all
    // survive the way through the log.
    const automation::Error told = entries[0].error();
    EXPECT_EQ(told.number(), automation::err::kFileNotFound);
    EXPECT_EQ(told.description(), "File not found: y");
    ASSERT_TRUE(told.fileCause().has_value());
    EXPECT_EQ(told.fileCause()->path, cause.path);
    EXPECT_EQ(told.fileCause()->error, ENOENT);
    EXPECT_FALSE(entries[1].error().fileCause().has_value());
}

// Past its 1000 entries the log drops the oldest: the newest 1000 stay, oldest first, also
// once the ring has gone round more than once.
TEST_F(ErrorReporterTest, KeepsTheNewestThousandEntriesInOrder) {
    // 2500 entries go round a log of 1000 two and a half times. The oldest one left is number 2500
    // - 1000 + 1 = 1501, so index 0 must hold 1501 and index 999 must hold 2500.
    for (std::int32_t number = 1; number <= 2500; ++number) {
        errorReporter().LogError(automation::Error(number, "", "entry"), "test");
    }
    const auto entries = errorReporter().Entries();
    ASSERT_EQ(entries.size(), 1000u);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        ASSERT_EQ(entries[i].number, static_cast<std::int32_t>(1501 + i)) << i;
    }
    const std::string text = errorReporter().Text();
    EXPECT_NE(text.find("logged  1501  test: entry\n"), std::string::npos);
    EXPECT_LT(text.find("  1501  "), text.find("  2500  "));
    // Clearing has to work on a ring that has gone round too: the next entry must come out as the
    // first and only one.
    errorReporter().Clear();
    errorReporter().LogError(automation::Error(7, "", "after"), "test");
    ASSERT_EQ(errorReporter().Entries().size(), 1u);
    EXPECT_EQ(errorReporter().Entries()[0].number, 7);
}

// The log is written only to a regular file: one that is no file is told and never waited on
// (a named pipe without a reader would hold every error for ever).
TEST_F(ErrorReporterTest, LogFileThatIsNoFileIsToldAndNotWaitedOn) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        std::string problem;  // "" when it takes the entries
    };
    const Case cases[] = {
        {"file", [](const std::filesystem::path&) {}, ""},
        {"folder", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); },
         "it is a folder, not a file"},
        {"named pipe",
         [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "it is a named pipe, not a file"},
        {"link to a named pipe",
         [](const std::filesystem::path& p) {
             // The link holds the relative name "pipe", which resolves in the link's own folder,
             // so the pipe is made beside it.
             ASSERT_EQ(::mkfifo((p.parent_path() / "pipe").c_str(), 0600), 0);
             std::filesystem::create_symlink("pipe", p);
         },
         "it is a named pipe, not a file"},
        {"missing folder", [](const std::filesystem::path&) {}, "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const auto log = std::string(c.name) == "missing folder" ? folder / "none" / "errors.log"
                                                                 : folder / "errors.log";
        c.make(log);
        errorReporter().LogFile(log);
        // Read before anything is logged: the problem is known as soon as the file is set. Logging
        // afterwards must still return; if it waited for a reader of the pipe, the test would hang
        // there.
        const std::string problem = errorReporter().LogFileProblem();
        errorReporter().LogError(automation::Error(automation::err::kOverflow, "", "Overflow"),
                                 "OvantHalvexTest.CConfigCommon");
        errorReporter().LogFile("");
        if (c.problem.empty()) {
            EXPECT_EQ(problem, "");
            EXPECT_THAT(readFile(log), ::testing::HasSubstr("logged  6  OvantHalvexTest"));
        } else {
            EXPECT_THAT(problem, ::testing::HasSubstr(log.string() + ": " + c.problem));
        }
    }
    EXPECT_EQ(errorReporter().LogFileProblem(), "");
}

// Each logged error reaches the innermost collector of its thread, and only that one.
TEST_F(ErrorReporterTest, LoggedErrorsGoToTheInnermostCollector) {
    const auto logOne = [](const char* text) {
        errorReporter().LogError(automation::Error(automation::err::kOverflow, "", text), "src");
    };
    LoggedErrors outer;
    logOne("first");
    {
        // Collectors nest by scope. While this one lives it takes the logged errors, and when the
        // block ends the outer one takes them again, without being handed "second" afterwards.
        LoggedErrors inner;
        logOne("second");
        EXPECT_THROW(errorReporter().RaiseError("Halvex", kMeasurementSaveFailed, "src", 4),
                     automation::HostError);  // raised, not passed over
        ASSERT_EQ(inner.Entries().size(), 1u);
        EXPECT_EQ(inner.Entries()[0].description, "second");
    }
    logOne("third");
    ASSERT_EQ(outer.Entries().size(), 2u);
    EXPECT_EQ(outer.Entries()[1].description, "third");
}

class LanguageServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        errorReporter().Clear();
        // A table is found by the language's folder and the category's file name. The byte-order
        // mark stands right before the first number, so it must be skipped for 22465 to be read.
        // The other lines cover a comment, a written \n that becomes a line break, and a Windows
        // line end that must not stay in the text.
        writeFile(folder_ / "de" / "Halvex.txt",
                  "\xEF\xBB\xBF"  // a byte-order mark, as some editors write
                  "22465=Radiographie\n"
                  "# Halvex texts\n"
                  "22237=Bestanden\n"
                  "23003=Aufnahme %%1 von %%2\\nweiter\n"
                  "21000=Halvex Röntgen-Testgerät\r\n");
        // This table answers for an empty category, as the lookup of text 100 shows.
        writeFile(folder_ / "de" / "Ovant.txt", "100=Host text\n");
        service_.TextFolder(folder_.path());
        service_.Language("de");
    }
    TempFolder folder_;
    LanguageService service_;
};

TEST_F(LanguageServiceTest, KnownKeysComeFromTheTableOfTheLanguage) {
    EXPECT_EQ(service_.GetText("Halvex", "22465::RADIO"), "Radiographie");
    EXPECT_EQ(service_.GetText("Halvex", "21000::Halvex X-Ray Test Device"),
              "Halvex Röntgen-Testgerät");
    EXPECT_EQ(service_.GetText("", "100::Default"), "Host text");
    EXPECT_TRUE(errorReporter().Entries().empty()) << errorReporter().Text();
}

TEST_F(LanguageServiceTest, UnknownKeysGiveTheTextAfterTheColons) {
    // Whether the number is missing from the table, the table is missing or the key is no number,
    // what follows the colons is returned as it stands, trailing space included. A text without
    // colons is returned whole.
    const struct {
        const char* category;
        const char* key;
        const char* expected;
    } cases[] = {
        {"Halvex", "22999::Not translated", "Not translated"},
        {"Other", "22465::RADIO", "RADIO"},      // no table for the category
        {"Halvex", "Plain text", "Plain text"},  // not a key: unchanged
        {"Halvex", "23183::Exposure ", "Exposure "},
        {"Halvex", "abc::Text", "Text"},
        {"Halvex", "::", ""},
        {"../../etc", "1::Safe", "Safe"},  // never a path outside the folder
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(service_.GetText(c.category, c.key), c.expected);
    }
}

TEST_F(LanguageServiceTest, PlaceholdersTakeTheArguments) {
    EXPECT_EQ(service_.GetText("Halvex", "23003::Exposure #", {std::int32_t{3}, "5"}),
              "Aufnahme 3 von 5\nweiter");
    // Placeholders are filled in the fallback text as well. Just one argument is given, so %%2 has
    // nothing to take and stays visible.
    EXPECT_EQ(service_.GetText("Halvex", "22999::%%1. Set %%2 kV", {"1"}), "1. Set %%2 kV");
    // No tables were written for "en", so the text behind the colons is used.
    service_.Language("en");
    EXPECT_EQ(service_.GetText("Halvex", "22465::RADIO %%1", {"x"}), "RADIO x");
}

TEST_F(LanguageServiceTest, TheGenerationGrowsWithEveryChangeOfLanguageOrFolder) {
    const std::uint64_t first = service_.Generation();
    // A lookup leaves the number as it was, whereas setting the language raises it even when the
    // same one is set again.
    EXPECT_EQ(service_.GetText("Halvex", "22237::Pass"), "Bestanden");
    EXPECT_EQ(service_.Generation(), first);
    service_.Language("de");
    const std::uint64_t sameLanguage = service_.Generation();
    EXPECT_GT(sameLanguage, first);
    service_.TextFolder(folder_.path());
    EXPECT_GT(service_.Generation(), sameLanguage);
}

TEST_F(LanguageServiceTest, TheReportCanUseAnotherLanguage) {
    service_.ReportLanguage("en");
    EXPECT_EQ(service_.GetTextIn(service_.ReportLanguage(), "Halvex", "22237::Pass"), "Pass");
    EXPECT_EQ(service_.GetText("Halvex", "22237::Pass"), "Bestanden");
}

TEST_F(LanguageServiceTest, MalformedLinesAreReportedAndSkipped) {
    writeFile(folder_ / "fr" / "Halvex.txt",
              "22465=Radiographie\nno equals sign\n-5=negative\n22465=again\n22237=Réussi");
    service_.Language("fr");
    EXPECT_EQ(service_.GetText("Halvex", "22465::RADIO"), "Radiographie");
    EXPECT_EQ(service_.GetText("Halvex", "22237::Pass"), "Réussi");
    const std::string log = errorReporter().Text();
    EXPECT_NE(log.find("Halvex.txt, line 2: expected \"number=text\""), std::string::npos) << log;
    EXPECT_NE(log.find("line 3"), std::string::npos) << log;
    EXPECT_NE(log.find("line 4: text 22465 is given twice"), std::string::npos) << log;
}

TEST(LanguageService, PlainTextSplitsOffThePrintSelection) {
    LanguageService service;
    // The flag chooses the half: false gives the comment, true the selection with its leading
    // mark, so that the two can simply be joined again. Without a selection the second half is
    // empty.
    EXPECT_EQ(service.ToPlainText("Tube ok!1!0", false), "Tube ok");
    EXPECT_EQ(service.ToPlainText("Tube ok!1!0", true), "!1!0");
    EXPECT_EQ(service.ToPlainText("Tube ok", false), "Tube ok");
    EXPECT_EQ(service.ToPlainText("Tube ok", true), "");
    // The comment and its selection joined again give the stored comment back.
    const std::string stored = "Note!1!0";
    EXPECT_EQ(service.ToPlainText(stored, false) + service.ToPlainText(stored, true), stored);
}

TEST(FormatService, NumbersAreStoredInvariant) {
    for (const char* locale : {"en_US.UTF-8", "de_DE.UTF-8"}) {
        SCOPED_TRACE(locale);
        // German writes decimals with a comma, so a conversion that followed the locale would fail
        // in the second pass.
        automation::ScopedLocale scoped(automation::LocaleSettings::fromName(locale));
        const auto& format = formatService();
        EXPECT_EQ(format.NumberToText(std::int32_t{1234567}), "1234567");
        EXPECT_EQ(format.NumberToText(12.5), "12.5");
        // A float is rounded as a float: 0.1f widened to double is about 0.10000000149 and would
        // otherwise show its extra digits.
        EXPECT_EQ(format.NumberToText(0.1f), "0.1");
        EXPECT_EQ(format.NumberToText(-0.0), "0");
        EXPECT_EQ(format.NumberToText(1.0 / 3.0), "0.333333333333333");
        EXPECT_EQ(format.NumberToText(automation::Variant()), "0");
        EXPECT_EQ(errorNumberOf([&] { format.NumberToText("abc"); }),
                  automation::err::kTypeMismatch);
    }
}

TEST(FormatService, TextToNumberTakesOnlyInvariantNumbers) {
    EXPECT_EQ(FormatService::TextToNumber(" -12.5 "), -12.5);
    EXPECT_EQ(FormatService::TextToNumber("+5"), 5.0);
    EXPECT_EQ(FormatService::TextToNumber("1e3"), 1000.0);
    // Each is refused whole; no leading part is taken, so "12,5" does not become 12. The forms
    // inf, nan and 0x10 are refused although the C library's strtod accepts them.
    for (const char* text : {"", "12,5", "inf", "nan", "0x10", "5%", "1 2", "--1"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(FormatService::TextToNumber(text));
    }
    EXPECT_EQ(FormatService::TextToWholeNumber("42"), 42);
    EXPECT_FALSE(FormatService::TextToWholeNumber("4.5"));
    // 3000000000 is above 2147483647, the largest signed 32-bit value, and is refused, not
    // wrapped.
    EXPECT_FALSE(FormatService::TextToWholeNumber("3000000000"));
}

TEST(FormatService, NormalizePathUsesSlashes) {
    const auto& format = formatService();
    // The path has two backslashes in a row before Ovant and one at the end. The pair becomes a
    // single slash and the last one is dropped; the root path below keeps its slash, since nothing
    // else would be left.
    EXPECT_EQ(format.NormalizePath("C:\\Program Files\\\\Ovant\\"), "C:/Program Files/Ovant");
    EXPECT_EQ(format.NormalizePath("/opt/ovant/"), "/opt/ovant");
    EXPECT_EQ(format.NormalizePath("/"), "/");
}

class RegistryAccessTest : public ::testing::Test {
  protected:
    // The store lies in the folder this variable names; a folder of its own for each test keeps
    // the tests apart.
    void SetUp() override {
        ::setenv("OVANT_REGISTRY", folder_.path().c_str(), 1);
        errorReporter().Clear();
    }
    void TearDown() override { ::unsetenv("OVANT_REGISTRY"); }
    TempFolder folder_;
    const std::string key_ = "Software\\Quelt\\ovant\\Halvex";
};

TEST_F(RegistryAccessTest, ValuesRoundTripThroughAKey) {
    RegistryAccess writer;
    writer.CreateKey(HKEY_LOCAL_MACHINE, key_);
    writer.SetValue("SleepTimeOut", "5");
    writer.SetValue("Count", std::int32_t{-2});
    writer.SetValue("IncludeDelay", true);
    writer.SetValue("Bytes", automation::Array<std::uint8_t>::fromVector({1, 2}));

    // The writer still exists here, so its values must already be stored when a second object
    // opens the same key.
    RegistryAccess reader;
    reader.OpenKey(HKEY_LOCAL_MACHINE, key_);
    EXPECT_EQ(reader.ValueCount(), 4);
    EXPECT_EQ(reader.GetValue("SleepTimeOut").toString(), "5");
    EXPECT_EQ(reader.GetValue("Count").toLong(), -2);
    EXPECT_EQ(reader.GetValue("IncludeDelay").toString(), "True");
    EXPECT_TRUE(reader.GetValue("Bytes").isArray());
    EXPECT_TRUE(reader.GetValue("Missing").isEmpty());
}

TEST_F(RegistryAccessTest, MissingKeysAndBadCalls) {
    RegistryAccess access;
    // Before a key is opened, reading gives nothing and does not fail, while writing is an invalid
    // call, as there is no key for the value to go to. The two failed OpenKey calls in between
    // leave the object without a key.
    EXPECT_EQ(access.ValueCount(), 0);
    EXPECT_TRUE(access.GetValue("Configuration").isEmpty());
    EXPECT_EQ(errorNumberOf([&] { access.OpenKey(HKEY_LOCAL_MACHINE, key_); }),
              errors::kRegistryKeyMissing);
    EXPECT_EQ(errorNumberOf([&] { access.OpenKey(0x80000000u, key_); }),
              errors::kRegistryInvalidCall);
    EXPECT_EQ(errorNumberOf([&] { access.SetValue("x", "y"); }), errors::kRegistryInvalidCall);
}

TEST_F(RegistryAccessTest, AnUnreadableRegistryFileIsAClearHostError) {
    // The file for a root key bears that key's name, so this text is what OpenKey meets. It must
    // not report the key as merely missing.
    writeFile(folder_ / "HKEY_LOCAL_MACHINE.txt", "this is not a hive\n[[[\n");
    RegistryAccess access;
    EXPECT_EQ(errorNumberOf([&] { access.OpenKey(HKEY_LOCAL_MACHINE, key_); }),
              errors::kRegistryUnusable);
    EXPECT_NE(errorReporter().Text().find("HKEY_LOCAL_MACHINE"), std::string::npos)
        << errorReporter().Text();
    // The broken file is left as it is.
    EXPECT_EQ(readFile(folder_ / "HKEY_LOCAL_MACHINE.txt"), "this is not a hive\n[[[\n");
}

}  // namespace
}  // namespace host

/*
 * Checks how control command lines, exposure options and the simulator's program arguments are
 * read, and which bytes an exposure becomes. The parsers under test return something that tests
 * false on a refusal and put the reason into a string passed by reference, so the tests look at
 * both the refusal and its wording. Exposures go from option text through makeExposure to the
 * payload functions, whose bytes are compared by position. The tests of exposure files work on
 * real files in the temporary folder, named with the process id so that runs side by side do not
 * meet, and remove them at the end.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "halvex_sim/command.h"
#include "halvex_sim/exposure.h"
#include "halvex_sim/options.h"

namespace {

using namespace halvex_sim;

// Blanks, the tab and the line end only separate. The first bare word is the verb, a piece with =
// becomes an option, and a bare word after the options, here now, still counts as a word.
TEST(ControlCommand, SplitsVerbWordsAndOptions) {
    std::string error;
    auto command = parseCommand("  expose kvp=80\tdose=1.2 time=100 now\r\n", error);
    ASSERT_TRUE(command) << error;
    EXPECT_EQ(command->verb, "expose");
    EXPECT_EQ(command->words, std::vector<std::string>{"now"});
    EXPECT_EQ(command->options.at("kvp"), "80");
    EXPECT_EQ(command->options.at("dose"), "1.2");
    EXPECT_EQ(command->options.size(), 3u);
}

// Each reason is looked for as a part of the error, so the rest of the wording may change. The
// last two cases hit different limits: 2000 characters are too many for a line, while the fault
// line is short enough and fails on its single word of 100.
TEST(ControlCommand, RefusesMalformedLinesWithAReason) {
    struct Case {
        std::string line;
        const char* reason;
    };
    const Case cases[] = {
        {"", "empty"},
        {"   ", "empty"},
        {"expose =80", "key and a value"},
        {"expose kvp=", "key and a value"},
        {"expose kvp=80 kvp=90", "twice"},
        {std::string("unplug\x01 1"), "control character"},
        {std::string(2000, 'a'), "longer than"},
        {"fault " + std::string(100, 'x'), "too long"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(parseCommand(c.line, error)) << c.line;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.line << " -> " << error;
    }
}

// A command's numbers are read as every program's are (platform/decimal.h holds the cases).
TEST(ControlCommand, ReadsNumbersWhateverTheLocale) {
    std::string error;
    // The text after @ is the value code, so 80@2 is the value 80 with code 2.
    const auto exposure = makeExposure({{"leakage", "1.5e-12"}, {"dose", "1.25"}, {"kvp", "80@2"}},
                                       DetectorMode::Radio, 0, error);
    ASSERT_TRUE(exposure) << error;
    // Compared exactly: the text must be read to the same double as the literal, without a
    // rounding step in between.
    EXPECT_EQ(exposure->leakage.value, 1.5e-12);
    EXPECT_EQ(exposure->dose.value, 1.25);
    EXPECT_EQ(exposure->kvp.code, ValueCode(2));
    // Forms that a C number reader such as strtod can take, depending on the locale for the comma,
    // are refused here.
    for (const char* dose : {"1,25", "nan", "inf", "+1", "0x10"}) {
        EXPECT_FALSE(makeExposure({{"dose", dose}}, DetectorMode::Radio, 0, error)) << dose;
        EXPECT_NE(error.find("is not a value"), std::string::npos) << dose << ": " << error;
    }
    // A sign is refused even where the number would be in range, as in +1.
    for (const char* code : {"80@8", "80@-1", "80@+1"}) {
        EXPECT_FALSE(makeExposure({{"kvp", code}}, DetectorMode::Radio, 0, error)) << code;
        EXPECT_NE(error.find("must be 0 to 7"), std::string::npos) << code << ": " << error;
    }
}

TEST(ExposureOptions, MarksAndDefaultsReachTheWire) {
    std::string error;
    auto exposure = makeExposure({{"kvp", "OL"}, {"dose", "1.2*"}, {"time", "100"}},
                                 DetectorMode::Radio, 50, error);
    ASSERT_TRUE(exposure) << error;
    // The second argument settles the dose unit: with 2 the dose is sent in hundredths of a
    // microgray, with 1, further down, in millionths of a roentgen.
    auto payload = measuredDataPayload(*exposure, 2);
    ASSERT_EQ(payload.size(), 35u);
    // Each value is followed by its code byte. OL in place of a number gives code 3, and a
    // trailing * gives code 2.
    EXPECT_EQ(payload[2], 3) << "kVp average marked over range";
    EXPECT_EQ(payload[13], 2) << "dose marked";
    // Values are sent most significant byte first. A dose of 1.2 milligray is 1200 micrograys, so
    // 120000 hundredths, sent as 00 01 D4 C0.
    EXPECT_EQ((payload[9] << 24) | (payload[10] << 16) | (payload[11] << 8) | payload[12], 120000)
        << "dose in hundredths of a microgray";
    // Time takes three bytes where the dose takes four: 100 becomes 1000 tenths, 00 03 E8.
    EXPECT_EQ((payload[19] << 16) | (payload[20] << 8) | payload[21], 1000) << "time in tenths";
    EXPECT_EQ(masDataPayload(1, *exposure).size(), 20u);
    EXPECT_EQ(dosimeterDataPayload(2, *exposure, {}).size(), 80u);

    // Any value code per quantity, and waveforms up to 140000 samples.
    exposure = makeExposure({{"kvp", "80@0"}, {"dose", "1.2@7"}, {"time", "14000@4"}},
                            DetectorMode::Radio, 50, error);
    ASSERT_TRUE(exposure) << error;
    payload = measuredDataPayload(*exposure, 1);
    EXPECT_EQ(payload[2], 0);
    EXPECT_EQ(payload[13], 7);
    EXPECT_EQ(payload[22], 4);
    // The same dose of 1.2 in the other unit: 1.2 / 8.73 is 0.137457 roentgen, so 137457
    // millionths.
    EXPECT_EQ((payload[9] << 24) | (payload[10] << 16) | (payload[11] << 8) | payload[12], 137457)
        << "dose in millionths of a roentgen";
    // Ten samples stand for each unit of time, so 14000 gives 140000.
    EXPECT_EQ(waveformSamples(*exposure), 140000u);
    EXPECT_EQ(kvWaveform(*exposure).size(), 140000u);
    EXPECT_FALSE(makeExposure({{"kvp", "80@8"}}, DetectorMode::Radio, 0, error));
    EXPECT_NE(error.find("0 to 7"), std::string::npos);

    // A misspelt key is refused rather than ignored; otherwise the exposure would run with a
    // default in place of the value meant.
    EXPECT_FALSE(makeExposure({{"kv", "80"}}, DetectorMode::Radio, 0, error));
    EXPECT_NE(error.find("unknown"), std::string::npos);
    EXPECT_FALSE(makeExposure({{"kvp", "eighty"}}, DetectorMode::Radio, 0, error));
    // Values beyond what the record carries are refused, not sent as another number.
    struct Beyond {
        const char* key;
        const char* value;
        DetectorMode mode;
        const char* most;
    };
    // The limits follow from the sent form. 3276.7 is 32767 tenths, the most a signed 16-bit
    // number holds; 18747.532238 is 2147483647 millionths of a roentgen at 8.73 to the roentgen;
    // 2.55 is 255 hundredths, the most one byte holds.
    for (const Beyond& c : {Beyond{"kvp", "99999", DetectorMode::Radio, "at most 3276.7;"},
                            Beyond{"dose", "20000", DetectorMode::Fluoro, "at most 18747.532238;"},
                            Beyond{"hvl", "2.6", DetectorMode::Mammo, "at most 2.55;"}}) {
        // Emptied on each turn, so that the text of the case before cannot satisfy the search.
        error.clear();
        EXPECT_FALSE(makeExposure({{c.key, c.value}}, c.mode, 0, error)) << c.key;
        // The semicolon that ends each limit pins its last digit: a limit printed as 2.551 would
        // not match 2.55.
        EXPECT_NE(error.find(std::string(c.key) + "=" + c.value +
                             " is more than the detector can "
                             "send (" +
                             c.most),
                  std::string::npos)
            << error;
    }
    // The limits themselves are still accepted. In this mode hvl reaches 25.5, which is 255
    // tenths, ten times the mammography limit.
    EXPECT_TRUE(makeExposure({{"kvp", "3276.7"}, {"hvl", "25.5"}}, DetectorMode::Radio, 0, error));
    EXPECT_FALSE(makeExposure({{"mode", "ct"}}, DetectorMode::Radio, 0, error));
}

TEST(ProgramOptions, ExposureFileIsReadWholeOrRefusedWithItsLine) {
    const auto file = std::filesystem::temp_directory_path() /
                      ("halvex-exposures-" + std::to_string(::getpid()) + ".txt");
    // Each call overwrites the file and reads it back through the program's own arguments. The
    // unnamed stream is destroyed at the end of its statement, which writes the content out before
    // the parser opens the file.
    auto parse = [&](const std::string& content, std::string& error) {
        std::ofstream(file) << content;
        const std::string path = file.string();
        const char* args[] = {"halvex-sim", "--exposures", path.c_str()};
        return parseProgramOptions(3, args, error);
    };
    std::string error;
    auto options = parse("# two exposures\nkvp=80 dose=1.2\n\nmode=fluoro rate=0.3@2\n", error);
    ASSERT_TRUE(options) << error;
    // Of the four lines the comment and the blank one do not count. The index below starts at 0,
    // so options(1) is the fluoro line, and its rate is still the text as written.
    ASSERT_EQ(options->simulator.exposures->size(), 2u);
    EXPECT_EQ(options->simulator.exposures->options(1).at("rate"), "0.3@2");
    // Saved with a byte-order mark and Windows line ends: the mark opens the file, no line.
    options = parse("\xEF\xBB\xBF# one exposure\r\nkvp=80\r\n", error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->simulator.exposures->size(), 1u);
    EXPECT_FALSE(parse("kvp=80\n\xEF\xBB\xBFkvp=70\n", error));
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    for (const char* bad :
         {"kvp=80\nkvp=eighty\n", "kvp=80\nunplug 1\n", "kvp=80\ndetector=2 kvp=70\n"}) {
        EXPECT_FALSE(parse(bad, error)) << bad;
        EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    }
    // The length limit holds for comments too: the long line is nothing but # characters.
    EXPECT_FALSE(parse("kvp=80\n" + std::string(5000, '#') + "\n", error));
    EXPECT_NE(error.find("line 2: longer than 1024 characters"), std::string::npos) << error;
    // A find result of 0 means the error begins with the file's path, so this message carries no
    // option name in front.
    for (const char* none : {"", "# only a comment\n", "\n  \n# a\n"}) {
        EXPECT_FALSE(parse(none, error)) << none;
        EXPECT_EQ(error.find(file.string() + " holds no exposures"), 0u) << error;
    }
    std::filesystem::remove(file);
    const char* missing[] = {"halvex-sim", "--exposures", "/nonexistent/exposures.txt"};
    EXPECT_FALSE(parseProgramOptions(3, missing, error));
}

// Only a regular file is read as an exposure list: a device never ends (/dev/zero would
// grow without bound), a named pipe without a writer never lets the simulator start, and a
// folder is no empty list.
TEST(ProgramOptions, ExposureFileThatIsNoFileIsRefusedAtOnce) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("halvex-kinds-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "folder");
    // Nobody opens the pipe for writing, so a parser that opened it the blocking way would hang
    // this test instead of failing it.
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    // The paths are held as std::string because the joined path objects end with this statement,
    // while c_str is taken later in the loop.
    const std::pair<std::string, const char*> cases[] = {
        {"/dev/zero", "it is a device, not a file"},
        {(folder / "pipe").string(), "it is a named pipe, not a file"},
        {(folder / "folder").string(), "it is a folder, not a file"},
    };
    for (const auto& [path, said] : cases) {
        SCOPED_TRACE(path);
        std::string error;
        const char* args[] = {"halvex-sim", "--exposures", path.c_str()};
        EXPECT_FALSE(parseProgramOptions(3, args, error));
        EXPECT_NE(error.find(path + ": " + said), std::string::npos) << error;
    }
    std::filesystem::remove_all(folder);
}

// A command line that does not read is told with what to do, and what came from outside is
// quoted printable and short: bytes that are no ASCII as \xHH, a long option cut.
TEST(ProgramOptions, RefusalsSayWhatToDoAndQuoteTheArgumentPrintably) {
    // Kept in a named variable because the argument lists below hold only pointers into it.
    const std::string longOption = "--" + std::string(5000, 'a');
    // Whole messages are compared here. The two unreadable paths differ in what is missing: the
    // folder itself, or only the file in a folder that exists on Linux. The long option is cut
    // after 60 characters, the two dashes and 58 letters, before the dots. In the expected texts
    // the doubled backslash stands for the four printed characters of an escape, where the
    // argument holds one raw byte.
    const std::vector<std::pair<std::vector<const char*>, std::string>> cases = {
        {{"halvex-sim", "--detector", ""},
         "--detector needs the detector's options (kind=K,serial=S,link=...), not an empty "
         "text; halvex-sim --help describes them"},
        {{"halvex-sim", "--exposures", "/nonexistent/exposures.txt"},
         "--exposures: cannot read /nonexistent/exposures.txt: its folder does not exist: name an "
         "exposure list that is there (halvex-sim --help describes its lines)"},
        {{"halvex-sim", "--exposures", "/proc/no-exposures.txt"},
         "--exposures: cannot read /proc/no-exposures.txt: there is no such file: name an "
         "exposure list that is there (halvex-sim --help describes its lines)"},
        {{"halvex-sim", "--bogus\xFF\xFE"}, "unknown option '--bogus\\xFF\\xFE' (try --help)"},
        {{"halvex-sim", longOption.c_str()},
         "unknown option '--" + std::string(58, 'a') + "...' (try --help)"},
        {{"halvex-sim", "--detector", "kind=1,bo\x01=1"}, "unknown detector option 'bo\\x01'"},
    };
    for (const auto& [argv, said] : cases) {
        std::string error;
        EXPECT_FALSE(parseProgramOptions(static_cast<int>(argv.size()), argv.data(), error));
        EXPECT_EQ(error, said);
    }
}

TEST(ProgramOptions, DetectorsAndTheirChecks) {
    std::string error;
    const char* args[] = {"halvex-sim",
                          "--detector",
                          "kind=3,link=xbee",
                          "--detector",
                          "kind=2,serial=7,link=stick,variant=1",
                          "--period",
                          "0",
                          "--hold",
                          "3000"};
    auto options = parseProgramOptions(9, args, error);
    ASSERT_TRUE(options) << error;
    ASSERT_EQ(options->simulator.detectors.size(), 2u);
    // No serial was given for the first detector, so this is the number it gets by default.
    EXPECT_EQ(options->simulator.detectors[0].serial, 100001u);
    EXPECT_EQ(options->simulator.detectors[0].link, Link::XBee);
    EXPECT_TRUE(options->simulator.detectors[1].variant);
    // A period of 0 is a valid setting, not a missing one.
    EXPECT_EQ(options->simulator.exposurePeriodMs, 0u);
    EXPECT_EQ(options->simulator.holdMs, 3000u);

    // The two literals in parentheses join into one argument, so the count passed is 3. Commas
    // part the options and semicolons part the filters within one option.
    const char* chosen[] = {"halvex-sim", "--detector",
                            ("kind=1,caldate=5.11.2010,mascaldate=31.1.2027,selftest=101111,"
                             "filters=Mo/Mo:22:2;Rh/Rh:02:0")};
    options = parseProgramOptions(3, chosen, error);
    ASSERT_TRUE(options) << error;
    const auto& detector = options->simulator.detectors[0];
    // The optional fields are read through below, so the test stops here if one is not set.
    ASSERT_TRUE(detector.calDate && detector.masCalDate && detector.selfTest && detector.filters);
    EXPECT_EQ(detector.calDate->day, 5);
    EXPECT_EQ(detector.calDate->month, 11);
    // The year is kept without its century: 2010 becomes 10, and 2027 below becomes 27.
    EXPECT_EQ(detector.calDate->year, 10);
    EXPECT_EQ(detector.masCalDate->year, 27);
    // Each of the six digits becomes one byte, in the order written.
    EXPECT_EQ(*detector.selfTest, (std::array<std::uint8_t, 6>{1, 0, 1, 1, 1, 1}));
    ASSERT_EQ(detector.filters->size(), 2u);
    EXPECT_EQ((*detector.filters)[1].name, "Rh/Rh");
    EXPECT_EQ((*detector.filters)[1].flags, 0x02);
    EXPECT_EQ((*detector.filters)[1].value, 0);

    // Several entries sit just past a limit: serial 16777216 is 2 to the 24th, 65536 is 2 to the
    // 16th, and 29.2.2021 is no day of that year. The day 4294967297 is 2 to the 32nd plus 1,
    // which would pass as day 1 if it were cut to 32 bits. Other entries are options that do not
    // suit the kind, a key given twice, two detectors with the same kind and serial, and an
    // argument without its value.
    const std::vector<std::vector<const char*>> bad = {
        {"halvex-sim", "--detector", "kind=1,caldate=31.13.2020"},
        {"halvex-sim", "--detector", "kind=1,caldate=1.1.1999"},
        {"halvex-sim", "--detector", "kind=1,caldate=31.2.2020"},
        {"halvex-sim", "--detector", "kind=1,caldate=0.1.2020"},
        {"halvex-sim", "--detector", "kind=1,caldate=4294967297.1.2020"},
        {"halvex-sim", "--detector", "kind=1,caldate=+1.+2.+2020"},
        {"halvex-sim", "--detector", "kind=1,caldate= 1. 2. 2020"},
        {"halvex-sim", "--detector", "kind=1,caldate=1.2.2020x"},
        {"halvex-sim", "--detector", "kind=1,caldate=1.2"},
        {"halvex-sim", "--detector", "kind=4,mascaldate=29.2.2021"},
        {"halvex-sim", "--detector", "kind=1,selftest=1111"},
        {"halvex-sim", "--detector", "kind=1,selftest=111112"},
        {"halvex-sim", "--detector", "kind=1,filters=Mo/Mo:2G:2"},
        {"halvex-sim", "--detector", "kind=1,filters=Mo/Mo:22:256"},
        {"halvex-sim", "--detector", "kind=1,filters=A name longer than 15:22:1"},
        {"halvex-sim", "--detector", "kind=1,filters=:22:1"},
        {"halvex-sim", "--detector", "kind=1,chambers=RC6"},
        {"halvex-sim", "--detector", "kind=3,chambers=A name longer than 15"},
        {"halvex-sim", "--detector", "kind=3,chambers=RC6/Radio"},
        {"halvex-sim", "--detector", "kind=3,chambers=;RC6"},
        {"halvex-sim", "--detector", "kind=3,selected=1"},
        {"halvex-sim", "--detector", "kind=3,selected=1:65536"},
        {"halvex-sim", "--detector", "kind=6"},
        {"halvex-sim", "--detector", "kind=1,serial=16777216"},
        {"halvex-sim", "--detector", "kind=1,link=wifi"},
        {"halvex-sim", "--detector", "kind=1,kind=2"},
        {"halvex-sim", "--detector", "kind=1,serial=5", "--detector", "kind=1,serial=5"},
        {"halvex-sim", "--period"},
        {"halvex-sim", "--hold", "-1"},
        {"halvex-sim", "--bogus"},
    };
    for (const auto& argv : bad) {
        EXPECT_FALSE(parseProgramOptions(static_cast<int>(argv.size()), argv.data(), error))
            << argv.back();
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace

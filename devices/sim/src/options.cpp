/*
 * Turns the command line into the settings the simulator runs on and lays out its help text.
 * parseProgramOptions walks the arguments once and hands the text of a --detector to
 * parseDetectorSpec, which passes dates, filters and chambers on to the helpers above it. A
 * refusal travels back as an empty optional with the reason in error, so the first thing that does
 * not read ends the parse. Checks that depend on several options or keys wait until their loop is
 * over, since these may come in any order. helpText is independent of the parse: it wraps the
 * constant tables here and the command list to the terminal's width.
 */
#include "halvex_sim/options.h"

#include <chrono>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <platform/decimal.h>

#include "devices/runtime_folder.h"
#include "halvex_sim/command.h"

namespace halvex_sim {

namespace {

// Text from the command line as an error quotes it: bytes other than printable ASCII as \xHH
// (an option is ASCII; they would garble a terminal), cut after 60 characters.
std::string shown(const std::string& text) {
    // The cut counts bytes of the input, not of the output: 60 bytes that all need escaping still
    // give 240 characters. A text of exactly 60 bytes is shown whole, without the dots.
    constexpr std::size_t kMost = 60;
    std::string out;
    for (std::size_t i = 0; i < text.size() && i < kMost; ++i) {
        // Unsigned first: where char is signed, a byte such as 0xC3 would be negative, and %02X
        // would print it as FFFFFFC3 instead of C3.
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte < 0x7F) {
            out += text[i];
        } else {
            // Four characters of \xHH and the terminating zero; a longer escape needs a larger
            // buffer, or snprintf cuts it.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        }
    }
    return text.size() > kMost ? out + "..." : out;
}

// One entry of the help: what the user types or sees, and what it means. The exit codes use it
// too, with the code as form, and helpText unpacks them by position, so the order of the two
// members matters.
struct OptionHelp {
    const char* form;
    const char* meaning;
};

// Only the help reads this table; the parser does not. The ranges and defaults in these texts are
// repeated by hand from the checks below, so a new option or a changed limit has to be written in
// both places.
const OptionHelp kOptions[] = {
    {"--detector kind=K,serial=S,link=usb|xbee|stick[,variant=1][,type=1|2][,caldate=D.M.Y]"
     "[,mascaldate=D.M.Y][,selftest=BBBBBB][,filters=NAME:FLAGS:VALUE;...]"
     "[,chambers=NAME/FACTOR:CONSTANT[:UNIT]/...;...][,selected=C:F]",
     "a detector to present (repeatable): kind 1 all-in-one detector, 2 mAs meter, 3 dosimeter, "
     "4 all-in-one detector with mAs meter, 5 dosimeter with mAs meter; serial 1 to 16777215; "
     "variant 1 uses the second family of device codes; type 1 presents a readout unit; "
     "caldate and mascaldate the calibration dates (default 30 and 25 days before today, "
     "year 2000 to 2255); selftest the six self-test results, each 0 (failed) or 1 (passed), "
     "in the order of the detector-info reply (default 111111); filters the target/filter "
     "table, entries separated by ';': a name of 1 to 15 characters (no ',' ';' ':'), the "
     "flags in hex (bits 0 to 3 valid in modes 1 radio, 2 mammo, 3 fluoro, 4 dental, bits 4 "
     "to 7 the default there) and the value (0 to 255, 0 an invalid entry), for example "
     "filters=Mo/Mo:22:2;Rh/Rh:02:0; chambers a dosimeter's ion chambers, entries separated "
     "by ';', each a name of 1 to 15 characters (no ',' ';' ':' '/') and its calibration "
     "factors NAME:CONSTANT after '/', the first the default, numbered from 1 in order, or none "
     "for an empty list (default: RC6 with Radio and Fluoro, Mammo 15cc with Mammo); selected "
     "the selected chamber and factor (default 1:1), for example "
     "chambers=RC6/Radio:9120000;Mammo 15cc/Mammo:11000000,selected=2:2. "
     "Default: kind=4,serial=100001,link=usb"},
    {"--period MS",
     "exposures every MS ms while measurements are enabled (default 5000; 0: only "
     "scripted exposures)"},
    {"--hold MS",
     "a periodic exposure waits, besides its period, until the host has collected the last "
     "one (command taken), at most MS ms (default 0: no wait). An exposure sent before the "
     "last one was taken (past the hold, without one, or by expose) replaces it in the host's "
     "readings unless the host read it: the standard error names both"},
    {"--exposures FILE",
     "exposures sent in order, one every --period ms while measurements are enabled, none "
     "after the last: one a line, the options of the expose command (kvp=80 dose=1.2 ...); "
     "empty lines and lines starting with # are skipped; a line that does not read, or a list "
     "of none, stops the simulator before it starts, with its line number; the standard error "
     "says when the list has run out, and when an exposure's mode= is not the mode the host set "
     "its detector to (it is not sent, and the list waits, until the detector is set to it)"},
    {"--control PATH",
     "the control socket: a path where nothing is, or a socket a simulator left, in an "
     "existing folder of the user's own that nobody else may write to; nothing else there is "
     "replaced and no folder is made for it (default $XDG_RUNTIME_DIR/ovant/halvex-sim.sock, "
     "whose folder is made)"},
    {"--no-control", "no control socket"},
    {"--alone",
     "refuse to start when the USB device folder holds a detector another simulator serves, "
     "of any serial, naming it and its process (a job's simulator: its host would find the "
     "other's detector too)"},
    {"--no-stdin",
     "do not read commands from standard input; without it the end of the standard input "
     "(Ctrl+D, a pipe's end, /dev/null) ends the simulator as quit does"},
    {"--quiet", "no messages on standard error"},
    {"-h, --help", "this text"},
};

// The exit codes main gives.
constexpr OptionHelp kExitCodes[] = {
    {"0",
     "ended by the quit command, the end of its standard input, SIGINT, SIGTERM or SIGHUP, or "
     "the help was shown"},
    {"1",
     "it could not start, its help or answers could not be written, or it could no longer "
     "wait for its signals and commands (the reason on the standard error)"},
    {"2", "a command line or an exposure list that does not read"},
};

// A date D.M.Y of 2000 to 2255 that the calendar has (no 31.2.2020: a detector keeps only
// dates it was calibrated on). Why not in error, naming it and the option (key).
std::optional<CalDate> parseCalDate(const std::string& key, const std::string& text,
                                    std::string& error) {
    // Three numbers of digits alone between two points: no sign, no blank.
    const auto firstPoint = text.find('.');
    // Stays npos when either point is missing, so one test of secondPoint covers both cases for
    // the month and the year.
    const auto secondPoint =
        firstPoint == std::string::npos ? std::string::npos : text.find('.', firstPoint + 1);
    const std::string_view whole(text);
    // The day may read up to 99 here so that 31.2.2020 or 45.1.2021 gets past this step and is
    // refused below with the number of days its month has. Without a point the whole text is read
    // as the day, and the missing month and year refuse it.
    const auto dayRead = platform::readWholeNumber(whole.substr(0, firstPoint), 99);
    const auto monthRead =
        secondPoint == std::string::npos
            ? std::nullopt
            : platform::readWholeNumber(whole.substr(firstPoint + 1, secondPoint - firstPoint - 1),
                                        12);
    const auto yearRead = secondPoint == std::string::npos
                              ? std::nullopt
                              : platform::readWholeNumber(whole.substr(secondPoint + 1), 2255);
    // readWholeNumber was given only the upper limits, so the lower ones of month and year are
    // tested here; day 0 is left to the calendar check. The month must be 1 to 12 before the last
    // day of the month is asked for, as chrono leaves that day unspecified for an invalid month.
    if (!dayRead || !monthRead || !yearRead || *monthRead < 1 || *yearRead < 2000) {
        error = key + " must be a date D.M.Y of 2000 to 2255";
        return std::nullopt;
    }
    const unsigned day = *dayRead, month = *monthRead, year = *yearRead;
    const auto days = static_cast<unsigned>(
        std::chrono::year_month_day_last(std::chrono::year(static_cast<int>(year)),
                                         std::chrono::month_day_last(std::chrono::month(month)))
            .day());
    // For 31.2.2020 days is 29, a leap year, so 31 is refused and the message says that month 2 of
    // 2020 has days 1 to 29.
    if (day < 1 || day > days) {
        error = key + " " + text + " is no date: month " + std::to_string(month) + " of " +
                std::to_string(year) + " has days 1 to " + std::to_string(days);
        return std::nullopt;
    }
    // The year is kept as its distance from 2000 in one byte, which is where the limit of 2255
    // comes from: 2024 is stored as 24, 2255 as 255.
    return CalDate{static_cast<std::uint8_t>(day), static_cast<std::uint8_t>(month),
                   static_cast<std::uint8_t>(year - 2000)};
}

// Reads NAME:FLAGS:VALUE entries separated by ';'. The first bad entry refuses the whole list, so
// a caller never gets part of one. A ';' at the very end adds no entry, while two in a row make an
// empty one, which is refused.
std::optional<std::vector<TargetFilterSpec>> parseFilters(const std::string& text,
                                                          std::string& error) {
    std::vector<TargetFilterSpec> filters;
    std::stringstream entries(text);
    std::string entry;
    while (std::getline(entries, entry, ';')) {
        auto first = entry.find(':');
        auto second = first == std::string::npos ? first : entry.find(':', first + 1);
        // first is also the length of the name, hence the tests for 0 and above 15. For Mo/Mo:22:2
        // first is 5 and second is 8: the name is Mo/Mo, the flags are the two characters between
        // the colons, and the value is what follows the second.
        if (second == std::string::npos || first == 0 || first > 15) {
            error = "filter '" + shown(entry) +
                    "' is not NAME:FLAGS:VALUE with a name of 1 to 15 characters";
            return std::nullopt;
        }
        // The flags are hexadecimal and the value decimal: in Mo/Mo:22:2 the flags are 0x22, which
        // is bits 1 and 5.
        auto flags = parseHexByte(entry.substr(first + 1, second - first - 1));
        auto value = platform::readWholeNumber(entry.substr(second + 1), 255);
        if (!flags || !value) {
            error = "filter '" + shown(entry) +
                    "' needs flags in hex (00 to FF) and a value of 0 to 255";
            return std::nullopt;
        }
        filters.push_back({entry.substr(0, first), *flags, static_cast<std::uint8_t>(*value)});
        // Tested after the push, so 255 entries pass and the 256th refuses the list.
        if (filters.size() > 255) {
            error = "at most 255 filters";
            return std::nullopt;
        }
    }
    return filters;
}

// "NAME/FACTOR:CONSTANT/...;NAME/...", or "none" for a dosimeter without chambers.
std::optional<std::vector<ChamberSpec>> parseChambers(const std::string& text, std::string& error) {
    std::vector<ChamberSpec> chambers;
    // An empty list is a result of its own: the returned optional holds a vector without elements,
    // which differs from the empty optional of an error and from a detector whose chambers were
    // never given. Only the whole text none means this; as one entry among others it is a
    // chamber's name.
    if (text == "none") {
        return chambers;
    }
    std::stringstream entries(text);
    std::string entry;
    while (std::getline(entries, entry, ';')) {
        const auto slash = entry.find('/');
        // Without a '/' slash is npos, and substr takes the whole entry as the name; such a
        // chamber is kept with no factors.
        ChamberSpec chamber{entry.substr(0, slash), {}};
        // The ':' test catches a forgotten '/': RC6:9120000 would otherwise become a chamber of
        // that name without factors.
        if (chamber.name.empty() || chamber.name.size() > 15 ||
            chamber.name.find(':') != std::string::npos) {
            error = "chamber '" + shown(entry) + "' needs a name of 1 to 15 characters";
            return std::nullopt;
        }
        // RC6/Radio:9120000 splits at position 3 into the name RC6 and the factor text
        // Radio:9120000. Further factors are separated by '/' as well, so only the first '/' ends
        // the name. parseCalFactors fills the chamber's list in place and gives the reason in
        // error.
        if (slash != std::string::npos &&
            !parseCalFactors(entry.substr(slash + 1), '/', chamber.factors, error)) {
            return std::nullopt;
        }
        chambers.push_back(std::move(chamber));
    }
    return chambers;
}

}  // namespace

// Reads one detector from key=value parts separated by commas. Keys may come in any order, and
// those not given keep the values DetectorConfig starts with, except the serial, which becomes 0.
// The split at commas comes first, so no value can hold one; that is why filters and chambers
// separate their entries with ';'.
std::optional<DetectorConfig> parseDetectorSpec(const std::string& spec, std::string& error) {
    DetectorConfig config;
    std::set<std::string> seen;
    std::stringstream parts(spec);
    std::string part;
    while (std::getline(parts, part, ',')) {
        auto equals = part.find('=');
        // Refuses a part without '=', one without a key (=5) and one without a value (kind=), so
        // the branches below never see an empty value. Only the first '=' splits; a later one
        // belongs to the value.
        if (equals == std::string::npos || equals == 0 || equals + 1 == part.size()) {
            error = "detector option '" + shown(part) + "' is not key=value";
            return std::nullopt;
        }
        auto key = part.substr(0, equals);
        auto value = part.substr(equals + 1);
        // The set serves twice: insert reports a key already there, and after the loop it tells
        // whether a serial was given.
        if (!seen.insert(key).second) {
            error = "detector option '" + shown(key) + "' is given twice";
            return std::nullopt;
        }
        if (key == "kind") {
            auto kind = platform::readWholeNumber(value, 5);
            if (!kind || *kind == 0) {
                error = "kind must be 1 to 5";
                return std::nullopt;
            }
            config.kind = static_cast<std::uint8_t>(*kind);
        } else if (key == "serial") {
            auto serial = platform::readWholeNumber(value, 0xFFFFFF);
            // Besides being out of range, 0 has to be refused because it marks a detector whose
            // serial is still to be assigned.
            if (!serial || *serial == 0) {
                error = "serial must be 1 to 16777215";
                return std::nullopt;
            }
            config.serial = *serial;
        } else if (key == "link") {
            if (value == "usb") {
                config.link = Link::Usb;
            } else if (value == "xbee") {
                config.link = Link::XBee;
            } else if (value == "stick") {
                config.link = Link::Stick;
            } else {
                error = "link must be usb, xbee or stick";
                return std::nullopt;
            }
        } else if (key == "variant") {
            auto variant = platform::readWholeNumber(value, 1);
            if (!variant) {
                error = "variant must be 0 or 1";
                return std::nullopt;
            }
            config.variant = *variant == 1;
        } else if (key == "type") {
            auto type = platform::readWholeNumber(value, 2);
            if (!type || *type == 0) {
                error = "type must be 1 or 2";
                return std::nullopt;
            }
            config.deviceType = static_cast<std::uint8_t>(*type);
        } else if (key == "caldate" || key == "mascaldate") {
            // Both dates share one reader; the key is passed along so that the message names the
            // option that was wrong.
            auto date = parseCalDate(key, value, error);
            if (!date) {
                return std::nullopt;
            }
            (key == "caldate" ? config.calDate : config.masCalDate) = date;
        } else if (key == "selftest") {
            // With exactly six characters, each '0' or '1', subtracting '0' below gives the result
            // itself: 110111 becomes 1, 1, 0, 1, 1, 1.
            if (value.size() != 6 || value.find_first_not_of("01") != std::string::npos) {
                error = "selftest must be six digits 0 or 1";
                return std::nullopt;
            }
            std::array<std::uint8_t, 6> results{};
            for (std::size_t i = 0; i < 6; ++i) {
                results[i] = static_cast<std::uint8_t>(value[i] - '0');
            }
            config.selfTest = results;
        } else if (key == "filters") {
            auto filters = parseFilters(value, error);
            if (!filters) {
                return std::nullopt;
            }
            config.filters = std::move(*filters);
        } else if (key == "chambers") {
            auto chambers = parseChambers(value, error);
            if (!chambers) {
                return std::nullopt;
            }
            config.chambers = std::move(*chambers);
        } else if (key == "selected") {
            const auto colon = value.find(':');
            // Without a colon both numbers stay empty and the one test below refuses the value.
            // 65535 is the most the 16-bit pair holds, so the casts lose nothing.
            const auto chamber = colon == std::string::npos
                                     ? std::nullopt
                                     : platform::readWholeNumber(value.substr(0, colon), 65535);
            const auto cal = colon == std::string::npos
                                 ? std::nullopt
                                 : platform::readWholeNumber(value.substr(colon + 1), 65535);
            if (!chamber || !cal) {
                error = "selected must be CHAMBER:FACTOR, each 0 to 65535";
                return std::nullopt;
            }
            config.selected = std::make_pair(static_cast<std::uint16_t>(*chamber),
                                             static_cast<std::uint16_t>(*cal));
        } else {
            error = "unknown detector option '" + shown(key) + "'";
            return std::nullopt;
        }
    }
    // Tested after the loop because kind may follow chambers, as in chambers=none,kind=3. The test
    // asks whether the options were given, not whether the list has entries, so chambers=none
    // needs a dosimeter too.
    if ((config.chambers || config.selected) && config.kind != 3 && config.kind != 5) {
        error = "chambers and selected need a dosimeter (kind 3 or 5)";
        return std::nullopt;
    }
    if (seen.count("serial") == 0) {
        config.serial = 0;  // numbered by the caller
    }
    return config;
}

// Expects error to be empty on entry: the --period and --hold branch tells by it whether a message
// was already set. --help does not stop the parse, so a bad option after it is still refused.
std::optional<ProgramOptions> parseProgramOptions(int argc, const char* const* argv,
                                                  std::string& error) {
    ProgramOptions options;
    // Set before the arguments are read, so that --control can replace it and --no-control can
    // clear it. An empty path means no control socket.
    options.simulator.controlSocket = devices::controlSocketPath();
    // Takes the argument after the option and moves the loop's own index onto it, so the loop does
    // not read the value as an option. Whatever stands there is taken: --control --quiet makes
    // --quiet the path. At the end of the arguments it sets error and leaves the index alone.
    auto value = [&](int& i) -> std::optional<std::string> {
        if (i + 1 >= argc) {
            error = std::string(argv[i]) + " needs a value";
            return std::nullopt;
        }
        return std::string(argv[++i]);
    };
    // Every option but --detector is given once: a second value would silently win.
    std::set<std::string> given;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Both spellings count as one option, so -h --help is refused as given twice.
        const std::string name = arg == "-h" ? "--help" : arg;
        if (name != "--detector" && name.starts_with("--") && !given.insert(name).second) {
            error = shown(name) + " is given twice";
            return std::nullopt;
        }
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--detector") {
            auto spec = value(i);
            // A missing value already has its message from value(); only a value that is there but
            // empty gets this one. It has to be caught here, as parseDetectorSpec finds no parts
            // in an empty text and would return a detector with nothing set.
            if (spec && spec->empty()) {
                error =
                    "--detector needs the detector's options (kind=K,serial=S,link=...), not an "
                    "empty "
                    "text; halvex-sim --help describes them";
                return std::nullopt;
            }
            auto config = spec ? parseDetectorSpec(*spec, error) : std::nullopt;
            if (!config) {
                return std::nullopt;
            }
            options.simulator.detectors.push_back(*config);
        } else if (arg == "--period" || arg == "--hold") {
            auto text = value(i);
            auto ms = text ? platform::readWholeNumber(*text, 3600000) : std::nullopt;
            if (!ms) {
                // Two failures meet here: a missing value, whose message from value() is kept, and
                // a number that does not read or exceeds 3600000 (one hour), which gets the range.
                error = error.empty() ? arg + " takes milliseconds (0 to 3600000)" : error;
                return std::nullopt;
            }
            (arg == "--period" ? options.simulator.exposurePeriodMs : options.simulator.holdMs) =
                *ms;
        } else if (arg == "--exposures") {
            auto file = value(i);
            auto exposures = file ? readExposureFile(*file, error) : std::nullopt;
            if (!exposures) {
                // Only a file that could not be read gets the option's name and the hint; a
                // missing value or a bad line inside the file keeps its own message.
                if (error.starts_with("cannot read ")) {
                    error = "--exposures: " + error +
                            ": name an exposure list that is there (halvex-sim --help describes "
                            "its lines)";
                }
                return std::nullopt;
            }
            // The list is moved, not copied, and held as shared and constant, so copies of the
            // options refer to the same exposures and cannot change them.
            options.simulator.exposures =
                std::make_shared<const ExposureList>(std::move(*exposures));
            options.simulator.exposureFile = *file;
        } else if (arg == "--control") {
            auto path = value(i);
            if (!path) {
                return std::nullopt;
            }
            // An empty path would pass for --no-control and start the simulator without a socket
            // and without a word.
            if (path->empty()) {
                error =
                    "--control needs the socket's path, not an empty one (--no-control runs "
                    "without the control socket)";
                return std::nullopt;
            }
            options.simulator.controlSocket = *path;
        } else if (arg == "--no-control") {
            options.simulator.controlSocket.clear();
        } else if (arg == "--alone") {
            options.simulator.alone = true;
        } else if (arg == "--no-stdin") {
            options.readStdin = false;
        } else if (arg == "--quiet") {
            options.quiet = true;
        } else {
            error = "unknown option '" + shown(arg) + "' (try --help)";
            return std::nullopt;
        }
    }
    // Either order is refused; without this test the later of the two would win.
    if (given.count("--control") != 0 && given.count("--no-control") != 0) {
        error = "--control and --no-control exclude each other";
        return std::nullopt;
    }
    // Detectors without a serial are numbered after the default one; two detectors of one
    // kind must differ, as their device names and radio addresses come from kind and serial.
    std::set<std::pair<int, std::uint32_t>> used;
    // One counter serves all kinds: a kind 4 and a kind 3 detector, both without a serial, become
    // 100001 and 100002.
    std::uint32_t next = 100001;
    for (auto& detector : options.simulator.detectors) {
        if (detector.serial == 0) {
            // Passes over numbers already taken by this kind: after kind=4,serial=100001 a second
            // kind 4 without a serial gets 100002. The same serial under another kind does not
            // count as taken.
            while (used.count({detector.kind, next}) != 0) {
                ++next;
            }
            detector.serial = next++;
        }
        // Kind and serial together must be unique: kind 3 and kind 4 may both have serial 100001,
        // while two of kind 4 with it are refused.
        if (!used.insert({detector.kind, detector.serial}).second) {
            error = "two detectors of kind " + std::to_string(detector.kind) + " with serial " +
                    std::to_string(detector.serial);
            return std::nullopt;
        }
    }
    return options;
}

namespace {

// Help lines are wrapped to this width; what an option or command does is indented by
// kMeaningIndent, the further lines of a long option form by kFormIndent.
constexpr std::size_t kHelpWidth = 80;
constexpr std::size_t kFormIndent = 4;
constexpr std::size_t kMeaningIndent = 6;

// Breaks text into lines of at most kHelpWidth characters, each after indent: at spaces, and
// in a word without them before an optional part ("[,variant=1][,type=1|2]").
std::string wrapped(const std::string& text, std::size_t firstIndent, std::size_t indent) {
    std::vector<std::string> pieces;  // words, an optional part starting a piece of its own
    std::istringstream words(text);
    std::vector<bool> joined;  // the piece follows the one before without a space
    // Reading word by word makes any run of blanks or line breaks in the text a single possible
    // break.
    for (std::string word; words >> word;) {
        std::size_t start = 0;
        // Starts at 1 so that a word beginning with "[," yields no empty piece before it. For
        // a[,b][,c] the cuts fall at 1, 5 and the end, giving a, [,b] and [,c]; the last two are
        // marked as joined.
        for (std::size_t i = 1; i <= word.size(); ++i) {
            if (i == word.size() || word.compare(i, 2, "[,") == 0) {
                pieces.push_back(word.substr(start, i - start));
                joined.push_back(start > 0);
                start = i;
            }
        }
    }
    std::string result(firstIndent, ' ');
    std::size_t column = firstIndent;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        // A joined piece gets no space, so an option form reads as one word when it fits and loses
        // nothing when it is broken.
        const std::size_t gap = i == 0 || joined[i] ? 0 : 1;
        // The gap counts towards the width: at column 76 a word of 3 characters ends at 80 and
        // stays, one of 4 would reach 81 and moves down. The first piece never moves, which would
        // leave an empty line, and a piece longer than a line is kept whole and runs over.
        if (i > 0 && column + gap + pieces[i].size() > kHelpWidth) {
            result += "\n" + std::string(indent, ' ');
            column = indent;
        } else if (gap > 0) {
            result += ' ';
            ++column;
        }
        result += pieces[i];
        column += pieces[i].size();
    }
    // The result ends with its own line break, so callers add another only where they want an
    // empty line.
    return result + "\n";
}

}  // namespace

// Builds the whole help as one string and prints nothing itself. Forms start at column 2 and their
// meanings at kMeaningIndent, for options and commands alike.
std::string helpText() {
    std::string text = wrapped("Usage: halvex-sim [options]", 0, 0);
    text += wrapped(
        "The detector simulator: presents Halvex detectors over the USB stand-in, the XBee "
        "module or the radio stick, answers the library as the detectors do and sends readings "
        "of exposures. With no options: one all-in-one detector with an mAs meter over USB, an "
        "exposure every 5 s while measurements are enabled. Commands come from standard input "
        "and the control socket, one per line.",
        0, 0);
    text += "\n" + wrapped("Options (each at most once; --detector once a detector):", 0, 0);
    for (const auto& option : kOptions) {
        text += wrapped(option.form, 2, kFormIndent) +
                wrapped(option.meaning, kMeaningIndent, kMeaningIndent);
    }
    text += "\nCommands:\n";
    // The commands come from commandHelp(), so their texts are changed there and not in this
    // function.
    for (const auto& command : commandHelp()) {
        text += wrapped(command.usage, 2, kFormIndent) +
                wrapped(command.meaning, kMeaningIndent, kMeaningIndent);
    }
    text += "\n" + wrapped(
                       "Environment: NRUSB_DIR (USB device folder), XDG_RUNTIME_DIR (runtime "
                       "folder), OVANT_REGISTRY (registry folder, where the XBee port is "
                       "listed).",
                       0, 0);
    text += "\nExit codes:\n";
    for (const auto& [code, meaning] : kExitCodes) {
        // Further lines are indented by 5, to the right of the code, so the codes stand out in
        // their column.
        text += wrapped(std::string(code) + "  " + meaning, 2, 5);
    }
    return text;
}

}  // namespace halvex_sim

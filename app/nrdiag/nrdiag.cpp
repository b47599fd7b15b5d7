// nrdiag: registers with the detector library, scans, lists what it found, connects every
// found detector, enables measurements, prints readings as they arrive and downloads the kV
// waveform of the first exposure.
//
//   nrdiag [--seconds N] [--scan-seconds N] [--no-waveform] [--help]
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "OvantNRDll.h"
#include "platform/clock.h"
#include "platform/decimal.h"
#include "platform/environment_problem.h"
#include "platform/shared_section.h"
#include "platform/standard_streams.h"
#include "platform/utf8.h"

namespace {

// A reading as text with "." whatever the C library's locale: precision digits after the
// point (fixed), or significant digits as printf's %g writes them (general).
std::string number(double value, std::chars_format format, int precision) {
    char text[64];
    // std::to_chars writes no terminating zero, so the string is cut at written.ptr. It also
    // ignores the locale, where printf could write a decimal comma.
    const auto written = std::to_chars(text, text + sizeof text, value, format, precision);
    return std::string(text, written.ptr);
}

// The scan and the reading loop both sleep this long between polls and measure elapsed time by
// adding it up, so time spent inside library calls or printing is not counted.
constexpr std::uint32_t kPollMs = 200;
// Indexed by the detector kind itself. connectAll asks for kinds 1 to 5, so slot 0 is a filler and
// the order of the names must match the kind numbers.
const char* const kKindNames[] = {"",
                                  "Halvex detector",
                                  "mAs meter",
                                  "Tavrin dosimeter",
                                  "Halvex detector with mAs meter",
                                  "Tavrin dosimeter with mAs meter"};

// Seconds are multiplied by 1000 in 32 bits. 86400 s gives 86,400,000 ms, well below the limit of
// about 4.29 billion, so neither the product nor the waited counters wrap.
constexpr std::uint32_t kMaxSeconds = 86400;

struct Options {
    std::uint32_t seconds = 30;
    std::uint32_t scanSeconds = 30;
    bool waveform = true;
    bool help = false;
};

constexpr const char* kUsage = "usage: nrdiag [--seconds N] [--scan-seconds N] [--no-waveform]\n";

constexpr const char* kHelp =
    "A diagnostic client of the detector library (libOvantNRDll.so) alone: registers\n"
    "with it, scans for detectors, lists and connects every one found, enables\n"
    "measurements, prints the readings as they arrive and the kV waveform of the\n"
    "first exposure. Without a detector, start the detector simulator (halvex-sim,\n"
    "beside nrdiag) first.\n"
    "\n"
    "usage: nrdiag [--seconds N] [--scan-seconds N] [--no-waveform]\n"
    "\n"
    "Options:\n"
    "  --seconds N           how long to print readings after connecting; whole\n"
    "                        seconds from 0 to 86400, default 30\n"
    "  --scan-seconds N      how long the scan may take; whole seconds from 0 to\n"
    "                        86400, default 30\n"
    "  --no-waveform         no kV waveform of the first exposure\n"
    "  -h, --help            describes nrdiag and its options\n"
    "\n"
    "Each option is given once at most.\n"
    "\n"
    "Exit codes:\n"
    "  0  done\n"
    "  1  the scan did not end, no detector was found, or the standard output could\n"
    "     not be written\n"
    "  2  a command line that does not read\n";

// Whether everything printed so far reached the standard output; when not, says so.
bool outputWritten() {
    // ferror is asked as well as fflush because an earlier write may have failed and left nothing
    // to flush; the stream's error flag still remembers it.
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) {
        return true;
    }
    std::fprintf(stderr, "nrdiag: cannot write to the standard output: %s\n",
                 platform::outputFailure(STDOUT_FILENO, errno).c_str());
    return false;
}

// A command line that does not read: what is wrong.
struct UsageError {
    std::string what;
};

// Turns an option's text into seconds. Text that is no whole number, or one above kMaxSeconds,
// throws a UsageError, which main turns into exit code 2; 0 is accepted.
std::uint32_t seconds(const std::string& option, const char* value) {
    const auto number = platform::readWholeNumber(value, kMaxSeconds);
    if (!number) {
        throw UsageError{option + " takes whole seconds from 0 to " + std::to_string(kMaxSeconds) +
                         ", not \"" + value + "\""};
    }
    return *number;
}

Options parse(int argc, char** argv) {
    Options options;
    // Each option once: a second value would silently win.
    std::set<std::string> given;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        // Only long options are split at the first "=": "--seconds=5" becomes arg "--seconds" and
        // value "5". A word such as "-h=1" stays whole and is refused further down as unknown.
        const bool inlineValue = arg.starts_with("--") && arg.find('=') != std::string::npos;
        if (inlineValue) {
            value = arg.substr(arg.find('=') + 1);
            arg.resize(arg.find('='));
        }
        // Both spellings of help count as one option, so "-h --help" is refused as given twice.
        const std::string name = arg == "-h" ? "--help" : arg;
        if (name.starts_with("--") && !given.insert(name).second) {
            throw UsageError{name + " is given twice"};
        }
        if (arg == "--seconds" || arg == "--scan-seconds") {
            if (!inlineValue && i + 1 >= argc) {
                throw UsageError{arg + " needs a value"};
            }
            // The next word is taken as the value whatever it looks like, and the index moves past
            // it. In "--seconds --no-waveform" the second word is therefore read as a number, and
            // seconds() refuses it.
            const std::string text = inlineValue ? value : argv[++i];
            (arg == "--seconds" ? options.seconds : options.scanSeconds) =
                seconds(arg, text.c_str());
        } else if (arg == "--no-waveform" && !inlineValue) {
            options.waveform = false;
        } else if ((arg == "--help" || arg == "-h") && !inlineValue) {
            options.help = true;
        } else if (arg.starts_with("-")) {
            throw UsageError{"unknown option " + arg};
        } else {
            throw UsageError{"nrdiag takes no file, not \"" + arg + "\""};
        }
    }
    return options;
}

// A detector that was connected. The kind, 1 to 5, decides which readings printReadings asks for.
struct Connected {
    std::uint32_t id;
    std::uint32_t kind;
};

// How the scan ended: 2 done, 1 still searching when its time ran out, 0 not started or stopped.
std::int32_t scan(const Options& options) {
    NRScanForDetectors();
    // The status is asked before the time is checked, so with --scan-seconds 0 it is still read
    // once. With 30 s the loop sleeps 150 times and gives up when waited reaches 30000.
    for (std::uint32_t waited = 0;; waited += kPollMs) {
        const std::int32_t status = NRGetScanCompleteStatus();
        if (status != 1 || waited >= options.scanSeconds * 1000)
            return status;
        platform::sleepMs(kPollMs);
    }
}

// Why the scan did not end, with what the environment refused the library meanwhile.
void tellScanNotEnded(std::int32_t status, const Options& options) {
    if (status == 1) {
        std::printf(
            "the scan did not end within %u s (--scan-seconds): the USB or radio search "
            "still waited for a device to answer; give it longer with --scan-seconds, or "
            "disconnect a detector or radio stick that does not answer and run again\n",
            options.scanSeconds);
    } else {
        std::printf(
            "the scan stopped before it ended: the detector library did not start it or "
            "stopped it\n");
    }
    for (const auto& problem : platform::takeEnvironmentProblems()) {
        std::printf("the scan did not end: %s\n", platform::printable(problem.text).c_str());
    }
}

// Lists the detectors of each kind, then connects them in one call. ids and kinds are parallel:
// entry i of both describes the same detector, as NRConnectToDetectors is given them side by side.
std::vector<Connected> connectAll() {
    std::vector<std::uint32_t> ids;
    std::vector<std::uint8_t> kinds;
    for (std::uint32_t kind = 1; kind <= 5; ++kind) {
        const std::uint8_t count = NRGetNumberOfDetectors(kind);
        if (count == 0)
            continue;
        // The library writes one entry for each detector counted, so the buffer is sized from that
        // count before the call.
        std::vector<NRDetectorInfo> infos(count);
        NRGetDetectorInfoOfType(kind, infos.data());
        for (auto& info : infos) {
            std::printf("found %s, serial %u (id %u), %s, firmware %08x\n", kKindNames[kind],
                        info.RawSerial, info.NameSerial, info.ConnectionKind == 2 ? "radio" : "USB",
                        info.FirmwareVersion);
            ids.push_back(info.NameSerial);
            kinds.push_back(static_cast<std::uint8_t>(kind));
            // The calibration entries are released here with free, since nothing below needs them
            // and the infos go out of scope. Only NameSerial and the kind are kept.
            std::free(info.Calibration.Entries);
        }
    }
    std::vector<Connected> connected;
    // A refused connection returns the empty list, just as finding nothing does, so main handles
    // both in its branch for no detector.
    if (ids.empty() ||
        NRConnectToDetectors(ids.data(), kinds.data(), static_cast<std::uint8_t>(ids.size())) != 1)
        return connected;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        std::printf("connected id %u\n", ids[i]);
        connected.push_back({ids[i], kinds[i]});
    }
    return connected;
}

void printWaveform(std::uint32_t id) {
    // The library's update thread is held while the sample count is read and then used to set the
    // waveform parameters, so the two belong together. It is resumed before the first return, so
    // no way out leaves it paused.
    NRPauseUpdateThread();
    const std::uint32_t samples = NRGetNumberOfDataPoints(id, 0);
    const std::uint32_t parameters[3] = {0, samples, 1};
    // The conditions run in order and stop at the first that fails: with 0 samples no parameters
    // are set, and availability is asked only after they were accepted.
    const bool available = samples > 0 && NRSetWaveformParameters(id, &parameters, 0) == 1 &&
                           NRGetWaveformAvailabilityStatus(id) != 0;
    NRResumeUpdateThread();
    if (!available) {
        std::printf("  no kV waveform\n");
        return;
    }
    char name[16];
    // The section's name holds the last eight decimal digits of the id, padded with zeros: id 42
    // gives NR_00000042 and id 123456789 gives NR_23456789. That is 11 characters and the final
    // zero, within the 16 bytes.
    std::snprintf(name, sizeof name, "NR_%08u", id % 100000000u);
    auto section = platform::SharedSection::open(name, platform::SectionAccess::Read);
    // Each sample is a 32-bit integer, hence 4 bytes apiece. A section that does not open and one
    // that does not map both leave view empty and share the message below.
    auto view =
        section ? section->map(platform::SectionAccess::Read, 0, samples * 4u) : std::nullopt;
    if (!view) {
        std::printf("  kV waveform: cannot read %s\n", name);
        return;
    }
    std::vector<std::int32_t> values(samples);
    std::memcpy(values.data(), view->bytes().data(), samples * 4u);
    std::printf("  kV waveform, %u samples:", samples);
    // Prints a selection rather than the whole curve: 2000 samples give a step of 200 and 10
    // values, 25 give a step of 2 and 13 values. The minimum of 1 keeps the loop moving when there
    // are fewer than 10. Values are stored in tenths, so 805 prints as 80.5.
    for (std::uint32_t i = 0; i < samples; i += std::max<std::uint32_t>(1, samples / 10))
        std::printf(" %s", number(values[i] * 0.1, std::chars_format::fixed, 1).c_str());
    std::printf("\n");
}

// Prints what arrived since the last poll; true when a detector reading came in.
bool printReadings(const Connected& detector) {
    const NRDetectorStatus status = NRGetDetectorStatus(detector.id);
    // A lost connection ends the poll for this detector before any measurement is read. The line
    // is printed again at each poll while the state lasts.
    if (status.ConnectionState == 2) {
        std::printf("id %u: connection lost\n", detector.id);
        return false;
    }
    bool exposure = false;
    if (detector.kind == 1 || detector.kind == 4) {
        // Without the latch there is no new reading to fetch, so nothing is printed and the result
        // stays false.
        if (status.Measurement.DataLatch != 0) {
            const NRMeasuredData d = NRGetMeasuredData(detector.id, 0);
            // The two kVp values arrive in tenths: 805 prints as 80.50. Dose and time are printed
            // as the library gives them.
            std::printf("id %u: kVp %s, kVp max %s, dose %u, time %u\n", detector.id,
                        number(d.KvpAverage / 10.0, std::chars_format::fixed, 2).c_str(),
                        number(d.KvpMaximum / 10.0, std::chars_format::fixed, 2).c_str(), d.Dose,
                        d.ExposureTime);
            exposure = true;
        }
    }
    if (detector.kind == 3 || detector.kind == 5) {
        const NRDosimeterMeasuredData d = NRGetDosimeterMeasuredData(detector.id, 0);
        if (d.DataLatch != 0)
            std::printf("id %u: dosimeter %s, %s\n", detector.id,
                        number(d.Values[0], std::chars_format::general, 6).c_str(),
                        number(d.Values[1], std::chars_format::general, 6).c_str());
    }
    // Kinds 4 and 5 combine a meter with another device, so one poll can print two lines for the
    // same id. Neither this branch nor the dosimeter's sets exposure, so they do not trigger the
    // waveform.
    if (detector.kind == 2 || detector.kind == 4 || detector.kind == 5) {
        const NRMasMeasuredData d = NRGetmAsMeasuredData(detector.id, 0);
        if (d.DataLatch != 0)
            std::printf("id %u: mA %s, mAs %s\n", detector.id,
                        number(d.Values[0], std::chars_format::general, 6).c_str(),
                        number(d.Values[1], std::chars_format::general, 6).c_str());
    }
    return exposure;
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything opens a file: a closed standard descriptor is no file's to take, and
    // a closed reader fails a write that is told.
    platform::startProgram();
    Options options;
    try {
        options = parse(argc, argv);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "nrdiag: %s\n%s\"nrdiag --help\" describes it and its options.\n",
                     platform::printable(error.what).c_str(), kUsage);
        return 2;
    }
    if (options.help) {
        std::fputs(kHelp, stdout);
        return outputWritten() ? 0 : 1;
    }
    // From here on, each return from main is preceded by NRCloseApplication.
    NRRegisterApplication(NR_MODE_DETECTORS);
    // What keeps the library from every detector (its runtime folder, its lock, another program
    // holding it) it told as it registered: nrdiag ends now, not after a scan that finds none.
    if (const auto refused = platform::takeEnvironmentProblems(); !refused.empty()) {
        for (const auto& problem : refused) {
            // Problems the library has already told are skipped, so that they do not appear twice;
            // the exit code is 1 either way.
            if (!problem.told) {
                std::fprintf(stderr, "nrdiag: %s\n", platform::printable(problem.text).c_str());
            }
        }
        NRCloseApplication();
        return 1;
    }
    std::printf("scanning...\n");
    if (const std::int32_t status = scan(options); status != 2) {
        tellScanNotEnded(status, options);
        NRCloseApplication();
        return 1;
    }
    const std::vector<Connected> detectors = connectAll();
    if (detectors.empty()) {
        // What kept the library from a detector (a USB device folder named that is not there,
        // a runtime folder it cannot use) is the cause to tell, not a detector to turn on.
        const auto problems = platform::takeEnvironmentProblems();
        const char* named = std::getenv("NRUSB_DIR");
        // The folder is blamed only when the library reported no problem of its own and NRUSB_DIR
        // is set to something; an empty variable counts as not set.
        if (problems.empty() && named != nullptr && *named != '\0') {
            std::printf(
                "no detector found: none in the USB device folder %s (NRUSB_DIR) or on the radio "
                "link: start the detector simulator (halvex-sim) with this NRUSB_DIR, or correct "
                "it, or connect a detector and turn it on\n",
                platform::printable(named).c_str());
        } else if (problems.empty()) {
            std::printf(
                "no detector found: connect a detector and turn it on, or start the detector "
                "simulator (halvex-sim)\n");
        }
        // One the library told already (a device of another user's, one no program serves)
        // stands above, once.
        bool toldAbove = false;
        for (const auto& problem : problems) {
            if (problem.told) {
                toldAbove = true;
            } else {
                std::printf("no detector found: %s\n", platform::printable(problem.text).c_str());
            }
        }
        if (toldAbove) {
            std::printf("no detector found: the detector library said why (above)\n");
        }
        NRCloseApplication();
        return 1;
    }
    NREnableMeasurementToAll();
    std::printf("waiting %u s for exposures\n", options.seconds);
    // With --no-waveform this starts as true, so the loop below treats the waveform as already
    // shown.
    bool waveformShown = !options.waveform;
    bool written = true;
    // --seconds 0 skips the loop, and a failed write ends it early, as further readings could not
    // be shown.
    for (std::uint32_t waited = 0; written && waited < options.seconds * 1000; waited += kPollMs) {
        for (const Connected& detector : detectors) {
            // printReadings stands first in the condition so that each detector is still read and
            // printed after the waveform has been shown; the other order would stop the readings.
            if (printReadings(detector) && !waveformShown) {
                printWaveform(detector.id);
                waveformShown = true;
            }
        }
        // Flushing at each poll lets a reader on a pipe see readings as they arrive, and finds out
        // soon when that reader has gone.
        written = outputWritten();
        platform::sleepMs(kPollMs);
    }
    NRDisableMeasurementToAll();
    NRCloseApplication();
    // When the loop ended on a failed write, the first operand is false and outputWritten is not
    // called again, so the error is told once.
    return written && outputWritten() ? 0 : 1;
}

/*
 * Runs a set of simulated detectors on one event loop thread and lets text commands steer them.
 * start makes the control socket, the detectors and their USB or radio links on the caller's
 * thread, and only then starts the loop. Commands come from execute or from control socket clients
 * and meet in dispatch, which answers with text ending in an ok or error line. While the loop
 * runs, execute hands its command over to the loop thread, so detectors are not driven from two
 * threads at once. The destructor stops that thread before it takes anything down.
 */
#include "halvex_sim/simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <algorithm>
#include <fstream>
#include <future>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>

#include <platform/bound_socket.h>
#include <platform/decimal.h>
#include <platform/file_cause.h>
#include <platform/file_kind.h>
#include <platform/process_name.h>
#include <platform/utf8.h>

#include "devices/runtime_folder.h"
#include "halvex_sim/command.h"
#include "halvex_sim/links.h"

namespace halvex_sim {

// Built once, at the first call. This is only the text that help prints: dispatch has its own
// branch for each verb, so a new command needs an entry here and a branch there.
const std::vector<CommandHelp>& commandHelp() {
    static const std::vector<CommandHelp> kCommands = {
        {"help", "help", "lists the commands"},
        {"list", "list", "lists the detectors: number, kind, serial, link, state"},
        {"state", "state N",
         "what detector N keeps, one key=value a line: identity, calibration dates, "
         "target/filter table, every setting the library can set, and per reading code the "
         "packets sent and the acknowledgements received (sent-0C=, acknowledged-0C= ...); a "
         "dosimeter's chambers and factors (chamber-ID=NAME, factor-CHAMBER-ID=NAME,CONSTANT,"
         "UNIT) and the selected pair (selected=CHAMBER:FACTOR)"},
        {"expose",
         "expose [detector=N] [mode=radio|fluoro|mammo|dental] [kvp=] [kvpmax=] [ppv=] [dose=] "
         "[rate=] [time=] [pulses=] [pulserate=] [width=] [hvl=] [ma=] [mas=] [temp=] "
         "[pressure=] [adcf=] [leakage=] [bias=] [readings=N] [reset=1]",
         "an exposure: status and readings as the detectors send them (kV in kV, dose in mGy, "
         "rate in mGy/s, both sent in the dose unit the detector is set to, time in ms, HVL in mm "
         "Al, width in ms, temp in C, pressure in mmHg, "
         "leakage in A, bias in V); a value may be OL, UL, end in * (marked) or in @N (value code "
         "N, 0 to 7); time up to 14000 ms gives waveforms of up to 140000 samples; what is not "
         "given is what an X-ray unit gives"},
        {"period", "period ms=N",
         "exposures every N ms while measurements are enabled; 0 stops them"},
        {"queue", "queue [detector=N] OPTIONS",
         "appends an exposure (the options of expose) to the list: the periodic exposures "
         "are then the list's, one every period while measurements are enabled, in order, "
         "and none after the last"},
        {"taken", "taken [detector=N]",
         "the host has collected the last exposure's readings: with --hold, the next periodic "
         "exposure may follow; one sent before the last was taken is told on the standard "
         "error with the one it replaces"},
        {"unplug", "unplug N", "detector N leaves its link (USB device removed, radio node gone)"},
        {"plug", "plug N", "detector N comes back (replug)"},
        {"status", "status code=N [detector=N]",
         "an unsolicited status: 1 start, 3 end of a fluoroscopic exposure, 7 zero error"},
        {"zeroing", "zeroing on|off [detector=N]",
         "the mAs meter starts zeroing (reports 8; no mAs readings of exposures until it ends) or "
         "ends it (reports 4)"},
        {"key", "key N [detector=N]", "a key press, 1 to 6"},
        {"chambers", "chambers clear [detector=N]", "removes every ion chamber of a dosimeter"},
        {"chamber",
         "chamber name=NAME [factors=NAME:CONSTANT[:UNIT];...] [default=K] [id=N] [detector=N]",
         "adds an ion chamber (name 1 to 15 characters, no spaces) with its calibration "
         "factors (constants with decimals and exponents, units 1 R/C, 2 R/nC, 3 Gy/C, 4 Gy/nC); "
         "default=K makes its K-th factor the default; id=N gives it that number; answers the "
         "new chamber's number, 0 when it holds ten already or the number is taken"},
        {"select", "select chamber=N cal=N [detector=N]",
         "the selected chamber and calibration factor, as the detector reports them (0x4F)"},
        {"battery", "battery [detector=N] [state=1|2|3] [percent=0-100] [charging=0|1]",
         "the battery the detector reports"},
        {"fault",
         "fault silence|badcheck|badlength|split|merge|delay|disconnect|refuse|clear "
         "[detector=N] [count=N] [ms=N] [from=HH] [command=HH]",
         "misbehave: silence (answer nothing; from=HH: from the first request of command HH "
         "on), refuse command=50|51 (add requests answered with id 0), badcheck (next packets with "
         "a wrong check "
         "byte), badlength (wrong length byte), split (one byte per write or frame), merge "
         "(count packets in one write), delay (next replies ms late), disconnect (drop the "
         "link after the first block of the next transfer), clear"},
        {"quit", "quit", "ends the simulator"},
    };
    return kCommands;
}

// Returns an empty string when the path's folder can hold the socket, otherwise a sentence for the
// user. Only the folder is judged here; whether the name itself is free is settled later by
// listenAt.
std::string controlSocketProblem(const std::filesystem::path& path) {
    if (path.empty()) {
        return "the control socket's path is empty";
    }
    struct stat info {};
    // A bare file name has no parent, so the current folder is the one judged.
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    // Only the default socket's folder, the user's own runtime folder, is made.
    if (path == devices::controlSocketPath()) {
        return devices::privateFolderProblem(folder);
    }
    const std::string whose =
        "the folder " + folder.string() + " of the control socket " + path.string();
    // stat follows symbolic links, so a link to a folder is judged by the folder it leads to.
    if (::stat(folder.c_str(), &info) != 0) {
        return errno == ENOENT ? whose +
                                     " does not exist: halvex-sim makes no folder for a "
                                     "socket it is given; make it first"
                               : "cannot use " + whose + ": " + std::strerror(errno);
    }
    if (!S_ISDIR(info.st_mode)) {
        return whose + " is " +
               (S_ISREG(info.st_mode) ? "a file" : platform::fileKind(info.st_mode)) +
               ", not a folder";
    }
    // 022 is the write bits of group and others: mode 0755 passes, while 0775 & 022 leaves 020 and
    // is refused.
    if (info.st_uid != ::getuid() || (info.st_mode & 022) != 0) {
        // Whoever may write there could put a socket of theirs in its place.
        return whose +
               (info.st_uid != ::getuid() ? " is another user's" : " is writable by others") +
               ": the control socket goes in a folder of the user's own that nobody else may "
               "write to";
    }
    return {};
}

namespace {

// The process of scripts/run.sh that started process pid for its job; 0 when none did.
int jobStarting(int pid) {
    const auto stat = platform::processStat(pid);
    const int parent = stat ? stat->parent : 0;
    // 0 means the process could not be looked up or has no parent, and 1 is the init process,
    // which also adopts orphans. Neither is a job that could be ended.
    if (parent <= 1) {
        return 0;
    }
    // The arguments in this file are separated by zero bytes. Reading them into a std::string
    // keeps those bytes, so the search below reaches past the first argument. A file that cannot
    // be read gives an empty string and so no job.
    std::ifstream cmdline("/proc/" + std::to_string(parent) + "/cmdline");
    std::string words((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    return words.find("scripts/run.sh") != std::string::npos ? parent : 0;
}

// Another simulator, process pid (0: unknown), and how it ends: the job that started it is
// ended instead, since ending its simulator would end its run without its detector.
std::string otherSimulator(int pid) {
    // An unknown process is not looked up, and falls through to the wording that names no process.
    if (const int job = pid > 0 ? jobStarting(pid) : 0; job > 0) {
        return "another simulator, " + platform::processNamed(pid) +
               ", which a running job started (scripts/run.sh, " + platform::processNamed(job) +
               "): wait for the job to end, or end the job (Ctrl+C in its terminal, or kill " +
               std::to_string(job) + ")";
    }
    if (pid <= 0) {
        return "another simulator: end it (quit or Ctrl+D in its terminal, or a signal)";
    }
    return "another simulator, " + platform::processNamed(pid) +
           ": end it (quit or Ctrl+D in its terminal, or kill " + std::to_string(pid) + ")";
}

// A USB device another simulator plugged: which process, how it ends, how to go beside it.
std::string alreadyPlugged(const std::filesystem::path& path, int pid,
                           const DetectorConfig& config) {
    return "USB device " + path.string() + " is already plugged by " + otherSimulator(pid) +
           ", or present this detector with another serial (--detector kind=" +
           std::to_string(config.kind) + ",serial=...)";
}

// The detectors other simulators serve in folder, each with who serves it; empty when none.
std::string othersServing(const std::filesystem::path& folder) {
    // Grouped by process, so a simulator that serves several detectors is named once with all its
    // sockets.
    std::map<int, std::vector<std::string>> served;
    // A folder that cannot be opened gives no entries, and so the same empty answer as a folder
    // nobody serves.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("halvex-") && entry.is_socket(ignored)) {
            // A socket file with no listener does not count, so one left behind by an ended
            // process does not stop a start.
            if (const int pid = platform::BoundSocket::listenerOf(entry.path()); pid != 0) {
                served[pid].push_back(name);
            }
        }
    }
    std::string words;
    for (auto& [pid, names] : served) {
        // Directory order is unspecified; sorting keeps the message the same from run to run.
        std::sort(names.begin(), names.end());
        std::string listed;
        for (const auto& name : names) {
            listed += (listed.empty() ? "" : ", ") + name;
        }
        words += (words.empty() ? "" : "; ") + listed + ", served by " + otherSimulator(pid);
    }
    return words;
}

}  // namespace

// The working state behind Simulator. detectors and usb run in parallel: detector number N is at
// index N-1 in both. They are filled in setUp and emptied only in the destructor, so references
// and indexes into them hold for as long as the loop runs.
struct Simulator::Impl {
    // One connection to the control socket. It is held by pointer in clients, so its address stays
    // the same while other clients come and go.
    struct ControlClient {
        devices::Fd fd;
        // The start of a command whose newline has not arrived yet, kept from one read to the
        // next.
        std::string line;
    };

    SimulatorOptions options;
    EventLoop loop;
    std::thread thread;
    std::vector<std::unique_ptr<Detector>> detectors;
    std::vector<std::unique_ptr<UsbDevice>> usb;  // by detector; empty for radio ones
    // This and stick are made only when a detector uses that link, so they may be null.
    std::unique_ptr<XBeePort> xbeePort;
    std::unique_ptr<StickServer> stick;
    platform::BoundSocket control;
    std::vector<std::unique_ptr<ControlClient>> clients;
    // True from a successful start on. execute uses it to choose the thread, and the destructor to
    // know whether there is a thread to join.
    bool running = false;

    void log(const std::string& message) const { options.log(message); }
    bool setUp(std::string& error);
    std::string dispatch(const std::string& line);
    std::vector<Detector*> chosen(const Command& command, std::string& error);
    void disconnect(Detector& detector);
    void setPlugged(Detector& detector, bool plugged);
    void acceptControl();
    void readControl(ControlClient* client);
    void dropControl(ControlClient* client);
};

// Fills the gaps in the options, so later code needs no special cases: with no detectors given,
// one with the default configuration is simulated.
Simulator::Simulator(SimulatorOptions options) : impl_(std::make_unique<Impl>()) {
    if (options.detectors.empty()) {
        options.detectors.push_back(DetectorConfig{});
    }
    // Impl::log calls this without a test, and calling an empty std::function throws.
    if (!options.log) {
        options.log = [](const std::string& message) {
            std::cerr << platform::printable("halvex-sim: " + message) << std::endl;
        };
    }
    impl_->options = std::move(options);
}

// The loop thread is stopped and joined first, so nothing else touches the detectors from here on.
// The links go before the detectors because they were given references to them.
Simulator::~Simulator() {
    if (impl_->running) {
        impl_->loop.stop();
        impl_->thread.join();
    }
    for (const auto& detector : impl_->detectors) {
        detector->endList();
    }
    impl_->control.close();
    impl_->usb.clear();
    impl_->xbeePort.reset();
    impl_->stick.reset();
    impl_->detectors.clear();
}

// A second call while running does nothing and reports success. setUp finishes before the thread
// exists, so what it builds needs no locking. When it fails, error holds the reason and running
// stays false.
bool Simulator::start(std::string& error) {
    if (impl_->running) {
        return true;
    }
    if (!impl_->setUp(error)) {
        return false;
    }
    impl_->running = true;
    impl_->thread = std::thread([this] { impl_->loop.run(); });
    return true;
}

bool Simulator::Impl::setUp(std::string& error) {
    // The control socket first: a path that cannot take it stops the start before anything
    // is plugged. Its name is taken by the one writer's rules (listenAt).
    const auto& controlPath = options.controlSocket;
    // An empty path means no control socket at all; commands then come through execute only.
    if (!controlPath.empty()) {
        error = controlSocketProblem(controlPath);
        if (!error.empty()) {
            return false;
        }
        control = listenAt(controlPath, error);
        if (!control.valid()) {
            return false;
        }
        // Registered before the loop runs. A client that connects in the meantime waits in the
        // socket's queue until the thread starts.
        loop.watch(control.fd(), POLLIN, [this](short) { acceptControl(); });
    }
    auto folder = devices::usbDeviceFolder();
    // Checked whatever links the detectors use, before any detector is made.
    if (const std::string problem = devices::privateFolderProblem(folder); !problem.empty()) {
        error = problem;  // what stands there, the folder and the fix
        return false;
    }
    // With alone set, any detector served by another simulator in this folder stops the start.
    // Without it, only a detector of the same kind and serial does, further down.
    if (options.alone) {
        if (const std::string others = othersServing(folder); !others.empty()) {
            error = "the USB device folder " + folder.string() +
                    " holds detectors another simulator serves: " + others +
                    "; or give this one a USB device folder of its own (NRUSB_DIR=FOLDER)";
            return false;
        }
    }
    int number = 0;
    for (const auto& config : options.detectors) {
        ++number;
        // The hook keeps the number rather than a reference, since the detector it belongs to does
        // not exist yet. By the time it is called, index number - 1 holds it.
        Detector::Hooks hooks{options.log, [this, number] { disconnect(*detectors[number - 1]); }};
        detectors.push_back(std::make_unique<Detector>(number, config, loop, hooks));
        detectors.back()->setHold(options.holdMs);
        detectors.back()->setExposurePeriod(options.exposurePeriodMs);
        if (!options.exposureFile.empty()) {
            detectors.back()->nameList(options.exposureFile.string());
        }
        // The whole list goes to each detector, so two detectors with three exposures each send
        // all three.
        for (const auto& exposure : options.exposures) {
            detectors.back()->queueExposure(exposure);
        }
    }
    for (auto& detector : detectors) {
        const auto& config = detector->config();
        if (config.link != Link::Usb) {
            // The empty entry keeps usb in step with detectors, and later tells setPlugged and
            // list that this is a radio detector.
            usb.push_back(nullptr);
            continue;
        }
        // Kind 5 with serial 123 becomes halvex-5-123. othersServing looks for the same halvex-
        // prefix, so the two must change together.
        auto path = folder /
                    ("halvex-" + std::to_string(config.kind) + "-" + std::to_string(config.serial));
        // Another simulator plugged it first, or as this one plugged it.
        const auto pluggedElsewhere = [&] {
            if (const int other = platform::BoundSocket::listenerOf(path); other != 0) {
                error = alreadyPlugged(path, other, config);
                return true;
            }
            return false;
        };
        // Asked before plugging, so the usual clash is reported with the process that holds the
        // name.
        if (pluggedElsewhere()) {
            return false;
        }
        usb.push_back(std::make_unique<UsbDevice>(loop, *detector, path, options.log));
        if (!usb.back()->plug(error)) {
            // Another simulator may have taken the name between the first question and the plug.
            // If so, this replaces plug's error with the one naming that process; if not, plug's
            // own error stands. The return value is not needed, as the start fails either way.
            pluggedElsewhere();
            return false;
        }
    }
    for (auto& detector : detectors) {
        if (detector->config().link == Link::XBee) {
            // All XBee detectors share one port, opened when the first of them is met. The radio
            // stick below works the same way.
            if (!xbeePort) {
                xbeePort = std::make_unique<XBeePort>(loop, options.log);
                if (!xbeePort->open(error)) {
                    return false;
                }
            }
            xbeePort->addDetector(*detector);
        } else if (detector->config().link == Link::Stick) {
            if (!stick) {
                auto path = devices::stickSocketPath();
                if (!devices::ensurePrivateFolder(path.parent_path()) ||
                    devices::connectUnix(path)) {
                    error = "the radio stick " + path.string() + " is already served";
                    return false;
                }
                stick = std::make_unique<StickServer>(loop, path, options.log);
                if (!stick->open(error)) {
                    return false;
                }
            }
            stick->addDetector(*detector);
        }
    }
    return true;
}

// Runs one command and returns its answer. Before a start there is no other thread, so the command
// runs right here. Once running, it is posted to the loop and the caller waits for the answer.
std::string Simulator::execute(const std::string& line) {
    if (!impl_->running) {
        return impl_->dispatch(line);
    }
    // A call made from the loop thread, for instance out of a callback, must not post and wait:
    // the loop could not reach the posted work while this thread waits for it.
    if (impl_->thread.get_id() == std::this_thread::get_id()) {
        return impl_->dispatch(line);
    }
    // Shared because a promise cannot be copied, while the posted function may need to be. The
    // closure keeps it alive until the answer is set.
    auto answer = std::make_shared<std::promise<std::string>>();
    auto future = answer->get_future();
    impl_->loop.post([this, line, answer] { answer->set_value(impl_->dispatch(line)); });
    return future.get();
}

// The detector reference is still good when the posted call runs, since detectors are destroyed
// only after the loop has stopped.
void Simulator::Impl::disconnect(Detector& detector) {
    // The detector asks from inside its own handling of a packet: leave the link after it.
    loop.after(0, [this, &detector] { setPlugged(detector, false); });
}

// Takes a detector off its link or puts it back, for the plug and unplug commands and for a
// detector that asks to leave. A non-null usb entry decides for USB; otherwise the configured link
// tells which radio side is meant.
void Simulator::Impl::setPlugged(Detector& detector, bool plugged) {
    std::string error;
    if (auto& device = usb[static_cast<std::size_t>(detector.number() - 1)]) {
        if (plugged) {
            if (!device->plug(error)) {
                // There is no caller to hand the reason to, so a plug that fails is told in the
                // log.
                log(error);
            }
        } else {
            device->unplug();
        }
    } else if (detector.config().link == Link::XBee) {
        xbeePort->setPresent(detector, plugged);
    } else {
        stick->setPresent(detector, plugged);
    }
}

// Turns detector=N into a list of targets, or gives every detector when the option is absent. A
// bad number gives an empty list with the reason in error, which dispatch takes as a refusal.
std::vector<Detector*> Simulator::Impl::chosen(const Command& command, std::string& error) {
    std::vector<Detector*> result;
    auto it = command.options.find("detector");
    if (it == command.options.end()) {
        for (auto& detector : detectors) {
            result.push_back(detector.get());
        }
        return result;
    }
    auto number =
        platform::readWholeNumber(it->second, static_cast<std::uint32_t>(detectors.size()));
    if (!number || *number == 0) {
        error = "detector must be 1 to " + std::to_string(detectors.size());
        return result;
    }
    // Users count from 1 and the vector from 0: detector=2 is index 1, which is why 0 is refused
    // above.
    result.push_back(detectors[*number - 1].get());
    return result;
}

// Reads one exposure a line and returns the option maps, not finished exposures. The first bad
// line ends the reading, and error then names the file and the line; nothing of a partly good file
// is returned.
std::optional<std::vector<std::map<std::string, std::string>>> readExposureFile(
    const std::filesystem::path& file, std::string& error) {
    error.clear();  // a reason left from before is not this file's
    if (file.empty()) {
        error = "the exposure list's file name is empty";
        return std::nullopt;
    }
    // A named pipe with no writer would never let the simulator start.
    struct stat info {};
    platform::FileCause cause;
    const platform::UniqueFd fd = platform::openFileToRead(file, info, cause);
    if (!fd) {
        error = "cannot read " + file.string() + ": " + cause.reason;
        return std::nullopt;
    }
    std::vector<std::map<std::string, std::string>> exposures;
    std::string line;
    // Counts every line from 1, empty and comment lines included, so the number in a message
    // matches what an editor shows.
    std::size_t number = 1;
    bool tooLong = false;
    // One line: reports false with the reason in error when it does not read.
    const auto take = [&]() {
        // A byte-order mark before the first line, as some editors save UTF-8, is no value.
        if (number == 1 && line.starts_with("\xEF\xBB\xBF")) {
            line.erase(0, 3);
        }
        // Counting the carriage return as blank makes an empty line of a file with CR LF endings
        // empty here too.
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') {
            return true;
        }
        std::string reason;
        // With the verb put in front, a line is parsed by the same rules as a typed expose
        // command.
        auto command = parseCommand("expose " + line, reason);
        // These would parse as part of a command, but they are not values of an exposure.
        if (command && (!command->words.empty() || command->options.count("detector") != 0)) {
            reason = "only the values of an exposure belong on a line";
            command.reset();
        }
        // The exposure made here is thrown away: it only proves that the values read. The options
        // are kept because the mode belongs to the detector that will use them, which is not known
        // yet.
        if (!command || !makeExposure(command->options, DetectorMode::Radio, 50, reason)) {
            error = file.string() + " line " + std::to_string(number) + ": " + reason;
            return false;
        }
        exposures.push_back(command->options);
        return true;
    };
    char buffer[4096];
    // Ends at the end of the file, at the first line that does not read, or at a line over the
    // limit.
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        // A signal interrupted the read before any data came; nothing is lost by asking again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            error = "cannot read " + file.string() + ": " + std::strerror(errno);
            return std::nullopt;
        }
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] != '\n') {
                // A line is cut off at its limit, not gathered whole first.
                tooLong = tooLong || line.size() >= kMaxCommandLength;
                // Exactly kMaxCommandLength characters still fit; the next one sets tooLong. From
                // then on nothing is added, so memory stays bounded however long the line is.
                if (!tooLong) {
                    line += buffer[i];
                }
                continue;
            }
            // The order matters: a cut-off line must not be parsed as if it were whole. number is
            // not advanced, so the message names this line. The break leaves only the inner loop,
            // and the test below it ends the outer one.
            if (tooLong || !take()) {
                break;
            }
            line.clear();
            ++number;
        }
        if (tooLong || !error.empty() || n == 0) {
            break;
        }
    }
    if (tooLong) {
        error = file.string() + " line " + std::to_string(number) + ": longer than " +
                std::to_string(kMaxCommandLength) + " characters";
        return std::nullopt;
    }
    // The last line may lack a newline and is then still waiting in line. After a file that ends
    // in a newline, line is empty and take accepts it without adding anything. Testing error first
    // keeps a failed line from being taken twice.
    if (!error.empty() || !take()) {
        return std::nullopt;
    }
    // A named list is the person's exposures: none given is no reason to make some up.
    if (exposures.empty()) {
        error = file.string() +
                " holds no exposures (only empty or comment lines): write one exposure's values "
                "a line (halvex-sim --help describes them), or leave --exposures out for the "
                "simulator's own";
        return std::nullopt;
    }
    return exposures;
}

namespace {

// An absent option gives the fallback without an error; nullopt means it was given but does not
// read. Callers that require the option must therefore also look for it in command.options, or
// pick a fallback they refuse.
std::optional<std::uint32_t> numberOption(const Command& command, const std::string& key,
                                          std::uint32_t maximum, std::uint32_t fallback,
                                          std::string& error) {
    auto it = command.options.find(key);
    if (it == command.options.end()) {
        return fallback;
    }
    auto value = platform::readWholeNumber(it->second, maximum);
    if (!value) {
        error = key + " must be a whole number up to " + std::to_string(maximum);
    }
    return value;
}

// Calibration factors NAME:CONSTANT;... (names of 1 to 15 characters).
// Options a command does not know are refused, so a typo does not pass silently.
bool onlyOptions(const Command& command, std::initializer_list<const char*> known,
                 std::string& error) {
    // Only the names are checked here; each command checks its own values.
    for (const auto& option : command.options) {
        const std::string& key = option.first;
        // key is a std::string, so this compares the text and not the pointers.
        if (std::none_of(known.begin(), known.end(), [&](const char* k) { return key == k; })) {
            error = command.verb + " takes no option '" + key + "'";
            return false;
        }
    }
    return true;
}

}  // namespace

// Runs one command line. A successful answer ends in ok, with any data lines before it; a refused
// one is a single error text. Commands that need no target are handled first. For the rest,
// detector= is resolved once in the middle, so a bad detector number is reported before an unknown
// verb would be.
std::string Simulator::Impl::dispatch(const std::string& line) {
    std::string error;
    auto parsed = parseCommand(line, error);
    // A refusal goes to the log as well as to the sender, so it can be seen when the command came
    // from a script.
    auto refuse = [this](const std::string& message) {
        log("command refused: " + message);
        return "error: " + message;
    };
    if (!parsed) {
        return refuse(error);
    }
    const Command& command = *parsed;
    const std::string& verb = command.verb;
    if (verb == "help") {
        std::ostringstream out;
        for (const auto& entry : commandHelp()) {
            out << entry.usage << "\n    " << entry.meaning << "\n";
        }
        return out.str() + "ok";
    }
    if (verb == "list") {
        std::ostringstream out;
        for (std::size_t i = 0; i < detectors.size(); ++i) {
            // Only USB detectors are marked as unplugged here; radio ones have no usb entry and
            // leave their state to describe.
            bool plugged = usb[i] ? usb[i]->plugged() : true;
            out << detectors[i]->describe() << (usb[i] && !plugged ? " unplugged" : "") << "\n";
        }
        return out.str() + "ok";
    }
    if (verb == "state") {
        if (command.words.size() != 1 || !command.options.empty()) {
            return refuse("state takes one detector number");
        }
        auto number = platform::readWholeNumber(command.words[0],
                                                static_cast<std::uint32_t>(detectors.size()));
        if (!number || *number == 0) {
            return refuse("detector must be 1 to " + std::to_string(detectors.size()));
        }
        return detectors[*number - 1]->stateText() + "ok";
    }
    // Only calls the hook. Without one, the command answers ok and the simulator goes on.
    if (verb == "quit") {
        if (options.onQuit) {
            options.onQuit();
        }
        return "ok";
    }
    if (verb == "unplug" || verb == "plug") {
        if (command.words.size() != 1 || !command.options.empty()) {
            return refuse(verb + " takes one detector number");
        }
        auto number = platform::readWholeNumber(command.words[0],
                                                static_cast<std::uint32_t>(detectors.size()));
        if (!number || *number == 0) {
            return refuse("detector must be 1 to " + std::to_string(detectors.size()));
        }
        setPlugged(*detectors[*number - 1], verb == "plug");
        return "ok";
    }
    if (verb == "period") {
        if (!onlyOptions(command, {"ms"}, error)) {
            return refuse(error);
        }
        auto ms = numberOption(command, "ms", 3600000, 0, error);
        // The fallback 0 would mean stop, so a command without ms is refused rather than taken as
        // a request to end the periodic exposures.
        if (!ms || command.options.count("ms") == 0) {
            return refuse(error.empty() ? "period takes ms=N" : error);
        }
        // Kept in the options as well as passed to each detector; the maximum of 3600000 ms is one
        // hour.
        options.exposurePeriodMs = *ms;
        for (auto& detector : detectors) {
            detector->setExposurePeriod(*ms);
        }
        return "ok";
    }
    // Every command from here on acts on targets: the one named by detector=, or all of them.
    auto targets = chosen(command, error);
    if (targets.empty()) {
        return refuse(error);
    }
    if (verb == "expose") {
        // One detector that takes the exposure is enough for ok. With two targets of which one is
        // unplugged, sent is 1 and the command succeeds.
        int sent = 0;
        for (auto* detector : targets) {
            // Made anew for each detector, because the mode it starts from can differ between
            // them.
            auto exposure = makeExposure(command.options, detector->mode(), 50, error);
            if (!exposure) {
                return refuse(error);
            }
            sent += detector->expose(*exposure) ? 1 : 0;
        }
        if (sent == 0) {
            return refuse("no detector is connected");
        }
        return "ok";
    }
    if (verb == "queue") {
        if (!command.words.empty()) {
            return refuse("queue takes the options of expose");
        }
        // A copy without detector=, which chose the targets and is no value of an exposure;
        // readExposureFile keeps it out of its lines too. The name hides the member options in
        // this block.
        auto options = command.options;
        options.erase("detector");
        // The options are tried on every target before any is queued, so a refusal leaves all the
        // lists as they were.
        for (auto* detector : targets) {
            if (!makeExposure(options, detector->mode(), 50, error)) {
                return refuse(error);
            }
        }
        for (auto* detector : targets) {
            detector->queueExposure(options);
        }
        return "ok";
    }
    if (verb == "status") {
        if (!onlyOptions(command, {"code", "detector"}, error)) {
            return refuse(error);
        }
        auto code = numberOption(command, "code", 7, 0, error);
        // 0 is the fallback, so a missing code and code=0 are refused by the same test. error is
        // empty in both cases, and the usage text stands in for it.
        if (!code || *code == 0) {
            return refuse(error.empty() ? "status takes code=1 to 7" : error);
        }
        for (auto* detector : targets) {
            detector->sendStatus(static_cast<std::uint8_t>(*code));
        }
        return "ok";
    }
    if (verb == "taken") {
        if (!command.words.empty() || !onlyOptions(command, {"detector"}, error)) {
            return refuse(error.empty() ? "taken takes detector=N only" : error);
        }
        for (auto* detector : targets) {
            detector->taken();
        }
        return "ok";
    }
    if (verb == "zeroing") {
        // When the words are wrong, onlyOptions is not reached and error stays empty, so the usage
        // text is shown. When only an option is wrong, its own message is shown. Several commands
        // below rely on the same order.
        if (command.words.size() != 1 || (command.words[0] != "on" && command.words[0] != "off") ||
            !onlyOptions(command, {"detector"}, error)) {
            return refuse(error.empty() ? "zeroing takes on or off" : error);
        }
        for (auto* detector : targets) {
            // Detectors without this part are passed over, so zeroing on can be sent to a mixed
            // set without an error.
            if (detector->hasMasPart()) {
                detector->setZeroing(command.words[0] == "on");
            }
        }
        return "ok";
    }
    if (verb == "key") {
        // Too few or too many words are treated like a word that is no number.
        auto key = command.words.size() == 1 ? platform::readWholeNumber(command.words[0], 6)
                                             : std::nullopt;
        if (!key || *key == 0 || !onlyOptions(command, {"detector"}, error)) {
            return refuse(error.empty() ? "key takes a key number 1 to 6" : error);
        }
        for (auto* detector : targets) {
            detector->sendKey(static_cast<std::uint8_t>(*key));
        }
        return "ok";
    }
    if (verb == "chambers") {
        // Compares the whole list, so clear must be the one and only word.
        if (command.words != std::vector<std::string>{"clear"} ||
            !onlyOptions(command, {"detector"}, error)) {
            return refuse(error.empty() ? "chambers takes clear" : error);
        }
        for (auto* detector : targets) {
            detector->clearChambers();
        }
        return "ok";
    }
    if (verb == "chamber") {
        if (!command.words.empty() ||
            !onlyOptions(command, {"detector", "name", "factors", "default", "id"}, error)) {
            return refuse(error.empty() ? "chamber takes name=, factors=, default= and id="
                                        : error);
        }
        auto name = command.options.find("name");
        auto factors = command.options.find("factors");
        // 0 stands for not given, in this and in id. The limit of 65535 makes the casts to 16 bits
        // below lossless.
        auto standard = numberOption(command, "default", 65535, 0, error);
        auto id = numberOption(command, "id", 65535, 0, error);
        if (name == command.options.end() || name->second.size() > 15 || !standard || !id) {
            return refuse(error.empty() ? "chamber needs name= of 1 to 15 characters" : error);
        }
        std::vector<FactorSpec> list;
        // Factors are optional: without them the chamber is added with an empty list.
        if (factors != command.options.end() &&
            !parseCalFactors(factors->second, ';', list, error)) {
            return refuse(error);
        }
        // Gathers one number per target in detector order: chambers numbered 3 and 1 on two
        // detectors answer as ok 3 1.
        std::string answer = "ok";
        for (auto* detector : targets) {
            if (!detector->hasDosimeterPart()) {
                return refuse("detector " + std::to_string(detector->number()) +
                              " has no ion chambers");
            }
            answer += " " + std::to_string(detector->addChamber(
                                name->second, list, static_cast<std::uint16_t>(*standard),
                                static_cast<std::uint16_t>(*id)));
        }
        return answer;
    }
    if (verb == "select") {
        if (!command.words.empty() ||
            !onlyOptions(command, {"detector", "chamber", "cal"}, error)) {
            return refuse(error.empty() ? "select takes chamber= and cal=" : error);
        }
        auto chamber = numberOption(command, "chamber", 65535, 0, error);
        auto cal = numberOption(command, "cal", 65535, 0, error);
        // Both must be named. The fallback 0 could not be told from a 0 that was typed, so their
        // presence is looked up separately.
        if (!chamber || !cal || command.options.count("chamber") == 0 ||
            command.options.count("cal") == 0) {
            return refuse(error.empty() ? "select takes chamber=N cal=N" : error);
        }
        for (auto* detector : targets) {
            detector->selectChamber(static_cast<std::uint16_t>(*chamber),
                                    static_cast<std::uint16_t>(*cal));
        }
        return "ok";
    }
    if (verb == "battery") {
        if (!onlyOptions(command, {"detector", "state", "percent", "charging"}, error)) {
            return refuse(error);
        }
        // What is left out takes these defaults, not the detector's present values: battery
        // percent=20 also sets state 1 and charging 0.
        auto state = numberOption(command, "state", 3, 1, error);
        auto percent = numberOption(command, "percent", 100, 85, error);
        auto charging = numberOption(command, "charging", 1, 0, error);
        if (!state || !percent || !charging || *state == 0) {
            return refuse(error.empty() ? "state must be 1 to 3" : error);
        }
        for (auto* detector : targets) {
            detector->setBattery(static_cast<std::uint8_t>(*state),
                                 static_cast<std::uint8_t>(*percent),
                                 static_cast<std::uint8_t>(*charging));
        }
        return "ok";
    }
    if (verb == "fault") {
        static const std::map<std::string, FaultKind> kKinds = {
            {"silence", FaultKind::Silence},
            {"badcheck", FaultKind::BadCheck},
            {"badlength", FaultKind::BadLength},
            {"split", FaultKind::Split},
            {"merge", FaultKind::Merge},
            {"delay", FaultKind::Delay},
            {"disconnect", FaultKind::Disconnect},
            {"refuse", FaultKind::Refuse},
            {"clear", FaultKind::Clear}};
        // A missing word and an unknown one both end up as end(), so one test refuses them
        // together.
        auto kind = command.words.size() == 1 ? kKinds.find(command.words[0]) : kKinds.end();
        if (kind == kKinds.end()) {
            return refuse(
                "fault takes one of silence, badcheck, badlength, split, merge, delay, "
                "disconnect, refuse, clear");
        }
        if (!onlyOptions(command, {"detector", "count", "ms", "from", "command"}, error)) {
            return refuse(error);
        }
        std::optional<std::uint8_t> code;
        for (const char* key : {"from", "command"}) {
            if (auto it = command.options.find(key); it != command.options.end()) {
                code = parseHexByte(it->second);
                // from goes with silence, and command with the other kinds. silence with from
                // compares false with false and passes; refuse with from compares true with false
                // and is refused, as is silence with command.
                if (!code || (kind->second != FaultKind::Silence) != (key[0] == 'c')) {
                    return refuse("silence takes from=HH, refuse command=HH (hex)");
                }
            }
        }
        // For this fault the command is required, so a missing code is refused here too.
        if (kind->second == FaultKind::Refuse && (!code || (*code != 0x50 && *code != 0x51))) {
            return refuse("refuse takes command=50 or command=51");
        }
        // count and ms are read and checked for every kind and passed on with their defaults, 1
        // and 800, when not given.
        auto count = numberOption(command, "count", 1000, 1, error);
        auto ms = numberOption(command, "ms", 60000, 800, error);
        if (!count || !ms || *count == 0) {
            return refuse(error.empty() ? "count must be at least 1" : error);
        }
        for (auto* detector : targets) {
            detector->applyFault(FaultRequest{kind->second, *count, *ms, code});
        }
        return "ok";
    }
    return refuse("unknown command '" + verb + "' (try help)");
}

void Simulator::Impl::acceptControl() {
    auto fd = devices::acceptUnix(control.fd());
    if (!fd) {
        return;
    }
    auto client = std::make_unique<ControlClient>();
    client->fd = std::move(fd);
    // The callback keeps this plain pointer. It stays good when clients grows, because only the
    // unique_ptr moves, and dropControl removes the callback's watch before the client is
    // destroyed.
    auto* raw = client.get();
    clients.push_back(std::move(client));
    loop.watch(raw->fd.get(), POLLIN, [this, raw](short) { readControl(raw); });
}

// Gathers bytes into lines and answers each complete one at once, on the loop thread. Several
// commands in one read are answered in their order, and an unfinished last one waits in
// client->line for the next read.
void Simulator::Impl::readControl(ControlClient* client) {
    char buffer[1024];
    // Not waiting matters here: a blocking read would hold up every detector on the loop.
    ssize_t n = ::recv(client->fd.get(), buffer, sizeof(buffer), MSG_DONTWAIT);
    // 0 is the client closing its end. With EAGAIN or EINTR the client stays, and the loop below
    // does nothing because n is -1.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        dropControl(client);
        return;
    }
    for (ssize_t i = 0; i < n; ++i) {
        if (buffer[i] != '\n') {
            // Lets a line grow one character past the limit and no further. Memory stays bounded,
            // and an overlong line is still longer than the limit when it is dispatched instead of
            // looking like a whole one.
            if (client->line.size() <= kMaxCommandLength) {
                client->line.push_back(buffer[i]);
            }
            continue;
        }
        std::string answer = dispatch(client->line) + "\n";
        client->line.clear();
        if (!devices::writeAll(
                client->fd.get(),
                std::span(reinterpret_cast<const std::uint8_t*>(answer.data()), answer.size()))) {
            // client is destroyed by this call, so the rest of the buffer must not be handled.
            dropControl(client);
            return;
        }
    }
}

void Simulator::Impl::dropControl(ControlClient* client) {
    // Unwatched first, since the descriptor number is read from the client that the next line
    // destroys.
    loop.unwatch(client->fd.get());
    std::erase_if(clients, [client](const auto& c) { return c.get() == client; });
}

// Numbers start at 1. The path is empty for a number out of range, for a radio detector, and
// before start has made the devices.
std::filesystem::path Simulator::usbDevicePath(int number) const {
    if (number < 1 || static_cast<std::size_t>(number) > impl_->usb.size() ||
        !impl_->usb[static_cast<std::size_t>(number - 1)]) {
        return {};
    }
    return impl_->usb[static_cast<std::size_t>(number - 1)]->path();
}

// 0 when the number is out of range, which covers every number before start.
std::uint64_t Simulator::radioAddress(int number) const {
    if (number < 1 || static_cast<std::size_t>(number) > impl_->detectors.size()) {
        return 0;
    }
    return impl_->detectors[static_cast<std::size_t>(number - 1)]->radioAddress();
}

// Empty unless a detector uses the XBee link, as the port is made only then.
std::string Simulator::xbeeDevicePath() const {
    return impl_->xbeePort ? impl_->xbeePort->devicePath() : std::string();
}

std::string Simulator::xbeeRegistryValueName() const {
    return impl_->xbeePort ? impl_->xbeePort->registryValueName() : std::string();
}

// 0 when no detector uses the radio stick.
std::uint64_t Simulator::stickAddress() const {
    return impl_->stick ? impl_->stick->address() : 0;
}

// The path as given in the options, whether or not start has made the socket there.
std::filesystem::path Simulator::controlSocket() const {
    return impl_->options.controlSocket;
}

}  // namespace halvex_sim

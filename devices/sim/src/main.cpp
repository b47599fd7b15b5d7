// halvex-sim: the detector simulator program.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>

#include <platform/environment_problem.h>
#include <platform/lock_wait.h>
#include <platform/process_name.h>
#include <platform/standard_streams.h>
#include <platform/utf8.h>

#include "devices/unix_socket.h"
#include "halvex_sim/command.h"
#include "halvex_sim/options.h"
#include "halvex_sim/simulator.h"

int main(int argc, char** argv) {
    // Before anything opens a file: a closed standard descriptor is no file's to take, and
    // a closed reader fails a write that is told.
    platform::startProgram();
    using namespace halvex_sim;
    std::string error;
    auto options = parseProgramOptions(argc, argv, error);
    if (!options) {
        std::cerr << platform::printable("halvex-sim: " + error) << "\n";
        return 2;
    }
    if (options->help) {
        std::cout << helpText() << std::flush;
        if (!std::cout) {
            std::cerr << "halvex-sim: cannot write the help to the standard output: "
                      << platform::outputFailure(STDOUT_FILENO, errno) << "\n";
            return 1;
        }
        return 0;
    }
    if (options->quiet) {
        options->simulator.log = [](const std::string&) {};
    }
    // Signals are taken by a descriptor, so every thread leaves them alone.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);  // its terminal closed: ended as by SIGTERM
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    devices::Fd signalFd(::signalfd(-1, &signals, SFD_CLOEXEC));
    devices::Fd quitFd = devices::makeWakeFd();
    int quitSignal = quitFd.get();
    options->simulator.onQuit = [quitSignal] { devices::signalWakeFd(quitSignal); };

    Simulator simulator(options->simulator);
    if (!simulator.start(error)) {
        std::cerr << platform::printable("halvex-sim: " + error) << "\n";
        return 1;
    }
    if (!options->quiet) {
        // Where its commands come from: "running" starts the line whatever they are.
        std::cerr << "halvex-sim: running";
        if (options->readStdin) {
            std::cerr << "; type help for the commands";
        } else if (!options->simulator.controlSocket.empty()) {
            std::cerr << "; commands go to the control socket "
                      << platform::printable(options->simulator.controlSocket.string());
        }
        std::cerr << "\n";
    }
    bool readStdin = options->readStdin;
    bool answersLost = false;  // an answer could not be written: told once, exit code 1
    const auto answer = [&simulator, &answersLost](const std::string& command) {
        std::cout << simulator.execute(command) << std::endl;
        if (!std::cout && !answersLost) {
            answersLost = true;
            std::cerr << "halvex-sim: cannot write the answers to the standard output ("
                      << platform::outputFailure(STDOUT_FILENO, errno)
                      << "): the commands still run; the exit code will be 1" << std::endl;
        }
    };
    std::string line;
    bool inputCame = false;  // a byte of its standard input was read
    // A wait that keeps failing (no memory for it, a limit on open files below what it
    // watches) would spin a core for ever: after kPollRetries failures in a row, 10 ms apart, it
    // ends with words.
    constexpr int kPollRetries = 100;
    int pollFailures = 0;
    while (true) {
        pollfd entries[3] = {{signalFd.get(), POLLIN, 0},
                             {quitFd.get(), POLLIN, 0},
                             {readStdin ? STDIN_FILENO : -1, POLLIN, 0}};
        if (::poll(entries, 3, -1) < 0) {
            const int error = errno;
            if (error == EINTR) {
                continue;
            }
            if (++pollFailures < kPollRetries) {
                ::usleep(10'000);
                continue;
            }
            // poll's EINVAL: more descriptors watched than the process may have open.
            std::cerr << "halvex-sim: cannot wait for its signals and commands any more ("
                      << (error == EINVAL ? "its limit of open files (ulimit -n) is below the 3 "
                                            "it watches"
                                          : platform::resourceErrorText(error))
                      << "); its devices are unplugged" << std::endl;
            return 1;
        }
        pollFailures = 0;
        if (entries[0].revents != 0) {
            // Who ended it goes to its log: a job whose simulator ended can say why.
            signalfd_siginfo info{};
            if (::read(signalFd.get(), &info, sizeof info) == sizeof info && !options->quiet) {
                std::cerr << "halvex-sim: ended by "
                          << platform::signalName(static_cast<int>(info.ssi_signo))
                          << (info.ssi_pid > 0 ? ", sent by " + platform::processNamed(
                                                                    static_cast<int>(info.ssi_pid))
                                               : std::string())
                          << "; its devices are unplugged" << std::endl;
            }
            break;
        }
        if (entries[1].revents != 0) {
            break;
        }
        if (entries[2].revents != 0) {
            char buffer[512];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof(buffer));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // The end of its input ends it, as quit does (a last line without its newline runs
            // first): a simulator fed by a pipe or a script, or told Ctrl+D, is not left behind
            // holding its devices.
            if (n <= 0) {
                if (!line.empty()) {
                    answer(line);
                }
                // One started by hand whose input was closed at once (/dev/null, no terminal)
                // would otherwise end with no word; one fed commands ends as they do.
                if (!inputCame && !options->quiet) {
                    std::cerr << "halvex-sim: its standard input ended before any command came "
                                 "(/dev/null, a closed pipe or Ctrl+D), which ends it as quit "
                                 "does: --no-stdin keeps it running without one; its devices are "
                                 "unplugged"
                              << std::endl;
                }
                break;
            }
            inputCame = true;
            for (ssize_t i = 0; i < n; ++i) {
                if (buffer[i] != '\n') {
                    if (line.size() <= kMaxCommandLength) {
                        line.push_back(buffer[i]);
                    }
                    continue;
                }
                answer(line);
                line.clear();
            }
        }
    }
    return answersLost ? 1 : 0;
}

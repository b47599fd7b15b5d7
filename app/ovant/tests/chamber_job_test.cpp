// A dosimeter test through the built programs: `ovant run` against `halvex-sim` whose dosimeter
// has chambers but none selected. The operator's script adds a chamber with its factor in the
// chamber dialogs and continues on it; the simulator then holds the new pair as the selected one
// and the results name the chamber.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Ovant.h"
#include "built_programs.h"
#include "simulator_process.h"
#include "test_support.h"

namespace ovant {
namespace {

using host::testing::readFile;
using host::testing::writeFile;
using ::testing::HasSubstr;
using testing::Simulator;

// What the simulator answers to one command on its control socket, read until the answer
// holds `last` (at most five seconds).
std::string ask(const std::filesystem::path& socketPath, const std::string& command,
                const std::string& last) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) {
        return {};
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::write(fd, command.data(), command.size()) == static_cast<ssize_t>(command.size())) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (answer.find(last) == std::string::npos ||
               answer.find('\n', answer.find(last)) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd entry{fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0) {
                break;
            }
            char buffer[4096];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            answer.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return answer;
}

class ChamberJob : public testing::BuiltPrograms {};

TEST_F(ChamberJob, ANewChamberAddedInTheRunIsSelectedOnTheDosimeterAndNamedInTheResults) {
    ASSERT_EQ(ovant("setup"), 0) << output();
    writeFile(file("dose.xml"),
              "<TestTemplate><SelectedStandards><Standard ID=\"OWN\" Name=\"Own\"/>"
              "</SelectedStandards><TestElement PlugIn=\"Halvex\" TestID=\"100\"><Configuration>"
              "<PlugInData PlugIn=\"Halvex\"><DetectorName>3</DetectorName>"
              "<NumberOfExposures>1</NumberOfExposures></PlugInData></Configuration>"
              // A pass needs a limit that judged: the dose's.
              "<ExpectedResult><Standard ID=\"OWN\" Name=\"Own\"><Result Key=\"ER Exposure\" "
              "Unit=\"\"><High Type=\"Y\">1000000</High></Result></Standard></ExpectedResult>"
              "</TestElement></TestTemplate>\n");
    writeFile(file("exposures.txt"), "kvp=80 dose=1.2 time=100\n");
    writeFile(file("operator.txt"),
              "window FHalvexTestGuide press xtbToolbar 202 ; press xtbToolbar 103\n"
              "window FScanForDetectors wait\n"
              "window FConnect check lvwDetector DOSE0 ; click btnConnect\n"
              // The template's settings differ from the dosimeter's: they are sent.
              "box ok \"settings in Custom setup are different\"\n"
              "box ok \"No Ion Chambers are selected\"\n"
              "window frmIonChamberSetup choose lstIonChamber New ; click cmdContinue\n"
              "window frmEditIonChamber type txtICName \"RC7\" ; type txtCalFactorName \"Gen\" ; "
              "type txtCalConstantMantisa \"2.5\" ; type txtCalConstantExponent \"-12\" ; "
              "choose cmbCalConstantUnit 2 ; click cmdOK\n"
              "box ok \"New Ion Chamber is added successfully.\"\n");
    const std::filesystem::path control = runtime_.folder() / "sim.sock";
    const Simulator simulator(binaries_, file("exposures.txt"),
                              {"--detector", "kind=3,serial=200001,link=usb,selected=0:0",
                               "--control", control.string()});
    ASSERT_TRUE(simulator.ready());
    const std::string before = ask(control, "state 1\n", "selected=");
    ASSERT_THAT(before, HasSubstr("selected=0:0")) << before;
    ASSERT_THAT(before, ::testing::Not(HasSubstr("RC7"))) << before;

    const std::string results = file("dose.results.xml");
    const int exit = ovant("run '" + file("dose.xml") + "' --operator '" + file("operator.txt") +
                           "' --results '" + results + "'");
    EXPECT_EQ(exit, 0) << output();
    EXPECT_THAT(output(), ::testing::Not(HasSubstr("operator:"))) << output();

    const std::string after = ask(control, "state 1\n", "selected=");
    EXPECT_THAT(after, HasSubstr("chamber-3=RC7\n")) << after;
    EXPECT_THAT(after, HasSubstr("factor-3-4=Gen,2.5E-12,2\n")) << after;
    EXPECT_THAT(after, HasSubstr("selected=3:4\n")) << after;
    const std::string xml = readFile(results);
    EXPECT_THAT(xml, HasSubstr("<TVIonChamName>RC7</TVIonChamName>")) << xml;
    // The stored configuration keeps the constant under the factor's element name and the
    // factor under the constant's, as its files always have.
    EXPECT_THAT(xml, HasSubstr("<TVIonCalFactor>2.5E-12 R/nC</TVIonCalFactor>")) << xml;
    EXPECT_THAT(xml, HasSubstr("<TVIonCalConst>Gen</TVIonCalConst>")) << xml;
}

}  // namespace
}  // namespace ovant

// Detector mode over the radio link: the XBee module on a pseudo-terminal and the radio stick.
#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "protocol/testing/NRLibraryFixture.h"

namespace nrdll_test {
namespace {

using halvex_sim::DetectorConfig;
using halvex_sim::Link;

struct RadioCase {
    Link link;
    const char* name;
};
void PrintTo(const RadioCase& c, std::ostream* os) {
    *os << c.name;
}

class RadioLink : public NRLibraryTest, public ::testing::WithParamInterface<RadioCase> {};

TEST_P(RadioLink, ScanConnectAndReadAnExposure) {
    const std::uint32_t id =
        connectAndExpose({4, 4321, GetParam().link}, 4, "kvp=70 dose=0.8 time=50", kRadioScanMs);
    ASSERT_EQ(id, 30'004'321u);
    EXPECT_EQ(nr.NRGetZigBeeStatus(), 1);
    EXPECT_EQ(nr.NRGetUSBStatus(), 0);
    NRDetectorInfo info = nr.NRGetDetectorInfo(id);
    EXPECT_EQ(info.ConnectionKind, 2u);
    std::free(info.Calibration.Entries);  // the caller's copy of the filter list
    EXPECT_GT(nr.NRGetMeasuredData(id, 0).KvpAverage, 0);
    EXPECT_GT(nr.NRGetZigBeeRSSI(id, 4), 0);

    // The kV waveform travels in acknowledged blocks over the radio link too.
    const std::vector<std::int32_t> values = downloadKvWaveform(id);
    ASSERT_FALSE(values.empty());
    const std::int32_t peak = *std::max_element(values.begin(), values.end());
    EXPECT_GT(peak, 600);  // tenths of a kV: the plateau of a 70 kV exposure
    EXPECT_LT(peak, 800);
}

INSTANTIATE_TEST_SUITE_P(XBeeAndStick, RadioLink,
                         ::testing::Values(RadioCase{Link::XBee, "XBee"},
                                           RadioCase{Link::Stick, "Stick"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nrdll_test

/*
 * Exercises the waveform calls of CHalvexKivo against a scripted detector API, with no hardware. A
 * test sets how many points are held and which raw samples exist, then asks for a waveform. For kV
 * requests the stub records the start, count and step it was given and fills a named shared
 * section, which the code under test turns into comma-separated text. The mA requests are answered
 * block by block through callbacks instead. Stubs and connected detectors must be in place before
 * the request, and the call log in nr accumulates until a test clears it.
 */
#include <cstdio>

#include <automation/locale.h>
#include <platform/clock.h>
#include <platform/shared_section.h>

#include "InstrumentFixture.h"
#include "instrument/CHalvexKivo.h"

namespace instrument::testing {
namespace {

class WaveformTest : public InstrumentTest {
  protected:
    void SetUp() override {
        InstrumentTest::SetUp();
        kivo = std::make_shared<CHalvexKivo>();
        kivo->pCurrentMode("RADIO");
        nr.NRGetWaveformAvailabilityStatus = [](std::uint32_t) { return std::int16_t{1}; };
        nr.NRGetDetectorStatus = [](std::uint32_t) {
            NRDetectorStatus s{};
            s.ConnectionState = 1;
            return s;
        };
        nr.NRSetWaveformParameters = [this](std::uint32_t id, const std::uint32_t(*p)[3],
                                            std::uint8_t) {
            parameters = {(*p)[0], (*p)[1], (*p)[2]};
            // The detector delivers what was asked into its section.
            char name[16];
            // The id is cut to eight digits, so the name takes at most 12 bytes with its
            // terminator. Id 10001234 gives NR_10001234.
            std::snprintf(name, sizeof name, "NR_%08u", id % 100000000u);
            // At least 4 bytes, so a request for zero points still has a section. With
            // shortSection the size stays at 4 however many points were asked.
            const std::size_t size = shortSection ? 4 : std::max<std::size_t>(4, (*p)[1] * 4);
            // The previous section is let go first, because a repeated request for the same
            // detector uses the same name.
            section.reset();
            section = platform::SharedSection::create(name, size);
            if (section) {
                auto view = section->map(platform::SectionAccess::ReadWrite);
                // Copies whole samples only and stops at the end of the section, so a test may
                // supply more samples than were requested.
                for (std::size_t i = 0; i < samples.size() && (i + 1) * 4 <= size; ++i) {
                    std::memcpy(view->writableBytes().data() + i * 4, &samples[i], 4);
                }
            }
            return std::int16_t{1};
        };
    }
    void holds(std::uint32_t count) {
        nr.NRGetNumberOfDataPoints = [count](std::uint32_t, std::uint8_t) { return count; };
    }
    // Compares counts, not order, and sees only calls logged since the last nr.calls.clear().
    void pausesBalanced() {
        EXPECT_EQ(nr.callsOf("NRPauseUpdateThread").size(),
                  nr.callsOf("NRResumeUpdateThread").size());
    }

    std::shared_ptr<CHalvexKivo> kivo;
    std::vector<std::uint32_t> parameters;
    std::vector<std::int32_t> samples;
    // Kept in the fixture so that the section still exists after the stub returns, when the result
    // is read.
    std::optional<platform::SharedSection> section;
    bool shortSection = false;
};

TEST_F(WaveformTest, SecondsRequestsRoundHalfToEven) {
    connected({detectorRecord(1, 1234)}, {1});
    struct Case {
        const char* mode;
        float rMax;
        std::uint32_t held;
        std::vector<std::uint32_t> asked;
        float resolution;
    };
    // In the third case 3010 held points at step 4 give 752.5, which rounds to the even 752. The
    // resolution is then 752 / 301 = 2.498339, times 1000 in RADIO mode. FLUORO leaves out that
    // factor: 1000 / 200 = 5.
    const Case cases[] = {{"RADIO", 200, 4000, {0, 1000, 4}, 5000},
                          {"FLUORO", 200, 4000, {0, 1000, 4}, 5},
                          {"RADIO", 301, 3010, {0, 752, 4}, 2498.339F},
                          {"RADIO", 201, 2010, {0, 1005, 2}, 5000}};
    for (const Case& c : cases) {
        kivo->pCurrentMode(c.mode);
        holds(c.held);
        const std::string text = kivo->GetWaveformInSecs(0, c.rMax, 1000, 1);
        EXPECT_EQ(parameters, c.asked) << c.mode << " " << c.rMax;
        // Commas separate the values, so one more than their number is the count of samples
        // returned.
        EXPECT_EQ(std::count(text.begin(), text.end(), ',') + 1, c.asked[1]);
        EXPECT_FLOAT_EQ(kivo->pResolution(), c.resolution) << c.rMax;
    }
    pausesBalanced();
}

TEST_F(WaveformTest, MillisecondRequests) {
    connected({detectorRecord(1, 1234)}, {1});
    holds(1000);
    kivo->GetWaveformInMilliSec(0, 100, 500);
    EXPECT_EQ(parameters, (std::vector<std::uint32_t>{0, 500, 2}));
    EXPECT_FLOAT_EQ(kivo->pResolution(), 5);
    // 1000 / 400 = 2.5 becomes step 3, and 1000 / 3 leaves 333 whole points.
    kivo->GetWaveformInMilliSec(0, 100, 400);
    EXPECT_EQ(parameters, (std::vector<std::uint32_t>{0, 333, 3}));
    kivo->GetWaveformInMilliSec(20, 100, 1000);
    EXPECT_FLOAT_EQ(kivo->pResolution(), 10);  // n / (rMax - rMin)
    // Clearing here lets the next checks see only the empty range, which must return before the
    // detector is asked for anything.
    nr.calls.clear();
    EXPECT_EQ(kivo->GetWaveformInMilliSec(50, 50, 500), "");
    EXPECT_TRUE(nr.callsOf("NRSetWaveformParameters").empty());
    pausesBalanced();
}

TEST_F(WaveformTest, KvSamplesAreTenthsWithAPointInEveryLocale) {
    connected({detectorRecord(1, 1234)}, {1});
    holds(4);
    // Raw values are tenths: 1234 reads 123.4, and 1230 reads 123 without a trailing zero. A
    // decimal comma would be indistinguishable from the separator.
    samples = {1234, 1230, 1, -5};
    for (const char* name : {"C", "de_DE.UTF-8"}) {
        automation::ScopedLocale scoped(automation::LocaleSettings::fromName(name));
        EXPECT_EQ(kivo->GetWaveformInMilliSec(0, 4, 10), "123.4,123,0.1,-0.5") << name;
    }
}

TEST_F(WaveformTest, MaSamplesByInputTypeAndBlock) {
    // The download yields to the window system after each of its 1800 blocks: on a virtual
    // clock an idle yield moves time on instead of waiting 10 ms of real time for nothing.
    platform::ScopedClock virtualTime{std::make_shared<platform::VirtualClock>()};
    connected({detectorRecord(2, 21)}, {2});
    // The stubs capture these three by reference, so assigning to them changes the next reply
    // without installing new stubs.
    std::uint32_t held = 1;
    std::uint32_t reportedSecond = 0;
    std::int32_t sample = 16777216;
    nr.NRGetmAsNumberOfDataPoints = [&](std::uint32_t, std::uint32_t* second) {
        *second = reportedSecond;
        return static_cast<std::int32_t>(held);
    };
    nr.NRGetmAsWaveFormDataPoints = [&](std::uint32_t, std::uint32_t, std::uint8_t,
                                        std::uint8_t count, NRMasWaveformPoints* out) {
        for (int i = 0; i < count; ++i) {
            out->Points[i] = static_cast<std::uint32_t>(sample);
        }
        return count;
    };
    // A raw sample of 16777216 (2^24) is full scale, giving 10000 here and 5000 once the input
    // type is true. A raw 1 is then 5000 / 2^24, printed to 15 significant digits.
    EXPECT_EQ(kivo->GetWaveformInSecs(0, 1000, 1000, 3), "10000");  // input type never set
    kivo->SetMasInputtype(true);
    EXPECT_EQ(kivo->GetWaveformInSecs(0, 1000, 1000, 3), "5000");
    sample = 1;
    EXPECT_EQ(kivo->GetWaveformInSecs(0, 1000, 1000, 3), "0.000298023223876953");

    nr.calls.clear();
    held = 30001;
    kivo->GetWaveformInSecs(0, 1000, 1000, 3);
    const auto blocks = nr.callsOf("NRGetmAsWaveFormDataPoints");
    // 30001 points at step 2 make 15000 samples: 576 blocks of 26 cover 14976, and a last block
    // takes 24. Each full block advances the start by 52, so block 575 starts at 29900.
    ASSERT_EQ(blocks.size(), 577u);
    EXPECT_EQ(blocks[0], "NRGetmAsWaveFormDataPoints(20000021,0,2,26,*)");
    EXPECT_EQ(blocks[575], "NRGetmAsWaveFormDataPoints(20000021,29900,2,26,*)");
    EXPECT_EQ(blocks[576], "NRGetmAsWaveFormDataPoints(20000021,29952,2,24,*)");

    nr.calls.clear();
    held = 140000;
    reportedSecond = 2;
    const std::string text = kivo->GetWaveformInSecs(0, 1000, 1000, 3);
    // The resolution is that of the samples fetched, not of the 70000 wanted.
    const auto fetched = std::count(text.begin(), text.end(), ',') + 1;
    EXPECT_LT(fetched, 70000);
    EXPECT_FLOAT_EQ(kivo->pResolution(), static_cast<float>(fetched) / 2.0F);
    for (const auto& call : nr.callsOf("NRGetmAsWaveFormDataPoints")) {
        // The start index is the second argument; stoul stops at the comma after it. It has to
        // stay within 16 bits even though 140000 points are held.
        const auto first = std::stoul(call.substr(call.find(',') + 1));
        EXPECT_LE(first, 65535u) << call;
    }
    EXPECT_FALSE(text.empty());  // what was fetched is kept
    EXPECT_EQ(nr.callsOf("NRStartWFDownload").size(), 2u);
    pausesBalanced();
}

TEST_F(WaveformTest, OnlyEntriesWithTheWaveformAreAsked) {
    connected({detectorRecord(1, 1234), detectorRecord(2, 21)}, {1, 2});
    holds(4);
    samples = {10, 20, 30, 40};
    EXPECT_EQ(kivo->GetWaveformInSecs(0, 4, 1000, 1), "1,2,3,4");
    EXPECT_TRUE(op->messageBoxes().empty());
    // Detector 2 is connected too, yet only type 1 with serial 1234, id 10001234, may be queried.
    EXPECT_EQ(nr.callsOf("NRGetNumberOfDataPoints"),
              (std::vector<std::string>{"NRGetNumberOfDataPoints(10001234,0)"}));
}

TEST_F(WaveformTest, BadRequestsAndShortSectionsGiveTheirMessages) {
    DetectorInfo lost = detectorRecord(1, 1234);
    lost.NameSerial = 0;
    connected({lost}, {1});
    // Both calls show the same text and differ only in the box title, so one answer is queued for
    // each.
    op->answerMessageBox(forms::answerOK, "0 is not a valid serial number.");
    op->answerMessageBox(forms::answerOK, "0 is not a valid serial number.");
    EXPECT_EQ(kivo->GetWaveformInSecs(0, 200, 1000, 1), "");
    EXPECT_EQ(kivo->GetWaveformInMilliSec(0, 200, 1000), "");
    EXPECT_EQ(op->messageBoxes().at(0).title, "Ovant Halvex Plug-In Response");
    EXPECT_EQ(op->messageBoxes().at(1).title, "Invalid Serial Number");

    connected({detectorRecord(1, 1234)}, {1});
    op->answerMessageBox(forms::answerOK, "Invalid number of data points to download.");
    kivo->GetWaveformInSecs(0, 200, 0, 1);
    holds(0);
    op->answerMessageBox(forms::answerOK, "No data points found to download.");
    kivo->GetWaveformInMilliSec(0, 200, 1000);
    EXPECT_EQ(op->messageBoxes().back().title, "No Data Points");
    holds(100);
    shortSection = true;
    // 100 points are held but the section has room for one sample, so the result must be empty,
    // not a partial waveform.
    op->answerMessageBox(forms::answerOK, "Error in map view file.");
    EXPECT_EQ(kivo->GetWaveformInMilliSec(0, 10, 1000), "");
    // The log was not cleared in this test, so the balance also covers the requests that ended
    // early with a message.
    pausesBalanced();
}

}  // namespace
}  // namespace instrument::testing

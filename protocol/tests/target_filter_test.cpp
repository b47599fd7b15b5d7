/*
 * Checks how the engine sorts target filter entries into lists by detector mode and validity, and
 * how it picks a default. Each test builds a detector from a handful of entries, sets a mode where
 * needed and queries the lists. Flag bits 0x01, 0x02 and 0x04 put an entry into modes 1, 2 and 3,
 * and 0x10 marks it as a default for mode 1.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "ScriptedDetector.h"

namespace protocol::test {
namespace {

TargetFilterEntry entry(std::uint16_t value, std::uint8_t flags, const char* name = "") {
    TargetFilterEntry e{};
    e.Value = value;
    e.Flags = flags;
    // strncpy pads the rest of Name with zeros but adds no terminator if the text fills it, so
    // names should stay shorter.
    std::strncpy(e.Name, name, sizeof e.Name);
    return e;
}

class TargetFilters : public EngineTest {
  protected:
    std::unique_ptr<ScriptedDetector> withEntries(std::vector<TargetFilterEntry> entries) {
        DetectorInfo info{};
        info.Calibration.Count = static_cast<std::uint32_t>(entries.size());
        info.Calibration.Entries = entries.data();
        return std::make_unique<ScriptedDetector>(1, info);  // the engine copies the entries
    }
};

TEST_F(TargetFilters, EntriesAreSortedByModeAndValidity) {
    // A has bits 0x10, 0x04 and 0x01, so it counts in modes 1 and 3. B has the value 0, which
    // makes it invalid.
    auto d = withEntries({entry(5, 0x15, "A"), entry(0, 0x01, "B"), entry(7, 0x01, "C")});
    EXPECT_EQ(d->GetNumberOfValidTargetFilters(), 2);  // detector mode 1 after start
    TargetFilterEntry list[4]{};
    std::uint8_t count = 4;
    EXPECT_EQ(d->GetValidTargetFilters(list, count), 1);
    EXPECT_EQ(count, 4);  // unchanged when an array is given
    EXPECT_EQ(list[0].Value, 5);
    EXPECT_EQ(list[1].Value, 7);
    EXPECT_EQ(list[2].Value, 0);
    TargetFilterEntry chosen{};
    EXPECT_EQ(d->GetDefaultTargetFilter(chosen), 1);
    EXPECT_EQ(chosen.Value, 5);
    EXPECT_EQ(d->GetNumberOfInvalidTargetFilters(), 1);
    d->SetDetectorMode(3);
    EXPECT_EQ(d->GetNumberOfValidTargetFilters(), 1);
    d->SetDetectorMode(2);
    EXPECT_EQ(d->GetNumberOfValidTargetFilters(), 0);
    EXPECT_EQ(d->GetDefaultTargetFilter(chosen), 0);  // an empty list has no default
}

TEST_F(TargetFilters, DefaultIsTheLastFlaggedEntryElseTheFirst) {
    auto flagged = withEntries({entry(1, 0x01), entry(2, 0x11), entry(3, 0x11), entry(4, 0x01)});
    TargetFilterEntry chosen{};
    flagged->GetDefaultTargetFilter(chosen);
    EXPECT_EQ(chosen.Value, 3);
    // 0x21 lacks the bit 0x10, so nothing is marked for mode 1 and the first entry is chosen.
    auto plain = withEntries({entry(1, 0x01), entry(2, 0x21)});
    plain->GetDefaultTargetFilter(chosen);
    EXPECT_EQ(chosen.Value, 1);
}

TEST_F(TargetFilters, ModeWithoutAListReturnsNothing) {
    // 0x0F sets all four low bits, yet mode 5 still has no list.
    auto d = withEntries({entry(1, 0x0F)});
    d->SetDetectorMode(5);
    TargetFilterEntry chosen{};
    std::uint8_t count = 1;
    EXPECT_EQ(d->GetValidTargetFilters(&chosen, count), 0);
    EXPECT_EQ(d->GetDefaultTargetFilter(chosen), 0);
    EXPECT_EQ(d->GetNumberOfValidTargetFilters(), 0);
    EXPECT_EQ(chosen.Value, 0);
}

TEST_F(TargetFilters, CopiesNoMoreThanTheCapacity) {
    auto d = withEntries({entry(1, 1), entry(2, 1), entry(3, 1), entry(4, 1), entry(5, 1)});
    // The array has one place more than count admits, so a copy past the capacity would show in
    // list[2].
    TargetFilterEntry list[3]{};
    std::uint8_t count = 2;
    EXPECT_EQ(d->GetValidTargetFilters(list, count), 1);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(list[1].Value, 2);
    EXPECT_EQ(list[2].Value, 0);
}

TEST_F(TargetFilters, NoEntriesNoLists) {
    // An empty vector may pass a null Entries pointer along with the count 0.
    auto d = withEntries({});
    EXPECT_EQ(d->GetNumberOfValidTargetFilters(), 0);
    EXPECT_EQ(d->GetNumberOfInvalidTargetFilters(), 0);
}

}  // namespace
}  // namespace protocol::test

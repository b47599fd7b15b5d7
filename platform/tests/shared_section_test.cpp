/*
 * Tests of named memory shared between processes: which names and sizes are accepted, how long a
 * name lives, and which byte ranges can be mapped. Data takes the path create, map, view: the
 * creator writes through a writable view, and others reach the same bytes by opening the name and
 * mapping it themselves. Refusals come back as empty optionals, not exceptions. Contents follow
 * one fill pattern, so a reader can check a byte from its index alone, even in a forked child.
 */
#include "platform/shared_section.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "test_support.h"

namespace platform {
namespace {

// Section names are system-wide: each test takes its own.
std::string uniqueName(const char* what) {
    static std::atomic<int> counter{0};
    // The process id keeps runs at the same time apart, the counter keeps calls within one run
    // apart.
    return std::string("test_") + what + "_" + std::to_string(::getpid()) + "_" +
           std::to_string(counter++);
}

void fill(SectionView& view) {
    auto bytes = view.writableBytes();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The value wraps at 256: index 40 gives 280, stored as 24. As 7 and 256 share no factor,
        // the pattern repeats only after 256 bytes, so a view shifted by less shows other bytes.
        bytes[i] = static_cast<std::byte>(i * 7);
    }
}

TEST(SharedSectionTest, NamesAreCheckedBeforeAnythingIsMade) {
    // The longest length accepted here; the refused names below include one of 201.
    const std::string ok200(200, 'a');
    for (const std::string& name : std::vector<std::string>{
             "", "a/b", "../x", "/abs", "a b", "na\xc3\xafve", "a\nb", std::string(201, 'a')}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(SharedSection::validName(name));
        EXPECT_FALSE(SharedSection::create(name, 16));
        EXPECT_FALSE(SharedSection::open(name, SectionAccess::Read));
    }
    for (const std::string& name :
         std::vector<std::string>{"NR_00123456", "a.b-c_d", "..", ok200}) {
        EXPECT_TRUE(SharedSection::validName(name)) << name;
    }
}

TEST(SharedSectionTest, SizesMustBePositiveAndBounded) {
    const auto name = uniqueName("size");
    EXPECT_FALSE(SharedSection::create(name, 0));
    // The shift is done in std::size_t, since shifting a plain int by 40 would be undefined.
    EXPECT_FALSE(SharedSection::create(name, std::size_t{1} << 40));
}

TEST(SharedSectionTest, CreatingAnExistingNameReturnsItWithItsOldSize) {
    const auto name = uniqueName("again");
    auto first = SharedSection::create(name, 304);
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->existed());
    auto second = SharedSection::create(name, 16000);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->existed());
    // Callers must go by size(), not by what they asked for: 16000 was asked and 304 is what there
    // is.
    EXPECT_EQ(second->size(), 304u);
}

TEST(SharedSectionTest, NameLivesWhileTheCreatorHoldsIt) {
    const auto name = uniqueName("life");
    auto creator = SharedSection::create(name, 64);
    ASSERT_TRUE(creator);
    {
        auto another = SharedSection::create(name, 64);  // not the creator: removes nothing
        ASSERT_TRUE(another);
        auto reader = SharedSection::open(name, SectionAccess::Read);
        ASSERT_TRUE(reader);
    }
    // Both inner handles have ended by now, and the name still opens.
    EXPECT_TRUE(SharedSection::open(name, SectionAccess::Read));
    SharedSection moved = std::move(*creator);
    creator.reset();  // a moved-from section owns nothing
    EXPECT_TRUE(SharedSection::open(name, SectionAccess::Read));
    { SharedSection gone = std::move(moved); }
    // The moves handed the removal of the name on to gone, whose end in the block above carried it
    // out.
    EXPECT_FALSE(SharedSection::open(name, SectionAccess::Read));
}

TEST(SharedSectionTest, AnotherProcessReadsWhatTheCreatorWrote) {
    const auto name = uniqueName("waveform");
    constexpr std::size_t kSize = 16000;
    auto section = SharedSection::create(name, kSize);
    ASSERT_TRUE(section);
    auto view = section->map(SectionAccess::ReadWrite);
    ASSERT_TRUE(view);
    fill(*view);

    // A failed expectation in the child would be recorded only in the child's copy of the test
    // state, so it reports by exit code: 0 for success, otherwise the number of the step that
    // failed.
    const int result = test::inChild([&] {
        auto reader = SharedSection::open(name, SectionAccess::Read);
        if (!reader) {
            return 1;
        }
        if (reader->size() != kSize) {
            return 2;
        }
        auto bytes = reader->map(SectionAccess::Read, 0, 4000);
        if (!bytes || bytes->bytes().size() != 4000) {
            return 3;
        }
        for (std::size_t i = 0; i < 4000; ++i) {
            if (bytes->bytes()[i] != static_cast<std::byte>(i * 7)) {
                return 4;
            }
        }
        if (!bytes->writableBytes().empty() || reader->map(SectionAccess::ReadWrite)) {
            return 5;  // a reader may not write
        }
        // Offset 15990 with 11 bytes would end at 16001, one past the end. An offset equal to the
        // size is refused even with length 0.
        if (reader->map(SectionAccess::Read, kSize - 10, 11) ||
            reader->map(SectionAccess::Read, kSize, 0)) {
            return 6;  // nothing past the end
        }
        return 0;
    });
    EXPECT_EQ(result, 0);
}

TEST(SharedSectionTest, MapChecksTheRangeAndHandlesUnalignedOffsets) {
    const auto name = uniqueName("range");
    auto section = SharedSection::create(name, 10000);
    ASSERT_TRUE(section);
    auto whole = section->map(SectionAccess::ReadWrite);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->bytes().size(), 10000u);
    fill(*whole);

    struct Case {
        std::size_t offset;
        std::size_t length;
        bool ok;
    };
    // 5000 is no multiple of a page size, while the system maps only from page starts. In the last
    // two cases offset plus length wraps to 0, so a check that simply added them would let them
    // pass.
    for (const Case c : {Case{5000, 10, true}, Case{9999, 0, true}, Case{0, 10000, true},
                         Case{0, 10001, false}, Case{10000, 0, false}, Case{9990, 11, false},
                         Case{1, SIZE_MAX, false}, Case{SIZE_MAX, 1, false}}) {
        SCOPED_TRACE(c.offset);
        auto view = section->map(SectionAccess::Read, c.offset, c.length);
        ASSERT_EQ(view.has_value(), c.ok);
        if (view) {
            // Both views show the same memory, so they must agree from the offset asked for. For
            // 5000 the first byte is 184; a view left at the page start 4096 would show 0.
            EXPECT_TRUE(std::equal(view->bytes().begin(), view->bytes().end(),
                                   whole->bytes().begin() + static_cast<long>(c.offset)));
        }
    }
}

}  // namespace
}  // namespace platform

// The plug-in's members once it is up: identity, the library, new elements and standards.
#include <string>

#include <gtest/gtest.h>

#include <forms/Picture.h>

#include <host/IStandard.h>
#include <host/IStandardCollection.h>
#include <host/LanguageService.h>

#include "Fixture.h"

namespace plugin::testing {
namespace {

// Expected from CreateTest for an ID it cannot make a test for.
constexpr std::int32_t kTestUnknown = host::errors::hostError(0x8004A233u);

// One standard, SITE, with a single result limited to -5 and 5. Only test 100 gets it, so the
// tests can compare an element with a standard to elements without.
const std::string kLimits =
    "<ExpectedResult><Standard ID=\"SITE\" Name=\"Site limits\" Flags=\"1\">"
    "<Result Key=\"ER kVp Avg\" Unit=\"\"><High Type=\"Y\">5</High><Low Type=\"Y\">-5</Low>"
    "</Result></Standard></ExpectedResult>";

class Members : public PlugInTest {
  protected:
    // The base SetUp comes first because it sets the template path that writeTemplateData writes
    // to. The template and the preferences naming it must be there before the plug-in is
    // initialised.
    void SetUp() override {
        PlugInTest::SetUp();
        writeTemplateData(common("100", kLimits) + common("200") + common("400"));
        plugIn_ = std::make_shared<CHalvexPlugIn>();
        // A fatal failure here keeps the test body from running on a plug-in that did not start;
        // the host's error text is printed with it.
        ASSERT_EQ(initialize(plugIn_), 0) << host::errorReporter().Text();
    }
    std::shared_ptr<CHalvexPlugIn> plugIn_;
};

TEST_F(Members, Identity) {
    EXPECT_EQ(plugIn_->ID(), "Halvex");
    EXPECT_EQ(plugIn_->Version(), "2.0.2");
    // Compared through the language service, so the check does not depend on the language in use.
    EXPECT_EQ(plugIn_->Name(),
              host::languageService().GetText("Halvex", "21000::Halvex X-Ray Test Device"));
    EXPECT_EQ(plugIn_->ControlPanel(), nullptr);
    EXPECT_EQ(plugIn_->PlugInMenu(), nullptr);
    EXPECT_EQ(plugIn_->CreateDutData(), nullptr);
    // Present only after Initialize: MembersBeforeInitialize expects null from the same call.
    EXPECT_NE(plugIn_->Setup(), nullptr);
}

// A row without a picture has an empty name and zero sizes, which are then not looked at.
struct IconCase {
    std::int32_t testID;
    std::int32_t size;
    const char* picture;  // empty: none
    int width, height;
};

TEST(Icons, ChosenBySizeAndTestID) {
    // Icons need no start-up: they are the library's own pictures.
    const auto plugIn = std::make_shared<CHalvexPlugIn>();
    // The same size number means different pictures for different IDs: size 1 is 32 by 16 for test
    // 1100 but 16 by 16 for ID 2, and size 2 gives a picture for ID 0 and none for 1100. Size 3
    // gives none for either ID tried.
    for (const IconCase& c : std::initializer_list<IconCase>{{1100, 0, "TE:MBT(16X16X256)", 16, 16},
                                                             {1100, 1, "TE:MBT(32X16X256)", 32, 16},
                                                             {1100, 2, "", 0, 0},
                                                             {2, 1, "Halvex(16X16X256)", 16, 16},
                                                             {0, 2, "Halvex(32X32X256)", 32, 32},
                                                             {400, 0, "TE:RHT(16X16X256)", 16, 16},
                                                             {1300, 1, "TE:MQT(32X16X256)", 32, 16},
                                                             {800, 0, "", 0, 0},
                                                             {100, 3, "", 0, 0},
                                                             {3, 3, "", 0, 0},
                                                             {-1, 0, "", 0, 0}}) {
        SCOPED_TRACE(std::to_string(c.testID) + " size " + std::to_string(c.size));
        const auto picture =
            std::dynamic_pointer_cast<forms::Picture>(plugIn->Icon(c.testID, c.size, 0));
        // The cast above also gives null for an object of another type, so this case asks Icon
        // itself for null.
        if (*c.picture == 0) {
            EXPECT_EQ(plugIn->Icon(c.testID, c.size, 0), nullptr);
            continue;
        }
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->source(), std::string("res:OvantHalvex/") + c.picture);
        EXPECT_EQ(picture->widthPixels(), c.width);
        EXPECT_EQ(picture->heightPixels(), c.height);
        // Must hold before the pixel comparison below, which indexes into the vector: for a 16 by
        // 16 picture it reads index 24, the middle of the second row, against the corner.
        ASSERT_EQ(picture->pixels().size(), static_cast<std::size_t>(c.width * c.height));
        // Drawn: a frame round a field that is not all one colour.
        EXPECT_NE(picture->pixels().front(), picture->pixels()[c.width + c.width / 2]);
    }
    // Tests of one group differ from each other.
    const auto pixels = [&](std::int32_t id) {
        // The cast is not checked for null, so use it only with IDs that have a picture at size 0.
        return std::dynamic_pointer_cast<forms::Picture>(plugIn->Icon(id, 0, 0))->pixels();
    };
    EXPECT_NE(pixels(100), pixels(200));
    EXPECT_NE(pixels(100), pixels(500));
}

TEST_F(Members, CreateTestGivesIndependentCopiesWithoutStandards) {
    // 400 stands in the template and 800 does not, yet both are expected to be refused.
    EXPECT_EQ(errorOf([&] { plugIn_->CreateTest(400); }), kTestUnknown);
    EXPECT_EQ(errorOf([&] { plugIn_->CreateTest(800); }), kTestUnknown);
    const auto first = plugIn_->CreateTest(100);
    const auto second = plugIn_->CreateTest(100);
    ASSERT_TRUE(first && second);
    // These compare pointers: the two tests, their limits and their configurations must be
    // separate objects, whatever their contents.
    EXPECT_NE(first, second);
    EXPECT_EQ(first->TestID(), 100);
    EXPECT_EQ(first->Limits()->Standards()->Count(), 0);
    EXPECT_NE(first->Limits(), second->Limits());
    EXPECT_NE(first->Configuration(), second->Configuration());
    // The library's own element still has its standard, so leaving it out of the copies did not
    // touch the original.
    EXPECT_EQ(plugIn_->Tests()->FindElement(100)->Limits()->Standards()->Count(), 1);
}

TEST_F(Members, LoadStandardGivesACopyOfTheFirst) {
    // The host's collection takes index 0 as "the one of these names, or the first".
    std::string alpha, complete;
    const auto standard = plugIn_->LoadStandard(100, alpha, complete);
    ASSERT_NE(standard, nullptr);
    EXPECT_EQ(standard->ID(), "SITE");
    alpha = "SITE";
    complete = "Site limits";
    EXPECT_NE(plugIn_->LoadStandard(100, alpha, complete), nullptr);
    // A pointer comparison again: the caller gets an object other than the one in the library.
    EXPECT_NE(standard, plugIn_->Tests()->FindElement(100)->Limits()->Standards()->Item(0));
    // 200 is in the library without a standard and 300 is not in it at all. Both give null and
    // leave the caller's strings as they were.
    for (const std::int32_t testID : {200, 300}) {
        std::string a = "a", c = "b";
        EXPECT_EQ(plugIn_->LoadStandard(testID, a, c), nullptr);
        EXPECT_EQ(a, "a");
        EXPECT_EQ(c, "b");
    }
}

// Built on PlugInTest, since Members would already have initialised the plug-in. Tests and
// CreateTest raise an error, while Setup and LoadStandard only return null.
TEST_F(PlugInTest, MembersBeforeInitialize) {
    const auto plugIn = std::make_shared<CHalvexPlugIn>();
    EXPECT_EQ(errorOf([&] { plugIn->Tests(); }), kNotInitialised);
    EXPECT_EQ(errorOf([&] { plugIn->CreateTest(100); }), kNotInitialised);
    EXPECT_EQ(plugIn->Setup(), nullptr);
    std::string a, c;
    EXPECT_EQ(plugIn->LoadStandard(100, a, c), nullptr);
}

}  // namespace
}  // namespace plugin::testing

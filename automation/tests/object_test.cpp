#include <automation/error.h>
#include <automation/object.h>
#include <automation/variant.h>
#include <gtest/gtest.h>

#include "test_support.h"

#include <functional>

#include "test_interfaces.h"

namespace automation {
namespace {

using testing::ICounter;
using testing::IGreeter;

using testing::errorOf;

class LocalGreeter : public IGreeter {
  public:
    std::string Greet() const override { return "local"; }
};

AUTOMATION_REGISTER_CLASS("ObjectTest.LocalGreeter", LocalGreeter);

TEST(CreateObject, FindsARegisteredClassWithoutRegardToCase) {
    const ObjectPtr object = createObject("objecttest.LOCALGREETER");
    ASSERT_TRUE(object);
    EXPECT_EQ(queryInterface<IGreeter>(object)->Greet(), "local");
    EXPECT_TRUE(TypeOf<IGreeter>(object));
    EXPECT_FALSE(TypeOf<ICounter>(object));
    EXPECT_FALSE(queryInterface<ICounter>(object));
}

class OtherGreeter : public IGreeter {
  public:
    std::string Greet() const override { return "other"; }
};

TEST(CreateObject, AScopedReplacementPutsBackWhatWasRegisteredOrNothing) {
    const ClassFactory other = []() -> ObjectPtr { return std::make_shared<OtherGreeter>(); };
    {
        ScopedClassReplacement replaced("ObjectTest.LocalGreeter", other);
        EXPECT_EQ(createObjectAs<IGreeter>("ObjectTest.LocalGreeter")->Greet(), "other");
        ScopedClassReplacement added("ObjectTest.NewGreeter", other);
        EXPECT_TRUE(isClassRegistered("objecttest.newgreeter"));
    }
    EXPECT_EQ(createObjectAs<IGreeter>("ObjectTest.LocalGreeter")->Greet(), "local");
    EXPECT_FALSE(isClassRegistered("ObjectTest.NewGreeter"));
}

TEST(CreateObject, LoadsTheLibraryOfAnUnknownClassOnDemand) {
    ASSERT_FALSE(isClassRegistered("AutomationTestClasses.CGreeter"));
    const auto greeter = createObjectAs<IGreeter>("AutomationTestClasses.CGreeter");
    ASSERT_TRUE(greeter);
    EXPECT_EQ(greeter->Greet(), "loaded on demand");
    // Once loaded, its classes are found in any case.
    EXPECT_TRUE(createObject("automationtestclasses.CGREETER"));
    // One object, two interfaces.
    const auto counter = castObject<ICounter>(greeter);
    EXPECT_EQ(counter->Next(), 1);
    EXPECT_EQ(queryInterface<ICounter>(ObjectPtr(greeter))->Next(), 2);
}

TEST(CreateObject, UnknownOrUnsafeIdentifiersRaise429) {
    for (const char* id : {"NoSuchLibrary.CThing", "AutomationTestClasses.CMissing", "NoDot", "",
                           "../AutomationTestClasses.CGreeter", "a/b.c", "Lib.Class.More",
                           ".CGreeter", "AutomationTestClasses.", "Lib .C"}) {
        EXPECT_EQ(errorOf([&] { createObject(id); }), err::kCannotCreateObject) << id;
    }
}

TEST(ObjectReferences, NothingAndCasts) {
    const ObjectPtr nothing;
    EXPECT_EQ(errorOf([&] { objectRef(nothing); }), err::kObjectNotSet);
    EXPECT_FALSE(castObject<IGreeter>(nothing));
    const ObjectPtr plain = std::make_shared<Object>();
    EXPECT_EQ(errorOf([&] { castObject<IGreeter>(plain); }), err::kTypeMismatch);

    const Variant holder = std::make_shared<LocalGreeter>();
    EXPECT_EQ(holder.toObjectAs<IGreeter>()->Greet(), "local");
    EXPECT_EQ(TypeName(holder), "Object");
    EXPECT_EQ(TypeName(Variant(nothing)), "Nothing");
}

}  // namespace
}  // namespace automation

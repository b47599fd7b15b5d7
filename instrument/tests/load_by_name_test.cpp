// A program that does not link the instrument library creates its classes by identifier;
// the library is loaded by name and the process ends cleanly with it loaded.
#include <gtest/gtest.h>

#include <automation/object.h>

#include "instrument/_CHalvexKivo.h"
#include "instrument/_CHalvexQuery.h"

namespace {

TEST(InstrumentByName, BothClassesAreCreatedFromAProgramThatDoesNotLinkTheLibrary) {
    EXPECT_FALSE(automation::isClassRegistered("OvantHalvexKivo.CHalvexKivo"));
    auto kivo = automation::createObjectAs<instrument::_CHalvexKivo>("OvantHalvexKivo.CHalvexKivo");
    auto query =
        automation::createObjectAs<instrument::_CHalvexQuery>("OvantHalvexKivo.CHalvexQuery");
    ASSERT_TRUE(kivo);
    ASSERT_TRUE(query);
    EXPECT_TRUE(automation::createObject("OvantHalvexKivo.CStoreDetectorType"));
    EXPECT_EQ(kivo->pSerialNumber(), "0,");
    EXPECT_FALSE(query->IsDetectorConnected());
    bool raised = false;
    kivo->AddWakeUpButton.connect([&](bool) { raised = true; });
    kivo->CheckSleepStatus();
    EXPECT_FALSE(raised);
}

}  // namespace

/*
 * Keeps one shared pointer to the Halvex plug-in for the whole process and loads standards through
 * it. SetPlugInPointer checks the id and type before storing, and LoadStandardViaPlugIn returns
 * null until a plug-in has been stored. Apart from that, an instrument can be entered in the
 * host's equipment list, and CRegisterDll holds the query object from RegisterApp until CloseApp.
 */
#include "testlib/GGlobals.h"

#include <limits>
#include <utility>

#include <automation/error.h>
#include <automation/numbers.h>
#include <host/IPlugIn.h>
#include <host/IStandard.h>
#include <host/ITestEquipment.h>
#include <host/ITestEquipmentList.h>
#include <host/TestEquipmentList.h>

#include "testlib/IInstrumentIdentity.h"
#include "testlib/MLanguageID.h"

namespace testlib {

namespace {

// Storage whose value is never destroyed: the kept plug-in may belong to a library that is
// already unloaded when static destructors run.
template <typename T>
union Immortal {
    // A union neither constructs nor destroys a member of class type by itself: this constructor
    // starts value, and the empty destructor below leaves it alive on purpose.
    Immortal() : value() {}
    ~Immortal() {}
    T value;
};

std::shared_ptr<IHalvexPlugIn>& keptPlugIn() {
    static Immortal<std::shared_ptr<IHalvexPlugIn>> kept;
    return kept.value;
}

}  // namespace

GGlobals& GGlobals::instance() {
    static GGlobals globals;
    return globals;
}

void GGlobals::SetPlugInPointer(const std::shared_ptr<host::IPlugIn>& ipi) {
    automation::skipOnError([&] {
        if (automation::objectRef(ipi).ID() == "Halvex") {
            if (auto plugIn = automation::castObject<IHalvexPlugIn>(ipi)) {
                StorePlugInPointer(plugIn);
            }
        }
    });
}

void StorePlugInPointer(const std::shared_ptr<IHalvexPlugIn>& plugIn) {
    keptPlugIn() = plugIn;
}

std::shared_ptr<IHalvexPlugIn> KeptPlugIn() {
    return keptPlugIn();
}

std::shared_ptr<host::IStandard> LoadStandardViaPlugIn(std::int32_t testID,
                                                       const std::string& alphaName,
                                                       const std::string& completeName) {
    // This copy shares ownership, so the plug-in stays alive during the call even if another one
    // is stored meanwhile.
    const auto plugIn = keptPlugIn();
    if (!plugIn) {
        return nullptr;
    }
    std::shared_ptr<host::IStandard> standard;
    automation::skipOnError([&] {
        // LoadStandard gets local copies, so the caller's names stay as they are whatever it does
        // to its arguments.
        std::string alpha = alphaName;
        std::string complete = completeName;
        standard = plugIn->LoadStandard(testID, alpha, complete);
    });
    return standard;
}

// Returns the number of the entry with the same model and serial, or adds a record numbered one
// above the highest. Entries numbered 1, 4, 2 move result from 1 to 2, then 5, where it stays.
// Without a list, an identity or a positive numeric serial, the result is 1 and nothing is added.
std::int32_t RegisterTestInstrument(const std::shared_ptr<host::ITestEquipmentList>& list,
                                    const automation::ObjectPtr& instrument) {
    std::int32_t result = 1;
    automation::skipOnError([&] {
        const auto identity = automation::queryInterface<IInstrumentIdentity>(instrument);
        if (!list || !identity) {
            return;
        }
        const std::string serial = identity->SerialNumber();
        bool valid = false;
        automation::skipOnError(
            [&] { valid = automation::IsNumeric(serial) && automation::CDbl(serial) > 0; });
        if (!valid) {
            return;
        }
        const std::string model = identity->DetectorName();
        for (const auto& entry : list->NewEnum()) {
            if (!entry) {
                continue;
            }
            if (entry->Model() == model && entry->SerialNumber() == serial) {
                result = entry->Number();
                return;
            }
            if (result <= entry->Number()) {
                // Adding 1 to the largest number would overflow; the raise ends the outer guarded
                // block before a record is added.
                if (entry->Number() == std::numeric_limits<std::int32_t>::max()) {
                    automation::raise(automation::err::kOverflow);
                }
                result = entry->Number() + 1;
            }
        }
        auto record = std::make_shared<host::TestEquipment>();
        record->Initialize("Halvex", result);
        record->SetDescription(model, serial, identity->FirmwareVersion());
        list->Add(record);
    });
    return result;
}

void CRegisterDll::RegisterApp() {
    automation::skipOnError(
        [&] { query_ = automation::createObjectAs<instrument::_CHalvexQuery>(kQueryProgId); });
    automation::skipOnError([&] { automation::objectRef(query_).RegisterApp(); });
    InitExposureLabel();
}

void CRegisterDll::CloseApp() {
    if (!query_) {
        return;
    }
    automation::skipOnError([&] { query_->CloseApp(); });
    query_.reset();
}

}  // namespace testlib

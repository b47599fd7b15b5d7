// The run context, the equipment list, the service record and the test-guide configuration.
#include <automation/error.h>

#include "host/FormatService.h"
#include "host/HostErrors.h"
#include "host/IDataDocument.h"
#include "host/IDataElement.h"
#include "host/IElementFilter.h"
#include "host/ILoadLog.h"
#include "host/ITestElement.h"
#include "host/LoadLog.h"
#include "host/RunContext.h"
#include "host/ServiceRecord.h"
#include "host/Standards.h"
#include "host/TestEquipmentList.h"
#include "host/TestGuideConfig.h"
#include "service_support.h"

namespace host {

namespace {

// The Flags attribute; absent gives fallback. A value that is no whole number is named in the
// log and raised.
std::int32_t readFlags(const std::shared_ptr<IDataElement>& element,
                       const std::shared_ptr<ILoadLog>& log, std::int32_t fallback,
                       const char* source) {
    // An attribute that is present but empty counts as absent too.
    if (element->GetAttribute("Flags").empty()) {
        return fallback;
    }
    try {
        return wholeNumberAttribute(*element, "Flags", errors::kInvalidElementContent, source);
    } catch (const automation::Error& error) {
        if (log) {
            log->AddMessage(error.number(), 2, error.description());
        }
        // Passes on the error just caught, with its number and description unchanged, so the load
        // still fails after the log has been told.
        throw;
    }
}

}  // namespace

// --- RunContext ---------------------------------------------------------------------------

RunContext::RunContext()
    : selected_(std::make_shared<StandardCollection>()),
      equipment_(std::make_shared<TestEquipmentList>()) {}

bool RunContext::CanPerform(const std::shared_ptr<ITestElement>& element) {
    if (!element) {
        return false;
    }
    const auto filter = element->Filter();
    // An element without a filter can be performed. The run loop asks this before it performs an
    // element and passes over those refused.
    return !filter || filter->Included();
}

void RunContext::Status(std::int32_t status) {
    // Checked before it is stored, so a refused code leaves the former status in place. The run
    // loop sets kNavigateNext before each element it tries and reads the status after performing
    // it.
    if (status < kNavigateNext || status > kNavigateSkip) {
        automation::raise(automation::err::kInvalidPropertyValue, "RunContext",
                          "The navigation code " + std::to_string(status) + " is not 0 to 3");
    }
    status_ = status;
}

void RunContext::ElementDone(const std::shared_ptr<ITestElement>& element) {
    // Kept in the order of finishing, with no check for repeats: an element reported again, as
    // after going back, is listed again.
    done_.push_back(element);
}

// --- TestEquipmentList --------------------------------------------------------------------

std::shared_ptr<ITestEquipment> TestEquipmentList::Item(std::int32_t index) const {
    // Positions count from 1: with three records, 1 to 3 are valid and read items_[0] to
    // items_[2]. The check comes before the cast, which would turn a negative position into a huge
    // one.
    if (index < 1 || index > Count()) {
        automation::raise(automation::err::kSubscriptOutOfRange, "TestEquipmentList");
    }
    return items_[static_cast<std::size_t>(index - 1)];
}

// A null record is refused here, so users of the list need not expect one from this method; the
// same record may be added twice.
void TestEquipmentList::Add(const std::shared_ptr<ITestEquipment>& record) {
    if (!record) {
        automation::raise(automation::err::kObjectNotSet, "TestEquipmentList");
    }
    items_.push_back(record);
}

// --- ServiceRecord ------------------------------------------------------------------------

void ServiceRecord::Initialize(const std::shared_ptr<IElementFilter>& filter,
                               const std::string& code, const std::string& list) {
    // The flags are copied now; a later change to the filter does not reach the record. No filter
    // gives 0.
    flags_ = filter ? filter->Flags() : 0;
    code_ = code;
    list_ = list;
}

std::shared_ptr<IDataElement> ServiceRecord::Save(const std::shared_ptr<IDataDocument>& document) {
    auto element = automation::objectRef(document).CreateElement("ServiceRecord");
    element->SetAttribute("Code", code_);
    element->SetAttribute("Flags", std::to_string(flags_));
    element->Text(list_);
    return element;
}

void ServiceRecord::Load(const std::shared_ptr<IDataElement>& element,
                         const std::shared_ptr<ILoadLog>& log) {
    requireElement(element, "ServiceRecord", "ServiceRecord");
    // Read first because it can raise: the code and the list then still have their old values.
    // Absent flags become 0 here, whatever the record held before.
    flags_ = readFlags(element, log, 0, "ServiceRecord");
    code_ = element->GetAttribute("Code");
    // A list that holds an element costs just the list: it is noted in the log and left empty, and
    // the load goes on.
    list_ = readValue(*element, "The list of the service record", "it is left empty", log,
                      "ServiceRecord")
                .value_or(std::string());
}

// --- TestGuideConfig ----------------------------------------------------------------------

std::shared_ptr<ITestGuideConfig> TestGuideConfig::Clone() const {
    // The copy has its own flags, so changing one configuration leaves the other alone.
    return std::make_shared<TestGuideConfig>(*this);
}

void TestGuideConfig::Load(const std::shared_ptr<IDataElement>& element,
                           const std::shared_ptr<ILoadLog>& log) {
    // Older documents hold the options as "TestGuide".
    if (!element || element->Name() != "TestGuide") {
        // The null test stands before the call of Name, so a null element comes here instead of
        // being dereferenced.
        requireElement(element, "TestGuideSettings", "TestGuideConfig");
    }
    // The present flags are the fallback, so an element without the attribute leaves the options
    // as they were.
    flags_ = readFlags(element, log, flags_, "TestGuideConfig");
}

std::shared_ptr<IDataElement> TestGuideConfig::Save(
    const std::shared_ptr<IDataDocument>& document) {
    // Written under this name even when the options were loaded from a "TestGuide" element.
    auto element = automation::objectRef(document).CreateElement("TestGuideSettings");
    element->SetAttribute("Flags", std::to_string(flags_));
    return element;
}

}  // namespace host

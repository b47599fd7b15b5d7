// The survey result in the host's documents.
#include <optional>

#include <automation/error.h>
#include <automation/numbers.h>
#include <automation/object.h>
#include <host/ErrorReporter.h>
#include <host/FormatService.h>
#include <host/IDataDocument.h>
#include <host/IDataElement.h>
#include <host/IDataNodeList.h>
#include <host/ILoadLog.h>
#include <host/IServiceRecord.h>
#include <host/LanguageService.h>
#include <host/PersistenceService.h>
#include <host/ServiceRecord.h>

#include "testlib/CMeasurement.h"
#include "testlib/CResultMQSA.h"
#include "testlib/MMiscUtils.h"
#include "testlib/RegistrySettings.h"

namespace testlib {

namespace {

constexpr const char* kSource = "CResultMQSA";
constexpr std::int32_t kNotResultItem = static_cast<std::int32_t>(0x8004A3EB);
constexpr std::int32_t kRootNotCreated = static_cast<std::int32_t>(0x8004A3EC);
constexpr std::int32_t kMeasurementWithoutKey = static_cast<std::int32_t>(0x8004A3FF);

struct InstrumentStatus {
    const char* name;
    std::int32_t (*get)();
    void (*set)(std::int32_t);
};

// The nine process-wide statuses in their stored order.
const InstrumentStatus kInstrumentStatuses[] = {
    {"kVpL36", RegistrySettings::kVpL36, RegistrySettings::kVpL36},
    {"kVpL38", RegistrySettings::kVpL38, RegistrySettings::kVpL38},
    {"kVpL39", RegistrySettings::kVpL39, RegistrySettings::kVpL39},
    {"BQC69", RegistrySettings::BQC69, RegistrySettings::BQC69},
    {"BQC79", RegistrySettings::BQC79, RegistrySettings::BQC79},
    {"Dose75", RegistrySettings::Dose75, RegistrySettings::Dose75},
    {"Dose80", RegistrySettings::Dose80, RegistrySettings::Dose80},
    {"Dose82", RegistrySettings::Dose82, RegistrySettings::Dose82},
    {"Dose78", RegistrySettings::Dose78, RegistrySettings::Dose78},
};

}  // namespace

std::shared_ptr<host::IDataElement> CResultMQSA::Save(
    const std::shared_ptr<host::IDataDocument>& document) {
    auto& reporter = host::errorReporter();
    try {
        std::shared_ptr<host::IDataElement> root;
        automation::skipOnError(
            [&] { root = automation::objectRef(document).CreateElement("ResultItem"); });
        if (!root) {
            reporter.RaiseError("Halvex", kRootNotCreated, kSource, 3);
        }
        if (mtiid_ > 0) {
            root->SetAttribute("MTI", host::formatService().NumberToText(mtiid_));
        }
        if (const auto status =
                host::persistenceService().CreateStatusElement(document, status_, statusText_)) {
            root->AppendChild(status);
        }
        if (!comment_.empty()) {
            root->AddTextElement("Comment", comment_);
        }
        for (const auto& status : kInstrumentStatuses) {
            root->AddTextElement(status.name, std::to_string(status.get()));
        }
        if (serviceRecord_) {
            if (const auto record = serviceRecord_->Save(document)) {
                root->AppendChild(record);
            }
        }
        if (status_ != 0 && status_ != 3 && checklist_) {
            for (const auto& item : *checklist_) {
                if (const auto child = item->Save(document)) {
                    root->AppendChild(child);
                }
            }
        }
        return root;
    } catch (const automation::HostError& error) {
        if (error.number() == kRootNotCreated) {
            reporter.RaiseError("", 0, "", 1);
        }
        reporter.LogError(error, kSource);
    } catch (...) {
        reporter.LogError(automation::currentError(), kSource);
    }
    return nullptr;
}

void CResultMQSA::Load(const std::shared_ptr<host::IDataElement>& node,
                       const std::shared_ptr<host::ILoadLog>& log) {
    auto& reporter = host::errorReporter();
    std::optional<std::int32_t> section;
    const auto closeSection = [&] {
        if (section && log) {
            const std::int32_t handle = *section;
            section.reset();
            automation::skipOnError([&] { log->EndSection(handle); });
        }
    };
    try {
        if (log) {
            section = log->BeginSection(
                host::languageService().GetText("Halvex", "22315::Loading Result Data"), "");
        }
        if (!node || node->Name() != "ResultItem") {
            reporter.RaiseError("Halvex", kNotResultItem, kSource, 4);
        }
        readChildren(node, log);
    } catch (const automation::HostError& error) {
        closeSection();
        if (error.number() == kNotResultItem) {
            reporter.RaiseError("", 0, "", 1);
        }
        reporter.LogError(error, kSource);
    } catch (...) {
        closeSection();
        reporter.LogError(automation::currentError(), kSource);
    }
    closeSection();
}

void CResultMQSA::readChildren(const std::shared_ptr<host::IDataElement>& node,
                               const std::shared_ptr<host::ILoadLog>& log) {
    if (const std::string mti = node->GetAttribute("MTI"); !mti.empty()) {
        // Rounded half to even; beyond 32 bits raises 6 and ends the load.
        mtiid_ = automation::CLng(automation::Variant(ParseInvariantNumber(mti)));
    }
    comment_.clear();
    statusText_.clear();
    status_ = 0;
    const auto children = node->ChildNodes();
    const std::int32_t count = children->Count();
    for (std::int32_t i = 0; i < count; ++i) {
        const auto child = std::dynamic_pointer_cast<host::IDataElement>(children->Item(i));
        if (!child) {
            continue;
        }
        const std::string name = child->Name();
        if (name == "Comment") {
            comment_ = child->Text();
        } else if (name == "Status") {
            host::persistenceService().ReadStatusElement(child, status_, statusText_);
        } else if (name == "ServiceRecord") {
            auto record = std::make_shared<host::ServiceRecord>();
            serviceRecord_ = record;
            record->Load(child, log);
        } else if (name == "Measurement") {
            const std::string key = child->GetAttribute("Key");
            if (key.empty()) {
                continue;  // an item without a key is skipped, as its own load would
            }
            if (!checklist_) {
                automation::raise(automation::err::kInvalidProcedureCall, kSource,
                                  "The result has no checklist to load \"" + key + "\" into");
            }
            const auto item = checklist_->Item(automation::Variant(key));
            try {
                item->Load(child, log);
            } catch (const automation::Error& error) {
                if (error.number() != kMeasurementWithoutKey) {
                    throw;
                }
            }
        } else {
            for (const auto& status : kInstrumentStatuses) {
                if (name == status.name) {
                    status.set(automation::CLng(automation::Variant(child->Text())));
                    break;
                }
            }
        }
    }
}

}  // namespace testlib

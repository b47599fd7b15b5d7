// Feeds arbitrary bytes to the document loader, then reads the loaded tree the way the system
// does: every element, its attributes, text and value (one that holds an element kept as
// written), and the stored forms the host reads itself
// (standards and selections, values, statuses, service records, test-guide options, a run's
// record).
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include <automation/error.h>

#include "host/DataDocument.h"
#include "host/IDataElement.h"
#include "host/LoadLog.h"
#include "host/PersistenceService.h"
#include "host/Sequence.h"
#include "host/ServiceRecord.h"
#include "host/Standards.h"
#include "host/TestGuideConfig.h"
#include "host/testing/ErrorStateReset.h"
#include "host/testing/FuzzDocuments.h"

namespace {

// A value that holds an element is kept as written: saved with addWrittenElement and read
// again, it holds the same.
void keepAsWritten(const host::IDataElement& element) {
    const std::string written = host::writtenContent(element);
    host::DataDocument copy;
    copy.RootElement(copy.CreateElement("a"));
    host::addWrittenElement(*copy.RootElement(), "v", written);
    host::DataDocument again;
    again.LoadXml(copy.XmlText(), "copy");
    if (host::writtenContent(*again.RootElement()->FindChild("v", 0)) != written) {
        __builtin_trap();
    }
}

void readElement(const std::shared_ptr<host::IDataElement>& element,
                 const std::shared_ptr<host::LoadLog>& log) {
    const std::string name = element->Name();
    (void)element->Text();
    for (const auto& child : element->ChildValues()) {
        (void)element->ChildElement(child);
    }
    if (!host::readValue(*element, "it", "", [](const std::string&) {})) {
        keepAsWritten(*element);
    }
    (void)element->GetAttribute("Key");
    (void)host::placeNote(*element);
    (void)host::unreadAttributeTexts(*element, "it", {"Key", "Unit"});
    try {
        if (name == "ExpectedResult" || name == "SelectedStandards") {
            host::StandardCollection().Load(element, log);
        } else if (name == "Value") {
            automation::Variant value;
            std::int32_t type = 0;
            host::persistenceService().ReadValueElement(element, value, type);
        } else if (name == "Status") {
            std::int32_t status = 0;
            std::string text;
            host::persistenceService().ReadStatusElement(element, status, text);
        } else if (name == "ServiceRecord") {
            host::ServiceRecord().Load(element, log);
        } else if (name == "TestGuide" || name == "TestGuideSettings") {
            host::TestGuideConfig().Load(element, log);
        } else if (name == host::kResultsRoot) {
            (void)host::readRunRecord(*element, log);
        }
    } catch (const automation::Error&) {
        // Refusing edited content with an error is the expected outcome.
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const host::testing::ErrorStateReset reset;
    host::DataDocument document;
    const auto root = host::testing::fuzzDocumentRoot(document, data, size);
    if (!root) {
        return 0;
    }
    auto log = std::make_shared<host::LoadLog>();
    // Breadth first, without recursion.
    std::vector<std::shared_ptr<host::IDataElement>> pending{root};
    while (!pending.empty()) {
        const auto element = pending.back();
        pending.pop_back();
        readElement(element, log);
        const auto children = element->ChildNodes();
        for (std::int32_t i = 0; i < children->Count(); ++i) {
            pending.push_back(std::dynamic_pointer_cast<host::IDataElement>(children->Item(i)));
        }
    }
    (void)log->Text();
    (void)document.XmlText();
    return 0;
}

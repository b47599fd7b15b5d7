// For fuzz targets that read stored documents: any bytes as a document, and a stored object
// loaded from a node and saved again. Refusals are the expected outcome for most inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include <automation/error.h>

#include "host/DataDocument.h"
#include "host/IDataElement.h"
#include "host/LoadLog.h"

namespace host::testing {

// The root of the bytes read as a document; Nothing when the document is refused.
inline std::shared_ptr<IDataElement> fuzzDocumentRoot(DataDocument& document,
                                                      const std::uint8_t* data, std::size_t size) {
    try {
        document.LoadXml(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz");
    } catch (const automation::Error&) {
        return nullptr;
    }
    return document.RootElement();
}

// Loads the node into the object (a refused node reaches the caller as an error: that is the
// contract), then saves the object into a new document and writes its text.
template <typename Loadable>
void loadAndSave(Loadable& object, const std::shared_ptr<IDataElement>& node) {
    try {
        object.Load(node, std::make_shared<LoadLog>());
    } catch (const automation::Error&) {
    }
    auto out = std::make_shared<DataDocument>();
    try {
        if (auto saved = object.Save(out)) {
            out->RootElement(saved);
            (void)out->XmlText();
        }
    } catch (const automation::Error&) {
    }
}

}  // namespace host::testing

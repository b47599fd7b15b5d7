/*
 * Keeps the editable settings of the survey: two fixed-shape text tables, two print flags and the
 * test-guide options. The constructor gives the tables their shape and default labels, and the
 * property lets then accept arrays of that shape alone. Save writes the tables as separated text
 * below a PlugInData element; Load checks such an element and passes it to readElement, which puts
 * the values back through readTable. Clone makes a fresh object and lets CopyFrom fill it.
 */
#include "testlib/CConfigMQSA.h"

#include <automation/error.h>
#include <automation/object.h>
#include <host/ErrorReporter.h>
#include <host/IDataDocument.h>
#include <host/IDataElement.h>
#include <host/LanguageService.h>
#include <host/LoadLog.h>
#include <host/TestGuideConfig.h>

#include "testlib/FDialogWrapper.h"
#include "testlib/MMiscUtils.h"
#include "testlib/SeparatedTable.h"

namespace testlib {

namespace {

constexpr const char* kConfigMQSASource = "OvantHalvexTest.CConfigMQSA";
// The catch blocks of Load and Save compare the caught number with these two, which is how a
// failure raised there on purpose is told from another host error.
constexpr std::int32_t kForeignElement = static_cast<std::int32_t>(0x8004A3C2u);
constexpr std::int32_t kElementNotCreated = static_cast<std::int32_t>(0x8004A3C3u);
constexpr std::int32_t kLightFieldRows = 2;
constexpr std::int32_t kArtifactRows = 4;
constexpr std::int32_t kColumns = 6;

std::string text(const char* key) {
    return host::languageService().GetText("Halvex", key);
}

automation::Array<std::string> emptyTable(std::int32_t rows) {
    automation::Array<std::string> table;
    table.ReDim({{0, rows - 1}, {0, kColumns - 1}});
    return table;
}

// A let takes only an array of the table's own shape.
void replaceTable(automation::Array<std::string>& table, const automation::Variant& value) {
    if (!value.isArray()) {
        return;
    }
    const auto& array = value.array();
    // The dimension count is tested first, because later terms ask for the bounds of a second
    // dimension. Rows are measured against the table itself, so the light-field table takes 0 to 1
    // and the artifact table 0 to 3.
    if (array.dimensions() != 2 || array.LBound(1) != 0 || array.UBound(1) != table.UBound(1) ||
        array.LBound(2) != 0 || array.UBound(2) != kColumns - 1) {
        return;
    }
    // The cells are converted into a copy, so a cell whose conversion raises leaves the real table
    // as it was rather than half replaced.
    auto copy = table;
    for (std::int32_t row = 0; row <= table.UBound(1); ++row) {
        for (std::int32_t column = 0; column < kColumns; ++column) {
            copy(row, column) = WithoutTableSeparator(array(row, column).toString());
        }
    }
    table = std::move(copy);
}

// Captions stay in the current language; the size row's decimals follow the locale.
void readTable(const std::string& stored, automation::Array<std::string>& table,
               std::int32_t sizeRow) {
    ReadSeparatedTable(stored, table,
                       [sizeRow](std::int32_t row, std::int32_t column,
                                 const std::string& piece) -> std::optional<std::string> {
                           // No value leaves the cell as it is, so the caption set by the
                           // constructor outlasts the one in the stored text.
                           if (column == 0) {
                               return std::nullopt;
                           }
                           return row == sizeRow ? LocalizeDecimal(piece) : piece;
                       });
}

}  // namespace

CConfigMQSA::CConfigMQSA()
    : lightField_(emptyTable(kLightFieldRows)),
      artifactEvaluation_(emptyTable(kArtifactRows)),
      testGuideConfig_(std::make_shared<host::TestGuideConfig>()) {
    // Each label on its own: a lookup that fails leaves only its cell empty.
    const auto label = [](automation::Array<std::string>& table, std::int32_t row,
                          std::int32_t column, const char* key) {
        automation::skipOnError([&] { table(row, column) = text(key); });
    };
    label(lightField_, 0, 0, "22130::Target Material");
    label(lightField_, 0, 1, "22357::Mo");
    label(lightField_, 0, 2, "22357::Mo");
    label(lightField_, 1, 0, "22807::Collimator (cm)");
    label(lightField_, 1, 1, "22808::18x24");
    label(lightField_, 1, 2, "22809::24x30");

    auto& a = artifactEvaluation_;
    label(a, 0, 0, "22820::Image receptor size");
    label(a, 0, 1, "22832::18x24cm");
    label(a, 0, 2, "22833::24x30cm");
    label(a, 0, 5, "22834::MAG (18x24cm)");
    label(a, 1, 0, "22799::Target");
    // Columns 3 and 4 get no default label in this table; 1, 2 and 5 are the ones the size row
    // fills too.
    for (const std::int32_t column : {1, 2, 5}) {
        label(a, 1, column, "22357::Mo");
    }
    label(a, 2, 0, "22125::Filter");
    for (const std::int32_t column : {1, 2, 5}) {
        label(a, 2, column, "22357::Mo");
    }
    label(a, 3, 0, "22737::Focal spot");
    label(a, 3, 1, "23001::Large");
    label(a, 3, 2, "23001::Large");
    label(a, 3, 5, "23002::Small");
}

CConfigMQSA::~CConfigMQSA() = default;

automation::Variant CConfigMQSA::DeviXrayLightField() const {
    return automation::Variant(lightField_);
}

// A value of another shape is ignored and an error raised by a cell is trapped, so the caller
// learns of a refused table only by reading it back.
void CConfigMQSA::DeviXrayLightField(const automation::Variant& value) {
    automation::skipOnError([&] { replaceTable(lightField_, value); });
}

automation::Variant CConfigMQSA::ArtifactEvaluation() const {
    return automation::Variant(artifactEvaluation_);
}

void CConfigMQSA::ArtifactEvaluation(const automation::Variant& value) {
    automation::skipOnError([&] { replaceTable(artifactEvaluation_, value); });
}

// A null source changes nothing. The tables go cell by cell, captions included, and a cell that
// raises keeps its present text while the rest are still copied.
void CConfigMQSA::CopyFrom(const std::shared_ptr<CConfigMQSA>& source) {
    if (!source) {
        return;
    }
    const auto copyCells = [](automation::Array<std::string>& table,
                              const automation::Variant& from) {
        for (std::int32_t row = 0; row <= table.UBound(1); ++row) {
            for (std::int32_t column = 0; column < kColumns; ++column) {
                automation::skipOnError(
                    [&] { table(row, column) = from.array()(row, column).toString(); });
            }
        }
    };
    copyCells(lightField_, source->DeviXrayLightField());
    copyCells(artifactEvaluation_, source->ArtifactEvaluation());
    overridePrintReport_ = source->OverridePrintReport();
    printTheComment_ = source->PrintTheComment();
    const auto guide = source->TestGuideConfig();
    std::shared_ptr<host::ITestGuideConfig> clone;
    if (guide) {
        automation::skipOnError([&] { clone = guide->Clone(); });
    }
    // Using a clone keeps the two configurations from sharing one options object. If the source
    // has none or its Clone fails, defaults are put in, so the earlier options do not linger.
    testGuideConfig_ = clone ? clone : std::make_shared<host::TestGuideConfig>();
}

std::shared_ptr<host::IConfigData> CConfigMQSA::Clone() {
    try {
        auto copy = std::make_shared<CConfigMQSA>();
        // shared_from_this needs this object to be owned by a shared_ptr already; if it is not,
        // the exception ends in the handler below and the result is null.
        copy->CopyFrom(shared_from_this());
        return copy;
    } catch (...) {
        host::errorReporter().LogError(automation::currentError(), kConfigMQSASource);
        return nullptr;
    }
}

std::shared_ptr<host::IDialog> CConfigMQSA::CreateDialog() {
    return CreatePageDialog("OvantHalvexTest.XMQSAConfig",
                            automation::Variant(automation::ObjectPtr(
                                std::static_pointer_cast<host::IConfigData>(shared_from_this()))));
}

std::shared_ptr<host::IDataElement> CConfigMQSA::Save(
    const std::shared_ptr<host::IDataDocument>& document) {
    auto& reporter = host::errorReporter();
    try {
        const auto create = [&](const char* name) {
            std::shared_ptr<host::IDataElement> element;
            // A CreateElement that raises and one that returns nothing both leave element null, so
            // a single error number covers them. The calls below use the result unchecked and
            // count on RaiseError not returning.
            automation::skipOnError(
                [&] { element = automation::objectRef(document).CreateElement(name); });
            if (!element) {
                reporter.RaiseError("Halvex", kElementNotCreated, kConfigMQSASource, 3);
            }
            return element;
        };
        const auto root = create("PlugInData");
        root->SetAttribute("PlugIn", "Halvex");
        const auto collimation = create("Collimation");
        collimation->AddTextElement("DeviXrayLightField", WriteSeparatedTable(lightField_));
        root->AppendChild(collimation);
        const auto artifacts = create("ArtifactEval");
        artifacts->AddTextElement("ArtifactEvaluation", WriteSeparatedTable(artifactEvaluation_));
        root->AppendChild(artifacts);
        root->AddTextElement("OverridePrint", BooleanText(overridePrintReport_));
        if (const auto guide = automation::objectRef(testGuideConfig_).Save(document)) {
            root->AppendChild(guide);
        }
        return root;
    } catch (const automation::HostError& error) {
        // The number marks a failure from create; other errors are logged, and the caller then
        // gets null instead of a partly built tree.
        if (error.number() == kElementNotCreated) {
            reporter.RaiseError("", 0, "", 1);
        }
        reporter.LogError(error, kConfigMQSASource);
    } catch (...) {
        reporter.LogError(automation::currentError(), kConfigMQSASource);
    }
    return nullptr;
}

void CConfigMQSA::Load(const std::shared_ptr<host::IDataElement>& element,
                       const std::shared_ptr<host::ILoadLog>& log) {
    auto& reporter = host::errorReporter();
    try {
        if (!element || element->Name() != "PlugInData" ||
            element->GetAttribute("PlugIn") != "Halvex") {
            reporter.RaiseError("Halvex", kForeignElement, kConfigMQSASource, 4);
        }
        // A load starts from default test-guide options; a refused one changes nothing.
        testGuideConfig_ = std::make_shared<host::TestGuideConfig>();
        // Values are stored as they are read, and an error half-way is logged without undoing
        // them, so the sections before it keep the loaded values.
        readElement(element, log);
    } catch (const automation::HostError& error) {
        if (error.number() == kForeignElement) {
            reporter.RaiseError("", 0, "", 1);
        }
        reporter.LogError(error, kConfigMQSASource);
    } catch (...) {
        reporter.LogError(automation::currentError(), kConfigMQSASource);
    }
}

// An absent section leaves its table or flag as it was, while a section present without its value
// is read as an empty text. The guide options differ: Load has already reset them to defaults.
void CConfigMQSA::readElement(const std::shared_ptr<host::IDataElement>& element,
                              const std::shared_ptr<host::ILoadLog>& log) {
    // A value that holds an element is told and reads as none.
    const auto value = [&](const host::IDataElement& child) {
        return host::readValue(child, "The survey's " + automation::quoted(child.Name()),
                               "it is taken as empty", log, kConfigMQSASource)
            .value_or(std::string());
    };
    const auto tableText = [&](const std::shared_ptr<host::IDataElement>& section,
                               const char* name) {
        const auto child = section->FindChild(name, 0);
        return child ? value(*child) : std::string();
    };
    if (const auto collimation = element->FindChild("Collimation", 0)) {
        // The last argument is the row holding sizes, whose decimals are localized: 1 here, 0 for
        // the artifact table below.
        readTable(tableText(collimation, "DeviXrayLightField"), lightField_, 1);
    }
    if (const auto artifacts = element->FindChild("ArtifactEval", 0)) {
        readTable(tableText(artifacts, "ArtifactEvaluation"), artifactEvaluation_, 0);
    }
    if (const auto flag = element->FindChild("OverridePrint", 0)) {
        const std::string stored = value(*flag);
        // An empty value counts as yes, and so does one that held an element, since value turns it
        // into empty text. Thus "" and "True" give true, while "False" and "true" give false.
        overridePrintReport_ = stored.empty() || stored == "True";
    }
    if (const auto guide = element->FindChild("TestGuideSettings", 0)) {
        testGuideConfig_->Load(guide, log);
    }
}

}  // namespace testlib

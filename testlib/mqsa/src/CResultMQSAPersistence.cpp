// The survey result in the host's documents.
#include <optional>
#include <span>

#include <automation/error.h>
#include <automation/numbers.h>
#include <automation/object.h>
#include <automation/strings.h>
#include <host/ErrorReporter.h>
#include <host/FormatService.h>
#include <host/HostErrors.h>
#include <host/IDataDocument.h>
#include <host/IDataElement.h>
#include <host/IDataNodeList.h>
#include <host/ILoadLog.h>
#include <host/IServiceRecord.h>
#include <host/LanguageService.h>
#include <host/LoadLog.h>
#include <host/PersistenceService.h>
#include <host/ServiceRecord.h>

#include "testlib/CMeasurement.h"
#include "testlib/CResultMQSA.h"
#include "testlib/FrmTimer.h"
#include "testlib/MMiscUtils.h"
#include "testlib/RegistrySettings.h"
#include "testlib/SeparatedTable.h"
#include "testlib/TestIds.h"

namespace testlib {

namespace {

constexpr const char* kResultMQSAPersistenceSource = "CResultMQSA";
// The literal lies above the range of a signed 32-bit integer, so the cast turns it into the
// negative number that error codes carry. Load raises it for a wrong node and judgeStatusAgain
// uses it again as the number of its note.
constexpr std::int32_t kNotResultItem = static_cast<std::int32_t>(0x8004A3EB);
// Raised and caught inside Save, which tells it apart from other errors by this number.
constexpr std::int32_t kRootNotCreated = static_cast<std::int32_t>(0x8004A3EC);
// Expected from an item's own Load; readChild passes over an error with this number and lets
// others through.
constexpr std::int32_t kMeasurementWithoutKey = static_cast<std::int32_t>(0x8004A3FF);
// Raised by createSection. Since that runs inside a namedStep, the error ends as a log entry and
// the survey is saved without the section.
constexpr std::int32_t kSectionNotCreated = static_cast<std::int32_t>(0x8004A3C3);
constexpr const char* kSectionSource = "OvantHalvexTest.CResultMQSA";
// Rows of the light-field table that earlier documents kept: 8 of 10.
constexpr std::int32_t kEarlierLightFieldRows = 8;

// Ties an element name to a getter and a setter. Both Save and readChild walk the same list, so a
// status added there is written and read without further code. The values are shared by the
// process, so loading one document changes them for everything else that uses them.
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

// A text value of a section: its stored name, its field, and whether it is written trimmed
// (general information) or read through Val_WR (collimation, uniformity).
struct SectionValue {
    // The element name under which the value is stored. It has to be unique only within its
    // section, because childText looks among the children of the section's element.
    const char* name;
    // A pointer to member, so that one loop can serve a whole list of fields on whichever record
    // it is given.
    std::string SurveyRecord::*field;
    // Written trimmed (general information); read through Val_WR (the other sections).
    bool converted = false;
};

// The order matters when loading: each day and month stands before its year, because the date is
// rebuilt as soon as the year has been handled. A year moved ahead of its day would build the date
// from the day the record held before.
constexpr SectionValue kGeneralInformation[] = {
    {"Site", &SurveyRecord::Site, true},
    {"Technologist", &SurveyRecord::Technologist},
    {"RoomID", &SurveyRecord::RoomID, true},
    {"Day", &SurveyRecord::Day},
    {"Month", &SurveyRecord::Month},
    {"Year", &SurveyRecord::Year},
    {"IQDay1", &SurveyRecord::IQDay1},
    {"IQMonth1", &SurveyRecord::IQMonth1},
    {"IQYear1", &SurveyRecord::IQYear1},
    {"IQDay2", &SurveyRecord::IQDay2},
    {"IQMonth2", &SurveyRecord::IQMonth2},
    {"IQYear2", &SurveyRecord::IQYear2},
    {"XrayUnitManufacturer", &SurveyRecord::XrayUnitManufacturer, true},
    {"XrayUnitModel", &SurveyRecord::XrayUnitModel},
    {"ProcessorManufacturer", &SurveyRecord::ProcessorManufacturer, true},
    {"ProcessorModel", &SurveyRecord::ProcessorModel},
    {"FilmManufacturer", &SurveyRecord::FilmManufacturer, true},
    {"FilmType", &SurveyRecord::GenInfoFilmType},
    {"ScreenManufacturer", &SurveyRecord::ScreenManufacturer, true},
    {"ScreenType", &SurveyRecord::GenInfoScreenType},
};

// The dates rebuilt from their components, each right after its year is read.
struct RebuiltDate {
    // Must equal a name in kGeneralInformation; an entry that matches none there is never rebuilt.
    const char* afterValue;
    std::string SurveyRecord::*day;
    std::string SurveyRecord::*month;
    std::string SurveyRecord::*year;
    // The field that receives the result. It is not stored itself: only day, month and year are in
    // the saved lists.
    std::string SurveyRecord::*date;
};

// After "IQYear1" is handled, for example, IQDay1, IQMonth1 and IQYear1 together give IQDate1.
constexpr RebuiltDate kRebuiltDates[] = {
    {"Year", &SurveyRecord::Day, &SurveyRecord::Month, &SurveyRecord::Year,
     &SurveyRecord::SurveyDate},
    {"IQYear1", &SurveyRecord::IQDay1, &SurveyRecord::IQMonth1, &SurveyRecord::IQYear1,
     &SurveyRecord::IQDate1},
    {"IQYear2", &SurveyRecord::IQDay2, &SurveyRecord::IQMonth2, &SurveyRecord::IQYear2,
     &SurveyRecord::IQDate2},
};

constexpr SectionValue kResolutionValues[] = {
    {"XrayTubeManufacturer", &SurveyRecord::XrayTubeManufacturer},
    {"XrayTubeModel", &SurveyRecord::XrayTubeModel},
};

constexpr SectionValue kAECValues[] = {
    {"AECposition", &SurveyRecord::AECposition},
    {"DensityControl", &SurveyRecord::DensityControl},
    {"SmallCassetteID", &SurveyRecord::SmallCassetteID},
    {"LargeCassetteID", &SurveyRecord::LargeCassetteID},
};

// ScreenType and FilmType also occur in the general information, but there they lead to other
// fields. The two cassette sizes go through Val_WR when loaded, while saving writes them as the
// record holds them.
constexpr SectionValue kUniformityValues[] = {
    {"ScreenType", &SurveyRecord::UniformityScreenType},
    {"ProcessorUsed", &SurveyRecord::ProcessorUsed},
    {"FilmType", &SurveyRecord::UniformityFilmType},
    {"kVpSetting", &SurveyRecord::kVpSetting},
    {"FocalSpot", &SurveyRecord::FocalSpot},
    {"AECdensityControl", &SurveyRecord::AECdensityControl},
    {"SmallCassetteSize", &SurveyRecord::SmallCassetteSize, true},
    {"LargeCassetteSize", &SurveyRecord::LargeCassetteSize, true},
    {"SmallCassetteFilmEmulsion", &SurveyRecord::SmallCassetteFilmEmulsion},
    {"LargeCassetteFilmEmulsion", &SurveyRecord::LargeCassetteFilmEmulsion},
};

// The stored name kVpSetting is shared with the uniformity section; here it belongs to
// AEkVpSetting.
constexpr SectionValue kArtifactValues[] = {
    {"AttenuatorType", &SurveyRecord::AttenuatorType},
    {"kVpSetting", &SurveyRecord::AEkVpSetting},
    {"AttenuatorThickness", &SurveyRecord::AttenuatorThickness},
    {"DensityControlSetting", &SurveyRecord::DensityControlSetting},
};

constexpr SectionValue kImageQualityValues[] = {
    {"Phantom", &SurveyRecord::Phantom},
    {"CassetteSize", &SurveyRecord::CassetteSize},
    {"AECdetectorPosition", &SurveyRecord::AECdetectorPosition},
    {"Cassette", &SurveyRecord::Cassette},
};

// Logs an error of one stored value (by its name, and by its text when given) and lets the
// caller go on with the next.
void logNamed(const automation::Error& error, const std::string& name,
              const std::optional<std::string>& text = std::nullopt) {
    // Builds the front of the message. A name MTI with the text 99999999999 gives "MTI" =
    // "99999999999", followed by a colon and the error's own description; without a text the name
    // stands alone.
    std::string what = "\"" + name + "\"";
    if (text) {
        what += " = \"" + *text + "\"";
    }
    // Number and source are taken over unchanged, so the logged error can still be recognised;
    // only the description gains the prefix.
    host::errorReporter().LogError(
        automation::Error(error.number(), error.source(), what + ": " + error.description()),
        kResultMQSAPersistenceSource);
}

// Runs one step of a save or load; a failure is logged under the value's name.
template <typename Step>
void namedStep(const std::string& name, Step&& step) {
    // No exception of the step reaches the caller, which is what lets a save or load go on after
    // one bad value. Nothing is rolled back: what the step changed before it failed stays changed.
    try {
        std::forward<Step>(step)();
    } catch (const automation::Error& error) {
        logNamed(error, name);
    } catch (...) {
        // Other exception types are first turned into an automation error, so that they are logged
        // in the same form.
        logNamed(automation::currentError(), name);
    }
}

// Gives a new element that is not yet attached to the document; the caller appends it once it is
// filled.
std::shared_ptr<host::IDataElement> createSection(
    const std::shared_ptr<host::IDataDocument>& document, const std::string& name) {
    std::shared_ptr<host::IDataElement> element;
    // An error of the creation itself is skipped and shows up only as a null element, so both
    // kinds of failure end in the one error raised below.
    automation::skipOnError([&] { element = document->CreateElement(name); });
    if (!element) {
        host::errorReporter().RaiseError("Halvex", kSectionNotCreated, kSectionSource, 3);
    }
    return element;
}

// A stored value; one that holds an element is told and reads as none.
std::optional<std::string> storedValue(const host::IDataElement& element) {
    return host::readValue(element, "The survey's " + automation::quoted(element.Name()),
                           "it is passed over", nullptr, kResultMQSAPersistenceSource);
}

// The value of the first child of that name, if there is one that reads.
std::optional<std::string> childText(const std::shared_ptr<host::IDataElement>& element,
                                     const std::string& name) {
    // Having no such child and having one whose value does not read both give nullopt. Callers
    // take that as "keep what the record has", which is different from a stored empty text.
    if (const auto child = element->FindChild(name, 0)) {
        return storedValue(*child);
    }
    return std::nullopt;
}

// A status table's cells each hold a mark or "-": one left empty (an edited document) would
// print blank beside its line, so it is told with its place; the cells read as stored.
void readStatusTable(const host::IDataElement& element, automation::Array<std::string>& table,
                     std::int32_t rows, const std::shared_ptr<host::ILoadLog>& log) {
    // Counts the empty cells while the block is read and remembers only the first place, so that a
    // table with many gaps gives one note instead of one for each cell.
    std::size_t empty = 0;
    std::string first;
    ReadSeparatedBlock(storedValue(element).value_or(std::string()), table, rows, 2,
                       [&](std::int32_t row, std::int32_t column, const std::string& piece) {
                           // The counter rises only for empty pieces, and its old value is
                           // compared, so the place is set just once. With gaps at row 3, column 1
                           // and row 5, column 2 the count ends at 2 and the place stays row 3,
                           // column 1.
                           if (piece.empty() && empty++ == 0) {
                               first = "row " + std::to_string(row) + ", column " +
                                       std::to_string(column);
                           }
                           // The piece is handed back untouched even when empty: the check reports
                           // and never repairs.
                           return std::optional(piece);
                       });
    if (empty > 0) {
        host::notePassedOver(
            log, host::errors::kInvalidElementContent, kResultMQSAPersistenceSource,
            "The survey's " + automation::quoted(element.Name()) + " holds " +
                automation::countText(empty) + (empty == 1 ? " empty cell" : " empty cells") +
                " (the first at " + first + "), where a cell holds a mark or \"-\": " +
                std::string(empty == 1 ? "it prints" : "they print") + " blank" +
                host::placeNote(element));
    }
}

}  // namespace

// One survey table's cells, as the document stores them.
std::string CResultMQSA::tableText(SurveyTableId id) const {
    // Rows and columns come from the same description that loading uses, which keeps the written
    // and the read layout alike.
    const auto& description = surveyTable(id);
    return WriteSeparatedBlock(record_.table(id), description.rows, description.columns);
}

// The row count comes from the caller instead of the table's description, because a light-field
// table may be stored with fewer rows. The column count is always the described one.
void CResultMQSA::readTable(const std::string& text, SurveyTableId id, std::int32_t rows,
                            const PieceHook& also) {
    ReadSeparatedBlock(text, record_.table(id), rows, surveyTable(id).columns,
                       [&](std::int32_t row, std::int32_t column, const std::string& piece) {
                           // The hook is optional and sees the piece as stored, before any
                           // conversion.
                           if (also) {
                               also(row, column, piece);
                           }
                           // Only cells that isSurveyNumberCell marks as numbers are converted;
                           // texts and labels go in as they are.
                           return isSurveyNumberCell(id, row, column) ? Val_WR(piece) : piece;
                       });
}

// Writes the label cells anew from the language service, over whatever the document held. It
// therefore has to run after the table has been read, or the stored labels would replace these
// again.
void CResultMQSA::restoreLabels(SurveyTableId id) {
    auto& table = record_.table(id);
    for (const auto& label : surveyTable(id).labels) {
        // A label without a key has no text to look up, so its cell keeps what was read.
        if (!label.key.empty()) {
            table(label.row, label.column) =
                host::languageService().GetText("Halvex", std::string(label.key)) +
                std::string(label.suffix);
        }
    }
}

// Reads one table of a section and then restores its labels, as two separately logged steps. The
// section name serves only the log, where a failure appears as, for example,
// "Collimation/Alignment".
void CResultMQSA::loadTable(const std::shared_ptr<host::IDataElement>& element,
                            const std::string& section, const std::string& name, SurveyTableId id,
                            const PieceHook& also) {
    // Stays true when the document has no such table, so its labels are still set. It is false
    // only while a text is being read; if that reading fails it remains false and the labels are
    // not touched.
    bool restore = true;
    namedStep(section + "/" + name, [&] {
        if (const auto text = childText(element, name)) {
            restore = false;
            std::int32_t rows = surveyTable(id).rows;
            // The stored text does not say how many rows it has, so the number of its pieces
            // decides. Fewer pieces than rows times columns means the earlier table, which is read
            // with 8 rows.
            if (id == SurveyTableId::DeviXrayLightField &&
                automation::Split(*text, kTableSeparator).size() <
                    static_cast<std::size_t>(rows * surveyTable(id).columns)) {
                rows = kEarlierLightFieldRows;
            }
            readTable(*text, id, rows, also);
            restore = true;
        }
    });
    if (restore) {
        namedStep(section + "/" + name, [&] { restoreLabels(id); });
    }
}

// Builds the ResultItem element and returns it without attaching it to the document. The steps up
// to the checklist are not shielded one by one: an error there is logged and gives nullptr. Errors
// inside saveSections are logged where they occur and cost only their own part.
std::shared_ptr<host::IDataElement> CResultMQSA::Save(
    const std::shared_ptr<host::IDataDocument>& document) {
    auto& reporter = host::errorReporter();
    try {
        std::shared_ptr<host::IDataElement> root;
        // A failed creation is skipped here and noticed by the null root, so it gets the number
        // that the handler below looks for.
        automation::skipOnError(
            [&] { root = automation::objectRef(document).CreateElement("ResultItem"); });
        if (!root) {
            reporter.RaiseError("Halvex", kRootNotCreated, kResultMQSAPersistenceSource, 3);
        }
        // Only a positive identity is written; otherwise the attribute is absent, and readChildren
        // then leaves mtiid_ alone.
        if (mtiid_ > 0) {
            root->SetAttribute("MTI", host::formatService().NumberToText(mtiid_));
        }
        if (const auto status =
                host::persistenceService().CreateStatusElement(document, Status(), statusText_)) {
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
        // Checklist items are stored only behind a status that was really judged. Loading relies
        // on this: judgeStatusAgain takes a document without any Measurement element as not
        // evaluated.
        if (status_ != host::kStatusNotEvaluated && status_ != host::kStatusNotApplicable &&
            checklist_) {
            for (const auto& item : *checklist_) {
                if (const auto child = item->Save(document)) {
                    root->AppendChild(child);
                }
            }
        }
        saveSections(document, root);
        return root;
    } catch (const automation::HostError& error) {
        // A missing root is handed on through RaiseError; other errors are only logged and the
        // caller sees nullptr.
        if (error.number() == kRootNotCreated) {
            reporter.RaiseError("", 0, "", 1);
        }
        reporter.LogError(error, kResultMQSAPersistenceSource);
    } catch (...) {
        reporter.LogError(automation::currentError(), kResultMQSAPersistenceSource);
    }
    return nullptr;
}

// Fills this result from a ResultItem element. Reading comes first and judging second, because the
// judgement needs both the stored status and the loaded checklist items. A null node or one of
// another name is refused before any field is changed.
void CResultMQSA::Load(const std::shared_ptr<host::IDataElement>& node,
                       const std::shared_ptr<host::ILoadLog>& log) {
    auto& reporter = host::errorReporter();
    try {
        // A named object, so it lives to the end of the try block and spans the reading as well as
        // the judging.
        const host::LoadLogSection section(
            log, host::languageService().GetText("Halvex", "22315::Loading Result Data"), "");
        if (!node || node->Name() != "ResultItem") {
            reporter.RaiseError("Halvex", kNotResultItem, kResultMQSAPersistenceSource, 4);
        }
        readChildren(node, log);
        judgeStatusAgain(node, log);
    } catch (const automation::HostError& error) {
        if (error.number() == kNotResultItem) {
            reporter.RaiseError("", 0, "", 1);
        }
        reporter.LogError(error, kResultMQSAPersistenceSource);
    } catch (...) {
        reporter.LogError(automation::currentError(), kResultMQSAPersistenceSource);
    }
}

void CResultMQSA::readChildren(const std::shared_ptr<host::IDataElement>& node,
                               const std::shared_ptr<host::ILoadLog>& log) {
    // An absent or empty attribute leaves the present identity in place, unlike the fields reset
    // below.
    if (const std::string mti = node->GetAttribute("MTI"); !mti.empty()) {
        // Rounded half to even. An identity beyond 32 bits is logged with its value and taken
        // as 0: the survey itself still loads.
        try {
            // As examples of the rounding, "2.5" becomes 2 and "3.5" becomes 4.
            mtiid_ = automation::CLng(automation::Variant(ParseInvariantNumber(mti)));
        } catch (const automation::Error& error) {
            mtiid_ = 0;
            logNamed(error, "MTI", mti);
        }
    }
    // These fields are reset first because the document may lack their elements, and values of an
    // earlier load would otherwise pass for its own.
    comment_.clear();
    statusText_.clear();
    statusStoredAt_.clear();
    status_ = host::kStatusNotEvaluated;
    // One date picker rebuilds the dates of the whole load.
    std::shared_ptr<FrmTimer> picker;
    const auto children = node->ChildNodes();
    const std::int32_t count = children->Count();
    for (std::int32_t i = 0; i < count; ++i) {
        // Nodes that are not elements fail the cast and are skipped.
        const auto child = std::dynamic_pointer_cast<host::IDataElement>(children->Item(i));
        if (!child) {
            continue;
        }
        const std::string name = child->Name();
        // A child that fails is logged under its name; the load goes on with the next.
        namedStep(name, [&] { readChild(name, child, log, picker); });
    }
}

// Chooses the reader by element name, so the order of the children in the document does not decide
// which field a value goes to. An unknown name matches nothing and is ignored. Errors are left to
// the namedStep in readChildren.
void CResultMQSA::readChild(const std::string& name,
                            const std::shared_ptr<host::IDataElement>& child,
                            const std::shared_ptr<host::ILoadLog>& log,
                            std::shared_ptr<FrmTimer>& picker) {
    // Kept as a lambda so that the value is read only in the branches that want text. A section
    // holds child elements, and reading it as a value would wrongly report it.
    const auto value = [&] { return storedValue(*child); };
    if (name == "Comment") {
        comment_ = value().value_or(std::string());
    } else if (name == "Status") {
        host::persistenceService().ReadStatusElement(child, status_, statusText_);
        // Remembered for the note that judgeStatusAgain may write after all children are read.
        statusStoredAt_ = host::placeNote(*child);
    } else if (name == "ServiceRecord") {
        auto record = std::make_shared<host::ServiceRecord>();
        // The new record replaces the old one before it is loaded, so a failure during its load
        // does not bring the old one back.
        serviceRecord_ = record;
        record->Load(child, log);
    } else if (name == "Measurement") {
        const std::string key = child->GetAttribute("Key");
        if (key.empty()) {
            return;  // an item without a key is skipped, as its own load would
        }
        // The items are not created here: the checklist must exist before the load, and each
        // stored key picks the item it belongs to. Without a checklist the error is logged for
        // this element and the load goes on.
        if (!checklist_) {
            automation::raise(automation::err::kInvalidProcedureCall, kResultMQSAPersistenceSource,
                              "The result has no checklist to load \"" + key + "\" into");
        }
        const auto item = checklist_->Item(automation::Variant(key));
        try {
            item->Load(child, log);
        } catch (const automation::Error& error) {
            // Any other error is thrown on and logged under "Measurement".
            if (error.number() != kMeasurementWithoutKey) {
                throw;
            }
        }
    } else if (name == "GeneralInformation") {
        loadGeneralInformation(child, picker);
    } else if (name == "Evaluation" || name == "Viewbox") {
        // These two tables stand directly under the root instead of in a section, so they do not
        // go through loadTable. Their labels are restored even when the element has no readable
        // value.
        const auto id = name == "Evaluation" ? SurveyTableId::Evaluation : SurveyTableId::Viewbox;
        if (const auto text = value()) {
            readTable(*text, id, surveyTable(id).rows);
        }
        restoreLabels(id);
    } else if (name == "Collimation") {
        loadCollimation(child);
    } else if (name == "Resolution") {
        loadResolution(child);
    } else if (name == "AEC") {
        loadAEC(child);
    } else if (name == "Unifomity") {
        loadUniformity(child);
    } else if (name == "ArtifactEval") {
        loadArtifactEval(child);
    } else if (name == "ImageQuality") {
        loadImageQuality(child);
    } else if (name == "SummaryPage") {
        // The row count has to agree with the one saveSections writes, here 33 and for the
        // preliminary results 13.
        readStatusTable(*child, record_.SummaryPage, 33, log);
    } else if (name == "PreliminaryResults") {
        readStatusTable(*child, record_.PreliminaryResults, 13, log);
    } else if (name == "ResultComment") {
        ReadSeparatedBlock(value().value_or(std::string()), record_.pComment, 10, 0);
    } else {
        // Reached only when no other name fits. A value that does not read leaves the process-wide
        // status as it was.
        for (const auto& status : kInstrumentStatuses) {
            if (name == status.name) {
                if (const auto text = value()) {
                    status.set(automation::CLng(automation::Variant(*text)));
                }
                break;
            }
        }
    }
}

// Replaces the stored status by one derived from the checklist, so a document cannot claim a
// status its items do not support. A note tells of it when the status differs or when no item is
// stored.
void CResultMQSA::judgeStatusAgain(const std::shared_ptr<host::IDataElement>& node,
                                   const std::shared_ptr<host::ILoadLog>& log) {
    // Marked not applicable, a survey keeps no checklist: nothing to judge it by.
    if (status_ == host::kStatusNotApplicable) {
        return;
    }
    // Copied before the lines below replace status_, since both the comparison and the note need
    // the stored value.
    const std::int32_t stored = status_;
    // Items an earlier load left stand behind no status of this document.
    const bool marked = node->FindChild("Measurement", 0) != nullptr;
    if (marked) {
        applyCompleteChecklistRule();
    } else {
        status_ = host::kStatusNotEvaluated;
    }
    // Both conditions are needed: a status that stays the same is still noted if no checklist item
    // stands behind it. A stored "not evaluated" without items therefore gives a note ending in
    // "it stays".
    if (stored == Status() && marked) {
        return;
    }
    // The text belonged to the stored status, which no longer stands on its own.
    statusText_.clear();
    const std::string told =
        "The stored status " + automation::quoted(host::statusText(stored)) + " of test " +
        std::to_string(kMqsaSurvey) + statusStoredAt_ +
        (marked ? " does not follow from its checklist"
                : " has no checklist item stored behind it") +
        (stored == Status()
             ? ": it stays " + host::statusText(Status())
             : ": judged again it is " + automation::quoted(host::statusText(Status())));
    // The log is optional; the status has been judged anew with or without it.
    if (log) {
        log->AddNote(host::LoadNote::JudgedAgain, kNotResultItem, 2, told);
    }
}

// --- Sections

namespace {

// Each value found replaces its field; a missing one keeps it.
void loadValues(const CResultMQSA& result, SurveyRecord& record,
                const std::shared_ptr<host::IDataElement>& element, const std::string& section,
                std::span<const SectionValue> values) {
    // Each value is its own step, logged as section and name, so one that fails does not keep the
    // following ones from loading. The result is passed in only for its Val_WR.
    for (const auto& value : values) {
        namedStep(section + "/" + value.name, [&] {
            if (const auto text = childText(element, value.name)) {
                record.*value.field = value.converted ? result.Val_WR(*text) : *text;
            }
        });
    }
}

}  // namespace

// Writes the record's sections and tables under the root. The element names and block sizes used
// here are the ones the readers look for, so a change on one side needs the same change on the
// other.
void CResultMQSA::saveSections(const std::shared_ptr<host::IDataDocument>& document,
                               const std::shared_ptr<host::IDataElement>& root) {
    const auto& r = record_;
    // A section is built whole before it is appended: one that fails is logged and left out.
    const auto section = [&](const std::string& name, const auto& fill) {
        // An error in createSection or in the fill leaves this step before the append, so the root
        // never receives a half-filled section.
        namedStep(name, [&] {
            const auto element = createSection(document, name);
            fill(*element);
            root->AppendChild(element);
        });
    };
    const auto values = [&](host::IDataElement& element, const auto& list) {
        // Writes the fields as they are and ignores the converted flag, which for these sections
        // concerns loading only.
        for (const auto& value : list) {
            element.AddTextElement(value.name, r.*value.field);
        }
    };
    const auto table = [&](host::IDataElement& element, SurveyTableId id) {
        // The name comes from the table's description, while the load functions spell it out; the
        // two must stay equal or the table is not found again.
        element.AddTextElement(std::string(surveyTable(id).name), tableText(id));
    };
    // For tables that hang directly under the root. Each is its own step, as there is no section
    // around it to catch an error.
    const auto rootTable = [&](SurveyTableId id) {
        namedStep(std::string(surveyTable(id).name),
                  [&] { root->AddTextElement(std::string(surveyTable(id).name), tableText(id)); });
    };

    section("GeneralInformation", [&](host::IDataElement& element) {
        for (const auto& value : kGeneralInformation) {
            const std::string& text = r.*value.field;
            // Only the written text is trimmed; the record keeps its spaces.
            element.AddTextElement(value.name, value.converted ? automation::Trim(text) : text);
        }
    });
    rootTable(SurveyTableId::Evaluation);
    section("Collimation", [&](host::IDataElement& element) {
        element.AddTextElement("SID", Val_WR(r.SID));
        table(element, SurveyTableId::DeviXrayLightField);
        table(element, SurveyTableId::DeviXrayEdgeImageReceptor);
        table(element, SurveyTableId::Alignment);
    });
    section("Resolution", [&](host::IDataElement& element) {
        values(element, kResolutionValues);
        table(element, SurveyTableId::Resolution);
    });
    section("AEC", [&](host::IDataElement& element) {
        values(element, kAECValues);
        table(element, SurveyTableId::ThicknesskVpTracking);
        table(element, SurveyTableId::DensityControlFunction);
        table(element, SurveyTableId::ImageModeTracking);
    });
    // This spelling is the stored name, and readChild compares with exactly the same letters.
    // Changing it would make the section of existing documents pass unread.
    section("Unifomity", [&](host::IDataElement& element) {
        values(element, kUniformityValues);
        table(element, SurveyTableId::SmallCassettes);
        table(element, SurveyTableId::LargeCassettes);
    });
    section("ArtifactEval", [&](host::IDataElement& element) {
        values(element, kArtifactValues);
        table(element, SurveyTableId::ArtifactEvaluation);
    });
    section("ImageQuality", [&](host::IDataElement& element) {
        values(element, kImageQualityValues);
        table(element, SurveyTableId::ImageQuality);
    });
    rootTable(SurveyTableId::Viewbox);
    namedStep("SummaryPage", [&] {
        root->AddTextElement("SummaryPage", WriteSeparatedBlock(r.SummaryPage, 33, 2));
    });
    namedStep("PreliminaryResults", [&] {
        root->AddTextElement("PreliminaryResults",
                             WriteSeparatedBlock(r.PreliminaryResults, 13, 2));
    });
    namedStep("ResultComment", [&] {
        // The 10 and 0 are the same sizes that readChild passes for this block.
        root->AddTextElement("ResultComment", WriteSeparatedBlock(r.pComment, 10, 0));
    });
}

// Has its own loop instead of using loadValues for two reasons: dates must be rebuilt between the
// values, and the converted flag here means trimming on save, so no value may go through Val_WR.
void CResultMQSA::loadGeneralInformation(const std::shared_ptr<host::IDataElement>& element,
                                         std::shared_ptr<FrmTimer>& picker) {
    for (const auto& value : kGeneralInformation) {
        namedStep(std::string("GeneralInformation/") + value.name, [&] {
            if (const auto text = childText(element, value.name)) {
                record_.*value.field = *text;
            }
        });
        for (const auto& date : kRebuiltDates) {
            // The view makes this a comparison of the characters; two plain char pointers would be
            // compared by address.
            if (std::string_view(date.afterValue) == value.name) {
                namedStep("GeneralInformation", [&] {
                    // Created at the first date and kept by readChildren through the reference, so
                    // the later dates use the same one. A failed creation is tried again at the
                    // next date.
                    if (!picker) {
                        picker = std::make_shared<FrmTimer>();
                    }
                    // The picker must be set before it is asked for the date. This also runs when
                    // the year was missing from the document, and then uses what the record holds.
                    picker->SetDTPicketDate(record_.*date.day, record_.*date.month,
                                            record_.*date.year);
                    record_.*date.date = picker->GetDTPicketDate();
                });
            }
        }
    }
}

void CResultMQSA::loadCollimation(const std::shared_ptr<host::IDataElement>& element) {
    namedStep("Collimation/SID", [&] {
        if (const auto text = childText(element, "SID")) {
            // SID is converted on loading as well as on saving, and a missing one keeps its field.
            record_.SID = Val_WR(*text);
        }
    });
    loadTable(element, "Collimation", "DeviXrayLightField", SurveyTableId::DeviXrayLightField);
    loadTable(element, "Collimation", "DeviXrayEdgeImageReceptor",
              SurveyTableId::DeviXrayEdgeImageReceptor);
    loadTable(element, "Collimation", "Alignment", SurveyTableId::Alignment);
}

void CResultMQSA::loadResolution(const std::shared_ptr<host::IDataElement>& element) {
    loadValues(*this, record_, element, "Resolution", kResolutionValues);
    // The table bears the same name as its section. The search starts at the section's element, so
    // it finds the inner one.
    loadTable(element, "Resolution", "Resolution", SurveyTableId::Resolution);
}

void CResultMQSA::loadAEC(const std::shared_ptr<host::IDataElement>& element) {
    loadValues(*this, record_, element, "AEC", kAECValues);
    loadTable(element, "AEC", "ThicknesskVpTracking", SurveyTableId::ThicknesskVpTracking);
    loadTable(element, "AEC", "DensityControlFunction", SurveyTableId::DensityControlFunction);
    loadTable(element, "AEC", "ImageModeTracking", SurveyTableId::ImageModeTracking);
}

void CResultMQSA::loadUniformity(const std::shared_ptr<host::IDataElement>& element) {
    loadValues(*this, record_, element, "Unifomity", kUniformityValues);
    loadTable(element, "Unifomity", "SmallCassettes", SurveyTableId::SmallCassettes);
    loadTable(element, "Unifomity", "LargeCassettes", SurveyTableId::LargeCassettes);
}

void CResultMQSA::loadArtifactEval(const std::shared_ptr<host::IDataElement>& element) {
    loadValues(*this, record_, element, "ArtifactEval", kArtifactValues);
    loadTable(element, "ArtifactEval", "ArtifactEvaluation", SurveyTableId::ArtifactEvaluation);
}

void CResultMQSA::loadImageQuality(const std::shared_ptr<host::IDataElement>& element) {
    // The table is loaded like the others, but a hook copies three of its cells into fields of
    // their own on the way.
    loadValues(*this, record_, element, "ImageQuality", kImageQualityValues);
    // The phantom scores of summary page one, as stored (not converted).
    loadTable(element, "ImageQuality", "ImageQuality", SurveyTableId::ImageQuality,
              [&](std::int32_t row, std::int32_t column, const std::string& piece) {
                  // Only column 2 holds the scores. The piece at row 17, column 2, for example,
                  // goes to pSummPage1Speck as stored, while the table's own cell may get the
                  // converted number. If the document lacks the table, the three fields keep their
                  // values.
                  if (column != 2) {
                      return;
                  }
                  if (row == 14) {
                      record_.pSummPage1Fiber = piece;
                  } else if (row == 17) {
                      record_.pSummPage1Speck = piece;
                  } else if (row == 20) {
                      record_.pSummPage1Mass = piece;
                  }
              });
}

}  // namespace testlib

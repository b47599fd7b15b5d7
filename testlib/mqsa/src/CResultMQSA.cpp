/*
 * Keeps the survey's result: a checklist of marks, an overall status and the reasons why rows
 * could not be judged. Initialize builds the checklist; clicks then mark items by position and
 * derive the status from the marks. UpdateStatus sets the status, runs the two page evaluations,
 * joins the reasons they leave in notEvaluated_ and last builds the service record. Status and
 * Verdict combine the stored status with the two status tables at each call, so they rely on an
 * earlier UpdateStatus.
 */
#include "testlib/CResultMQSA.h"

#include <algorithm>
#include <array>

#include <automation/error.h>
#include <host/ITestElement.h>
#include <host/LanguageService.h>

#include "testlib/CConfigMQSA.h"
#include "testlib/CMeasurement.h"
#include "testlib/CResultCommon.h"
#include "testlib/FDialogWrapper.h"
#include "testlib/MMiscUtils.h"

namespace testlib {

namespace {

constexpr std::int32_t kPlainText = 5;

// The description is a lookup key for the language service, not text to show: GetDescriptions and
// Measurement translate it when asked, so the stored item does not depend on the language.
struct ChecklistItem {
    const char* key;
    const char* description;
};

// Positions 1 to 13.
constexpr std::array<ChecklistItem, 13> kAssembly{{
    {"Evaluation1", "22620::Free-standing unit is mechanically stable"},
    {"Evaluation2", "22621::All moving parts move smoothly, without obstructions to motion"},
    {"Evaluation3", "22622::All locks and detents work properly"},
    {"Evaluation4", "22623::Image receptor holder assembly is free from vibrations "},
    {"Evaluation5", "22624::Image receptor slides smoothly into holder assembly"},
    {"Evaluation6", "22625::Image receptor is held securely by assembly in any orientation"},
    {"Evaluation7",
     "22626::Compressed breast thickness scale accurate to +0.5 cm, reproducible to +2 mm"},
    {"Evaluation8",
     "22627::Patient or operator is not exposed to sharp or rough edges, or other hazards"},
    {"Evaluation9", "22628::Operator technique control charts are posted"},
    {"Evaluation10", "22629::Operator protected during exposure by adequate radiation shielding "},
    {"Evaluation11", "22630::All indicator lights working properly"},
    {"Evaluation12",
     "22631::Autodecompression can be overridden to maintain compression (and status "
     "displayed)"},
    {"Evaluation13",
     "22632::Manual emergency compression release can be activated in the event of a power "
     "failure"},
}};

// Positions 36 to 49.
constexpr std::array<ChecklistItem, 14> kAssistantLog{{
    {"ALog1", "22644::Mammographic Unit Assembly Evaluation"},
    {"ALog2", "22645::Collimation Assessment"},
    {"ALog3", "22646::Evaluation of Focal Spot Performance"},
    {"ALog4", "22647::Automatic Exposure Control (AEC) System Performance"},
    {"ALog5", "22648::Uniformity of Screen Speed"},
    {"ALog6", "22649::Artifact Evaluation"},
    {"ALog7", "22650::Phantom Image Quality Evaluation"},
    {"ALog8", "22651::kVp Accuracy and Reproducibility"},
    {"ALog9", "22652::Beam Quality (Half-Value Layer) Assessment"},
    {"ALog10", "22653::Breast Entrance Exposure, Average Glandular Dose,"},
    {"ALog11", "22654::            AEC Reproducibility, and"},
    {"ALog12", "22655::            Radiation Output Rate"},
    {"ALog13", "22656::Viewbox Luminance and Room Illuminance"},
    {"ALog14", "22657::Evaluation of Site's Technologist QC Program"},
}};

// Positions 14 to 35: the eleven tests of the technologist QC program, each twice (PR n at
// position 13 + n and PR n + 11 at 24 + n).
constexpr std::array<const char*, 11> kQcProgram{
    "22633::Darkroom cleanliness (daily)",
    "22634::Processor QC - performed, records maintained, action taken when needed (daily)",
    "22635::Screen cleaning (weekly)",
    "22636::Mammo phantom imaging - performed, records maintained, action taken as needed "
    "(weekly)",
    "22637::Darkroom fog (semiannually)",
    "22638::Film-screen contact test (semiannually)",
    "22639::Compression pressure monitored (semiannually)",
    "22640::Repeat analysis - performed, records maintained, reviewed by radiologist "
    "(quarterly)",
    "22641::Viewboxes and viewing conditions (weekly)",
    "22642::Analysis of fixer retention (quarterly)",
    "22643::Visual checklist (monthly)",
};

std::string text(const std::string& key) {
    return host::languageService().GetText("Halvex", key);
}

void mark(CMeasurement& item, const char* key, std::int32_t status) {
    // The lookup comes before the status is set, so if it raises the item keeps its old mark. The
    // word is stored in the language of that moment; the status rules compare the number.
    item.Value(automation::Variant(text(key)));
    item.Status(status);
}

}  // namespace

CResultMQSA::CResultMQSA() {
    createRecord();
}
CResultMQSA::~CResultMQSA() = default;

// Replaces the checklist, earlier marks included; the configuration passed in is not read. The
// order of the loops fixes the positions 1 to 49 by which clicks and the assembly evaluation find
// items.
void CResultMQSA::Initialize(const std::shared_ptr<CConfigMQSA>&) {
    auto checklist = std::make_shared<Checklist>();
    checklist_ = checklist;
    const auto add = [&](const std::string& key, const char* description) {
        automation::skipOnError([&] {
            auto item = std::make_shared<CMeasurement>();
            item->Initialize(key, description, "", kPlainText);
            checklist->Add(item, item->Key());
        });
    };
    for (const auto& entry : kAssembly) {
        add(entry.key, entry.description);
    }
    // n = 0 gives PR1 with the first test and n = 10 gives PR11 with the last; n = 11 wraps to the
    // first test again as PR12, and so on up to PR22.
    for (std::size_t n = 0; n < 2 * kQcProgram.size(); ++n) {
        add("PR" + std::to_string(n + 1), kQcProgram[n % kQcProgram.size()]);
    }
    for (const auto& entry : kAssistantLog) {
        add(entry.key, entry.description);
    }
    for (auto& item : *checklist) {
        item->Status(host::kStatusNotEvaluated);
    }
}

void CResultMQSA::MQSAClickHandle(std::uint8_t bRow, std::uint8_t bCol) {
    // Rows count from 1, so with 49 items 0 and 50 are ignored. Column 2 means pass, 3 means fail,
    // and any other column marks not applicable.
    if (!checklist_ || bRow < 1 || bRow > checklist_->Count()) {
        return;
    }
    automation::skipOnError([&] {
        auto& item = *checklist_->Item(static_cast<std::int32_t>(bRow));
        if (bCol == 2) {
            mark(item, kSurveyPass, 1);
        } else if (bCol == 3) {
            mark(item, kSurveyFail, 2);
        } else {
            mark(item, kSurveyNA, 3);
        }
    });
    applyCompleteChecklistRule();
}

// One unanswered item keeps the whole status at not evaluated, even beside a failed one. Once all
// are answered the status starts at not applicable and the marks raise it: 49 NA marks leave it
// there, one pass among them gives pass, one fail gives fail.
void CResultMQSA::applyCompleteChecklistRule() {
    status_ = host::kStatusNotEvaluated;
    if (!checklist_ || checklist_->Count() == 0) {
        return;
    }
    for (const auto& item : *checklist_) {
        if (item->Status() == host::kStatusNotEvaluated) {
            return;
        }
    }
    status_ = host::kStatusNotApplicable;
    raiseFromMarks();
}

// Fail outranks pass, so the walk goes on after a pass but stops at the first fail. Without either
// mark status_ keeps the value the caller left.
void CResultMQSA::raiseFromMarks() {
    if (!checklist_) {
        return;
    }
    for (const auto& item : *checklist_) {
        if (item->Status() == host::kStatusPass) {
            status_ = host::kStatusPass;
        } else if (item->Status() == host::kStatusFail) {
            status_ = host::kStatusFail;
            return;
        }
    }
}

void CResultMQSA::pUpdateMQSATestStatus() {
    // Not applicable is left alone, so a test that UpdateStatus set aside is not reopened by its
    // marks.
    if (status_ != host::kStatusNotApplicable) {
        applyCompleteChecklistRule();
    }
}

void CResultMQSA::GetDescriptions(automation::Array<std::string>& sarray) const {
    if (!checklist_) {
        return;
    }
    sarray.ReDim(checklist_->Count() - 1);
    std::int32_t i = 0;
    for (const auto& item : *checklist_) {
        automation::skipOnError([&] { sarray(i) = text(item->DescriptionKey()); });
        // The index moves on outside the trap, so a failed lookup costs its own slot and the later
        // descriptions stay in line with their items.
        ++i;
    }
}

// Fills in items with an empty value and leaves existing marks alone. status_ is not recomputed
// here, so it follows only with a later status call.
void CResultMQSA::TestNotApp() {
    if (!checklist_) {
        return;
    }
    for (const auto& item : *checklist_) {
        automation::skipOnError([&] {
            const auto& value = item->Value();
            if (value.isEmpty() || (value.isString() && value.toString().empty())) {
                mark(*item, kSurveyNA, 3);
            }
        });
    }
}

void CResultMQSA::UpdateStatus(const std::shared_ptr<host::ITestElement>& iteOwner,
                               const std::shared_ptr<host::IStandardCollection>&, bool fNA) {
    if (fNA) {
        status_ = host::kStatusNotApplicable;
    } else {
        // Unlike the complete-checklist rule, this lets one pass mark give pass while other items
        // are still open.
        raiseFromMarks();
    }
    // Both evaluations append to this list, so it is cleared before them and joined after them:
    // reasons "a" and "b" become "a; b". Each evaluation has its own trap, so the second runs even
    // if the first raises.
    notEvaluated_.clear();
    automation::skipOnError([&] { EvaluatePreliminaryResults(iteOwner); });
    automation::skipOnError([&] { EvaluateSummaryPage(iteOwner); });
    statusText_.clear();
    for (const std::string& why : notEvaluated_) {
        statusText_ += (statusText_.empty() ? "" : "; ") + why;
    }
    automation::skipOnError([&] { BuildServiceRecord(iteOwner); });
}

namespace {

bool anyNotEvaluated(const automation::Array<std::string>& table) {
    return std::find(table.begin(), table.end(), kSurveyNotEvaluated) != table.end();
}

}  // namespace

std::int32_t CResultMQSA::Status() const {
    const bool rowsLeft =
        anyNotEvaluated(record_.PreliminaryResults) || anyNotEvaluated(record_.SummaryPage);
    // A pass is lowered while a row reads not evaluated; fail and not applicable stand. status_
    // itself is untouched, so the pass returns once no such row is left.
    return status_ == host::kStatusPass && rowsLeft ? host::kStatusNotEvaluated : status_;
}

host::ResultVerdict CResultMQSA::Verdict() const {
    host::ResultVerdict verdict;
    verdict.status = Status();
    if (verdict.status == host::kStatusNotApplicable) {
        return verdict;
    }
    verdict.rowsUnjudged =
        anyNotEvaluated(record_.PreliminaryResults) || anyNotEvaluated(record_.SummaryPage);
    // The fixed sentence serves when a row reads not evaluated but no reason is stored. The joined
    // text counts as one reason, however many cells it names.
    verdict.why = !statusText_.empty() || !verdict.rowsUnjudged
                      ? statusText_
                      : "a row of its pages holds a value that does not read";
    verdict.reasons = verdict.why.empty() ? 0 : 1;
    return verdict;
}

void CResultMQSA::BuildServiceRecord(const std::shared_ptr<host::ITestElement>& owner) {
    if (!owner) {
        return;
    }
    // Without an owner, or when no record is made, the earlier service record stays.
    if (auto record = MakeServiceRecord(owner->Filter(), status_, checklist_.get())) {
        serviceRecord_ = std::move(record);
    }
}

std::string CResultMQSA::Val_WR(const std::string& strValue) const {
    return LocalizeDecimal(strValue);
}

bool CResultMQSA::HasDialog() {
    std::string plain;
    automation::skipOnError([&] { plain = host::languageService().ToPlainText(comment_, false); });
    return !plain.empty();
}

// Returns a new object with description and unit translated, so setting its status leaves the
// checklist alone. The result is assigned last: an error on the way gives null, not a half-filled
// entry.
std::shared_ptr<host::IMeasurement> CResultMQSA::Measurement(const automation::Variant& index) {
    std::shared_ptr<host::IMeasurement> copy;
    if (!checklist_) {
        return copy;
    }
    automation::skipOnError([&] {
        const auto& item = *checklist_->Item(index);
        auto entry = std::make_shared<CMeasurement>();
        entry->Initialize(item.Key(), text(item.DescriptionKey()), text(item.Unit()),
                          item.ValueType());
        entry->PresetValue(item.PresetValue());
        entry->Status(item.Status());
        entry->Value(item.Value());
        entry->ValueFormat(item.ValueFormat());
        copy = entry;
    });
    return copy;
}

std::int32_t CResultMQSA::MeasurementCount() const {
    return checklist_ ? checklist_->Count() : 0;
}

std::shared_ptr<host::IDialog> CResultMQSA::CreateDialog() {
    return CreatePageDialog("OvantHalvexTest.XDetailedResult",
                            automation::Variant(automation::ObjectPtr(
                                std::static_pointer_cast<host::IResultData>(shared_from_this()))));
}

void CResultMQSA::PrintReport(const std::shared_ptr<host::IReport>&, const automation::ObjectPtr&) {
    // Neither argument is used; the call refreshes the instrument rows in the record. One
    // preliminary row is copied from the summary page, so UpdateStatus has to run earlier for that
    // row to be current.
    automation::skipOnError([&] { UpdateInstrumentTestRows(); });
}

}  // namespace testlib

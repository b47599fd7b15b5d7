// The result as the host stores, lists and shows it.
#include <cmath>
#include <optional>
#include <utility>

#include <automation/automation.h>
#include <automation/error.h>
#include <automation/numbers.h>
#include <automation/strings.h>
#include <forms/Form.h>
#include <host/ErrorReporter.h>
#include <host/FormatService.h>
#include <host/IDataDocument.h>
#include <host/IDataElement.h>
#include <host/IDataNodeList.h>
#include <host/ILoadLog.h>
#include <host/LanguageService.h>
#include <host/LoadLog.h>
#include <host/PersistenceService.h>
#include <host/ServiceRecord.h>
#include <host/TestContainerCore.h>

#include "ResultConfig.h"
#include "ResultShared.h"
#include "testlib/CConfigCommon.h"
#include "testlib/CMeasurement.h"
#include "testlib/CResultCommon.h"
#include "testlib/CWaveform.h"
#include "testlib/FDialogWrapper.h"
#include "testlib/MMiscUtils.h"
#include "testlib/ResultKeys.h"
#include "testlib/TestIds.h"

namespace testlib {

namespace {
// Turns a test result into a stored element and back, and gives the host its row list and dialog.
// Save writes status, comment, standards and service record, then the rows of the stored snapshots
// in exposure order, then the waveforms. Load walks those children in document order, reading
// measurements into the shared rows_ and copying them into a new snapshot each time isClosingKey
// recognises the row that ends an exposure. Waveforms are matched to exposures by position alone,
// so both directions depend on that order. A damaged child costs a note in the load log, not the
// whole load.
constexpr const char* kResultPersistenceSource = "CResultCommon";
// The load-log number of an element that was skipped.
constexpr std::int32_t kSkipped = kResultLoadError;
// Beside a status of not applicable: the operator marked it after its exposures were measured,
// which the result keeps.
constexpr const char* kMarkedAttribute = "Marked";
// Load compares this text exactly, so changing it would make results already stored with the mark
// report an unreadable value and lose the mark.
constexpr const char* kMarkedOverExposures = "after it was measured";
}  // namespace

// Builds the load-log text for a row whose stored value could not be read. The exposure is the
// one-based number shown to the user, so Load passes its zero-based index plus one. unread.at is
// joined directly to that number, so any separator has to be part of it.
std::string CResultCommon::unreadNote(const CMeasurement& row,
                                      const CMeasurement::UnreadValue& unread,
                                      std::size_t exposure) const {
    return "The stored value " + automation::quoted(unread.text) + " of " + captionOf(row) +
           " of test " + std::to_string(testID_) + " in exposure " + std::to_string(exposure) +
           unread.at + " does not read (" + unread.why + "); the row is left empty and not judged";
}

// The waveforms have to be selected first, because the test below looks at currentKv_ and
// currentMa_. Either one with at least one value is enough; otherwise the comment decides.
bool CResultCommon::HasDialog() {
    SelectDialogWaveforms();
    const auto holds = [](const std::shared_ptr<IWaveform>& w) { return w && w->ValueCount() > 0; };
    if (holds(currentKv_) || holds(currentMa_)) {
        return true;
    }
    std::string plain;
    // The comment is judged by its plain text, so one that holds only formatting does not count.
    // If the conversion fails, plain stays empty and the answer is false.
    automation::skipOnError([&] { plain = host::languageService().ToPlainText(comment_, false); });
    return !plain.empty();
}

// The result hands itself to the page as IResultData. shared_from_this needs the result to be
// owned by a shared_ptr already, so this cannot be called on one held by value.
std::shared_ptr<host::IDialog> CResultCommon::CreateDialog() {
    // No waveform view in this library: no dialog.
    return CreatePageDialog("OvantHalvexTest.XDischargeWaveform",
                            automation::Variant(automation::ObjectPtr(
                                std::static_pointer_cast<host::IResultData>(shared_from_this()))));
}

// Without snapshots, or while pTestGuide_ is set, the list is just the live rows. Otherwise each
// snapshot slot contributes a full set of rows, and three tests get one entry more: 4 rows and 3
// snapshots give 12, or 13 for those tests.
std::int32_t CResultCommon::MeasurementCount() const {
    const std::int32_t n = rows_->Count();
    if (snapshots_.empty() || pTestGuide_) {
        return n;
    }
    const bool grouped =
        testID_ == kRadioRepro || testID_ == kMammoAccRepro || testID_ == kMammoAec;
    return n * static_cast<std::int32_t>(snapshots_.size()) + (grouped ? 1 : 0);
}

// An index that GetListMeasurement fails on yields null instead of an error, so callers have to
// check the pointer.
std::shared_ptr<host::IMeasurement> CResultCommon::Measurement(const automation::Variant& index) {
    std::shared_ptr<host::IMeasurement> entry;
    automation::skipOnError([&] { entry = GetListMeasurement(index); });
    return entry;
}

// Tells whether the row with this key is the last of an exposure, which is what makes Load cut a
// snapshot. With a detector outside 1 to 5 or no closing key the answer is false for every key,
// and Load then closes no exposure and leaves storedCount_ at 0.
bool CResultCommon::isClosingKey(const std::string& key) const {
    if (!measuresExposures()) {
        return false;
    }
    if (detector_ < 1 || detector_ > 5 || closingKey_.empty()) {
        return false;
    }
    const auto linearity = [](const std::string& k) {
        return k == kAdjacentKey || k == kNonAdjacentKey;
    };
    // The two linearity keys stand for one row, whose key Load changes to whichever was stored.
    // Either one therefore closes the exposure when the closing key is one of them.
    if (linearity(closingKey_)) {
        return linearity(key);
    }
    return key == closingKey_;
}

std::shared_ptr<host::IDataElement> CResultCommon::Save(
    const std::shared_ptr<host::IDataDocument>& document) {
    std::shared_ptr<host::IDataElement> node;
    auto& reporter = host::errorReporter();
    // node is assigned only as the last step of the body, so a failure anywhere before it returns
    // null and not a half-written element.
    automation::endInHandler(
        [&] {
            std::shared_ptr<host::IDataElement> element;
            automation::skipOnError([&] { element = document->CreateElement("ResultItem"); });
            if (!element) {
                reporter.RaiseError("Halvex", kResultSaveError, kResultPersistenceSource, 3);
            }
            // Zero and negative instrument numbers are not written, and Load leaves
            // instrumentNumber_ as it was when the attribute is empty.
            if (instrumentNumber_ > 0) {
                element->SetAttribute("MTI", host::formatService().NumberToText(instrumentNumber_));
            }
            // Measured means that a first snapshot really exists, not just that the count is above
            // zero. It decides both the mark and whether rows are written for a status other than
            // pass or fail.
            const bool measured = storedCount_ > 0 && Snapshot(0);
            if (status_ == host::kStatusNotApplicable && measured) {
                element->SetAttribute(kMarkedAttribute, kMarkedOverExposures);
            }
            if (auto status = host::persistenceService().CreateStatusElement(document, status_,
                                                                             statusText_)) {
                element->AppendChild(status);
            }
            if (!comment_.empty()) {
                element->AddTextElement("Comment", comment_);
            }
            // An engaged but empty list still writes a JudgedBy element without children, so that
            // Load can tell "judged against no standard" from "not recorded".
            if (judgedAgainst_) {
                const auto judgedBy = document->CreateElement("JudgedBy");
                for (const auto& [id, name] : *judgedAgainst_) {
                    const auto standard = document->CreateElement("Standard");
                    standard->SetAttribute("ID", id);
                    standard->SetAttribute("Name", name);
                    judgedBy->AppendChild(standard);
                }
                element->AppendChild(judgedBy);
            }
            if (serviceRecord_) {
                if (auto record = serviceRecord_->Save(document)) {
                    element->AppendChild(record);
                }
            }
            // A result not evaluated keeps the exposures it stored (a value it is judged by
            // could not be computed), one marked not applicable those measured before the
            // mark: what was measured is never dropped.
            if (measured || status_ == host::kStatusPass || status_ == host::kStatusFail) {
                std::size_t count = 0;
                // Writing stops at the first empty slot. With slots filled, filled, empty, filled,
                // count becomes 2 and the fourth is not written, so the exposures in the document
                // have no gap.
                for (const auto& snapshot : snapshots_) {
                    if (!snapshot) {
                        break;
                    }
                    ++count;
                    for (auto& row : *snapshot) {
                        if (auto child = row->Save(document)) {
                            element->AppendChild(child);
                        }
                    }
                }
                // Waveforms come after all the measurements because Load refuses one until an
                // exposure has been closed. count keeps them to the exposures whose rows were
                // written above.
                for (auto* list : {&kvWaves_, &maWaves_}) {
                    for (std::size_t i = 0; i < count && i < list->size(); ++i) {
                        auto waveform = (*list)[i];
                        // An empty waveform holds the place of a missing one. Load gives the nth
                        // element of a kind to the nth exposure, so without it a waveform of
                        // exposure 3 would move to exposure 2 when exposure 2 had none.
                        if (!waveform) {
                            waveform = std::make_shared<CWaveform>();
                        }
                        waveform->WaveformType(list == &kvWaves_ ? 1 : 3);
                        if (auto child = waveform->Save(document)) {
                            element->AppendChild(child);
                        }
                    }
                }
            }
            node = element;
        },
        [&](const automation::Error& error) {
            // A failure to create the element is passed to RaiseError once more; other errors go
            // to the log, and the caller sees them as a null result.
            if (error.number() == kResultSaveError) {
                reporter.RaiseError("", 0, "", 1);
            }
            reporter.LogError(error, kResultPersistenceSource);
            node.reset();
        });
    return node;
}

void CResultCommon::Load(const std::shared_ptr<host::IDataElement>& node,
                         const std::shared_ptr<host::ILoadLog>& log) {
    auto& reporter = host::errorReporter();
    // A node of another name changes nothing.
    if (!node || node->Name() != "ResultItem") {
        automation::endInHandler(
            [&] { reporter.RaiseError("Halvex", kResultLoadError, kResultPersistenceSource, 4); },
            [&](const automation::Error&) { reporter.RaiseError("", 0, "", 1); });
        return;
    }
    // What is skipped is passed over (the host tells its user so), the first few told, the
    // rest counted.
    std::size_t skipped = 0;
    // With no log, nothing is counted either. A log that fails to take a note must not stop the
    // load, hence skipOnError.
    const auto message = [&](const std::string& text) {
        if (log && ++skipped <= automation::kMostNotesOfAKind) {
            automation::skipOnError(
                [&] { log->AddNote(host::LoadNote::PassedOver, kSkipped, 2, text); });
        }
    };
    // 255 is also the largest count that the uint8_t cast for storedCount_ can carry.
    constexpr std::size_t kMostStoredExposures = 255;
    // Serves as the zero-based index of the exposure being read and, equally, as the number of
    // exposures closed so far.
    std::size_t e = 0;
    bool full = false;
    // Reset before any child is read, since the waveform branch takes 0 to mean that no exposure
    // has been closed yet.
    storedCount_ = 0;
    std::size_t kvIndex = 0;
    std::size_t maIndex = 0;
    constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);
    std::size_t freshSlot = kNoSlot;  // the exposure whose waveform slots are fresh
    automation::endInHandler(
        [&] {
            const host::LoadLogSection section(
                log, host::languageService().GetText("Halvex", "22315::Loading Result Data"), "");
            const std::string mti = node->GetAttribute("MTI");
            if (!mti.empty()) {
                // A decimal comma is accepted by turning it into a point, so "12,0" reads as 12.
                const auto number =
                    host::FormatService::TextToNumber(automation::Replace(mti, ",", "."));
                // The bound keeps the rounded number within int32_t, where the cast is defined:
                // 2147483646.6 passes and rounds to 2147483647, which still fits. NaN fails the
                // comparison and is reported like text that is no number.
                if (number && std::fabs(*number) < 2147483647.0) {
                    instrumentNumber_ = static_cast<std::int32_t>(std::nearbyint(*number));
                } else {
                    message("The instrument number " + automation::quoted(mti) +
                            " is not a number; skipped");
                }
            }
            markedOverExposures_ = false;
            if (const std::string marked = node->GetAttribute(kMarkedAttribute); !marked.empty()) {
                markedOverExposures_ = marked == kMarkedOverExposures;
                if (!markedOverExposures_) {
                    message("The value " + automation::quoted(kMarkedAttribute) + " (" +
                            automation::quoted(marked) + ") of the result of test " +
                            std::to_string(testID_) +
                            " does not read: " + automation::quoted(kMarkedOverExposures) +
                            " expected; its status is judged from its rows");
                }
            }
            // Everything a stored status, comment or judgement would set goes back to its default
            // first, so a child absent from this node cannot leave the value of an earlier load.
            // Without a Status element the result stays not evaluated and statusRead_ stays false.
            comment_.clear();
            statusText_.clear();
            writtenBesideStatus_.clear();
            statusStoredAt_.clear();
            statusRead_ = false;
            status_ = host::kStatusNotEvaluated;
            limitJudged_ = false;
            noLimitJudged_ = false;
            idleLimits_ = 0;
            rowsUnjudged_ = false;
            reasonCount_ = 0;
            judgedAgainst_.reset();
            // Each exposure reads into rows holding nothing: a row it does not store is not
            // stored, never the exposure before's.
            const auto clearRows = [&] {
                for (auto& r : *rows_) {
                    r->Value(automation::Variant());
                    r->PresetValue(automation::Variant());
                    r->Status(host::kStatusNotEvaluated);
                    r->StatusText(std::string());
                    r->StoredAt(std::string());
                    r->Unread(std::nullopt);
                    // Holds until a Measurement element for the row turns up, which is how a row
                    // left out of the document differs from one stored empty.
                    r->NotStored(true);
                }
            };
            clearRows();
            bool nextExposure = false;  // the rows hold the exposure last closed
            const auto children = node->ChildNodes();
            for (std::int32_t c = 0; c < children->Count(); ++c) {
                // Child nodes that are not elements fail the cast and are passed over without a
                // note.
                const auto child = std::dynamic_pointer_cast<host::IDataElement>(children->Item(c));
                if (!child) {
                    continue;
                }
                const std::string name = child->Name();
                // A damaged child is skipped with a message; the rest still loads.
                automation::endInHandler(
                    [&] {
                        if (name == "Comment") {
                            comment_ = host::readValue(*child, "The comment of the result",
                                                       "it is left empty", message)
                                           .value_or(std::string());
                        } else if (name == "JudgedBy") {
                            // Engages the list even if no Standard follows. A second JudgedBy
                            // element would replace the first, not add to it.
                            judgedAgainst_.emplace();
                            const auto standards = child->ChildNodes();
                            for (std::int32_t i = 0; i < standards->Count(); ++i) {
                                const auto standard = std::dynamic_pointer_cast<host::IDataElement>(
                                    standards->Item(i));
                                if (standard && standard->Name() == "Standard") {
                                    judgedAgainst_->emplace_back(standard->GetAttribute("ID"),
                                                                 standard->GetAttribute("Name"));
                                }
                            }
                        } else if (name == "Status") {
                            // The place is noted before the read and statusRead_ is set after it,
                            // so a status that fails to read still has its place but does not
                            // count as read.
                            statusStoredAt_ = host::placeNote(*child);
                            host::persistenceService().ReadStatusElement(child, status_,
                                                                         statusText_);
                            statusRead_ = true;
                        } else if (name == "ServiceRecord") {
                            auto record = std::make_shared<host::ServiceRecord>();
                            // The record is attached before it loads, so one that fails part way
                            // stays with the result, holding what it had read.
                            serviceRecord_ = record;
                            record->Load(child, log);
                        } else if (name == "Measurement") {
                            // A result holds 255 exposures at most: the load ends there.
                            if (e >= kMostStoredExposures) {
                                // The flag limits this to one note however many measurements
                                // follow. The return leaves only the handler of this child, so
                                // later children, waveforms included, are still visited.
                                if (!full) {
                                    full = true;
                                    const std::string text =
                                        "The stored result holds more than " +
                                        std::to_string(kMostStoredExposures) +
                                        " exposures; the load ends at exposure " +
                                        std::to_string(kMostStoredExposures);
                                    message(text);
                                }
                                return;
                            }
                            // Clearing waits for the next measurement instead of happening at the
                            // close, so when no further row follows, rows_ still shows the last
                            // exposure after the load.
                            if (std::exchange(nextExposure, false)) {
                                clearRows();
                            }
                            const std::string key = child->GetAttribute("Key");
                            std::shared_ptr<CMeasurement> row;
                            const bool linearity = key == kNonAdjacentKey || key == kAdjacentKey;
                            if (testID_ == kRadioLinearity && linearity) {
                                // Into the linearity row where it stands, under the element's key.
                                for (auto& r : *rows_) {
                                    if (r->Key() == kNonAdjacentKey || r->Key() == kAdjacentKey) {
                                        row = r;
                                    }
                                }
                                if (row) {
                                    // The row takes the stored key, so the closing test below and
                                    // the snapshot copy both use the variant that was saved.
                                    row->Key(key);
                                }
                            } else if (testID_ == kFluoroExposureRate &&
                                       automation::UCase(automation::Left(key, 22)) ==
                                           automation::UCase(kMaxiExposureRateKey)) {
                                // Only the first 22 characters of the stored key were compared,
                                // ignoring case, so a key with more text after them also lands
                                // here. Item 6 takes over the full key; with fewer than six rows
                                // the element is reported as belonging to no row.
                                if (rows_->Count() >= 6) {
                                    row = rows_->Item(6);
                                    row->Key(key);
                                }
                            } else if (const auto* found =
                                           key.empty() ? nullptr : rows_->Find(key)) {
                                row = *found;
                            }
                            // Reached with an empty key, which is never looked up, as well as with
                            // an unknown one. The return comes before the slot and closing steps,
                            // so such an element cannot end an exposure.
                            if (!row) {
                                message("The measurement " + automation::quoted(key) +
                                        " belongs to no row of this result; skipped");
                                return;
                            }
                            row->StoredAt(host::placeNote(*child));
                            // Set before the row loads: a row whose value turns out unreadable was
                            // still stored, and must not pass for one left out.
                            row->NotStored(false);
                            // The row has a handler of its own so that the steps below still run
                            // after a failure. If an unreadable closing row skipped them, its
                            // exposure would never be closed and the next one would be read over
                            // it.
                            automation::endInHandler(
                                [&] { row->Load(child, log); },
                                [&](const automation::Error& error) {
                                    message("The measurement " + automation::quoted(key) +
                                            " does not read: " + error.description());
                                });
                            if (const auto& unread = row->Unread()) {
                                // e still names the exposure being read, since it moves on only at
                                // the close below; e + 1 is its number for the user.
                                message(unreadNote(*row, *unread, e + 1));
                            }
                            // The lists follow the measurements: one fresh slot per exposure
                            // read, made again only when a waveform took it.
                            if (freshSlot != e) {
                                kvWaves_.resize(e + 1);
                                maWaves_.resize(e + 1);
                                kvWaves_[e] = std::make_shared<CWaveform>();
                                maWaves_[e] = std::make_shared<CWaveform>();
                                freshSlot = e;
                            }
                            // The closing row completes the exposure. With rows A and B and
                            // closing key B, the elements A, B, A, B give two snapshots and leave
                            // e at 2; a further A alone would give no third.
                            if (isClosingKey(row->Key())) {
                                snapshots_.resize(e + 1);
                                auto snapshot = std::make_shared<MeasurementRows>();
                                for (auto& r : *rows_) {
                                    EvalFlags unused;
                                    const bool special = CheckSpecialRow(nullptr, *r, 2, 0, unused);
                                    // The snapshot needs copies of its own, because rows_ is one
                                    // set of objects that is cleared and refilled for the next
                                    // exposure.
                                    auto copy = std::make_shared<CMeasurement>();
                                    // The value type depends on the row: 1 for special rows and
                                    // for main measurements, 5 for the others. CheckSpecialRow is
                                    // asked only for its yes or no here; the flags it takes are
                                    // thrown away.
                                    copy->Initialize(r->Key(), r->DescriptionKey(), r->Unit(),
                                                     special ? 1 : 5);
                                    if (!special && IsMainMeasurement(r->Key())) {
                                        copy->ValueType(1);
                                    }
                                    copy->PresetValue(r->PresetValue());
                                    copy->Status(r->Status());
                                    copy->StatusText(r->StatusText());
                                    copy->Value(r->Value());
                                    copy->StoredAt(r->StoredAt());
                                    copy->Unread(r->Unread());
                                    copy->NotStored(r->NotStored());
                                    // A row the collection refuses, such as for its key, is left
                                    // out of the snapshot while the others are kept.
                                    automation::skipOnError([&] { snapshot->Add(copy, r->Key()); });
                                }
                                snapshots_[e] = snapshot;
                                // From here the live rows are out of date for the next exposure,
                                // and the next accepted measurement clears them first.
                                nextExposure = true;
                                ++e;
                                storedCount_ =
                                    static_cast<std::uint8_t>(std::min<std::size_t>(e, 255));
                            }
                        } else if (name == "Waveform" || name == "mAsWaveform") {
                            // The two kinds fill separate lists with separate indexes, so kV and
                            // mA elements may be interleaved without shifting each other.
                            const bool ma = name == "mAsWaveform";
                            auto& list = ma ? maWaves_ : kvWaves_;
                            auto& index = ma ? maIndex : kvIndex;
                            // Accepts a waveform only once an exposure is closed and while its
                            // list has a slot left. With 2 exposures, a third element of the same
                            // kind is reported and skipped.
                            if (storedCount_ == 0 || list.empty() || !list[0] ||
                                index >= list.size()) {
                                message("The element " + automation::quoted(name) +
                                        " has no exposure; skipped");
                                return;
                            }
                            auto waveform = std::make_shared<CWaveform>();
                            waveform->WaveformType(ma ? 3 : 1);
                            waveform->Load(child, log);
                            (ma ? currentMa_ : currentKv_) = waveform;
                            // The slot now holds a loaded waveform and is no longer fresh, so the
                            // mark is withdrawn.
                            if (index == freshSlot) {
                                freshSlot = kNoSlot;
                            }
                            list[index++] = waveform;
                        }
                    },
                    [&](const automation::Error& error) {
                        message("The element " + automation::quoted(name) +
                                " does not read: " + error.description());
                    });
            }
            // A measurement makes its waveform slots before its exposure is known to be complete.
            // After 3 closed exposures and one stray row the lists have 4 slots, and this cuts
            // them back to 3.
            if (e > 0) {
                // Complete exposures only; a row after the last closing key adds no slot.
                kvWaves_.resize(e);
                maWaves_.resize(e);
            }
            // Notes past the limit were only counted, so the last one gives their number: three
            // over the limit reads as three more of the same kind.
            if (log && skipped > automation::kMostNotesOfAKind) {
                log->AddNote(host::LoadNote::PassedOver, kSkipped, 2,
                             "and " +
                                 automation::countText(skipped - automation::kMostNotesOfAKind) +
                                 " more of the same kind");
            }
        },
        [&](const automation::Error& error) {
            // An error that reaches this level ends the load and is logged, not raised; what had
            // been read up to then stays in the result.
            reporter.LogError(error, kResultPersistenceSource);
        });
}

}  // namespace testlib

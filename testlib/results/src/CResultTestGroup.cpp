/*
 * Keeps the one status that sums up a group of tests and moves it to and from a stored ResultItem
 * element. UpdateStatus works the status out from the children's results and notes in limitJudged_
 * whether an included one passed or failed; Verdict reads both. JudgeAgain repeats that work on a
 * status read back and logs a difference, naming the place Load left in storedAt_, so it belongs
 * after Load and once the group's tests are there. Save and Load hand their errors to passOnOrLog,
 * which lets only the load or save error of this class through.
 */
#include "testlib/CResultTestGroup.h"

#include <automation/error.h>
#include <host/ErrorReporter.h>
#include <host/IDataDocument.h>
#include <host/IDataElement.h>
#include <host/IDataNodeList.h>
#include <host/IElementFilter.h>
#include <host/ILoadLog.h>
#include <host/ITestContainer.h>
#include <host/ITestElement.h>
#include <host/LoadLog.h>
#include <host/PersistenceService.h>

#include "ResultShared.h"

namespace testlib {

namespace {
constexpr const char* kResultTestGroupSource = "CResultTestGroup";

// A handler's own error reaches the caller; any other is logged.
void passOnOrLog(const automation::Error& error, std::int32_t own) {
    auto& reporter = host::errorReporter();
    // RaiseError leaves by throwing, so LogError below is reached only for an error with another
    // number; Save and Load then return normally.
    if (error.number() == own) {
        reporter.RaiseError("Halvex", error.number(), error.source(), 1);
    }
    reporter.LogError(error, kResultTestGroupSource);
}
}  // namespace

void CResultTestGroup::UpdateStatus(const std::shared_ptr<host::ITestElement>& group,
                                    const std::shared_ptr<host::IStandardCollection>&) {
    // Without a group the earlier status and limitJudged_ stay as they were.
    if (!group) {
        return;
    }
    // Pass is only the starting value. Children with 3 (not applicable) and 0 (not evaluated),
    // both included, set anyStatus by the first and clear allNotApplicable by the second, so the
    // checks after the loop turn the pass into not evaluated.
    status_ = host::kStatusPass;
    bool allNotApplicable = true;
    bool anyStatus = false;
    bool anyUnjudged = false;
    limitJudged_ = false;
    const auto container = std::dynamic_pointer_cast<host::ITestContainer>(group);
    if (container) {
        for (const auto& child : container->NewEnum()) {
            // An error in one child ends the work on that child only, as does the return for a
            // missing result; the loop goes on with the next.
            automation::skipOnError([&] {
                const auto result = child ? child->Result() : nullptr;
                if (!result) {
                    return;
                }
                const std::int32_t status = result->Status();
                if (status != host::kStatusNotEvaluated) {
                    anyStatus = true;
                }
                if (status != host::kStatusNotApplicable) {
                    allNotApplicable = false;
                    const auto filter = child->Filter();
                    // A child without a filter counts as not included: it can neither fail the
                    // group nor leave it unjudged, though it still counts for anyStatus and
                    // allNotApplicable.
                    const bool included = filter && filter->Included();
                    if (included && status == host::kStatusFail) {
                        status_ = host::kStatusFail;
                    }
                    anyUnjudged = anyUnjudged || (included && status == host::kStatusNotEvaluated);
                    limitJudged_ =
                        limitJudged_ ||
                        (included && (status == host::kStatusPass || status == host::kStatusFail));
                }
            });
        }
    }
    // Must come before the test of allNotApplicable, which is still true when there was no child
    // or none had a result.
    if (!anyStatus) {
        status_ = host::kStatusNotEvaluated;
    } else if (allNotApplicable) {
        status_ = host::kStatusNotApplicable;
    } else if (anyUnjudged && status_ == host::kStatusPass) {
        // A pass of the group would rest on a test nothing judged.
        status_ = host::kStatusNotEvaluated;
    }
}

host::ResultVerdict CResultTestGroup::Verdict() const {
    host::ResultVerdict verdict;
    verdict.status = status_;
    // Not evaluated beside tests that were judged: a test in it was left unjudged.
    if (status_ == host::kStatusNotEvaluated && limitJudged_) {
        verdict.limitJudged = true;
        verdict.reasons = 1;
        verdict.why = kTestLeftUnjudged;
    }
    return verdict;
}

void CResultTestGroup::JudgeAgain(const std::shared_ptr<host::ITestElement>& group,
                                  const std::shared_ptr<host::ILoadLog>& log) {
    // A group whose tests are not there (none read) has nothing to judge by.
    const auto container = std::dynamic_pointer_cast<host::ITestContainer>(group);
    if (!container || container->NewEnum().empty()) {
        return;
    }
    // Copied first because UpdateStatus overwrites status_. The new status holds even when there
    // is no log to tell it to.
    const std::int32_t stored = status_;
    UpdateStatus(group, nullptr);
    if (stored != status_ && log) {
        log->AddNote(host::LoadNote::JudgedAgain, kResultLoadError, 2,
                     "The stored status " + automation::quoted(host::statusText(stored)) +
                         " of the group " + std::to_string(group->TestID()) + storedAt_ +
                         " does not follow from its tests: judged again it is " +
                         automation::quoted(host::statusText(status_)));
    }
}

std::shared_ptr<host::IDataElement> CResultTestGroup::Save(
    const std::shared_ptr<host::IDataDocument>& document) {
    std::shared_ptr<host::IDataElement> node;
    automation::endInHandler(
        [&] {
            std::shared_ptr<host::IDataElement> element;
            // An error here is dropped so that it ends, like a null element, in the save error
            // raised below.
            automation::skipOnError([&] { element = document->CreateElement("ResultItem"); });
            if (!element) {
                host::errorReporter().RaiseError("Halvex", kResultSaveError, kResultTestGroupSource,
                                                 3);
            }
            if (auto status =
                    host::persistenceService().CreateStatusElement(document, status_, "")) {
                element->AppendChild(status);
            }
            // Set last, so that after an error that is only logged Save returns null and not a
            // half-built element.
            node = element;
        },
        [&](const automation::Error& error) { passOnOrLog(error, kResultSaveError); });
    return node;
}

void CResultTestGroup::Load(const std::shared_ptr<host::IDataElement>& node,
                            const std::shared_ptr<host::ILoadLog>& log) {
    automation::endInHandler(
        [&] {
            // Lives as long as this lambda, so the section is closed on an exception too, before
            // the handler runs.
            const host::LoadLogSection section(log, "Halvex", "5");
            if (!node || node->Name() != "ResultItem") {
                host::errorReporter().RaiseError("Halvex", kResultLoadError, kResultTestGroupSource,
                                                 4);
            }
            const auto children = node->ChildNodes();
            for (std::int32_t i = 0; i < children->Count(); ++i) {
                const auto child = std::dynamic_pointer_cast<host::IDataElement>(children->Item(i));
                if (child && child->Name() == "Status") {
                    storedAt_ = host::placeNote(*child);
                    std::string text;
                    // Read straight into status_: an element without a Status child leaves the
                    // earlier value, and several are read one after the other.
                    host::persistenceService().ReadStatusElement(child, status_, text);
                }
            }
        },
        [&](const automation::Error& error) { passOnOrLog(error, kResultLoadError); });
}

}  // namespace testlib

#include "ExposureProgress.h"

#include <string>
#include <utility>

#include <automation/error.h>
#include <forms/Form.h>
#include <host/DataDocument.h>
#include <host/FormatService.h>
#include <host/IConfigData.h>
#include <host/IDataElement.h>
#include <host/IDataNodeList.h>
#include <host/IResultData.h>
#include <host/ITestContainer.h>
#include <host/ITestElement.h>
#include <platform/clock.h>

#include "TestWindow.h"

namespace ovant {

std::int32_t plannedExposures(const host::ITestElement& element) {
    // The count its result judges by, the one its configuration read: a saved count that did
    // not read is kept as written, and is no count the test takes.
    if (const std::int32_t planned = verdictOf(element).planned; planned > 0) {
        return planned;
    }
    const auto config = element.Configuration();
    if (!config) {
        return 0;
    }
    const auto saved = config->Save(std::make_shared<host::DataDocument>());
    const auto count = saved ? saved->FindChild("NumberOfExposures", 0) : nullptr;
    if (!count) {
        return 0;
    }
    return host::FormatService::TextToWholeNumber(count->Text()).value_or(0);
}

host::ResultVerdict verdictOf(const host::ITestElement& element) {
    host::ResultVerdict verdict;
    automation::skipOnError([&] {
        if (const auto result = element.Result()) {
            verdict = result->Verdict();
        }
    });
    return verdict;
}

std::int32_t storedExposures(const host::ITestElement& element) {
    // A result not evaluated may hold exposures too (a value it is judged by could not be
    // computed).
    return verdictOf(element).exposures;
}

std::string statusWhy(const host::ITestElement& element, std::int32_t status) {
    const host::ResultVerdict verdict = verdictOf(element);
    return verdict.status == status ? verdict.why : std::string();
}

JudgedNote judgedNote(const host::ITestElement& element) {
    const host::ResultVerdict verdict = verdictOf(element);
    if (verdict.why.empty() ||
        (verdict.status != host::kStatusFail && verdict.status != host::kStatusPass)) {
        return {};
    }
    const bool failed = verdict.status == host::kStatusFail;
    return {verdict.why, failed, failed && verdict.rowsUnjudged};
}

std::string notEvaluatedWhy(const host::ITestElement& element) {
    return statusWhy(element, host::kStatusNotEvaluated);
}

ExposureProgress::ExposureProgress(std::ostream& out, std::ostream& err, Describe title,
                                   Describe status)
    : out_(out), err_(err), title_(std::move(title)), status_(std::move(status)) {}

void ExposureProgress::startWaiting() {
    waitingSince_ = platform::clock().tickCount();
    toldWaiting_ = false;
}

void ExposureProgress::tellLongWait() {
    if (toldWaiting_ || planned_ <= 0 || stored_ >= planned_ ||
        platform::clock().tickCount() - waitingSince_ < kLongWaitMs) {
        return;
    }
    toldWaiting_ = true;
    std::string title = "Test " + std::to_string(element_->TestID());
    automation::skipOnError([&] { title = title_(*element_); });
    // Its window tells whether the test takes its exposures or waits for a person (or the
    // script) to press Start or Next; a test without a window waits for the detector.
    const forms::Form* window = testWindowOf(*element_);
    const Awaited awaited = window ? awaitedIn(*window) : Awaited::detector;
    err_ << "ovant: test " << element_->TestID() << " (" << title << ") has waited "
         << kLongWaitMs / 1000 << " s for ";
    if (awaited == Awaited::detector) {
        err_ << "exposure " << stored_ + 1 << " of " << planned_ << " from the detector";
        // What the test offers meanwhile may be what the detector waits for: a detector
        // asleep takes no exposure until its window's Wake Up Detector is pressed.
        const std::vector<std::string> offered =
            window ? offeredCommands(*window) : std::vector<std::string>{};
        for (std::size_t i = 0; i < offered.size(); ++i) {
            err_ << (i == 0 ? "; its window offers \"" : "\", \"") << offered[i];
        }
        if (!offered.empty()) {
            err_ << "\": the detector may be waiting for it to be pressed";
        }
    } else {
        err_ << awaitedText(awaited) << " to be pressed in its window " << window->Name()
             << (awaited == Awaited::start ? ": its exposures come after it"
                                           : ", with " + std::to_string(stored_) + " of " +
                                                 std::to_string(planned_) + " exposures");
    }
    err_ << "; the run goes on waiting for it until its time-out\n";
    err_.flush();
}

void ExposureProgress::performing(const std::shared_ptr<host::ITestElement>& element) {
    look();
    // A test left with fewer exposures than it asks for says so as it is left: its lines so far
    // read as if more were coming. One the operator marked not applicable tells no count: the
    // summary tells the mark.
    if (element_ && toldExposure_ && stored_ < planned_ &&
        verdictOf(*element_).status != host::kStatusNotApplicable) {
        std::string title = "Test " + std::to_string(element_->TestID());
        automation::skipOnError([&] { title = title_(*element_); });
        out_ << element_->TestID() << "  " << title << "  "
             << host::notCompleteText(stored_, planned_) << "\n";
        out_.flush();
    }
    element_.reset();
    planned_ = 0;
    stored_ = 0;
    toldExposure_ = false;
    if (!element || std::dynamic_pointer_cast<host::ITestContainer>(element)) {
        return;
    }
    // An element that will not tell is simply not followed: the run is what matters.
    automation::skipOnError([&] {
        planned_ = plannedExposures(*element);
        stored_ = storedExposures(*element);
        element_ = element;
    });
    startWaiting();
}

void ExposureProgress::pacedLook() {
    if (Clock::now() >= nextLook_) {
        look();
    }
}

void ExposureProgress::look() {
    if (!element_) {
        return;
    }
    const auto start = Clock::now();
    const host::ResultVerdict verdict = verdictOf(*element_);
    // The count its result judges by, once it has one.
    planned_ = verdict.planned > 0 ? verdict.planned : planned_;
    std::int32_t stored = verdict.exposures;
    // An exposure still measured is told once the test has taken it whole: its values may
    // change until then, and whoever sends the next on this line (a simulator's hold) would
    // have it arrive before the test awaits it.
    if (verdict.measuring && stored > stored_) {
        --stored;
    }
    const auto end = Clock::now();
    nextLook_ = end + 4 * (end - start);
    if (stored < stored_) {
        startWaiting();  // the test started over
    }
    if (stored <= stored_) {
        stored_ = stored;  // nothing new, or the test started over
        tellLongWait();
        return;
    }
    startWaiting();
    std::string title = "Test " + std::to_string(element_->TestID());
    std::string status;
    automation::skipOnError([&] {
        title = title_(*element_);
        status = status_(*element_);
    });
    for (std::int32_t n = stored_ + 1; n <= stored; ++n) {
        out_ << element_->TestID() << "  " << title << "  exposure " << n;
        if (planned_ > 0) {
            out_ << " of " << planned_;
        }
        out_ << "  " << status << " so far\n";
        toldExposure_ = true;
    }
    out_.flush();
    stored_ = stored;
}

}  // namespace ovant

// A test element's result as the host sees it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <automation/object.h>
#include <automation/variant.h>

#include "host/ResultStatus.h"

namespace host {

class IMeasurement;
class IServiceRecord;
class IDialog;
class IDataElement;
class IDataDocument;
class ILoadLog;
class IReport;

// What a result's own library judged of it: the host and its commands read it, never work it
// out again from the words of its status.
struct ResultVerdict {
    std::int32_t status = kStatusNotEvaluated;  // a ResultStatus
    std::int32_t exposures = 0;                 // the exposures it stored
    std::int32_t planned = 0;  // the exposures its configuration asks for (0: none known)
    bool takesNone = false;    // its configuration takes no exposure (its count left out or 0)
    bool whole = false;        // judged as a whole test, not so far
    // Its last exposure is still measured (a fluoroscopic one until its end, one whose mAs
    // reading has not come): its values may change, and the next exposure is not yet awaited.
    bool measuring = false;
    bool limitJudged = false;    // a limit of the selected standards judged a row of it
    bool noLimitJudged = false;  // among its reasons: no limit of the selected standards judged it
    std::size_t reasons = 0;     // how many reasons why names
    bool rowsUnjudged = false;   // among its reasons: a row a limit was meant to judge, left so
    std::size_t idleLimits = 0;  // among its reasons: limits that judged nothing
    std::string why;  // what was left unjudged, or judged without limits, beside its status
    // Marked not applicable by the operator over exposures whose rows failed their limits.
    bool failedBeforeMarked = false;
    // What a person wrote beside the test's own status, as written: no reason its rows give.
    std::string written;
};

// Whether a test judged whole took fewer exposures than it asks for (none, in results of a
// run that completed that store none of it): it is not complete, whatever its rows gave. So far
// (while it measures) every test is short of some. One the operator marked not applicable tells
// no count: the mark is its verdict, whatever it took.
inline bool notComplete(const ResultVerdict& verdict) {
    return verdict.status != kStatusNotApplicable && verdict.whole &&
           verdict.exposures < verdict.planned;
}

// "not complete: 2 of 3 exposures", as the result's reasons, the run's summary and the report
// say it.
inline std::string notCompleteText(std::int32_t stored, std::int32_t planned) {
    return "not complete: " + std::to_string(stored) + " of " + std::to_string(planned) +
           (planned == 1 ? " exposure" : " exposures");
}

// "a limit judged nothing", "2 limits judged nothing": what stands beside a pass or a fail that
// limits judging nothing stood beside; empty for any other verdict.
inline std::string idleLimitsText(const ResultVerdict& verdict) {
    if ((verdict.status != kStatusPass && verdict.status != kStatusFail) ||
        verdict.idleLimits == 0) {
        return {};
    }
    return (verdict.idleLimits == 1 ? std::string("a limit")
                                    : std::to_string(verdict.idleLimits) + " limits") +
           " judged nothing";
}

// What stands beside "not applicable" marked over exposures that failed their limits: the mark
// is the verdict, and the failure it passes over is said; empty for any other verdict.
inline std::string failedBeforeMarkedText(const ResultVerdict& verdict) {
    return verdict.status == kStatusNotApplicable && verdict.failedBeforeMarked
               ? "it failed its limits before it was marked"
               : "";
}

class IResultData : public virtual automation::Object {
  public:
    virtual std::string Comment() const = 0;
    virtual void Comment(const std::string& comment) = 0;
    // Not const: a result may pick the waveforms its dialog shows when asked.
    virtual bool HasDialog() = 0;
    // A ResultStatus.
    virtual std::int32_t Status() const = 0;
    // A 1-based position or a measurement key (views ask by key).
    virtual std::shared_ptr<IMeasurement> Measurement(const automation::Variant& index) = 0;
    virtual std::int32_t MeasurementCount() const = 0;
    virtual std::shared_ptr<IServiceRecord> ServiceRecord() const = 0;
    virtual std::int32_t MTIID() const = 0;
    virtual std::shared_ptr<IDialog> CreateDialog() = 0;
    virtual void Load(const std::shared_ptr<IDataElement>& node,
                      const std::shared_ptr<ILoadLog>& log) = 0;
    virtual std::shared_ptr<IDataElement> Save(const std::shared_ptr<IDataDocument>& document) = 0;
    virtual void PrintReport(const std::shared_ptr<IReport>& report,
                             const automation::ObjectPtr& second) = 0;
    // A result that keeps no judgement of its own has its status alone.
    virtual ResultVerdict Verdict() const {
        ResultVerdict verdict;
        verdict.status = Status();
        return verdict;
    }
};

}  // namespace host

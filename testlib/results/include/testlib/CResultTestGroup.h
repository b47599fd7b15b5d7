// The result of a test group: only a status summed up from its children's results. Stored as
// "ResultItem" holding the host's "Status" element and nothing else.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <host/IResultData.h>

namespace host {
class ITestElement;
class IStandardCollection;
}  // namespace host

namespace testlib {

class CResultTestGroup : public host::IResultData {
  public:
    // 0 while no child has a status, 3 when every child with a status is not applicable, 2
    // when an included child failed, 0 when an included child is not evaluated, else 1.
    void UpdateStatus(const std::shared_ptr<host::ITestElement>& group,
                      const std::shared_ptr<host::IStandardCollection>& selected);
    void Status(std::int32_t status) { status_ = status; }
    // A stored status read back, judged again over the group's children as they were read
    // (each judged again itself): one they do not give is noted in the log
    // (host::kJudgedAgainNote) with where it stood, and the result holds theirs.
    void JudgeAgain(const std::shared_ptr<host::ITestElement>& group,
                    const std::shared_ptr<host::ILoadLog>& log);

    // IResultData
    std::string Comment() const override { return {}; }
    void Comment(const std::string&) override {}
    bool HasDialog() override { return false; }
    std::int32_t Status() const override { return status_; }
    host::ResultVerdict Verdict() const override;
    std::shared_ptr<host::IMeasurement> Measurement(const automation::Variant&) override {
        return nullptr;
    }
    // 1, although no measurement is given: the host lists the group's result line.
    std::int32_t MeasurementCount() const override { return 1; }
    std::shared_ptr<host::IServiceRecord> ServiceRecord() const override { return nullptr; }
    std::int32_t MTIID() const override { return 0; }
    std::shared_ptr<host::IDialog> CreateDialog() override { return nullptr; }
    void Load(const std::shared_ptr<host::IDataElement>& node,
              const std::shared_ptr<host::ILoadLog>& log) override;
    std::shared_ptr<host::IDataElement> Save(
        const std::shared_ptr<host::IDataDocument>& document) override;
    void PrintReport(const std::shared_ptr<host::IReport>&, const automation::ObjectPtr&) override {
    }

  private:
    std::int32_t status_ = host::kStatusNotEvaluated;
    std::string storedAt_;      // where the stored status stood (placeNote)
    bool limitJudged_ = false;  // an included child was judged pass or fail
};

// Why a group whose other tests were judged is not evaluated.
inline constexpr const char* kTestLeftUnjudged =
    "a test in it was left not evaluated, neither judged nor marked not applicable or skipped by "
    "the operator";

}  // namespace testlib

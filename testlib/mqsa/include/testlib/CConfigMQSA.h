// The configuration of the mammography survey element (test ID 1300): the set-ups to survey
// (a collimation table of 2 x 6 and an artifact-evaluation table of 4 x 6 texts, column 0 the
// row captions, columns 1 to 5 one set-up each), the test-guide options, the print-override
// flag and the report comment.
//
// Stored as <PlugInData PlugIn="Halvex">: "Collimation"/"DeviXrayLightField" and
// "ArtifactEval"/"ArtifactEvaluation" (each table as one separated text, captions included),
// "OverridePrint" ("True"/"False") and the test-guide options' own element. Load keeps the
// captions of the current language and brings the decimal separators of each size row
// (collimation row 1, artifact row 0) to the user's locale.
//
// Decision: a table let whose array has another shape than the table leaves the table as it
// is, as a let of anything but an array does; the stored form always holds 2 x 6 and 4 x 6.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <automation/array.h>
#include <automation/variant.h>
#include <host/IConfigData.h>

namespace host {
class ITestGuideConfig;
}

namespace testlib {

class CConfigMQSA : public host::IConfigData, public std::enable_shared_from_this<CConfigMQSA> {
  public:
    CConfigMQSA();
    ~CConfigMQSA() override;

    // --- Own interface
    std::shared_ptr<host::ITestGuideConfig> TestGuideConfig() const { return testGuideConfig_; }
    void OverridePrintReport(bool value) { overridePrintReport_ = value; }
    bool OverridePrintReport() const { return overridePrintReport_; }
    void PrintTheComment(const std::string& value) { printTheComment_ = value; }
    std::string PrintTheComment() const { return printTheComment_; }

    // --- Friend members: whole tables as a variant holding a copy.
    automation::Variant DeviXrayLightField() const;
    void DeviXrayLightField(const automation::Variant& value);
    automation::Variant ArtifactEvaluation() const;
    void ArtifactEvaluation(const automation::Variant& value);
    // Makes this configuration a copy of source (nothing for none); the test-guide options are
    // cloned, never shared.
    void CopyFrom(const std::shared_ptr<CConfigMQSA>& source);

    // --- IConfigData
    bool HasDialog() const override { return true; }
    std::shared_ptr<host::IConfigData> Clone() override;
    std::shared_ptr<host::IDialog> CreateDialog() override;
    void Load(const std::shared_ptr<host::IDataElement>& element,
              const std::shared_ptr<host::ILoadLog>& log) override;
    std::shared_ptr<host::IDataElement> Save(
        const std::shared_ptr<host::IDataDocument>& document) override;
    void PrintReport(const std::shared_ptr<host::IReport>&) override {}

  private:
    void readElement(const std::shared_ptr<host::IDataElement>& element,
                     const std::shared_ptr<host::ILoadLog>& log);

    automation::Array<std::string> lightField_;
    automation::Array<std::string> artifactEvaluation_;
    std::shared_ptr<host::ITestGuideConfig> testGuideConfig_;
    bool overridePrintReport_ = true;
    std::string printTheComment_;
};

}  // namespace testlib

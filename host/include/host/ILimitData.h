// A test element's limits: its standards, as the host sees them.
#pragma once

#include <memory>
#include <string>

#include <automation/object.h>
#include <automation/variant.h>

namespace host {

// Ties a test element to the standards its measurements are judged against. Standards hands out
// the collection, Owner leads back to the element, and FindFailedStandards takes a measurement
// with a selection of standards and answers with another collection. Load and Save exchange the
// limits with a data document.
class IStandardCollection;
class IStandard;
class ITestElement;
class IDialog;
class IDataElement;
class IDataDocument;
class ILoadLog;
class IReport;
class IMeasurement;

class ILimitData : public virtual automation::Object {
  public:
    virtual std::string Description() const = 0;
    virtual void Description(const std::string& text) = 0;
    virtual bool HasDialog() const = 0;
    virtual std::shared_ptr<IStandardCollection> Standards() const = 0;
    virtual std::shared_ptr<ITestElement> Owner() const = 0;
    virtual std::shared_ptr<ILimitData> Clone() = 0;
    virtual std::shared_ptr<IDialog> CreateDialog() = 0;
    // Both names are non-const references, so an implementation can change the caller's strings;
    // pass named variables, as a temporary does not bind.
    virtual std::shared_ptr<IStandard> CreateStandard(std::string& alphaName,
                                                      std::string& completeName) = 0;
    virtual void Load(const std::shared_ptr<IDataElement>& node,
                      const std::shared_ptr<ILoadLog>& log) = 0;
    virtual std::shared_ptr<IDataElement> Save(const std::shared_ptr<IDataDocument>& document) = 0;
    // Here second is a Variant, while IResultData::PrintReport takes an ObjectPtr in that place.
    virtual void PrintReport(const std::shared_ptr<IReport>& report,
                             const automation::Variant& second) = 0;
    virtual void UpdateLimits(const automation::Variant& argument) = 0;
    virtual std::shared_ptr<IStandardCollection> FindFailedStandards(
        const std::shared_ptr<IMeasurement>& measurement,
        const std::shared_ptr<IStandardCollection>& selected) = 0;
};

}  // namespace host

// Stand-ins for the result the views read: its comment and measurements (IResultData) and
// its waveform lists (IResultWaveforms), as the instrument test result serves them.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <forms/UserControl.h>
#include <host/IConfigData.h>
#include <host/IMeasurement.h>
#include <host/IResultData.h>
#include <host/ITestElement.h>

#include "testlib/CWaveform.h"
#include "testlib/IResultWaveforms.h"

namespace testlib::fakes {

// Key, LimitKey and Description all answer the one key string, so a lookup by key and a displayed
// description agree. Load does nothing and Save gives null, so a measurement exists only as
// constructed.
class FakeMeasurement : public host::IMeasurement {
  public:
    // Only key and value are required. The default unit has the number::text form that the
    // report's GetText turns into plain text, as "22301::KV Waveform" gives "KV Waveform"; a test
    // that wants a literal unit passes its own.
    FakeMeasurement(std::string key, automation::Variant value, std::int32_t status = 1,
                    std::string unit = "22140::kV", std::string format = {})
        : key_(std::move(key)),
          value_(std::move(value)),
          status_(status),
          unit_(std::move(unit)),
          format_(std::move(format)) {}
    std::string Description() const override { return key_; }
    std::string Key() const override { return key_; }
    std::string LimitKey() const override { return key_; }
    std::int32_t Status() const override { return status_; }
    std::string Unit() const override { return unit_; }
    automation::Variant value() const override { return value_; }
    automation::Variant PresetValue() const override { return {}; }
    std::int32_t ValueType() const override { return 0; }
    std::string ValueFormat() const override { return format_; }
    std::int32_t Flags() const override { return 0; }
    std::string ToolTipText() const override { return {}; }
    void Load(const std::shared_ptr<host::IDataElement>&,
              const std::shared_ptr<host::ILoadLog>&) override {}
    std::shared_ptr<host::IDataElement> Save(const std::shared_ptr<host::IDataDocument>&) override {
        return nullptr;
    }

  private:
    std::string key_;
    automation::Variant value_;
    std::int32_t status_;
    std::string unit_;
    std::string format_;
};

// One object implements both interfaces, so a view handed the result can reach the comment, the
// measurements and the waveforms through it. The data members are public and tests fill them
// directly; nothing ties the exposure count to the length of the lists, so a test sets both.
class FakeResult : public host::IResultData, public IResultWaveforms {
  public:
    // IResultData
    std::string Comment() const override { return comment; }
    void Comment(const std::string& value) override { comment = value; }
    bool HasDialog() override { return true; }
    std::int32_t Status() const override { return 0; }
    // By 1-based position or key; Nothing for a key or position the result lacks.
    std::shared_ptr<host::IMeasurement> Measurement(const automation::Variant& index) override {
        // A numeric index is taken as a position and is not tried as a key. With three
        // measurements, 1 gives the first and 3 the last, while 0, -1 and 4 give null.
        if (index.isNumber()) {
            const auto i = index.toLong();
            // The range is tested on the signed value before the cast, since a negative position
            // cast to size_t would become a huge index.
            return i >= 1 && i <= MeasurementCount() ? measurements[static_cast<std::size_t>(i - 1)]
                                                     : nullptr;
        }
        // The first measurement with the key wins if keys repeat. The string test comes before the
        // call to Key, so an index that is neither number nor string runs through the loop without
        // a match and ends at null.
        for (const auto& m : measurements) {
            if (index.isString() && m->Key() == index.toString()) {
                return m;
            }
        }
        return nullptr;
    }
    std::int32_t MeasurementCount() const override {
        return static_cast<std::int32_t>(measurements.size());
    }
    std::shared_ptr<host::IServiceRecord> ServiceRecord() const override { return nullptr; }
    std::int32_t MTIID() const override { return 0; }
    std::shared_ptr<host::IDialog> CreateDialog() override { return nullptr; }
    void Load(const std::shared_ptr<host::IDataElement>&,
              const std::shared_ptr<host::ILoadLog>&) override {}
    std::shared_ptr<host::IDataElement> Save(const std::shared_ptr<host::IDataDocument>&) override {
        return nullptr;
    }
    void PrintReport(const std::shared_ptr<host::IReport>&, const automation::ObjectPtr&) override {
    }

    // IResultWaveforms
    std::int32_t DetectorName() const override { return detectorKind; }
    std::uint8_t WaveformType() const override { return type; }
    void WaveformType(std::uint8_t value) override { type = value; }
    std::shared_ptr<IWaveform> CurrentWaveform() override {
        // Type 3 selects the mA list and every other value, including the initial 0, the kV list.
        // ExposureWaveform makes the same choice, so both answer from the same list for a given
        // type.
        const auto& list = type == 3 ? mA : kV;
        // The last entry counts as current, whatever the exposure count says. It may itself be
        // null, as the lists can hold null for an exposure without a waveform.
        return list.empty() ? nullptr : list.back();
    }
    std::shared_ptr<IWaveform> ExposureWaveform(std::uint8_t n) override {
        const auto& list = type == 3 ? mA : kV;
        // The limit is the length of the chosen list and not the exposure count. Exposure 1 is
        // list[0]; with two entries, 0 and 3 both give null.
        if (n == 0 || n > list.size()) {
            return nullptr;
        }
        return list[n - 1u];
    }
    // Answers the number the test set, even if the lists are shorter; ExposureWaveform then gives
    // null for the exposures beyond them.
    std::uint8_t WaveformExposureCount() override { return exposures; }

    // A waveform of these samples.
    static std::shared_ptr<CWaveform> waveform(const std::string& samples, float resolution = 1,
                                               bool print = false) {
        auto w = std::make_shared<CWaveform>();
        w->Resolution(resolution);
        w->IncludeInReport(print);
        // The samples are comma-separated text, and an empty string makes a waveform without
        // samples. Initialize replaces the samples alone, so the resolution and print flag set
        // above stay in force.
        w->Initialize(automation::Variant(samples));
        return w;
    }

    std::string comment;
    // Kind 1 leaves the view's kV/mA choice hidden; the view tests set 4 to have it offered.
    std::int32_t detectorKind = 1;
    std::uint8_t type = 0;
    std::uint8_t exposures = 0;
    std::vector<std::shared_ptr<IWaveform>> kV;  // exposure 1 first; Nothing where none
    std::vector<std::shared_ptr<IWaveform>> mA;
    std::vector<std::shared_ptr<host::IMeasurement>> measurements;
};

// A test element that only carries a test ID, a result and a configuration.
class FakeTestElement : public host::ITestElement {
  public:
    // The configuration may be left out and is then null, which Configuration passes on as it is.
    FakeTestElement(std::int32_t testID, std::shared_ptr<host::IResultData> result,
                    std::shared_ptr<host::IConfigData> configuration = nullptr)
        : testID_(testID), result_(std::move(result)), configuration_(std::move(configuration)) {}
    std::string PlugInID() const override { return "Halvex"; }
    std::int32_t TestID() const override { return testID_; }
    std::string ID() const override { return {}; }
    void ID(const std::string&) override {}
    std::shared_ptr<host::ITestElement> Parent() const override { return nullptr; }
    void Parent(const std::shared_ptr<host::ITestElement>&) override {}
    std::shared_ptr<host::IElementInfo> Info() const override { return nullptr; }
    std::shared_ptr<host::IElementFilter> Filter() const override { return nullptr; }
    // Hands out the same shared object on each call, so a change made through the element is
    // visible to the test that still holds the result.
    std::shared_ptr<host::IResultData> Result() const override { return result_; }
    std::shared_ptr<host::ILimitData> Limits() const override { return nullptr; }
    std::shared_ptr<host::IConfigData> Configuration() const override { return configuration_; }
    void Initialize(const std::string&, std::int32_t, std::int32_t) override {}
    std::shared_ptr<host::ITestElement> Clone() override { return nullptr; }
    void Perform(const std::shared_ptr<host::IRunContext>&) override {}
    void Load(const std::shared_ptr<host::IDataElement>&,
              const std::shared_ptr<host::ILoadLog>&) override {}
    std::shared_ptr<host::IDataElement> Save(const std::shared_ptr<host::IDataDocument>&,
                                             std::int32_t) override {
        return nullptr;
    }
    void PrintReport(const std::shared_ptr<host::IReport>&, std::int32_t) override {}
    bool QuerySetParent(const std::shared_ptr<host::ITestElement>&) override { return true; }
    void Terminate() override {}
    void UpdateReferences() override {}
    automation::Variant GetMeasurementList() override { return {}; }

  private:
    std::int32_t testID_;
    std::shared_ptr<host::IResultData> result_;
    std::shared_ptr<host::IConfigData> configuration_;
};

// The events a result view raises, as the window receives them from its control.
struct ViewEvents {
    // The first three arguments of each ItemClick, in the order they were raised: two numbers and
    // a text.
    std::vector<std::tuple<int, int, std::string>> clicks;
    // The fifth argument of each MouseDown; the other arguments are dropped.
    std::vector<std::int32_t> mouseRows;

    template <typename Control>
    void listen(Control& control) {
        // The handler keeps a pointer to this object, so the object must stay at its address for
        // as long as the control can raise events. Events with other names are ignored.
        control.ObjectEvent.connect([this](forms::EventInfo& e) {
            if (e.Name == "ItemClick") {
                clicks.emplace_back(e.Arguments[0].toLong(), e.Arguments[1].toLong(),
                                    e.Arguments[2].toString());
            } else if (e.Name == "MouseDown") {
                mouseRows.push_back(e.Arguments[4].toLong());
            }
        });
    }
};

}  // namespace testlib::fakes

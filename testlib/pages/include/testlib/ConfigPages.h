// The eight configuration pages, created as "OvantHalvexTest.<class>" by the configuration's
// dialog for their test IDs (100, 200, 300, 500, 700, 900, 1100, 1200).
#pragma once

#include <array>
#include <memory>

#include "testlib/ConfigPage.h"

namespace testlib {

// Test 100: one set of set-points for every exposure, generator set-up, SDD unit, focal spot.
class XRadioReproConfig : public ConfigPage {
  public:
    XRadioReproConfig();
    void Initialize(const automation::Variant& vData) override;
    void Locked(bool locked) override;
    using ConfigPage::Locked;

    std::shared_ptr<forms::PictureBox> Picture1;
    std::shared_ptr<forms::OptionButton> optmAs, optmATime;
    std::shared_ptr<forms::Frame> frameFocalSpotSize;
    std::shared_ptr<forms::Label> lblMachinemAs, lblMachinemA, lblMachinemSec;
    std::shared_ptr<forms::TextBox> txtMachinekV, txtMachinemA, txtMachinemAs, txtMachinemsec;

  protected:
    void layout() override;

  private:
    void switchGeneratorSetup();
};

// Test 200: per exposure focal spot, criterion, kVp and mAs or mA and time.
class XRadioAccuracyConfig : public ConfigPage {
  public:
    XRadioAccuracyConfig();
    void Initialize(const automation::Variant& vData) override;
    void Locked(bool locked) override;
    using ConfigPage::Locked;

    std::shared_ptr<forms::PictureBox> Picture3;
    std::shared_ptr<forms::OptionButton> optmAs, optmATime;

  protected:
    void layout() override;

  private:
    void switchGeneratorColumns();
    void rowsChanged(std::uint8_t deletedRow);
    void addColumn(std::uint8_t column);
    // The generator values the list does not show.
    TextColumn mA_, mAs_, time_;
};

// Test 300: the exposure grid with Adjacent flags, focal spots and Set mA or Set mAs.
class XRadioLinearityConfig : public ConfigPage {
  public:
    XRadioLinearityConfig();
    void Initialize(const automation::Variant& vData) override;
    void Locked(bool locked) override;
    using ConfigPage::Locked;

    std::shared_ptr<forms::PictureBox> Picture3;
    std::shared_ptr<forms::OptionButton> optmAs, optmATime;
    std::shared_ptr<forms::Label> lblmSec;
    std::shared_ptr<forms::TextBox> txtSDD, txtMachinekV, txtMachineTime;

  protected:
    void layout() override;

  private:
    void switchGeneratorSetup();
    void rowsChanged(std::uint8_t deletedRow);
    void itemClicked(std::uint8_t row, std::uint8_t column);
    TextColumn mA_, mAs_;
};

// Test 500: kV and mA per exposure, SDD, focal spot.
class XFluoroAccuracyConfig : public ConfigPage {
  public:
    XFluoroAccuracyConfig();
    void Initialize(const automation::Variant& vData) override;
    void Locked(bool locked) override;
    using ConfigPage::Locked;

    std::shared_ptr<forms::PictureBox> Picture1;

  protected:
    void layout() override;
};

// Test 700: kVp, mA, phantom thickness and mode per exposure; tells the configuration of
// every exposure added or removed.
class XFluoroExposureConfig : public ConfigPage {
  public:
    XFluoroExposureConfig();
    void Initialize(const automation::Variant& vData) override;
    void Locked(bool locked) override;
    using ConfigPage::Locked;

    std::shared_ptr<forms::PictureBox> Picture1;

  protected:
    void layout() override;
};

// Test 900: one machine set-up for every exposure and the focal spot.
class XMammoAccReproConfig : public ConfigPage {
  public:
    XMammoAccReproConfig();
    void Initialize(const automation::Variant& vData) override;
    void Locked(bool locked) override;
    using ConfigPage::Locked;

    std::shared_ptr<forms::PictureBox> Picture1;
    std::shared_ptr<forms::Frame> fraFocalSpotSize;
    std::shared_ptr<forms::TextBox> txtMachinekV, txtMachinemA, txtMachinemAs,
        txtMachineExposureTime;

  protected:
    void layout() override;
};

// Test 1100: eighteen set-up texts stored as typed and the set mAs of every exposure.
class XMammoAECConfig : public ConfigPage {
  public:
    XMammoAECConfig();
    void Initialize(const automation::Variant& vData) override;
    void Locked(bool locked) override;
    using ConfigPage::Locked;

    // One set-up field: its box, the property behind it and whether it takes numbers only.
    struct Field {
        const char* label;
        const char* caption;
        const char* box;
        const char* design;  // the box's text before Initialize
        std::string (CConfigCommon::*get)() const;
        void (CConfigCommon::*set)(const std::string&);
        bool numeric;
    };
    static const std::array<Field, 18> kFields;  // in tab order
    std::array<std::shared_ptr<forms::TextBox>, 18> boxes;
    std::shared_ptr<forms::PictureBox> Picture1;

  protected:
    void layout() override;

  private:
    bool widened_ = false;  // the set-up frame and its picture grow once, not at each Initialize
};

// Test 1200: SDD, kVp, time, anode and filter; SID and mAs per exposure.
class XMammoRadiationConfig : public ConfigPage {
  public:
    XMammoRadiationConfig();
    void Initialize(const automation::Variant& vData) override;
    void Locked(bool locked) override;
    using ConfigPage::Locked;

    std::shared_ptr<forms::PictureBox> Picture1;
    std::shared_ptr<forms::TextBox> txtMachinekV, txtExposureTime, txtAnode, txtFilter;

  protected:
    void layout() override;
};

}  // namespace testlib

// The plug-in's preferences: detector power time-outs, default measurement settings, the SDD
// unit and the template path, kept under HKEY_LOCAL_MACHINE "Software\Quelt\ovant\Halvex".
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <host/ISetup.h>

namespace plugin {

inline constexpr const char* kPreferencesKey = "Software\\Quelt\\ovant\\Halvex";
inline constexpr const char* kTemplateFileName = "Ovant Halvex.mpc";
inline constexpr const char* kSetupSource = "OvantHalvex.CHalvexSetup";

class CHalvexSetUp : public host::ISetup, public std::enable_shared_from_this<CHalvexSetUp> {
  public:
    bool HasDialog() const override { return true; }
    automation::Variant Settings() const override { return {}; }
    void Settings(const automation::Variant&) override {}
    // The preferences page in the plug-in's dialog host; none when it cannot be made.
    std::shared_ptr<host::IDialog> CreateDialog() override;
    // Both arguments are ignored: always the plug-in's own key.
    void RegLoad(std::uint32_t hKey, const std::string& sRegKey) override;
    void RegSave(std::uint32_t hKey, const std::string& sRegKey) override;

    std::shared_ptr<host::IDialog> GetSetup() { return CreateDialog(); }
    // RegLoad of the plug-in's key; its errors are ignored.
    void Initialize();

    std::string ConfigFile;
    std::uint8_t pSleepTimeout = 0;
    std::uint8_t pShutDownTimeout = 0;
    std::uint8_t pDetectorMode = 0;
    std::uint8_t pDetectorSettings = 0;
    std::uint8_t pDoseUnit = 0;
    std::uint8_t pDoseRateUnit = 0;
    std::uint8_t pFluoroType = 0;
    std::uint8_t pTimeUnit = 0;
    std::uint8_t pPercentKV = 0;
    std::int16_t pDelay = 0;
    bool pIncludeDelay = false;
    std::int32_t pSDDUnit = 0;
};

// The plug-in library's folder: where its template file is installed.
std::string applicationFolder();

}  // namespace plugin

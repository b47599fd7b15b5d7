/*
 * Holds the plug-in's preferences and moves them between the registry, memory and the preferences
 * page. Initialize calls RegLoad, which finds the template's path, reads the values, fills gaps
 * with defaults and writes the result back through RegSave. CHalvexPlugIn takes ConfigFile from
 * here to load its template, so Initialize has to run before that. CreateDialog makes the page and
 * passes it this same object to work on. A single value that does not fit is logged rather than
 * raised, so the load goes on.
 */
#include "plugin/CHalvexSetUp.h"

#include <functional>
#include <optional>

#include <automation/error.h>
#include <automation/numbers.h>
#include <automation/object.h>
#include <automation/variant.h>
#include <host/ErrorReporter.h>
#include <host/FormatService.h>
#include <host/HostErrors.h>
#include <host/IDialog.h>
#include <host/RegistryAccess.h>
#include <testlib/FDialogWrapper.h>

#include "plugin/XPlugInPrefs.h"

namespace plugin {
namespace {

constexpr std::int32_t kKeyHasNoValues = host::errors::hostError(0x8004A28Eu);

// Reads one value into its property with the conversion given; a value that is there but
// does not convert leaves the property cleared and is logged, so the replacement that
// follows is not silent.
void readValue(const host::RegistryAccess& registry, const char* name,
               const std::function<void(const automation::Variant&)>& store) {
    automation::Variant value;
    // A value that cannot be fetched is passed over without a log entry; only one that is there
    // and does not convert is reported. With SleepTimeOut at 300, which no byte can hold, the
    // property keeps its cleared 0 and RegLoad then makes it 5.
    if (!automation::skipOnError([&] { value = registry.GetValue(name); })) {
        return;
    }
    try {
        store(value);
    } catch (...) {
        auto error = automation::currentError();
        std::string shown;
        automation::skipOnError([&] { shown = value.toString(); });
        host::errorReporter().LogError(
            automation::Error(error.number(), kSetupSource,
                              "The preference \"" + std::string(name) + "\" holds \"" + shown +
                                  "\", which does not fit; its default is used"),
            kSetupSource);
    }
}

}  // namespace

std::string applicationFolder() {
    // The function's own address tells which loaded library is meant, so the folder is this
    // plug-in's and not the host program's.
    return automation::libraryFolder(reinterpret_cast<const void*>(&applicationFolder));
}

// shared_from_this needs this object to be owned by a shared_ptr, as it is when CHalvexPlugIn
// makes it. On failure the wrapper, if it got that far, is unloaded and the result is null.
std::shared_ptr<host::IDialog> CHalvexSetUp::CreateDialog() {
    std::shared_ptr<testlib::FDialogWrapper> wrapper;
    try {
        // The plug-in's dialog host moves its page also for heights of 0 or less.
        wrapper = std::make_shared<testlib::FDialogWrapper>(true);
        forms::Load(*wrapper);
        if (wrapper->CreateSetupCtrl(kPrefsPageClass).isEmpty() || !wrapper->page()) {
            automation::raise(
                automation::err::kCannotCreateObject, kSetupSource,
                std::string("The preferences page ") + kPrefsPageClass + " cannot be made");
        }
        wrapper->Initialize(automation::Variant(automation::ObjectPtr(shared_from_this())));
        return wrapper;
    } catch (...) {
        automation::recordIfFault();
        if (wrapper) {
            wrapper->Unload();
        }
        return nullptr;
    }
}

void CHalvexSetUp::Initialize() {
    // Also holds back the registry errors that RegLoad passes on, so the caller sees such a
    // failure only in a ConfigFile that was not set.
    automation::skipOnError([&] { RegLoad(host::HKEY_LOCAL_MACHINE, kPreferencesKey); });
}

// Works in stages whose order matters: the template's path first, then clearing, reading, defaults
// and saving. An error in the first stage leaves the method before anything is cleared, so the
// properties keep their former values.
void CHalvexSetUp::RegLoad(std::uint32_t, const std::string&) {
    host::RegistryAccess registry;
    try {
        try {
            registry.OpenKey(host::HKEY_LOCAL_MACHINE, kPreferencesKey);
        } catch (const automation::Error& error) {
            if (error.number() != host::errors::kRegistryKeyMissing) {
                throw;
            }
        }
        if (registry.ValueCount() == 0) {
            host::errorReporter().RaiseError("Halvex", kKeyHasNoValues, kSetupSource, 1);
        }
        auto configFile = registry.GetValue("Configuration").toString();
        if (configFile.empty()) {
            // An empty setting falls back to the template beside this library.
            configFile =
                host::formatService().NormalizePath(applicationFolder()) + "/" + kTemplateFileName;
        }
        ConfigFile = configFile;
    } catch (const automation::Error& error) {
        if (error.number() == host::errors::kRegistryUnusable ||
            error.number() == host::errors::kRegistryInvalidCall) {
            host::errorReporter().RaiseError("", 0, "", 1);
        }
        host::errorReporter().LogError(error, kSetupSource);
        return;
    } catch (...) {
        host::errorReporter().LogError(automation::currentError(), kSetupSource);
        return;
    }

    // Clearing comes before reading, so that values from an earlier load cannot pass for fresh
    // ones when the registry lacks them.
    pSleepTimeout = 0;
    pShutDownTimeout = 0;
    pDoseUnit = 0;
    pDoseRateUnit = 0;
    pFluoroType = 0;
    pTimeUnit = 0;
    pPercentKV = 0;
    pDelay = 0;
    pIncludeDelay = false;
    pSDDUnit = 1;

    const auto byte = [&](const char* name, std::uint8_t& target) {
        readValue(registry, name,
                  [&](const automation::Variant& v) { target = automation::CByte(v); });
    };
    byte("SleepTimeOut", pSleepTimeout);
    byte("ShutdownTimeout", pShutDownTimeout);
    byte("DoseUnit", pDoseUnit);
    byte("DoseRateUnit", pDoseRateUnit);
    byte("FluoroType", pFluoroType);
    byte("TimeUnit", pTimeUnit);
    byte("PercentKV", pPercentKV);
    readValue(registry, "Delay",
              [&](const automation::Variant& v) { pDelay = automation::CInt(v); });
    readValue(registry, "IncludeDelay",
              [&](const automation::Variant& v) { pIncludeDelay = automation::CBool(v); });
    readValue(registry, "SDDUnit",
              [&](const automation::Variant& v) { pSDDUnit = automation::CLng(v); });

    // A stored 0 is replaced in the same way as a missing value: SleepTimeOut 0 becomes 5, while 7
    // stays. PercentKV, Delay and IncludeDelay get no default here, so 0 or false stands for them.
    const auto orDefault = [](auto& value, auto fallback) {
        if (value == 0) {
            value = fallback;
        }
    };
    orDefault(pSleepTimeout, std::uint8_t{5});
    orDefault(pShutDownTimeout, std::uint8_t{20});
    orDefault(pDoseUnit, std::uint8_t{1});
    orDefault(pDoseRateUnit, std::uint8_t{2});
    orDefault(pFluoroType, std::uint8_t{1});
    orDefault(pTimeUnit, std::uint8_t{1});
    orDefault(pSDDUnit, std::int32_t{1});

    // Writes the completed set back, so the defaults chosen here are in the registry for the next
    // load.
    automation::skipOnError([&] { RegSave(host::HKEY_LOCAL_MACHINE, kPreferencesKey); });
}

void CHalvexSetUp::RegSave(std::uint32_t, const std::string&) {
    host::RegistryAccess registry;
    // A step that fails is passed over, and the first failure is logged: preferences that
    // were not written must not pass for saved.
    std::optional<automation::Error> failed;
    std::string failedValue;
    const auto step = [&](const std::string& what, const std::function<void()>& action) {
        try {
            action();
        } catch (...) {
            // With DoseUnit and Delay both failing, the log names DoseUnit alone, as the first to
            // fail.
            if (!failed) {
                failed = automation::currentError();
                failedValue = what;
            }
        }
    };
    step("the key", [&] { registry.CreateKey(host::HKEY_LOCAL_MACHINE, kPreferencesKey); });
    step("the key", [&] { registry.OpenKey(host::HKEY_LOCAL_MACHINE, kPreferencesKey); });
    const auto text = [&](const char* name, const std::string& value) {
        step(std::string("the value \"") + name + "\"",
             [&] { registry.SetValue(name, automation::Variant(value)); });
    };
    // to_string turns a byte into its number, not a character, so 5 is stored as the digit 5;
    // RegLoad converts the text back.
    text("SleepTimeOut", std::to_string(pSleepTimeout));
    text("ShutdownTimeout", std::to_string(pShutDownTimeout));
    text("DoseUnit", std::to_string(pDoseUnit));
    text("DoseRateUnit", std::to_string(pDoseRateUnit));
    text("FluoroType", std::to_string(pFluoroType));
    text("TimeUnit", std::to_string(pTimeUnit));
    text("PercentKV", std::to_string(pPercentKV));
    text("Delay", std::to_string(pDelay));
    text("IncludeDelay", pIncludeDelay ? "True" : "False");
    text("SDDUnit", std::to_string(pSDDUnit));
    if (failed) {
        host::errorReporter().LogError(
            automation::Error(failed->number(), kSetupSource,
                              "The preferences were not all saved (" + failedValue +
                                  " first): " + failed->description()),
            kSetupSource);
    }
}

}  // namespace plugin

/*
 * Goes through the loaded plug-ins in turn, has the host edit the preferences of each that offers
 * a dialog, and prints how each ended. One operator serves the whole loop, and the time-out acts
 * through it. Failures are gathered in flags rather than ending the loop, except for a time-out or
 * a thrown error, and become the exit code at the end.
 */
#include "Commands.h"

#include <forms/Operator.h>
#include <host/ErrorReporter.h>
#include <host/IPlugIn.h>
#include <host/ISetup.h>

#include "CommandSupport.h"

namespace ovant {

// Opens each plug-in's preferences in the host's window; OK after a change saves them.
int preferences(const Options& options, std::ostream& out, std::ostream& err) {
    const auto renderer = makeRenderer(options);
    const auto op = makeOperator(options, err, renderer);
    host::PlugInHost plugIns;
    // Preferences that were not written back are this command's failure.
    bool notWritten = loadPlugIns(plugIns, options, false, &err) > 0;
    bool shown = false;  // a preferences page was opened
    bool timedOut = false;
    {
        const forms::ScopedOperator installed(op);
        // Past the time-out the open windows are closed as by their close box: nothing saved.
        const WindowsTimeOut timeOut(options.timeoutSeconds, op);
        for (const auto& plugIn : plugIns.PlugIns()) {
            const auto setup = plugIn->Setup();
            if (!setup || !setup->HasDialog()) {
                out << plugIn->ID() << ": no preferences to edit\n";
                continue;
            }
            shown = true;
            try {
                // Made anew for each plug-in, so the entries read below are told under the right
                // ID.
                const host::LoggedErrors logged;
                const bool saved = host::editPreferences(setup, plugIn->ID());
                // Asked before the result is used, since an edit cut off by the time-out returns
                // here too. The plug-ins after this one are not opened; those before it keep what
                // they saved.
                if (timeOut.passed()) {
                    timedOut = true;
                    err << "ovant: the preferences took longer than " << options.timeoutSeconds
                        << " s; the windows of " << plugIn->ID()
                        << " were closed and nothing of them is saved\n";
                    break;
                }
                for (const auto& entry : logged.Entries()) {
                    err << "ovant: " << plugIn->ID() << ": " << entry.description << "\n";
                }
                // Once set it stays set, so a later plug-in without errors cannot hide an earlier
                // failure.
                notWritten = notWritten || !logged.Entries().empty();
                out << plugIn->ID()
                    << (!logged.Entries().empty() ? ": preferences not all saved\n"
                        : saved                   ? ": preferences saved\n"
                                                  : ": preferences not changed\n");
            } catch (const automation::Error& error) {
                throw CommandError("the preferences of " + plugIn->ID() +
                                   " cannot be edited: " + describe(error));
            }
        }
    }
    const bool problems = reportProblems(*op, err);
    // Only a hint: it does not change the exit code, and it is left out when no plug-in had a page
    // to open.
    if (shown && !options.gui && !options.operatorScript) {
        err << "ovant: nothing answered the preferences: \"ovant preferences --gui\" shows them "
               "to you, --operator SCRIPT answers them from a script\n";
    }
    return problems || notWritten || timedOut || picturesNotSaved(renderer.get()) ? kExitFailed
                                                                                  : kExitOK;
}

}  // namespace ovant

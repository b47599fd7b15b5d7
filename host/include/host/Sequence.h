// A sequence of test elements as the host keeps it: the test template a run starts from, the
// results document a run leaves, and the run itself.
//
//   <TestTemplate>                                 the elements to run, in order
//     <SelectedStandards> standards </SelectedStandards>   optional: the run's standards
//     <TestElement PlugIn="Halvex" TestID="100"/>  a stored element (TestElementCore's form)
//   </TestTemplate>
//
//   <TestResults Template="run.xml" Started="2026-12-14 09:00:00" Finished="..."
//                Outcome="completed"           or "aborted", "failed"
//                StoppedIn="..."               a run that ended early: the ID of the element
//                                              it ended in
//                StopReason="...">             and how: "aborted", "stopped by the time-out"
//     <SelectedStandards> ... </SelectedStandards>
//     <TestEquipment>
//       <Equipment Number="1" Category="Halvex" Model="..." SerialNumber="..."
//                  FirmwareVersion="..."/>
//     </TestEquipment>
//     <TestElement ...> ... <ResultItem> ... </ResultItem> </TestElement>
//     <TestElement ... EndedEarly="2 of 4 exposures, stopped by the time-out">   a test
//                                              judged on fewer exposures than configured
//     <TestElement ... Skipped="by the operator">   a test the operator skipped: it keeps no
//                                              result
//   </TestResults>
//
// StopReason, EndedEarly and Skipped are left out where there is nothing to say; files written
// before they were kept have none.
//
// Every stored element is made again by the plug-in it names (plugInTable()), so the
// plug-ins must be loaded first.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <platform/atomic_file.h>

namespace host {

class ISetup;
class IStandardCollection;

class IDataElement;
class ILoadLog;
class IRunContext;
class IStandardCollection;
class ITestElement;
class ITestEquipment;

inline constexpr const char* kTemplateRoot = "TestTemplate";
inline constexpr const char* kResultsRoot = "TestResults";

// How a run ended: runSequence gives the first two; a run the host program could not take to
// its end, or in which nothing was done, failed.
enum class RunOutcome { completed, aborted, failed };

// "completed", "aborted" or "failed", as stored.
const char* outcomeText(RunOutcome outcome);

// What a results document records of its run (empty in a template).
struct RunRecord {
    std::string templateFile;
    std::string started;
    std::string finished;
    std::optional<RunOutcome> outcome;  // none in a template, or where it does not read
    std::string stoppedIn;   // the ID of the element the run ended in, when it ended early
    std::string stopReason;  // how it ended there: "aborted", "stopped by the time-out" ...
    // The tests judged on fewer exposures than configured, by element ID: the count and why,
    // as their headings carry it ("2 of 4 exposures, stopped by the time-out").
    std::map<std::string, std::string> endedEarly;
    // The elements left not evaluated, by element ID: why, as the summary told it, for their
    // headings ("the plug-in showed \"No Detector Found\"").
    std::map<std::string, std::string> notEvaluated;
    // The tests the operator skipped, by element ID: they keep no result.
    std::set<std::string> skipped;
    // The causes of the run's exit code 1 known when its results were saved (values of the
    // template passed over, the operator's script that went wrong ...), in its last line's
    // words, so that their report ends as the run did; none in results that do not keep them.
    std::vector<std::string> causes;
};

struct Sequence {
    std::vector<std::shared_ptr<ITestElement>> elements;
    std::shared_ptr<IStandardCollection> selectedStandards;  // never Nothing
    std::vector<std::shared_ptr<ITestEquipment>> equipment;
    RunRecord run;
};

// The run record a results document's root holds. A value that does not read (an outcome of
// no run, a time that is none) is noted in the log as passed over and left empty.
RunRecord readRunRecord(const IDataElement& root, const std::shared_ptr<ILoadLog>& log);

// Reads a sequence document whose root element is named rootName. Raises the document's
// file and form errors, errors::kWrongElement for another root, and, naming the element by
// its position, the error of an element that cannot be made again: a sequence is never run
// or printed with an element left out.
Sequence loadSequence(const std::string& path, const std::string& rootName,
                      const std::shared_ptr<ILoadLog>& log);

// What saveSequence did: the elements it had to leave out (noted in their places), and the
// file it saved to.
struct SavedSequence {
    std::vector<std::string> notSaved;
    std::string savedTo;
    std::vector<std::string> notKept;  // of the file replaced (platform::SaveResult)
};

// Writes the sequence under rootName through the one writer with its options
// (host/atomic_file.h: replace false never replaces a file, error 58 when one is there and
// options.beside gives no name beside it); flags go to every element's Save (kSaveResult
// stores the results). The run record and equipment are written when present. With
// kSaveResult an element that gives nothing to save (or raises) is stored as a
// "NotSaved" note in its place and the rest is saved; the notes are returned (loadSequence
// puts them in its log). Without it such an element raises errors::kElementNotSaved (or its
// error) and nothing is written. keepCommentsOf names the file the sequence was loaded from:
// its comments are saved in their places (DataDocument::KeepComments); when it cannot be read
// again, notKept says so.
SavedSequence saveSequence(const std::string& path, const std::string& rootName,
                           const Sequence& sequence, std::int32_t flags,
                           const platform::AtomicSaveOptions& options = {},
                           const std::string& keepCommentsOf = {});

// Performs the elements in order through the run context, moving by the navigation code
// each leaves: next and skip go on, previous goes back to the nearest earlier element the
// context may perform (the first is performed again), abort ends the run. Elements the
// context may not perform are passed over. An error an element raises ends the run and
// reaches the caller.
RunOutcome runSequence(const std::vector<std::shared_ptr<ITestElement>>& elements,
                       const std::shared_ptr<IRunContext>& context);

// Gives every element, the children of groups included, each selected standard its limits
// lack (same ID and Name), through ILimitData::CreateStandard, as a sequence editor does
// when standards are selected: the element's own limits come from its plug-in that way.
// Elements without limits are passed over.
void selectStandards(const std::vector<std::shared_ptr<ITestElement>>& elements,
                     const std::shared_ptr<IStandardCollection>& selected);

// Opens the element's configuration dialog as a host's sequence editor does: it gets a
// call-back, is initialised with the configuration, docked into the host's modal window
// (kConfigureWindow, captioned with the test ID and the element's title; Dock, Move, Show),
// shown until the operator closes that window, and is unloaded after. The window has the
// buttons cmdOK (Enter) and cmdCancel (Escape). A dialog that does not dock shows itself. The
// window grows so that the docked page fits at its design size. True when it was closed with
// OK and the dialog reported a "Change" or the configuration's saved form differs from when
// it was shown; Cancel and the close box put the configuration back as it was shown and give
// false, as does an element without a dialog.
inline constexpr const char* kConfigureWindow = "FConfigureElement";
bool configureElement(const std::shared_ptr<ITestElement>& element);

// An element's title as a sequence editor shows it: its name, else the name its plug-in
// offers its test under, else "Test " and its test ID.
std::string elementTitle(const ITestElement& element);

// Opens a plug-in's preferences (ISetup::CreateDialog) docked into the host's modal window
// kPreferencesWindow, which has the buttons cmdOK and cmdCancel: OK after a "Change" saves
// them (ISetup::RegSave with the plug-in's key); Cancel, the close box or OK without a change
// save nothing. True when they were saved; false also for a plug-in without a dialog.
inline constexpr const char* kPreferencesWindow = "FPreferences";
bool editPreferences(const std::shared_ptr<ISetup>& setup, const std::string& plugInID);

}  // namespace host

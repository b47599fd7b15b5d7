#include "Commands.h"

#include <filesystem>
#include <regex>

#include <automation/error.h>
#include <host/IReport.h>
#include <host/IReportFont.h>
#include <host/ITestContainer.h>
#include <host/ITestEquipment.h>
#include <host/LanguageService.h>
#include <host/report/PdfReport.h>

#include "CommandSupport.h"
#include "Counted.h"
#include "ExposureProgress.h"
#include "RunVerdict.h"

namespace ovant {

namespace {

// Why a test was not evaluated is the system's own text, its first reasons in full with the
// values they quote clipped; only a results file made by hand holds more.
constexpr std::size_t kMostReasonCharacters = 2000;

// A table cell that shows text as it is (separators and braces inside stay text), in bold
// when asked.
std::string cell(const std::string& text, bool bold = false) {
    const std::string escaped = host::escapeReportText(text);
    return bold ? "{\\b " + escaped + "}" : escaped;
}

// A cell of a value the document holds: a long one (the reader takes up to 1 MiB) is cut
// after 200 characters with "...", as messages quote it, so it never fills pages.
std::string valueCell(const std::string& text) {
    return cell(automation::clipped(text));
}

// Each element prints from the report's defaults, whatever the element before left set.
void resetReportSettings(host::IReport& report) {
    report.FontSize(10);
    report.TextStyle(0);
    report.Indent(0);
    report.TableBorder(0);
    const auto font = report.Font();
    font->Bold(false);
    font->Italic(false);
}

void printTable(host::IReport& report, std::string format, std::string header, std::string body) {
    report.PrintTable(format, header, body, 0, 0, 0);
}

// The run's record: how the run ended, and beside it the verdict over its tests (a run that
// completed may hold failed tests); elements of the results that could not be made again are
// named in it, so the PDF never lacks one silently, and so is what reading them passed over
// (as written in the template the run kept it) and each stored status its values and limits
// did not give, which the PDF prints as judged again.
void printRunRecord(host::IReport& report, const host::Sequence& sequence,
                    const HeldSequence& held) {
    const host::RunRecord& run = sequence.run;
    std::string notes;
    for (const auto& note : held.leftOut) {
        notes += "Left out|" + cell(note) + ";";
    }
    for (const auto& note : held.passedOver) {
        if (!note.empty()) {
            notes += "Passed over|" + cell(automation::clipped(note, kMostReasonCharacters)) + ";";
        }
    }
    for (const auto& note : held.judgedAgain) {
        notes += "Judged again|" + cell(automation::clipped(note, kMostReasonCharacters)) + ";";
    }
    // How a run that ended early ended, unless its outcome says it already ("aborted").
    // The causes the run ended with exit code 1 for stand beside it, as its last line gave them.
    const std::string outcome = run.outcome ? host::outcomeText(*run.outcome) : "";
    std::string why = run.stopReason == outcome ? std::string() : run.stopReason;
    for (const auto& cause : run.causes) {
        why += (why.empty() ? "" : "; ") + cause;
    }
    const std::string ended = why.empty() ? outcome : outcome + " (" + why + ")";
    printTable(report, "<+2400|<+8400;", "",
               "Template|" + valueCell(run.templateFile) + ";Started|" + valueCell(run.started) +
                   ";Finished|" + valueCell(run.finished) + ";Run ended|" + valueCell(ended) +
                   ";Verdict|" + cell(verdictText(sequence.elements, run)) + ";" + notes);
    if (sequence.equipment.empty()) {
        return;
    }
    std::string body;
    for (const auto& item : sequence.equipment) {
        body += valueCell(item->Category()) + "|" + valueCell(item->Model()) + "|" +
                valueCell(item->SerialNumber()) + "|" + valueCell(item->FirmwareVersion()) + ";";
    }
    printTable(report, "<+2400|<+3600|<+2400|<+2400;",
               "Equipment|Model|Serial number|Firmware version;", body);
}

// The text without the places it names (" (line 12, column 9)", " (line 3, column 9 and line
// 7, column 9)").
std::string withoutPlaces(const std::string& text) {
    static const std::regex kPlace(
        R"( ?\(line [0-9]+, column [0-9]+(( and|,) line [0-9]+, column [0-9]+)*\))");
    return std::regex_replace(text, kPlace, "");
}

// Why an element of the results reads "not evaluated": the cause the run told of it (a test
// that ended early, limits under a standard the run did not select), then what its result
// keeps where that adds to it (results written before keep only the one or the other).
std::string whyNotEvaluated(const host::ITestElement& element, const host::RunRecord& run) {
    // A test the run told ended early is not complete for that cause, told with it.
    const std::string kept =
        run.endedEarly.contains(element.ID()) && !notEvaluatedWhy(element).empty()
            ? whyBesideNotComplete(verdictOf(element))
            : notEvaluatedWhy(element);
    const auto told = run.notEvaluated.find(element.ID());
    if (told == run.notEvaluated.end() || holdsElement(element, run.stoppedIn) ||
        verdictOf(element).status != host::kStatusNotEvaluated) {
        return kept;
    }
    const std::string& said = told->second;
    // The run names places in its template, the result read back in the results file: the
    // same cause is said once.
    const std::string saidCause = withoutPlaces(said);
    const std::string keptCause = withoutPlaces(kept);
    return kept.empty() || saidCause.find(keptCause) != std::string::npos ? said
           : keptCause.find(saidCause) != std::string::npos               ? kept
                                                                          : said + "; " + kept;
}

// Per element a bold heading (test ID, name, result unless a template's; a test judged on fewer
// exposures than configured adds the count and why, as the run's summary did), then what it
// prints itself; a group's heading is followed by its children's, indented, each with what
// that child prints.
void printElements(host::report::PdfReport& pdf, const std::shared_ptr<host::IReport>& report,
                   const std::vector<std::shared_ptr<host::ITestElement>>& elements,
                   const std::string& indent, const host::RunRecord* run = nullptr) {
    const bool results = run != nullptr;
    for (const auto& element : elements) {
        resetReportSettings(pdf);
        std::string title = elementTitle(*element);
        if (results) {
            title += ": " + automation::clipped(outcomeText(*element, *run));
            if (const auto ended = run->endedEarly.find(element->ID());
                ended != run->endedEarly.end()) {
                title += " (" + automation::clipped(ended->second) + ")";
            }
        }
        printTable(
            pdf, "<+2400|<+8400;", "",
            cell(indent + std::to_string(element->TestID()), true) + "|" + cell(title, true) + ";");
        // Not evaluated: why, under the heading, so it is never read as a pass. A test that
        // failed with rows left unjudged says which and why, as their "not judged" marks ask;
        // one passed with notes on how it was judged (limits that judged nothing beside those
        // that judged it, the kVp error the exposure passed on) says them.
        if (results) {
            std::string said;
            if (const std::string why = whyNotEvaluated(*element, *run); !why.empty()) {
                said = "Not evaluated: " + why;
            } else if (const JudgedNote note = judgedNote(*element); !note.why.empty()) {
                said = (note.rowsUnjudged ? "Rows not judged: " : "How it was judged: ") + note.why;
            }
            std::string body =
                said.empty() ? ""
                             : "|" + cell(automation::clipped(said, kMostReasonCharacters)) + ";";
            // What a person wrote beside the test's own status stands under it, as written.
            if (const std::string written = verdictOf(*element).written; !written.empty()) {
                body +=
                    "|" + cell("Written beside its status: " + automation::quoted(written)) + ";";
            }
            if (!body.empty()) {
                printTable(pdf, "<+2400|<+8400;", "", body);
            }
        }
        if (const auto container = std::dynamic_pointer_cast<host::ITestContainer>(element)) {
            printElements(pdf, report, container->NewEnum(), indent + "    ", run);
        } else {
            element->PrintReport(report, pdf.Options());
        }
    }
}

// A template's report: its title, so that nobody takes it for a run's, its file, then per
// element the heading and what it prints (its configuration; it has no result, so no rows for
// limits to stand beside).
void printTemplate(host::report::PdfReport& pdf, const std::shared_ptr<host::IReport>& report,
                   const std::string& path, const host::Sequence& sequence) {
    resetReportSettings(pdf);
    pdf.FontSize(12);
    printTable(pdf, "<+;", "", cell(pdf.Title(), true) + ";");
    resetReportSettings(pdf);
    printTable(pdf, "<+2400|<+8400;", "",
               "Template|" + cell(std::filesystem::path(path).filename().string()) + ";");
    printElements(pdf, report, sequence.elements, "");
}

// The exit code of results as their run's record gives it (its causes, then an abort, then a
// failed test), the report's own problems (what it passed over, left out or judged again)
// counted among the causes; what the record gives is named on err.
int recordedExitCode(const HeldSequence& held, bool problems, std::ostream& err) {
    const host::Sequence& sequence = held.sequence;
    std::vector<std::string> causes = recordedCauses(sequence);
    if (held.notSaved) {
        causes.insert(causes.begin(), kNotSavedCause);
    }
    const int code =
        exitCodeOf(problems || !causes.empty(), sequence.run.outcome == host::RunOutcome::aborted,
                   anyFailed(sequence.elements));
    std::string why = code == kExitAborted       ? "aborted by the operator"
                      : code == kExitTestsFailed ? "a test failed its limits"
                                                 : "";
    for (const auto& cause : causes) {
        why += (why.empty() ? "" : ", ") + cause;
    }
    if (!why.empty()) {
        err << "ovant: the record gives exit code " << code << ", as its run's: " << why << "\n";
    }
    return code;
}

}  // namespace

int report(const Options& options, std::ostream& out, std::ostream& err) {
    refuseOverwriting(options, "--pdf", *options.pdf);
    // Refused before any work; what stands there now is what the save may replace.
    const platform::OutputCheck seen = requireSavable(*options.pdf, "the report");
    host::PlugInHost plugIns;
    const std::size_t plugInsPassedOver = loadPlugIns(plugIns, options, true, &err);
    const bool isTemplate = documentRoot(options.operand) == host::kTemplateRoot;
    const auto held =
        loadDocument(options.operand, isTemplate ? host::kTemplateRoot : host::kResultsRoot, err);
    const host::Sequence& sequence = held->sequence;
    // The PDF is saved by the results' rule when closed: a failed report leaves an earlier
    // file as it was, and one another program wrote meanwhile is kept, the PDF beside it.
    const std::filesystem::path target = *options.pdf;
    platform::AtomicSaveOptions save;
    save.seen = seen;
    save.beside = namesBeside(options, target);
    std::filesystem::path savedTo;
    std::int32_t pages = 0;
    try {
        host::report::ReportSettings settings;
        settings.title = isTemplate ? "Test configuration" : "Test results";
        settings.subTitle = std::filesystem::path(options.operand).filename().string();
        settings.options = options.reportOptions;
        settings.kind = host::kResultsReportKind;
        const auto pdf = std::make_shared<host::report::PdfReport>(target, host::languageService(),
                                                                   settings, save);
        if (isTemplate) {
            printTemplate(*pdf, pdf, options.operand, sequence);
        } else {
            printRunRecord(*pdf, sequence, *held);
            printElements(*pdf, pdf, sequence.elements, "", &sequence.run);
        }
        pages = pdf->PageNumber();
        pdf->Close();
        savedTo = pdf->SavedTo();
        tellNotKept(savedTo.string(), pdf->NotKept(), err);
    } catch (const automation::Error& error) {
        throw CommandError("cannot write the report " + target.string() + ": " +
                           describeNamedFile(error));
    }
    const bool displaced = savedTo != target;
    if (displaced) {
        err << "ovant: " << target.string() << " "
            << whyNotReplaced(seen, "while the report was made")
            << " and was not replaced; the report is saved to " << savedTo.string() << "\n";
    }
    out << "report of " << counted(countTests(sequence.elements), "test", "tests") << " written to "
        << automation::printable(savedTo.string()) << " ("
        << counted(static_cast<std::size_t>(pages), "page", "pages") << ")\n";
    const bool leftOut = reportLeftOut(*held, options.operand,
                                       "the report names what was left out in its run record", err);
    const bool passedOver = tellPassedOver(plugInsPassedOver, *held, options.operand,
                                           "the report shows what was read", err);
    const bool judgedAgain = tellJudgedAgain(*held, options.operand, err);
    const bool problems = leftOut || passedOver || judgedAgain || displaced;
    if (isTemplate) {
        return problems ? kExitFailed : kExitOK;
    }
    return recordedExitCode(*held, problems, err);
}

}  // namespace ovant

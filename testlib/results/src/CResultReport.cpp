// The printed result: one table of every stored exposure's rows, the calculations with the
// last exposure, and the waveforms as charts. The header's first limit column is limit 0 (the
// high limit), as in every row.
#include <algorithm>
#include <vector>

#include <automation/error.h>
#include <automation/numbers.h>
#include <automation/strings.h>
#include <host/IReport.h>
#include <host/LanguageService.h>

#include "testlib/CLimitData.h"
#include "testlib/CMeasurement.h"
#include "testlib/CResultCommon.h"

namespace testlib {

struct CResultCommon::PrintState {
    std::shared_ptr<host::IReport> report;
    std::string format;
    std::string header;  // the header row; the label or row follows it
    automation::Array<std::string> selection;
    bool selectionInForce = false;
    std::int32_t flagIndex = 1;
    std::vector<std::size_t> omitted;
    std::int32_t page = 0;
    bool headerPrinted = false;

    void table(const std::string& headerText, const std::string& body) {
        std::string f = format;
        std::string h = headerText;
        std::string b = body;
        report->PrintTable(f, h, b, 0, 0, 0);
    }
    bool pageChanged() const { return report->PageNumber() != page; }
    // The current selection flag; a flag beyond the comment's parts counts as on.
    bool flagOn() const {
        if (!selectionInForce || flagIndex > selection.UBound()) {
            return true;
        }
        double value = 0;
        automation::skipOnError([&] { value = automation::Val(selection(flagIndex)); });
        return value > 0;
    }
    bool currentPartEmpty() const {
        return flagIndex <= selection.UBound() && selection(flagIndex).empty();
    }
    void advance() {
        if (selectionInForce) {
            ++flagIndex;
        }
    }
    void prepare() {
        report->FontSize(7);
        report->Indent(0);
        report->TableBorder(1);
    }
    // A label: withoutHeader is the text printed when the header stands already, atTop the
    // text printed under a new header.
    void label(const std::string& atTop, const std::string& withoutHeader) {
        prepare();
        const std::int32_t y = report->CurrentY();
        table("", ";");
        table("", ";");
        if (pageChanged()) {
            report->CurrentY(report->PageTop(1) + 35);
            table("", ";");
            table(header, atTop);
            page = report->PageNumber();
            headerPrinted = true;
            return;
        }
        report->CurrentY(y);
        if (!headerPrinted) {
            table(header, atTop);
            page = report->PageNumber();
            headerPrinted = true;
        } else {
            table("", withoutHeader);
        }
    }
    void row(const std::string& text) {
        prepare();
        const std::int32_t y = report->CurrentY();
        table("", ";");
        if (pageChanged()) {
            report->CurrentY(report->PageTop(1) + 35);
            table("", ";");
            table(header, text);
            page = report->PageNumber();
            headerPrinted = true;
            return;
        }
        report->CurrentY(y);
        table("", text);
    }
};

bool CResultCommon::waveformHasValues(const std::vector<std::shared_ptr<IWaveform>>& list,
                                      std::size_t i) const {
    return i < list.size() && list[i] && list[i]->ValueCount() > 0;
}

bool CResultCommon::CheckReportRow(const std::string& key, bool& calculationStart,
                                   std::int32_t mode, std::uint8_t n) const {
    if (mode == 1) {
        const bool beforeLast = n < storedCount_;
        switch (testID_) {
            case 100:
                return beforeLast && automation::UCase(automation::Left(key, 2)) == "ER" &&
                       key != "ER mA" && key != "ER mAs" && key != "ER mAsPulse" &&
                       key != "ER DosemAs";
            case 900:
            case 1100:
                return beforeLast && automation::Left(key, 2) == "ER";
            case 200:
            case 300:
                return (key == "ER Adjacent" || key == "ER Non Adjacent") && n == 1;
            case 700:
                return key == "Phantom Thickness" || key == "Mode";
            default:
                return false;
        }
    }
    std::string first;
    if (testID_ == 100) {
        if (detector_ == 1 || detector_ == 4) {
            first = "ER Avg kVp Avg";
        } else if (detector_ == 2) {
            first = "ER Avg mA";
        } else if (detector_ == 3 || detector_ == 5) {
            first = tvMode_ != 0 ? "ER Avg Exposure Rate" : "ER Avg Exposure";
        }
    } else if (testID_ == 1100) {
        if (detector_ == 1 || detector_ == 4) {
            first = "ER Energy Corrected Mean Values";
        } else if ((detector_ == 3 || detector_ == 5) && tvMode_ == 0) {
            first = "ER Standard Deviations";
        }
    }
    if (!first.empty() && key == first) {
        calculationStart = true;
    }
    return false;
}

void CResultCommon::PrintReport(const std::shared_ptr<host::IReport>& report,
                                const automation::ObjectPtr&) {
    if (!report) {
        return;
    }
    PrintState state;
    state.report = report;
    // The header and the column format.
    automation::skipOnError([&] {
        const auto t = [&](const char* key) { return report->GetText("Halvex", key, {}); };
        const std::int32_t w = report->PageWidth(10);
        const std::int32_t a = (w - 3360) / 6 - 50;
        const bool limits = (report->Options() & 2) != 0 && ReportStandards().size() >= 2;
        std::string header = "|{\\i\\b " + t("312::Result:") + "}|{\\i\\b }|{\\i\\b " +
                             t("231::Value") + "}|{\\i\\b " + t("234::Unit") + "}";
        if (limits) {
            header += "|{\\i\\b " + t("232::High limit") + "}|{\\i\\b " + t("233::Low limit") +
                      "}|{\\i\\b " + t("22322::Standard") + "}";
        }
        state.header = header + ";";
        std::string format = "<+560|<2440";
        for (const std::int32_t width : {a - 1000, a + 200, a - 100, a - 50, a, a + 500}) {
            format += "|>+" + std::to_string(width);
        }
        state.format = format + "|<+!554|<+560;";
    });
    automation::skipOnError([&] {
        const std::string plain = host::languageService().ToPlainText(comment_, true);
        state.selection = automation::Split(plain, "!");
        state.selectionInForce = state.selection.UBound() >= 1;
    });
    if (storedCount_ == 0) {
        return;
    }
    const std::int32_t options = report->Options();
    const bool failedOnly = (options & 16) != 0;
    const bool waveforms = report->ReportKind() == 3 && (options & 8) != 0;
    state.table("", ";");
    state.page = report->PageNumber();
    bool labelShownForWaveforms = false;

    const auto printWaveforms = [&](std::size_t index) {
        if (!waveforms ||
            !(waveformHasValues(kvWaves_, index) || waveformHasValues(maWaves_, index))) {
            return;
        }
        if (std::find(state.omitted.begin(), state.omitted.end(), index) != state.omitted.end()) {
            return;
        }
        automation::skipOnError([&] {
            if (waveformHasValues(kvWaves_, index)) {
                kvWaves_[index]->WaveformType(1);
                kvWaves_[index]->PrintReport(report);
            }
            if (waveformHasValues(maWaves_, index)) {
                maWaves_[index]->WaveformType(3);
                maWaves_[index]->PrintReport(report);
            }
        });
        if (report->PageNumber() != state.page) {
            state.page = report->PageNumber();
            state.headerPrinted = false;
        }
    };
    const char* firstCalculated = testID_ == 100    ? "ER Avg kVp Avg"
                                  : testID_ == 900  ? "ER Half Mean kVp"
                                  : testID_ == 1100 ? "ER Energy Corrected Mean Values"
                                                    : nullptr;
    const bool grouped = testID_ == 100 || testID_ == 900 || testID_ == 1100;

    std::uint8_t n = 1;
    for (std::size_t index = 0; index < snapshots_.size(); ++index, ++n) {
        const auto snapshot = snapshots_[index];
        if (!snapshot) {
            continue;
        }
        // The exposure's label.
        std::string label;
        const std::string labelText =
            "|" + report->GetText("Halvex", "22847::Exposure ", {}) + std::to_string(n) + ";";
        if (!failedOnly) {
            label = labelText;
        } else if (waveforms &&
                   (waveformHasValues(kvWaves_, index) || waveformHasValues(maWaves_, index))) {
            label = labelText;
            labelShownForWaveforms = true;
        } else {
            for (const auto& row : *snapshot) {
                if (firstCalculated && row->Key() == firstCalculated) {
                    break;
                }
                if (row->Status() == 2) {
                    label = labelText;
                    break;
                }
            }
        }
        if (state.selectionInForce) {
            if (!label.empty() && !state.flagOn()) {
                label.clear();
                state.omitted.push_back(index);
            }
            state.advance();
        }
        if (!label.empty()) {
            state.label(label, ";" + label);
        }
        for (const auto& row : *snapshot) {
            const std::string key = row->Key();
            bool start = false;
            if (key == "Import Waveform" || CheckReportRow(key, start, 1, n)) {
                continue;
            }
            if (testID_ == 100 || testID_ == 1100) {
                CheckReportRow(key, start, 3, 0);
            } else if (testID_ == 900) {
                start = key == "ER Half Mean kVp";
            }
            if (n == storedCount_ && start) {
                printWaveforms(index);
                std::string calculations;
                const std::string title =
                    "|" + report->GetText("Halvex", "23011::Calculations", {}) + ";";
                bool withGap = true;
                if (!failedOnly) {
                    calculations = title;
                } else {
                    bool from = false;
                    for (const auto& r : *snapshot) {
                        const std::string k = r->Key();
                        from = from || (testID_ == 100 && automation::Left(k, 5) == "ER kV") ||
                               (testID_ == 900 && (k == "ER Percentage Error" || k == "ER CV")) ||
                               (testID_ == 1100 && (k == "ER Coefficient of Variation Exposure" ||
                                                    k == "ER Coefficient of Variation mAs" ||
                                                    k == "ER Computed Average Glandular Dose"));
                        if (from && r->Status() == 2) {
                            calculations = title;
                            break;
                        }
                    }
                    withGap = labelShownForWaveforms;
                }
                if (state.selectionInForce) {
                    if (!(state.flagOn() || state.currentPartEmpty())) {
                        calculations.clear();
                    }
                    state.advance();
                }
                if (!calculations.empty()) {
                    state.label(calculations, withGap ? ";" + calculations : calculations);
                }
            }
            std::string text;
            if (!state.selectionInForce || state.flagOn()) {
                text = row->GetReportRow(report);
            }
            state.advance();
            if (!text.empty()) {
                state.row(text);
            }
        }
        if (!(grouped && n == storedCount_)) {
            printWaveforms(index);
        }
    }
}

}  // namespace testlib

/*
 * Shows a result's kV or mA curve in a graph, with a popup menu for style, grid, exposure and
 * kind, and check boxes that set whether a waveform goes into the report. The constructor builds
 * the controls; Initialize takes the result, chooses kind and exposure, and ends in layout. Curves
 * reach the graph through ShowWaveform, which also sets the boxes. The methods are tied together
 * by the result's WaveformType, which decides the kind of the exposure fetched next, by the ticked
 * exposure item, and by the boxes' tags, which tell whether a box is in use.
 */
#include "testlib/XDischargeWaveform.h"

#include <automation/error.h>
#include <automation/numbers.h>
#include <automation/strings.h>
#include <forms/Form.h>
#include <forms/SystemColors.h>
#include <host/IResultData.h>
#include <host/LanguageService.h>

#include "testlib/WaveformIndex.h"

namespace testlib {

namespace {

constexpr std::uint8_t kKiloVolt = 1;
constexpr std::uint8_t kMilliampere = 3;
// The constructor makes this many exposure items; Initialize loads further ones when a result has
// more, and the destructor unloads just those.
constexpr std::size_t kDesignExposureItems = 10;

// Graph members that only this view gives a meaning to.
constexpr std::int32_t kDataPoints = 40;
constexpr std::int32_t kFullScreenAllowed = 18;
constexpr std::int32_t kLabelEvery = 142;

std::string text(const std::string& key) {
    return host::languageService().GetText("Halvex", key);
}

std::string exposureCaption(std::int32_t n) {
    return text("23003::Exposure #") + std::to_string(n);
}

// A tag of "1" means the box is in use for this result. It is kept apart from Visible and from the
// tick, and a tag that cannot be read counts as not in use.
bool marked(const forms::CheckBox& box) {
    bool inUse = false;
    automation::skipOnError([&] { inUse = automation::Val(automation::CStr(box.Tag())) == 1; });
    return inUse;
}

void mark(forms::CheckBox& box, bool inUse) {
    box.Tag(automation::Variant(std::string(inUse ? "1" : "0")));
}

void check(forms::CheckBox& box, bool checked) {
    box.Value(checked ? forms::checkChecked : forms::checkUnchecked);
}

}  // namespace

XDischargeWaveform::XDischargeWaveform() : UserControl("XDischargeWaveform", 4800, 3600) {
    lblTitle = add<forms::Label>("lblTitle");
    lblTitle->Caption("22301::KV Waveform");
    lblTitle->FontName("Arial Black");
    lblTitle->FontSize(14.25);
    lblTitle->FontBold(true);
    lblTitle->Move(0, 0, 4800, 375);
    pegGraph = add<forms::GraphControl>("pegGraph");
    chkPrintOnReport = add<forms::CheckBox>("chkPrintOnReport");
    chkPrintOnReport->Caption("22302::Print on report");
    chkPrintOnReport->Move(120, 3000, 3000, 255);
    chkmAsPrint = add<forms::CheckBox>("chkmAsPrint");
    chkmAsPrint->Caption("00000::Print mA on report");
    chkmAsPrint->Move(3240, 3000, 3000, 255);
    lblComment = add<forms::Label>("lblComment");
    lblComment->Caption("22303::Comment");
    lblComment->FontName("Arial");
    lblComment->FontSize(9.75);
    lblComment->FontBold(true);
    lblComment->Move(120, 2760, 1545, 240);
    txtComment = add<forms::TextBox>("txtComment");
    txtComment->Move(120, 3000, 4680, 615);

    mnuStdList = menu("mnuStdList", "", nullptr);
    // The root stays hidden; its items appear when openMenu pops it up.
    mnuStdList->Visible(false);
    mnuCaption = menu("mnuCaption", "Wave settings", mnuStdList.get());
    mnuLine1 = menu("mnuLine1", "-", mnuStdList.get());
    // The empty first caption fills index 0, so the usable items start at 1 and their index is the
    // number the choose methods get. The fillers are hidden further down.
    for (const char* caption : {"", "Line", "Bar", "Area"}) {
        mnuStandard.push_back(menu("mnuStandard", caption, mnuStdList.get(),
                                   static_cast<std::int32_t>(mnuStandard.size())));
    }
    mnuLine2 = menu("mnuLine2", "-", mnuStdList.get());
    for (const char* caption : {"", "Grid X and Y", "Y grid only", "X grid only", "No grid"}) {
        mnuGrid.push_back(
            menu("mnuGrid", caption, mnuStdList.get(), static_cast<std::int32_t>(mnuGrid.size())));
    }
    mnuLine3 = menu("mnuLine3", "-", mnuStdList.get());
    for (const char* caption : {"", "Full screen mode"}) {
        mnuScreen.push_back(menu("mnuScreen", caption, mnuStdList.get(),
                                 static_cast<std::int32_t>(mnuScreen.size())));
    }
    mnuLine4 = menu("mnuLine4", "-", mnuStdList.get());
    mnuExp = menu("mnuExp", "", mnuStdList.get());
    mnuExpo = menu("mnuExpo", "Exposure", mnuStdList.get());
    // A null at index 0 lets exposure n sit at mnuExposure[n]. Loops over this list have to start
    // at 1, or they would dereference the null.
    mnuExposure.push_back(nullptr);
    for (std::size_t n = 1; n <= kDesignExposureItems; ++n) {
        mnuExposure.push_back(menu("mnuExposure", "Exposure #" + std::to_string(n), mnuExpo.get(),
                                   static_cast<std::int32_t>(n)));
        mnuExposure.back()->Visible(n == 1);
    }
    mnuLine5 = menu("mnuLine5", "-", mnuStdList.get());
    mnuWFS = menu("mnuWFS", "Waveform Selection", mnuStdList.get());
    mnuKV = menu("mnuKV", "KV", mnuWFS.get());
    mnumA = menu("mnumA", "mA", mnuWFS.get());
    for (const auto& hidden : {mnuStandard[0], mnuGrid[0], mnuScreen[0], mnuExp}) {
        hidden->Visible(false);
    }
    // These ticks match the starting state: lastStyle_ at 0 is read by chooseSetting as item 1,
    // and Initialize decides between kV and mA by the tick of mnuKV.
    mnuStandard[1]->Checked(true);
    mnuKV->Checked(true);
    mnuLine4->Visible(false);
    mnuExpo->Visible(false);
    mnuWFS->Visible(false);

    for (std::size_t i = 1; i < mnuStandard.size(); ++i) {
        // The index is captured by value, since the loop variable is gone when the click comes.
        mnuStandard[i]->Click.connect([this, i] { chooseStyle(i); });
    }
    for (std::size_t i = 1; i < mnuGrid.size(); ++i) {
        mnuGrid[i]->Click.connect([this, i] { chooseGrid(i); });
    }
    mnuScreen[1]->Click.connect([this] { chooseScreen(1); });
    for (std::size_t n = 1; n < mnuExposure.size(); ++n) {
        mnuExposure[n]->Click.connect([this, n] { chooseExposure(n); });
    }
    mnuKV->Click.connect([this] { chooseKind(kKiloVolt); });
    mnumA->Click.connect([this] { chooseKind(kMilliampere); });
    chkPrintOnReport->Click.connect([this] { printBoxChanged(false); });
    chkmAsPrint->Click.connect([this] { printBoxChanged(true); });
    // The menu opens on the release of the right button.
    pegGraph->MouseUp.connect(
        [this](std::int16_t button, std::int16_t, float x, float y) { openMenu(button, x, y); });
    Resize.connect([this] { layout(); });

    // The graph's fixed settings, the axis texts of a kV waveform and four zero points.
    automation::ResumeNext next;
    // The settings run as separate steps, so one that the graph refuses does not keep the later
    // ones from being made.
    next([&] {
        for (std::int32_t id : {19, 16, 217}) {
            graph(id, automation::Variant(false));
        }
    });
    next([&] { graph(forms::graph::kMainTitle, automation::Variant(std::string())); });
    next([&] { graph(forms::graph::kSubTitle, automation::Variant(std::string())); });
    next([&] { graph(forms::graph::kXAxisLabel, automation::Variant(text("22329::Time [sec]"))); });
    next([&] { graph(forms::graph::kYAxisLabel, automation::Variant(text("22330::kVp [KV]"))); });
    next([&] { graph(forms::graph::kPlottingMethod, automation::Variant(std::int32_t{0})); });
    next([&] { graph(21, automation::Variant(std::int32_t{0})); });
    next([&] { graph(218, automation::Variant(1.3)); });
    next([&] { graph(forms::graph::kGridLines, automation::Variant(std::int32_t{0})); });
    // Matches the kGridLines value 0 set just above, since chooseGrid maps item n to n - 1.
    mnuGrid[1]->Checked(true);
    next([&] { pegGraph->Move(0, pegGraph->Top(), pegGraph->Width(), 2475); });
    next([&] { graph(3, automation::Variant(true)); });
    next([&] { graph(13, automation::Variant(std::int32_t{1})); });
    next([&] { graph(58, automation::Variant(std::int32_t{1})); });
    next([&] {
        graph(forms::graph::kSeriesColors, automation::Variant(std::int32_t{0xFFFFFF}), {0});
    });
    next([&] { graph(51, automation::Variant(std::int32_t{2})); });
    next([&] { graph(100, automation::Variant(std::string("00"))); });
    next([&] { graph(91, automation::Variant(std::int32_t{5})); });
    next([&] {
        for (std::int32_t p = 0; p < 4; ++p) {
            graph(forms::graph::kYData, automation::Variant(0.0F), {0, p});
        }
    });
    next([&] { graph(forms::graph::kAction, automation::Variant(std::int16_t{0})); });

    // Both print boxes start hidden and out of use; Initialize turns on those that fit the
    // detector.
    chkPrintOnReport->Visible(false);
    chkmAsPrint->Visible(false);
    mark(*chkPrintOnReport, false);
    mark(*chkmAsPrint, false);
    // Comes after all controls have been added, so that the whole list with its "number::text"
    // captions is there to translate.
    next([&] { host::languageService().TranslateControls("Halvex", Controls()); });
}

XDischargeWaveform::~XDischargeWaveform() {
    // The limit is 11: ten built items and the null at index 0. With 12 exposures the size is 13,
    // so items 12 and 11 are unloaded, last one first. The entry is popped even when unloading
    // fails, or the loop would not end.
    while (mnuExposure.size() > kDesignExposureItems + 1) {
        automation::skipOnError([&] {
            unloadElement("mnuExposure", static_cast<std::int32_t>(mnuExposure.size() - 1));
        });
        mnuExposure.pop_back();
    }
}

std::shared_ptr<forms::Menu> XDischargeWaveform::menu(const std::string& name,
                                                      const std::string& caption,
                                                      forms::Menu* parent, std::int32_t index) {
    auto item = add<forms::Menu>(name, nullptr, index);
    item->Caption(caption);
    if (parent != nullptr) {
        item->ParentMenu(parent);
    }
    return item;
}

// Reads a graph property; the overload that takes a Variant writes one. The indices pick an
// element, such as {0, p} for point p of the first series.
automation::Variant XDischargeWaveform::graph(std::int32_t dispid,
                                              std::vector<std::int32_t> indices) const {
    return pegGraph->property(dispid, indices);
}

void XDischargeWaveform::graph(std::int32_t dispid, const automation::Variant& value,
                               std::vector<std::int32_t> indices) {
    pegGraph->property(dispid, value, indices);
}

// Leaves the result's WaveformType at the kind asked for. Code that fetches from result_ directly
// afterwards has to set the type it needs first, as chooseExposure and chooseKind do.
std::shared_ptr<IWaveform> XDischargeWaveform::exposureWaveform(std::uint8_t type, std::int32_t n) {
    // The number is passed on as one byte, so 256 would turn into 0 and fetch a different
    // exposure; out of range gives null instead.
    if (!result_ || n < 0 || n > 255) {
        return nullptr;
    }
    result_->WaveformType(type);
    return result_->ExposureWaveform(static_cast<std::uint8_t>(n));
}

// Runs as a chain of guarded steps: detector, waveform, kind menu, exposure items, comment. A
// failing step is skipped and sets index to 0, so the later ones fall back to the current waveform
// and the last exposure.
void XDischargeWaveform::Initialize(const automation::Variant& data) {
    mnuKV->Checked(true);
    mnumA->Checked(false);
    std::int32_t index = WaveformIndexSetting();
    // A failing step from here on opens no particular exposure.
    const auto step = [&](auto&& body) {
        if (!automation::skipOnError(body)) {
            index = 0;
        }
    };
    dialog_ = true;
    milliampereFallback_ = false;
    step([&] {
        // Data that is no object, or one without waveforms, leaves result_ null; the waveform part
        // is then skipped, but the comment is still tried.
        result_ = data.isObject() ? std::dynamic_pointer_cast<IResultWaveforms>(data.toObject())
                                  : nullptr;
    });
    if (result_) {
        step([&] { exposureCount_ = result_->WaveformExposureCount(); });
        // An index outside the result's exposures becomes 0, which stands for the current
        // waveform. With 3 exposures, a setting of 5 therefore shows the current one.
        if (index < 0 || index > 255 || index > exposureCount_) {
            index = 0;
        }
        step([&] {
            // Decides which boxes are in use: kV alone for 1, mA alone for 2 and 5, both for 4.
            // Other detectors leave the boxes as they are.
            switch (result_->DetectorName()) {
                case 1:
                    chkPrintOnReport->Visible(true);
                    mark(*chkPrintOnReport, true);
                    chkmAsPrint->Visible(false);
                    mark(*chkmAsPrint, false);
                    break;
                case 2:
                case 5:
                    chkPrintOnReport->Visible(false);
                    mark(*chkPrintOnReport, false);
                    chkmAsPrint->Visible(true);
                    mark(*chkmAsPrint, true);
                    // The mA box stands alone here, so it takes the place of the kV box.
                    chkmAsPrint->Move(chkPrintOnReport->Left(), chkPrintOnReport->Top());
                    // The ticks also steer the next step, which looks at mnuKV to choose the kind
                    // to show.
                    mnumA->Checked(true);
                    mnuKV->Checked(false);
                    showMilliampereTitles();
                    break;
                case 4:
                    chkPrintOnReport->Visible(true);
                    mark(*chkPrintOnReport, true);
                    chkPrintOnReport->Caption(text("25625::Print KV on report"));
                    chkmAsPrint->Visible(true);
                    mark(*chkmAsPrint, true);
                    chkmAsPrint->Caption(text("25624::Print mA on report"));
                    break;
                default:
                    break;
            }
        });
        step([&] {
            if (!result_->CurrentWaveform()) {
                hasWaveform_ = false;
                return;
            }
            if (mnuKV->Checked()) {
                const auto kiloVolt = exposureWaveform(kKiloVolt, index);
                // Only a kV waveform that exists but has no samples causes the switch; a missing
                // one does not.
                if (kiloVolt && kiloVolt->ValueCount() == 0) {
                    // No kV samples: the mA waveform stands in, and the one box prints it.
                    milliampereFallback_ = true;
                    // Needed because exposureWaveform has just set the type to kV, and the fetch
                    // below would otherwise return the empty kV curve.
                    result_->WaveformType(kMilliampere);
                    chkmAsPrint->Visible(false);
                    mark(*chkmAsPrint, false);
                    mnuWFS->Visible(false);
                    chkPrintOnReport->Caption(text("25624::Print mA on report"));
                    showMilliampereTitles();
                }
            } else {
                result_->WaveformType(kMilliampere);
            }
            if (index != 0) {
                ShowWaveform(result_->ExposureWaveform(static_cast<std::uint8_t>(index)), true,
                             index);
            } else {
                // Exposure 0 leaves it to ShowWaveform to find the ticked item. On a first call no
                // item is ticked yet, so the boxes take their state from the shown waveform.
                ShowWaveform(result_->CurrentWaveform(), true, 0);
            }
            hasWaveform_ = true;
        });
        step([&] {
            const auto present = [&](std::uint8_t type) {
                const auto w = exposureWaveform(type, index);
                return w && w->ValueCount() > 0;
            };
            const bool kiloVolt = present(kKiloVolt);
            const bool milliampere = present(kMilliampere);
            // The choice between kV and mA is offered only when both have samples for this
            // exposure.
            mnuWFS->Visible(kiloVolt && milliampere);
        });
    }
    step([&] {
        // The graph has the last word: if it holds no points, the view counts as having no
        // waveform, whatever the result reported.
        if (automation::CLng(graph(kDataPoints)) <= 0) {
            hasWaveform_ = false;
        }
    });
    step([&] {
        for (std::int32_t n = static_cast<std::int32_t>(kDesignExposureItems) + 1;
             n <= exposureCount_; ++n) {
            // Items left from an earlier call are kept, which also avoids connecting their click a
            // second time. For 12 exposures a first call loads items 11 and 12.
            if (static_cast<std::size_t>(n) < mnuExposure.size()) {
                continue;
            }
            auto item = loadElement<forms::Menu>("mnuExposure", n);
            item->Caption(exposureCaption(n));
            item->Checked(false);
            item->Click.connect([this, n] { chooseExposure(static_cast<std::size_t>(n)); });
            mnuExposure.push_back(item);
        }
        // Without a particular index the last exposure is ticked and named: with 3 exposures,
        // index 0 gives "Exposure #3" and index 2 gives "Exposure #2".
        const std::int32_t shown = index != 0 ? index : exposureCount_;
        if (shown >= 1 && static_cast<std::size_t>(shown) < mnuExposure.size()) {
            mnuExposure[static_cast<std::size_t>(shown)]->Checked(true);
        }
        // This is more than display: chooseKind reads the exposure number back from the subtitle,
        // so it has to keep the form of exposureCaption.
        graph(forms::graph::kSubTitle, automation::Variant(exposureCaption(shown)));
    });
    // Cleared first, so a missing or failing comment leaves no trace of an earlier result's in the
    // layout.
    hasComment_ = false;
    step([&] {
        const auto comment = data.isObject()
                                 ? std::dynamic_pointer_cast<host::IResultData>(data.toObject())
                                 : nullptr;
        if (!comment) {
            return;
        }
        txtComment->Text(host::languageService().ToPlainText(comment->Comment(), false));
        txtComment->Locked(true);
        txtComment->BackColor(forms::sysButtonFace);
        // Judged by the text after conversion, so a comment that comes out empty gets no room.
        hasComment_ = !txtComment->Text().empty();
    });
    // Comes last because it places and shows the controls by hasWaveform_ and hasComment_, which
    // the steps above settle.
    layout();
}

void XDischargeWaveform::showMilliampereTitles() {
    lblTitle->Caption(text("25626::mA Waveform"));
    graph(forms::graph::kYAxisLabel, automation::Variant(text("22110::mA")));
    graph(forms::graph::kXAxisLabel, automation::Variant(text("25630::Time [msec]")));
}

// Sets both point counts to 0 and puts in placeholder values. chooseExposure recognises an empty
// exposure by this zero data count and then hides the graph.
void XDischargeWaveform::showEmptyGraph() {
    automation::ResumeNext next;
    next([&] { graph(forms::graph::kPoints, automation::Variant(std::int32_t{0})); });
    next([&] { graph(kDataPoints, automation::Variant(std::int32_t{0})); });
    next([&] { graph(15, automation::Variant(std::int32_t{2})); });
    next([&] { graph(98, automation::Variant(std::int32_t{-99999})); });
    next([&] {
        const float placeholder[] = {1, 0, 0, 23};
        for (std::int32_t p = 0; p < 4; ++p) {
            graph(forms::graph::kYData, automation::Variant(placeholder[p]), {0, p});
        }
    });
    next([&] { graph(forms::graph::kAction, automation::Variant(std::int16_t{0})); });
}

// An exposure above 0 names the one whose flags the print boxes take; 0 means the one ticked in
// the menu. The waveform is remembered in shown_ even when null, so the boxes do not go on writing
// to the last one.
void XDischargeWaveform::ShowWaveform(const std::shared_ptr<IWaveform>& waveform, bool dialog,
                                      std::int32_t exposure) {
    shown_ = waveform;
    dialog_ = dialog;
    if (!waveform) {
        // An exposure or kind without a waveform shows an empty graph, not the last curve.
        showEmptyGraph();
        return;
    }
    automation::ResumeNext next;
    std::vector<float> samples;
    next([&] {
        const automation::Variant values = waveform->Values();
        if (values.isArray()) {
            for (const auto& value : values.array()) {
                samples.push_back(value.toSingle());
            }
        }
    });
    // Counts the samples converted: if one fails, those before it are still drawn.
    const auto n = static_cast<std::int32_t>(samples.size());
    if (n > 0) {
        next([&] { graph(forms::graph::kPoints, automation::Variant(n)); });
        next([&] { graph(kDataPoints, automation::Variant(n)); });
        next([&] { graph(15, automation::Variant(std::int32_t{2})); });
        next([&] { graph(98, automation::Variant(std::int32_t{-99999})); });
        next([&] {
            const float r = waveform->Resolution();
            const std::int32_t points = automation::CLng(graph(forms::graph::kPoints));
            // Asks for a label at about every tenth point: 250 points give 25, fewer than ten give
            // 0.
            graph(kLabelEvery, automation::Variant(std::int16_t(points / 10)), {0});
            graph(231, automation::Variant(std::int16_t{1}));
            // Dividing by the resolution turns a point's index into its time, so 0 is kept out: at
            // 1000 samples per unit, point 250 is labelled "0.25". Without a positive resolution
            // the labels are left alone.
            for (std::int32_t i = 0; i < points && r > 0; ++i) {
                const float time = static_cast<float>(i / static_cast<double>(r));
                graph(forms::graph::kPointLabels,
                      automation::Variant(automation::Format(automation::Variant(time), "0.0#")),
                      {i});
            }
            graph(forms::graph::kAction, automation::Variant(std::int16_t{0}));
        });
        // A step of its own, so the curve is still filled in when the labels fail.
        next([&] {
            for (std::int32_t i = 0; i < n; ++i) {
                graph(forms::graph::kYData,
                      automation::Variant(samples[static_cast<std::size_t>(i)]), {0, i});
            }
        });
        next([&] { graph(forms::graph::kAction, automation::Variant(std::int16_t{0})); });
    } else {
        showEmptyGraph();
    }
    next([&] { syncPrintBoxes(exposure > 0 ? exposure : checkedExposure()); });
}

// With no item ticked the answer is one past the last exposure, for example 4 of 3. syncPrintBoxes
// and printBoxChanged test for that by comparing with exposureCount_.
std::int32_t XDischargeWaveform::checkedExposure() const {
    for (std::int32_t n = 1;
         n <= exposureCount_ && static_cast<std::size_t>(n) < mnuExposure.size(); ++n) {
        if (mnuExposure[static_cast<std::size_t>(n)]->Checked()) {
            return n;
        }
    }
    return exposureCount_ + 1;
}

void XDischargeWaveform::syncPrintBoxes(std::int32_t exposure) {
    const auto showFlag = [](forms::CheckBox& box, const std::shared_ptr<IWaveform>& w) {
        // Without a waveform the box keeps its tick.
        if (w) {
            check(box, w->IncludeInReport());
        }
    };
    if (!result_ || milliampereFallback_) {
        showFlag(*chkPrintOnReport, shown_);
        return;
    }
    // Both boxes belong to the same exposure, so the kV and mA flags are fetched separately,
    // whichever curve is shown. Boxes not in use are passed over.
    if (exposure <= exposureCount_) {
        if (marked(*chkPrintOnReport)) {
            showFlag(*chkPrintOnReport, exposureWaveform(kKiloVolt, exposure));
        }
        if (marked(*chkmAsPrint)) {
            showFlag(*chkmAsPrint, exposureWaveform(kMilliampere, exposure));
        }
    } else if (result_->WaveformType() == kKiloVolt) {
        // No exposure is ticked, so the flag comes from the shown waveform and goes to the box of
        // the result's current kind.
        showFlag(*chkPrintOnReport, shown_);
    } else if (result_->WaveformType() == kMilliampere) {
        showFlag(*chkmAsPrint, shown_);
    }
}

void XDischargeWaveform::printBoxChanged(bool milliampere) {
    automation::skipOnError([&] {
        auto& box = milliampere ? *chkmAsPrint : *chkPrintOnReport;
        const bool checked = box.Value() == forms::checkChecked;
        // With no mA box in use, the kV box stands for whatever is shown, which includes the mA
        // curve that replaces an empty kV one.
        if (!milliampere && !marked(*chkmAsPrint)) {
            if (shown_) {
                shown_->IncludeInReport(checked);
            }
            // Leaves only the guarded step; the callback below is still told of the change.
            return;
        }
        const std::int32_t s = checkedExposure();
        // The mA box writes only to a numbered exposure; with none ticked there is nothing to set.
        if (milliampere && s > exposureCount_) {
            return;
        }
        if (auto w = exposureWaveform(milliampere ? kMilliampere : kKiloVolt, s)) {
            w->IncludeInReport(checked);
        }
    });
    // Sent even when the step above failed or found no waveform, and guarded so that an error in
    // the receiver does not reach the click.
    if (callBack_) {
        automation::skipOnError([&] { callBack_->Notify("Change", {}); });
    }
}

void XDischargeWaveform::AddHeader(std::uint8_t exposure, std::uint8_t type) {
    automation::ResumeNext next;
    next(
        [&] { graph(forms::graph::kXAxisLabel, automation::Variant(text("25630::Time [msec]"))); });
    // Every type other than mA is titled as kV.
    const bool milliampere = type == kMilliampere;
    next([&] {
        lblTitle->Caption(text(milliampere ? "25626::mA Waveform" : "22301::KV Waveform"));
    });
    next([&] {
        graph(forms::graph::kYAxisLabel,
              automation::Variant(text(milliampere ? "22110::mA" : "22330::kVp [KV]")));
    });
    next([&] { graph(forms::graph::kSubTitle, automation::Variant(exposureCaption(exposure))); });
}

void XDischargeWaveform::ResetWaveForm() {
    automation::skipOnError([&] {
        graph(forms::graph::kYData, automation::Variant(std::int32_t{0}), {0, -1});
    });
}

void XDischargeWaveform::FullScreenWave() {
    automation::skipOnError([&] {
        graph(forms::graph::kAction,
              automation::Variant(std::int16_t{forms::graph::kActionFullScreen}));
    });
}

void XDischargeWaveform::openMenu(std::int16_t button, float x, float y) {
    if (button != forms::rightButton) {
        return;
    }
    automation::skipOnError([&] {
        // Visibility is settled at each opening, since the number of exposures is known only after
        // Initialize and the constructor showed just the first item.
        mnuLine4->Visible(exposureCount_ > 0);
        mnuExpo->Visible(exposureCount_ > 0);
        for (std::size_t n = 1; n < mnuExposure.size(); ++n) {
            mnuExposure[n]->Visible(n <= exposureCount_);
        }
        // The mouse position is relative to the graph, so the graph's own offset is added to get a
        // position in this control.
        PopupMenu(*mnuStdList, forms::popupRightButton, pegGraph->Left() + x, pegGraph->Top() + y,
                  mnuCaption.get());
    });
}

void XDischargeWaveform::chooseSetting(std::vector<std::shared_ptr<forms::Menu>>& items,
                                       std::size_t& last, std::size_t item, std::int32_t dispid,
                                       std::int32_t value) {
    automation::ResumeNext next;
    // A last of 0 means nothing was chosen yet, when item 1 carries the constructor's tick. A
    // first choice of 3 therefore clears item 1. Clearing before ticking also keeps the tick when
    // the same item is chosen again.
    next([&] { items.at(last == 0 ? 1 : last)->Checked(false); });
    last = item;
    next([&] { graph(dispid, automation::Variant(value)); });
    items.at(item)->Checked(true);
    next([&] { graph(forms::graph::kAction, automation::Variant(std::int16_t{0})); });
}

void XDischargeWaveform::chooseStyle(std::size_t item) {
    // Indexed by menu item, so the first entry is only a filler: Line gives 0, Bar 1 and Area 3.
    static constexpr std::int32_t styles[] = {0, 0, 1, 3};
    chooseSetting(mnuStandard, lastStyle_, item, forms::graph::kPlottingMethod, styles[item]);
}

void XDischargeWaveform::chooseGrid(std::size_t item) {
    // Items 1 to 4 become the values 0 to 3, so "No grid", item 4, sets 3.
    chooseSetting(mnuGrid, lastGrid_, item, forms::graph::kGridLines,
                  static_cast<std::int32_t>(item) - 1);
}

void XDischargeWaveform::chooseScreen(std::size_t item) {
    automation::ResumeNext next;
    next([&] { mnuScreen[lastScreen_ == 0 ? 1 : lastScreen_]->Checked(false); });
    lastScreen_ = item;
    // Full screen is allowed before the action below asks for it.
    next([&] { graph(kFullScreenAllowed, automation::Variant(true)); });
    next([&] {
        graph(forms::graph::kAction,
              automation::Variant(std::int16_t{forms::graph::kActionFullScreen}));
    });
    mnuScreen[item]->Checked(true);
}

void XDischargeWaveform::chooseExposure(std::size_t item) {
    automation::ResumeNext next;
    for (std::size_t n = 1; n < mnuExposure.size() && n <= exposureCount_; ++n) {
        mnuExposure[n]->Checked(false);
    }
    if (result_) {
        // Set anew from the menu tick, because filling the print boxes may have left the result on
        // the other kind.
        result_->WaveformType(mnumA->Checked() ? kMilliampere : kKiloVolt);
    }
    // The tick outlasts this call: checkedExposure uses it later to find the exposure a print box
    // belongs to.
    mnuExposure[item]->Checked(true);
    const auto n = static_cast<std::int32_t>(item);
    next([&] { graph(forms::graph::kSubTitle, automation::Variant(exposureCaption(n))); });
    if (result_) {
        next([&] {
            ShowWaveform(result_->ExposureWaveform(static_cast<std::uint8_t>(n)), true, n);
        });
    }
    hasWaveform_ = true;
    next([&] {
        // A count of 0 is what showEmptyGraph leaves, so choosing an exposure without samples
        // hides the graph and its boxes through layout.
        if (automation::CLng(graph(kDataPoints)) == 0) {
            hasWaveform_ = false;
            layout();
        }
    });
}

void XDischargeWaveform::chooseKind(std::uint8_t type) {
    const bool milliampere = type == kMilliampere;
    mnuKV->Checked(!milliampere);
    mnumA->Checked(milliampere);
    if (!result_) {
        return;
    }
    automation::ResumeNext next;
    // Has to come before the exposure is fetched below, since the type decides which curve the
    // result hands out.
    result_->WaveformType(type);
    next([&] {
        lblTitle->Caption(text(milliampere ? "25626::mA Waveform" : "22301::KV Waveform"));
    });
    next([&] {
        graph(forms::graph::kYAxisLabel,
              automation::Variant(text(milliampere ? "22110::mA" : "22330::kVp [KV]")));
    });
    next([&] {
        // The subtitle holds the exposure on show: taking the caption text out of "Exposure #3"
        // leaves "3". If that cannot be made a byte, the step is skipped and the old curve stays.
        const std::string title = automation::Replace(
            automation::CStr(graph(forms::graph::kSubTitle)), text("23003::Exposure #"), "");
        const std::uint8_t e = automation::CByte(automation::Variant(title));
        // Exposure 0 makes the print boxes follow the ticked menu item.
        ShowWaveform(result_->ExposureWaveform(e), true, 0);
    });
}

// Places the controls from the bottom up when a dialog shows the view: comment, its label, the
// print boxes, then the graph in what remains below the title. With h = 6000, a label of 240 and
// boxes of 255, the comment starts at 5385, the label at 5145 and the boxes at 4770, and the graph
// ends at 4650.
void XDischargeWaveform::layout() {
    automation::ResumeNext next;
    const double w = ScaleWidth();
    const double h = ScaleHeight();
    const double t = lblTitle->Top() + lblTitle->Height() + 45;
    if (dialog_) {
        double graphBottom = h;
        if (hasComment_ && hasWaveform_) {
            next([&] { txtComment->Move(120, h - 615, w - 120, 615); });
            // Uses the text box's new top, so the box has to be moved first.
            next([&] { lblComment->Move(120, txtComment->Top() - lblComment->Height()); });
            graphBottom = lblComment->Top();
        } else if (hasComment_) {
            // Without a waveform the label goes to the top and the comment fills the rest.
            next([&] { lblComment->Move(120, 0); });
            next([&] {
                txtComment->Move(120, lblComment->Height(), w - 120, h - lblComment->Height());
            });
        }
        if (hasWaveform_) {
            // Both boxes are moved even if one is hidden, because the graph's height below is
            // taken from the top of the kV box.
            for (auto* box : {chkPrintOnReport.get(), chkmAsPrint.get()}) {
                next([&] { box->Move(box->Left(), graphBottom - 120 - box->Height()); });
            }
            next([&] { pegGraph->Move(0, t, w, chkPrintOnReport->Top() - 120 - t); });
        }
        txtComment->Visible(hasComment_);
        lblComment->Visible(hasComment_);
        lblTitle->Visible(hasWaveform_);
        chkPrintOnReport->Visible(hasWaveform_);
        pegGraph->Visible(hasWaveform_);
        mark(*chkPrintOnReport, hasWaveform_);
        // The mA box appears only if Initialize marked it for this result, whereas the kV box
        // follows hasWaveform_ alone.
        chkmAsPrint->Visible(hasWaveform_ && marked(*chkmAsPrint));
    } else {
        // Outside a dialog there is no printing choice and no comment: both boxes are hidden and
        // unmarked, and the graph takes all the room under the title.
        chkPrintOnReport->Visible(false);
        mark(*chkPrintOnReport, false);
        chkmAsPrint->Visible(false);
        mark(*chkmAsPrint, false);
        lblComment->Visible(false);
        txtComment->Visible(false);
        next([&] { pegGraph->Move(0, t, w, h - t); });
    }
}

}  // namespace testlib

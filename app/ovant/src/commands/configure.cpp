#include "Commands.h"

#include <forms/Operator.h>
#include <host/DataDocument.h>
#include <host/IConfigData.h>
#include <host/ITestContainer.h>
#include <host/LoadLog.h>

#include "CommandSupport.h"
#include "Counted.h"

namespace ovant {

namespace {

// An element's configuration as it was before its dialog, to be put back when the dialog is
// cut off by the time-out.
class ConfigurationKept {
  public:
    explicit ConfigurationKept(const host::ITestElement& element)
        : configuration_(element.Configuration()), saved_(savedForm()) {}

    // Puts the configuration back when it changed.
    void restore() const {
        if (saved_.empty() || savedForm() == saved_) {
            return;
        }
        host::DataDocument document;
        document.LoadXml(saved_, "the configuration kept");
        configuration_->Load(document.RootElement(), std::make_shared<host::LoadLog>());
    }

  private:
    std::string savedForm() const {
        if (!configuration_) {
            return {};
        }
        const auto document = std::make_shared<host::DataDocument>();
        const auto node = configuration_->Save(document);
        if (!node) {
            return {};
        }
        document->RootElement(node);
        return document->XmlText();
    }

    std::shared_ptr<host::IConfigData> configuration_;
    std::string saved_;
};

// Every element of the template that has a configuration page, in template order, the
// children of groups too (a group has no page of its own). An element whose page cannot be
// asked for is kept, so that configuring it tells why.
void withPages(const std::vector<std::shared_ptr<host::ITestElement>>& elements,
               std::vector<std::shared_ptr<host::ITestElement>>& out) {
    for (const auto& element : elements) {
        if (!element) {
            continue;
        }
        bool page = true;
        try {
            const auto configuration = element->Configuration();
            page = configuration && configuration->HasDialog();
        } catch (const automation::Error&) {
        }
        if (page) {
            out.push_back(element);
        }
        if (const auto group = std::dynamic_pointer_cast<host::ITestContainer>(element)) {
            withPages(group->NewEnum(), out);
        }
    }
}

}  // namespace

int configure(const Options& options, std::ostream& out, std::ostream& err) {
    const auto renderer = makeRenderer(options);
    const auto op = makeOperator(options, err, renderer);
    host::PlugInHost plugIns;
    loadPlugIns(plugIns, options, true, &err);
    const auto held = loadDocument(options.operand, host::kTemplateRoot, err);
    // The template as read: the save replaces it only while no other program wrote it.
    const platform::OutputCheck seen = requireSavable(options.operand, "the template");
    host::Sequence& sequence = held->sequence;
    std::vector<std::shared_ptr<host::ITestElement>> offered;
    withPages(sequence.elements, offered);
    int changed = 0;
    bool timedOut = false;
    {
        const forms::ScopedOperator installed(op);
        // Past the time-out the open windows are closed as by their close box, and the element
        // being configured keeps the configuration it had.
        const WindowsTimeOut timeOut(options.timeoutSeconds, op);
        for (const auto& element : offered) {
            try {
                op->belongTo(testName(*element));
                const ConfigurationKept kept(*element);
                const bool elementChanged = host::configureElement(element);
                if (timeOut.passed()) {
                    timedOut = true;
                    kept.restore();
                    err << "ovant: configuring took longer than " << options.timeoutSeconds
                        << " s; the windows of " << testName(*element)
                        << " were closed and nothing of it is saved\n";
                    break;
                }
                changed += elementChanged ? 1 : 0;
            } catch (const automation::Error& error) {
                throw CommandError("configuring test " + std::to_string(element->TestID()) +
                                   " failed: " + describe(error));
            }
        }
    }
    // Saving a template that lost elements on reading would drop them from the file.
    const bool save = changed > 0 && held->leftOut.empty();
    std::string savedTo = options.operand;
    if (save) {
        platform::AtomicSaveOptions rule;
        rule.seen = seen;
        rule.beside = namesBeside(options, options.operand);
        const auto saved = host::saveSequence(options.operand, host::kTemplateRoot, sequence, 0,
                                              rule, options.operand);
        savedTo = saved.savedTo;
        tellNotKept(savedTo, saved.notKept, err);
    }
    const bool displaced = savedTo != options.operand;
    if (displaced) {
        err << "ovant: " << options.operand << " "
            << whyNotReplaced(seen, "while it was configured")
            << " and was not replaced; the configured template is saved to " << savedTo << "\n";
    }
    if (offered.empty()) {
        out << "no test element of the template has a configuration page\n";
    } else {
        out << changed << " of " << counted(offered.size(), "test element", "test elements")
            << " changed" << (save ? "; " + savedTo + " saved" : std::string{}) << "\n";
    }
    const bool leftOut = reportLeftOut(
        *held, options.operand,
        changed > 0 ? "the template is not saved, so they are not lost from it" : "", err);
    return reportProblems(*op, err) || timedOut || leftOut || displaced ||
                   picturesNotSaved(renderer.get())
               ? kExitFailed
               : kExitOK;
}

}  // namespace ovant

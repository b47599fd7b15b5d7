/*
 * Implements a container element that runs its child elements in order and derives its own status
 * from theirs. Storage, identity and most properties live in a shared host::TestContainerCore; the
 * members forward to it and fall back to a default value or a log entry when a step fails. Perform
 * ties the run together: it ensures a result exists, walks the children by the navigation code
 * each leaves in the run context, then updates the group's status and reports it done. Two
 * run-wide flags and one file-level flag carry a "skipped" or "not applicable" verdict down into
 * nested groups. The group must be owned by a shared_ptr before it is initialized, loaded, copied
 * into or performed, since those paths use shared_from_this.
 */
#include "testlib/CTestGroup.h"

#include <algorithm>
#include <initializer_list>

#include <automation/error.h>
#include <automation/object.h>
#include <host/ErrorReporter.h>
#include <host/HostErrors.h>
#include <host/IDataElement.h>
#include <host/IElementFilter.h>
#include <host/IResultData.h>
#include <host/IRunContext.h>
#include <host/IStandardCollection.h>
#include <host/TestContainerCore.h>

#include "testlib/CLimitData.h"
#include "testlib/CResultTestGroup.h"
#include "testlib/CoreElement.h"
#include "testlib/MMiscUtils.h"

namespace testlib {

namespace {

constexpr const char* kTestGroupSource = "CTestGroup";

// The host errors a member hands on to its caller; every other error is logged and the member
// returns.
void passOnOrLog(std::initializer_list<std::int32_t> passedOn) {
    // Each caller is a catch block, so the error read here is the one that block has just caught.
    const automation::Error error = automation::currentError();
    if (std::find(passedOn.begin(), passedOn.end(), error.number()) != passedOn.end()) {
        host::errorReporter().raiseDescribed("Halvex", error.number(), error.source(), 1,
                                             error.description());
    }
    host::errorReporter().LogError(error, kTestGroupSource);
}

// Members without an error policy of their own skip a failing step and report nothing.
template <typename T, typename Step>
T guardedValue(Step&& step) {
    // Value-initialized, so a failing step yields 0, an empty string, a null pointer or an empty
    // vector. The run loops rely on this: a null child ends them.
    T value{};
    automation::skipOnError([&] { value = step(); });
    return value;
}

// The run-wide remaining-NA and remaining-skipped flags are meaningful only while a group runs
// its children: whatever path ends the run, none is left for an element performed later.
class RemainingFlagsReset {
  public:
    RemainingFlagsReset() = default;
    ~RemainingFlagsReset() {
        // Done in a destructor so that an early return or an exception clears the flags as well as
        // a normal end.
        SetRemainingNA(false);
        SetRemainingSkipped(false);
    }
    RemainingFlagsReset(const RemainingFlagsReset&) = delete;
    RemainingFlagsReset& operator=(const RemainingFlagsReset&) = delete;
};

// True while a trailing pass performs one of its children: a group performed then was reached
// by the pass, and not merely started with a flag someone left behind.
bool performingInTrailingPass = false;

}  // namespace

CTestGroup::CTestGroup() : core_(std::make_shared<host::TestContainerCore>()) {
    core_->Limits(std::make_shared<CLimitData>());
    // The limits learn their owner once the group is shared (ClaimLimits).
}

// After an explicit Terminate the core pointer is already null and nothing is left to do. Errors
// are skipped because an exception must not leave a destructor.
CTestGroup::~CTestGroup() {
    if (core_) {
        automation::skipOnError([&] { core_->Terminate(); });
    }
}

// --- ITestContainer -----------------------------------------------------------------------

std::int32_t CTestGroup::Count() const {
    // A count that cannot be read comes back as 0, which Perform treats as an empty group with
    // nothing to run.
    return guardedValue<std::int32_t>([&] { return automation::objectRef(core_).Count(); });
}

// The run loops count children from 1 to Count() and take a null child as the end of the list.
std::shared_ptr<host::ITestElement> CTestGroup::Item(std::int32_t index) const {
    return guardedValue<std::shared_ptr<host::ITestElement>>(
        [&] { return automation::objectRef(core_).Item(index); });
}

void CTestGroup::Add(const std::shared_ptr<host::ITestElement>& element,
                     const std::shared_ptr<host::ITestElement>& before, std::int32_t flags) {
    try {
        automation::objectRef(core_).Add(element, before, flags);
        // Set only once the core has accepted the element, so a refused one keeps the parent it
        // had.
        element->Parent(shared_from_this());
    } catch (...) {
        passOnOrLog({host::errors::kElementAlreadyHeld, host::errors::kElementNotInContainer,
                     host::errors::kElementMissing});
    }
}

std::shared_ptr<host::ITestElement> CTestGroup::FindElement(std::int32_t testID) const {
    return guardedValue<std::shared_ptr<host::ITestElement>>(
        [&] { return automation::objectRef(core_).FindElement(testID); });
}

void CTestGroup::Remove(const std::shared_ptr<host::ITestElement>& element) {
    try {
        automation::objectRef(core_).Remove(element);
    } catch (...) {
        passOnOrLog({host::errors::kElementNotInContainer});
    }
}

std::vector<std::shared_ptr<host::ITestElement>> CTestGroup::NewEnum() const {
    return guardedValue<std::vector<std::shared_ptr<host::ITestElement>>>(
        [&] { return automation::objectRef(core_).NewEnum(); });
}

// --- ITestElement -------------------------------------------------------------------------

std::string CTestGroup::PlugInID() const {
    return "Halvex";
}

std::int32_t CTestGroup::TestID() const {
    return guardedValue<std::int32_t>([&] { return automation::objectRef(core_).TestID(); });
}

std::string CTestGroup::ID() const {
    return guardedValue<std::string>([&] { return automation::objectRef(core_).ID(); });
}

void CTestGroup::ID(const std::string& id) {
    automation::skipOnError([&] { automation::objectRef(core_).ID(id); });
}

std::shared_ptr<host::ITestElement> CTestGroup::Parent() const {
    return guardedValue<std::shared_ptr<host::ITestElement>>(
        [&] { return automation::objectRef(core_).Parent(); });
}

void CTestGroup::Parent(const std::shared_ptr<host::ITestElement>& parent) {
    automation::skipOnError([&] { automation::objectRef(core_).Parent(parent); });
}

std::shared_ptr<host::IElementInfo> CTestGroup::Info() const {
    return guardedValue<std::shared_ptr<host::IElementInfo>>(
        [&] { return automation::objectRef(core_).Info(); });
}

std::shared_ptr<host::IElementFilter> CTestGroup::Filter() const {
    return guardedValue<std::shared_ptr<host::IElementFilter>>(
        [&] { return automation::objectRef(core_).Filter(); });
}

std::shared_ptr<host::IResultData> CTestGroup::Result() const {
    return guardedValue<std::shared_ptr<host::IResultData>>(
        [&] { return automation::objectRef(core_).Result(); });
}

std::shared_ptr<host::ILimitData> CTestGroup::Limits() const {
    return guardedValue<std::shared_ptr<host::ILimitData>>(
        [&] { return automation::objectRef(core_).Limits(); });
}

std::shared_ptr<host::IConfigData> CTestGroup::Configuration() const {
    return guardedValue<std::shared_ptr<host::IConfigData>>(
        [&] { return automation::objectRef(core_).Configuration(); });
}

void CTestGroup::Initialize(const std::string&, std::int32_t testID, std::int32_t kind) {
    automation::skipOnError(
        [&] { automation::objectRef(core_).Initialize("Halvex", testID, kind); });
    // Outside the skipped step above, so the limits are claimed even when the core fails to
    // initialize.
    ClaimLimits();
}

std::shared_ptr<host::ITestElement> CTestGroup::Clone() {
    try {
        // The copy has to be owned by a shared_ptr before CopyFrom runs, because CopyFrom calls
        // shared_from_this on it. If copying throws, the half-filled copy is dropped and the
        // caller gets null.
        auto copy = std::make_shared<CTestGroup>();
        copy->CopyFrom(shared_from_this());
        return copy;
    } catch (...) {
        host::errorReporter().LogError(automation::currentError(), kTestGroupSource);
        return nullptr;
    }
}

void CTestGroup::Perform(const std::shared_ptr<host::IRunContext>& runContext) {
    try {
        const auto self = shared_from_this();
        // A refused or empty group leaves here without creating a result and without reporting
        // itself done.
        if (!automation::objectRef(runContext).CanPerform(self) || Count() < 1) {
            return;
        }
        // A result already present is kept and only brought up to date after the children have
        // run.
        if (!automation::objectRef(core_).Result()) {
            CreateResult();
        }
        // The order matters: the group's status is computed from children that have run, and
        // ElementDone comes after that status is set. RunChildren swallows errors of its own loop,
        // so a failing child still lets the last two steps happen.
        RunChildren(runContext);
        UpdateGroupResult(runContext);
        runContext->ElementDone(self);
    } catch (...) {
        host::errorReporter().LogError(automation::currentError(), kTestGroupSource);
    }
}

void CTestGroup::Load(const std::shared_ptr<host::IDataElement>& node,
                      const std::shared_ptr<host::ILoadLog>& log) {
    try {
        const std::string name = automation::objectRef(node).Name();
        if (name == "TestElement") {
            automation::objectRef(core_).Load(node, log);
            const auto self = shared_from_this();
            // The children the core holds after loading are pointed at this group, since it and
            // not the core is their parent.
            for (const auto& child : core_->NewEnum()) {
                child->Parent(self);
            }
            ClaimLimits();
        } else if (name == "ResultItem") {
            // A fresh result replaces any earlier one before the core reads the node, so nothing
            // of an old run mixes with the loaded values.
            CreateResult();
            automation::objectRef(core_).Load(node, log);
            // Read after its tests, each judged again: the group's status follows theirs.
            if (const auto result = std::dynamic_pointer_cast<CResultTestGroup>(Result())) {
                result->JudgeAgain(shared_from_this(), log);
            }
        } else {
            // This error is in the list below, so an unknown node name reaches the caller instead
            // of only the log.
            host::errorReporter().RaiseError("Halvex", kForeignNode, kTestGroupSource, 4);
        }
    } catch (...) {
        passOnOrLog({host::errors::kElementWrongNode, host::errors::kElementNotCreatable,
                     host::errors::kElementNodeInvalid, kForeignNode});
    }
}

std::shared_ptr<host::IDataElement> CTestGroup::Save(
    const std::shared_ptr<host::IDataDocument>& document, std::int32_t flags) {
    try {
        auto node = automation::objectRef(core_).Save(document, flags);
        // A node without children counts as nothing to save, and the caller gets the same null as
        // after a logged failure.
        if (node && node->HasChildNodes()) {
            return node;
        }
    } catch (...) {
        passOnOrLog({host::errors::kElementNotSaved});
    }
    return nullptr;
}

void CTestGroup::PrintReport(const std::shared_ptr<host::IReport>& report, std::int32_t option) {
    automation::skipOnError([&] {
        const auto filter = Filter();
        // A group without a filter is left out of the report, just like one whose filter excludes
        // it.
        if (report && filter && filter->Included()) {
            automation::objectRef(core_).PrintReport(report, option);
        }
    });
}

bool CTestGroup::QuerySetParent(const std::shared_ptr<host::ITestElement>&) {
    return true;
}

void CTestGroup::Terminate() {
    if (core_) {
        // Skipping an error here makes sure the core is still released on the next line. A second
        // call then finds no core and does nothing.
        automation::skipOnError([&] { core_->Terminate(); });
        core_.reset();
    }
}

void CTestGroup::UpdateReferences() {
    automation::skipOnError([&] {
        if (const auto limits = Limits()) {
            if (const auto standards = limits->Standards()) {
                standards->UpdateReferences(shared_from_this());
            }
        }
    });
    // A step of its own, so a failure while updating the standards does not keep the core from
    // updating its references.
    automation::skipOnError([&] { automation::objectRef(core_).UpdateReferences(); });
}

automation::Variant CTestGroup::GetMeasurementList() {
    return automation::Variant(automation::ObjectPtr{});
}

// --- library members ----------------------------------------------------------------------

std::shared_ptr<host::TestContainerCore> CTestGroup::CoreCopy() const {
    // The cast gives null when the copy is of another type.
    return std::dynamic_pointer_cast<host::TestContainerCore>(
        automation::objectRef(core_).CopyTo());
}

void CTestGroup::CopyFrom(const std::shared_ptr<CTestGroup>& source) {
    if (!source) {
        return;
    }
    // The group's former core is shut down before it is replaced; a null source has already
    // returned and leaves the group as it was.
    if (core_) {
        core_->Terminate();
        core_.reset();
    }
    core_ = source->CoreCopy();
    const auto self = shared_from_this();
    for (const auto& child : source->NewEnum()) {
        // The clone, not the source's child, goes into this group, so each group parents its own
        // elements and the source keeps its children.
        const auto clone = automation::objectRef(child).Clone();
        automation::objectRef(core_).Add(clone, nullptr, 1);
        clone->Parent(self);
    }
    // The limits now come from the copied core, so their owner has to be set to this group.
    ClaimLimits();
}

void CTestGroup::CreateResult() {
    automation::objectRef(core_).Result(std::make_shared<CResultTestGroup>());
}

void CTestGroup::ClaimLimits() {
    automation::skipOnError([&] {
        // Limits of another type are left alone. Initialize, Load and CopyFrom each end up here
        // because they may change the core or what it holds.
        if (const auto limits = std::dynamic_pointer_cast<CLimitData>(Limits())) {
            bool hasDialog = true;
            limits->SetOwner(shared_from_this(), hasDialog);
        }
    });
}

void CTestGroup::RunChildren(const std::shared_ptr<host::IRunContext>& runContext) {
    // A group reached by a trailing pass of its container is skipped or not applicable as a
    // whole: its children take the flag too and open no window.
    const bool skippedAsWhole = performingInTrailingPass && GetRemainingSkipped();
    // When both flags are set, skipped wins over not applicable.
    const bool notApplicableAsWhole =
        performingInTrailingPass && !skippedAsWhole && GetRemainingNA();
    // Cleared only after both verdicts were read. Left set, a nested group performed by the normal
    // loop below would believe a trailing pass had reached it.
    performingInTrailingPass = false;
    const RemainingFlagsReset reset;
    SetRemainingNA(false);
    SetRemainingSkipped(false);
    automation::skipOnError([&] {
        if (skippedAsWhole || notApplicableAsWhole) {
            // Starting from 0 includes the first child, whereas the calls further down start from
            // 1 because child 1 has already run.
            TrailingPass(runContext, 0, skippedAsWhole);
            return;
        }
        auto& context = automation::objectRef(runContext);
        // Positions start at 1; 0 means the group was left backwards or aborted.
        std::int32_t i = 1;
        for (;;) {
            const auto child = Item(i);
            if (!child) {
                return;
            }
            if (!context.CanPerform(child)) {
                // A child the run passes over leaves no code of its own: the run goes on the way
                // it was moving, so neither a code an earlier element left nor an old result of
                // this one skips or marks the rest of the group.
                if (context.Status() == host::kNavigatePrevious) {
                    // Stepping back from child 1 gives 0, which ends the loop with the context
                    // still moving backwards, so a group above goes on to its previous element.
                    --i;
                } else {
                    ++i;
                }
            } else {
                child->Perform(runContext);
                switch (context.Status()) {
                    case host::kNavigatePrevious:
                        if (--i == 0) {
                            // Restated on the context so that a group above also steps back.
                            context.Status(host::kNavigatePrevious);
                        }
                        break;
                    case host::kNavigateAbort:
                        // Only the position changes; the abort code stays in the context and stops
                        // a group above too.
                        i = 0;
                        break;
                    case host::kNavigateSkip:
                        // Only a skip of the first child takes the rest of the group with it. If
                        // child 3 of 5 is skipped, the loop simply goes on with child 4.
                        if (i == 1) {
                            TrailingPass(runContext, i, true);
                            return;
                        }
                        ++i;
                        context.Status(host::kNavigateSkip);
                        break;
                    default: {
                        // A child that kept no result (it discarded it) is not marked not
                        // applicable.
                        const auto result = child->Result();
                        const bool notApplicable =
                            result && result->Status() == host::kStatusNotApplicable;
                        // As with a skip, only the first child decides for the whole group; a
                        // later one that is not applicable affects itself alone.
                        if (notApplicable && i == 1) {
                            TrailingPass(runContext, i, false);
                            return;
                        }
                        ++i;
                        context.Status(host::kNavigateNext);
                        break;
                    }
                }
            }
            if (i == 0) {
                return;
            }
            // With three children, i is 4 after the last one and the run ends. Count() is read
            // again on every round, so a list that changes during the run is followed.
            if (i == Count() + 1) {
                // Past the last child the group itself was not skipped: a skip of its last
                // child must not make the container above skip the elements after the group.
                context.Status(host::kNavigateNext);
                return;
            }
        }
    });
}

void CTestGroup::TrailingPass(const std::shared_ptr<host::IRunContext>& runContext,
                              std::int32_t from, bool skipped) {
    std::int32_t i = from;
    // From 1 with three children, this performs 2 and 3 and stops at Count(). From 1 with a single
    // child, Item(2) is null, i becomes 0 and the pass ends without performing anything.
    do {
        ++i;
        if (const auto child = Item(i)) {
            // Set anew for every child, because a nested group clears both flags when its own run
            // ends.
            if (skipped) {
                SetRemainingSkipped(true);
            } else {
                SetRemainingNA(true);
            }
            performingInTrailingPass = true;
            try {
                child->Perform(runContext);
            } catch (...) {
                // The flag outlives this call, so it is lowered before the exception travels on;
                // otherwise a group performed later could be taken for part of a pass.
                performingInTrailingPass = false;
                throw;
            }
            performingInTrailingPass = false;
        } else {
            i = 0;
        }
    } while (i != Count() && i != 0);
}

void CTestGroup::UpdateGroupResult(const std::shared_ptr<host::IRunContext>& runContext) {
    // A missing result, or one of another type, leaves the status untouched.
    if (const auto result = std::dynamic_pointer_cast<CResultTestGroup>(Result())) {
        result->UpdateStatus(shared_from_this(), runContext->SelectedStandards());
    }
}

}  // namespace testlib

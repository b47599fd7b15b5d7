/*
 * Builds the plug-in's library of test elements from a template file and hands tests to the host.
 * Initialize must come first: it reads the preferences to find the template, has LoadTemplate turn
 * TestElement nodes into elements through the recursive CreateTestElement, and sets ready_ once
 * registration has succeeded. Tests, CreateTest and LoadStandard then work from library_; the
 * first two also demand ready_. Errors take one of two ways: a few chosen numbers reach the
 * caller, while the others are logged or skipped.
 */
#include "plugin/CHalvexPlugIn.h"

#include <functional>

#include <automation/error.h>
#include <automation/numbers.h>
#include <automation/object.h>
#include <automation/strings.h>
#include <automation/variant.h>
#include <host/ErrorReporter.h>
#include <host/HostErrors.h>
#include <host/IConfigData.h>
#include <host/IDataDocument.h>
#include <host/IDataDocumentFile.h>
#include <host/IDataElement.h>
#include <host/IDataNodeList.h>
#include <host/IElementInfo.h>
#include <host/ILimitData.h>
#include <host/IStandard.h>
#include <host/IStandardCollection.h>
#include <host/ITestContainer.h>
#include <host/ITestElement.h>
#include <host/LanguageService.h>
#include <host/PersistenceService.h>
#include <host/TestContainerCore.h>
#include <testlib/CConfigCommon.h>
#include <testlib/GGlobals.h>
#include <testlib/TestIds.h>

#include "plugin/CHalvexSetUp.h"

namespace plugin {
namespace {

using host::errors::hostError;

// The number decides how far an error travels. Initialize lets the three template errors through
// to its caller, Tests lets kNotInitialised through, and CreateTest lets that one and kTestUnknown
// through. The two element errors climb out of CreateTestElement but end in LoadTemplate's log,
// which leaves the plug-in without a library.
constexpr std::int32_t kNotInitialised = hostError(0x8004A229u);
constexpr std::int32_t kTemplateMissing = hostError(0x8004A22Au);
constexpr std::int32_t kTemplateInvalid = hostError(0x8004A22Cu);
constexpr std::int32_t kTestUnknown = hostError(0x8004A233u);
constexpr std::int32_t kTemplateUnreadable = hostError(0x8004A28Fu);
constexpr std::int32_t kIgnoredInLoad = hostError(0x80048ACDu);
constexpr std::int32_t kElementError1 = hostError(0x80047730u);
constexpr std::int32_t kElementError2 = hostError(0x80047737u);

// A container walks its children with an 8-bit index.
constexpr std::int32_t kMostChildNodes = 256;

// The error's text says what is wrong, and where.
[[noreturn]] void raiseHalvex(std::int32_t number, std::int32_t severity,
                              const std::string& why = {}) {
    host::errorReporter().RaiseError(
        kCategory, number, kPlugInSource, severity,
        why.empty() ? std::vector<automation::Variant>{} : std::vector<automation::Variant>{why});
}

// A template element as the messages name it: its ID and class.
std::string templateElement(const host::IDataElement& node) {
    return "the test element " + automation::quoted(node.GetAttribute("ID")) + " (class " +
           automation::quoted(node.GetAttribute("ClassName")) + ")";
}

// Passes the host error being handled on to the caller unchanged.
[[noreturn]] void passOn() {
    host::errorReporter().RaiseError("", 0, "", 1);
}

bool isFileError(std::int32_t number) {
    return number >= automation::err::kBadFileNameOrNumber &&
           number <= automation::err::kPathNotFound;
}

// The comparison ignores case. A new kind of element has to be added to this list before a
// template can use it.
bool isTestElementClass(const std::string& className) {
    for (const char* allowed : {kTestCommonClass, kTestMQSAClass, kTestGroupClass}) {
        if (automation::StrComp(className, allowed, automation::CompareMode::Text) == 0) {
            return true;
        }
    }
    return false;
}

// One step of the template load: the host error that the load ignores goes by.
void loadStep(const std::function<void()>& step) {
    // Any other error leaves the step and, in LoadTemplate, ends the load. What an ignored step
    // should have filled keeps its former value: if the search for TemplateData is cut short this
    // way, templateData stays null and the template is reported as invalid.
    try {
        step();
    } catch (const automation::Error& error) {
        if (error.number() != kIgnoredInLoad) {
            throw;
        }
    }
}

std::shared_ptr<host::IDataElement> childElement(const host::IDataNodeList& nodes,
                                                 std::int32_t index) {
    return automation::queryInterface<host::IDataElement>(nodes.Item(index));
}

// The localized text of a node's "LID"; the node's own text is not read.
std::string GetLocalizedText(const std::shared_ptr<host::IDataElement>& node) {
    std::string text;
    automation::skipOnError([&] {
        if (!node) {
            return;
        }
        const auto key = node->GetAttribute("LID");
        if (!key.empty()) {
            text = host::languageService().GetText(kCategory, key, {});
        }
    });
    return text;
}

}  // namespace

// An error raised here is caught in CreateTestElement, which leaves out that one element, so a bad
// ID does not end the load.
std::int32_t templateTestID(const std::string& text) {
    return automation::CLng(automation::Variant(automation::Val(text)));
}

CHalvexPlugIn::CHalvexPlugIn() = default;

CHalvexPlugIn::~CHalvexPlugIn() {
    tearDown();
}

// Closes the registration before it ends the library. Each pointer is reset even when its closing
// call fails, so a second run, such as the destructor's, finds nothing left to do. ready_ keeps
// its value, which is why Tests and CreateTest look at library_ as well. The calls are guarded
// because an exception leaving a noexcept function would end the process.
void CHalvexPlugIn::tearDown() noexcept {
    if (registration_) {
        automation::skipOnError([&] { registration_->CloseApp(); });
        registration_.reset();
    }
    if (library_) {
        automation::skipOnError([&] { library_->Terminate(); });
        library_.reset();
    }
}

void CHalvexPlugIn::Initialize(const automation::ObjectPtr& iprLog) {
    const auto heldLog = iprLog;
    if (initialised_) {
        tearDown();
        return;
    }
    initialised_ = true;
    try {
        // The setup comes first because it supplies ConfigFile, the path LoadTemplate needs.
        // ready_ is set last, so an error at any step before it leaves the tests closed to
        // callers, even if library_ is already filled.
        setup_ = std::make_shared<CHalvexSetUp>();
        setup_->Initialize();
        library_ = LoadTemplate(setup_->ConfigFile);
        // shared_from_this needs the object to be owned by a shared_ptr already, so this cannot
        // move into the constructor.
        testlib::GGlobals::instance().SetPlugInPointer(
            std::static_pointer_cast<host::IPlugIn>(shared_from_this()));
        registration_ = std::make_shared<testlib::CRegisterDll>();
        registration_->RegisterApp();
        // LoadTemplate can return null after logging an error, and this line is still reached, so
        // ready_ alone does not prove that there is a library.
        ready_ = true;
    } catch (...) {
        const auto error = automation::currentError();
        if (registration_) {
            automation::skipOnError([&] { registration_->CloseApp(); });
            registration_.reset();
        }
        const auto number = error.number();
        // The caller hears of these three. Any other error is logged and Initialize returns
        // normally; the trouble then shows at the next call of Tests or CreateTest.
        if (number == kTemplateMissing || number == kTemplateInvalid ||
            number == kTemplateUnreadable) {
            passOn();
        }
        host::errorReporter().LogError(error, kPlugInSource);
    }
}

// Returns the filled container, an empty one when no node gave an element, or null after an error
// that was only logged. A missing, unreadable or invalid template is raised instead.
std::shared_ptr<host::TestContainerCore> CHalvexPlugIn::LoadTemplate(const std::string& fileName) {
    std::shared_ptr<host::TestContainerCore> library;
    templateFile_ = fileName;
    try {
        std::shared_ptr<host::IDataDocumentFile> document;
        loadStep([&] { document = host::persistenceService().CreateDocument(); });
        loadStep([&] { automation::objectRef(document).LoadFile(fileName); });
        std::shared_ptr<host::IDataElement> templateData;
        loadStep([&] {
            templateData = automation::objectRef(automation::objectRef(document).RootElement())
                               .FindChild("TemplateData", 0);
        });
        if (!templateData || !templateData->HasChildNodes()) {
            raiseHalvex(kTemplateInvalid, 3,
                        "the template " + fileName +
                            (templateData ? " holds no test elements in its TemplateData"
                                          : " has no TemplateData element"));
        }
        const auto nodes = templateData->ChildNodes();
        const auto count = automation::objectRef(nodes).Count();
        for (std::int32_t index = 0; index < count; ++index) {
            loadStep([&] {
                const auto node = childElement(*nodes, index);
                if (!node || node->Name() != "TestElement") {
                    return;
                }
                if (const auto element = CreateTestElement(node)) {
                    if (!library) {
                        library = std::make_shared<host::TestContainerCore>();
                    }
                    library->Add(element, nullptr, 1);
                }
            });
        }
        // All the elements may have been left out; the result is then an empty container rather
        // than the null that stands for a failed load.
        if (!library) {
            library = std::make_shared<host::TestContainerCore>();
        }
        return library;
    } catch (...) {
        const auto error = automation::currentError();
        if (error.number() == automation::err::kFileNotFound) {
            raiseHalvex(kTemplateMissing, 3, "the template " + fileName + " does not exist");
        }
        if (isFileError(error.number())) {
            raiseHalvex(kTemplateUnreadable, 3,
                        "the template " + fileName + " cannot be read: " + error.description());
        }
        if (error.number() == kTemplateInvalid) {
            // Raised again as the load's error, with what was found wrong.
            host::errorReporter().raiseDescribed(kCategory, kTemplateInvalid, kPlugInSource, 1,
                                                 error.description());
        }
        host::errorReporter().LogError(error, kPlugInSource);
        return nullptr;
    }
}

// Builds one element and, for a group, its children by calling itself. Null means that the element
// is left out, while a raised error stops the whole load. An empty class name is raised, for
// example, but a class outside the list is logged and costs only this element.
std::shared_ptr<host::ITestElement> CHalvexPlugIn::CreateTestElement(
    const std::shared_ptr<host::IDataElement>& node) {
    try {
        const auto className = node->GetAttribute("ClassName");
        if (className.empty()) {
            raiseHalvex(kTemplateInvalid, 3,
                        "the template " + templateFile_ + ": " + templateElement(*node) +
                            " names no class");
        }
        // Only the test library's element classes: a template must not make the process
        // create any other class or load a library of its choosing.
        if (!isTestElementClass(className)) {
            automation::raise(automation::err::kCannotCreateObject, kPlugInSource,
                              "the template's test element " +
                                  automation::clipped(node->GetAttribute("ID")) + ": " +
                                  automation::quoted(className) + " is no test element class");
        }
        const auto element = automation::createObjectAs<host::ITestElement>(className);
        if (!element) {
            automation::raise(automation::err::kCannotCreateObject, kPlugInSource);
        }
        const auto idText = node->GetAttribute("ID");
        if (idText.empty()) {
            raiseHalvex(
                kTemplateInvalid, 3,
                "the template " + templateFile_ + ": " + templateElement(*node) + " has no ID");
        }
        std::int32_t testID = 0;
        // A missing ID stops the load as kTemplateInvalid, but an ID that fails to convert keeps
        // the conversion's own error number, so the outer catch block logs it and leaves out this
        // element alone.
        try {
            testID = templateTestID(idText);
        } catch (const automation::Error& error) {
            automation::raise(error.number(), kPlugInSource,
                              "the template " + templateFile_ + ": " + templateElement(*node) +
                                  " has an ID that is no test ID (" + error.description() +
                                  "); it is left out");
        }
        // These three IDs are left out with no log entry. The test comes before the children are
        // read, so a group with such an ID goes with its whole content.
        if (testID == 400 || testID == 600 || testID == 1000) {
            return nullptr;
        }
        if (testID != 1 && testID != 2 && testID != 3 && testID != testlib::kMqsaSurvey) {
            if (const auto configuration = element->Configuration()) {
                automation::castObject<testlib::CConfigCommon>(configuration)
                    ->DefaultValues(testID);
            }
        }
        element->Initialize(kCategory, testID, testID);
        SetElementParameters(element, node);
        // The object itself is asked whether it is a group, not its class name. The count takes in
        // other child nodes too, such as Name or Description, so a group with 250 tests and 7
        // other nodes comes to 257 and is left out.
        if (const auto container = automation::queryInterface<host::ITestContainer>(element)) {
            const auto nodes = node->ChildNodes();
            const auto count = automation::objectRef(nodes).Count();
            if (count < 1 || count > kMostChildNodes) {
                automation::raise(automation::err::kOverflow, kPlugInSource,
                                  "A test group holds " + std::to_string(count) +
                                      " child nodes; 1 to 256 are allowed");
            }
            for (std::int32_t index = 0; index < count; ++index) {
                const auto child = childElement(*nodes, index);
                if (!child || child->Name() != "TestElement") {
                    continue;
                }
                if (const auto childElementMade = CreateTestElement(child)) {
                    container->Add(childElementMade, nullptr, 1);
                }
            }
        }
        return element;
    } catch (...) {
        const auto error = automation::currentError();
        const auto number = error.number();
        // These errors climb through each enclosing group, because every level of the recursion
        // raises them again: a child without an ID inside a group ends the load of the whole
        // template. Other errors stop at the level where they occur.
        if (number == kElementError1 || number == kElementError2 || number == kTemplateInvalid) {
            host::errorReporter().raiseDescribed(kCategory, number, kPlugInSource, 3,
                                                 error.description());
        }
        host::errorReporter().LogError(error, kPlugInSource);
        return nullptr;
    }
}

// Gathers the texts first and writes them at the end, because SetType takes type and parameter
// together. Each node is guarded by itself, so one that fails costs only its own value. If a name
// occurs twice, the later node wins, and a missing text is written as empty.
void CHalvexPlugIn::SetElementParameters(const std::shared_ptr<host::ITestElement>& element,
                                         const std::shared_ptr<host::IDataElement>& node) {
    std::string type, parameter, name, description;
    std::shared_ptr<host::IDataNodeList> nodes;
    std::int32_t count = 0;
    // If this fails, count stays 0 and the loop below never touches nodes.
    automation::skipOnError([&] {
        nodes = node->ChildNodes();
        count = automation::objectRef(nodes).Count();
    });
    for (std::int32_t index = 0; index < count; ++index) {
        automation::skipOnError([&] {
            const auto child = childElement(*nodes, index);
            if (!child) {
                return;
            }
            const auto childName = child->Name();
            if (childName == "Type") {
                type = GetLocalizedText(child);
            } else if (childName == "Parameter") {
                parameter = GetLocalizedText(child);
            } else if (childName == "Name") {
                name = GetLocalizedText(child);
            } else if (childName == "Description") {
                description = GetLocalizedText(child);
            } else if (childName == "ExpectedResult") {
                automation::objectRef(element->Limits()).Load(child, nullptr);
            }
        });
    }
    std::shared_ptr<host::IElementInfo> info;
    automation::skipOnError([&] { info = element->Info(); });
    automation::skipOnError([&] { automation::objectRef(info).SetType(type, parameter); });
    automation::skipOnError([&] { automation::objectRef(info).Description(description); });
    automation::skipOnError([&] { automation::objectRef(info).Name(name); });
}

// --- members ------------------------------------------------------------------------------

std::string CHalvexPlugIn::Name() const {
    std::string name;
    automation::skipOnError([&] {
        name = host::languageService().GetText(kCategory, "21000::Halvex X-Ray Test Device", {});
    });
    return name;
}

std::string CHalvexPlugIn::Version() const {
    return std::to_string(OVANT_HALVEX_VERSION_MAJOR) + "." +
           std::to_string(OVANT_HALVEX_VERSION_MINOR) + "." +
           std::to_string(OVANT_HALVEX_VERSION_REVISION);
}

// Null until Initialize has made the setup. It stays available when the template fails to load, so
// the preferences can still be reached.
std::shared_ptr<host::ISetup> CHalvexPlugIn::Setup() const {
    return setup_;
}

// Returns the library itself, not a copy, so what a caller changes in it also affects later
// CreateTest and LoadStandard calls.
std::shared_ptr<host::ITestContainer> CHalvexPlugIn::Tests() {
    try {
        if (!library_ || !ready_) {
            raiseHalvex(kNotInitialised, 4, "the plug-in has no tests: its template did not load");
        }
        return library_;
    } catch (...) {
        const auto error = automation::currentError();
        if (error.number() == kNotInitialised) {
            passOn();
        }
        host::errorReporter().LogError(error, kPlugInSource);
        return nullptr;
    }
}

// Gives the caller a clone of the library's element with its standards cleared. An ID that is not
// in the library raises kTestUnknown; that includes the elements left out during the load.
std::shared_ptr<host::ITestElement> CHalvexPlugIn::CreateTest(std::int32_t lTestID) {
    try {
        if (!library_ || !ready_) {
            raiseHalvex(kNotInitialised, 4);
        }
        const auto templateElement = library_->FindElement(lTestID);
        if (!templateElement) {
            raiseHalvex(kTestUnknown, 1,
                        "the plug-in offers no test " + std::to_string(lTestID) +
                            ": \"ovant list-tests\" lists the tests it offers");
        }
        auto copy = templateElement->Clone();
        if (const auto limits = automation::objectRef(copy).Limits()) {
            if (const auto standards = limits->Standards()) {
                standards->Clear();
            }
        }
        return copy;
    } catch (...) {
        const auto error = automation::currentError();
        if (error.number() == kNotInitialised || error.number() == kTestUnknown) {
            passOn();
        }
        host::errorReporter().LogError(error, "CHalvexPlugIn");
        return nullptr;
    }
}

// Offers the first standard of the library's element as a clone, since CreateTest hands out its
// copies without any. Item is given the two name references to fill. Null covers an unloaded
// library, an unknown ID, an element with no standards and any error, and none of these is logged.
std::shared_ptr<host::IStandard> CHalvexPlugIn::LoadStandard(std::int32_t lTestID,
                                                             std::string& sAlphaName,
                                                             std::string& sCompleteName) {
    std::shared_ptr<host::IStandard> result;
    automation::skipOnError([&] {
        if (!library_) {
            return;
        }
        const auto element = library_->FindElement(lTestID);
        if (!element) {
            return;
        }
        const auto limits = element->Limits();
        const auto standards = limits ? limits->Standards() : nullptr;
        if (!standards || standards->Count() == 0) {
            return;
        }
        if (const auto standard = standards->Item(0, sAlphaName, sCompleteName)) {
            result = standard->Clone();
        }
    });
    return result;
}

}  // namespace plugin

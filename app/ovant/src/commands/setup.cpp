#include "Commands.h"

#include <filesystem>

#include <sys/stat.h>

#include <host/IDataDocument.h>
#include <host/IDataDocumentFile.h>
#include <host/IDataElement.h>
#include <host/PersistenceService.h>
#include <host/RegistryAccess.h>
#include <host/Sequence.h>
#include <platform/file_kind.h>
#include <platform/own_folder.h>

#include "CommandSupport.h"

namespace ovant {

namespace {

// The template installed beside the plug-in library: in the lib folder next to the
// program's own folder (<prefix>/bin/ovant, <prefix>/lib), found however the program was
// started.
std::filesystem::path installedTemplate() {
    std::error_code error;
    const std::filesystem::path program = platform::programFile(error);
    if (error) {
        throw CommandError("cannot find the program's folder (/proc/self/exe: " + error.message() +
                           "); give the template with --template FILE");
    }
    return program.parent_path().parent_path() / "lib" / "Ovant Halvex.mpc";
}

// Why the template Configuration names cannot be loaded: gone (a build that moved) or no
// file (a folder, a device); empty when it is a file.
std::string unusable(const std::string& named) {
    struct stat info {};
    if (::stat(named.c_str(), &info) != 0) {
        return "which does not exist";
    }
    if (!S_ISREG(info.st_mode)) {
        return std::string("which is ") + platform::fileKind(info.st_mode) + ", not a file";
    }
    return {};
}

// What a document that is not the plug-in's template is, and what setup wants instead.
std::string notThePlugInsTemplate(const std::string& file, const std::string& rootName) {
    std::string installed;
    try {
        installed = " (" + installedTemplate().string() + ")";
    } catch (const CommandError&) {
    }
    const std::string wanted =
        "setup names the template the plug-in makes its tests from, such as the Ovant "
        "Halvex.mpc it installs" +
        installed;
    if (rootName == host::kTemplateRoot) {
        return file +
               " is a test template for run and configure, not the plug-in's template: " + wanted;
    }
    return file + " is not the plug-in's template (it has no TemplateData): " + wanted;
}

// The file as one spelling, whichever the person typed ("bin/../lib/t.mpc"): what the
// registry stores and compares.
std::filesystem::path canonicalFile(const std::filesystem::path& given) {
    std::error_code error;
    const auto absolute = std::filesystem::absolute(given, error);
    const auto canonical = std::filesystem::weakly_canonical(absolute, error);
    return error ? absolute.lexically_normal() : canonical;
}

// A word a POSIX shell reads back as text (a path with blanks, quotes or "$" in it): as it
// is when it holds nothing the shell reads otherwise, else in single quotes, each of its own
// written '\''.
std::string shellWord(const std::string& text) {
    constexpr std::string_view kPlain =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-+./:,@%=";
    if (!text.empty() && text.find_first_not_of(kPlain) == std::string::npos) {
        return text;
    }
    std::string word = "'";
    for (const char c : text) {
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return word + "'";
}

}  // namespace

// Installs the plug-in's preferences as an installer does: the key, and "Configuration"
// naming the template when it names none, names a file that is gone (a build that moved) or
// is no file, or another than the one given. Other values stay as they are; a template of
// another build named before stays too, said.
int setup(const Options& options, std::ostream& out) {
    const auto file = canonicalFile(
        options.templateFile ? std::filesystem::path(*options.templateFile) : installedTemplate());
    try {
        const auto document = host::persistenceService().CreateDocument();
        document->LoadFile(file.string());
        const auto root = document->RootElement();
        if (!root || !root->FindChild("TemplateData", 0)) {
            throw CommandError(notThePlugInsTemplate(file.string(), root ? root->Name() : ""));
        }
    } catch (const automation::Error& error) {
        throw CommandError("cannot read the template " + file.string() + ": " +
                           describeNamedFile(error));
    }
    host::RegistryAccess registry;
    registry.CreateKey(host::HKEY_LOCAL_MACHINE, kHalvexKey);
    const auto current = registry.GetValue("Configuration");
    const auto currentText = current.isEmpty() ? std::string() : current.toString();
    const std::string why = currentText.empty() ? std::string() : unusable(currentText);
    if (currentText.empty() || !why.empty() ||
        (options.templateFile && currentText != file.string())) {
        registry.SetValue("Configuration", automation::Variant(file.string()));
        if (!why.empty()) {
            out << "Configuration named " << currentText << ", " << why << "; ";
        }
        out << "Configuration set to " << file.string() << "\n";
    } else if (currentText != file.string()) {
        // Another build's or installation's: the person chose it, and it stays.
        out << "Configuration names " << currentText << ", not this program's template "
            << file.string() << ": kept; \"ovant setup --template " << shellWord(file.string())
            << "\" names this one\n";
    } else {
        out << "Configuration already names " << currentText << "; nothing changed\n";
    }
    return kExitOK;
}

}  // namespace ovant

/*
 * Creates objects by an identifier "Library.Class" through a process-wide table of factories.
 * createObject looks the identifier up, and on a miss loads the library named by its first part,
 * whose static registrations call registerClass, then looks again. The table is shared by all
 * threads and guarded by one mutex, which is held for lookups and changes but neither while a
 * library loads nor while a factory runs. Identifiers are folded with LCase on the way in, so
 * their case does not matter.
 */
#include <automation/object.h>

#include <automation/strings.h>

#include <platform/dynamic_library.h>

#include <dlfcn.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

namespace automation {

namespace {

// The mutex guards both containers below; code that touches either must hold it.
struct ClassTable {
    std::mutex mutex;
    // Declared first so that it is destroyed last: factories live in these libraries.
    std::vector<std::unique_ptr<platform::DynamicLibrary>> libraries;
    std::map<std::string, ClassFactory> classes;  // by folded identifier
};

// A local static is built on first use, so a registration that runs during static initialization
// finds the table ready, whatever the order of the source files.
ClassTable& table() {
    static ClassTable instance;
    return instance;
}

// The dot is no part of a name, so "A.B.C" is refused: it is split at the first dot, which leaves
// "B.C" as the class.
bool isNamePart(std::string_view part) {
    if (part.empty()) {
        return false;
    }
    for (char c : part) {
        const bool ok =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Hands out a copy of the factory and releases the lock on return. The caller runs the factory
// unlocked, so a factory may itself create or register classes; std::mutex must not be locked
// twice by one thread.
ClassFactory findFactory(std::string_view progId) {
    ClassTable& t = table();
    std::lock_guard lock(t.mutex);
    const auto found = t.classes.find(LCase(progId));
    return found == t.classes.end() ? nullptr : found->second;
}

// Loads lib<Library>.so for "Library.Class"; its static registrations fill the table. Only
// plain names are accepted, so an identifier cannot point the loader at a path. Returns why
// the class cannot be there when the library cannot be loaded; empty when it could.
std::string loadLibraryOf(std::string_view progId) {
    const std::size_t dot = progId.find('.');
    if (dot == std::string_view::npos || !isNamePart(progId.substr(0, dot)) ||
        !isNamePart(progId.substr(dot + 1))) {
        return "\"" + std::string(progId) +
               "\" is no class identifier Library.Class of two names made of letters, digits "
               "and \"_\"";
    }
    const std::string name = "lib" + std::string(progId.substr(0, dot)) + ".so";
    // The table must not be locked here: the registrations run during the load and take the same
    // mutex in registerClass, so holding it would deadlock.
    auto library = platform::DynamicLibrary::load(name);
    if (!library) {
        // Tells a library that is present but does not load, for example for lack of a dependency,
        // from one that is in none of the folders.
        const auto folders = platform::DynamicLibrary::searchFolders();
        for (const auto& folder : folders) {
            std::error_code error;
            if (std::filesystem::exists(std::filesystem::path(folder) / name, error)) {
                return "the library " + folder + "/" + name +
                       " cannot be loaded: " + platform::DynamicLibrary::lastError();
            }
        }
        std::string where;
        for (const auto& folder : folders) {
            where += (where.empty() ? "" : ", ") + folder;
        }
        return "no library " + name + " in the folders searched (LD_LIBRARY_PATH, the run path, " +
               "the system's): " + (where.empty() ? "none known" : where);
    }
    ClassTable& t = table();
    std::lock_guard lock(t.mutex);
    // The table takes over the handle, since the factories just registered are used long after
    // this call.
    t.libraries.push_back(std::move(library));
    return {};
}

}  // namespace

// A second registration under the same identifier replaces the first, which ScopedClassReplacement
// relies on.
void registerClass(std::string_view progId, ClassFactory factory) {
    ClassTable& t = table();
    std::lock_guard lock(t.mutex);
    t.classes[LCase(progId)] = factory;
}

bool isClassRegistered(std::string_view progId) {
    return findFactory(progId) != nullptr;
}

ClassFactory registeredFactory(std::string_view progId) {
    return findFactory(progId);
}

void unregisterClass(std::string_view progId) {
    ClassTable& t = table();
    std::lock_guard lock(t.mutex);
    t.classes.erase(LCase(progId));
}

// Remembers the current factory before overwriting it; the destructor puts it back, or removes the
// entry when there was none. Nested replacements of one class must end in reverse order, or an
// outer factory is restored too early. The lookup does not load a library.
ScopedClassReplacement::ScopedClassReplacement(std::string_view progId, ClassFactory factory)
    : progId_(progId), previous_(registeredFactory(progId)) {
    registerClass(progId, factory);
}

ScopedClassReplacement::~ScopedClassReplacement() {
    if (previous_ != nullptr) {
        registerClass(progId_, previous_);
    } else {
        unregisterClass(progId_);
    }
}

ObjectPtr createObject(std::string_view progId) {
    ClassFactory factory = findFactory(progId);
    std::string why;
    if (factory == nullptr) {
        why = loadLibraryOf(progId);
        // An empty reason from loadLibraryOf means just that the library loaded; whether it
        // registered this class shows here.
        factory = findFactory(progId);
    }
    if (factory == nullptr) {
        raise(err::kCannotCreateObject, std::string(progId),
              why.empty() ? "the library lib" + std::string(progId.substr(0, progId.find('.'))) +
                                ".so has no class \"" + std::string(progId) + "\""
                          : why);
    }
    ObjectPtr object = factory();
    if (!object) {
        raise(err::kCannotCreateObject, std::string(progId));
    }
    return object;
}

// Finds the folder of the loaded module that contains address, with symbolic links resolved, so a
// linked library gives the folder of the real file. Gives an empty text when the address belongs
// to no module or the path cannot be resolved.
std::string libraryFolder(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr || *info.dli_fname == '\0') {
        return {};
    }
    std::error_code error;
    const auto path = std::filesystem::weakly_canonical(info.dli_fname, error);
    if (error) {
        return {};
    }
    return path.parent_path().string();
}

}  // namespace automation

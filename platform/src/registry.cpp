#include "platform/registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <set>
#include <type_traits>

#include "platform/atomic_file.h"
#include "platform/lock_wait.h"
#include "platform/own_folder.h"
#include "platform/trace.h"
#include "posix.h"
#include "registry_file.h"
#include "registry_hooks.h"
#include "runtime_dir.h"
#include "text.h"

namespace platform {

namespace fs = std::filesystem;
using registry_file::Key;

namespace {

// Hive files larger than this are not registry files we wrote.
constexpr std::size_t kMaxHiveFile = std::size_t{64} << 20;

std::function<void()>& beforeRename() {
    static std::function<void()> hook;
    return hook;
}

fs::path hivePath(Hive hive, const char* extension) {
    return Registry::location() /
           (std::string(hive == Hive::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER") +
            extension);
}

// A hive without the end marker, as earlier versions wrote it, is read as it is (a cut cannot
// be told there); the trace says so once per file and process.
void warnLegacyOnce(const fs::path& path) {
    static std::mutex mutex;
    static std::set<std::string> warned;
    const std::lock_guard lock(mutex);
    if (warned.insert(path.string()).second) {
        traceLine("registry: " + path.string() +
                  " has no end marker (written by an earlier version); read as it is, a cut "
                  "file cannot be recognised until it is saved again");
    }
}

// The hive's keys; an empty hive when its file does not exist yet. A hive that is no regular
// file of the user's (a named pipe would hold every reader for ever, a link would have the save
// made at its target) is refused before a byte is read, and so before any save.
Key loadHive(Hive hive) {
    const fs::path path = hivePath(hive, ".txt");
    const detail::UniqueFd fd = detail::openRuntimeFile(path, "the registry's hive", O_RDONLY);
    if (!fd) {
        return Key{};
    }
    const std::string text = detail::readAll(fd.get(), kMaxHiveFile);
    if (text.size() > kMaxHiveFile) {
        throw RegistryCorrupt("registry file " + path.string() +
                              " is corrupt: larger than 64 MiB; it was left as it is");
    }
    try {
        bool legacy = false;
        Key root = registry_file::parse(text, &legacy);
        if (legacy) {
            warnLegacyOnce(path);
        }
        return root;
    } catch (const RegistryCorrupt& e) {
        throw RegistryCorrupt("registry file " + path.string() + " is corrupt: " + e.what() +
                              "; it was left as it is");
    }
}

// Replaces the hive file so that a crash leaves either the old or the new file whole.
void commitHive(Hive hive, const Key& root) {
    const fs::path path = hivePath(hive, ".txt");
    const std::string text = registry_file::serialize(root);
    // What the reader would refuse is not written: it would lock the user out of the hive.
    if (text.size() > kMaxHiveFile) {
        throw PlatformError("registry: cannot save " + path.string() +
                            ": it would be larger than 64 MiB; the hive was left as it was");
    }
    try {
        AtomicSaveOptions options;
        options.newFileMode = 0600;
        options.chosenName = true;  // the reader refuses a link there: never written through one
        options.beforeRename = beforeRename();
        // What another name of the hive (a hard link) or its attributes kept is the person's to
        // know, as for any file saved: told on the standard error, and traced. Told once: the
        // file saved in its place has no other name and nothing it could not keep.
        for (const std::string& words : saveFile(path, text, options).notKept) {
            traceLine("registry: " + path.string() + ": " + words);
            std::fprintf(stderr, "%s: %s: %s\n", program_invocation_short_name, path.c_str(),
                         words.c_str());
            std::fflush(stderr);
        }
    } catch (const FileError& e) {
        // A full disk (a full home folder) is told with what to do about it.
        const bool full = e.error() == ENOSPC || e.error() == EDQUOT;
        throw PlatformError(std::string("registry: ") + e.what() +
                            (full ? ": the disk is full; free space on it, or set OVANT_REGISTRY "
                                    "to a folder on another disk"
                                  : ""));
    }
}

// Where the registry can go instead, after why its folder cannot be made.
constexpr const char* kElsewhere =
    "; or set OVANT_REGISTRY to a folder you can write (or XDG_CONFIG_HOME, under which it is "
    "ovant/registry)";

// Where the registry folder is made, and the variable that named it: only the folders below
// it are the system's to make.
struct RegistryPlace {
    fs::path folder;
    fs::path base;
    std::string variable;
};

RegistryPlace registryPlace() {
    if (auto folder = detail::envOr("OVANT_REGISTRY"); !folder.empty()) {
        fs::path named = fs::path(folder).lexically_normal();
        if (!named.has_filename()) {
            named = named.parent_path();
        }
        return {named, named.has_parent_path() ? named.parent_path() : ".", "OVANT_REGISTRY"};
    }
    if (auto config = detail::envOr("XDG_CONFIG_HOME"); !config.empty() && config[0] == '/') {
        return {fs::path(config) / "ovant" / "registry", config, "XDG_CONFIG_HOME"};
    }
    std::string home = detail::envOr("HOME");
    if (home.empty()) {
        if (const passwd* user = ::getpwuid(::geteuid()); user != nullptr && user->pw_dir) {
            home = user->pw_dir;
        }
    }
    if (home.empty()) {
        throw PlatformError(
            "registry: no OVANT_REGISTRY, XDG_CONFIG_HOME or home folder (HOME is not set, and "
            "the user has none in the system's list of users): set OVANT_REGISTRY to a folder "
            "you can write (or HOME, or XDG_CONFIG_HOME, under which it is ovant/registry)");
    }
    return {fs::path(home) / ".config" / "ovant" / "registry", home, "HOME"};
}

// The registry folder, made when missing: never a folder the variable named, nor one in
// another user's private folder.
void makeRegistryFolder() {
    const RegistryPlace place = registryPlace();
    try {
        makeOwnFolder(place.folder, "the registry folder", place.variable, place.base,
                      place.variable != "OVANT_REGISTRY");
    } catch (const PlatformError& e) {
        throw PlatformError(std::string("registry: ") + e.what() +
                            (place.variable != "OVANT_REGISTRY" ? kElsewhere : ""));
    }
}

// Runs change on the hive under the hive's lock (shared by every process of the user) and
// saves the hive when change reports that it changed something. A change that changes
// nothing (the value set already there) neither waits for the lock nor writes.
template <typename Change>
auto modifyHive(Hive hive, Change change) {
    {
        Key current = loadHive(hive);
        if (const auto [changed, result] = change(current); !changed) {
            return result;
        }
    }
    makeRegistryFolder();
    const fs::path lockPath = hivePath(hive, ".lock");
    const detail::UniqueFd lock =
        detail::openRuntimeFile(lockPath, "the registry's lock", O_RDWR | O_CREAT);
    // Another process may hold it for ever (stopped with Ctrl+Z during a save, a person's flock).
    // A home folder on a network file system without its lock service keeps no locks: the
    // change goes on, as one program's at a time always did, told.
    takeFileLock({lock.get(), lockPath, "the registry's lock", "the registry was not changed",
                  "the registry is changed without it, so a change another program makes at the "
                  "same moment may be lost; set OVANT_REGISTRY to a folder on a local disk to "
                  "keep such changes apart"});
    Key root = loadHive(hive);
    const auto [changed, result] = change(root);
    if (changed) {
        commitHive(hive, root);
    }
    return result;
}

std::vector<std::string> checkedPath(const std::string& keyPath) {
    auto names = registry_file::splitPath(keyPath);
    if (names.size() > registry_file::kMaxDepth) {
        throw PlatformError("registry: key path deeper than " +
                            std::to_string(registry_file::kMaxDepth) + " levels");
    }
    return names;
}

// The key at keyPath; nullptr when absent (create: made with its parents).
Key* findKey(Key& root, const std::string& keyPath, bool create = false) {
    Key* key = &root;
    for (const auto& name : checkedPath(keyPath)) {
        Key* sub = registry_file::findSubkey(*key, name);
        if (sub == nullptr) {
            if (!create) {
                return nullptr;
            }
            key->subkeys.push_back(Key{name, {}, {}});
            sub = &key->subkeys.back();
        }
        key = sub;
    }
    return key;
}

// A value of type T; empty when absent or of another type.
template <typename T>
std::optional<T> valueOf(Hive hive, const std::string& keyPath, const std::string& valueName) {
    auto found = Registry::value(hive, keyPath, valueName);
    if (!found || !std::holds_alternative<T>(*found)) {
        return std::nullopt;
    }
    return std::get<T>(std::move(*found));
}

}  // namespace

namespace detail {

void setBeforeRegistryRename(std::function<void()> hook) {
    beforeRename() = std::move(hook);
}

}  // namespace detail

std::vector<fs::path> Registry::files() {
    std::vector<fs::path> files;
    for (const Hive hive : {Hive::LocalMachine, Hive::CurrentUser}) {
        for (const char* extension : {".txt", ".lock"}) {
            files.push_back(hivePath(hive, extension));
        }
    }
    return files;
}

fs::path Registry::location() {
    return registryPlace().folder;
}

std::optional<RegistryValue> Registry::value(Hive hive, const std::string& keyPath,
                                             const std::string& valueName) {
    Key root = loadHive(hive);
    Key* key = findKey(root, keyPath);
    if (key == nullptr) {
        return std::nullopt;
    }
    RegistryValue* found = registry_file::findValue(*key, valueName);
    if (found == nullptr) {
        return std::nullopt;
    }
    return *found;
}

std::optional<std::string> Registry::text(Hive hive, const std::string& keyPath,
                                          const std::string& valueName) {
    return valueOf<std::string>(hive, keyPath, valueName);
}

std::optional<std::uint32_t> Registry::number(Hive hive, const std::string& keyPath,
                                              const std::string& valueName) {
    return valueOf<std::uint32_t>(hive, keyPath, valueName);
}

bool Registry::keyExists(Hive hive, const std::string& keyPath) {
    Key root = loadHive(hive);
    return findKey(root, keyPath) != nullptr;
}

std::vector<std::string> Registry::valueNames(Hive hive, const std::string& keyPath) {
    Key root = loadHive(hive);
    std::vector<std::string> names;
    if (Key* key = findKey(root, keyPath)) {
        for (const auto& entry : key->values) {
            names.push_back(entry.first);
        }
    }
    return names;
}

std::vector<std::string> Registry::subkeyNames(Hive hive, const std::string& keyPath) {
    Key root = loadHive(hive);
    std::vector<std::string> names;
    if (Key* key = findKey(root, keyPath)) {
        for (const Key& sub : key->subkeys) {
            names.push_back(sub.name);
        }
    }
    return names;
}

void Registry::setValue(Hive hive, const std::string& keyPath, const std::string& valueName,
                        const RegistryValue& value) {
    // Bytes are written as two hex digits each: a value this large can never be saved.
    const std::size_t leastSize = std::visit(
        [](const auto& v) {
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>) {
                return v.size();
            } else if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::uint32_t>) {
                return std::size_t{0};
            } else {
                return v.size() * 2;
            }
        },
        value);
    if (leastSize > kMaxHiveFile) {
        throw PlatformError("registry: cannot save the value \"" + valueName + "\" in " +
                            hivePath(hive, ".txt").string() +
                            ": the hive would be larger than 64 MiB; it was left as it was");
    }
    modifyHive(hive, [&](Key& root) {
        Key* key = findKey(root, keyPath, true);
        if (RegistryValue* existing = registry_file::findValue(*key, valueName)) {
            const bool changed = *existing != value;
            *existing = value;
            return std::pair{changed, 0};
        }
        key->values.emplace_back(valueName, value);
        return std::pair{true, 0};
    });
}

void Registry::createKey(Hive hive, const std::string& keyPath) {
    modifyHive(hive, [&](Key& root) {
        const bool existed = findKey(root, keyPath) != nullptr;
        if (!existed) {
            findKey(root, keyPath, true);
        }
        return std::pair{!existed, 0};
    });
}

bool Registry::deleteValue(Hive hive, const std::string& keyPath, const std::string& valueName) {
    return modifyHive(hive, [&](Key& root) {
        Key* key = findKey(root, keyPath);
        if (key == nullptr) {
            return std::pair{false, false};
        }
        const auto erased = std::erase_if(key->values, [&](const auto& entry) {
            return detail::equalsIgnoreCase(entry.first, valueName);
        });
        return std::pair{erased > 0, erased > 0};
    });
}

bool Registry::deleteKey(Hive hive, const std::string& keyPath) {
    const auto names = checkedPath(keyPath);
    if (names.empty()) {
        throw PlatformError("registry: the root of a hive cannot be deleted");
    }
    return modifyHive(hive, [&](Key& root) {
        std::string parentPath;
        for (std::size_t i = 0; i + 1 < names.size(); ++i) {
            parentPath += names[i] + '\\';
        }
        Key* parent = findKey(root, parentPath);
        if (parent == nullptr) {
            return std::pair{false, false};
        }
        const auto erased = std::erase_if(parent->subkeys, [&](const Key& sub) {
            return detail::equalsIgnoreCase(sub.name, names.back());
        });
        return std::pair{erased > 0, erased > 0};
    });
}

}  // namespace platform

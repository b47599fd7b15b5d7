#include "platform/dynamic_library.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/environment_problem.h"

namespace platform {

namespace {

std::string& errorText() {
    thread_local std::string text;
    return text;
}

void keepDlError(const std::string& fallback) {
    const char* text = ::dlerror();
    errorText() = text != nullptr ? text : fallback;
}

// The loader tells memory or descriptors that ran out only in its words ("failed to map
// segment from shared object" when the address space is full, "Error 24" or the system's text
// for EMFILE): a library that could not load for want of them is noted for the program.
void noteLoaderShortage(const std::string& name) {
    const std::string& said = errorText();
    const auto says = [&](const std::string& words) {
        return said.find(words) != std::string::npos;
    };
    if (says("failed to map segment") || says(std::strerror(ENOMEM))) {
        noteResourceError("cannot load " + name, ENOMEM);
    } else if (says(std::strerror(EMFILE)) || says("Error " + std::to_string(EMFILE))) {
        noteResourceError("cannot load " + name, EMFILE);
    } else if (says(std::strerror(ENFILE)) || says("Error " + std::to_string(ENFILE))) {
        noteResourceError("cannot load " + name, ENFILE);
    }
}

// The names withheld now, each as often as a Withheld holds it.
struct WithheldNames {
    std::mutex mutex;
    std::multiset<std::string> names;
};

WithheldNames& withheldNames() {
    static WithheldNames withheld;
    return withheld;
}

}  // namespace

DynamicLibrary::Withheld::Withheld(std::string name) : name_(std::move(name)) {
    const std::lock_guard lock(withheldNames().mutex);
    withheldNames().names.insert(name_);
}

DynamicLibrary::Withheld::~Withheld() {
    const std::lock_guard lock(withheldNames().mutex);
    auto& names = withheldNames().names;
    names.erase(names.find(name_));
}

bool DynamicLibrary::withheld(const std::string& name) {
    const std::lock_guard lock(withheldNames().mutex);
    return withheldNames().names.contains(name);
}

std::unique_ptr<DynamicLibrary> DynamicLibrary::load(const std::string& name) {
    if (name.empty() || name.find('\0') != std::string::npos) {
        errorText() = "no library name given";
        return nullptr;
    }
    if (withheld(name)) {
        errorText() = name + " is not loaded by this program now";
        return nullptr;
    }
    // A name is looked up in this library's own folders first: the loader would take the
    // caller's run path, and a sanitizer's interceptor of dlopen is the caller then.
    std::string path = name;
    if (name.find('/') == std::string::npos) {
        for (const auto& folder : searchFolders()) {
            if (::access((folder + "/" + name).c_str(), F_OK) == 0) {
                path = folder + "/" + name;
                break;
            }
        }
    }
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        keepDlError("cannot load " + name);
        noteLoaderShortage(name);
        return nullptr;
    }
    errorText().clear();
    return std::unique_ptr<DynamicLibrary>(new DynamicLibrary(handle));
}

std::vector<std::string> DynamicLibrary::searchFolders() {
    // The loader's own list for this library, which is what loads by name.
    Dl_info self{};
    void* handle = nullptr;
    if (::dladdr(reinterpret_cast<const void*>(&DynamicLibrary::searchFolders), &self) != 0 &&
        self.dli_fname != nullptr) {
        handle = ::dlopen(self.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    }
    if (handle == nullptr) {
        handle = ::dlopen(nullptr, RTLD_LAZY);  // linked into the program
    }
    std::vector<std::string> folders;
    Dl_serinfo size{};
    if (handle != nullptr && ::dlinfo(handle, RTLD_DI_SERINFOSIZE, &size) == 0) {
        std::vector<std::uint64_t> buffer(size.dls_size / sizeof(std::uint64_t) + 1);
        auto* info = reinterpret_cast<Dl_serinfo*>(buffer.data());
        *info = size;
        if (::dlinfo(handle, RTLD_DI_SERINFO, info) == 0) {
            // The loader lists a folder once per source (LD_LIBRARY_PATH and a run path of
            // $ORIGIN/../lib name the same one): each is told once, in the loader's order.
            for (unsigned i = 0; i < info->dls_cnt; ++i) {
                std::string folder =
                    std::filesystem::path(info->dls_serpath[i].dls_name).lexically_normal();
                if (folder.size() > 1 && folder.back() == '/') {
                    folder.pop_back();
                }
                if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
                    folders.push_back(std::move(folder));
                }
            }
        }
    }
    if (handle != nullptr) {
        ::dlclose(handle);
    }
    return folders;
}

const std::string& DynamicLibrary::lastError() {
    return errorText();
}

DynamicLibrary::DynamicLibrary(void* handle) : handle_(handle) {}

DynamicLibrary::~DynamicLibrary() {
    ::dlclose(handle_);
}

void* DynamicLibrary::symbol(const std::string& name) const {
    ::dlerror();
    void* address = ::dlsym(handle_, name.c_str());
    if (address == nullptr) {
        keepDlError("no symbol " + name);
    }
    return address;
}

}  // namespace platform

#include "platform/dynamic_library.h"

#include <dlfcn.h>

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

}  // namespace

std::unique_ptr<DynamicLibrary> DynamicLibrary::load(const std::string& name) {
    if (name.empty() || name.find('\0') != std::string::npos) {
        errorText() = "no library name given";
        return nullptr;
    }
    void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        keepDlError("cannot load " + name);
        return nullptr;
    }
    errorText().clear();
    return std::unique_ptr<DynamicLibrary>(new DynamicLibrary(handle));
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

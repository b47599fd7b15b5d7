// Libraries loaded by name at run time.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace platform {

class DynamicLibrary {
  public:
    // Loads by name ("libSTKUSB.so") or path; empty with error() set when it cannot be.
    static std::unique_ptr<DynamicLibrary> load(const std::string& name);
    static const std::string& lastError();
    // The folders a library loaded by name is looked for in, in order: LD_LIBRARY_PATH, the
    // run path, the system's library folders.
    static std::vector<std::string> searchFolders();

    // While one lives, load() of the name given gives nothing, and withheld(name) is true: a
    // program that needs none of what the library reaches keeps it out (the detector library
    // holds the detectors from its load to its unload).
    class Withheld {
      public:
        explicit Withheld(std::string name);
        ~Withheld();
        Withheld(const Withheld&) = delete;
        Withheld& operator=(const Withheld&) = delete;

      private:
        std::string name_;
    };
    static bool withheld(const std::string& name);

    ~DynamicLibrary();  // unloads
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // nullptr when the symbol is missing.
    void* symbol(const std::string& name) const;
    template <typename Fn>
    Fn function(const std::string& name) const {
        return reinterpret_cast<Fn>(symbol(name));
    }

  private:
    explicit DynamicLibrary(void* handle);
    void* handle_;
};

}  // namespace platform

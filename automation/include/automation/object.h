// Component objects: the common base, "Nothing", creation by programmatic identifier through
// the class table, and interface queries.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <automation/error.h>

namespace automation {

// The base of every component object and interface that a Variant or createObject carries.
// Interfaces derive from it virtually (class IFoo : public virtual automation::Object), so an
// object implementing several of them has one Object and converts to ObjectPtr unambiguously.
class Object {
  public:
    virtual ~Object() = default;
};

using ObjectPtr = std::shared_ptr<Object>;  // empty: Nothing

// Interface queries ("TypeOf x Is IFoo", "Set y = x"): the same object as interface I, or
// Nothing when it does not implement I.
template <typename I, typename T>
std::shared_ptr<I> queryInterface(const std::shared_ptr<T>& object) {
    return std::dynamic_pointer_cast<I>(object);
}
template <typename I, typename T>
bool TypeOf(const std::shared_ptr<T>& object) {
    return dynamic_cast<const I*>(object.get()) != nullptr;
}
// "Set y = x" where y is declared as I: raises 13 when x is something else; Nothing stays
// Nothing.
template <typename I, typename T>
std::shared_ptr<I> castObject(const std::shared_ptr<T>& object) {
    if (!object) {
        return nullptr;
    }
    auto result = std::dynamic_pointer_cast<I>(object);
    if (!result) {
        raise(err::kTypeMismatch);
    }
    return result;
}
// The object behind a reference that must be set; Nothing raises 91.
template <typename T>
T& objectRef(const std::shared_ptr<T>& object) {
    if (!object) {
        raise(err::kObjectNotSet);
    }
    return *object;
}

using ClassFactory = ObjectPtr (*)();

// Enters a class in the class table under its programmatic identifier ("Library.Class");
// a later registration of the same identifier (without regard to case) replaces it.
void registerClass(std::string_view progId, ClassFactory factory);
bool isClassRegistered(std::string_view progId);
// The factory registered under the identifier; nullptr when there is none.
ClassFactory registeredFactory(std::string_view progId);
// Takes the identifier out of the class table.
void unregisterClass(std::string_view progId);

// Puts another class under an identifier for the scope of the object and puts back what was
// registered before (or nothing) after, so a test can stand a fake in for a real class.
class ScopedClassReplacement {
  public:
    ScopedClassReplacement(std::string_view progId, ClassFactory factory);
    ~ScopedClassReplacement();
    ScopedClassReplacement(const ScopedClassReplacement&) = delete;
    ScopedClassReplacement& operator=(const ScopedClassReplacement&) = delete;

  private:
    std::string progId_;
    ClassFactory previous_;
};

// Creates an object by programmatic identifier, compared without regard to case. When the
// identifier is not in the class table, the library named by its part before the dot
// (lib<Library>.so, the part written as the file is named) is loaded the usual way a shared
// library is found (LD_LIBRARY_PATH, the run path, the system folders), which registers its
// classes, and the table is searched again; the library stays loaded. Only identifiers of the form
// Library.Class made of letters, digits and "_" lead to loading. Raises 429 when no class can be
// created, saying why: no such identifier, the library not found (with the folders searched)
// or not loaded, no such class in it.
ObjectPtr createObject(std::string_view progId);
// The same, as interface I; raises 13 when the object does not implement I.
template <typename I>
std::shared_ptr<I> createObjectAs(std::string_view progId) {
    return castObject<I>(createObject(progId));
}

// The folder of the shared library (or program) whose code holds address, as an absolute
// path without a trailing "/"; a library's application folder: pass the address of one of
// its own functions. Empty when it cannot be found.
std::string libraryFolder(const void* address);

// Registers a class when its library is loaded; use through AUTOMATION_REGISTER_CLASS in a
// source file that is linked into the library itself (not through a static archive, whose
// unreferenced objects the linker drops).
class ClassRegistration {
  public:
    ClassRegistration(std::string_view progId, ClassFactory factory) {
        registerClass(progId, factory);
    }
};

#define AUTOMATION_CONCAT_INNER(a, b) a##b
#define AUTOMATION_CONCAT(a, b) AUTOMATION_CONCAT_INNER(a, b)

// AUTOMATION_REGISTER_CLASS("OvantHalvexTest.CTestCommon", CTestCommon); at namespace scope.
// The class must derive from automation::Object and be default-constructible.
#define AUTOMATION_REGISTER_CLASS(progId, Type)                                                 \
    static const ::automation::ClassRegistration AUTOMATION_CONCAT(automationClass_, __LINE__)( \
        progId, []() -> ::automation::ObjectPtr { return std::make_shared<Type>(); })

}  // namespace automation

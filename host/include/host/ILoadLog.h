// The log that a load writes its findings into, in nested sections.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <automation/object.h>
#include <automation/variant.h>

namespace host {

// What a load-log message tells, carried beside its words so that a host sorts the notes of a
// load by it: a message of its own, what a load passed over, a stored status judged again, a
// stored test element left out.
enum class LoadNote { Message, PassedOver, JudgedAgain, LeftOut };

class ILoadLog : public virtual automation::Object {
  public:
    // Opens a section and gives its handle (never 0).
    virtual std::int32_t BeginSection(const std::string& title, const std::string& text) = 0;
    // A message; "%%1" ... in text take the arguments.
    virtual void AddMessage(std::int32_t number, std::int32_t severity, const std::string& text,
                            const std::vector<automation::Variant>& arguments = {}) = 0;
    // A note of kind: its words follow the kind's opening phrase (kPassedOverNote,
    // kJudgedAgainNote, kLeftOutNote in LoadLog.h).
    virtual void AddNote(LoadNote kind, std::int32_t number, std::int32_t severity,
                         const std::string& words) = 0;
    // Closes the section; an unknown or closed handle is ignored.
    virtual void EndSection(std::int32_t handle) = 0;
};

}  // namespace host

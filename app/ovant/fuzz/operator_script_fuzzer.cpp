// Arbitrary operator scripts through the unattended operator's reading of them: entries read
// or a ScriptError naming the line, never a crash; what a run would tell of the entries left
// unused is made too. No window is shown.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "UnattendedOperator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view script(reinterpret_cast<const char*>(data), size);
    ovant::UnattendedOperator op;
    try {
        op.load(script, "s.txt");
    } catch (const ovant::ScriptError&) {
        return 0;
    }
    static_cast<void>(op.problems());
    return 0;
}

// The shared shape of every export: the mode check, the handler, the connected detector or
// the device under test, the record copies across the flat API, and no exception across it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>
#include <utility>

#include "CCommunicationHandler.h"
#include "CTestHandler.h"
#include "NRLibrary.h"
#include "platform/environment_problem.h"
#include "protocol/engine/CProtocolHandler.h"
#include "protocol/engine/ThreadBody.h"

namespace protocol::exports {

// What an export without a result "returns" through the helpers.
struct NoResult {};

// Memory, a thread or open files that ran out are noted for the program (the caller sees only
// the failure result).
template <class R, class F>
R guarded(R fallback, F&& f) noexcept {
    try {
        return f();
    } catch (...) {
        platform::noteResourceFailure(kLibraryName);
        return fallback;
    }
}

// Runs f with the handler of the mode, made on first use; mismatch in any other mode.
template <class R, class Getter, class F>
R inMode(std::uint8_t mode, Getter getHandler, R mismatch, F&& f) {
    return guarded(mismatch, [&]() -> R {
        if (CurrentApplicationMode() != mode)
            return mismatch;
        auto handler = getHandler();
        return handler ? f(*handler) : mismatch;
    });
}

template <class R, class F>
R inDetectorMode(R mismatch, F&& f) {
    return inMode(DetectorMode, GetCommunicationHandler, mismatch, std::forward<F>(f));
}

// Runs f with the connected detector of id.
template <class R, class F>
R onDetector(std::uint32_t id, R mismatch, R notConnected, F&& f) {
    return inDetectorMode(mismatch, [&](CCommunicationHandler& handler) -> R {
        auto detector = handler.FindConnectedDetector(id);
        return detector ? f(*detector) : notConnected;
    });
}

// Runs f with the device under test of production-test mode.
template <class R, class F>
R onTestDevice(R mismatch, R noDevice, F&& f) {
    return inMode(ProductionTestMode, GetTestHandler, mismatch, [&](CTestHandler& handler) -> R {
        auto device = handler.Device();
        return device ? f(*device) : noDevice;
    });
}

// The results of an export of detector and production-test mode; the id is not used in the
// second.
template <class R>
struct DualResults {
    R mismatch;
    R notConnected;
    R noDevice;
};

template <class R, class F>
R onDetectorOrTestDevice(std::uint32_t id, DualResults<R> results, F&& f) {
    if (CurrentApplicationMode() == ProductionTestMode)
        return onTestDevice(results.mismatch, results.noDevice, f);
    return onDetector(id, results.mismatch, results.notConnected, f);
}

// --- records ---

// The caller's record of an export and the engine's record share their layout; the caller's
// hardware version is the first three bytes of the engine's.
template <class C, class E>
C toCaller(const E& record) {
    static_assert(std::is_trivially_copyable_v<C> && std::is_trivially_copyable_v<E>);
    static_assert(sizeof(C) <= sizeof(E));
    C result{};
    std::memcpy(&result, &record, sizeof(C));
    return result;
}

// A caller's input record, copied no further than the export's record size; empty for null.
template <class E, class C>
std::optional<E> fromCaller(const C* record) {
    static_assert(sizeof(C) <= sizeof(E));
    if (!record)
        return std::nullopt;
    E result{};
    std::memcpy(&result, record, sizeof(C));
    return result;
}

// A record result of a connected detector: zero for an id that is not connected.
template <class C, class E, class Op>
C detectorRecord(std::uint32_t id, Op op) {
    E record{};
    onDetector(id, NoResult{}, NoResult{}, [&](CProtocolHandler& detector) {
        op(detector, record);
        return NoResult{};
    });
    return toCaller<C>(record);
}

// Fills the caller's out record from a local one when the operation ran.
template <class E, class C, class Op>
auto intoCaller(C* out, Op op) {
    E record{};
    auto result = op(record);
    if (out)
        *out = toCaller<C>(record);
    return result;
}

}  // namespace protocol::exports

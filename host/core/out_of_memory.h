// HostCatchOutOfMemory: where the host's own code turns a standard container's failure to get
// memory into a failed call, as the framework does at its own boundary.
//
// The host's calls report failures as results (a Win32 error, a null handle); a container that
// cannot grow throws. A container asked to grow past its largest size (std::length_error)
// could not have had the memory either, and counts the same.
#pragma once

#include <new>
#include <stdexcept>

// Runs function, which gives no result: true when it ran to its end, false when it ran out of
// memory.
template <typename Function>
[[nodiscard]] bool HostCatchOutOfMemory(Function&& function) {
    try {
        function();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

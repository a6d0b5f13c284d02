// CatchOutOfMemory: the boundary where a standard container's failure to get memory becomes a
// status.
//
// The system reports failures with status codes; the standard library throws when memory runs
// out. Code that grows strings and containers runs inside this boundary, so that no such
// exception leaves it. A container asked to grow past its largest size (std::length_error)
// could not have had the memory either, and counts the same.
#pragma once

#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

// Runs function and gives its result, or outOfMemory when it ran out of memory.
template <typename Function>
[[nodiscard]] std::invoke_result_t<Function&> CatchOutOfMemory(std::invoke_result_t<Function&> outOfMemory,
                                                               Function&& function) {
    try {
        return function();
    } catch (const std::bad_alloc&) {
        return outOfMemory;
    } catch (const std::length_error&) {
        return outOfMemory;
    }
}

// Runs function, which gives no result: true when it ran to its end, false when it ran out of
// memory.
template <typename Function>
    requires std::is_void_v<std::invoke_result_t<Function&>>
[[nodiscard]] bool CatchOutOfMemory(Function&& function) {
    try {
        function();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

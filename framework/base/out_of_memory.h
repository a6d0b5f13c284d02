// CatchOutOfMemory and CatchLibraryFailure: the boundaries where exceptions become statuses.
//
// The system reports failures with status codes; the standard library throws when memory runs
// out. Code that grows strings and containers runs inside this boundary, so that no such
// exception leaves it. A container asked to grow past its largest size (std::length_error)
// could not have had the memory either, and counts the same.
#pragma once

#include <exception>
#include <new>
#include <stdexcept>
#include <string_view>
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

// Runs function, which calls a library that reports its failures by throwing (the workbook
// layer), and gives its result: outOfMemory when it ran out of memory (as CatchOutOfMemory), or
// failed(message) when it threw anything else, message being what the exception says (UTF-8),
// or "unknown" for one that says nothing or is no std::exception. No exception of function
// leaves it; failed is called outside the function's work, to turn the message into the
// caller's result and text.
template <typename Function, typename Failed>
[[nodiscard]] std::invoke_result_t<Function&> CatchLibraryFailure(std::invoke_result_t<Function&> outOfMemory,
                                                                  Failed&& failed, Function&& function) {
    constexpr std::string_view kUnknown = "unknown";
    try {
        return function();
    } catch (const std::bad_alloc&) {
        return outOfMemory;
    } catch (const std::length_error&) {
        return outOfMemory;
    } catch (const std::exception& e) {
        const char* what = e.what();
        return failed(what != nullptr && *what != 0 ? std::string_view(what) : kUnknown);
    } catch (...) {
        return failed(kUnknown);
    }
}

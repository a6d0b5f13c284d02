// Module file names, the tick count, locale separators, code page 1252 and module resources.
#include "host/win/win_system.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>

#include "host/core/locale_separators.h"
#include "host/win/win_errors.h"
#include "host/win/win_paths.h"

namespace {

// Answers Windows system calls from POSIX sources, with overrides that a caller can put in front
// of them. The module name and tick source overrides share one process-wide state behind a mutex;
// readers copy the value out under the lock and do the slower work after it. Text conversions go
// byte by byte through one code page 1252 mapping. Resource calls form a chain: a find call gives
// a registry record, and that same record serves as the loaded handle whose bytes and size are
// then read.
struct SystemState {
    std::mutex mutex;
    std::optional<std::u16string> processModuleFileName;
    std::function<ULONGLONG()> tickSource;
};

// The state is built on first use, so a call made while other static objects are still being
// initialized finds it ready.
SystemState& State() {
    static SystemState state;
    return state;
}

// Units of bytes 0x80-0x9F; the rest of the code page is Latin-1.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Byte 0x80 takes table entry 0 and gives 0x20AC, while 0xE9 is outside the table and gives
// 0x00E9. The parameter is unsigned because a plain char may be negative for bytes from 0x80 up.
char16_t FromWindows1252(unsigned char byte) {
    return byte >= 0x80 && byte <= 0x9F ? kWindows1252High[byte - 0x80] : static_cast<char16_t>(byte);
}

std::optional<std::u16string> WindowsPathOfFile(const char* posix) {
    if (posix == nullptr) return std::nullopt;
    char resolved[PATH_MAX];
    // realpath follows symbolic links and fails for a file that does not exist, so
    // "/proc/self/exe" turns into the executable's own path.
    if (realpath(posix, resolved) == nullptr) return std::nullopt;
    std::u16string path;
    if (!PosixPathToWin(resolved, path)) return std::nullopt;
    return path;
}

const ModuleResource* FindResourceIn(HMODULE module, LPCWSTR type, LPCWSTR name) {
    // Null must be refused before the number test, since a null pointer would pass IS_INTRESOURCE
    // as number 0.
    if (module == nullptr || type == nullptr || name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!IS_INTRESOURCE(type) || !IS_INTRESOURCE(name)) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    const ModuleResource* resource = FindModuleResource(module, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(type)),
                                                        static_cast<int32_t>(reinterpret_cast<uintptr_t>(name)));
    if (resource == nullptr) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return resource;
}

}  // namespace

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
    std::optional<std::u16string> path;
    if (module == nullptr) {
        SystemState& s = State();
        {
            std::lock_guard lock(s.mutex);
            path = s.processModuleFileName;
        }
        if (!path) path = WindowsPathOfFile("/proc/self/exe");
    } else {
        Dl_info info{};
        // dladdr accepts an address anywhere inside a shared object; comparing with dli_fbase
        // refuses all but the load address itself.
        if (dladdr(module, &info) != 0 && info.dli_fbase == module) path = WindowsPathOfFile(info.dli_fname);
    }
    if (!path) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    // The size test also keeps size - 1 below from wrapping around.
    if (fileName == nullptr || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // Equality counts as too small because the terminator needs a unit: a 10-unit path in a buffer
    // of 10 is cut to 9 units plus the terminator and returns 10, while a buffer of 11 holds it
    // whole.
    if (path->size() >= size) {
        path->copy(fileName, size - 1);
        fileName[size - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    SetLastError(ERROR_SUCCESS);
    return CopyToWinBuffer(*path, fileName, size);
}

void SetProcessModuleFileName(std::u16string_view windowsPath) {
    SystemState& s = State();
    std::lock_guard lock(s.mutex);
    if (windowsPath.empty()) {
        s.processModuleFileName.reset();
    } else {
        s.processModuleFileName = std::u16string(windowsPath);
    }
}

ULONGLONG GetTickCount64() {
    std::function<ULONGLONG()> source;
    {
        SystemState& s = State();
        std::lock_guard lock(s.mutex);
        source = s.tickSource;
    }
    // The source runs on a copy, after the lock is released, so it may itself call functions that
    // take the mutex. A replaced source can still finish a call that began earlier.
    if (source) return source();
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The seconds are widened before multiplying; 12 s and 345678901 ns give 12000 + 345 = 12345,
    // with the fraction of a millisecond dropped.
    return static_cast<ULONGLONG>(now.tv_sec) * 1000 + static_cast<ULONGLONG>(now.tv_nsec) / 1000000;
}

void SetTickCountSource(std::function<ULONGLONG()> source) {
    SystemState& s = State();
    std::lock_guard lock(s.mutex);
    s.tickSource = std::move(source);
}

int GetLocaleInfoW(LCID, LCTYPE type, LPWSTR data, int capacity) {
    std::u16string value;
    // The override flag is masked off, so 0x8000000E selects the same case as LOCALE_SDECIMAL.
    switch (type & ~LOCALE_NOUSEROVERRIDE) {
        case LOCALE_SDECIMAL:
            value = HostLocaleSeparators().decimal;
            break;
        case LOCALE_STHOUSAND:
            value = HostLocaleSeparators().thousands;
            break;
        default:
            SetLastError(ERROR_INVALID_FLAGS);
            return 0;
    }
    int needed = static_cast<int>(value.size()) + 1;
    // The size query comes before the null test, so null data is allowed with capacity 0.
    if (capacity == 0) return needed;
    if (data == nullptr || capacity < needed) {
        SetLastError(data == nullptr ? ERROR_INVALID_PARAMETER : ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    CopyToWinBuffer(value, data, static_cast<DWORD>(capacity));
    return needed;
}

int MultiByteToWideChar(UINT codePage, DWORD, LPCCH bytes, int byteCount, LPWSTR units, int capacity) {
    if ((codePage != CP_ACP && codePage != CP_WINDOWS_1252) || bytes == nullptr || byteCount == 0 || byteCount < -1 ||
        capacity < 0 || (capacity > 0 && units == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // With -1 the terminator is counted and converted too: "abc" gives 4 units. An explicit count
    // of 3 gives 3 units and no terminator.
    std::size_t count = byteCount == -1 ? std::char_traits<char>::length(bytes) + 1 : static_cast<std::size_t>(byteCount);
    if (capacity == 0) return static_cast<int>(count);
    if (static_cast<std::size_t>(capacity) < count) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // One byte makes exactly one unit, which is why count serves as both input length and required
    // capacity.
    for (std::size_t i = 0; i < count; ++i) units[i] = FromWindows1252(static_cast<unsigned char>(bytes[i]));
    return static_cast<int>(count);
}

std::u16string Windows1252ToUtf16(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    for (char byte : bytes) out += FromWindows1252(static_cast<unsigned char>(byte));
    return out;
}

// Name comes before type here but after it in FindResourceExW; both have the same C++ type, so the
// compiler cannot catch a swap.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) { return FindResourceIn(module, type, name); }

HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD) { return FindResourceIn(module, type, name); }

HGLOBAL LoadResource(HMODULE, HRSRC resource) {
    if (resource == nullptr) SetLastError(ERROR_INVALID_HANDLE);
    return resource;
}

// The pointer refers to the record's own bytes, so the caller must not free it. A null handle
// gives null and leaves the last error alone.
const void* LockResource(HGLOBAL resource) { return resource != nullptr ? resource->bytes.data() : nullptr; }

DWORD SizeofResource(HMODULE, HRSRC resource) {
    if (resource == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return static_cast<DWORD>(resource->bytes.size());
}

// The separators are set while the mutex is held, so SetHostLocaleSeparators must not call back
// into a function that locks this state.
void ResetSystemSettings() {
    SystemState& s = State();
    std::lock_guard lock(s.mutex);
    s.processModuleFileName.reset();
    s.tickSource = nullptr;
    SetHostLocaleSeparators(u",", u".");
}

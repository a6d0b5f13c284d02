// Thread-local storage keys of the host. A key is allocated once (a plug-in does it when its
// library loads, before any host runs) with a default value; each thread reads the default
// until it sets its own value. Keys are never reused, so a value left behind under a freed
// key is never mistaken for another key's. The host never frees the values.
#pragma once

#include <cstdint>

using ThreadLocalStorageKey = uint32_t;
inline constexpr ThreadLocalStorageKey kInvalidThreadLocalStorageKey = 0;

namespace IDThreading {
ThreadLocalStorageKey PublicThreadLocalStorageAllocKey(void* defaultValue = nullptr);
void PublicThreadLocalStorageFreeKey(ThreadLocalStorageKey key);
// The calling thread's value, else the key's default; null for a key not allocated.
void* PublicThreadLocalStorageGet(ThreadLocalStorageKey key);
// Sets the calling thread's value; false for a key not allocated.
bool PublicThreadLocalStorageSet(ThreadLocalStorageKey key, void* value);
}  // namespace IDThreading

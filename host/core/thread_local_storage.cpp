// Thread-local storage keys.
#include "host/core/thread_local_storage.h"

#include <mutex>
#include <unordered_map>

namespace {

// Hands out numbered keys whose defaults are shared by all threads under one mutex, while set
// values live in a per-thread map that needs no lock. A key counts as allocated while it has an
// entry in defaults, and Get and Set check that before touching the thread's map.
struct Keys {
    std::mutex mutex;
    std::unordered_map<ThreadLocalStorageKey, void*> defaults;
    // Starts at 1 so that 0 stays the invalid key.
    ThreadLocalStorageKey next = 1;
};

Keys& TheKeys() {
    // Never destroyed: plug-ins free their keys from static destructors that may run late.
    static Keys* keys = new Keys;
    return *keys;
}

thread_local std::unordered_map<ThreadLocalStorageKey, void*> tValues;

}  // namespace

namespace IDThreading {

ThreadLocalStorageKey PublicThreadLocalStorageAllocKey(void* defaultValue) {
    Keys& keys = TheKeys();
    std::lock_guard<std::mutex> lock(keys.mutex);
    const ThreadLocalStorageKey key = keys.next++;
    keys.defaults.emplace(key, defaultValue);
    return key;
}

void PublicThreadLocalStorageFreeKey(ThreadLocalStorageKey key) {
    Keys& keys = TheKeys();
    std::lock_guard<std::mutex> lock(keys.mutex);
    // Values that threads have set stay in their maps, but Get no longer reaches them once the
    // default is gone.
    keys.defaults.erase(key);
}

void* PublicThreadLocalStorageGet(ThreadLocalStorageKey key) {
    void* fallback = nullptr;
    {
        Keys& keys = TheKeys();
        std::lock_guard<std::mutex> lock(keys.mutex);
        auto it = keys.defaults.find(key);
        if (it == keys.defaults.end()) return nullptr;
        fallback = it->second;
    }
    auto it = tValues.find(key);
    // A null that the thread has set counts as its value and hides the default.
    return it != tValues.end() ? it->second : fallback;
}

bool PublicThreadLocalStorageSet(ThreadLocalStorageKey key, void* value) {
    {
        Keys& keys = TheKeys();
        std::lock_guard<std::mutex> lock(keys.mutex);
        if (keys.defaults.count(key) == 0) return false;
    }
    tValues[key] = value;
    return true;
}

}  // namespace IDThreading

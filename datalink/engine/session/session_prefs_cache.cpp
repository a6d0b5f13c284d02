// The cached session preferences.
#include "datalink/engine/session/session_prefs_cache.h"

#include "host/core/session.h"
#include "host/core/subject.h"

namespace {

struct SessionPrefsCache {
    SessionPrefsCache() { InitCatalogPrefsRecord(&prefs); }
    CatalogPrefsRecord prefs;
    bool valid = false;
};

// The static is built on first use, so the record is initialised before any reader sees it.
SessionPrefsCache& Cache() {
    static SessionPrefsCache cache;
    return cache;
}

}  // namespace

void LoadSessionPrefs() {
    const UIDRef workspace = GetSessionWorkspaceRef();
    InterfacePtr<ICatalogUpdatePreferences> prefs(workspace, ICatalogUpdatePreferences::kIID);
    if (!prefs) return;
    prefs->GetAll(&Cache().prefs);
    Cache().valid = true;
    InterfacePtr<IObserver> observer(workspace, kSessionPrefsObserverIID);
    if (observer) observer->AutoAttach();
}

// The reference is to the cache itself, so a value written through it reaches later readers until
// a reload. While loading fails, each call tries again and returns the record as it stands.
CatalogPrefsRecord& SessionPrefs() {
    if (!Cache().valid) LoadSessionPrefs();
    return Cache().prefs;
}

bool SessionPrefsValid() { return Cache().valid; }

void InvalidateSessionPrefs() { Cache().valid = false; }

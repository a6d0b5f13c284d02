// The engine's cached copy of the session preferences.
//
// Readers take the copy through SessionPrefs, which refreshes it from the session when it is
// not valid. Refreshing attaches the session-preferences observer, which clears the valid
// flag at the next change of the preferences. A scripted update may override values in the
// copy and clears the flag at its end, so the next reader fetches the stored ones again.
#pragma once

#include "datalink/shared/catalog_prefs.h"

// Copies the session's preferences into the cache, marks it valid and attaches the observer.
// Without a session or preferences the copy stays as it was and stays invalid.
void LoadSessionPrefs();
// The cached copy, refreshed first when it is not valid.
CatalogPrefsRecord& SessionPrefs();
bool SessionPrefsValid();
void InvalidateSessionPrefs();

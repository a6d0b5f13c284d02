// Opening the current snapshot and ODBC source.
#include "datalink/engine/sources/current_sources.h"

#include "datalink/engine/descriptor/current_descriptor.h"
#include "datalink/engine/session/session_prefs_cache.h"
#include "datalink/engine/sources/odbc/odbc_source.h"
#include "datalink/engine/sources/snapshot/snapshot_source.h"

// Connects the session's state to the openers of the two kinds. Each function closes its slot
// first, then gathers what the opener needs, and returns the opener's own result.
bool OpenCurrentSnapshot(const ZuFile& file, bool forUpdate, bool writeBack, ZuMessageLog* log) {
    CloseSnapshotSource(log);
    if (!SessionPrefsValid()) LoadSessionPrefs();
    const CatalogPrefsRecord& prefs = SessionPrefs();
    return OpenSnapshotSource(kSnapshotFileKind, file, nullptr, forUpdate, writeBack, prefs.keepDataIndexFile != 0,
                              prefs.delimitedOptions, GetCurrentDD(), log);
}

bool OpenCurrentOdbc(std::u16string_view user, std::u16string_view password, ZuMessageLog* log) {
    // Closing comes before the checks, so a call that fails for want of a descriptor or a data
    // source name has still closed the earlier source.
    CloseOdbcSource(log);
    if (!HaveCurrentDD()) {
        LogMessage(log, kLogFatalError, nullptr, -1, 0, kDataSourceMsgNoDD, "");
        return false;
    }
    const DataDescriptor* dd = GetCurrentDD();
    // An empty name is caught here, with its own message, before any connection is tried.
    if (dd->odbcDsn[0] == 0) {
        LogMessage(log, kLogFatalError, nullptr, -1, 0, kDataSourceMsgNoDsn, "");
        return false;
    }
    return OpenOdbcSource(kODBCKind, dd, log, dd->odbcDsn, user, password);
}

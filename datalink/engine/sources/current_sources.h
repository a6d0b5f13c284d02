// Opening the current sources: the snapshot and the ODBC source that the session's preferences
// and the current data descriptor name.
#pragma once

#include <string_view>

#include "datalink/engine/sources/common/data_source.h"
#include "framework/files/zu_file.h"
#include "framework/log/message_log.h"

// The messages of OpenCurrentOdbc (entries of the core plug-in's messages list).
inline constexpr LogMessageID kDataSourceMsgNoDD = 211;
inline constexpr LogMessageID kDataSourceMsgNoDsn = 212;

// Closes slot 0, loads the session preferences when the cache is not valid, and opens the
// snapshot file into slot 0 with the held data descriptor, the session's delimited settings
// and its keep-data/index-file preference.
[[nodiscard]] bool OpenCurrentSnapshot(const ZuFile& file, bool forUpdate, bool writeBack, ZuMessageLog* log);

// Closes slot 1 and, with the current data descriptor and its data source name (or connection
// string), opens an ODBC source into slot 1 with the user and password (odbc_source.h). Without
// a current descriptor kDataSourceMsgNoDD, without a data source name kDataSourceMsgNoDsn; both
// fail.
[[nodiscard]] bool OpenCurrentOdbc(std::u16string_view user, std::u16string_view password, ZuMessageLog* log);

// What the readers of a data-descriptor set share: the delimited settings of its files, finding
// a file of the set, telling a read error from the end of a file, and adding to a text pool.
#pragma once

#include <string_view>

#include "datalink/engine/descriptor/data_descriptor.h"
#include "framework/base/mac_status.h"
#include "framework/files/file_stream_agent.h"
#include "framework/files/zu_file.h"
#include "framework/text/delimited_record.h"

// Opens are tried again this many times while a file is busy.
inline constexpr int kDDSetOpenRetries = 30;

// TAB between cells, CR between lines, no quote, no sub-values; CR and VT in a cell become CR,
// LF is dropped.
ZuDelimitedOptions DDSetFileOptions();

// The path of name (path text relative to the folder) with shortcuts followed: 0 when it is an
// existing file, else why not (kMacFileNotFound for a folder).
[[nodiscard]] MacStatus ResolveDDSetFile(const ZuFile& folder, std::u16string_view name, ZuFile& file);

// The text stream takes a failed read of the file for its end; the agent keeps the failure.
inline bool ReadFailed(const ZuFileStreamAgent& agent) {
    return agent.LastError() != kMacNoError && agent.LastError() != kMacEndOfFile;
}

// Appends text to a pool whose capacity starts at 1024 units and doubles; an empty text is the
// empty reference.
DDTextRef AppendToTextPool(ustring& pool, std::u16string_view text);
// The text a reference names in a pool; empty for a reference outside it.
std::u16string_view TextOfPool(const ustring& pool, const DDTextRef& ref);

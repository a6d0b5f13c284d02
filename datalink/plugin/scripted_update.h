// Scripted updates: the seven update methods of documents, page items, text and cells, each a
// whole update run with its own data descriptor, its own source and its own log session.
//
// A run never touches the current data descriptor or the table of open sources: it reads its
// descriptor into a holder of its own and opens its source in the private run slot, and both
// are gone when it ends. Parameters may override session preferences in the cached copy for
// the length of the call. The run's log is its result: the count of links processed when the
// log is empty, the log's section as a string when the walk ran, else the error 0x43A00 whose
// text is that section.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "host/core/ids.h"
#include "host/core/script_dictionary.h"
#include "host/script/script_data.h"
#include "host/script/script_request.h"

class ZuFile;
namespace xlsx {
class Workbook;
}

struct ScriptedUpdateKind {
    int32_t mode = 0;      // UpdateMode: 0 document from data, 2 data from document
    int32_t dataKind = 0;  // ZuDataKind: 0 snapshot, 1 ODBC, 4 workbook, 5 snapshot string
};

struct ScriptedUpdateMethod {
    ScriptID id;
    const char* name;
    ScriptedUpdateKind kind;
};

// The seven methods, in the order of their table.
const std::vector<ScriptedUpdateMethod>& ScriptedUpdateMethods();
// The mode and kind of a method; false for any other method.
[[nodiscard]] bool FindScriptedUpdateMethod(ScriptID method, ScriptedUpdateKind* kind);
// The parameters every method takes (all optional; which are read depends on mode and kind).
std::vector<ScriptParameterEntry> ScriptedUpdateParameters();
// The enumeration of "PLdf" (field delimiters).
ScriptEnumerationEntry ScriptedUpdateDelimiterEnumeration();

// Runs one update; the outcome is set on the request (a 32-bit count, a string, or error
// 0x43A00 with the log text as the thread's error text), and also returned.
ErrorCode ScriptedUpdate(ScriptRequest* request, const std::vector<ScriptObject>& targets, int32_t mode,
                         int32_t dataKind);

// The result text of a run's log text: the whole "[LOG[" section when the text has a summary or
// the walk ran (to the final "]]"), else the "[TOPMSG[" section (to the "]]" before the next
// section); the text from that point to its end when the section does not close.
std::u16string_view ScriptedUpdateResultText(std::u16string_view logText, bool walkRan);

// What ScriptWorksheetChooser is given: the "PLwn" value, and whether it was asked.
struct ScriptWorksheetChoice {
    bool given = false;
    bool byName = false;
    std::u16string_view name;
    int32_t index = 1;  // 1-based
    bool asked = false;
};
// The workbook chooser of a scripted run (data: a ScriptWorksheetChoice): no value takes the
// workbook's choice; a name takes the sheet of that title (else cancels); an index takes that
// sheet when it exists (else cancels).
bool ScriptWorksheetChooser(const ZuFile& file, const xlsx::Workbook& workbook, std::size_t& sheetIndex, void* data);

// A readable outline of a document, one object per line: what `vhost --dump` prints and what
// end-to-end tests compare with their golden files.
//
// Each line is the object's kind and UID, then its fields in a fixed order, indented two
// spaces per level. The outline is the document, its layers, its spreads and then its master
// spreads, each with everything below it in hierarchy order; then every object not yet shown,
// in UID order (a page item outside any spread with everything below it). Numbers have three
// decimals; text is quoted, with `"` and `\` escaped and control characters as \xNN.
//
// A writer registered for a class gives the kind and the fields of its objects and of the
// objects of classes derived from it that have no writer of their own. Persistent data that
// no writer shows (a plug-in's add-in, or data of an implementation not registered) is
// listed after the fields as `[0xIMPLEMENTATION: N bytes]`. Objects of a class without any
// writer print as `object UID class=0x...`. Host libraries register their writers while they
// load; a plug-in that registers one removes it again in its Unload.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/ids.h"
#include "host/core/pm_string.h"
#include "host/layout/geometry.h"

class IDataBase;

// The fields of one line.
class DumpLine {
public:
    void Text(const char* name, const PMString& value);
    void Number(const char* name, double value);
    void Integer(const char* name, int64_t value);
    void Flag(const char* name, bool value);
    void Uid(const char* name, UID value);
    void Rect(const char* name, const PMRect& value);
    void Matrix(const char* name, const PMMatrix& value);
    // A value written as it is.
    void Raw(const char* name, std::string_view value);

    const std::string& Fields() const { return fields_; }

private:
    std::string fields_;
};

// Three decimals, without a negative zero.
std::string FormatDumpNumber(double value);
std::string QuoteDumpText(const PMString& text);

using DumpWriterFn = void (*)(IDataBase* db, UID uid, DumpLine& line);
// Lines of their own below an object's line, one level deeper (a story's text and runs).
using DumpDetailFn = void (*)(IDataBase* db, UID uid, std::vector<std::string>& lines);
// Objects whose data an object's lines show, which get no line of their own (a story's
// strands and blocks).
using DumpCoversFn = void (*)(IDataBase* db, UID uid, std::vector<UID>& covered);

struct DumpWriter {
    const char* kind = "object";                 // the first word of the line
    DumpWriterFn write = nullptr;                // the fields after the UID; may be null
    std::vector<ImplementationID> shown;         // implementations whose data the fields show
    DumpDetailFn detail = nullptr;
    DumpCoversFn covers = nullptr;
};

// A later registration for the same class replaces the earlier one.
void RegisterDumpWriter(ClassID cls, const DumpWriter& writer);
void UnregisterDumpWriter(ClassID cls);
// The writer registered for the class itself; none when there is none.
std::optional<DumpWriter> RegisteredDumpWriter(ClassID cls);
// Data of an implementation that other lines of the outline show (a document workspace's
// style trees are shown by the styles' lines): not listed on the line of an object of the
// class or of a class derived from it, whatever its writer.
void AddDumpShownElsewhere(ClassID cls, ImplementationID impl);

// The outline of a document of the running host; empty for null.
std::string DumpDocument(IDataBase* db);

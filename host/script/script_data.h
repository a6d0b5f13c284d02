// ScriptData, the value of a script property or parameter, and ScriptObject, what a script
// addresses.
//
// A ScriptData holds one value of a ScriptDataType: no value (kNoData), a boolean, a 16- or
// 32-bit integer, a double, a UTF-16 string, an enumeration (a ScriptID), a file (IDFile), a
// list of values, an object reference, or the empty value that a script passes for "nothing".
// The getters convert as the host does and return kScriptWrongTypeError for a value they do not
// take, leaving their output alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/ids.h"
#include "host/core/pm_string.h"
#include "host/core/script_dictionary.h"
#include "host/core/uid.h"
#include "host/files/id_file.h"
#include "host/tables/tables.h"

class IDataBase;

enum class ScriptObjectKind : int32_t {
    kNone = 0,
    kApplication,
    kDocument,
    kPageItem,     // a page item (also a spread or page, whose items utils 11319 collect)
    kText,         // a range of a story
    kCells,        // an area of a table's cells
    kPreferences,  // a preferences object of the application (db null) or of a document
    kPlugInObject, // an object of a plug-in's class in a document (a text thread ...)
};

// One object a script addresses. db is the document (null for the application and its
// preferences); uid the page item, story or table; start and end the text range; area the
// cells; objectClass the dictionary class (a preferences object's own ID).
struct ScriptObject {
    ScriptObjectKind kind = ScriptObjectKind::kNone;
    ScriptID objectClass;
    IDataBase* db = nullptr;
    UID uid;
    int32_t start = 0;
    int32_t end = 0;
    GridArea area;

    friend bool operator==(const ScriptObject&, const ScriptObject&) = default;

    static ScriptObject Application();
    static ScriptObject Document(IDataBase* db);
    static ScriptObject PageItem(IDataBase* db, UID item);
    static ScriptObject Text(IDataBase* db, UID story, int32_t start, int32_t end);
    static ScriptObject Cells(IDataBase* db, UID table, const GridArea& area);
    // A preferences object of the application (db null) or of a document.
    static ScriptObject Preferences(ScriptID objectClass, IDataBase* db);
    // An object of a plug-in's dictionary class, stored under uid in a document.
    static ScriptObject PlugInObject(ScriptID objectClass, IDataBase* db, UID uid);
};

class ScriptData;
using ScriptList = std::vector<ScriptData>;

class ScriptData {
public:
    ScriptData() = default;

    ScriptDataType GetType() const { return type_; }
    bool HasValue() const { return type_ != ScriptDataType::kNoData; }

    void Clear() { *this = ScriptData(); }
    void SetEmpty();
    void SetBoolean(bool value);
    void SetInt16(int16_t value);
    void SetInt32(int32_t value);
    void SetDouble(double value);
    void SetString(std::u16string_view value);
    void SetPMString(const PMString& value) { SetString(value.View()); }
    void SetEnumeration(ScriptID value);
    void SetFile(const IDFile& value);
    void SetList(ScriptList value);
    void SetObject(const ScriptObject& value);

    // A boolean only.
    [[nodiscard]] ErrorCode GetBoolean(bool* value) const;
    // A 16-bit integer, or a 32-bit one in its range (kScriptInvalidValueError out of it); never
    // a double or text.
    [[nodiscard]] ErrorCode GetInt16(int16_t* value) const;
    // Either integer.
    [[nodiscard]] ErrorCode GetInt32(int32_t* value) const;
    // A double or either integer.
    [[nodiscard]] ErrorCode GetDouble(double* value) const;
    [[nodiscard]] ErrorCode GetString(std::u16string* value) const;
    [[nodiscard]] ErrorCode GetPMString(PMString* value) const;
    [[nodiscard]] ErrorCode GetEnumeration(ScriptID* value) const;
    // A file, or a string taken as a path; kFailure for the empty value.
    [[nodiscard]] ErrorCode GetFile(IDFile* value) const;
    [[nodiscard]] ErrorCode GetList(ScriptList* value) const;
    [[nodiscard]] ErrorCode GetObject(ScriptObject* value) const;

    friend bool operator==(const ScriptData&, const ScriptData&) = default;

private:
    ScriptDataType type_ = ScriptDataType::kNoData;
    bool boolean_ = false;
    int32_t integer_ = 0;
    double real_ = 0;
    std::u16string text_;  // the string, or the file's path
    ScriptID enumeration_;
    ScriptList list_;
    ScriptObject object_;
};

// The four characters of a script ID ("zvdl"); characters outside printable ASCII as "?".
std::string ScriptIDText(ScriptID id);
// The ID of four characters of printable ASCII; false for anything else.
[[nodiscard]] bool ParseScriptID(std::string_view text, ScriptID* id);

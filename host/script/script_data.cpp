// ScriptData's setters and conversions, and the script object makers.
#include "host/script/script_data.h"

#include <limits>

#include "host/core/host_ids.h"

// Builds script object references and stores, converts and hands out script values. Each maker
// fills only the fields its kind needs and leaves the rest at their defaults, which matters
// because equality compares every field. Each setter first clears the whole value and then sets
// the type and one payload field, so nothing of an earlier value lingers. Each getter checks that
// type before it writes its output. The last two functions turn script IDs into text and back.
ScriptObject ScriptObject::Application() {
    ScriptObject o;
    o.kind = ScriptObjectKind::kApplication;
    o.objectClass = kScriptApplicationClass;
    return o;
}

ScriptObject ScriptObject::Document(IDataBase* db) {
    ScriptObject o;
    o.kind = ScriptObjectKind::kDocument;
    o.objectClass = kScriptDocumentClass;
    o.db = db;
    return o;
}

ScriptObject ScriptObject::PageItem(IDataBase* db, UID item) {
    ScriptObject o;
    o.kind = ScriptObjectKind::kPageItem;
    o.objectClass = kScriptPageItemClass;
    o.db = db;
    o.uid = item;
    return o;
}

// The range is stored as given; neither its order nor its fit to the story is checked here.
ScriptObject ScriptObject::Text(IDataBase* db, UID story, int32_t start, int32_t end) {
    ScriptObject o;
    o.kind = ScriptObjectKind::kText;
    o.objectClass = kScriptTextClass;
    o.db = db;
    o.uid = story;
    o.start = start;
    o.end = end;
    return o;
}

ScriptObject ScriptObject::Cells(IDataBase* db, UID table, const GridArea& area) {
    ScriptObject o;
    o.kind = ScriptObjectKind::kCells;
    o.objectClass = kScriptCellsClass;
    o.db = db;
    o.uid = table;
    o.area = area;
    return o;
}

// The class comes from the caller, as each preferences object has its own; a null db means the
// application's preferences.
ScriptObject ScriptObject::Preferences(ScriptID objectClass, IDataBase* db) {
    ScriptObject o;
    o.kind = ScriptObjectKind::kPreferences;
    o.objectClass = objectClass;
    o.db = db;
    return o;
}

ScriptObject ScriptObject::PlugInObject(ScriptID objectClass, IDataBase* db, UID uid) {
    ScriptObject o;
    o.kind = ScriptObjectKind::kPlugInObject;
    o.objectClass = objectClass;
    o.db = db;
    o.uid = uid;
    return o;
}

// Not the same as Clear: afterwards HasValue is true, because the type is kEmpty and not kNoData.
void ScriptData::SetEmpty() {
    Clear();
    type_ = ScriptDataType::kEmpty;
}

void ScriptData::SetBoolean(bool value) {
    Clear();
    type_ = ScriptDataType::kBoolean;
    boolean_ = value;
}

// Shares integer_ with SetInt32, and only the type records the width. A 16-bit 5 and a 32-bit 5
// therefore compare as different.
void ScriptData::SetInt16(int16_t value) {
    Clear();
    type_ = ScriptDataType::kInt16;
    integer_ = value;
}

void ScriptData::SetInt32(int32_t value) {
    Clear();
    type_ = ScriptDataType::kInt32;
    integer_ = value;
}

void ScriptData::SetDouble(double value) {
    Clear();
    type_ = ScriptDataType::kDouble;
    real_ = value;
}

void ScriptData::SetString(std::u16string_view value) {
    std::u16string copy(value);  // value may live in this object
    Clear();
    type_ = ScriptDataType::kString;
    text_ = std::move(copy);
}

void ScriptData::SetEnumeration(ScriptID value) {
    Clear();
    type_ = ScriptDataType::kEnumeration;
    enumeration_ = value;
}

void ScriptData::SetFile(const IDFile& value) {
    std::u16string copy = value.GetTString();
    Clear();
    type_ = ScriptDataType::kFile;
    // The path goes into the same field as a string's text, which lets GetFile read either type
    // from one place.
    text_ = std::move(copy);
}

// Taken by value so that a caller can move its list in, as AppendColor does.
void ScriptData::SetList(ScriptList value) {
    ScriptList items = std::move(value);
    Clear();
    type_ = ScriptDataType::kList;
    list_ = std::move(items);
}

void ScriptData::SetObject(const ScriptObject& value) {
    // Copied before Clear, which resets object_, in case value refers to it.
    const ScriptObject copy = value;
    Clear();
    type_ = ScriptDataType::kObject;
    object_ = copy;
}

ErrorCode ScriptData::GetBoolean(bool* value) const {
    // Integers are not converted: even 0 and 1 are the wrong type here.
    if (type_ != ScriptDataType::kBoolean) return kScriptWrongTypeError;
    *value = boolean_;
    return kSuccess;
}

ErrorCode ScriptData::GetInt16(int16_t* value) const {
    // No range check is needed, as SetInt16 can only have stored a value that fits.
    if (type_ == ScriptDataType::kInt16) {
        *value = static_cast<int16_t>(integer_);
        return kSuccess;
    }
    if (type_ != ScriptDataType::kInt32) return kScriptWrongTypeError;
    // The type is acceptable but the value may not be: 300 passes, while 40000 gives
    // kScriptInvalidValueError and not the wrong-type error.
    if (integer_ < std::numeric_limits<int16_t>::min() || integer_ > std::numeric_limits<int16_t>::max())
        return kScriptInvalidValueError;
    *value = static_cast<int16_t>(integer_);
    return kSuccess;
}

ErrorCode ScriptData::GetInt32(int32_t* value) const {
    if (type_ != ScriptDataType::kInt16 && type_ != ScriptDataType::kInt32) return kScriptWrongTypeError;
    *value = integer_;
    return kSuccess;
}

ErrorCode ScriptData::GetDouble(double* value) const {
    if (type_ == ScriptDataType::kDouble) {
        *value = real_;
        return kSuccess;
    }
    // Every 32-bit integer is exact in a double, so widening loses nothing.
    if (type_ != ScriptDataType::kInt16 && type_ != ScriptDataType::kInt32) return kScriptWrongTypeError;
    *value = integer_;
    return kSuccess;
}

ErrorCode ScriptData::GetString(std::u16string* value) const {
    if (type_ != ScriptDataType::kString) return kScriptWrongTypeError;
    *value = text_;
    return kSuccess;
}

ErrorCode ScriptData::GetPMString(PMString* value) const {
    // A file is refused although its path sits in text_ as well; the conversion works only from
    // string to file.
    if (type_ != ScriptDataType::kString) return kScriptWrongTypeError;
    value->SetString(text_);
    return kSuccess;
}

ErrorCode ScriptData::GetEnumeration(ScriptID* value) const {
    if (type_ != ScriptDataType::kEnumeration) return kScriptWrongTypeError;
    *value = enumeration_;
    return kSuccess;
}

ErrorCode ScriptData::GetFile(IDFile* value) const {
    // Tested before the type check so that a script's "nothing" can be told from a wrong type. A
    // value never set (kNoData) gets the wrong-type error.
    if (type_ == ScriptDataType::kEmpty) return kFailure;
    if (type_ != ScriptDataType::kFile && type_ != ScriptDataType::kString) return kScriptWrongTypeError;
    value->SetTString(text_);
    return kSuccess;
}

ErrorCode ScriptData::GetList(ScriptList* value) const {
    if (type_ != ScriptDataType::kList) return kScriptWrongTypeError;
    *value = list_;
    return kSuccess;
}

ErrorCode ScriptData::GetObject(ScriptObject* value) const {
    if (type_ != ScriptDataType::kObject) return kScriptWrongTypeError;
    *value = object_;
    return kSuccess;
}

std::string ScriptIDText(ScriptID id) {
    // Starts as four question marks, so a byte that is not printable needs no handling below.
    std::string text(4, '?');
    for (int i = 0; i < 4; ++i) {
        // The shifts are 24, 16, 8 and 0, so the top byte comes first: 0x7A76646C reads "zvdl".
        const auto c = static_cast<unsigned char>(id.Get() >> (24 - 8 * i));
        if (c >= 0x20 && c < 0x7F) text[static_cast<std::size_t>(i)] = static_cast<char>(c);
    }
    return text;
}

bool ParseScriptID(std::string_view text, ScriptID* id) {
    if (text.size() != 4) return false;
    uint32_t value = 0;
    for (char ch : text) {
        // Unsigned, so that bytes from 0x80 up compare as large values and fail the upper bound. A
        // space (0x20) is accepted.
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c >= 0x7F) return false;
        // Each character pushes the earlier ones up a byte, so the first ends on top, matching
        // ScriptIDText. The output is written only after all four pass.
        value = (value << 8) | c;
    }
    *id = ScriptID(value);
    return true;
}

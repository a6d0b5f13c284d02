// ScriptData: the conversions of each getter over every type of value, and the script IDs'
// text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/core/host_ids.h"
#include "host/script/script_data.h"

namespace {

// Checks ScriptData by building a value of each type and reading it through every getter, and
// checks the four character script IDs in both directions. Make supplies the sample values,
// calling itself once for the item of a list. The tests then cover which types a getter accepts,
// the 16-bit range, the replacing of one value by another, and the parsing and printing of IDs.
ScriptData Make(ScriptDataType type, int32_t n = 0) {
    ScriptData v;
    switch (type) {
        case ScriptDataType::kNoData: break;
        case ScriptDataType::kEmpty: v.SetEmpty(); break;
        case ScriptDataType::kBoolean: v.SetBoolean(n != 0); break;
        case ScriptDataType::kInt16: v.SetInt16(static_cast<int16_t>(n)); break;
        case ScriptDataType::kInt32: v.SetInt32(n); break;
        case ScriptDataType::kDouble: v.SetDouble(n + 0.5); break;
        case ScriptDataType::kString: v.SetString(u"text"); break;
        case ScriptDataType::kEnumeration: v.SetEnumeration("nada"_4cc); break;
        case ScriptDataType::kFile: v.SetFile(IDFile(u"C:\\data\\a.txt")); break;
        case ScriptDataType::kList: v.SetList({Make(ScriptDataType::kInt32, 1)}); break;
        case ScriptDataType::kObject: v.SetObject(ScriptObject::Application()); break;
    }
    return v;
}

TEST(ScriptDataTest, EachGetterTakesItsOwnTypesAndRefusesTheRest) {
    using T = ScriptDataType;
    // Written out by hand, so a type added to the enumeration has to be added here and in Make, or
    // it goes untested.
    const T all[] = {T::kNoData, T::kEmpty, T::kBoolean, T::kInt16, T::kInt32, T::kDouble,
                     T::kString, T::kEnumeration, T::kFile, T::kList, T::kObject};
    // Describes one getter: the types it accepts, and a call to it. The lambdas capture nothing
    // and so convert to plain function pointers, which lets getters with different output types
    // share one table. They drop the value they read, since only the error code is compared.
    struct Getter {
        const char* name;
        std::vector<T> takes;
        ErrorCode (*get)(const ScriptData&);
    };
    const Getter getters[] = {
        {"boolean", {T::kBoolean}, [](const ScriptData& d) { bool b; return d.GetBoolean(&b); }},
        {"int16", {T::kInt16, T::kInt32}, [](const ScriptData& d) { int16_t n; return d.GetInt16(&n); }},
        {"int32", {T::kInt16, T::kInt32}, [](const ScriptData& d) { int32_t n; return d.GetInt32(&n); }},
        {"double", {T::kInt16, T::kInt32, T::kDouble}, [](const ScriptData& d) { double x; return d.GetDouble(&x); }},
        {"string", {T::kString}, [](const ScriptData& d) { std::u16string s; return d.GetString(&s); }},
        {"enumeration", {T::kEnumeration}, [](const ScriptData& d) { ScriptID id; return d.GetEnumeration(&id); }},
        {"file", {T::kFile, T::kString}, [](const ScriptData& d) { IDFile f; return d.GetFile(&f); }},
        {"list", {T::kList}, [](const ScriptData& d) { ScriptList l; return d.GetList(&l); }},
        {"object", {T::kObject}, [](const ScriptData& d) { ScriptObject o; return d.GetObject(&o); }},
    };
    for (const Getter& g : getters) {
        for (T type : all) {
            SCOPED_TRACE(std::string(g.name) + " of type " + std::to_string(static_cast<int>(type)));
            const bool takes = std::find(g.takes.begin(), g.takes.end(), type) != g.takes.end();
            ErrorCode expected = takes ? kSuccess : kScriptWrongTypeError;
            // The empty value is "not given" to a file: the host's answer 1.
            if (std::string(g.name) == "file" && type == T::kEmpty) expected = kFailure;
            // The sample number 7 fits in 16 bits, so GetInt16 on an int32 depends on the type
            // alone here. A number such as 40000 would give kScriptInvalidValueError and break the
            // table.
            EXPECT_EQ(g.get(Make(type, 7)), expected);
        }
    }
}

TEST(ScriptDataTest, GetInt16TakesOnlyInt32ValuesInItsRangeAndLeavesItsOutputOnFailure) {
    struct Case {
        int32_t value;
        ErrorCode result;
    };
    // Both ends of the 16-bit range and their neighbours just outside. An int32 that does not fit
    // is an invalid value, not a wrong type.
    const Case cases[] = {{0, kSuccess},
                          {32767, kSuccess},
                          {-32768, kSuccess},
                          {32768, kScriptInvalidValueError},
                          {-32769, kScriptInvalidValueError},
                          {40000, kScriptInvalidValueError},
                          {INT32_MIN, kScriptInvalidValueError}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ScriptData v;
        v.SetInt32(c.value);
        // 99 is none of the case values, so it shows whether a failed call touched the output. A
        // plain cast of 40000 would have left -25536 here.
        int16_t out = 99;
        EXPECT_EQ(v.GetInt16(&out), c.result);
        EXPECT_EQ(out, c.result == kSuccess ? c.value : 99);
    }
    ScriptData d;
    d.SetDouble(3.0);  // a whole double is still no integer
    int16_t out = 99;
    EXPECT_EQ(d.GetInt16(&out), kScriptWrongTypeError);
    EXPECT_EQ(out, 99);
}

TEST(ScriptDataTest, ValuesRoundTripAndASetReplacesTheFormerValue) {
    ScriptData v;
    EXPECT_FALSE(v.HasValue());
    v.SetList({Make(ScriptDataType::kString), Make(ScriptDataType::kEnumeration)});
    ScriptList items;
    ASSERT_EQ(v.GetList(&items), kSuccess);
    ASSERT_EQ(items.size(), 2u);
    std::u16string text;
    ASSERT_EQ(items[0].GetString(&text), kSuccess);
    EXPECT_EQ(text, u"text");
    // A list may be set from one of its own items.
    v.SetList({items[0]});
    // items held two entries before this call and holds one after it, so GetList replaces the
    // contents of its output and does not append.
    ASSERT_EQ(v.GetList(&items), kSuccess);
    EXPECT_EQ(items.size(), 1u);

    // A string is accepted as a file, and its path comes back unchanged.
    v.SetString(u"C:\\x\\y.txt");
    IDFile file;
    ASSERT_EQ(v.GetFile(&file), kSuccess);
    EXPECT_EQ(file.GetTString(), u"C:\\x\\y.txt");
    v.SetBoolean(true);
    EXPECT_EQ(v.GetType(), ScriptDataType::kBoolean);
    // The string set earlier is gone: a value holds one type at a time, and the last set decides.
    EXPECT_EQ(v.GetString(&text), kScriptWrongTypeError);
    // Pins the number behind the enumerator, so reordering the enumeration fails here.
    EXPECT_EQ(static_cast<int>(Make(ScriptDataType::kEmpty).GetType()), 2);
}

TEST(ScriptDataTest, ScriptIDsAreFourPrintableCharacters) {
    ScriptID id;
    ASSERT_TRUE(ParseScriptID("zvdl", &id));
    EXPECT_EQ(id, "zvdl"_4cc);
    EXPECT_EQ(ScriptIDText(id), "zvdl");
    EXPECT_EQ(ScriptIDText("----"_4cc), "----");
    // The bytes are 7A 00 01 0A. Only the first is printable, as "z"; the others each become a
    // question mark.
    EXPECT_EQ(ScriptIDText(ScriptID(0x7A00010A)), "z???");
    for (const char* bad : {"", "zvd", "zvdlx", "zv\td"}) EXPECT_FALSE(ParseScriptID(bad, &id)) << bad;
    // The length is given explicitly because a string_view made from the literal alone would stop
    // at the zero byte. It would then be refused for having two characters, and not for the
    // unprintable one.
    EXPECT_FALSE(ParseScriptID(std::string_view("zv\0d", 4), &id));
}

}  // namespace

// The colour script reads and writes of IColorUtils: lists of three components and session
// swatches by name read into a colour, and every bad value with the host's error naming what
// is wrong; a colour written back as its list.
#include <gtest/gtest.h>

#include <string>

#include "host/core/host.h"
#include "host/core/host_ids.h"
#include "host/core/session.h"
#include "host/resources/color_utils.h"
#include "host/resources/swatch_list.h"
#include "host/script/script_data.h"
#include "host/script/script_request.h"
#include "host/testing/host_fixture.h"
#include "host/testing/resource_builder.h"

namespace {

// Checks how IColorUtils turns script values into packed 0xRRGGBB colours and back. Ints and Text
// build the input values, and a table of cases is sent through GetColorFromScriptData with the
// error code, the colour and the request's error text compared each time. The reverse direction
// appends a colour to a get request and compares the list that comes back.
ScriptData Ints(std::initializer_list<int32_t> values) {
    ScriptList items;
    for (int32_t v : values) {
        ScriptData d;
        d.SetInt32(v);
        items.push_back(d);
    }
    ScriptData list;
    list.SetList(std::move(items));
    return list;
}

ScriptData Text(const char16_t* s) {
    ScriptData d;
    d.SetString(s);
    return d;
}

class ColorScriptTest : public HostFixture {};

TEST_F(ColorScriptTest, ColoursAreReadFromListsOrSessionSwatchesAndWrittenAsLists) {
    // The swatches go into the session's database, because that is where colour names are looked
    // up; no document is open in this test.
    ResourceBuilder(GetSessionDataBase()).AddProcessSwatch("Sky", kPMCsCalRGB, {0.0, 0.5, 1.0});
    ResourceBuilder(GetSessionDataBase()).AddProcessSwatch("Ink", kPMCsCalCMYK, {0.0, 0.0, 0.0, 1.0});
    InterfacePtr<IColorUtils> utils(UtilsBoss::QueryUtils<IColorUtils>());
    ASSERT_TRUE(utils);
    const ScriptID property = "zvmc"_4cc;
    // Three items, so the length is right and only their type is wrong. Digits in a string are not
    // converted to numbers.
    ScriptData wrongItem;
    wrongItem.SetList({Text(u"1"), Text(u"2"), Text(u"3")});
    ScriptData real;
    real.SetDouble(1.0);
    struct Case {
        const char* what;
        ScriptData value;
        ErrorCode result;
        int32_t color;
        const char* text;
    };
    // 255, 128, 0 packs to 0xFF8000. For Sky, 0.5 times 255 is 127.5 and rounds up to 128, hence
    // 0x0080FF. A number out of range is reported with its index counted from 0, but an item of
    // the wrong type is reported for the value as a whole.
    const Case cases[] = {
        {"a list", Ints({255, 128, 0}), kSuccess, 0xFF8000, ""},
        {"black", Ints({0, 0, 0}), kSuccess, 0, ""},
        {"an RGB swatch", Text(u"Sky"), kSuccess, 0x0080FF, ""},
        {"a CMYK swatch", Text(u"Ink"), kScriptInvalidValueError, -1, "The value of \"zvmc\" is not valid."},
        {"no swatch", Text(u"Nothing"), kScriptInvalidValueError, -1, "The value of \"zvmc\" is not valid."},
        {"300", Ints({300, 0, 0}), kScriptInvalidValueError, -1, "Item 0 of the value of \"zvmc\" is not valid."},
        {"negative", Ints({0, 0, -1}), kScriptInvalidValueError, -1, "Item 2 of the value of \"zvmc\" is not valid."},
        {"two items", Ints({1, 2}), kScriptInvalidValueError, -1, "The value of \"zvmc\" is not valid."},
        {"four items", Ints({1, 2, 3, 4}), kScriptInvalidValueError, -1, "The value of \"zvmc\" is not valid."},
        {"texts", wrongItem, kScriptWrongTypeError, -1, "The value of \"zvmc\" is of the wrong type."},
        {"a number", real, kScriptWrongTypeError, -1, "The value of \"zvmc\" is of the wrong type."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The request keeps the error text, so each case needs a new one.
        ScriptRequest request(ScriptAccess::kSet, property);
        // -1 is not a colour, so finding it unchanged after an error proves that the output was
        // not written.
        int32_t color = -1;
        EXPECT_EQ(utils->GetColorFromScriptData(c.value, &request, property, &color), c.result);
        EXPECT_EQ(color, c.color);
        EXPECT_EQ(request.GetErrorText().GetUTF8String(), c.text);
    }

    ScriptRequest get(ScriptAccess::kGet, property);
    ASSERT_EQ(utils->AppendColorScriptData(0x0080FF, &get, ScriptObject::Application(), property), kSuccess);
    ASSERT_EQ(get.GetReturnData().size(), 1u);
    EXPECT_EQ(get.GetReturnData()[0].value, Ints({0, 128, 255}));
    // A colour of -1 is refused and adds nothing: the request still holds the one entry from the
    // call before.
    EXPECT_EQ(utils->AppendColorScriptData(-1, &get, ScriptObject::Application(), property), kScriptInvalidValueError);
    EXPECT_EQ(get.GetReturnData().size(), 1u);
}

}  // namespace

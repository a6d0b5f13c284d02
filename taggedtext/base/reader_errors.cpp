// The readers' error texts, read from the plug-in's string list.
#include "taggedtext/base/reader_errors.h"

#include "framework/files/resource_strings.h"

ustring GetTagReaderErrorText(int32_t error) {
    ustring text;
    AppendResourceString(text, kTagReaderErrorList, error);
    return text;
}

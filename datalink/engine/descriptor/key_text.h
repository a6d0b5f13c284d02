// Key text normalisation: the form in which keys, field names and map positions are compared.
#pragma once

#include "framework/text/ustring.h"

struct DataDescriptor;

// Normalises text in place, code point by code point: U+FEFF is dropped; white space becomes
// a blank; a dash-like character becomes '-'; a character the host calls ignorable is dropped;
// anything else is copied. With collapse a blank is written only after a character that is no
// blank (so runs become one blank and leading blanks go), and a trailing blank is removed.
void NormalizeKeyText(ustring& text, bool collapse);
// NormalizeKeyText collapsing white space, unless there is no descriptor or its key field keeps
// white space ('S').
void NormalizeKeyForDD(ustring& text, const DataDescriptor* dd);

// Private to host/compose: the record codecs of inlines, which the implementations and the check
// on open share.
#pragma once

#include <vector>

#include "host/compose/inlines.h"
#include "host/core/pm_stream.h"
#include "host/text/text_records.h"

namespace inline_records {

inline void XferSettings(IPMStream* s, AnchoredObjectSettings& v) {
    for (int32_t* code : {&v.position, &v.code2, &v.code3, &v.code4, &v.code5, &v.code6, &v.code7}) s->XferInt32(*code);
    for (double* offset : {&v.offset1, &v.offset2, &v.offset3}) s->XferRealNumber(*offset);
    for (bool* flag : {&v.flag1, &v.flag2, &v.flag3}) s->XferBool(*flag);
}

inline void XferStory(IPMStream* s, UID& story) { s->XferReference(story); }

inline void XferHeld(IPMStream* s, std::vector<UID>& held) { text_records::XferUIDs(s, held); }

}  // namespace inline_records

// Tab-stop helpers over the host's TabStop and TabStopTable values.
#pragma once

#include <cstdint>

#include "host/text/tab_stop.h"

// Same count, default intervals and positions within 1e-8, and the same alignment, alignment
// character and leader, stop by stop.
bool TabStopTablesEqual(const TabStopTable& a, const TabStopTable& b);
// The alignment, except that alignment on '.' gives 4 and on ',' gives 5.
int32_t GetTabAlignCode(const TabStop& stop);
// 4 and 5: alignment on '.' or ',' (also made the calling thread's default alignment
// character); any other code is the alignment.
void SetTabAlignCode(TabStop& stop, int32_t code);
// A blank followed by nothing or another blank clears the leader; otherwise the leader is the
// one or two code points (second 0 for none).
void SetTabLeader(TabStop& stop, char32_t first, char32_t second);

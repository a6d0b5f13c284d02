// Tab stops, their tables and the thread's default alignment character.
#include "host/text/tab_stop.h"

#include <algorithm>
#include <cstdint>

#include "host/core/pm_stream.h"

// Allocated when the library loads, before any host runs, as plug-ins allocate theirs.
const ThreadLocalStorageKey TabStop::tl_DefaultAlignChar =
    IDThreading::PublicThreadLocalStorageAllocKey(reinterpret_cast<void*>(static_cast<uintptr_t>(U'.')));

// The slot's pointer value is the character itself, not an address: '.' is stored as 46. It must
// not be dereferenced or freed.
char32_t TabStop::DefaultAlignChar() {
    return static_cast<char32_t>(reinterpret_cast<uintptr_t>(IDThreading::PublicThreadLocalStorageGet(tl_DefaultAlignChar)));
}

// The default is read once here, so a later change of it leaves existing stops alone.
TabStop::TabStop() : alignChar_(DefaultAlignChar()) {}

// The binary search needs sorted stops. An equal position goes after those present: adding 20 to
// 10, 20, 30 puts it at index 2.
void TabStopTable::Insert(const TabStop& stop) {
    auto at = std::upper_bound(stops_.begin(), stops_.end(), stop.GetPosition(),
                               [](double position, const TabStop& s) { return position < s.GetPosition(); });
    stops_.insert(at, stop);
}

void TabStopTable::ReadWrite(IPMStream* stream) {
    stream->XferRealNumber(interval_);
    auto count = static_cast<int32_t>(stops_.size());
    stream->XferInt32(count);
    if (stream->IsWriting()) {
        for (TabStop& stop : stops_) {
            // Local copies, because the transfers take references they may write to.
            double position = stop.GetPosition();
            auto alignment = static_cast<int32_t>(stop.GetAlignment());
            auto c = static_cast<int32_t>(stop.GetAlignToChar());
            WideString leader = stop.GetLeader();
            stream->XferRealNumber(position);
            stream->XferInt32(alignment);
            stream->XferInt32(c);
            leader.ReadWrite(stream);
        }
        return;
    }
    stops_.clear();
    if (count < 0) stream->SetStreamState(kStreamStateFailure);
    for (int32_t i = 0; i < count && stream->GetStreamState() == kStreamStateGood; ++i) {
        double position = 0;
        int32_t alignment = 0, c = 0;
        WideString leader;
        stream->XferRealNumber(position);
        stream->XferInt32(alignment);
        stream->XferInt32(c);
        leader.ReadWrite(stream);
        // Checked before the cast below, so no value outside the enumeration reaches a stop.
        if (alignment < TabStop::kTabAlignLeft || alignment > TabStop::kTabAlignChar || c < 0 || c > 0x10FFFF)
            stream->SetStreamState(kStreamStateFailure);
        if (stream->GetStreamState() != kStreamStateGood) break;
        TabStop stop;
        stop.SetPosition(position);
        stop.SetAlignment(static_cast<TabStop::TabAlignment>(alignment));
        stop.SetAlignToChar(static_cast<char32_t>(c));
        stop.SetLeader(&leader);
        // Appended in stream order, not through Insert, so a table reads back exactly as written.
        stops_.push_back(stop);
    }
    if (stream->GetStreamState() != kStreamStateGood) stops_.clear();
}

// TabStop and TabStopTable: the value of the tab-stops attribute (kTextAttrTabStopsBoss).
//
// A stop has a position (points from the paragraph's left edge), an alignment, an alignment
// character (used by kTabAlignChar) and a leader (the units repeated up to the stop; empty
// for none). A new stop aligns on the calling thread's default alignment character, kept under
// the thread-local key TabStop::tl_DefaultAlignChar ('.' until a thread sets another), so a
// reader that sets the character once makes every later stop of that thread use it.
//
// Stream of a table: default interval (real), stop count (32), then per stop its position
// (real), alignment (32), alignment character (32) and leader (a host string).
#pragma once

#include <cstdint>
#include <vector>

#include "host/core/pm_string.h"
#include "host/core/thread_local_storage.h"

class IPMStream;

class TabStop {
public:
    enum TabAlignment : int32_t {
        kTabAlignLeft = 0,
        kTabAlignCenter = 1,
        kTabAlignRight = 2,
        kTabAlignChar = 3,
    };

    // The thread's default alignment character, stored as the character's value.
    static const ThreadLocalStorageKey tl_DefaultAlignChar;
    static char32_t DefaultAlignChar();

    TabStop();

    double GetPosition() const { return position_; }
    void SetPosition(double position) { position_ = position; }
    TabAlignment GetAlignment() const { return alignment_; }
    void SetAlignment(TabAlignment alignment) { alignment_ = alignment; }
    char32_t GetAlignToChar() const { return alignChar_; }
    void SetAlignToChar(char32_t c) { alignChar_ = c; }
    const WideString& GetLeader() const { return leader_; }
    // Null clears the leader.
    void SetLeader(const WideString* leader) { leader_ = leader != nullptr ? *leader : WideString(); }

    friend bool operator==(const TabStop&, const TabStop&) = default;

private:
    double position_ = 0;
    TabAlignment alignment_ = kTabAlignLeft;
    char32_t alignChar_;
    WideString leader_;
};

class TabStopTable {
public:
    // A new table's interval between default tab stops, in points.
    static constexpr double kDefaultInterval = 36;

    int32_t size() const { return static_cast<int32_t>(stops_.size()); }
    bool empty() const { return stops_.empty(); }
    const TabStop& operator[](int32_t i) const { return stops_[static_cast<std::size_t>(i)]; }
    TabStop& operator[](int32_t i) { return stops_[static_cast<std::size_t>(i)]; }
    auto begin() const { return stops_.begin(); }
    auto end() const { return stops_.end(); }
    // Inserts a stop before the first stop at a greater position, so stops stay in order.
    void Insert(const TabStop& stop);
    void clear() { stops_.clear(); }

    double GetDefaultTabInterval() const { return interval_; }
    void SetDefaultTabInterval(double interval) { interval_ = interval; }

    // A table read back whole, else (a count past the data, a stream left failed) an empty one
    // with the stream failed.
    void ReadWrite(IPMStream* stream);

    friend bool operator==(const TabStopTable&, const TabStopTable&) = default;

private:
    std::vector<TabStop> stops_;
    double interval_ = kDefaultInterval;
};

// The adornment list of page items and the commands that change it.
#include "host/layout/page_item_adornments.h"

#include <vector>

#include "host/core/cmd_utils.h"
#include "host/core/command_data.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/pm_stream.h"
#include "host/core/subject.h"

namespace {

// Keeps the adornment classes of a page item in the order they were added and runs the two
// commands that change them. A command reads one class from its IClassIDData, applies it to the
// list of each item in Do, and tells the items' subjects in DoNotify. Adding and removing share
// one command body that a flag steers. The list calls PreDirty before it alters its entries, and a
// refused add or remove returns before that.
class PersistAdornmentList final : public CPMUnknown<IPageItemAdornmentList> {
public:
    explicit PersistAdornmentList(IPMUnknown* boss) : CPMUnknown(boss) {}

    bool AddAdornment(ClassID adornment) override {
        if (Find(adornment) != entries_.end()) return false;
        PreDirty();
        entries_.push_back(Entry{adornment, kAdornmentAfterShape});
        return true;
    }
    bool RemoveAdornment(ClassID adornment) override {
        auto it = Find(adornment);
        if (it == entries_.end()) return false;
        PreDirty();
        // Later entries move down by one, so a caller that removes while counting through
        // GetNthAdornment should count from the end.
        entries_.erase(it);
        return true;
    }
    int32_t GetAdornmentCount() const override { return static_cast<int32_t>(entries_.size()); }
    ClassID GetNthAdornment(int32_t n) const override {
        return n >= 0 && static_cast<std::size_t>(n) < entries_.size() ? entries_[n].adornment : kInvalidClass;
    }
    bool HasAdornment(ClassID adornment, int32_t drawOrderMask) const override {
        auto it = Find(adornment);
        // Added entries carry order 0x0004, so a mask of kAdornmentBeforeShape (0x0001) gives 0
        // and false, while kAdornmentAllOrders (0x3FFF) gives true.
        return it != entries_.end() && (it->order & drawOrderMask) != 0;
    }

    // One method serves both directions, so the order of the transfers is the stored format:
    // changing it makes existing data unreadable.
    void ReadWrite(IPMStream* stream, ImplementationID) {
        auto count = static_cast<int32_t>(entries_.size());
        // When writing this sends the current size; when reading it overwrites count with the
        // stored one.
        stream->XferInt32(count);
        if (stream->IsReading()) {
            entries_.clear();
            // The stream state is tested on each round, so a count larger than the data ends the
            // loop at the first failed read; a negative count reads nothing.
            for (int32_t i = 0; i < count && stream->GetStreamState() == kStreamStateGood; ++i) {
                uint32_t cls = 0;
                int32_t order = 0;
                stream->XferInt32(cls);
                stream->XferInt32(order);
                // Tested again because the read can fail between class and order; a half-read
                // entry is not kept.
                if (stream->GetStreamState() == kStreamStateGood) entries_.push_back(Entry{ClassID(cls), order});
            }
            return;
        }
        for (Entry& e : entries_) {
            uint32_t cls = e.adornment.Get();
            stream->XferInt32(cls);
            stream->XferInt32(e.order);
        }
    }

private:
    struct Entry {
        ClassID adornment;
        int32_t order;
    };
    std::vector<Entry>::const_iterator Find(ClassID adornment) const {
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->adornment == adornment) return it;
        return entries_.end();
    }
    std::vector<Entry>::iterator Find(ClassID adornment) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->adornment == adornment) return it;
        return entries_.end();
    }

    std::vector<Entry> entries_;
};

// The shared body of both commands; the flag given by the subclass picks the list call and the
// class announced.
class AdornmentCmd : public Command {
public:
    AdornmentCmd(IPMUnknown* boss, bool add) : Command(boss), add_(add) {}

protected:
    void Do() override {
        InterfacePtr<IClassIDData> adornment(this, IClassIDData::kIID);
        if (!adornment) {
            ErrorUtils::PMSetGlobalErrorCode(kFailure);
            return;
        }
        const UIDList* items = GetItemList();
        for (std::size_t i = 0; i < items->size(); ++i) {
            InterfacePtr<IPageItemAdornmentList> list(items->GetRef(i));
            if (!list) {
                ErrorUtils::PMSetGlobalErrorCode(kFailure);
                // Stops at the first item without a list; items before it have already been
                // changed by then. Do returns nothing, so the global error code carries the
                // failure.
                return;
            }
            // The result is ignored on purpose of the rule that an item already in the wanted
            // state is no failure.
            if (add_) list->AddAdornment(adornment->GetClassID());
            else list->RemoveAdornment(adornment->GetClassID());
        }
    }
    // Notifies the items in the list whether or not their adornments changed, so an observer
    // cannot take the message as proof of a difference.
    void DoNotify() override {
        const ClassID change = add_ ? kAddPageItemAdornmentCmdBoss : kRemovePageItemAdornmentCmdBoss;
        const UIDList* items = GetItemList();
        for (std::size_t i = 0; i < items->size(); ++i) {
            InterfacePtr<ISubject> subject(items->GetRef(i));
            if (subject) subject->Change(change, kIID_IPAGEITEMADORNMENTLIST, static_cast<ICommand*>(this));
        }
    }

private:
    bool add_;
};

class AddPageItemAdornmentCmd final : public AdornmentCmd {
public:
    explicit AddPageItemAdornmentCmd(IPMUnknown* boss) : AdornmentCmd(boss, true) {}
};

class RemovePageItemAdornmentCmd final : public AdornmentCmd {
public:
    explicit RemovePageItemAdornmentCmd(IPMUnknown* boss) : AdornmentCmd(boss, false) {}
};

// Both classes need the IClassIDData entry, since Do fails without it.
const HostClassLink gClasses[] = {
    HostClassLink{COMMAND_CLASS(kAddPageItemAdornmentCmdBoss, kAddPageItemAdornmentCmdImpl,
                                {IClassIDData::kIID, kClassIDDataImpl})},
    HostClassLink{COMMAND_CLASS(kRemovePageItemAdornmentCmdBoss, kRemovePageItemAdornmentCmdImpl,
                                {IClassIDData::kIID, kClassIDDataImpl})},
};

}  // namespace

// Only the list lives in the document and needs the persist macro; the commands are registered as
// plain implementations.
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistAdornmentList, kPersistAdornmentListImpl)
REGISTER_HOST_IMPLEMENTATION(AddPageItemAdornmentCmd, kAddPageItemAdornmentCmdImpl)
REGISTER_HOST_IMPLEMENTATION(RemovePageItemAdornmentCmd, kRemovePageItemAdornmentCmdImpl)

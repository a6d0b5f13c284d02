// Strand functions and K2StrandAgent::ApplyToRange.
#include "framework/story/strands.h"

#include <algorithm>
#include <memory>

#include "framework/document/zu_process_command.h"
#include "framework/story/zu_story.h"
#include "host/core/cmd_utils.h"
#include "host/core/database.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/text/text_commands.h"
#include "host/text/text_model.h"

namespace {

// A null model gives an empty pointer, which callers test before use. The InterfacePtr takes over
// the reference that the query returns.
InterfacePtr<IAttributeStrand> QueryAttributeStrand(const ITextModel* model, ClassID cls) {
    return InterfacePtr<IAttributeStrand>(
        model != nullptr ? static_cast<IAttributeStrand*>(model->QueryStrand(cls, IAttributeStrand::kIID)) : nullptr);
}

// One attribute as a one-entry list, for comparing values of a class.
AttributeBossList OneEntry(const IPMUnknown* attribute) {
    AttributeBossList list;
    list.ApplyAttribute(attribute);
    return list;
}

}  // namespace

bool K2StrandAgent::ApplyToRange(int32_t hostStart, int32_t length) {
    // Both always run, so the overrides land even when the style could not.
    const bool styled = ApplyStyleToText(hostStart, length, *GetStyle(), model_, strandClass_);
    const bool overridden = ApplyOverridesToText(hostStart, length, GetAttributes(), model_, strandClass_);
    return styled && overridden;
}

// Returns true without a command when the style is already in place, and false when the strand or
// the command interface can't be had.
bool ApplyStyleToText(int32_t start, int32_t length, UID style, ITextModel* model, const ClassID& strandClass) {
    InterfacePtr<IAttributeStrand> strand = QueryAttributeStrand(model, strandClass);
    InterfacePtr<ITextModelCmds> cmds(model, ITextModelCmds::kIID);
    if (!strand || !cmds) return false;
    int32_t run = 0;
    // The run has to cover the whole range. With a length of 5, a matching run of 8 returns here,
    // while a matching run of 3 still goes on to the command, even if the next run has the same
    // style.
    if (strand->GetStyleUID(start, &run) == style && run >= length) return true;
    InterfacePtr<ICommand> cmd(cmds->ApplyStyleCmd(start, length, style, strandClass, false, false, false));
    return ZuProcessCommand(cmd) == kSuccess;
}

// Works in two steps: a walk over the runs clears overrides whose class is not in the list and
// notes whether any run differs from it, then one command applies the list to the whole range. A
// null or empty list only clears.
bool ApplyOverridesToText(int32_t start, int32_t length, const AttributeBossList* list, ITextModel* model,
                          const ClassID& strandClass) {
    const bool want = list != nullptr && !list->IsEmpty();
    bool differs = false;
    IDataBase* db = model != nullptr ? ::GetDataBase(model) : nullptr;
    InterfacePtr<IAttributeStrand> strand = QueryAttributeStrand(model, strandClass);
    InterfacePtr<ITextModelCmds> cmds(model, ITextModelCmds::kIID);
    if (!strand || !cmds) return false;
    bool ok = true;
    const int32_t end = start + length;
    for (int32_t d = start; d < end;) {
        TextIndex runStart = 0;
        int32_t n = 0;
        const AttributeBossListRef run = strand->GetOverrides(d, &runStart, &n);
        // An empty run would keep the walk from advancing, so it ends here; a difference found so
        // far is still applied below.
        if (n < 1) break;
        // Clips the last run to the range: with start 5 and length 10, a run of 8 met at 12 is cut
        // to 3.
        n = std::min(n, end - d);
        const AttributeBossList empty;
        const AttributeBossList& r = run ? *run : empty;
        std::shared_ptr<AttributeBossList> clear;
        // The null test must come first, because the second operand dereferences the list.
        if (list == nullptr || HasClassOutside(r, *list)) {
            clear = std::make_shared<AttributeBossList>(r);
            clear->ClearOverrides(list);
            if (clear->IsEmpty()) clear.reset();  // a run without overrides needs no command
            if (want && !differs) {
                // This run also holds classes outside the list, so only its values for the list's
                // classes are compared.
                const std::unique_ptr<AttributeBossList> values = r.CopyTheseAttributes(list);
                differs = values != nullptr && !values->IsEqual(list, db);
            }
        } else if (want && !differs) {
            differs = !r.IsEqual(list, db);
        }
        if (clear) {
            InterfacePtr<ICommand> cmd(cmds->ClearOverridesCmd(d, n, clear, strandClass));
            // A failed clear makes the result false, but the remaining runs are still handled.
            if (ZuProcessCommand(cmd) != kSuccess) ok = false;
        }
        d += n;
    }
    // Set only for a non-empty list, so the dereference below is valid.
    if (differs) {
        InterfacePtr<ICommand> cmd(
            cmds->ApplyAttributesCmd(start, length, std::make_shared<AttributeBossList>(*list), strandClass));
        if (ZuProcessCommand(cmd) != kSuccess) ok = false;
    }
    return ok;
}

// Walks both lists from their last entry down, so each must be in ascending class order. With a =
// {4, 7} and b = {3, 5, 7}, 7 matches, then j passes 7 and 5 and stops at 3, which is below 4:
// true. An empty a gives false.
bool HasClassOutside(const AttributeBossList& a, const AttributeBossList& b) {
    int32_t j = b.CountBosses() - 1;
    for (int32_t i = a.CountBosses() - 1; i >= 0; --i) {
        const uint32_t cls = a.GetClassN(i).Get();
        while (j >= 0 && b.GetClassN(j).Get() > cls) --j;
        if (j < 0 || b.GetClassN(j).Get() < cls) return true;
    }
    return false;
}

bool ApplyAttributeListToText(ITextModel* model, const ClassID& strandClass, int32_t start, int32_t length,
                              IPMUnknown* adoptedAttribute) {
    // Adopts the caller's reference before any test, so it is released on each return path,
    // failures included.
    InterfacePtr<IPMUnknown> attribute(adoptedAttribute);
    InterfacePtr<ITextAttributeUtils> utils(
        static_cast<ITextAttributeUtils*>(UtilsBoss::QueryUtils(ITextAttributeUtils::kIID)));
    if (!utils || !attribute) return false;
    InterfacePtr<ICommand> cmd(utils->BuildApplyTextAttrCmd(model, start, length, attribute.get(), strandClass));
    return ZuProcessCommand(cmd) == kSuccess;
}

// The work is done by a clear-overrides command: the newly created attribute only fills the
// one-entry list that the command receives.
bool ApplyTextAttributeOfClass(ITextModel* model, const ClassID& strandClass, int32_t start, int32_t length,
                               ClassID attributeClass) {
    InterfacePtr<IPMUnknown> attribute(::CreateObject(attributeClass, kIID_IUNKNOWN));
    if (!attribute) return false;
    InterfacePtr<ITextModelCmds> cmds(model, ITextModelCmds::kIID);
    if (!cmds) return false;
    auto list = std::make_shared<AttributeBossList>(OneEntry(attribute.get()));
    InterfacePtr<ICommand> cmd(cmds->ClearOverridesCmd(start, length, list, strandClass));
    return ZuProcessCommand(cmd) == kSuccess;
}

// The run's start and length are filled in even when the attribute is absent, which lets
// FindAttributeRun step onward. Without a strand they are -1 and 0. The caller owns the returned
// reference.
IPMUnknown* QueryAttributeAtIndex(const IAttributeStrand* strand, ClassID attributeClass, PMIID iid,
                                  int32_t hostIndex, int32_t* runStart, int32_t* runLength) {
    TextIndex s = -1;
    int32_t n = 0;
    const AttributeBossListRef run = strand != nullptr ? strand->GetOverrides(hostIndex, &s, &n) : nullptr;
    // The strand counts from the index asked for. For a run from 10 to 20 asked at 14, n is 6 and
    // becomes 6 + 4 = 10.
    if (n > 0) n += hostIndex - s;  // the whole run
    if (runStart != nullptr) *runStart = s;
    if (runLength != nullptr) *runLength = n;
    return run ? run->QueryByClassID(attributeClass, iid) : nullptr;
}

// Joins neighbouring runs with an equal attribute, then clips to lo and hi. From start 10 and
// length 5, with lo 8 and hi 30, equal runs 4 to 10 and 15 to 35 give start 8 and length 22.
void ExtendAttributeRun(const IAttributeStrand* strand, ClassID attributeClass, PMIID iid, const IPMUnknown* found,
                        int32_t* runStart, int32_t* runLength, int32_t lo, int32_t hi, IDataBase* db) {
    const AttributeBossList wanted = OneEntry(found);
    // The neighbour's run at an index when it holds an equal attribute of the class.
    auto equalRunAt = [&](int32_t at, int32_t* start, int32_t* length) {
        InterfacePtr<IPMUnknown> other(QueryAttributeAtIndex(strand, attributeClass, iid, at, start, length));
        return other && *length > 0 && OneEntry(other.get()).IsEqual(&wanted, db);
    };
    int32_t s = *runStart;
    int32_t n = *runLength;
    if (s > lo) {
        // The end stays fixed while the start moves left, so the length is recomputed from it.
        const int32_t end = s + n;
        int32_t before = 0, length = 0;
        while (s > lo && equalRunAt(s - 1, &before, &length)) s = before;
        s = std::max(lo, s);
        n = end - s;
    } else if (s < lo) {
        n -= lo - s;
        s = lo;
    }
    int32_t e = s + n;
    int32_t after = 0, length = 0;
    while (e < hi && equalRunAt(e, &after, &length)) {
        const int32_t grow = after + length - e;
        // Without progress the loop would ask for the same index forever.
        if (grow <= 0) break;
        e += grow;
        n += grow;
    }
    if (e > hi) n -= e - hi;
    *runStart = s;
    *runLength = n;
}

// On success the caller owns the returned reference. The reported run may reach past end, since it
// is extended up to the thread's final return.
IPMUnknown* FindAttributeRun(ITextModel* model, ClassID attributeClass, PMIID iid, int32_t start, int32_t end,
                             int32_t* runStart, int32_t* runLength) {
    if (runStart != nullptr) *runStart = 0;
    if (runLength != nullptr) *runLength = 0;
    if (model == nullptr) return nullptr;
    TextIndex threadStart = -1;
    const int32_t threadLength = model->GetThreadSpan(start, &threadStart);
    // A thread starting at 100 with length 20 gives t = 119, so a start of 119 finds nothing.
    const int32_t t = threadStart + threadLength - 1;  // the final return left out
    if (threadStart < 0 || start >= t) return nullptr;
    InterfacePtr<IAttributeStrand> strand = QueryAttributeStrand(model, kCharAttrStrandBoss);
    if (!strand) return nullptr;
    const int32_t limit = std::min(t, end);
    for (int32_t d = start;;) {
        int32_t s = 0, n = 0;
        IPMUnknown* found = QueryAttributeAtIndex(strand.get(), attributeClass, iid, d, &s, &n);
        if (found != nullptr) {
            // Only a match in the first run may extend back before start. For a later match, the
            // run before d was already found to lack the attribute.
            ExtendAttributeRun(strand.get(), attributeClass, iid, found, &s, &n, d == start ? threadStart : d, t,
                               ::GetDataBase(model));
            if (runStart != nullptr) *runStart = s;
            if (runLength != nullptr) *runLength = n;
            return found;
        }
        if (n < 1 || s + n <= d) return nullptr;
        d = s + n;
        // Tested only after a step, so the run at start is examined whatever end is.
        if (d >= limit) return nullptr;
    }
}

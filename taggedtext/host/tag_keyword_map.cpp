// The tag names of the host's tagged text: the keyword table and the attributes' names.
#include "taggedtext/host/tag_keyword_map.h"

#include <iterator>
#include <mutex>

#include "host/core/host.h"
#include "host/core/pm_unknown.h"
#include "host/text/attribute_tagged_text.h"

namespace {

// Turns tag names into tag kinds through one hash map shared by the whole process. Get takes the
// current holder under the lock and fills it through the holder's once flag, so the map is built
// at the first request and not at load. Build enters the keyword table before the registry's
// attributes, and because an existing name is never replaced, no attribute can take over a
// keyword. Callers receive a pointer to a const map, so lookups need no lock.
struct Keyword {
    uint32_t kind;
    const char16_t* longName;
    const char16_t* shortName;  // empty: none
};

constexpr Keyword kKeywords[] = {
    {kTagKindAscii, u"ASCII-WIN", u"ASCII-MAC"},
    {kTagKindAnsi, u"ANSI-WIN", u"ANSI-MAC"},
    {kTagKindUnicode, u"UNICODE-WIN", u"UNICODE-MAC"},
    {kTagKindBig5, u"BIG5-WIN", u"BIG5-MAC"},
    {kTagKindSjis, u"SJIS-WIN", u"SJIS-MAC"},
    {kTagKindVersion, u"Version", u"vsn"},
    {kTagKindFeatureSet, u"FeatureSet", u"fset"},
    {kTagKindColorTable, u"ColorTable", u"ctable"},
    {kTagKindDefineParaStyle, u"DefineParaStyle", u"dps"},
    {kTagKindDefineCharStyle, u"DefineCharStyle", u"dcs"},
    {kTagKindStrokeStyleTable, u"StrokeStyleTable", u"sstable"},
    {kTagKindBasedOn, u"BasedOn", u""},
    {kTagKindNextStyle, u"Nextstyle", u""},
    {kTagKindParaStyle, u"ParaStyle", u"pstyle"},
    {kTagKindCharStyle, u"CharStyle", u"cstyle"},
    {kTagKindDefineTableStyle, u"DefineTableStyle", u"dtbls"},
    {kTagKindTableStyle, u"TableStyle", u"tstyle"},
    {kTagKindDefineCellStyle, u"DefineCellStyle", u"des"},
    {kTagKindCellStyle, u"CellStyle", u"estyle"},
    {kTagKindDefineListStyle, u"DefineListStyle", u""},
    {kTagKindDefineTextVariable, u"DefineTextVariable", u"dtv"},
    {kTagKindTextVarName, u"TextVarName", u"tvn"},
    {kTagKindDefineCondition, u"DefineCondition", u""},
    {kTagKindXRefFormatDefn, u"XRefFormatDefn", u""},
    {kTagKindXRefFormat, u"XRefFormat", u""},
    {kTagKindTableStart, u"TableStart", u"tStart"},
    {kTagKindTableEnd, u"TableEnd", u"tEnd"},
    {kTagKindRowStart, u"RowStart", u"rStart"},
    {kTagKindRowEnd, u"RowEnd", u"rEnd"},
    {kTagKindCellStart, u"CellStart", u"clStart"},
    {kTagKindCellEnd, u"CellEnd", u"clEnd"},
    {kTagKindColStart, u"ColStart", u"coStart"},
};
// Guards the row count only: a row added or lost stops the build, but a wrong or repeated kind
// does not.
static_assert(std::size(kKeywords) == 32);

// The process's map: made on first use under its once flag; Release drops the holder, so the
// next use makes a new one.
struct Holder {
    // A once flag cannot be set back, which is why Release drops the whole holder and not just the
    // map.
    std::once_flag once;
    std::shared_ptr<const TagKeywordMap> map;
};

std::mutex gHolderLock;
std::shared_ptr<Holder> gHolder;

}  // namespace

std::shared_ptr<const TagKeywordMap> TagKeywordMap::Get() {
    std::shared_ptr<Holder> holder;
    {
        const std::lock_guard<std::mutex> lock(gHolderLock);
        if (gHolder == nullptr) gHolder = std::make_shared<Holder>();
        holder = gHolder;
    }
    // Runs outside gHolderLock, so the registry is not called with the lock held. Threads with the
    // same holder wait here for the first one, and the local pointer keeps the holder alive if
    // Release runs meanwhile.
    std::call_once(holder->once, [&] { holder->map = Build(); });
    return holder->map;
}

void TagKeywordMap::Release() {
    const std::lock_guard<std::mutex> lock(gHolderLock);
    gHolder.reset();
}

uint32_t TagKeywordMap::Find(const char16_t* name, std::size_t length) const {
    const auto it = kinds_.find(std::u16string(name, length));
    return it != kinds_.end() ? it->second : kTagKindUnknown;
}

void TagKeywordMap::Add(std::u16string_view name, uint32_t kind) {
    // emplace leaves an existing entry alone, which is what makes the first name win. The empty
    // short names in the table stop here.
    if (!name.empty()) kinds_.emplace(std::u16string(name), kind);
}

std::shared_ptr<const TagKeywordMap> TagKeywordMap::Build() {
    auto map = std::make_shared<TagKeywordMap>();
    for (const Keyword& keyword : kKeywords) {
        map->Add(keyword.longName, keyword.kind);
        map->Add(keyword.shortName, keyword.kind);
    }
    InterfacePtr<ITextAttributeRegistry> registry(
        static_cast<ITextAttributeRegistry*>(UtilsBoss::QueryUtils(ITextAttributeRegistry::kIID)));
    // Counts down: three attributes are visited as 2, 1, 0, so the last registered one gets a
    // disputed name. Without a registry the map holds the keywords alone.
    for (int32_t n = registry ? registry->CountAttributes() : 0; n-- > 0;) {
        InterfacePtr<ITaggedTextAttribute> attribute(registry->QueryNthTaggedTextAttribute(n));
        if (!attribute) continue;
        const uint32_t kind = registry->GetNthAttributeClass(n).Get();
        // Each name is measured by itself, so an attribute whose long name is left out can still
        // be found by its short one.
        for (const PMString& name : {attribute->GetLongTagName(), attribute->GetShortTagName()})
            if (name.View().size() <= kMaxAttributeNameUnits) map->Add(name.View(), kind);
    }
    return map;
}

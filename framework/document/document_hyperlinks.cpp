// ZuDocument: hyperlink information and the page destinations that wait for their page.
#include <algorithm>
#include <string_view>

#include "framework/document/hyperlink_facade_adapter.h"
#include "framework/document/hyperlink_info.h"
#include "framework/document/zu_document.h"
#include "host/core/command_data.h"
#include "host/core/database.h"
#include "host/core/host.h"
#include "host/layout/document_layout.h"
#include "host/links/hyperlinks.h"
#include "host/resources/color_utils.h"
#include "host/text/text_styles.h"

void ZuHyperlinkInfo::SetPageDestination(int32_t pageIndex) {
    // A value below kZuNoPageDestination is stored as kZuNoPageDestination itself. The url is
    // emptied as well, so a record that held a web address does not keep it beside a page.
    destination = std::max(pageIndex, int32_t{kZuNoPageDestination});
    url.clear();
}

// Stores the name and marks it as not withheld, whatever the record said before. GetHyperlinkInfo
// relies on this: a text anchor's name is reported even when its destination is hidden.
void ZuHyperlinkInfo::SetTextAnchorDestination(const PMString& anchorName) {
    destination = kZuTextAnchorDestination;
    destinationName = anchorName;
    destinationNameWithheld = 0;
    url.clear();
}

void ZuHyperlinkInfo::SetCrossReferenceDestination(const PMString& anchorName) {
    SetTextAnchorDestination(anchorName);
    // Must follow the call above, which writes kZuTextAnchorDestination into the same field.
    destination = kZuCrossReferenceDestination;
}

void ZuHyperlinkInfo::SetURLDestination(const char16_t* text, std::size_t length) {
    destination = kZuNoPageDestination;
    // Null text gives an empty url whatever length says, so the view is never built over a null
    // pointer. destinationName is left alone, so a name recorded earlier stays beside the address.
    url = PMString(text != nullptr ? std::u16string_view(text, length) : std::u16string_view());
    url.SetTranslatable(false);
}

// With a null info this only tests whether uid leads to a hyperlink. When it returns false, info
// has not been touched.
bool ZuDocument::GetHyperlinkInfo(UID uid, ZuHyperlinkInfo* info) const {
    IDataBase* db = database_;
    if (db == nullptr) return false;
    // A source or destination stands for the hyperlink it belongs to.
    if (InterfacePtr<IHyperlinkOwner> owner(db, uid); owner) uid = owner->GetHyperlinkUID();
    InterfacePtr<IHyperlink> hyperlink(db, uid);
    if (!hyperlink) return false;
    if (info == nullptr) return true;

    // Most writes below depend on an interface being present, so clearing first keeps values of a
    // previously read hyperlink from showing through.
    info->Clear();
    hyperlink->GetName(&info->name);
    info->visible = hyperlink->IsVisible() ? 1 : 0;
    if (InterfacePtr<IHyperlinkBorder> border(hyperlink, IHyperlinkBorder::kIID); border) {
        info->borderWidth = border->GetWidth();
        info->borderShown = border->IsShown() ? 1 : 0;
        info->highlight = border->GetHighlight();
        info->borderStyle = border->GetStyle();
        InterfacePtr<IColorUtils> colours(static_cast<IColorUtils*>(UtilsBoss::QueryUtils(IColorUtils::kIID)));
        InterfacePtr<IDocument> document(QueryHostDocument());
        if (colours) info->borderColorIndex = colours->GetHyperlinkBorderColorIndex(border->GetColorUID(), document.get());
    }

    InterfacePtr<IHyperlinkDestination> destination(db, hyperlink->GetDestinationUID());
    // A hyperlink without a reachable destination still counts as found: name, visibility and
    // border are filled, the rest stays as Clear left it.
    if (!destination) return true;
    PMString destinationName;
    destination->GetName(&destinationName);
    // The name of a hidden destination is held back here; the local copy is kept because the text
    // anchor case below needs it regardless.
    if (!destination->IsHidden()) {
        info->destinationName = destinationName;
        info->destinationNameWithheld = 0;
    }
    switch (destination->GetKind()) {
        case kPageDestination:
            if (InterfacePtr<IHyperlinkPageDestination> page(destination, IHyperlinkPageDestination::kIID); page) {
                info->SetPageDestination(GetPageIndex(page->GetPageUID()));
                info->pageViewValue = page->GetViewValue();
                info->pageViewSetting = page->GetViewSetting();
            }
            break;
        case kURLDestination:
            if (InterfacePtr<IStringData> url(destination, IStringData::kIID); url) {
                const std::u16string& text = url->GetString().Units();
                info->SetURLDestination(text.data(), text.size());
            }
            break;
        case kTextAnchorDestination: {
            info->SetTextAnchorDestination(destinationName);
            const UID sourceUID = hyperlink->GetSourceUID();
            InterfacePtr<IHyperlinkSource> source(db, sourceUID);
            if (source && source->IsCrossReference()) {
                // Replaces the plain text anchor kind set a few lines up, which also makes the
                // IsCrossReference test below skip the character style.
                info->SetCrossReferenceDestination(destinationName);
                if (InterfacePtr<ICrossReferenceFormat> format(db, source->GetFormatUID()); format)
                    format->GetName(&info->sourceText);
            }
            // sourceText has two meanings: the format's name for a cross-reference, the character
            // style's name for other sources. A cross-reference without a format keeps the cleared
            // text and does not fall back to the style.
            if (!info->IsCrossReference()) {
                InterfacePtr<IHyperlinkTextSource> text(db, sourceUID);
                InterfacePtr<ITextStyle> style(db, text ? text->GetCharacterStyleUID() : kInvalidUID);
                if (style) info->sourceText = style->GetName();
            }
            break;
        }
        default:
            break;
    }
    return true;
}

void ZuDocument::AddPendingPageDestination(UID hyperlink, int32_t pageIndex) {
    // The UID's bits are kept in a signed integer and cast back through uint32_t when resolved, so
    // 0x80000001 is held as a negative number and returns unchanged. Repeated entries for one
    // hyperlink are all kept and tried in the order added.
    pendingPageDestinations_.emplace_back(static_cast<int32_t>(hyperlink.Get()), pageIndex);
}

// True when at least one waiting entry was settled; entries that could not be settled stay for a
// later call. With 3 pages and waiting indexes 1 and 5, index 1 is set and removed, while 5 waits
// until there are at least 6 pages.
bool ZuDocument::ResolvePendingPageDestinations() {
    if (pendingPageDestinations_.empty()) return false;
    InterfacePtr<IPageList> pages(database_ != nullptr ? InterfacePtr<IPageList>(database_, database_->GetRootUID())
                                                       : InterfacePtr<IPageList>());
    if (!pages) return false;
    HyperlinkFacadeUse facade;
    bool settled = false;
    for (auto it = pendingPageDestinations_.begin(); it != pendingPageDestinations_.end();) {
        const auto [hyperlink, pageIndex] = *it;
        // The range test comes first so that GetNthPageUID is asked only for pages that exist. A
        // facade result other than 0 keeps the entry in the list.
        if (pageIndex >= 0 && pageIndex < pages->GetPageCount() &&
            facade->SetPageDestination(UIDRef(database_, UID(static_cast<uint32_t>(hyperlink))), 1,
                                       UIDRef(database_, pages->GetNthPageUID(pageIndex)), 0, -1.0, 0, -1, 0,
                                       PMRect()) == 0) {
            // erase already gives the entry after the removed one, so advancing here too would
            // skip an entry. The hyperlink and index were copied out of the element above, so they
            // do not refer to it.
            it = pendingPageDestinations_.erase(it);
            settled = true;
        } else {
            ++it;
        }
    }
    return settled;
}

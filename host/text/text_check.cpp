// The check of a document's stories and styles: on open, over the stored records before
// anything is made of them (a failure refuses the file with kDamagedFileError, so nothing is
// half loaded), and on request over a live story (TextStories::CheckStory, for tests).
//
// Every record must read whole. Across records:
// - the story list names stories, each once, and every story is in it;
// - a story's strands exist, are of their classes and belong to it alone; its threads are
//   not empty and each ends in a return; the text strand's blocks hold what the strand says
//   (units and returns) and every unit is in one block;
// - each attribute strand is of its class, its blocks hold the runs and units it says, runs
//   are not empty and sum to the text's length; a paragraph run ends right after a return; a
//   run's style is a style of the strand's kind;
// - owned objects sit at increasing indexes inside the text and exist; spans lie inside one
//   thread before its final return and their owners exist;
// - styles and groups have valid names, unique (without regard to case) in their group; a
//   node's group exists, is of its kind and lists it; based-on and next styles are of the
//   style's kind and based-on chains end; a tree's root group and default style are of its
//   kind.
// A live check also wants neighbouring runs to differ (the edits join equal ones).
// A failure names its check (DocumentDamage): record.* for a record that does not read whole,
// text.* for stories, their strands, blocks and runs, style.* for styles, groups and trees;
// the object named is the one whose record says what is wrong.
#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/core/database.h"
#include "host/core/host_ids.h"
#include "host/text/story_parts.h"
#include "host/text/text_records.h"

using namespace text_records;
using stream_records::RecordRead;

namespace {

bool IsTextClass(ClassID cls) {
    return cls == kTextStoryBoss || cls == kTextStrandBoss || cls == kParaAttrStrandBoss || cls == kCharAttrStrandBoss ||
           cls == kOwnedItemStrandBoss || cls == kTextBlockBoss || cls == kRunBlockBoss || cls == kStyleBoss ||
           cls == kObjectStyleBoss ||
           cls == kStyleGroupBoss || cls == kDocWorkspaceBoss || cls == kDocBoss;
}

class TextCheck {
public:
    // Every object, in UID order; the images of the text's classes.
    void Add(UID uid, ClassID cls, const ImageMap* images) {
        all_.emplace_back(uid, cls);
        if (IsTextClass(cls)) text_.emplace(uid, images);
    }

    // A live check reads the images it needs as it goes: capture(uid) gives an object's images.
    void CaptureOnDemand(std::function<ImageMap(UID)> capture) { capture_ = std::move(capture); }

    // What is wrong, or empty; only one story is looked at when one is given. Without the
    // style check only the styles the runs name are read, each as far as its kind.
    std::string Run(UID root, UID onlyStory, bool strict, bool styles = true) {
        strict_ = strict;
        stylesRead_ = styles;
        if (styles && !CheckStyles()) return problem_;
        if (!CheckStoryList(root, onlyStory)) return problem_;
        for (const auto& [uid, cls] : all_) {
            if (cls != kTextStoryBoss || (onlyStory && uid != onlyStory)) continue;
            if (!CheckStory(uid)) return problem_;
        }
        return std::string();
    }

private:
    // Notes what is wrong: the check's name (DocumentDamage) and a line for a person.
    bool Fail(std::string_view check, const std::string& what, UID uid, ImplementationID impl = kInvalidImpl) {
        problem_ = what + " (object " + std::to_string(uid.Get()) + ")";
        NoteDamage(damage_, check, uid, impl);
        return false;
    }

    ClassID ClassOf(UID uid) const {
        auto it = std::lower_bound(all_.begin(), all_.end(), uid,
                                   [](const std::pair<UID, ClassID>& e, UID u) { return e.first < u; });
        return it != all_.end() && it->first == uid ? it->second : kInvalidClass;
    }
    const std::string* Image(UID uid, ImplementationID impl) {
        auto it = text_.find(uid);
        if (it == text_.end()) return nullptr;
        if (it->second == nullptr && capture_) {
            it->second = captured_.emplace_back(std::make_unique<ImageMap>(capture_(uid))).get();
        }
        if (it->second == nullptr) return nullptr;
        auto image = it->second->find(impl);
        return image != it->second->end() ? &image->second : nullptr;
    }
    // The kind of a style, or none when uid names no style that reads whole.
    std::optional<int32_t> StyleKind(UID uid) {
        auto it = styles_.find(uid);
        if (it != styles_.end()) return it->second.kind;
        if (stylesRead_) return std::nullopt;
        const ClassID cls = ClassOf(uid);
        if (cls != kStyleBoss && cls != kObjectStyleBoss) return std::nullopt;
        const std::string* image = Image(uid, kPersistStyleImpl);
        StyleRecord r;
        if (image == nullptr || !DecodeImage(*image, &r)) return std::nullopt;
        return styles_.emplace(uid, std::move(r)).first->second.kind;
    }
    template <class Record>
    bool Read(UID uid, ClassID cls, ImplementationID impl, Record* record, const char* what) {
        if (ClassOf(uid) != cls) return Fail("text.part-class", std::string(what) + " is missing or of another class", uid);
        const std::string* image = Image(uid, impl);
        if (image == nullptr) return Fail("text.part-record", std::string(what) + " has no record", uid, impl);
        if (const RecordRead read = DecodeImage(*image, record); !read)
            return Fail(read.Check(), std::string(what) + " does not read whole", uid, impl);
        return true;
    }
    // Each block and strand belongs to one owner.
    bool Claim(UID uid, const char* what) {
        if (!claimed_.insert(uid).second) return Fail("text.part-twice", std::string(what) + " is used twice", uid);
        return true;
    }

    bool CheckStyles();
    bool CheckStoryList(UID root, UID onlyStory);
    bool CheckStory(UID story);
    bool CheckRuns(UID strand, ClassID cls, const std::u16string& text);

    std::vector<std::pair<UID, ClassID>> all_;
    std::unordered_map<UID, const ImageMap*> text_;
    std::function<ImageMap(UID)> capture_;
    std::vector<std::unique_ptr<ImageMap>> captured_;
    bool stylesRead_ = true;
    std::map<UID, StyleRecord> styles_;
    std::map<UID, StyleGroupRecord> groups_;
    std::set<UID> claimed_;
    bool strict_ = false;
    std::string problem_;
    DocumentDamage damage_;

public:
    const DocumentDamage& Damage() const { return damage_; }
};

bool ValidName(const PMString& name) {
    return !name.empty() && name.View().find(kStylePathSeparator) == std::u16string_view::npos;
}

bool TextCheck::CheckStyles() {
    for (const auto& [uid, cls] : all_) {
        if (cls == kStyleBoss || cls == kObjectStyleBoss) {
            StyleRecord r;
            if (!Read(uid, cls, kPersistStyleImpl, &r, "a style")) return false;
            // Object styles, and only they, are of their own class.
            if ((r.kind == kObjectStyleKind) != (cls == kObjectStyleBoss)) return Fail("style.class", "a style is of the wrong class", uid, kPersistStyleImpl);
            styles_.emplace(uid, std::move(r));
        } else if (cls == kStyleGroupBoss) {
            StyleGroupRecord r;
            if (!Read(uid, kStyleGroupBoss, kPersistStyleGroupImpl, &r, "a style group")) return false;
            groups_.emplace(uid, std::move(r));
        }
    }
    std::set<UID> listed;
    for (const auto& [uid, g] : groups_) {
        if ((g.nodeKind == kStyleRootGroupNode) != (g.parent == kInvalidUID)) return Fail("style.group-parent", "a root group has a parent, or a group none", uid, kPersistStyleGroupImpl);
        if (g.nodeKind != kStyleRootGroupNode && !ValidName(g.name)) return Fail("style.name", "a style group has a bad name", uid, kPersistStyleGroupImpl);
        for (std::size_t i = 0; i < g.entries.size(); ++i) {
            const UID e = g.entries[i];
            if (!listed.insert(e).second) return Fail("style.listed-twice", "a style node is listed twice", uid, kPersistStyleGroupImpl);
            auto s = styles_.find(e);
            auto sub = groups_.find(e);
            PMString name;
            if (s != styles_.end()) {
                if (s->second.parent != uid || s->second.kind != g.styleKind) return Fail("style.group-mismatch", "a style's group does not match", e, kPersistStyleImpl);
                name = s->second.name;
            } else if (sub != groups_.end()) {
                if (sub->second.parent != uid || sub->second.styleKind != g.styleKind || sub->second.nodeKind != kStyleGroupNode)
                    return Fail("style.group-mismatch", "a style group's group does not match", e, kPersistStyleGroupImpl);
                name = sub->second.name;
            } else {
                return Fail("style.group-entry", "a style group lists something that is no style", uid, kPersistStyleGroupImpl);
            }
            for (std::size_t j = 0; j < i; ++j) {
                auto other = styles_.find(g.entries[j]);
                const PMString& otherName = other != styles_.end() ? other->second.name : groups_[g.entries[j]].name;
                if (otherName.Compare(false, name) == 0) return Fail("style.same-name", "two styles of a group have one name", uid, kPersistStyleGroupImpl);
            }
        }
    }
    for (const auto& [uid, g] : groups_)
        if (g.nodeKind != kStyleRootGroupNode && listed.count(uid) == 0) return Fail("style.unlisted", "a style group is in no group", uid, kPersistStyleGroupImpl);
    for (const auto& [uid, s] : styles_) {
        if (!ValidName(s.name)) return Fail("style.name", "a style has a bad name", uid, kPersistStyleImpl);
        if (listed.count(uid) == 0) return Fail("style.unlisted", "a style is in no group", uid, kPersistStyleImpl);
        const int32_t kind = s.kind;
        const auto sameKind = [this, kind](UID other) {
            auto it = styles_.find(other);
            return it != styles_.end() && it->second.kind == kind;
        };
        if (s.next != kInvalidUID && !sameKind(s.next)) return Fail("style.next", "a style's next style is no style of its kind", uid, kPersistStyleImpl);
        std::size_t steps = 0;
        for (UID at = s.basedOn; at != kInvalidUID; at = styles_[at].basedOn) {
            if (!sameKind(at)) return Fail("style.based-on", "a style is based on no style of its kind", uid, kPersistStyleImpl);
            if (at == uid || ++steps > styles_.size()) return Fail("style.based-on-cycle", "a style's based-on chain comes back", uid, kPersistStyleImpl);
        }
    }
    for (const auto& [uid, cls] : all_) {
        if (cls != kDocWorkspaceBoss) continue;
        for (const auto& [impl, kind] : {std::pair{kPersistParaStyleTreeImpl, kParagraphStyleKind},
                                         std::pair{kPersistCharStyleTreeImpl, kCharacterStyleKind},
                                         std::pair{kPersistObjectStyleTreeImpl, kObjectStyleKind}}) {
            const std::string* image = Image(uid, impl);
            if (image == nullptr) continue;
            ObjectStyleTreeRecord tree;
            RecordRead read;
            if (kind == kObjectStyleKind) {
                read = DecodeImage(*image, &tree);
            } else {
                StyleTreeRecord plain;
                read = DecodeImage(*image, &plain);
                tree.rootGroup = plain.rootGroup;
                tree.defaultStyle = plain.defaultStyle;
            }
            if (!read) return Fail(read.Check(), "a style tree does not read whole", uid, impl);
            for (UID other : {tree.noneStyle, tree.textFrameStyle}) {
                auto it = styles_.find(other);
                if (other != kInvalidUID && (it == styles_.end() || it->second.kind != kind))
                    return Fail("style.tree-default", "a style tree's default is no style of its kind", uid, impl);
            }
            if (tree.rootGroup == kInvalidUID && tree.defaultStyle == kInvalidUID) continue;
            auto root = groups_.find(tree.rootGroup);
            if (root == groups_.end() || root->second.nodeKind != kStyleRootGroupNode || root->second.styleKind != kind)
                return Fail("style.tree-root", "a style tree's root is no root group of its kind", uid, impl);
            auto def = styles_.find(tree.defaultStyle);
            if (def == styles_.end() || def->second.kind != kind)
                return Fail("style.tree-default", "a style tree's default is no style of its kind", uid, impl);
        }
    }
    return true;
}

bool TextCheck::CheckStoryList(UID root, UID onlyStory) {
    std::set<UID> stories;
    if (const std::string* image = Image(root, kPersistStoryListImpl)) {
        StoryListRecord list;
        if (const RecordRead read = DecodeImage(*image, &list); !read)
            return Fail(read.Check(), "the story list does not read whole", root, kPersistStoryListImpl);
        for (UID s : list.stories) {
            if (ClassOf(s) != kTextStoryBoss)
                return Fail("text.story-list-class", "the story list names no story", root, kPersistStoryListImpl);
            if (!stories.insert(s).second)
                return Fail("text.story-list-twice", "the story list names a story twice", root, kPersistStoryListImpl);
        }
    }
    for (const auto& [uid, cls] : all_)
        if (cls == kTextStoryBoss && stories.count(uid) == 0 && (!onlyStory || uid == onlyStory))
            return Fail("text.story-unlisted", "a story is not in the story list", uid);
    return true;
}

bool TextCheck::CheckStory(UID story) {
    StoryRecord r;
    if (!Read(story, kTextStoryBoss, kPersistTextModelImpl, &r, "a story")) return false;
    if (r.threads.empty()) return Fail("text.threads", "a story has no thread", story, kPersistTextModelImpl);
    int64_t total = 0;
    for (int32_t length : r.threads) {
        if (length < 1) return Fail("text.threads", "a thread is empty", story, kPersistTextModelImpl);
        total += length;
    }
    if (total > std::numeric_limits<int32_t>::max()) return Fail("text.threads", "a story is too long", story, kPersistTextModelImpl);
    for (UID strand : {r.textStrand, r.paraStrand, r.charStrand, r.ownedStrand})
        if (!Claim(strand, "a strand")) return false;

    TextStrandRecord textStrand;
    if (!Read(r.textStrand, kTextStrandBoss, kPersistTextStrandImpl, &textStrand, "a text strand")) return false;
    std::u16string text;
    for (const TextBlockRef& ref : textStrand.blocks) {
        TextBlockRecord block;
        if (!Claim(ref.block, "a text block") || !Read(ref.block, kTextBlockBoss, kPersistTextBlockImpl, &block, "a text block"))
            return false;
        const auto returns = std::count(block.units.begin(), block.units.end(), kTextChar_CR);
        if (block.units.empty() || static_cast<int64_t>(block.units.size()) != ref.units || returns != ref.returns)
            return Fail("text.block", "a text block does not hold what its strand says", r.textStrand, kPersistTextStrandImpl);
        if (static_cast<int64_t>(text.size()) + ref.units > total)
            return Fail("text.length", "the text is longer than its threads", story, kPersistTextModelImpl);
        text += block.units;
    }
    if (static_cast<int64_t>(text.size()) != total)
        return Fail("text.length", "the text and its threads differ in length", story, kPersistTextModelImpl);
    int64_t end = 0;
    for (int32_t length : r.threads) {
        end += length;
        if (text[static_cast<std::size_t>(end - 1)] != kTextChar_CR)
            return Fail("text.thread-end", "a thread does not end in a return", story, kPersistTextModelImpl);
    }
    if (!CheckRuns(r.paraStrand, kParaAttrStrandBoss, text) || !CheckRuns(r.charStrand, kCharAttrStrandBoss, text))
        return false;

    OwnedItemsRecord owned;
    if (!Read(r.ownedStrand, kOwnedItemStrandBoss, kPersistOwnedItemStrandImpl, &owned, "an owned-item strand")) return false;
    int64_t previous = -1;
    for (const auto& [at, uid] : owned.items) {
        if (at <= previous || at >= total)
            return Fail("text.owned-index", "an owned object's index is out of order or past the end", r.ownedStrand,
                        kPersistOwnedItemStrandImpl);
        if (!ClassOf(uid) || uid == story)
            return Fail("text.owned-object", "an owned object does not exist", r.ownedStrand, kPersistOwnedItemStrandImpl);
        previous = at;
    }
    for (const OwnedTextSpanData& span : r.spans) {
        int64_t threadStart = 0, threadEnd = 0;
        for (int32_t length : r.threads) {
            threadEnd = threadStart + length;
            if (span.start < threadEnd) break;
            threadStart = threadEnd;
        }
        if (span.start < threadStart || span.length < 0 || int64_t{span.start} + span.length > threadEnd - 1)
            return Fail("text.span", "a span of owned text leaves its thread", story, kPersistTextModelImpl);
        if (!ClassOf(span.owner)) return Fail("text.span-owner", "a span's owner does not exist", story, kPersistTextModelImpl);
    }
    return true;
}

bool TextCheck::CheckRuns(UID strand, ClassID cls, const std::u16string& text) {
    AttributeStrandRecord record;
    const char* what = cls == kParaAttrStrandBoss ? "a paragraph strand" : "a character strand";
    if (!Read(strand, cls, kPersistAttributeStrandImpl, &record, what)) return false;
    if (record.strandClass != cls)
        return Fail("text.strand-kind", "an attribute strand is of another kind", strand, kPersistAttributeStrandImpl);
    const int32_t kind = cls == kParaAttrStrandBoss ? kParagraphStyleKind : kCharacterStyleKind;
    int64_t at = 0;
    const text_records::Run* last = nullptr;
    std::vector<RunBlockRecord> blocks(record.blocks.size());
    for (std::size_t b = 0; b < record.blocks.size(); ++b) {
        const RunBlockRef& ref = record.blocks[b];
        RunBlockRecord& block = blocks[b];
        if (!Claim(ref.block, "a run block") || !Read(ref.block, kRunBlockBoss, kPersistRunBlockImpl, &block, "a run block"))
            return false;
        int64_t units = 0;
        for (const text_records::Run& run : block.runs) {
            if (run.length < 1) return Fail("text.run", "a run is empty", ref.block, kPersistRunBlockImpl);
            units += run.length;
            at += run.length;
            if (at > static_cast<int64_t>(text.size()))
                return Fail("text.runs-length", "runs go past the text", strand, kPersistAttributeStrandImpl);
            if (StyleKind(run.style) != kind)
                return Fail("text.run-style", "a run's style is no style of its kind", ref.block, kPersistRunBlockImpl);
            if (cls == kParaAttrStrandBoss && text[static_cast<std::size_t>(at - 1)] != kTextChar_CR)
                return Fail("text.paragraph-run", "a paragraph run ends inside a paragraph", ref.block, kPersistRunBlockImpl);
            if (strict_ && last != nullptr && last->style == run.style && last->overrides->IsEqual(run.overrides.get(), nullptr))
                return Fail("text.runs-equal", "two neighbouring runs are equal", ref.block, kPersistRunBlockImpl);
            last = &run;
        }
        if (block.runs.empty() || units != ref.units || static_cast<int64_t>(block.runs.size()) != ref.runs)
            return Fail("text.run-block", "a run block does not hold what its strand says", strand, kPersistAttributeStrandImpl);
    }
    if (at != static_cast<int64_t>(text.size()))
        return Fail("text.runs-length", "runs do not cover the text", strand, kPersistAttributeStrandImpl);
    return true;
}

ErrorCode CheckOpenedDocument(const ObjectModel&, DataBase& db, DocumentDamage& damage) {
    TextCheck check;
    bool any = false;
    // The check reads the images after the walk, so it keeps copies of those it reads (the text
    // classes' only); the slices of the others are never copied.
    std::vector<std::unique_ptr<ImageMap>> images;
    db.VisitStoredImageSlices([&](UID uid, ClassID cls, std::span<const StoredImage> slices) {
        const ImageMap* map = nullptr;
        if (IsTextClass(cls)) {
            auto copy = std::make_unique<ImageMap>();
            for (const StoredImage& image : slices) copy->emplace(image.impl, std::string(image.bytes));
            map = images.emplace_back(std::move(copy)).get();
        }
        check.Add(uid, cls, map);
        any = any || (IsTextClass(cls) && cls != kDocBoss && cls != kDocWorkspaceBoss);
    });
    if (!any) return kSuccess;
    if (check.Run(db.GetRootUID(), kInvalidUID, false).empty()) return kSuccess;
    damage = check.Damage();
    return kDamagedFileError;
}

struct CheckRegistration {
    CheckRegistration() { AddDocumentCheck(&CheckOpenedDocument); }
};
const CheckRegistration gCheck;

}  // namespace

namespace TextStories {

std::string CheckStory(IDataBase* db, UID story, bool styles) {
    auto* full = dynamic_cast<DataBase*>(db);
    if (full == nullptr || full->GetClass(story) != kTextStoryBoss) return "no such story";
    // Only the records the check reads are captured: the story's parts, the story list and
    // the styles (all of them, or those the runs name).
    TextCheck check;
    check.CaptureOnDemand([full](UID uid) { return full->CaptureAllImages(uid); });
    for (UID uid : full->UIDs()) check.Add(uid, full->GetClass(uid), nullptr);
    return check.Run(db->GetRootUID(), story, true, styles);
}

std::map<UID, StoredOwnedUnit> StoredOwnedUnits(const DataBase& db) {
    // The visit hands out images for the call only: the few records needed are copied.
    std::unordered_map<UID, std::string> images;
    std::vector<UID> stories;
    db.VisitStoredImages([&](UID uid, ClassID cls, const ImageMap& map) {
        if (cls == kTextStoryBoss) stories.push_back(uid);
        for (ImplementationID impl : {kPersistTextModelImpl, kPersistTextStrandImpl, kPersistOwnedItemStrandImpl,
                                      kPersistTextBlockImpl}) {
            auto found = map.find(impl);
            if (found != map.end()) images.emplace(uid, found->second);
        }
    });
    const auto image = [&](UID uid, ImplementationID) -> const std::string* {
        auto it = images.find(uid);
        return it != images.end() ? &it->second : nullptr;
    };
    std::map<UID, StoredOwnedUnit> units;
    for (UID story : stories) {
        StoryRecord r;
        TextStrandRecord strand;
        OwnedItemsRecord owned;
        const std::string* storyImage = image(story, kPersistTextModelImpl);
        const std::string* strandImage = storyImage != nullptr && DecodeImage(*storyImage, &r)
                                             ? image(r.textStrand, kPersistTextStrandImpl)
                                             : nullptr;
        const std::string* ownedImage = image(r.ownedStrand, kPersistOwnedItemStrandImpl);
        if (strandImage == nullptr || ownedImage == nullptr || !DecodeImage(*strandImage, &strand) ||
            !DecodeImage(*ownedImage, &owned))
            continue;
        std::u16string text;
        for (const TextBlockRef& ref : strand.blocks) {
            TextBlockRecord block;
            const std::string* blockImage = image(ref.block, kPersistTextBlockImpl);
            if (blockImage == nullptr || !DecodeImage(*blockImage, &block)) break;
            text += block.units;
        }
        for (const auto& [at, item] : owned.items)
            if (at >= 0 && static_cast<std::size_t>(at) < text.size())
                units[item] = StoredOwnedUnit{story, text[static_cast<std::size_t>(at)]};
    }
    return units;
}

}  // namespace TextStories

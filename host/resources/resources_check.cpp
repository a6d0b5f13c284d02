// The check of an opened document's text resources: colours and swatches, the font families,
// languages and stroke styles, and the workspace lists that hold them.
//
// Each record must read whole (every count within its bytes, nothing left over) and hold
// sensible values: finite colour components, at most 16 of them; a swatch kind the host
// knows, a tint from 0 to 100 and a tint base exactly for tints; face types and design
// classes from 0; finite stroke patterns without negative values. Across records: the lists
// name objects of their class (swatches, font families, languages, stroke styles), each once;
// a tint's base is a swatch, and following tint bases ends. Any failure makes the file
// kDamagedFileError, noted as damage by its check: record.unreadable, record.left-over or
// record.value for a record, resource.list-class and resource.list-twice for a list (naming the
// workspace and the list), resource.tint-base and resource.tint-cycle for a tint.
#include <map>
#include <set>
#include <span>
#include <string_view>
#include <vector>

#include "host/core/database.h"
#include "host/core/host_ids.h"
#include "host/resources/resources_internal.h"
#include "host/resources/swatch_list.h"

using namespace resources_internal;
using stream_records::RecordRead;

namespace {

class Checker {
public:
    Checker(const ObjectModel& model, DocumentDamage& damage) : model_(model), damage_(damage) {}

    bool Run(const DataBase& db) {
        db.VisitStoredImageSlices([this](UID uid, ClassID cls, std::span<const StoredImage> images) {
            classes_[uid] = cls;
            for (const StoredImage& image : images) {
                if (!ok_) return;
                if (const RecordRead read = ReadRecord(uid, image.impl, image.bytes); !read)
                    ok_ = Fail(read.Check(), uid, image.impl);
            }
        });
        return ok_ && CheckLists() && CheckTints();
    }

private:
    struct List {
        std::vector<UID> uids;
        ClassID base;
        UID holder;
        ImplementationID impl;
    };

    bool Fail(std::string_view check, UID uid, ImplementationID impl) const {
        NoteDamage(damage_, check, uid, impl);
        return false;
    }

    template <class Record>
    static RecordRead Just(std::string_view image) {
        Record r;
        return DecodeImage(image, &r);
    }

    RecordRead ReadRecord(UID uid, ImplementationID impl, std::string_view image) {
        if (impl == kPersistColorDataImpl) return Just<ColorRecord>(image);
        if (impl == kPersistFontFamilyImpl) return Just<FamilyRecord>(image);
        if (impl == kPersistLanguageImpl) return Just<LanguageRecord>(image);
        if (impl == kPersistStrokeStyleInfoImpl) return Just<StrokeStyleRecord>(image);
        if (impl == kPersistSwatchDataImpl) {
            SwatchRecord swatch;
            const RecordRead read = DecodeImage(image, &swatch);
            if (read && swatch.kind == kTintSwatch) tints_[uid] = swatch.tintBase;
            return read;
        }
        const ClassID want = impl == kPersistSwatchListImpl       ? kSwatchBoss
                             : impl == kPersistDocFontListImpl    ? kFontFamilyBoss
                             : impl == kPersistLanguageListImpl   ? kLanguageBoss
                             : impl == kPersistStrokeStyleTableImpl ? kStrokeStyleBoss
                                                                    : kInvalidClass;
        if (!want) return RecordRead();  // not a text record
        UIDListRecord list;
        const RecordRead read = DecodeImage(image, &list);
        if (read) lists_.push_back(List{std::move(list.uids), want, uid, impl});
        return read;
    }

    bool IsA(UID uid, ClassID base) const {
        auto it = classes_.find(uid);
        return it != classes_.end() && model_.IsDerivedFrom(it->second, base);
    }

    bool CheckLists() const {
        for (const List& list : lists_) {
            std::set<UID> seen;
            for (UID uid : list.uids) {
                if (!IsA(uid, list.base)) return Fail("resource.list-class", list.holder, list.impl);
                if (!seen.insert(uid).second) return Fail("resource.list-twice", list.holder, list.impl);
            }
        }
        return true;
    }

    bool CheckTints() const {
        for (const auto& [tint, base] : tints_) {
            if (!IsA(base, kSwatchBoss)) return Fail("resource.tint-base", tint, kPersistSwatchDataImpl);
            // A chain of tints no longer than the tints there are ends.
            UID at = base;
            for (std::size_t steps = 0; tints_.count(at) != 0; ++steps) {
                if (steps > tints_.size()) return Fail("resource.tint-cycle", tint, kPersistSwatchDataImpl);
                at = tints_.at(at);
            }
        }
        return true;
    }

    const ObjectModel& model_;
    DocumentDamage& damage_;
    bool ok_ = true;
    std::map<UID, ClassID> classes_;
    std::map<UID, UID> tints_;  // tint swatch -> its base
    std::vector<List> lists_;
};

ErrorCode CheckText(const ObjectModel& model, DataBase& db, DocumentDamage& damage) {
    return Checker(model, damage).Run(db) ? kSuccess : kDamagedFileError;
}

struct CheckRegistration {
    CheckRegistration() { AddDocumentCheck(&CheckText); }
};
const CheckRegistration gCheck;

}  // namespace

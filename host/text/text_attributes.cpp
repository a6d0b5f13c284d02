// Attribute images and AttributeBossList.
#include "host/text/text_attributes.h"

#include <algorithm>
#include <unordered_map>

#include "host/core/pm_stream.h"
#include "host/text/text_records.h"

namespace {

// Turns attribute objects into byte images and back, and keeps a list of attribute overrides that
// is compared by those images. A class's persistent implementations are looked up once, sorted by
// ID and cached; writing an image and reading one both walk that table. The list stores class,
// image and an object that may be missing until someone queries the entry. Its entries stay in
// strictly ascending class order, which the binary searches, the comparison and the stream format
// depend on, so code that adds entries has to keep that order.
struct PersistentPart {
    PMIID iid;
    ImplementationID impl;
    ReadWriteImplFn readWrite;
};

// The persistent implementations of a class in implementation order, each once; worked out
// once a class for each state of the registrations.
const std::vector<PersistentPart>& PersistentPartsOf(ClassID cls) {
    // Callers hold references into this map. Adding another class does not move them, but the
    // first call after a change of registrations clears the map and ends them.
    static std::unordered_map<ClassID, std::vector<PersistentPart>> cache;
    // Starts at the largest value so that the first call normally sees a difference and records
    // the model's generation.
    static uint64_t generation = ~uint64_t{0};
    ObjectModel* model = GetObjectModelInstance();
    static const std::vector<PersistentPart> kNone;
    if (model == nullptr) return kNone;
    if (generation != model->Generation()) {
        cache.clear();
        generation = model->Generation();
    }
    auto it = cache.find(cls);
    if (it != cache.end()) return it->second;
    std::vector<PersistentPart> parts;
    for (const InterfaceEntry& e : model->InterfacesOf(cls)) {
        const ImplementationRecord* rec = model->FindImplementation(e.impl);
        if (rec == nullptr || rec->readWrite == nullptr) continue;
        // One implementation can serve several interfaces of a class; it is kept under the first
        // IID found, otherwise its bytes would go into the image twice.
        if (std::any_of(parts.begin(), parts.end(), [&](const PersistentPart& p) { return p.impl == e.impl; })) continue;
        parts.push_back(PersistentPart{e.iid, e.impl, rec->readWrite});
    }
    // Sorting by implementation ID makes the image independent of registration order, which
    // comparing attributes by bytes needs.
    std::sort(parts.begin(), parts.end(), [](const PersistentPart& a, const PersistentPart& b) { return a.impl < b.impl; });
    return cache.emplace(cls, std::move(parts)).first->second;
}

}  // namespace

// Two parts with 4 and 1 bytes of data give 4 + (4 + 4 + 4) + (4 + 4 + 1) = 25 bytes. A class with
// no persistent parts still yields its count of 0, so its image differs from the empty one for
// null.
std::string AttributeImageOf(const IPMUnknown* attribute) {
    if (attribute == nullptr) return std::string();
    const std::vector<PersistentPart>& parts = PersistentPartsOf(GetClass(attribute));
    InterfacePtr<IPMStream> out(StreamUtil::CreateMemoryStreamWrite());
    auto count = static_cast<int32_t>(parts.size());
    out->XferInt32(count);
    for (const PersistentPart& part : parts) {
        InterfacePtr<IPMUnknown> object(attribute, part.iid);
        InterfacePtr<IPMStream> one(StreamUtil::CreateMemoryStreamWrite());
        // If the interface is not found, the part is written with no bytes, so the count written
        // above still matches.
        if (object) part.readWrite(object.get(), one, part.impl);
        std::string bytes = StreamUtil::GetMemoryStreamBytes(one);
        ImplementationID impl = part.impl;
        out->XferID(impl);
        text_records::XferBlob(out, bytes);
    }
    return StreamUtil::GetMemoryStreamBytes(out);
}

IPMUnknown* MakeAttributeFromImage(ClassID cls, std::string_view image, PMIID iid) {
    InterfacePtr<IPMUnknown> boss(CreateObject(cls, kIID_IUNKNOWN));
    if (!boss) return nullptr;
    const std::vector<PersistentPart>& parts = PersistentPartsOf(cls);
    InterfacePtr<IPMStream> in(StreamUtil::CreateMemoryStreamRead(image));
    int32_t count = 0;
    in->XferInt32(count);
    if (count < 0) return nullptr;
    // Testing the state on each pass ends the loop at the first failed read, however large a
    // damaged count is.
    for (int32_t i = 0; i < count && in->GetStreamState() == kStreamStateGood; ++i) {
        ImplementationID impl;
        std::string bytes;
        in->XferID(impl);
        // The bytes are taken before the implementation is looked up, so skipping an unknown one
        // leaves the stream at the next part.
        if (!text_records::XferBlob(in, bytes)) return nullptr;
        auto part = std::find_if(parts.begin(), parts.end(), [impl](const PersistentPart& p) { return p.impl == impl; });
        if (part == parts.end()) continue;  // the class no longer has it: its value stays the default
        InterfacePtr<IPMUnknown> object(boss, part->iid);
        if (!object) return nullptr;
        // Each part reads from a stream of its own bytes, so a reader that takes fewer than were
        // stored cannot shift the parts after it.
        InterfacePtr<IPMStream> one(StreamUtil::CreateMemoryStreamRead(bytes));
        part->readWrite(object.get(), one, part->impl);
        if (one->GetStreamState() != kStreamStateGood) return nullptr;
    }
    // Bytes left over after the last part reject the whole image.
    if (in->GetStreamState() != kStreamStateGood || !text_records::AtEnd(in, image.size())) return nullptr;
    return boss->QueryInterface(iid);
}

std::vector<AttributeBossList::Entry>::iterator AttributeBossList::Find(ClassID cls) {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), cls, [](const Entry& e, ClassID c) { return e.cls < c; });
    return it != entries_.end() && it->cls == cls ? it : entries_.end();
}

std::vector<AttributeBossList::Entry>::const_iterator AttributeBossList::Find(ClassID cls) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), cls, [](const Entry& e, ClassID c) { return e.cls < c; });
    return it != entries_.end() && it->cls == cls ? it : entries_.end();
}

// With classes 10, 20 and 30 in the list, putting 20 overwrites the second entry, while putting 25
// inserts before 30.
void AttributeBossList::Put(Entry entry) {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), entry.cls,
                               [](const Entry& e, ClassID c) { return e.cls < c; });
    if (it != entries_.end() && it->cls == entry.cls) *it = std::move(entry);
    else entries_.insert(it, std::move(entry));
}

ClassID AttributeBossList::GetClassN(int32_t n) const {
    return n >= 0 && n < CountBosses() ? entries_[static_cast<std::size_t>(n)].cls : kInvalidClass;
}

IPMUnknown* AttributeBossList::QueryBossN(int32_t n, PMIID iid) const {
    if (n < 0 || n >= CountBosses()) return nullptr;
    const Entry& e = entries_[static_cast<std::size_t>(n)];
    // The object is built from the image on the first query and kept in the entry, even through a
    // const list. If building fails the entry stays without one, and the next query tries again.
    if (!e.object) e.object.reset(MakeAttributeFromImage(e.cls, e.image, kIID_IUNKNOWN));
    return e.object ? e.object->QueryInterface(iid) : nullptr;
}

IPMUnknown* AttributeBossList::QueryByClassID(ClassID cls, PMIID iid) const {
    auto it = Find(cls);
    return it == entries_.end() ? nullptr : QueryBossN(static_cast<int32_t>(it - entries_.begin()), iid);
}

// The reference points into the entry, so it holds only until the list changes.
const std::string& AttributeBossList::GetImageN(int32_t n) const {
    static const std::string kEmpty;
    return n >= 0 && n < CountBosses() ? entries_[static_cast<std::size_t>(n)].image : kEmpty;
}

bool AttributeBossList::ContainsAttribute(ClassID cls) const { return Find(cls) != entries_.end(); }

bool AttributeBossList::ContainsExact(const IPMUnknown* attribute) const {
    if (attribute == nullptr) return false;
    auto it = Find(GetClass(attribute));
    // The image is made afresh from the object's current values and compared with the one stored
    // when the entry was applied.
    return it != entries_.end() && it->image == AttributeImageOf(attribute);
}

void AttributeBossList::ApplyAttribute(const IPMUnknown* attribute) {
    const ClassID cls = GetClass(attribute);
    if (!cls) return;
    // The image is a snapshot taken now, while the object is shared with the caller. Changing that
    // object later would leave the image, and so comparison and saving, at the old value.
    Entry e{cls, AttributeImageOf(attribute), InterfacePtr<IPMUnknown>(attribute, kIID_IUNKNOWN)};
    Put(std::move(e));
}

void AttributeBossList::ApplyAttributes(const AttributeBossList* other) {
    if (other == nullptr || other == this) return;
    for (const Entry& e : other->entries_) Put(e);
}

void AttributeBossList::ClearOverride(ClassID cls) {
    auto it = Find(cls);
    if (it != entries_.end()) entries_.erase(it);
}

void AttributeBossList::ClearOverrides(const AttributeBossList* other) {
    if (other == nullptr) return;
    // Handled apart because the general path would search the same vector that erase_if is
    // rearranging.
    if (other == this) {
        entries_.clear();
        return;
    }
    std::erase_if(entries_, [other](const Entry& e) { return other->ContainsAttribute(e.cls); });
}

std::unique_ptr<AttributeBossList> AttributeBossList::CopyTheseAttributes(const AttributeBossList* these) const {
    auto copy = std::make_unique<AttributeBossList>();
    if (these == nullptr) return copy;
    // Walking our entries in order keeps the copy sorted, so appending is enough.
    for (const Entry& e : entries_)
        if (these->ContainsAttribute(e.cls)) copy->entries_.push_back(e);
    return copy;
}

// Null counts as an empty list. Since both lists are sorted with one entry per class, comparing
// position by position suffices.
bool AttributeBossList::IsEqual(const AttributeBossList* other, IDataBase*) const {
    if (other == nullptr) return entries_.empty();
    if (other->entries_.size() != entries_.size()) return false;
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].cls != other->entries_[i].cls || entries_[i].image != other->entries_[i].image) return false;
    return true;
}

void AttributeBossList::ApplyImage(ClassID cls, std::string image) {
    if (!cls) return;
    // Leaving the object empty makes the next query build it from this image, not from an object
    // the replaced entry held.
    Put(Entry{cls, std::move(image), InterfacePtr<IPMUnknown>()});
}

void AttributeBossList::ReadWrite(IPMStream* stream) {
    auto count = static_cast<int32_t>(entries_.size());
    stream->XferInt32(count);
    if (stream->IsWriting()) {
        for (Entry& e : entries_) {
            // The ID travels as a signed 32-bit value and is cast back on reading, so IDs with the
            // top bit set survive the round trip.
            auto cls = static_cast<int32_t>(e.cls.Get());
            stream->XferInt32(cls);
            text_records::XferBlob(stream, e.image);
        }
        return;
    }
    // Reading replaces the list: the old entries go before anything is known about the new ones.
    entries_.clear();
    if (count < 0) stream->SetStreamState(kStreamStateFailure);
    for (int32_t i = 0; i < count && stream->GetStreamState() == kStreamStateGood; ++i) {
        int32_t cls = 0;
        std::string image;
        stream->XferInt32(cls);
        if (!text_records::XferBlob(stream, image)) break;
        // Sorted, one entry a class, no class 0: anything else is damage.
        const ClassID c(static_cast<uint32_t>(cls));
        // For classes 5, 9, 9 the third fails because 9 is not below 9, and the two entries
        // already read are then dropped at the end.
        if (!c || (!entries_.empty() && !(entries_.back().cls < c))) {
            stream->SetStreamState(kStreamStateFailure);
            break;
        }
        entries_.push_back(Entry{c, std::move(image), InterfacePtr<IPMUnknown>()});
    }
    if (stream->GetStreamState() != kStreamStateGood) entries_.clear();
}

// Databases: objects by UID, their images, PreDirty and the helpers over them.
#include "host/core/database.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <utility>

#include "host/core/boss.h"
#include "host/core/change_stamp.h"
#include "host/core/host_ids.h"
#include "host/core/pm_stream.h"

namespace {

// Keeps objects by UID, as stored images until an interface is asked for and then with a live
// Boss. LoadStoredImage feeds an image to an implementation and drops the stored copy, so where a
// live instance exists it holds the current state. PreDirty, NewUID and DeleteUID tell the
// recorder of changes; RestoreImage, RecreateObject and RemoveObject do not, so putting old state
// back records nothing new. Images from a file are views into one shared buffer, released when no
// object uses it any more. The free functions reach objects through their boss, and document
// checks run in stage order until one does not succeed.
std::string Serialise(IPMUnknown* object, ImplementationID impl, ReadWriteImplFn readWrite) {
    InterfacePtr<IPMStream> stream(StreamUtil::CreateMemoryStreamWrite());
    readWrite(object, stream, impl);
    return StreamUtil::GetMemoryStreamBytes(stream);
}

void ReadImage(IPMUnknown* object, ImplementationID impl, ReadWriteImplFn readWrite, std::string_view image) {
    InterfacePtr<IPMStream> stream(StreamUtil::CreateMemoryStreamRead(image));
    readWrite(object, stream, impl);
}

struct StagedCheck {
    DocumentCheckStage stage;
    DocumentCheck check;
};

// The list is built on the first call, so a check can be added while static objects of other
// source files are still being constructed.
std::vector<StagedCheck>& DocumentChecks() {
    static std::vector<StagedCheck> checks;
    return checks;
}

}  // namespace

void AddDocumentCheck(DocumentCheck check, DocumentCheckStage stage) {
    if (check == nullptr) return;
    std::vector<StagedCheck>& checks = DocumentChecks();
    // After the last of its stage or an earlier one.
    auto at = std::find_if(checks.begin(), checks.end(), [stage](const StagedCheck& c) { return c.stage > stage; });
    // Keeps the list sorted by stage, with equal stages in the order added: with stages 1, 1, 3
    // present, a new 1 goes in third place, and so does a new 2.
    checks.insert(at, StagedCheck{stage, check});
}

void RemoveDocumentCheck(DocumentCheck check) {
    std::vector<StagedCheck>& checks = DocumentChecks();
    // Finds the first entry only, so a check added twice remains once.
    auto at = std::find_if(checks.begin(), checks.end(), [check](const StagedCheck& c) { return c.check == check; });
    if (at != checks.end()) checks.erase(at);
}

ErrorCode RunDocumentChecks(const ObjectModel& model, DataBase& db, DocumentDamage& damage) {
    for (const StagedCheck& staged : DocumentChecks()) {
        const ErrorCode result = staged.check(model, db, damage);
        if (result == kSuccess) continue;
        // A refusal always says by which check; the class is the stored object's.
        if (result == kDamagedFileError && !damage.Found()) damage.check = "unnamed";
        // Filled in here so that checks need only note the UID; the class stays invalid when the
        // database has no such object.
        if (damage.Found() && damage.uid != kInvalidUID) damage.cls = db.GetClass(damage.uid);
        return result;
    }
    return kSuccess;
}

void NoteDamage(DocumentDamage& damage, std::string_view check, UID uid, ImplementationID impl, int64_t offset) {
    // The first note wins, so a caller that reports the same failure in broader terms cannot
    // overwrite the more exact place noted earlier.
    if (damage.Found()) return;
    damage.check = check;
    damage.uid = uid;
    damage.impl = impl;
    damage.offset = offset;
}

ErrorCode Damaged(DocumentDamage& damage, std::string_view check, UID uid, ImplementationID impl, int64_t offset) {
    NoteDamage(damage, check, uid, impl, offset);
    return kDamagedFileError;
}

std::string DescribeDamage(const DocumentDamage& damage) {
    // Each known part picks its joining word by what precedes it. Check "x" with UID 12 of class
    // 0x5, record 0x1F and offset 40 gives "x at UID 12 (class 0x5), record 0x1F, offset 40"; with
    // the offset alone it gives "x at offset 40". A negative offset counts as unknown.
    if (!damage.Found()) return "none";
    char buf[160];
    std::string text(damage.check);
    if (damage.uid != kInvalidUID) {
        std::snprintf(buf, sizeof buf, " at UID %u (class 0x%X)", damage.uid.Get(), damage.cls.Get());
        text += buf;
    }
    if (damage.impl != kInvalidImpl) {
        std::snprintf(buf, sizeof buf, "%s record 0x%X", damage.uid != kInvalidUID ? "," : " in", damage.impl.Get());
        text += buf;
    }
    if (damage.offset >= 0) {
        std::snprintf(buf, sizeof buf, "%s offset %lld", damage.uid != kInvalidUID || damage.impl != kInvalidImpl ? "," : " at",
                      static_cast<long long>(damage.offset));
        text += buf;
    }
    return text;
}

IPMUnknown* InstantiateInterface(IDataBase* db, UID uid, PMIID iid) {
    if (db == nullptr || uid == kInvalidUID) return nullptr;
    return db->Instantiate(uid, iid);
}

IPMUnknown* CreateObject(IDataBase* db, ClassID cls, PMIID iid) {
    if (db == nullptr) return nullptr;
    const UID uid = db->NewUID(cls);
    if (uid == kInvalidUID) return nullptr;
    IPMUnknown* result = db->Instantiate(uid, iid);
    // The UID was just made; its deletion only undoes that.
    if (result == nullptr) (void)db->DeleteUID(uid);
    // Null means no object was left behind, but the UID is used up: NewUID only counts upwards.
    return result;
}

IDataBase* GetDataBase(const IPMUnknown* obj) {
    const Boss* boss = Boss::From(obj);
    return boss ? boss->GetDataBase() : nullptr;
}

UID GetUID(const IPMUnknown* obj) {
    const Boss* boss = Boss::From(obj);
    return boss ? boss->GetUID() : kInvalidUID;
}

UIDRef GetUIDRef(const IPMUnknown* obj) {
    const Boss* boss = Boss::From(obj);
    return boss ? UIDRef(boss->GetDataBase(), boss->GetUID()) : UIDRef();
}

void HostPreDirty(const IPMUnknown* bossUnknown, const IPMUnknown* object, ImplementationID impl) {
    const Boss* boss = Boss::From(bossUnknown);
    if (boss == nullptr || boss->GetDataBase() == nullptr) return;
    // Without an implementation ID the instance is looked up by the object's address.
    const Boss::Instance* inst = impl ? boss->FindInstance(impl) : boss->FindInstance(object);
    // With no instance there is no implementation to capture, so the database is marked modified
    // and the stamp moves, but the recorder is not told.
    if (inst == nullptr) {
        boss->GetDataBase()->SetModified(true);
        ChangeStamp::Note();
        return;
    }
    boss->GetDataBase()->PreDirty(boss->GetUID(), inst->impl);
}

namespace {
std::atomic<uint64_t> gChangeStamp{0};
void NoteChange() { ChangeStamp::Note(); }
}  // namespace

namespace ChangeStamp {
// Relaxed order is enough for a bare counter: increments are not lost, but the stamp must not be
// used to publish other data between threads.
uint64_t Current() { return gChangeStamp.load(std::memory_order_relaxed); }
void Note() { gChangeStamp.fetch_add(1, std::memory_order_relaxed); }
}  // namespace ChangeStamp

DataBase::DataBase(ObjectModel& model, Kind kind, ChangeRecorder* recorder)
    : model_(model), kind_(kind), recorder_(recorder) {
    NoteChange();
}

DataBase::~DataBase() {
    NoteChange();
    // The root goes last: later objects may refer to it while they are destroyed.
    auto release = [](Object& obj) {
        if (obj.boss == nullptr) return;
        // The pointer is cleared before the release, so a lookup made during destruction does not
        // get the dying boss. Detaching comes first because a reference held elsewhere can keep
        // the boss alive after the database is gone.
        Boss* boss = std::exchange(obj.boss, nullptr);
        boss->DetachFromDataBase();
        boss->Release();
    };
    for (auto it = beyond_.rbegin(); it != beyond_.rend(); ++it) release(it->second);
    for (auto it = table_.rbegin(); it != table_.rend(); ++it)
        if (it->present) release(*it);
}

DataBase::Object* DataBase::Find(UID uid) {
    return const_cast<Object*>(std::as_const(*this).Find(uid));
}

const DataBase::Object* DataBase::Find(UID uid) const {
    const uint32_t at = uid.Get();
    // A UID within the table is settled here, without a look in beyond_. That is right only
    // because Place never lets the table grow while beyond_ holds objects.
    if (at < table_.size()) return table_[at].present ? &table_[at] : nullptr;
    if (beyond_.empty()) return nullptr;
    auto it = beyond_.find(uid);
    return it == beyond_.end() ? nullptr : &it->second;
}

// Gives the slot for a UID without marking it present or counting it; callers do both. Growing the
// table can move its objects, so an Object pointer from Find must not be used after this call.
DataBase::Object& DataBase::Place(UID uid) {
    const uint32_t at = uid.Get();
    if (at < table_.size()) return table_[at];
    // UIDs are handed out in turn, so the table grows by one at a time; it stays within twice
    // the objects (plus a little), whatever UIDs a file holds.
    if (beyond_.empty() && at <= 2 * count_ + 1024) {
        // With 10 objects the limit is 2 * 10 + 1024 = 1044: UID 1044 still extends the table,
        // while 1045 goes to beyond_ and stops further growth until beyond_ is empty again.
        table_.resize(std::size_t{at} + 1);
        return table_[at];
    }
    return beyond_[uid];
}

ImageMap& DataBase::ChangedImages(Object& obj) {
    // On the first change the object's file images are copied into a map of its own. From then on
    // the map is its complete set of stored images, even when empty.
    if (obj.changed == nullptr) {
        obj.changed = std::make_unique<ImageMap>();
        for (const StoredImage& image : FileRun(obj))
            obj.changed->emplace_hint(obj.changed->end(), image.impl, std::string(image.bytes));
        // Follows the copying, since it empties the run that the loop reads.
        DropFileRun(obj);
    }
    return *obj.changed;
}

void DataBase::DropFileRun(Object& obj) {
    // Zeroing the count afterwards makes a second call harmless, as when RemoveObject drops a run
    // that ChangedImages has already dropped. The buffer itself is left to ReleaseFileIfUnused.
    fileImagesLeft_ -= obj.imageCount;
    obj.imageCount = 0;
    obj.firstImage = 0;
}

void DataBase::ReleaseFileIfUnused() {
    // The buffer must stay while any image in a run remains, because the images are only views
    // into it.
    if (fileImagesLeft_ != 0 || fileBytes_ == nullptr) return;
    fileBytes_.reset();
    fileImages_.clear();
    fileImages_.shrink_to_fit();
}

Boss* DataBase::BossOf(UID uid) const {
    const Object* obj = Find(uid);
    return obj == nullptr ? nullptr : obj->boss;
}

IPMUnknown* DataBase::Instantiate(UID uid, PMIID iid) {
    Object* obj = Find(uid);
    if (obj == nullptr) return nullptr;
    if (obj->boss == nullptr) {
        // An object of an unregistered class yields no interface but keeps its stored images.
        if (!model_.IsClassRegistered(obj->cls)) return nullptr;
        obj->boss = new Boss(&model_, obj->cls, this, uid);
        // This is the database's own reference, given back by RemoveObject or the destructor; it
        // keeps the boss alive between uses.
        obj->boss->AddRef();
    }
    return obj->boss->QueryInterface(iid);
}

UID DataBase::NewUID(ClassID cls) {
    // A counter at 0 has wrapped past the highest UID, so creation fails instead of handing out
    // UIDs already used.
    if (!model_.IsClassRegistered(cls) || nextUID_ == 0) return kInvalidUID;
    const UID uid(nextUID_++);
    Object& obj = Place(uid);
    obj.cls = cls;
    obj.present = true;
    ++count_;
    modified_ = true;
    NoteChange();
    // Told once the object is in place, so the recorder can look it up.
    if (recorder_ != nullptr) recorder_->ObjectCreated(*this, uid);
    return uid;
}

bool DataBase::DeleteUID(UID uid) {
    if (uid == root_ || Find(uid) == nullptr) return false;
    // Told before the removal, while the class and images can still be captured.
    if (recorder_ != nullptr) recorder_->ObjectDeleting(*this, uid);
    RemoveObject(uid);
    modified_ = true;
    NoteChange();
    return true;
}

ClassID DataBase::GetClass(UID uid) const {
    const Object* obj = Find(uid);
    return obj == nullptr ? kInvalidClass : obj->cls;
}

std::vector<UID> DataBase::UIDs() const {
    std::vector<UID> out;
    out.reserve(count_);
    ForEachObject([&out](UID uid, const Object&) { out.push_back(uid); });
    return out;
}

void DataBase::PreDirty(UID uid, ImplementationID impl) {
    modified_ = true;
    NoteChange();
    // Only an implementation with a ReadWrite function has an image to record; for others the
    // database is just marked modified. Callers must come here before they change the object.
    const ImplementationRecord* rec = model_.FindImplementation(impl);
    if (rec != nullptr && rec->readWrite != nullptr && recorder_ != nullptr && Find(uid) != nullptr)
        recorder_->ImplementationChanging(*this, uid, impl);
}

std::optional<std::string> DataBase::CaptureImage(UID uid, ImplementationID impl) const {
    const Object* obj = Find(uid);
    if (obj == nullptr) return std::nullopt;
    if (obj->boss != nullptr) {
        // The live instance is asked first, because its stored image was taken away when it was
        // read and would not show later changes.
        if (const Boss::Instance* inst = obj->boss->FindInstance(impl)) {
            const ImplementationRecord* rec = model_.FindImplementation(impl);
            if (rec == nullptr || rec->readWrite == nullptr) return std::nullopt;
            return Serialise(inst->object, impl, rec->readWrite);
        }
    }
    if (obj->changed != nullptr) {
        auto stored = obj->changed->find(impl);
        // No look at the file run is needed: a changed map replaces it entirely.
        if (stored == obj->changed->end()) return std::nullopt;
        return stored->second;
    }
    for (const StoredImage& image : FileRun(*obj))
        if (image.impl == impl) return std::string(image.bytes);
    return std::nullopt;
}

ImageMap DataBase::CaptureAllImages(UID uid) const {
    ImageMap images;
    const Object* obj = Find(uid);
    if (obj == nullptr) return images;
    if (obj->changed != nullptr) {
        images = *obj->changed;
    } else {
        for (const StoredImage& image : FileRun(*obj))
            images.emplace_hint(images.end(), image.impl, std::string(image.bytes));
    }
    if (obj->boss != nullptr) {
        // Live instances go in last and overwrite stored images of the same implementation, so the
        // result is the current state.
        for (const Boss::Instance& inst : obj->boss->Instances()) {
            const ImplementationRecord* rec = model_.FindImplementation(inst.impl);
            if (rec != nullptr && rec->readWrite != nullptr)
                images[inst.impl] = Serialise(inst.object, inst.impl, rec->readWrite);
        }
    }
    return images;
}

void DataBase::VisitStoredImageSlices(
    const std::function<void(UID, ClassID, std::span<const StoredImage>)>& visit) const {
    // Reused from object to object, so a visitor must copy what it wants to keep. Only stored
    // images are visited; those already read into live instances are missing, unlike in
    // CaptureAllImages.
    std::vector<StoredImage> slices;
    ForEachObject([&](UID uid, const Object& obj) {
        if (obj.changed == nullptr) return visit(uid, obj.cls, FileRun(obj));
        slices.clear();
        for (const auto& [impl, bytes] : *obj.changed) slices.push_back(StoredImage{impl, bytes});
        visit(uid, obj.cls, slices);
    });
}

void DataBase::VisitStoredImages(const std::function<void(UID, ClassID, const ImageMap&)>& visit) const {
    ImageMap images;
    ForEachObject([&](UID uid, const Object& obj) {
        if (obj.changed != nullptr) return visit(uid, obj.cls, *obj.changed);
        images.clear();
        for (const StoredImage& image : FileRun(obj))
            images.emplace_hint(images.end(), image.impl, std::string(image.bytes));
        visit(uid, obj.cls, images);
    });
}

void DataBase::RestoreImage(UID uid, ImplementationID impl, const std::string& image) {
    Object* obj = Find(uid);
    if (obj == nullptr) return;
    modified_ = true;
    NoteChange();
    Boss* boss = obj->boss;
    const Boss::Instance* inst = boss ? boss->FindInstance(impl) : nullptr;
    // Without a live instance the image is simply stored, replacing an older one, and waits for
    // LoadStoredImage.
    if (inst == nullptr) {
        ChangedImages(*obj)[impl] = image;
        ReleaseFileIfUnused();
        return;
    }
    const ImplementationRecord* rec = model_.FindImplementation(impl);
    if (rec == nullptr || rec->readWrite == nullptr) return;
    // A reader may add to what the object holds, so the image goes into a fresh object made
    // in the old one's place (a record made by hand without that function reads in place).
    if (rec->reconstruct != nullptr) rec->reconstruct(inst->object, boss);
    ReadImage(inst->object, impl, rec->readWrite, image);
}

void DataBase::RecreateObject(UID uid, ClassID cls, ImageMap images) {
    // Clears whatever the UID held, so that the count below is not raised twice for one object.
    RemoveObject(uid);
    Object& obj = Place(uid);
    obj.cls = cls;
    obj.present = true;
    obj.changed = std::make_unique<ImageMap>(std::move(images));
    ++count_;
    // Keeps NewUID from handing out this UID again: with the counter at 5, recreating UID 9 moves
    // it to 10.
    if (uid.Get() >= nextUID_) nextUID_ = uid.Get() + 1;
    modified_ = true;
    NoteChange();
}

void DataBase::RemoveObject(UID uid) {
    Object* obj = Find(uid);
    if (obj == nullptr) return;
    // Copied out because the next steps reset or erase the object, after which obj must not be
    // used.
    Boss* boss = obj->boss;
    DropFileRun(*obj);
    // A table slot is only blanked, since a UID is its index and erasing it would shift all later
    // objects.
    if (uid.Get() < table_.size()) *obj = Object{};
    else beyond_.erase(uid);
    --count_;
    modified_ = true;
    NoteChange();
    ReleaseFileIfUnused();
    // Released last, with the object gone and the counts settled, so code run by the boss's
    // destruction finds a consistent database without this UID.
    if (boss != nullptr) {
        boss->DetachFromDataBase();
        boss->Release();
    }
}

void DataBase::LoadStoredImage(UID uid, ImplementationID impl, IPMUnknown* object, ReadWriteImplFn readWrite) {
    Object* obj = Find(uid);
    if (obj == nullptr) return;
    if (obj->changed != nullptr) {
        auto stored = obj->changed->find(impl);
        if (stored == obj->changed->end()) return;
        // Taken out of the map before the reader runs: the reader may change this object's images,
        // and the local string stays valid whatever happens to the map.
        const std::string image = std::move(stored->second);
        obj->changed->erase(stored);
        ReadImage(object, impl, readWrite, image);
        return;
    }
    if (obj->imageCount == 0) return;
    StoredImage* run = fileImages_.data() + obj->firstImage;
    StoredImage* end = run + obj->imageCount;
    StoredImage* found = std::find_if(run, end, [impl](const StoredImage& image) { return image.impl == impl; });
    if (found == end) return;
    // The view is copied because closing the run overwrites the entry; the bytes it points to stay
    // in the file buffer.
    const std::string_view image = found->bytes;
    // The rest of the run closes up behind it, so the run stays whole and in order.
    std::move(found + 1, end, found);
    // Taking B from the run A, B, C leaves A, C with a count of 2; the slot behind them is no
    // longer part of the run.
    --obj->imageCount;
    --fileImagesLeft_;
    // The stream takes a copy of the bytes before the reader runs, so whatever the reader
    // makes (and whatever that lets go of the file) leaves it alone.
    ReadImage(object, impl, readWrite, image);
    ReleaseFileIfUnused();
}

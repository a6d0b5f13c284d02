// Databases: objects by UID, their images, PreDirty and the helpers over them.
#include "host/core/database.h"

#include "host/core/boss.h"
#include "host/core/pm_stream.h"

namespace {

std::string Serialise(IPMUnknown* object, ImplementationID impl, ReadWriteImplFn readWrite) {
    InterfacePtr<IPMStream> stream(StreamUtil::CreateMemoryStreamWrite());
    readWrite(object, stream, impl);
    return StreamUtil::GetMemoryStreamBytes(stream);
}

void ReadImage(IPMUnknown* object, ImplementationID impl, ReadWriteImplFn readWrite, const std::string& image) {
    InterfacePtr<IPMStream> stream(StreamUtil::CreateMemoryStreamRead(image));
    readWrite(object, stream, impl);
}

std::vector<DocumentCheck>& DocumentChecks() {
    static std::vector<DocumentCheck> checks;
    return checks;
}

}  // namespace

void AddDocumentCheck(DocumentCheck check) {
    if (check != nullptr) DocumentChecks().push_back(check);
}

ErrorCode RunDocumentChecks(const ObjectModel& model, DataBase& db) {
    for (DocumentCheck check : DocumentChecks()) {
        const ErrorCode result = check(model, db);
        if (result != kSuccess) return result;
    }
    return kSuccess;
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
    const Boss::Instance* inst = impl ? boss->FindInstance(impl) : boss->FindInstance(object);
    if (inst == nullptr) {
        boss->GetDataBase()->SetModified(true);
        return;
    }
    boss->GetDataBase()->PreDirty(boss->GetUID(), inst->impl);
}

DataBase::DataBase(ObjectModel& model, Kind kind, ChangeRecorder* recorder)
    : model_(model), kind_(kind), recorder_(recorder) {}

DataBase::~DataBase() {
    // The root goes last: later objects may refer to it while they are destroyed.
    for (auto it = objects_.rbegin(); it != objects_.rend(); ++it) {
        if (it->second.boss == nullptr) continue;
        Boss* boss = std::exchange(it->second.boss, nullptr);
        boss->DetachFromDataBase();
        boss->Release();
    }
}

Boss* DataBase::BossOf(UID uid) const {
    auto it = objects_.find(uid);
    return it == objects_.end() ? nullptr : it->second.boss;
}

IPMUnknown* DataBase::Instantiate(UID uid, PMIID iid) {
    auto it = objects_.find(uid);
    if (it == objects_.end()) return nullptr;
    Object& obj = it->second;
    if (obj.boss == nullptr) {
        if (!model_.IsClassRegistered(obj.cls)) return nullptr;
        obj.boss = new Boss(&model_, obj.cls, this, uid);
        obj.boss->AddRef();
    }
    return obj.boss->QueryInterface(iid);
}

UID DataBase::NewUID(ClassID cls) {
    if (!model_.IsClassRegistered(cls) || nextUID_ == 0) return kInvalidUID;
    const UID uid(nextUID_++);
    objects_[uid] = Object{cls, nullptr, {}};
    modified_ = true;
    if (recorder_ != nullptr) recorder_->ObjectCreated(*this, uid);
    return uid;
}

bool DataBase::DeleteUID(UID uid) {
    if (uid == root_ || objects_.count(uid) == 0) return false;
    if (recorder_ != nullptr) recorder_->ObjectDeleting(*this, uid);
    RemoveObject(uid);
    modified_ = true;
    return true;
}

ClassID DataBase::GetClass(UID uid) const {
    auto it = objects_.find(uid);
    return it == objects_.end() ? kInvalidClass : it->second.cls;
}

std::vector<UID> DataBase::UIDs() const {
    std::vector<UID> out;
    out.reserve(objects_.size());
    for (const auto& [uid, obj] : objects_) out.push_back(uid);
    return out;
}

void DataBase::PreDirty(UID uid, ImplementationID impl) {
    modified_ = true;
    const ImplementationRecord* rec = model_.FindImplementation(impl);
    if (rec != nullptr && rec->readWrite != nullptr && recorder_ != nullptr && objects_.count(uid) != 0)
        recorder_->ImplementationChanging(*this, uid, impl);
}

std::optional<std::string> DataBase::CaptureImage(UID uid, ImplementationID impl) const {
    auto it = objects_.find(uid);
    if (it == objects_.end()) return std::nullopt;
    if (it->second.boss != nullptr) {
        if (const Boss::Instance* inst = it->second.boss->FindInstance(impl)) {
            const ImplementationRecord* rec = model_.FindImplementation(impl);
            if (rec == nullptr || rec->readWrite == nullptr) return std::nullopt;
            return Serialise(inst->object, impl, rec->readWrite);
        }
    }
    auto stored = it->second.stored.find(impl);
    if (stored == it->second.stored.end()) return std::nullopt;
    return stored->second;
}

ImageMap DataBase::CaptureAllImages(UID uid) const {
    ImageMap images;
    auto it = objects_.find(uid);
    if (it == objects_.end()) return images;
    images = it->second.stored;
    if (it->second.boss != nullptr) {
        for (const Boss::Instance& inst : it->second.boss->Instances()) {
            const ImplementationRecord* rec = model_.FindImplementation(inst.impl);
            if (rec != nullptr && rec->readWrite != nullptr)
                images[inst.impl] = Serialise(inst.object, inst.impl, rec->readWrite);
        }
    }
    return images;
}

void DataBase::VisitStoredImages(const std::function<void(UID, ClassID, const ImageMap&)>& visit) const {
    for (const auto& [uid, obj] : objects_) visit(uid, obj.cls, obj.stored);
}

void DataBase::RestoreImage(UID uid, ImplementationID impl, const std::string& image) {
    auto it = objects_.find(uid);
    if (it == objects_.end()) return;
    modified_ = true;
    Boss* boss = it->second.boss;
    const Boss::Instance* inst = boss ? boss->FindInstance(impl) : nullptr;
    if (inst == nullptr) {
        it->second.stored[impl] = image;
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
    RemoveObject(uid);
    objects_[uid] = Object{cls, nullptr, std::move(images)};
    if (uid.Get() >= nextUID_) nextUID_ = uid.Get() + 1;
    modified_ = true;
}

void DataBase::RemoveObject(UID uid) {
    auto it = objects_.find(uid);
    if (it == objects_.end()) return;
    Boss* boss = it->second.boss;
    objects_.erase(it);
    modified_ = true;
    if (boss != nullptr) {
        boss->DetachFromDataBase();
        boss->Release();
    }
}

void DataBase::LoadStoredImage(UID uid, ImplementationID impl, IPMUnknown* object, ReadWriteImplFn readWrite) {
    auto it = objects_.find(uid);
    if (it == objects_.end()) return;
    auto stored = it->second.stored.find(impl);
    if (stored == it->second.stored.end()) return;
    const std::string image = std::move(stored->second);
    it->second.stored.erase(stored);
    ReadImage(object, impl, readWrite, image);
}

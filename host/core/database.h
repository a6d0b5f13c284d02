// Databases: the session's and one per document. Each owns its UIDs, its root object, a dirty
// flag, the stored images of its objects and, for documents, the undo history; a document
// database saves to and opens from a file of our own format (database_file.cpp).
//
// An object of a database is a boss made on first use and kept until the object is deleted
// or the database closes, so the state of its non-persistent implementations (observers,
// caches) lives as long as the object. A persistent implementation reads its stored image
// when it is made; an image of an implementation that is not registered is kept as it is
// and written back unchanged.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/core/ids.h"
#include "host/core/object_model.h"
#include "host/core/pm_string.h"
#include "host/core/pm_unknown.h"
#include "host/core/uid.h"

class Boss;
class DataBase;

class IDataBase {
public:
    virtual ~IDataBase() = default;
    // The object stored under uid, queried for iid, with one reference; null when none.
    virtual IPMUnknown* Instantiate(UID uid, PMIID iid) = 0;
    // A new object of a registered class; kInvalidUID for an unknown class.
    virtual UID NewUID(ClassID cls) = 0;
    // Deletes an object (never the root); false when there is no such object.
    [[nodiscard]] virtual bool DeleteUID(UID uid) = 0;
    virtual bool IsValidUID(UID uid) const = 0;
    // The class of an object, or kInvalidClass.
    virtual ClassID GetClass(UID uid) const = 0;
    virtual UID GetRootUID() const = 0;
    // Changed since it was made, opened or saved.
    virtual bool IsModified() const = 0;
    // The file the database was opened from or saved to; empty when none.
    virtual const std::filesystem::path& GetFile() const = 0;
};

// A new object of a class in a database, queried for iid, with one reference; null when the
// class is unknown or lacks iid (the object is deleted again then).
IPMUnknown* CreateObject(IDataBase* db, ClassID cls, PMIID iid);

// The database and UID of the object behind an interface; null and kInvalidUID for objects
// outside any database.
IDataBase* GetDataBase(const IPMUnknown* obj);
UID GetUID(const IPMUnknown* obj);
UIDRef GetUIDRef(const IPMUnknown* obj);

// A check of a document just read from a file, beyond what the file format itself checks
// (host libraries add them for the records they own, while they load). A result other than
// kSuccess refuses the file with that code.
using DocumentCheck = ErrorCode (*)(const ObjectModel& model, DataBase& db);
void AddDocumentCheck(DocumentCheck check);

// Images of an object's persistent implementations, by implementation.
using ImageMap = std::map<ImplementationID, std::string>;

// One change of a database object, kept for roll-back, undo and redo.
struct ObjectChange {
    enum class Kind { kModified, kCreated, kDeleted };
    Kind kind = Kind::kModified;
    UID uid;
    ImplementationID impl;              // kModified
    ClassID cls;                        // kCreated and kDeleted
    std::string before;                 // kModified: the pre-image
    std::optional<std::string> after;   // kModified: the post-image; none when the object was gone
    ImageMap images;                    // kCreated: after the step; kDeleted: before it
};

struct UndoStep {
    PMString name;
    std::vector<ObjectChange> changes;  // in the order they happened
};

struct UndoHistory {
    std::vector<UndoStep> undo;  // the last is undone first
    std::vector<UndoStep> redo;  // the last is redone first
};

// Told of every change to a database's persistent data; the command processor records what
// it needs for roll-back and undo.
class ChangeRecorder {
public:
    // Before a persistent implementation first changes (the object exists and is made).
    virtual void ImplementationChanging(DataBase& db, UID uid, ImplementationID impl) = 0;
    virtual void ObjectCreated(DataBase& db, UID uid) = 0;
    // Before an object is deleted.
    virtual void ObjectDeleting(DataBase& db, UID uid) = 0;

protected:
    ~ChangeRecorder() = default;
};

class DataBase final : public IDataBase {
public:
    enum class Kind { kSession, kDocument };

    DataBase(ObjectModel& model, Kind kind, ChangeRecorder* recorder);
    ~DataBase() override;
    DataBase(const DataBase&) = delete;
    DataBase& operator=(const DataBase&) = delete;

    IPMUnknown* Instantiate(UID uid, PMIID iid) override;
    UID NewUID(ClassID cls) override;
    [[nodiscard]] bool DeleteUID(UID uid) override;
    bool IsValidUID(UID uid) const override { return objects_.count(uid) != 0; }
    // The object's boss has been made (and lives until the object goes).
    bool IsMade(UID uid) const { return BossOf(uid) != nullptr; }
    ClassID GetClass(UID uid) const override;
    UID GetRootUID() const override { return root_; }
    bool IsModified() const override { return modified_; }
    const std::filesystem::path& GetFile() const override { return file_; }

    Kind GetKind() const { return kind_; }
    // Only documents keep an undo history; changes to the session are never recorded.
    bool HasUndoHistory() const { return kind_ == Kind::kDocument; }
    UndoHistory& History() { return history_; }
    void SetRootUID(UID uid) { root_ = uid; }
    void SetModified(bool modified) { modified_ = modified; }
    void SetRecorder(ChangeRecorder* recorder) { recorder_ = recorder; }
    void SetFile(const std::filesystem::path& file) { file_ = file; }
    std::vector<UID> UIDs() const;

    // Records the pre-image of a persistent implementation (through the recorder) and marks
    // the database dirty.
    void PreDirty(UID uid, ImplementationID impl);

    // The current image of one persistent implementation (serialised from its object when
    // made, else its stored image); none when it has neither.
    std::optional<std::string> CaptureImage(UID uid, ImplementationID impl) const;
    // Every image of an object: its made persistent implementations and its stored images.
    ImageMap CaptureAllImages(UID uid) const;
    // Calls visit for every object in UID order with its class and the images stored for it
    // (of implementations not made yet): all of them in a database just read from a file.
    void VisitStoredImages(const std::function<void(UID, ClassID, const ImageMap&)>& visit) const;
    // Puts an image back: the implementation's object is made afresh in its own place (so
    // pointers to it stay valid) and reads the image.
    void RestoreImage(UID uid, ImplementationID impl, const std::string& image);
    // Brings back a deleted object, or removes a created one, without recording anything.
    void RecreateObject(UID uid, ClassID cls, ImageMap images);
    void RemoveObject(UID uid);

    // Called by a boss when it makes a persistent implementation: reads its stored image.
    void LoadStoredImage(UID uid, ImplementationID impl, IPMUnknown* object, ReadWriteImplFn readWrite);

    // Writes the database to a file of the document format, replacing the file only when the
    // whole new file is written. Clears the dirty flag and remembers the file on success.
    [[nodiscard]] ErrorCode SaveToFile(const std::filesystem::path& path);
    // Reads a document file. A damaged or truncated file gives kDamagedFileError, one that
    // cannot be read kCannotOpenFileError, and no database.
    [[nodiscard]] static ErrorCode OpenFile(ObjectModel& model, ChangeRecorder* recorder,
                                            const std::filesystem::path& path, std::unique_ptr<DataBase>* out);
    // The document format of the database's current state, and the database a format holds
    // (which must also pass every document check).
    std::string Serialize() const;
    [[nodiscard]] static ErrorCode Deserialize(ObjectModel& model, ChangeRecorder* recorder, const std::string& bytes,
                                               std::unique_ptr<DataBase>* out);

private:
    struct Object {
        ClassID cls;
        Boss* boss = nullptr;  // made on first use; the database holds one reference
        ImageMap stored;       // images of implementations not made (yet), or not registered
    };

    Boss* BossOf(UID uid) const;
    // Appends an object's images in the document format (count, then implementation, length
    // and bytes each, by implementation), made ones written through the scratch stream.
    void AppendImages(const Object& obj, std::string& out, IPMStream* scratch) const;

    ObjectModel& model_;
    Kind kind_;
    ChangeRecorder* recorder_;
    std::map<UID, Object> objects_;
    UID root_;
    uint32_t nextUID_ = 1;
    bool modified_ = false;
    std::filesystem::path file_;
    UndoHistory history_;
    mutable std::size_t serializedSizeHint_ = 0;
};

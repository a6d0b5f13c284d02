// Databases: the session's and one per document. Each owns its UIDs, its root object, a dirty
// flag, the stored images of its objects and, for documents, the undo history; a document
// database saves to and opens from a file of our own format (database_file.cpp).
//
// An object of a database is a boss made on first use and kept until the object is deleted
// or the database closes, so the state of its non-persistent implementations (observers,
// caches) lives as long as the object. A persistent implementation reads its stored image
// when it is made; an image of an implementation that is not registered is kept as it is
// and written back unchanged.
//
// A database opened from a file keeps the file's bytes and takes each stored image as a slice
// of them, so opening copies no image; an image is copied when its implementation is made
// (into the stream it reads from) or when the object's stored images change. The bytes go
// when no slice is left.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/document_damage.h"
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
// kSuccess refuses the file with that code; a check that finds damage says where through
// NoteDamage (document_damage.h) and answers kDamagedFileError.
using DocumentCheck = ErrorCode (*)(const ObjectModel& model, DataBase& db, DocumentDamage& damage);
// Checks run stage by stage, in the order added within a stage: first those that read records
// of their own, then those that read what another check vouches for (the text in stories,
// through TextStories::StoredOwnedUnits), so that damage is reported by the check it is for;
// last the checks of plug-ins (PluginResources::documentChecks), which read the host's
// records only once the host vouched for them.
enum class DocumentCheckStage : uint8_t { kOwnRecords, kOverStories, kPlugIns };
void AddDocumentCheck(DocumentCheck check, DocumentCheckStage stage = DocumentCheckStage::kOwnRecords);
// Takes one addition of a check back (a plug-in's, when its module goes).
void RemoveDocumentCheck(DocumentCheck check);

// Images of an object's persistent implementations, by implementation.
using ImageMap = std::map<ImplementationID, std::string>;

// One stored image, without a copy: valid until the database next changes.
struct StoredImage {
    ImplementationID impl;
    std::string_view bytes;
};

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

// The longest a document file may be (database_file.cpp): 4 GiB - 1 bytes.
inline constexpr uint64_t kMaxDocumentFileBytes = 0xFFFFFFFFu;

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
    bool IsValidUID(UID uid) const override { return Find(uid) != nullptr; }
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
    std::size_t ObjectCount() const { return count_; }

    // Records the pre-image of a persistent implementation (through the recorder) and marks
    // the database dirty.
    void PreDirty(UID uid, ImplementationID impl);

    // The current image of one persistent implementation (serialised from its object when
    // made, else its stored image); none when it has neither.
    std::optional<std::string> CaptureImage(UID uid, ImplementationID impl) const;
    // Every image of an object: its made persistent implementations and its stored images.
    ImageMap CaptureAllImages(UID uid) const;
    // Calls visit for every object in UID order with its class and the images stored for it
    // (of implementations not made yet, in implementation order): all of them in a database
    // just read from a file. The slices are of the database's own bytes, so nothing is copied.
    void VisitStoredImageSlices(const std::function<void(UID, ClassID, std::span<const StoredImage>)>& visit) const;
    // The same with each object's images copied into a map, valid during the call only (it
    // costs a copy of every image: checks run on every open use the slices).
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
    // kFileTooLargeError for a document longer than kMaxDocumentFileBytes, kDocumentMemoryError
    // when it cannot be put together in memory.
    [[nodiscard]] ErrorCode SaveToFile(const std::filesystem::path& path);
    // Reads a document file. A damaged or truncated file gives kDamagedFileError, one that
    // cannot be read kCannotOpenFileError, a path that names no regular file kNotAFileError, a
    // file longer than kMaxDocumentFileBytes kFileTooLargeError, too little memory
    // kDocumentMemoryError, and no database; damage, when given, says where the file was found
    // damaged (nothing Found() for any other result).
    [[nodiscard]] static ErrorCode OpenFile(ObjectModel& model, ChangeRecorder* recorder,
                                            const std::filesystem::path& path, std::unique_ptr<DataBase>* out,
                                            DocumentDamage* damage = nullptr);
    // The document format of the database's current state, and the database a format holds
    // (which must also pass every document check).
    std::string Serialize() const;
    [[nodiscard]] static ErrorCode Deserialize(ObjectModel& model, ChangeRecorder* recorder, const std::string& bytes,
                                               std::unique_ptr<DataBase>* out, DocumentDamage* damage = nullptr);

private:
    // The stored images of an object are those of implementations not made (yet), or not
    // registered: a run of fileImages_ while they are the file's, else a map of their own.
    struct Object {
        ClassID cls;
        bool present = false;
        uint32_t imageCount = 0;                // in the run
        std::size_t firstImage = 0;             // where the run starts in fileImages_
        Boss* boss = nullptr;                   // made on first use; the database holds one reference
        std::unique_ptr<ImageMap> changed;      // the stored images once they change (replaces the run)
    };

    static ErrorCode DeserializeOwned(ObjectModel& model, ChangeRecorder* recorder, std::unique_ptr<char[]> bytes,
                                      std::size_t size, std::unique_ptr<DataBase>* out, DocumentDamage& damage);
    Object* Find(UID uid);
    const Object* Find(UID uid) const;
    // The place of a new object (absent until filled in).
    Object& Place(UID uid);
    // visit(uid, object) for every object in UID order; visit makes no object.
    template <class Visit>
    void ForEachObject(Visit&& visit) const {
        for (std::size_t at = 0; at < table_.size(); ++at)
            if (table_[at].present) visit(UID(static_cast<uint32_t>(at)), table_[at]);
        for (const auto& [uid, obj] : beyond_) visit(uid, obj);
    }
    // An empty run may start anywhere, even past the array once it is let go.
    std::span<const StoredImage> FileRun(const Object& obj) const {
        if (obj.imageCount == 0) return {};
        return {fileImages_.data() + obj.firstImage, obj.imageCount};
    }
    // The object's stored images as a map of their own, from now on.
    ImageMap& ChangedImages(Object& obj);
    // Lets the file's bytes go once no stored image is a slice of them.
    void DropFileRun(Object& obj);
    void ReleaseFileIfUnused();
    Boss* BossOf(UID uid) const;
    // Appends an object's images in the document format (count, then implementation, length
    // and bytes each, by implementation), made ones written through the scratch stream.
    void AppendImages(const Object& obj, std::string& out, IPMStream* scratch) const;

    ObjectModel& model_;
    Kind kind_;
    ChangeRecorder* recorder_;
    // Objects by UID: those below the table's size in it, at the UID's place; the rest (a file
    // of far-apart UIDs) beyond it, every one above the table. The table only grows while
    // nothing lies beyond it.
    std::vector<Object> table_;
    std::map<UID, Object> beyond_;
    std::size_t count_ = 0;
    std::unique_ptr<char[]> fileBytes_;       // the file opened, while images are slices of it
    std::vector<StoredImage> fileImages_;     // the file's images, object after object
    std::size_t fileImagesLeft_ = 0;          // of them, those still stored
    UID root_;
    uint32_t nextUID_ = 1;
    bool modified_ = false;
    std::filesystem::path file_;
    UndoHistory history_;
    mutable std::size_t serializedSizeHint_ = 0;
};

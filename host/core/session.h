// The session and its documents: ISession, IApplication with its document list, workspaces,
// IDocument, the save-as command, and the host side that makes, opens, saves and closes
// documents.
//
// The session database's root is the session workspace. A document database's root is the
// document (kDocBoss, with IDocument); its workspace is a second object. The application's
// subject announces on kDocListProtocol: kDocAddedMessage when a document is made or opened,
// kSaveAsCmdBoss (with the save-as command as changedBy) when one is saved under a new file,
// kDocRemovedMessage when one is closed. Responders then get kAfterNewDocSignal,
// kAfterOpenDocSignal, kAfterSaveAsDocSignal or kAfterCloseDocSignal with a kDocumentSignalBoss
// whose IDocumentSignalData names the document and its file (the document is still open
// while the close signal is answered).
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "host/core/database.h"
#include "host/core/host_ids.h"
#include "host/core/object_model.h"
#include "host/core/pm_string.h"
#include "host/core/uid.h"

class CommandProcessor;
class ServiceRegistry;

class IWorkspace : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IWORKSPACE;
};

class IDocument : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IDOCUMENT;
    virtual UIDRef GetDocWorkSpace() const = 0;
    virtual PMString GetName() const = 0;
    virtual void SetName(const PMString& name) = 0;
    // Set by the host when it makes the document.
    virtual void SetDocWorkSpace(UID workspace) = 0;
};

class IDocumentList : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IDOCUMENTLIST;
    virtual int32_t GetDocCount() const = 0;
    // The n-th open document in the order they were opened; no reference is added (the
    // document lives while it is open). Null past the end.
    virtual IDocument* GetNthDoc(int32_t n) const = 0;
};

class IApplication : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IAPPLICATION;
    // Operation 4: the minor version number (2 unless a test set another with
    // Host::SetApplicationMinorVersion); the layout of the hyperlink facade follows it.
    virtual int32_t GetMinorVersionNumber() const = 0;
    virtual IDocumentList* QueryDocumentList() const = 0;
    // Operation 10: the application's version text, not translatable ("21.0" unless a test
    // set another with Host::SetApplicationVersion).
    virtual PMString GetApplicationVersion() const = 0;
};

// The session's editing settings (kEditingPreferencesBoss, outside any database, not saved):
// one per session, made on first request.
class IEditingPreferences : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IEDITINGPREFERENCES;
    // op 21: the object that holds the paste setting (IBoolData, kIID_IBOOLDATA: op 4 reads
    // it, off until someone sets it), with a reference.
    virtual IPMUnknown* QueryPasteSetting() const = 0;
};

class ISession : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ISESSION;
    virtual IApplication* QueryApplication() const = 0;
    virtual IWorkspace* QueryWorkspace() const = 0;
    // op 9: the session's editing settings, with a reference; null when they cannot be made.
    virtual IEditingPreferences* QueryEditingPreferences() const = 0;
};

// The data of the save-as command: the file to save to.
class ISaveAsCmdData : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ISAVEASCMDDATA;
    virtual void SetFile(const std::filesystem::path& file) = 0;
    virtual const std::filesystem::path& GetFile() const = 0;
};

// The session of the running host, no reference added; null when no host runs.
ISession* GetExecutionContextSession();
// The session workspace and the session database; null ones when no host runs.
UIDRef GetSessionWorkspaceRef();
IDataBase* GetSessionDataBase();

// A step of making a new document that a host library adds while it loads (the built-in
// swatches of its workspace ...). Steps run in the order added, after the workspace is made
// and before anything is recorded, so what they make is part of the new document.
using NewDocumentStep = void (*)(IDataBase* db);
void AddNewDocumentStep(NewDocumentStep step);

// What a new document is made with (Session::NewDocument): the page size, the margins and
// columns of every page, how many pages, how many pages a spread holds (2 or more: facing
// pages) and whether master A holds a text frame inside the margins of each of its pages.
struct NewDocumentSetup {
    double pageWidth = 612;
    double pageHeight = 792;
    double marginLeft = 36, marginTop = 36, marginRight = 36, marginBottom = 36;
    int32_t columns = 1;
    double gutter = 12;
    int32_t pageCount = 1;
    int32_t pagesPerSpread = 1;
    bool masterTextFrame = false;
};

// How a new document gets its layout: host/layout sets these while it loads. build makes the
// layout before anything is recorded (false: the setup cannot be made); after the document
// was announced and signalled, started broadcasts its spreads and applies master A.
struct NewDocumentLayout {
    bool (*build)(IDataBase* db, const NewDocumentSetup& setup) = nullptr;
    void (*started)(IDataBase* db) = nullptr;
};
void SetNewDocumentLayout(const NewDocumentLayout& layout);

// The host side.
class Session {
public:
    Session(ObjectModel& model, CommandProcessor& commands, ServiceRegistry& services);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    ISession* GetISession() const { return session_; }
    IPMUnknown* Application() const { return application_; }
    DataBase* SessionDataBase() const { return sessionDB_.get(); }

    // A new empty document, announced and signalled.
    DataBase* NewDocument(const PMString& name);
    // A new document laid out as the setup says (through the layout host/layout gives): it is
    // announced, signalled (kAfterNewDocSignal), its spreads are broadcast, and master A is
    // applied to its pages by a command that is not undoable. Null when the setup cannot be
    // made or no layout is set.
    DataBase* NewDocument(const PMString& name, const NewDocumentSetup& setup);
    // Opens a document file; null, with the error, when it cannot be opened.
    DataBase* OpenDocument(const std::filesystem::path& file, ErrorCode* error);
    // Where the last OpenDocument found its file damaged (nothing Found() when it opened, or
    // failed for another reason).
    const DocumentDamage& LastOpenDamage() const { return lastOpenDamage_; }
    // Saves to the document's file (kNoFileError when it has none).
    [[nodiscard]] ErrorCode SaveDocument(IDataBase* db);
    // Saves under a new file through the save-as command. On failure the global error code
    // stays set, as after any failed command.
    [[nodiscard]] ErrorCode SaveDocumentAs(IDataBase* db, const std::filesystem::path& file);
    [[nodiscard]] ErrorCode CloseDocument(IDataBase* db);
    void CloseAllDocuments();
    const std::vector<std::unique_ptr<DataBase>>& Documents() const { return documents_; }

    // Releases the application, session and session database (at quit).
    void Release();

private:
    void Announce(ClassID change, void* changedBy);
    void SignalDocument(ServiceID signal, DataBase* db);
    DataBase* Adopt(std::unique_ptr<DataBase> db);

    ObjectModel& model_;
    CommandProcessor& commands_;
    ServiceRegistry& services_;
    IPMUnknown* application_ = nullptr;  // one reference held
    ISession* session_ = nullptr;        // one reference held
    std::unique_ptr<DataBase> sessionDB_;
    std::vector<std::unique_ptr<DataBase>> documents_;
    DocumentDamage lastOpenDamage_;
};

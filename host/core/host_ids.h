// Numbers of the host's own interfaces, classes, protocols, services, implementations and
// error codes.
//
// Host interfaces that plug-ins call by number get a C++ interface of ours with a role name
// and `static constexpr PMIID kIID` equal to that number; each number is listed here once,
// with its role and a line on what it is. Objects of the stand-in that plug-ins never name
// by number take IDs from 0xF0000000 up, a range no plug-in prefix reaches.
#pragma once

#include "host/core/ids.h"

// The host itself, as the object model sees it: one more plug-in, registered first.
inline constexpr PluginID kHostPluginID{0xF0000000};

// Reserved: every boss answers it with itself (as IPMUnknown).
inline constexpr PMIID kIID_IUNKNOWN{0x00000001};

// Interfaces plug-ins call by number.
inline constexpr PMIID kIID_ISUBJECT{281};                // ISubject: attach observers, broadcast changes
inline constexpr PMIID kIID_ISTATUSANDPROGRESS{381};      // IStatusAndProgress on the application: status
                                                          // texts, active progress bars, a 16-bit setting
inline constexpr PMIID kIID_IK2SERVICEREGISTRY{0x120};    // IK2ServiceRegistry on the session
inline constexpr PMIID kIID_IIDLETASK{498};               // IIdleTask: a task run in idle time
inline constexpr PMIID kIID_IDOCUMENT{3586};              // IDocument on a document's root object
inline constexpr PMIID kIID_IDOCUMENTSIGNALDATA{3614};    // IDocumentSignalData on a document signal
inline constexpr PMIID kIID_IUIDLISTDATA{4097};           // IUIDListData: a UIDList on a command
inline constexpr PMIID kIID_IINTDATA{4098};               // IIntData: a 32-bit integer on a command
inline constexpr PMIID kIID_IBOOLDATA{4099};              // IBoolData: a boolean on a command
inline constexpr PMIID kIID_IUIDDATA{4100};               // IUIDData: a UIDRef (persistent: a UID)
inline constexpr PMIID kIID_ISTRINGDATA{4103};            // IStringData: a PMString on a command
inline constexpr PMIID kIID_ISAVEASCMDDATA{29451};        // ISaveAsCmdData: the file of a save-as command
inline constexpr PMIID kIID_ICLASSIDDATA{364};            // IClassIDData: a ClassID on a command
inline constexpr PMIID kIID_ICOLORDATA{7937};             // IColorData: colour space and components (swatch, command)
inline constexpr PMIID kIID_IPAGEITEMADORNMENTLIST{11301};// IPageItemAdornmentList on page items; also the
                                                          // protocol of page-item changes on their subjects
inline constexpr PMIID kIID_ISELECTIONUTILS{11311};       // ISelectionUtils on the utils boss
inline constexpr PMIID kIID_ICOLORUTILS{90374};           // IColorUtils on the utils boss
inline constexpr PMIID kIID_IDOCFILERECORD{90913};        // IDocFileRecord on a document: its file
inline constexpr PMIID kIID_IFILEURIUTILS{90628};         // IFileURIUtils on the utils boss (host/files)
inline constexpr PMIID kDocumentBooleanSettingIID{580};   // IBoolData on a document's workspace: the document
                                                          // setting that updates switch off (no stand-in yet)

// Interfaces of the stand-in.
inline constexpr PMIID kIID_IPMSTREAM{0xF0000101};        // IPMStream (streams are no bosses)
inline constexpr PMIID kIID_ICOMMAND{0xF0000102};         // ICommand on every command boss
inline constexpr PMIID kIID_IOBSERVER{0xF0000103};        // IObserver, the default attach IID
inline constexpr PMIID kIID_IK2SERVICEPROVIDER{0xF0000104};     // IK2ServiceProvider on a service boss
inline constexpr PMIID kIID_ISTARTUPSHUTDOWN{0xF0000105};       // IStartupShutdownService
inline constexpr PMIID kIID_IRESPONDER{0xF0000106};             // IResponder on a responder's boss
inline constexpr PMIID kIID_ISIGNALMGR{0xF0000107};             // ISignalMgr on a signal's boss
inline constexpr PMIID kIID_IERRORSTRINGSERVICE{0xF0000108};    // IErrorStringService
inline constexpr PMIID kIID_ISESSION{0xF0000109};               // ISession on the session boss
inline constexpr PMIID kIID_IAPPLICATION{0xF000010A};           // IApplication on the application boss
inline constexpr PMIID kIID_IDOCUMENTLIST{0xF000010B};          // IDocumentList on the application boss
inline constexpr PMIID kIID_IWORKSPACE{0xF000010C};             // IWorkspace on session and document workspaces
inline constexpr PMIID kIID_ICOMMANDSEQUENCE{0xF000010D};       // ICommandSequence (no boss)
inline constexpr PMIID kIID_ISWATCHLIST{0xF000010E};            // ISwatchList on session and document workspaces

// Classes of the stand-in, and the host classes plug-ins name by number.
inline constexpr ClassID kUtilsBoss{0xF0000001};          // holds the utility interfaces, host and add-ins
inline constexpr ClassID kAppBoss{0xF0000002};            // the application: document list, subject
inline constexpr ClassID kSessionBoss{0xF0000003};        // the session: service registry, subject
inline constexpr ClassID kWorkspaceBoss{0xF0000004};      // the session workspace, root of the session database
inline constexpr ClassID kDocBoss{0xF0000005};            // a document, root of its database
inline constexpr ClassID kDocWorkspaceBoss{0xF0000006};   // a document's workspace
inline constexpr ClassID kDocumentSignalBoss{0xF0000007}; // the signal manager of a document signal
inline constexpr ClassID kHostErrorStringBoss{0xF0000008};// the host's own error-string service
inline constexpr ClassID kSaveAsCmdBoss{29451};           // saves a document under a new file
inline constexpr ClassID kCreateColorSwatchCmdBoss{7948}; // makes a colour swatch in a workspace's swatch list
inline constexpr ClassID kAddPageItemAdornmentCmdBoss{11323};    // adds an adornment class to page items
inline constexpr ClassID kRemovePageItemAdornmentCmdBoss{11324}; // removes an adornment class from page items
inline constexpr ClassID kSetDocumentBooleanSettingCmdBoss{573};  // sets kDocumentBooleanSettingIID (no stand-in yet)
inline constexpr ClassID kSwatchBoss{0xF0000009};         // a colour swatch of a workspace (host/text)
inline constexpr ClassID kPageItemBoss{0xF000000A};       // base of every page item (host/layout)
inline constexpr ClassID kSplineItemBoss{0xF000000B};     // a frame (host/layout)
inline constexpr ClassID kTextAttrBaseBoss{0xF000000C};   // base of character attribute classes (host/text)
inline constexpr ClassID kCellAttrBaseBoss{0xF000000D};   // base of table-cell attribute classes (host/text)

// Protocols.
inline constexpr PMIID kDocListProtocol{3585};            // the application's document list changed
inline constexpr PMIID kDocDrawingProtocol{580};          // a document's drawing changed: its views redraw

// Changes (ClassIDs broadcast by subjects).
inline constexpr ClassID kDocAddedMessage{0xF0000401};    // a document joined the document list
inline constexpr ClassID kDocRemovedMessage{0xF0000402};  // a document left the document list
inline constexpr ClassID kUndoMessage{0xF0000403};        // an object was restored by undo or roll-back
inline constexpr ClassID kRedoMessage{0xF0000404};        // an object was restored by redo

// Services and signals.
inline constexpr ServiceID kDocSignalResponderService{3599};       // the responder service of document signals
inline constexpr ServiceID kAfterNewDocSignal{3595};               // a new document was made
inline constexpr ServiceID kAfterOpenDocSignal{3598};              // a document was opened
inline constexpr ServiceID kAfterSaveAsDocSignal{0xF0000301};      // a document was saved under a new file
inline constexpr ServiceID kAfterCloseDocSignal{0xF0000302};       // a document was closed
inline constexpr ServiceID kStartupShutdownService{0xF0000303};    // start-up and shut-down services
inline constexpr ServiceID kErrorStringService{0xF0000304};        // error-string services

// Host implementations that plug-in class definitions may name.
inline constexpr ImplementationID kSubjectImpl{0xF0000201};                // ISubject
inline constexpr ImplementationID kStartupShutdownProviderImpl{0xF0000202};// provider of kStartupShutdownService
inline constexpr ImplementationID kErrorStringProviderImpl{0xF0000203};    // provider of kErrorStringService
inline constexpr ImplementationID kBoolDataImpl{0xF0000204};               // IBoolData
inline constexpr ImplementationID kIntDataImpl{0xF0000205};                // IIntData
inline constexpr ImplementationID kUIDDataImpl{0xF0000206};                // IUIDData
inline constexpr ImplementationID kStringDataImpl{0xF0000207};             // IStringData
inline constexpr ImplementationID kUIDListDataImpl{0xF0000208};            // IUIDListData
inline constexpr ImplementationID kPersistUIDDataImpl{0xF0000209};         // IUIDData, persistent
// Host implementations of the host's own classes.
inline constexpr ImplementationID kDocumentImpl{0xF0000210};               // IDocument, persistent
inline constexpr ImplementationID kWorkspaceImpl{0xF0000211};              // IWorkspace
inline constexpr ImplementationID kSessionImpl{0xF0000212};                // ISession
inline constexpr ImplementationID kServiceRegistryImpl{0xF0000213};        // IK2ServiceRegistry
inline constexpr ImplementationID kApplicationImpl{0xF0000214};            // IApplication
inline constexpr ImplementationID kDocumentListImpl{0xF0000215};           // IDocumentList
inline constexpr ImplementationID kSignalMgrImpl{0xF0000216};              // ISignalMgr
inline constexpr ImplementationID kDocumentSignalDataImpl{0xF0000217};     // IDocumentSignalData
inline constexpr ImplementationID kSaveAsCmdImpl{0xF0000218};              // the save-as command
inline constexpr ImplementationID kSaveAsCmdDataImpl{0xF0000219};          // ISaveAsCmdData
inline constexpr ImplementationID kHostErrorStringServiceImpl{0xF000021A}; // the host's IErrorStringService
inline constexpr ImplementationID kClassIDDataImpl{0xF000021B};            // IClassIDData
inline constexpr ImplementationID kDocFileRecordImpl{0xF000021C};          // IDocFileRecord
inline constexpr ImplementationID kSaveAsDocResponderProviderImpl{0xF000021D}; // provider of a saved-as responder
inline constexpr ImplementationID kStatusAndProgressImpl{0xF000021E};      // IStatusAndProgress
// Host implementations of host/layout.
inline constexpr ImplementationID kPersistAdornmentListImpl{0xF0000500};   // IPageItemAdornmentList, persistent
inline constexpr ImplementationID kAddPageItemAdornmentCmdImpl{0xF0000501};
inline constexpr ImplementationID kRemovePageItemAdornmentCmdImpl{0xF0000502};
// Host implementations of host/text.
inline constexpr ImplementationID kColorDataImpl{0xF0000600};              // IColorData
inline constexpr ImplementationID kPersistColorDataImpl{0xF0000601};       // IColorData, persistent
inline constexpr ImplementationID kPersistSwatchListImpl{0xF0000602};      // ISwatchList, persistent
inline constexpr ImplementationID kCreateColorSwatchCmdImpl{0xF0000603};
inline constexpr ImplementationID kColorUtilsImpl{0xF0000604};             // IColorUtils
// Host implementations of host/files.
inline constexpr ImplementationID kFileURIUtilsImpl{0xF0000400};           // IFileURIUtils

// File types of the host's file type registry (host/files/file_type_registry.h).
inline constexpr FileTypeInfoID kInvalidFileTypeInfoID{0};
inline constexpr FileTypeInfoID kJPEGFileTypeInfoID{0xF0000410};
inline constexpr FileTypeInfoID kPNGFileTypeInfoID{0xF0000411};
inline constexpr FileTypeInfoID kTIFFFileTypeInfoID{0xF0000412};
inline constexpr FileTypeInfoID kGIFFileTypeInfoID{0xF0000413};
inline constexpr FileTypeInfoID kBMPFileTypeInfoID{0xF0000414};
inline constexpr FileTypeInfoID kPSDFileTypeInfoID{0xF0000415};
inline constexpr FileTypeInfoID kPDFFileTypeInfoID{0xF0000416};
inline constexpr FileTypeInfoID kEPSFileTypeInfoID{0xF0000417};
inline constexpr FileTypeInfoID kTextFileTypeInfoID{0xF0000418};

// Error codes of the host (their prefix is the host's plug-in ID, so the host's own
// error-string table answers them).
inline constexpr ErrorCode kCannotOpenFileError{0xF0000001};   // a file could not be opened or read
inline constexpr ErrorCode kCannotWriteFileError{0xF0000002};  // a file could not be written
inline constexpr ErrorCode kDamagedFileError{0xF0000003};      // a document file is damaged or not ours
inline constexpr ErrorCode kNoFileError{0xF0000004};           // a document has no file to save to

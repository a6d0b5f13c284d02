// IDs of the data-linking core plug-in: the plug-in, its classes, interfaces, protocols,
// implementations and error codes. The user-interface plug-in and the engine share them.
//
// The plug-in owns the prefix 0x43A00; each kind of ID is its own name space, so one number
// may name an implementation, an interface, a protocol and an error code at once.
#pragma once

#include "host/core/ids.h"

inline constexpr PluginID kVellacordPluginID{0x43A01};

// Classes (bosses). Commands' classes are also the changes they broadcast.
inline constexpr ClassID kBatchControlTaskBoss{0x43A01};
inline constexpr ClassID kVellacordStartupServiceBoss{0x43A02};
inline constexpr ClassID kVellacordErrorStringBoss{0x43A03};
inline constexpr ClassID kVellacordSaveAsResponderBoss{0x43A04};
inline constexpr ClassID kVellacordStartupCmdBoss{0x43A07};
inline constexpr ClassID kSetPrefsCmdBoss{0x43A09};
inline constexpr ClassID kSetDDSetCmdBoss{0x43A0A};
inline constexpr ClassID kSetItemTagCmdBoss{0x43A0B};
inline constexpr ClassID kSetDDTupleCmdBoss{0x43A0C};
inline constexpr ClassID kSetLinkMarkerPrefsCmdBoss{0x43A0D};
inline constexpr ClassID kLinkTagTextAttrBoss{0x43A0F};   // character attribute that marks linked text
inline constexpr ClassID kTagFrameAdornmentBoss{0x43A11};  // the link marker adornment of linked frames
inline constexpr ClassID kLinkTagCellAttrBoss{0x43A12};   // table-cell attribute that links a cell
// The script providers' bosses (each numbered as its provider's implementation).
inline constexpr ClassID kVellacordScriptProviderBoss{0x43A28};
inline constexpr ClassID kVellacordPrefsScriptProviderBoss{0x43A29};
inline constexpr ClassID kLinkTAScriptProviderBoss{0x43A50};
inline constexpr ClassID kDataLinkScriptProviderBoss{0x43A51};
// The global text adornment of link markers (numbered as its implementation).
inline constexpr ClassID kDataLinkGlobalTextAdornmentBoss{0x43A26};

// Interfaces.
inline constexpr PMIID kCatalogUpdatePrefsIID{0x43A00};   // ICatalogUpdatePreferences on the session workspace
inline constexpr PMIID kDDFileNameIID{0x43A01};           // IStringData on a document's workspace: its DD set
inline constexpr PMIID kTagDataIID{0x43A03};              // ITagData
inline constexpr PMIID kDDTupleDataIID{0x43A04};          // IDDTupleData on the session workspace
inline constexpr PMIID kLinkMarkerPrefsIID{0x43A06};      // ILinkMarkerPrefs on the session workspace
inline constexpr PMIID kDocListObserverIID{0x43A0A};      // the document-list observer on the application
inline constexpr PMIID kSessionPrefsObserverIID{0x43A0E}; // the session-preferences observer on the workspace
inline constexpr PMIID kVellacordFacadeIID{0x43A0C};      // IVellacordFacade on the utils boss
inline constexpr PMIID kVellacordSuiteIID{0x43A0B};       // IVellacordSuite: the abstract and concrete selection suites
inline constexpr PMIID kVellacordSuiteDataIID{0x43A09};   // the text suite's entry in a round's list of changed suites

// Protocols of the plug-in's changes.
inline constexpr PMIID kCatalogPrefsProtocol{0x43A00};    // the session preferences changed
inline constexpr PMIID kDDFileNameProtocol{0x43A01};      // a document's DD set changed
inline constexpr PMIID kTagDataProtocol{0x43A03};         // link tags of page items changed
inline constexpr PMIID kDDTupleProtocol{0x43A04};         // the session's DD tuple changed
inline constexpr PMIID kLinkMarkerPrefsProtocol{0x43A06}; // the link-marker preferences changed
inline constexpr PMIID kDataSourceProtocol{0x43A05};      // a data source was opened or closed

// Changes broadcast by the facade (no command class behind them).
inline constexpr ClassID kDataSourceChange{0x43A16};  // on the session workspace, after each open and close
inline constexpr ClassID kFacadeLogChange{0x43A00};   // on the session, with each entry of a facade log

// Implementations.
inline constexpr ImplementationID kVellacordFacadeImpl{0x43A00};
inline constexpr ImplementationID kBatchControlTaskImpl{0x43A02};
inline constexpr ImplementationID kVellacordStartupServiceImpl{0x43A05};
inline constexpr ImplementationID kPrefsDataImpl{0x43A06};
inline constexpr ImplementationID kPersistPrefsDataImpl{0x43A07};
inline constexpr ImplementationID kSetPrefsCmdImpl{0x43A08};
inline constexpr ImplementationID kDDTupleDataImpl{0x43A09};
inline constexpr ImplementationID kPersistDDTupleDataImpl{0x43A0A};
inline constexpr ImplementationID kSetDDTupleCmdImpl{0x43A0B};
inline constexpr ImplementationID kSetDDSetCmdImpl{0x43A0C};
inline constexpr ImplementationID kSetLinkMarkerPrefsCmdImpl{0x43A0D};
inline constexpr ImplementationID kErrorStringServiceImpl{0x43A0F};
inline constexpr ImplementationID kPersistStringDataImpl{0x43A10};
inline constexpr ImplementationID kVellacordStartupCommandImpl{0x43A11};
inline constexpr ImplementationID kPersistLinkTagDataImpl{0x43A16};
inline constexpr ImplementationID kSessionPrefsObserverImpl{0x43A17};
inline constexpr ImplementationID kVellacordDocListObserverImpl{0x43A25};
inline constexpr ImplementationID kLinkTagDataImpl{0x43A2A};
inline constexpr ImplementationID kSetItemTagCmdImpl{0x43A2F};
inline constexpr ImplementationID kPersistLinkMarkerPrefsImpl{0x43A30};
inline constexpr ImplementationID kLinkMarkerPrefsImpl{0x43A32};
inline constexpr ImplementationID kVellacordSaveAsDocSignalResponderImpl{0x43A49};
inline constexpr ImplementationID kVellacordScriptProviderImpl{0x43A28};
inline constexpr ImplementationID kVellacordPrefsScriptProviderImpl{0x43A29};
inline constexpr ImplementationID kLinkTAScriptProviderImpl{0x43A50};
inline constexpr ImplementationID kDataLinkScriptProviderImpl{0x43A51};
// The selection suites and their selection extensions.
inline constexpr ImplementationID kVellacordSuiteASBImpl{0x43A44};
inline constexpr ImplementationID kVellacordSuiteTextCSBImpl{0x43A45};
inline constexpr ImplementationID kVellacordSuiteLayoutCSBImpl{0x43A46};
inline constexpr ImplementationID kVellacordSuiteTableCSBImpl{0x43A47};
inline constexpr ImplementationID kVellacordTextSelectionExtImpl{0x43A4A};
inline constexpr ImplementationID kVellacordLayoutSelectionExtImpl{0x43A4B};
inline constexpr ImplementationID kVellacordTableSelectionExtImpl{0x43A4C};

// Link markers.
inline constexpr ImplementationID kDataLinkGlobalTextAdornmentImpl{0x43A26};
inline constexpr ImplementationID kTagTextAdornmentImpl{0x43A2D};
inline constexpr ImplementationID kTagFrameAdornmentImpl{0x43A2E};

// Link tags in tagged text, their reports and the paste fix-up.
inline constexpr ImplementationID kLinkTextPostProcessImpl{0x43A0E};
inline constexpr ImplementationID kLinkTagTableAttrReportImpl{0x43A27};
inline constexpr ImplementationID kTextAttrTagReportImpl{0x43A2B};
inline constexpr ImplementationID kLinkTagImportExportImpl{0x43A2C};
inline constexpr ImplementationID kCellLinkTagImportExportImpl{0x43A48};
inline constexpr ClassID kLinkTextPostProcessBoss{0x43AF0};
inline constexpr ImplementationID kLinkTextPostProcessProviderImpl{0x43AF0};

// Error codes.
inline constexpr ErrorCode kLogTopMessageError{0x43A00};  // a log text waits with the error-string service
inline constexpr ErrorCode kOdbcLoginNeededError{0x43A01};
// Script errors: what a script addressed or gave that the providers refuse.
inline constexpr ErrorCode kScriptNotLinkableError{0x43A0B};       // the object cannot hold what was asked
inline constexpr ErrorCode kScriptLinkKeySourceError{0x43A0C};     // item 3 (key source) is not an integer
inline constexpr ErrorCode kScriptLinkPlacementTypeError{0x43A0D}; // item 5 (placement) is not an integer
inline constexpr ErrorCode kScriptLinkNameError{0x43A0E};          // item 0 is not a string
inline constexpr ErrorCode kScriptLinkKeyMissingError{0x43A0F};    // items 0 and 1 needed; an empty key
inline constexpr ErrorCode kScriptLinkKeyEmptyError{0x43A10};      // an empty key with no key source
inline constexpr ErrorCode kScriptLinkNoCurrentDDError{0x43A11};   // "Dflt" name without a current descriptor
inline constexpr ErrorCode kScriptLinkFieldError{0x43A12};         // item 2 missing, empty or not a string
inline constexpr ErrorCode kScriptLinkSubfieldError{0x43A13};      // item 4 is not an integer
inline constexpr ErrorCode kScriptLinkPriceStyleError{0x43A14};    // item 6 is not a string
inline constexpr ErrorCode kScriptLinkPriceFlagError{0x43A15};     // item 7 is not a boolean
inline constexpr ErrorCode kScriptLinkTaggedFlagError{0x43A16};    // item 8 is not a boolean
inline constexpr ErrorCode kScriptLinkTagOptionError{0x43A17};     // item 9 is not a boolean
inline constexpr ErrorCode kScriptLinkActiveError{0x43A18};        // item 10 is not a boolean

// Resources.
inline constexpr int32_t kVellacordErrorStringTable = 20020;

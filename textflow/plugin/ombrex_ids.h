// IDs of the text-flow plug-in: the plug-in, its classes, interfaces, protocols,
// implementations and error codes.
//
// The plug-in owns the prefix 0xA6700; each kind of ID is its own name space, so one number
// may name a class, an interface and an implementation at once.
#pragma once

#include "host/core/ids.h"

inline constexpr PluginID kOmbrexPluginID{0xA6702};

// Interfaces, and the protocols the plug-in's changes are broadcast on.
inline constexpr PMIID kAutoFlowPrefsIID{0xA6714};      // IAutoFlowPrefsData on session and document workspaces
inline constexpr PMIID kOmbrexSuiteIID{0xA6715};        // IOmbrexSuite on the selection bosses
inline constexpr PMIID kTextThreadDataIID{0xA6716};     // ITextThreadData on threads and their commands
inline constexpr PMIID kTextThreadListIID{0xA6717};     // ITextThreadList on a document's workspace
inline constexpr PMIID kTextThreadManagerIID{0xA6718};  // ITextThreadManager on a document
inline constexpr PMIID kThreadUIDIID{0xA6719};          // IUIDData on a frame list (a story): its thread
inline constexpr PMIID kThreadOrphanIID{0xA671B};       // IBoolData on a frame list (a story): its orphan flag

// Classes (bosses). A command's class is also the change it announces.
inline constexpr ClassID kSetAutoFlowPrefsCmdBoss{0xA671B};
inline constexpr ClassID kTextThreadBoss{0xA671C};
inline constexpr ClassID kNewTextThreadCmdBoss{0xA671D};
inline constexpr ClassID kSetTextThreadCmdBoss{0xA671F};
inline constexpr ClassID kDeleteTextThreadCmdBoss{0xA6720};
inline constexpr ClassID kSetTextThreadUIDCmdBoss{0xA6721};
inline constexpr ClassID kSetThreadOrphanCmdBoss{0xA6727};
inline constexpr ClassID kOmbrexScriptProviderBoss{0xA6754};
inline constexpr ClassID kOmbrexPrefsScriptProviderBoss{0xA6755};

// Implementations.
inline constexpr ImplementationID kAutoFlowPrefsDataImpl{0xA6734};
inline constexpr ImplementationID kPersistAutoFlowPrefsDataImpl{0xA6735};
inline constexpr ImplementationID kSetAutoFlowPrefsCmdImpl{0xA6736};
inline constexpr ImplementationID kPersistTextThreadDataImpl{0xA6737};
inline constexpr ImplementationID kPersistTextThreadListImpl{0xA6738};
inline constexpr ImplementationID kTextThreadManagerImpl{0xA6739};
inline constexpr ImplementationID kNewTextThreadCmdImpl{0xA673A};
inline constexpr ImplementationID kSetTextThreadCmdImpl{0xA673C};
inline constexpr ImplementationID kDeleteTextThreadCmdImpl{0xA673D};
inline constexpr ImplementationID kSetTextThreadUIDCmdImpl{0xA673E};
inline constexpr ImplementationID kPersistUIDRefDataImpl{0xA6744};
inline constexpr ImplementationID kPersistBoolDataImpl{0xA6745};
inline constexpr ImplementationID kSetThreadOrphanCmdImpl{0xA6746};
inline constexpr ImplementationID kTextThreadDataImpl{0xA6748};
inline constexpr ImplementationID kOmbrexScriptProviderImpl{0xA6754};
inline constexpr ImplementationID kOmbrexPrefsScriptProviderImpl{0xA6755};
// The selection suite: abstract, and over the layout and the text selection.
inline constexpr ImplementationID kOmbrexSuiteASBImpl{0xA674D};
inline constexpr ImplementationID kOmbrexSuiteLayoutCSBImpl{0xA674E};
inline constexpr ImplementationID kOmbrexSuiteTextCSBImpl{0xA674F};

// Script error codes.
inline constexpr ErrorCode kThreadScriptObjectError{0xA6780};    // 'crel' found no script object of its thread
inline constexpr ErrorCode kThreadNotDeletableError{0xA6781};    // 'delo' on a thread
inline constexpr ErrorCode kNotAThreadError{0xA6782};            // no thread data where a thread is needed
inline constexpr ErrorCode kThreadStoryError{0xA6783};           // no story, or one that may not join a thread
inline constexpr ErrorCode kAutoFlowPrefsError{0xA6784};         // no preferences, or neither read nor write
inline constexpr ErrorCode kAutoFlowModeError{0xA6785};          // an autoflow mode outside the four

// Thread master frames on pages. OverrideMasterFrameCmd's boss carries the host's override
// data, the hint frame list (IUIDData) and, under kOverridePageUIDIID, the page of the flowing
// story's last frame.
inline constexpr ClassID kOverrideMasterFrameCmdBoss{0xA6725};
inline constexpr ClassID kSendBehindCmdBoss{0xA672C};
inline constexpr PMIID kOverridePageUIDIID{0xA671C};  // IUIDData on OverrideMasterFrameCmd
inline constexpr ImplementationID kSendBehindCmdImpl{0xA673F};
inline constexpr ImplementationID kOverrideMasterFrameCmdImpl{0xA6742};

// The autoflow observer, its empty command and the document watch.
inline constexpr PMIID kDocThreadObserverIID{0xA671A};         // DocThreadObserver on a document
inline constexpr ClassID kNullCmdBoss{0xA6728};
inline constexpr ImplementationID kOmbrexDocWatchResponderImpl{0xA6732};
inline constexpr ImplementationID kDocThreadObserverImpl{0xA6733};
inline constexpr ImplementationID kSmartReflowServiceImpl{0xA673B};
inline constexpr ImplementationID kOmbrexDocWatchServiceProviderImpl{0xA6747};
inline constexpr ImplementationID kNullCmdImpl{0xA6749};
inline constexpr ImplementationID kOmbrexErrorStringServiceImpl{0xA6756};
inline constexpr ClassID kOmbrexDocWatchBoss{0xA6732};
inline constexpr ClassID kSmartReflowServiceBoss{0xA673B};
inline constexpr ClassID kOmbrexErrorStringBoss{0xA6756};

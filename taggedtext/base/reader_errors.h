// The tagged-text readers' error numbers and their texts.
//
// A reader's error n names entry n of the core plug-in's reader-error string list (29610,
// Windows-1252, entry 1 first); numbers without an entry (51 and 52) have no text.
#pragma once

#include <cstdint>

#include "framework/text/ustring.h"

inline constexpr int32_t kTagReaderErrorList = 29610;

enum TagReaderError : int32_t {
    kTagErrNone = 0,
    kTagErrMalformedTag = 1,
    kTagErrNoSuchTag = 2,
    kTagErrNoSuchFont = 3,
    kTagErrMissingFont = 4,
    kTagErrNoSuchColor = 5,
    kTagErrNoSuchStyle = 6,
    kTagErrNoSuchHJ = 7,
    kTagErrNoSuchFrame = 8,
    kTagErrMalformedNumber = 9,
    kTagErrValueOutOfRange = 10,
    kTagErrTooManyTabs = 11,
    kTagErrUnexpectedEndOfInput = 12,
    kTagErrUnexpectedEndOfLine = 13,
    kTagErrFrameNesting = 14,
    kTagErrTranslationMemory = 15,
    kTagErrTranslationFileNotFound = 16,
    kTagErrTranslationSourceTooLong = 17,
    kTagErrTranslationTargetTooLong = 18,
    kTagErrNoSuchMasterPage = 19,
    kTagErrMalformedDefinitionPrefix = 20,
    kTagErrNoSuchBasedOnStyle = 21,
    kTagErrMalformedTabAlignment = 22,
    kTagErrMalformedTabLeader = 23,
    kTagErrNoSuchLineStyle = 24,
    kTagErrTooManyAttributePops = 25,
    kTagErrAttributeStackMemory = 26,
    kTagErrNoSuchOperator = 27,
    kTagErrInternal = 28,
    kTagErrNoSuchNextStyle = 29,
    kTagErrNoDefaultValue = 30,
    kTagErrNestedMacro = 31,
    kTagErrNoSuchMacro = 32,
    kTagErrMacroBodyTooLong = 33,
    kTagErrMacroMemory = 34,
    kTagErrMalformedMacroArgument = 35,
    kTagErrMacroExpansionTooLong = 36,
    kTagErrNumberTooLong = 37,
    kTagErrStringTooLong = 38,
    kTagErrListElementTooLong = 39,
    kTagErrSubListElementTooLong = 40,
    kTagErrStyleNameTooLong = 41,
    kTagErrMacroNameTooLong = 42,
    kTagErrHiddenTextMismatch = 43,
    kTagErrLayerSetMemory = 44,
    kTagErrParagraphElementInCharacterStyle = 45,
    kTagErrCharacterValueOutOfRange = 46,
    kTagErrNoSuchLanguage = 47,
    kTagErrNoSuchComposer = 48,
    kTagErrNoSuchKerningMethod = 49,
    kTagErrNoScannerMemory = 50,
};

// The text of reader error n from the plug-in's list (read through the framework's string-list
// source, which the plug-in sets when it loads); empty for a number without an entry.
ustring GetTagReaderErrorText(int32_t error);

// Languages: ILanguage, the language lists of the session and document workspaces
// (ILanguageList), and the command that copies a language into a workspace.
//
// A language (kLanguageBoss) holds its name, a string key equal to its English name, and its
// four quote characters. At host start the session's list holds, in this order, "Danish",
// "Dutch", "French", "German: Old Rules", "German: 1996 Reform", "English: UK", "Italian",
// "Norwegian: Bokmal", "Spanish", "Swedish", "German: Swiss", "English: USA", "Finnish" and
// "Greek"; a new document's list holds "English: USA". The German languages quote with
// U+201A U+2018 U+201E U+201C, French with U+2039 U+203A U+00AB U+00BB, the others with
// U+2018 U+2019 U+201C U+201D.
//
// The add-language command (kAddLanguageCmdBoss, undoable): its ILanguage data (filled by
// op 11 from any language) is copied into the workspace of its first item's database as a new
// language at the end of the list, which becomes its only item. A list that already holds a
// language of that name (units as stored) gets none and the listed one is the item. Without
// items or a language list the command fails (kFailure).
//
// Operation numbers ("op N") count the interface's virtual slots from IPMUnknown's three;
// members without a number are the stand-in's own and come after them.
#pragma once

#include <cstdint>

#include "host/core/host_ids.h"
#include "host/core/object_model.h"
#include "host/core/pm_string.h"
#include "host/core/uid.h"

// Stream of the persistent one: name, then single open, single close, double open and double
// close quote (16 bits each).
class ILanguage : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ILANGUAGE;
    // op 3: the name, a translatable string key.
    virtual PMString GetLanguageName() const = 0;
    // op 11: takes the name and quote characters of another language.
    virtual void CopyFrom(const ILanguage* other) = 0;
    // op 13: the quote characters; each out may be null.
    virtual void GetQuoteCharacters(char16_t* singleOpen, char16_t* singleClose, char16_t* doubleOpen,
                                    char16_t* doubleClose) const = 0;

    // quotes: single open, single close, double open, double close.
    virtual void Set(const PMString& name, const char16_t (&quotes)[4]) = 0;
};

// Stream of the persistent one: count and the language UIDs.
class ILanguageList : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ILANGUAGELIST;
    // op 3.
    virtual int32_t GetLanguageCount() const = 0;
    // op 4: the language at an index (of the list's database); kInvalidUID out of range.
    virtual UID GetNthLanguageUID(int32_t index) const = 0;

    virtual void AddLanguage(UID language) = 0;
};

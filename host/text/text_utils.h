// The text utilities on the utils boss: special characters of fonts (ITextUtils) and the
// spans of text objects own (IOwnedTextUtils, with the span objects it hands out).
//
// Special characters: a face of the font catalogue may list private-use units it draws as
// other characters (its `special` lines). ITextUtils op 23 codes such a unit of a font as a
// 16-bit code (0 when the font lists none for it) and op 22 gives the unit a code stands for.
// The catalogue is reached through SetSpecialCharacterLookup (text_setup.cpp sets it: the
// `special` lines of the face); without one a minimal table serves every font: U+F0B7 stands for U+2022 and U+F06C for U+25CF.
//
// Operation numbers ("op N") count the interface's virtual slots from IPMUnknown's three.
#pragma once

#include <cstdint>
#include <vector>

#include "host/core/host_ids.h"
#include "host/core/object_model.h"
#include "host/core/uid.h"
#include "host/text/text_model.h"
#include "host/core/unicode_class.h"

class ITextUtils : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTUTILS;
    // op 22: the unit a code of op 23 stands for; 0 for any other code. flags is reserved (0).
    virtual char16_t GetSpecialCharacterUnit(int16_t code, int32_t flags) const = 0;
    // op 23: the code of a private-use unit the font lists (0 and false when it lists none).
    // mask is reserved (0xFF).
    virtual bool CodeSpecialCharacter(int16_t* code, UTF32TextChar unit, const IPMUnknown* font, int32_t mask) const = 0;
};

// What the text utility asks the font catalogue: the unit a font's private-use unit stands
// for, 0 when the font lists none for it. Null goes back to the minimal table; returns the
// lookup it replaces (host/text sets the catalogue's when it loads).
using SpecialCharacterLookup = char16_t (*)(const IPMUnknown* font, UTF32TextChar privateUnit);
SpecialCharacterLookup SetSpecialCharacterLookup(SpecialCharacterLookup lookup);

// A span of text an object owns, as the utility hands it out (kOwnedTextSpanBoss, made on
// request outside any database: a copy of the story's span when it was asked for).
class IOwnedTextSpan : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IOWNEDTEXTSPAN;
    virtual UIDRef GetOwnerRef() const = 0;   // op 4: the object that owns the text
    virtual TextIndex GetStart() const = 0;   // op 9
    virtual int32_t GetLength() const = 0;    // op 12
    // op 13: the start and length when the object was made (a text range made before an
    // edit keeps them while ops 9 and 12 read the span as it is now).
    virtual void GetHostRange(TextIndex* start, int32_t* oldLength) const = 0;

    virtual void Set(IDataBase* db, const OwnedTextSpanData& span) = 0;
    virtual OwnedTextSpanData GetData() const = 0;
};

class IOwnedTextSpanFlag : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IOWNEDTEXTSPANFLAG;
    virtual bool GetFlag() const = 0;  // op 4
};

class IOwnedTextUtils : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IOWNEDTEXTUTILS;
    // op 3: the spans of a story that overlap [start, end) (an empty one: that start in it),
    // in the story's order.
    virtual void CollectSpans(const ITextModel* model, TextIndex start, TextIndex end,
                              std::vector<InterfacePtr<IOwnedTextSpan>>* out) const = 0;
    // op 4: the first span that holds an index, with a reference; null when none.
    virtual IOwnedTextSpan* QuerySpanAt(const ITextModel* model, TextIndex at) const = 0;
};

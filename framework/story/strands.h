// Strand functions: a style, a list of overrides or one attribute applied to a range of a host
// text model, and the runs of an attribute found around an index.
//
// Starts and lengths are host indexes. Each function compares before it changes, so a range
// that already holds what is wanted gets no command. A command that fails has the host's
// global error code cleared at once (no alert follows, and later commands are not refused);
// the function goes on with its other steps and answers false. Host main thread only.
#pragma once

#include <cstdint>

#include "host/core/ids.h"
#include "host/core/uid.h"
#include "host/text/text_attributes.h"

class IAttributeStrand;
class IPMUnknown;
class ITextModel;

// Gives [start, start + length) of the strand the style, unless one run already holds it over
// the whole range. False when no command could be made or it failed.
[[nodiscard]] bool ApplyStyleToText(int32_t start, int32_t length, UID style, ITextModel* model,
                                    const ClassID& strandClass);

// Makes the range's overrides on the strand equal the list: classes the list does not name
// are cleared run by run, and the list is applied over the whole range when any run's values
// differ from it. No list (or an empty one) clears every override. Every step runs; false when
// a command could not be made or failed.
[[nodiscard]] bool ApplyOverridesToText(int32_t start, int32_t length, const AttributeBossList* list,
                                        ITextModel* model, const ClassID& strandClass);

// A holds a class that B lacks (both lists sorted by class).
bool HasClassOutside(const AttributeBossList& a, const AttributeBossList& b);

// Applies one attribute object over the range through the text attribute utility. The
// object's reference is adopted and released in every case.
[[nodiscard]] bool ApplyAttributeListToText(ITextModel* model, const ClassID& strandClass, int32_t start,
                                            int32_t length, IPMUnknown* adoptedAttribute);

// Clears the overrides of one attribute class over the range; false when no attribute of the
// class can be made or the command failed.
[[nodiscard]] bool ApplyTextAttributeOfClass(ITextModel* model, const ClassID& strandClass, int32_t start,
                                             int32_t length, ClassID attributeClass);

// The attribute of the class (queried for iid, with a reference) of the run at an index of a
// strand, with the run's start and whole length; null when the run has none.
IPMUnknown* QueryAttributeAtIndex(const IAttributeStrand* strand, ClassID attributeClass, PMIID iid,
                                  int32_t hostIndex, int32_t* runStart, int32_t* runLength);

// Widens a run of an attribute over the neighbouring runs with an equal one, backwards no
// further than lo and forwards no further than hi.
void ExtendAttributeRun(const IAttributeStrand* strand, ClassID attributeClass, PMIID iid, const IPMUnknown* found,
                        int32_t* runStart, int32_t* runLength, int32_t lo, int32_t hi, IDataBase* db);

// The first run of [start, end) of the character strand that carries the attribute, widened
// over equal neighbours (backwards to the thread start when found at start itself, else no
// further than where it was found; forwards to the thread's final return). Null when none.
IPMUnknown* FindAttributeRun(ITextModel* model, ClassID attributeClass, PMIID iid, int32_t start, int32_t end,
                             int32_t* runStart, int32_t* runLength);

// The host's script utilities on the utils boss: the script utilities (30485), the script error
// utility (30476), the page items of a script object (11319) and the text attributes of a text
// object (ITextAttrScriptUtility, the host's TextAttrScriptUtility).
#pragma once

#include "host/core/host_ids.h"
#include "host/core/object_model.h"
#include "host/core/uid.h"
#include "host/script/script_data.h"
#include "host/script/script_request.h"

class IDocument;

// Turns IScriptUtils op 10 on or off for the documents made meanwhile (off at start).
void SetLeaveNewDocumentsAlone(bool leave);

class IScriptUtils : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ISCRIPTUTILS;
    // op 10: plug-ins are to leave the document being made as the host made it, without
    // their own additions (the stand-in: while SetLeaveNewDocumentsAlone holds it on).
    virtual bool LeavesNewDocumentAlone() const = 0;
    // op 11: the request's context asks that what exists be kept: a set that would replace an
    // object's assignment, or clear it with an empty value, leaves it (the stand-in: the
    // context flag kScriptContextKeepExisting).
    virtual bool KeepsWhatExists(const ScriptRequest* request) const = 0;
    // op 14: the request's context leaves a get's value empty where it would answer false or
    // nothing (the stand-in: the context flag kScriptContextLeaveEmpty).
    virtual bool LeavesEmptyValues(const ScriptRequest* request) const = 0;
    // op 18: the interface iid of the preferences a preferences object addresses: the session
    // workspace for the application's object, the document workspace for a document's; null
    // for any other object or when the workspace lacks iid. Reference added.
    virtual IPMUnknown* QueryPreferences(const ScriptObject& prefs, ScriptRequest* request, PMIID iid) const = 0;
    // op 19: the document a script object belongs to; null for the application and its
    // preferences, and for an object of no open document. Reference added.
    virtual IDocument* QueryDocument(const ScriptObject& object) const = 0;
};

// Each operation sets the request's error code and a text that names the property, parameter
// or list item, and returns the code.
class IScriptErrorUtils : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ISCRIPTERRORUTILS;
    // op 1: a set's value of the property is missing (kScriptMissingValueError) or of the
    // wrong type (kScriptWrongTypeError): the error for the request's value under id.
    virtual ErrorCode SetValueError(ScriptRequest* request, ScriptID id) const = 0;
    // op 3: the request lacks a value (kScriptMissingValueError).
    virtual ErrorCode SetMissingValueError(ScriptRequest* request, ScriptID id) const = 0;
    // op 4: a value of the wrong type (error, kScriptWrongTypeError as a rule).
    virtual ErrorCode SetWrongTypeError(ScriptRequest* request, ScriptID id, ErrorCode error) const = 0;
    // op 5: a value out of its range or unknown (kScriptInvalidValueError); item is the index of
    // the list item that holds it, or -1 for the whole value.
    virtual ErrorCode SetInvalidValueError(ScriptRequest* request, ScriptID id, int32_t item) const = 0;
};

class IPageItemScriptUtils : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IPAGEITEMSCRIPTUTILS;
    // The page items a page-item object stands for, appended to items (of the object's
    // database): a spread's or a page's items, a group's members (each in its own right; a
    // nested group with its members after it), or the item itself. kScriptObjectNotFoundError
    // for an object that is none of these.
    [[nodiscard]] virtual ErrorCode CollectPageItems(const ScriptObject& object, UIDList* items) const = 0;
};

// Character attributes of a text object's range: what the range holds of one attribute class,
// and attributes gathered one by one and applied over a range as one undoable command.
class ITextAttrScriptUtility : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTATTRSCRIPTUTILITY;
    // The attribute of a class that the range's overrides hold: kSuccess with the attribute
    // (reference added) when every part of the range holds the same one, or with null when no
    // part holds one; kScriptNoSingleValueError (513) when the parts differ. An empty range
    // reports the run before it (the first run at the story's start).
    [[nodiscard]] virtual ErrorCode GetAttributeReport(const ScriptObject& text, ClassID attribute,
                                                       IPMUnknown** found) const = 0;
    // Adds an attribute to those the next ApplyScriptCmd applies (replacing one of its class).
    virtual void AddAttribute(const IPMUnknown* attribute) = 0;
    // Applies the attributes added since the last apply to every run of the range, as one
    // undoable command, and forgets them; an empty range changes nothing. The command's result.
    [[nodiscard]] virtual ErrorCode ApplyScriptCmd(const ScriptObject& text) = 0;
};

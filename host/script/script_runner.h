// The script runner: a file of script requests in JSON, run in order against one document.
//
// The file is one JSON array; each element is one request:
//
//   {"target": T, "get": "zvdl"}                       a property's value
//   {"target": T, "set": "zvcv", "value": V}           a property set
//   {"target": T or [T, ...], "call": "UofF", "params": {"PLds": V, ...}}   a method call
//   {"save": true}                                      saves the document
//
// Targets T: "application", "document", {"item": UID | {"name": TEXT} | {"label": TEXT}},
// {"text": {"story": UID, "start": A, "end": B}}, {"cells": {"table": UID, "area": [T, L, B, R]}}
// (rows T..B-1, columns L..R-1), {"prefs": "Zvpf"} (the application's preferences object) and
// {"prefs": "Zvpf", "of": "document"} (the document's), {"object": {"class": "zoth", "uid": UID}}
// (an object of a plug-in's class in the document). Values V: true and false, integers (as
// 32-bit integers), other numbers (doubles), strings, arrays (lists), {"i16": N}, {"enum": "nada"},
// {"file": PATH}, {"empty": true}, and objects of the document: {"item": UID} and
// {"object": {"class": "zoth", "uid": UID}}. Script IDs are four printable ASCII characters.
//
// A file that is not such JSON is refused whole, with the byte offset where the reader stood
// when it found the fault, and nothing runs (status 2). Otherwise the requests run in order
// and each prints "[i] ok <value>" (i counts from 0; the value in the same JSON forms, null
// for none, an array when a call returned several) or "[i] error 0x<code> <text>"; the first
// failure stops the run, so nothing after it runs or is saved (status 1).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/ids.h"
#include "host/script/script_data.h"

class IDataBase;

struct ScriptRunOutcome {
    int status = 0;                  // 0 every request succeeded, 1 one failed, 2 bad input
    std::vector<std::string> lines;  // one per request run, or the input error
};

// Saves the document for a "save" request.
using ScriptSaveFunction = std::function<ErrorCode(IDataBase* document)>;

struct ScriptInputError {
    std::size_t offset = 0;
    std::string reason;
};

class ScriptRunner {
public:
    ScriptRunner();
    ~ScriptRunner();
    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    // Reads a request file; false, with where and why, for input that is not a request file.
    [[nodiscard]] bool Parse(std::string_view json, ScriptInputError* error);
    std::size_t RequestCount() const;
    // Runs the requests read against the document (the application's objects need none).
    ScriptRunOutcome Run(IDataBase* document, const ScriptSaveFunction& save);

private:
    struct Requests;
    std::unique_ptr<Requests> requests_;
};

// Parse and Run at once; an input error is the one line "input error at byte N: REASON".
ScriptRunOutcome RunScriptRequests(std::string_view json, IDataBase* document, const ScriptSaveFunction& save);

// A script value in the runner's JSON forms.
std::string ScriptDataToJSON(const ScriptData& value);

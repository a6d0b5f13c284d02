// The script runner: the request file's reader (nlohmann's SAX parser over an iterator that
// counts the bytes read, so every fault has its offset), the requests it makes, and their run.
#include "host/script/script_runner.h"

#include <cinttypes>
#include <cstdio>
#include <iterator>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "host/core/error_utils.h"
#include "host/core/host_ids.h"
#include "host/core/pm_string.h"
#include "host/script/script_manager.h"
#include "host/script/script_request.h"

namespace {

// The deepest nesting of arrays and objects a request file may have; deeper input is refused
// before it can exhaust the stack of the reader's own recursion.
constexpr std::size_t kMaxDepth = 64;

// A char iterator that tells how far the parser has read.
class CountingIterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    // A default-constructed iterator points nowhere and counts nothing. The forward iterator
    // category requires that one can be made.
    CountingIterator() = default;
    CountingIterator(const char* at, std::size_t* read, const char* begin) : at_(at), read_(read), begin_(begin) {}
    reference operator*() const { return *at_; }
    CountingIterator& operator++() {
        ++at_;
        // Copies share the counter through read_, so the count survives the parser taking its
        // iterators by value. It is the distance from begin_ after the step, which is the number
        // of bytes consumed: after reading the first byte it is 1. The end iterator is built with
        // a null read_ and leaves the count alone.
        if (read_ != nullptr) *read_ = static_cast<std::size_t>(at_ - begin_);
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator before = *this;
        ++*this;
        return before;
    }
    // Position alone decides equality, so the counting iterator compares equal to the non-counting
    // end iterator once the input is used up.
    friend bool operator==(const CountingIterator& a, const CountingIterator& b) { return a.at_ == b.at_; }

private:
    const char* at_ = nullptr;
    std::size_t* read_ = nullptr;
    const char* begin_ = nullptr;
};

// The reader's tree: JSON values with the offset where each was read.
struct Node {
    // The parser reports negative whole numbers as integers and the rest as unsigned, so 5 arrives
    // as kUnsigned and -5 as kInteger. Code that wants a whole number has to accept both kinds.
    enum class Kind { kNull, kBool, kInteger, kUnsigned, kFloat, kString, kObject, kArray };
    Kind kind = Kind::kNull;
    bool boolean = false;
    int64_t integer = 0;
    uint64_t unsignedInteger = 0;
    double real = 0;
    std::string text;
    // An object's members: keys[i] names values[i]. (Two vectors, as a vector of pairs of an
    // incomplete type is not allowed.)
    std::vector<std::string> keys;
    // Stays the same length as keys, because TreeBuilder::Place appends to both together. Array
    // elements go to items instead.
    std::vector<Node> values;
    std::vector<Node> items;
    // Byte offset of the value's first character. For an object's member this is where the value
    // starts, not its key: in {"x":1} the member's offset is 5.
    std::size_t offset = 0;

    // Linear search; null means the key is absent. At most one member can match, since TreeBuilder
    // refuses duplicate keys. The pointer leads into this node's values and holds while that
    // vector is unchanged.
    const Node* Member(std::string_view key) const {
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (keys[i] == key) return &values[i];
        return nullptr;
    }
};

// Why the input was refused and the byte it concerns. The tree building and the step reading share
// this form, so Parse reports both in the same way.
struct Fault {
    std::size_t offset;
    std::string reason;
};

// Receives nlohmann's SAX events and builds the Node tree. A handler that returns false stops the
// parse, and the cause is then in fault_. Handlers that accept a token end by moving scanFrom_ up
// to the bytes read so far, and that is how the next token's start is found.
class TreeBuilder {
public:
    using json = nlohmann::json;
    TreeBuilder(std::string_view input, const std::size_t* read) : input_(input), read_(read) {}

    bool null() { return Add(Node{}); }
    bool boolean(bool value) {
        Node n;
        n.kind = Node::Kind::kBool;
        n.boolean = value;
        return Add(std::move(n));
    }
    bool number_integer(json::number_integer_t value) {
        Node n;
        n.kind = Node::Kind::kInteger;
        n.integer = value;
        return Add(std::move(n));
    }
    bool number_unsigned(json::number_unsigned_t value) {
        Node n;
        n.kind = Node::Kind::kUnsigned;
        n.unsignedInteger = value;
        return Add(std::move(n));
    }
    // Besides fractions and exponents, a whole number too large for 64 bits arrives here, so it
    // becomes a kFloat node and fails the integer checks of StepReader.
    bool number_float(json::number_float_t value, const std::string&) {
        Node n;
        n.kind = Node::Kind::kFloat;
        n.real = value;
        return Add(std::move(n));
    }
    bool string(std::string& value) {
        Node n;
        n.kind = Node::Kind::kString;
        // The SAX interface lets the handler move the string out of the parser's buffer, which
        // saves a copy.
        n.text = std::move(value);
        return Add(std::move(n));
    }
    // The SAX interface demands this handler, although JSON text has no notation for a binary
    // value.
    bool binary(json::binary_t&) { return Fail("binary values are not JSON"); }
    bool start_object(std::size_t) {
        Node n;
        n.kind = Node::Kind::kObject;
        return Open(std::move(n));
    }
    bool key(std::string& name) {
        // A key event comes only inside an object, so open_ is not empty here and its last entry
        // is that object.
        Node* object = open_.back();
        for (const std::string& member : object->keys)
            if (member == name) return Fail("the key \"" + name + "\" appears twice");
        // The key waits here until its value arrives and Place stores the two together. A nested
        // object may reuse the field, because the outer key was already stored when that object
        // was opened.
        pendingKey_ = std::move(name);
        scanFrom_ = *read_;
        return true;
    }
    bool end_object() {
        // The closed node stays where it is in the tree; popping it makes its parent the receiver
        // of the next value.
        open_.pop_back();
        scanFrom_ = *read_;
        return true;
    }
    bool start_array(std::size_t) {
        Node n;
        n.kind = Node::Kind::kArray;
        return Open(std::move(n));
    }
    bool end_array() {
        open_.pop_back();
        scanFrom_ = *read_;
        return true;
    }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) {
        // The parser counts the bytes it read, the offending one included; at the end of the
        // input the fault is where more was expected.
        const std::string reason = ReasonOf(ex.what());
        // At the end of the input there is no offending byte, so the offset is the input's size.
        // Elsewhere the parser's count is one past the byte: for [1,x] it stops at position 4,
        // which gives offset 3.
        const bool atEnd = reason.find("unexpected end of input") != std::string::npos;
        fault_ = Fault{atEnd ? input_.size() : position > 0 ? position - 1 : 0, reason};
        return false;
    }

    Node& Root() { return root_; }
    const std::optional<Fault>& GetFault() const { return fault_; }

private:
    static std::string ReasonOf(const std::string& what) {
        // "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error ...; REASON"
        const std::size_t colon = what.find(": ");
        // Drops the exception's tag and line and column, since the fault carries a byte offset. A
        // message without a colon and space is kept whole.
        return colon == std::string::npos ? what : what.substr(colon + 2);
    }
    // Where the token of the current event starts: past the white space and separators that
    // follow the previous event's token.
    std::size_t Here() const {
        // To see that a number has ended the parser reads one byte more, so scanFrom_ may already
        // be past a separator. In [1,2] the count after the 1 is 3, which is where the 2 starts.
        // With a space after the comma the loop steps over it to 4. The bound on at covers input
        // that ends in separators.
        std::size_t at = scanFrom_;
        while (at < input_.size() && (input_[at] == ' ' || input_[at] == '\t' || input_[at] == '\r' ||
                                      input_[at] == '\n' || input_[at] == ',' || input_[at] == ':'))
            ++at;
        return at;
    }
    bool Fail(std::string reason) {
        fault_ = Fault{Here(), std::move(reason)};
        return false;
    }
    Node* Place(Node&& n) {
        // Here must run before scanFrom_ moves on, so callers of Place update scanFrom_
        // afterwards. Otherwise the offset would point past the token.
        n.offset = Here();
        // Nothing is open only for the outermost value, since the parser refuses a second value
        // after it.
        if (open_.empty()) {
            root_ = std::move(n);
            return &root_;
        }
        Node* parent = open_.back();
        if (parent->kind == Node::Kind::kArray) {
            parent->items.push_back(std::move(n));
            return &parent->items.back();
        }
        // Key and value are appended as a pair to keep their indexes aligned. The pointer returned
        // may be kept in open_ while the child is open: siblings are appended, and the vector
        // perhaps reallocated, only after the child has closed.
        parent->keys.push_back(std::move(pendingKey_));
        parent->values.push_back(std::move(n));
        return &parent->values.back();
    }
    bool Add(Node&& n) {
        Place(std::move(n));
        scanFrom_ = *read_;
        return true;
    }
    bool Open(Node&& n) {
        // Checked before the node is placed, so 64 nested levels are accepted and the 65th opening
        // bracket is the fault. The limit also bounds the recursion of ReadValue and of the Node
        // destructor.
        if (open_.size() >= kMaxDepth) return Fail("nested deeper than " + std::to_string(kMaxDepth) + " levels");
        open_.push_back(Place(std::move(n)));
        scanFrom_ = *read_;
        return true;
    }

    std::string_view input_;
    const std::size_t* read_;
    std::size_t scanFrom_ = 0;
    Node root_;
    // The path from the root to the innermost open array or object, as pointers into root_. The
    // builder must not be copied or moved while parsing, or the pointers would still lead into the
    // old tree.
    std::vector<Node*> open_;
    std::string pendingKey_;
    std::optional<Fault> fault_;
};

enum class TargetKind { kApplication, kDocument, kItemUID, kItemName, kItemLabel, kText, kCells, kPrefs, kObject };

// A target as the request file spells it, before a document is known; Resolve turns it into a
// ScriptObject at run time. The kind decides which other fields count. The uid serves page items,
// stories, tables and plug-in objects alike, while start and end belong to kText and area to
// kCells.
struct TargetForm {
    TargetKind kind = TargetKind::kApplication;
    UID uid;
    PMString text;
    int32_t start = 0;
    int32_t end = 0;
    GridArea area;
    ScriptID prefs;  // the preferences object's class, or a plug-in object's
    bool ofDocument = false;
};

// One request, ready to run. A save step uses none of the other fields. A get or set has exactly
// one target and a call has one or more; value is filled for a set and params for a call.
struct Step {
    bool save = false;
    ScriptAccess access = ScriptAccess::kGet;
    ScriptID id;
    std::vector<TargetForm> targets;
    ScriptData value;
    std::vector<std::pair<ScriptID, ScriptData>> params;
};

// Turns the tree into steps; the first fault ends the reading.
class StepReader {
public:
    // An empty array is valid and gives no steps. After a fault, steps holds the requests read
    // before it, which Parse throws away.
    std::optional<Fault> Read(const Node& root, std::vector<Step>* steps) {
        if (root.kind != Node::Kind::kArray) return Fault{root.offset, "the requests must be a JSON array"};
        for (const Node& element : root.items) {
            Step step;
            // The readers below set fault_ through Fail before they return false, so the returned
            // optional holds a fault here. A new reader has to keep to that, or a refused request
            // would pass as a success.
            if (!ReadStep(element, &step)) return fault_;
            steps->push_back(std::move(step));
        }
        return std::nullopt;
    }

private:
    bool Fail(const Node& at, std::string reason) {
        fault_ = Fault{at.offset, std::move(reason)};
        return false;
    }

    // Reports the first key outside the list, so a misspelt key is an error rather than silently
    // ignored. The fault's offset is that of the key's value, as keys have no offset of their own.
    bool OnlyKeys(const Node& object, std::initializer_list<std::string_view> keys) {
        for (std::size_t i = 0; i < object.keys.size(); ++i) {
            bool known = false;
            for (std::string_view key : keys) known = known || object.keys[i] == key;
            if (!known) return Fail(object.values[i], "unknown key \"" + object.keys[i] + "\"");
        }
        return true;
    }

    bool ReadID(const Node& n, ScriptID* id) {
        if (n.kind != Node::Kind::kString || !ParseScriptID(n.text, id))
            return Fail(n, "a script ID must be a string of four printable ASCII characters");
        return true;
    }

    bool ReadInt32(const Node& n, int32_t* value) {
        if (n.kind == Node::Kind::kInteger && n.integer >= std::numeric_limits<int32_t>::min() &&
            n.integer <= std::numeric_limits<int32_t>::max()) {
            *value = static_cast<int32_t>(n.integer);
            return true;
        }
        // Non-negative numbers come this way: 2147483647 is accepted and 2147483648 refused. A
        // number written as 3.0 is a kFloat node and is refused as well, though its value is
        // whole.
        if (n.kind == Node::Kind::kUnsigned && n.unsignedInteger <= uint64_t{std::numeric_limits<int32_t>::max()}) {
            *value = static_cast<int32_t>(n.unsignedInteger);
            return true;
        }
        return Fail(n, "a 32-bit integer is expected");
    }

    bool ReadUID(const Node& n, UID* uid) {
        uint64_t value = 0;
        if (n.kind == Node::Kind::kUnsigned) value = n.unsignedInteger;
        else if (n.kind == Node::Kind::kInteger && n.integer >= 0) value = static_cast<uint64_t>(n.integer);
        else return Fail(n, "a UID must be a whole number from 0 to 4294967295");
        // The check comes before the cast to 32 bits, which would otherwise wrap: 4294967296 would
        // turn into UID 0.
        if (value > std::numeric_limits<uint32_t>::max()) return Fail(n, "a UID must be a whole number from 0 to 4294967295");
        *uid = UID(static_cast<uint32_t>(value));
        return true;
    }

    bool ReadString(const Node& n, PMString* text) {
        if (n.kind != Node::Kind::kString) return Fail(n, "a string is expected");
        *text = PMString(std::string_view(n.text));
        return true;
    }

    // The first of item, text, cells, prefs and object that is present picks the form, and
    // OnlyKeys then refuses the remaining keys. A target with both item and text is therefore
    // reported as having the unknown key text.
    bool ReadTarget(const Node& n, TargetForm* target) {
        if (n.kind == Node::Kind::kString) {
            if (n.text == "application") target->kind = TargetKind::kApplication;
            else if (n.text == "document") target->kind = TargetKind::kDocument;
            else return Fail(n, "a target string must be \"application\" or \"document\"");
            return true;
        }
        if (n.kind != Node::Kind::kObject) return Fail(n, "a target must be a string or an object");
        if (const Node* item = n.Member("item")) {
            if (!OnlyKeys(n, {"item"})) return false;
            // Anything but an object is taken as a UID, so a string given for item gets ReadUID's
            // message.
            if (item->kind != Node::Kind::kObject) {
                target->kind = TargetKind::kItemUID;
                return ReadUID(*item, &target->uid);
            }
            // Exactly one key is required, so name and label cannot be given together. The Fail
            // after both lookups is for a single key that is neither.
            if (item->keys.size() != 1) return Fail(*item, "an item is named by one of \"name\" and \"label\"");
            if (const Node* name = item->Member("name")) {
                target->kind = TargetKind::kItemName;
                return ReadString(*name, &target->text);
            }
            if (const Node* label = item->Member("label")) {
                target->kind = TargetKind::kItemLabel;
                return ReadString(*label, &target->text);
            }
            return Fail(*item, "an item is named by one of \"name\" and \"label\"");
        }
        if (const Node* text = n.Member("text")) {
            if (!OnlyKeys(n, {"text"})) return false;
            if (text->kind != Node::Kind::kObject) return Fail(*text, "a text target is an object");
            if (!OnlyKeys(*text, {"story", "start", "end"})) return false;
            const Node* story = text->Member("story");
            const Node* start = text->Member("start");
            const Node* end = text->Member("end");
            if (story == nullptr || start == nullptr || end == nullptr)
                return Fail(*text, "a text target needs \"story\", \"start\" and \"end\"");
            target->kind = TargetKind::kText;
            // The chain stops at the first field that fails, so the fault reported is that field's
            // and is not overwritten by a later one.
            return ReadUID(*story, &target->uid) && ReadInt32(*start, &target->start) && ReadInt32(*end, &target->end);
        }
        if (const Node* cells = n.Member("cells")) {
            if (!OnlyKeys(n, {"cells"})) return false;
            if (cells->kind != Node::Kind::kObject) return Fail(*cells, "a cells target is an object");
            if (!OnlyKeys(*cells, {"table", "area"})) return false;
            const Node* table = cells->Member("table");
            const Node* area = cells->Member("area");
            if (table == nullptr || area == nullptr) return Fail(*cells, "a cells target needs \"table\" and \"area\"");
            // The size is checked first because the four items are then read by index. Their order
            // is the one ObjectToJSON writes.
            if (area->kind != Node::Kind::kArray || area->items.size() != 4)
                return Fail(*area, "an area is [top, left, bottom, right]");
            target->kind = TargetKind::kCells;
            return ReadUID(*table, &target->uid) && ReadInt32(area->items[0], &target->area.top) &&
                   ReadInt32(area->items[1], &target->area.left) && ReadInt32(area->items[2], &target->area.bottom) &&
                   ReadInt32(area->items[3], &target->area.right);
        }
        if (const Node* prefs = n.Member("prefs")) {
            if (!OnlyKeys(n, {"prefs", "of"})) return false;
            target->kind = TargetKind::kPrefs;
            // Without "of" the preferences are the application's, as ofDocument starts out false.
            if (const Node* of = n.Member("of")) {
                if (of->kind != Node::Kind::kString || (of->text != "application" && of->text != "document"))
                    return Fail(*of, "\"of\" must be \"application\" or \"document\"");
                target->ofDocument = of->text == "document";
            }
            return ReadID(*prefs, &target->prefs);
        }
        if (const Node* object = n.Member("object")) {
            if (!OnlyKeys(n, {"object"})) return false;
            if (object->kind != Node::Kind::kObject) return Fail(*object, "an object target is an object");
            if (!OnlyKeys(*object, {"class", "uid"})) return false;
            const Node* cls = object->Member("class");
            const Node* uid = object->Member("uid");
            if (cls == nullptr || uid == nullptr) return Fail(*object, "an object target needs \"class\" and \"uid\"");
            target->kind = TargetKind::kObject;
            // The class goes into prefs, the field that preference targets use for theirs.
            return ReadID(*cls, &target->prefs) && ReadUID(*uid, &target->uid);
        }
        return Fail(n, "a target object needs one of \"item\", \"text\", \"cells\", \"prefs\" and \"object\"");
    }

    // Picks the script type from the JSON form: 3 becomes a 32-bit integer, 3.0 a double and an
    // array a list. Types with no JSON form of their own are written as an object with one key,
    // such as {"i16": 3}. Lists recurse, to a depth limited by kMaxDepth.
    bool ReadValue(const Node& n, ScriptData* value) {
        switch (n.kind) {
            case Node::Kind::kNull: return Fail(n, "null is no script value (use {\"empty\": true})");
            case Node::Kind::kBool: value->SetBoolean(n.boolean); return true;
            case Node::Kind::kInteger:
            case Node::Kind::kUnsigned: {
                int32_t number = 0;
                // A whole number that fits 64 bits but not 32, such as 5000000000, is refused here
                // rather than turned into a double.
                if (!ReadInt32(n, &number)) return false;
                value->SetInt32(number);
                return true;
            }
            case Node::Kind::kFloat: value->SetDouble(n.real); return true;
            case Node::Kind::kString: value->SetString(PMString(std::string_view(n.text)).View()); return true;
            case Node::Kind::kArray: {
                ScriptList items;
                for (const Node& item : n.items) {
                    ScriptData v;
                    if (!ReadValue(item, &v)) return false;
                    items.push_back(std::move(v));
                }
                value->SetList(std::move(items));
                return true;
            }
            case Node::Kind::kObject: break;
        }
        // Must come before the calls to front below, which need at least one member.
        if (n.keys.size() != 1)
            return Fail(n, "a value object has one key: \"i16\", \"enum\", \"file\" or \"empty\"");
        const std::string& key = n.keys.front();
        const Node& v = n.values.front();
        if (key == "i16") {
            int32_t number = 0;
            if (!ReadInt32(v, &number)) return false;
            // ReadInt32 has already limited the number to 32 bits; this narrows it further, so the
            // cast to int16_t loses nothing.
            if (number < std::numeric_limits<int16_t>::min() || number > std::numeric_limits<int16_t>::max())
                return Fail(v, "a 16-bit integer is from -32768 to 32767");
            value->SetInt16(static_cast<int16_t>(number));
            return true;
        }
        if (key == "enum") {
            ScriptID id;
            if (!ReadID(v, &id)) return false;
            value->SetEnumeration(id);
            return true;
        }
        if (key == "file") {
            PMString path;
            if (!ReadString(v, &path)) return false;
            value->SetFile(IDFile(path.View()));
            return true;
        }
        if (key == "object" || key == "item") {
            // An object of the document the requests run against, which the run fills in.
            UID uid;
            ScriptID cls = kScriptPageItemClass;
            if (key == "item") {
                if (!ReadUID(v, &uid)) return false;
                // The null db marks the object as not yet placed; InDocument looks for it when the
                // request runs. The same holds for plug-in objects below.
                value->SetObject(ScriptObject::PageItem(nullptr, uid));
                return true;
            }
            // This Fail replaces a fault that OnlyKeys has just set, so an unknown key is reported
            // as a wrong object form at the start of the object.
            if (v.kind != Node::Kind::kObject || !OnlyKeys(v, {"class", "uid"}) || v.Member("class") == nullptr ||
                v.Member("uid") == nullptr)
                return Fail(v, "an object value is {\"class\": ID, \"uid\": UID}");
            if (!ReadID(*v.Member("class"), &cls) || !ReadUID(*v.Member("uid"), &uid)) return false;
            value->SetObject(ScriptObject::PlugInObject(cls, nullptr, uid));
            return true;
        }
        if (key == "empty") {
            // Only true is accepted, so {"empty": false} is a fault rather than a second way to
            // write the same value.
            if (v.kind != Node::Kind::kBool || !v.boolean) return Fail(v, "\"empty\" must be true");
            value->SetEmpty();
            return true;
        }
        return Fail(v, "a value object has one key: \"i16\", \"enum\", \"file\", \"item\", \"object\" or \"empty\"");
    }

    bool ReadTargets(const Node& request, Step* step, bool many) {
        const Node* target = request.Member("target");
        if (target == nullptr) return Fail(request, "the request has no \"target\"");
        // A list of targets is read only where many is set, which is for calls. For a get or set
        // an array falls through to ReadTarget, which refuses it as neither a string nor an
        // object.
        if (many && target->kind == Node::Kind::kArray) {
            if (target->items.empty()) return Fail(*target, "the list of targets is empty");
            for (const Node& t : target->items) {
                TargetForm form;
                if (!ReadTarget(t, &form)) return false;
                step->targets.push_back(std::move(form));
            }
            return true;
        }
        TargetForm form;
        if (!ReadTarget(*target, &form)) return false;
        step->targets.push_back(std::move(form));
        return true;
    }

    // The keys are tried in the order save, get, set, call, and the first one found fixes which
    // others are allowed. A request with both get and set fails on the unknown key set.
    bool ReadStep(const Node& n, Step* step) {
        if (n.kind != Node::Kind::kObject) return Fail(n, "a request must be a JSON object");
        if (const Node* save = n.Member("save")) {
            if (!OnlyKeys(n, {"save"})) return false;
            if (save->kind != Node::Kind::kBool || !save->boolean) return Fail(*save, "\"save\" must be true");
            step->save = true;
            return true;
        }
        if (const Node* get = n.Member("get")) {
            if (!OnlyKeys(n, {"target", "get"})) return false;
            step->access = ScriptAccess::kGet;
            return ReadID(*get, &step->id) && ReadTargets(n, step, false);
        }
        if (const Node* set = n.Member("set")) {
            if (!OnlyKeys(n, {"target", "set", "value"})) return false;
            step->access = ScriptAccess::kSet;
            const Node* value = n.Member("value");
            if (value == nullptr) return Fail(n, "a set needs a \"value\"");
            // ID, target and value are checked in this order whatever their order in the file, so
            // with several faults the ID's is reported first.
            return ReadID(*set, &step->id) && ReadTargets(n, step, false) && ReadValue(*value, &step->value);
        }
        if (const Node* call = n.Member("call")) {
            if (!OnlyKeys(n, {"target", "call", "params"})) return false;
            step->access = ScriptAccess::kCall;
            if (!ReadID(*call, &step->id) || !ReadTargets(n, step, true)) return false;
            // Parameters are optional. They keep their order in the file, and no key can repeat,
            // because TreeBuilder has refused duplicates.
            if (const Node* params = n.Member("params")) {
                if (params->kind != Node::Kind::kObject) return Fail(*params, "\"params\" must be an object");
                for (std::size_t i = 0; i < params->keys.size(); ++i) {
                    ScriptID id;
                    // The key is a plain string without a node, so ReadID cannot be used and the
                    // fault points at the parameter's value.
                    if (!ParseScriptID(params->keys[i], &id))
                        return Fail(params->values[i], "a parameter's key must be a script ID of four characters");
                    ScriptData value;
                    if (!ReadValue(params->values[i], &value)) return false;
                    step->params.emplace_back(id, std::move(value));
                }
            }
            return true;
        }
        return Fail(n, "a request needs one of \"get\", \"set\", \"call\" and \"save\"");
    }

    std::optional<Fault> fault_;
};

// Turns a parsed target into an object for the manager. Name and label targets are looked up in
// the document and may fail. The other forms are assembled from their numbers without a lookup
// here, so kSuccess does not mean that the UID exists.
ErrorCode Resolve(const TargetForm& form, IDataBase* document, ScriptObject* object) {
    // Application targets and the application's preferences work with no document open; the
    // remaining kinds fail at once when document is null.
    const bool needsDocument = form.kind != TargetKind::kApplication && !(form.kind == TargetKind::kPrefs && !form.ofDocument);
    if (needsDocument && document == nullptr) return kScriptObjectNotFoundError;
    switch (form.kind) {
        case TargetKind::kApplication: *object = ScriptObject::Application(); return kSuccess;
        case TargetKind::kDocument: *object = ScriptObject::Document(document); return kSuccess;
        case TargetKind::kItemUID: *object = ScriptObject::PageItem(document, form.uid); return kSuccess;
        case TargetKind::kItemName: return FindPageItemByName(document, form.text, object);
        case TargetKind::kItemLabel: return FindPageItemByLabel(document, form.text, object);
        case TargetKind::kText: *object = ScriptObject::Text(document, form.uid, form.start, form.end); return kSuccess;
        case TargetKind::kCells: *object = ScriptObject::Cells(document, form.uid, form.area); return kSuccess;
        case TargetKind::kPrefs:
            *object = ScriptObject::Preferences(form.prefs, form.ofDocument ? document : nullptr);
            return kSuccess;
        case TargetKind::kObject: *object = ScriptObject::PlugInObject(form.prefs, document, form.uid); return kSuccess;
    }
    return kScriptObjectNotFoundError;
}

std::string Hex(ErrorCode code) {
    // Room for 0x, eight hexadecimal digits and the ending null, 11 bytes for a 32-bit code.
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", code.Get());
    return text;
}

std::string ErrorLine(std::size_t index, ErrorCode code, const PMString& text) {
    // A text that came with the failure wins over the general one for the code. If both are empty,
    // the line ends after the code.
    PMString shown = text.empty() ? ErrorUtils::PMGetErrorString(code) : text;
    std::string line = "[" + std::to_string(index) + "] error " + Hex(code);
    if (!shown.empty()) line += " " + shown.GetUTF8String();
    return line;
}

// A value of the request file with its objects (page items, plug-in objects) placed in the
// document the requests run against.
ScriptData InDocument(const ScriptData& value, IDataBase* document) {
    ScriptObject object;
    // Everything but an unplaced page item or plug-in object is returned as it was. The null check
    // keeps an object that already has a db from being moved to this document.
    if (value.GetType() != ScriptDataType::kObject || value.GetObject(&object) != kSuccess || object.db != nullptr ||
        (object.kind != ScriptObjectKind::kPageItem && object.kind != ScriptObjectKind::kPlugInObject))
        return value;
    object.db = document;
    ScriptData placed;
    placed.SetObject(object);
    return placed;
}

// Writes objects in the forms that ReadTarget accepts, so an object in the output can be used as
// the target of a later request. Page items and plug-in objects also have the form of values that
// ReadValue accepts.
nlohmann::json ObjectToJSON(const ScriptObject& o) {
    using json = nlohmann::json;
    switch (o.kind) {
        case ScriptObjectKind::kNone: return nullptr;
        case ScriptObjectKind::kApplication: return "application";
        case ScriptObjectKind::kDocument: return "document";
        case ScriptObjectKind::kPageItem: return json{{"item", o.uid.Get()}};
        case ScriptObjectKind::kText:
            return json{{"text", {{"story", o.uid.Get()}, {"start", o.start}, {"end", o.end}}}};
        case ScriptObjectKind::kCells:
            return json{{"cells", {{"table", o.uid.Get()}, {"area", {o.area.top, o.area.left, o.area.bottom, o.area.right}}}}};
        case ScriptObjectKind::kPreferences: {
            json prefs{{"prefs", ScriptIDText(o.objectClass)}};
            // Left out for the application's preferences, matching the default that ReadTarget
            // applies.
            if (o.db != nullptr) prefs["of"] = "document";
            return prefs;
        }
        case ScriptObjectKind::kPlugInObject:
            return json{{"object", {{"class", ScriptIDText(o.objectClass)}, {"uid", o.uid.Get()}}}};
    }
    return nullptr;
}

std::string UTF8(std::u16string_view units) { return PMString(units).GetUTF8String(); }

// The reverse of ReadValue: 16-bit integers, enumerations and files get their one-key objects so
// that their type is not lost, and a bare 5 is a 32-bit integer. No data gives null, while an
// empty value gives {"empty": true}. The getters' results are ignored because the type was just
// tested.
nlohmann::json ToJSON(const ScriptData& value) {
    using json = nlohmann::json;
    switch (value.GetType()) {
        case ScriptDataType::kNoData: return nullptr;
        case ScriptDataType::kEmpty: return json{{"empty", true}};
        case ScriptDataType::kBoolean: {
            bool b = false;
            (void)value.GetBoolean(&b);
            return b;
        }
        case ScriptDataType::kInt16: {
            int16_t n = 0;
            (void)value.GetInt16(&n);
            return json{{"i16", n}};
        }
        case ScriptDataType::kInt32: {
            int32_t n = 0;
            (void)value.GetInt32(&n);
            return n;
        }
        case ScriptDataType::kDouble: {
            double d = 0;
            (void)value.GetDouble(&d);
            return d;
        }
        case ScriptDataType::kString: {
            std::u16string s;
            (void)value.GetString(&s);
            return UTF8(s);
        }
        case ScriptDataType::kEnumeration: {
            ScriptID id;
            (void)value.GetEnumeration(&id);
            return json{{"enum", ScriptIDText(id)}};
        }
        case ScriptDataType::kFile: {
            IDFile file;
            (void)value.GetFile(&file);
            return json{{"file", UTF8(file.GetTString())}};
        }
        case ScriptDataType::kList: {
            ScriptList items;
            (void)value.GetList(&items);
            // Made as an array explicitly, since a default json is null and an empty list would
            // otherwise print as null instead of [].
            json list = json::array();
            for (const ScriptData& item : items) list.push_back(ToJSON(item));
            return list;
        }
        case ScriptDataType::kObject: {
            ScriptObject o;
            (void)value.GetObject(&o);
            return ObjectToJSON(o);
        }
    }
    return nullptr;
}

std::string Dump(const nlohmann::json& j) {
    // The indent of -1 keeps the text on one line, and line breaks inside strings are escaped, so
    // a result takes exactly one output line. The replace handler puts U+FFFD for invalid UTF-8,
    // where the default would throw.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

struct ScriptRunner::Requests {
    std::vector<Step> steps;
};

ScriptRunner::ScriptRunner() : requests_(std::make_unique<Requests>()) {}
ScriptRunner::~ScriptRunner() = default;

// Zero before the first successful Parse and after a failed one.
std::size_t ScriptRunner::RequestCount() const { return requests_->steps.size(); }

bool ScriptRunner::Parse(std::string_view json, ScriptInputError* error) {
    // Cleared first, so a failed Parse leaves no requests from an earlier one to be run by
    // mistake.
    requests_->steps.clear();
    // Shared by the iterator, which writes it, and the builder, which reads it to find token
    // offsets. It must outlive both.
    std::size_t read = 0;
    TreeBuilder builder(json, &read);
    bool parsed = false;
    try {
        const CountingIterator first(json.data(), &read, json.data());
        // Takes a null counter so that the end position never disturbs the count.
        const CountingIterator last(json.data() + json.size(), nullptr, json.data());
        parsed = nlohmann::json::sax_parse(first, last, &builder);
    } catch (const std::exception& e) {
        // The reader reports its faults through parse_error; anything thrown is a fault too.
        *error = ScriptInputError{read, e.what()};
        return false;
    }
    if (!parsed || builder.GetFault()) {
        // The builder's own fault is preferred as it has a reason; the number of bytes read stands
        // in when there is none.
        const std::optional<Fault>& fault = builder.GetFault();
        *error = fault ? ScriptInputError{fault->offset, fault->reason} : ScriptInputError{read, "not JSON"};
        return false;
    }
    // Filled apart from requests_ and moved in once the whole file has been read, so a fault in
    // the last request keeps the first ones from running too.
    std::vector<Step> steps;
    if (std::optional<Fault> fault = StepReader().Read(builder.Root(), &steps)) {
        *error = ScriptInputError{fault->offset, fault->reason};
        return false;
    }
    requests_->steps = std::move(steps);
    return true;
}

// Runs the requests in file order and adds one line for each, numbered from 0. The first failure
// sets status 1 and ends the run, so its error is the last line and the later requests are not
// run.
ScriptRunOutcome ScriptRunner::Run(IDataBase* document, const ScriptSaveFunction& save) {
    ScriptRunOutcome outcome;
    IScriptManager* manager = GetScriptManager();
    for (std::size_t i = 0; i < requests_->steps.size(); ++i) {
        const Step& step = requests_->steps[i];
        if (step.save) {
            // Without a document or a save function there is nothing to save to, which counts as a
            // failed request rather than being skipped.
            const ErrorCode saved = document == nullptr || !save ? kNoFileError : save(document);
            // The outcome is already in saved, so the global code is cleared whether or not the
            // save worked. An error left there could otherwise be taken for a failure of a later
            // request.
            ErrorUtils::PMSetGlobalErrorCode(kSuccess);
            if (saved != kSuccess) {
                outcome.lines.push_back(ErrorLine(i, saved, PMString()));
                outcome.status = 1;
                return outcome;
            }
            outcome.lines.push_back("[" + std::to_string(i) + "] ok null");
            continue;
        }
        ScriptRequest request(step.access, step.id);
        // A set passes its new value as a parameter under the property's own ID.
        if (step.access == ScriptAccess::kSet) request.SetParameter(step.id, InDocument(step.value, document));
        for (const auto& [id, value] : step.params) request.SetParameter(id, InDocument(value, document));
        std::vector<ScriptObject> targets;
        // With no manager the request fails before a target is resolved, and manager is not
        // dereferenced below. Save steps do not need it and have been handled above.
        ErrorCode result = manager == nullptr ? kFailure : kSuccess;
        for (const TargetForm& form : step.targets) {
            if (result != kSuccess) break;
            ScriptObject object;
            // The loop stops after the first target that cannot be resolved, so a call with
            // several targets reaches the manager with all of them or not at all.
            result = Resolve(form, document, &object);
            targets.push_back(object);
        }
        if (result == kSuccess) result = manager->Run(&request, targets);
        if (result != kSuccess) {
            // The request's text is used only if its code is the one being reported. When a target
            // could not be resolved the manager was not run, and the general text for the code
            // normally serves.
            outcome.lines.push_back(
                ErrorLine(i, result, request.GetErrorCode() == result ? request.GetErrorText() : PMString()));
            outcome.status = 1;
            return outcome;
        }
        nlohmann::json values = nlohmann::json::array();
        // Return data under other IDs is left out of the line.
        for (const ScriptReturnData& r : request.GetReturnData())
            if (r.id == step.id) values.push_back(ToJSON(r.value));
        // A single value is shown bare and several as an array: two targets returning 3 and 5 give
        // [3,5], and so does one target returning that list. No value at all gives null, as for a
        // save.
        const nlohmann::json shown = values.empty() ? nlohmann::json(nullptr) : values.size() == 1 ? values[0] : values;
        outcome.lines.push_back("[" + std::to_string(i) + "] ok " + Dump(shown));
    }
    return outcome;
}

ScriptRunOutcome RunScriptRequests(std::string_view json, IDataBase* document, const ScriptSaveFunction& save) {
    ScriptRunner runner;
    ScriptInputError error;
    if (!runner.Parse(json, &error)) {
        ScriptRunOutcome outcome;
        // Status 2 means that the input was refused and nothing ran, as opposed to 1 for a request
        // that failed while running. For the input {} the line is "input error at byte 0: the
        // requests must be a JSON array".
        outcome.status = 2;
        outcome.lines.push_back("input error at byte " + std::to_string(error.offset) + ": " + error.reason);
        return outcome;
    }
    return runner.Run(document, save);
}

std::string ScriptDataToJSON(const ScriptData& value) { return Dump(ToJSON(value)); }

// Stroke styles, the workspaces' stroke style tables, the built-in styles and the stroke
// style utility.
#include "host/resources/stroke_styles.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "host/core/database.h"
#include "host/core/host.h"
#include "host/core/string_table.h"
#include "host/resources/resources_internal.h"

using namespace resources_internal;

namespace {

// Keeps each stroke style as a database object whose class gives its type and whose record holds
// the name, key flag and pattern. A workspace's table stores only UIDs, in entry order, and goes
// back to the database for a style's class or name. The utility leads from a database to the table
// of its workspace. Changes call PreDirty before they touch a record, and a new style is created,
// filled and only then listed. The static objects and registrations tie these classes to their IDs
// at load, before AddBuiltInStrokeStyles can create anything.
class PersistStrokeStyleInfo final : public CPMUnknown<IStrokeStyleInfo> {
public:
    explicit PersistStrokeStyleInfo(IPMUnknown* boss) : CPMUnknown(boss) {}
    // The stored name always has its translatable mark off, so the mark is set here on a copy,
    // from nameIsKey.
    PMString GetName(int32_t) const override {
        PMString name = record_.name;
        name.SetTranslatable(record_.nameIsKey);
        return name;
    }
    const std::vector<double>& GetPattern() const override { return record_.pattern; }
    void Set(const PMString& name, bool nameIsKey, const std::vector<double>& pattern) override {
        PreDirty();
        record_.name = name;
        // Clears whatever mark the caller's string had; nameIsKey alone decides whether the name
        // counts as a key.
        record_.name.SetTranslatable(false);
        record_.nameIsKey = nameIsKey;
        record_.pattern = pattern;
    }
    void ReadWrite(IPMStream* stream, ImplementationID) {
        record_.ReadWrite(stream);
        // A failed read can leave the record half filled, so it goes back to an empty plain name
        // and no pattern. The reading test keeps a failed write from wiping the data in memory.
        if (stream->IsReading() && !Good(stream)) record_ = StrokeStyleRecord{};
    }

private:
    StrokeStyleRecord record_;
};

class PersistStrokeStyleTable final : public PersistUIDList<IStrokeStyleTable> {
public:
    explicit PersistStrokeStyleTable(IPMUnknown* boss) : PersistUIDList(boss) {}

    // Either output pointer may be null. An entry out of range comes back from Nth as kInvalidUID,
    // which also keeps GetClass from being called.
    void GetReference(int32_t entry, ClassID* typeClass, UID* style) const override {
        const UID uid = GetNthStyleUID(entry);
        IDataBase* db = ::GetDataBase(this);
        if (typeClass != nullptr) *typeClass = uid != kInvalidUID && db != nullptr ? db->GetClass(uid) : kInvalidClass;
        if (style != nullptr) *style = uid;
    }
    bool FindByName(const PMString& name, int32_t* entry, int32_t) const override {
        IDataBase* db = ::GetDataBase(this);
        int32_t found = -1;
        // The loop stops once found is set, so the earliest of several equal names wins. An entry
        // without style data is passed over but still counts in the index.
        for (std::size_t i = 0; i < UIDs().size() && found < 0; ++i) {
            InterfacePtr<IStrokeStyleInfo> style(db, UIDs()[i]);
            if (!style) continue;
            const PMString stored = style->GetName(1);
            std::u16string translated;
            // The name as stored is compared first, so the key "Solid" finds its style whatever
            // its translation is. Only a key is looked up in the string table; a custom name that
            // happens to equal a key is not translated.
            if (stored.View() == name.View() ||
                (stored.IsTranslatable() && LookUpStringKey(stored.View(), &translated) && translated == name.View()))
                found = static_cast<int32_t>(i);
        }
        if (entry != nullptr) *entry = found;
        return found >= 0;
    }
    IStrokeStyleInfo* QueryStyle(ClassID typeClass, UID style) const override {
        IDataBase* db = ::GetDataBase(this);
        // A style that exists in the database but is not in this table is refused. The class must
        // match exactly: asking for a dashed style with kStrokeStyleBoss gives null.
        const bool listed = std::find(UIDs().begin(), UIDs().end(), style) != UIDs().end();
        if (!listed || style == kInvalidUID || db == nullptr || db->GetClass(style) != typeClass) return nullptr;
        return static_cast<IStrokeStyleInfo*>(db->Instantiate(style, IStrokeStyleInfo::kIID));
    }
    int32_t GetStyleCount() const override { return Count(); }
    UID GetNthStyleUID(int32_t entry) const override { return Nth(entry); }
    void AddStyle(UID style) override { Add(style); }
};

class StrokeStyleUtils final : public CPMUnknown<IStrokeStyleUtils> {
public:
    explicit StrokeStyleUtils(IPMUnknown* boss) : CPMUnknown(boss) {}
    IStrokeStyleTable* QueryStrokeStyleTable(IDataBase* db) override {
        // WorkspaceOf turns a null database into an empty reference, so the validity test must
        // come before db is used.
        const UIDRef workspace = WorkspaceOf(db);
        return workspace.IsValid()
                   ? static_cast<IStrokeStyleTable*>(db->Instantiate(workspace.GetUID(), IStrokeStyleTable::kIID))
                   : nullptr;
    }
};

// The four type classes add no interface of their own. They take the style data from
// kStrokeStyleBoss, so one record format serves them all.
const HostClassLink gClasses[] = {
    HostClassLink{ClassDefinition{kStrokeStyleBoss, kInvalidClass, {{IStrokeStyleInfo::kIID, kPersistStrokeStyleInfoImpl}},
                                  "kStrokeStyleBoss"}},
    HostClassLink{ClassDefinition{kSolidStrokeStyleBoss, kStrokeStyleBoss, {}, "kSolidStrokeStyleBoss"}},
    HostClassLink{ClassDefinition{kDashedStrokeStyleBoss, kStrokeStyleBoss, {}, "kDashedStrokeStyleBoss"}},
    HostClassLink{ClassDefinition{kDottedStrokeStyleBoss, kStrokeStyleBoss, {}, "kDottedStrokeStyleBoss"}},
    HostClassLink{ClassDefinition{kStripedStrokeStyleBoss, kStrokeStyleBoss, {}, "kStripedStrokeStyleBoss"}},
};

// Both kinds of workspace get the same table implementation, which lets AddBuiltInStrokeStyles
// fill either without knowing which it has.
struct StrokeStyleAddIns {
    StrokeStyleAddIns() {
        HostAddInDefinitions().push_back(
            AddInDefinition{kWorkspaceBoss, {{IStrokeStyleTable::kIID, kPersistStrokeStyleTableImpl}}});
        HostAddInDefinitions().push_back(
            AddInDefinition{kDocWorkspaceBoss, {{IStrokeStyleTable::kIID, kPersistStrokeStyleTableImpl}}});
        HostAddInDefinitions().push_back(AddInDefinition{kUtilsBoss, {{IStrokeStyleUtils::kIID, kStrokeStyleUtilsImpl}}});
    }
};
const StrokeStyleAddIns gAddIns;

}  // namespace

REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistStrokeStyleInfo, kPersistStrokeStyleInfoImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistStrokeStyleTable, kPersistStrokeStyleTableImpl)
REGISTER_HOST_IMPLEMENTATION(StrokeStyleUtils, kStrokeStyleUtilsImpl)

namespace resources_internal {

// One routine reads and writes, so the order of these calls is the stored format.
void StrokeStyleRecord::ReadWrite(IPMStream* s) {
    XferString(s, name);
    s->XferBool(nameIsKey);
    XferList(s, pattern, [s](double& v) { s->XferRealNumber(v); });
}

// An empty pattern passes, as the solid style needs, and so does 0, the first edge of the striped
// ones. NaN is not less than 0, so only the isfinite test catches it.
bool StrokeStyleRecord::Valid() const {
    for (double v : pattern)
        if (!std::isfinite(v) || v < 0) return false;
    return true;
}

void AddBuiltInStrokeStyles(IDataBase* db) {
    struct BuiltIn {
        ClassID cls;
        std::vector<double> pattern;
    };
    // Entry i takes its name from kBuiltInStrokeStyleNames[i], so the two arrays must keep the
    // same order. Index 3, DashDot, is dash 4, gap 2, dash 1, gap 2. Index 6, ThinThick, has
    // stripes from 0 to 0.25 and from 0.5 to 1 of the weight.
    const BuiltIn builtIns[11] = {
        {kSolidStrokeStyleBoss, {}},
        {kDashedStrokeStyleBoss, {4, 4}},
        {kDashedStrokeStyleBoss, {3, 2}},
        {kDashedStrokeStyleBoss, {4, 2, 1, 2}},
        {kDottedStrokeStyleBoss, {2}},
        {kStripedStrokeStyleBoss, {0, 0.4, 0.6, 1}},
        {kStripedStrokeStyleBoss, {0, 0.25, 0.5, 1}},
        {kStripedStrokeStyleBoss, {0, 0.5, 0.75, 1}},
        {kStripedStrokeStyleBoss, {0, 0.15, 0.3, 0.7, 0.85, 1}},
        {kStripedStrokeStyleBoss, {0, 0.3, 0.45, 0.55, 0.7, 1}},
        {kStripedStrokeStyleBoss, {0, 0.2, 0.4, 0.6, 0.8, 1}},
    };
    InterfacePtr<IStrokeStyleTable> table(WorkspaceOf(db));
    if (!table) return;
    for (int i = 0; i < 11; ++i) {
        InterfacePtr<IStrokeStyleInfo> style(
            static_cast<IStrokeStyleInfo*>(CreateObject(db, builtIns[i].cls, IStrokeStyleInfo::kIID)));
        // Stopping, instead of going on with the next style, keeps every listed built-in at its
        // index in the names array.
        if (!style) return;
        style->Set(Plain(kBuiltInStrokeStyleNames[i]), true, builtIns[i].pattern);
        table->AddStyle(::GetUID(style));
    }
}

}  // namespace resources_internal

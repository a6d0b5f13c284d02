// The font manager, font families and faces, the workspaces' font lists and the add-family
// command.
#include "host/resources/fonts.h"

#include <span>
#include <string_view>
#include <vector>

#include "host/core/cmd_utils.h"
#include "host/core/command_data.h"
#include "host/core/database.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/session.h"
#include "host/core/unicode_class.h"
#include "host/resources/resources_internal.h"

using namespace resources_internal;

namespace {

// Stores the catalogue's families as database objects and answers font queries from them. At start
// AddCatalogueFamilies fills the session workspace's list, and the font manager searches that list
// and makes face objects on demand. A document has a list of its own; a lookup there with flag 1
// runs the add-family command, which copies a missing family over from the session. Families and
// faces carry whole records, so a document's copy stands apart from the session's. Many queries
// also count their calls by number in the shared record returned here.
FontCallCounts& Counts() {
    static FontCallCounts counts;
    return counts;
}

// What ToggleStyle answers when it has no style to give; callers must compare with this text, as
// an empty string is not used for that.
const PMString& InvalidString() {
    static const PMString text = Plain("Invalid String");
    return text;
}

// The face gets copies of the family name and the face record, so it does not follow later changes
// to the family. The result is null when the object cannot be created.
IFontFace* MakeFace(const PMString& familyName, const FontFaceRecord& face) {
    auto* made = static_cast<IFontFace*>(CreateObject(kFontFaceBoss, IFontFace::kIID));
    if (made != nullptr) made->SetRecord(familyName, face);
    return made;
}

// A plain holder of one face record. Until SetRecord is called the names are empty and the type is
// 1, the default of FontFaceRecord.
class FontFace final : public CPMUnknown<IFontFace> {
public:
    explicit FontFace(IPMUnknown* boss) : CPMUnknown(boss) {}
    PMString GetOtherName() const override { return face_.otherName; }
    PMString GetFamilyName() const override { return family_; }
    PMString GetStyleName() const override { return face_.style; }
    PMString GetNativeStyleName() const override { return face_.nativeStyle; }
    void GetFullName(PMString* name, int32_t) const override {
        if (name != nullptr) *name = face_.fullName;
    }
    int32_t GetFaceType() const override { return face_.type; }
    int32_t GetDesignClass() const override { return face_.designClass; }
    const FontFaceRecord& GetRecord() const override { return face_; }
    void SetRecord(const PMString& familyName, const FontFaceRecord& face) override {
        family_ = familyName;
        face_ = face;
    }

private:
    PMString family_;
    FontFaceRecord face_;
};

// The units of a style name split at blanks; empty words where blanks repeat.
std::vector<std::u16string_view> Words(std::u16string_view text) {
    // Keeping the empty words lets Toggled find the offset of a word by adding up word lengths
    // plus one blank each. The words are views into the argument, so its text must outlive them.
    std::vector<std::u16string_view> words;
    for (std::size_t start = 0;;) {
        const std::size_t blank = text.find(u' ', start);
        words.push_back(text.substr(start, blank == std::u16string_view::npos ? std::u16string_view::npos : blank - start));
        if (blank == std::u16string_view::npos) return words;
        start = blank + 1;
    }
}

// Reduces a style name to a form for loose comparison, without blanks and in lower case: "Semi
// Bold" and "SemiBold" both become "semibold".
std::u16string Loose(std::u16string_view text) {
    std::u16string out;
    for (char16_t c : text) {
        if (c == u' ') continue;
        // Lower-casing works on one unit at a time, and half of a surrogate pair is no character,
        // so surrogates are copied unchanged.
        const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
        out.push_back(surrogate ? c : static_cast<char16_t>(UnicodeClass::ToLower(c)));
    }
    return out;
}

// One family in a database, held as a record that is read, written and replaced as a whole. The
// numbered queries count their calls, while GetRecord does not, so the lookups in this file go
// through GetRecord and leave the counts alone.
class PersistFontFamily final : public CPMUnknown<IFontFamily> {
public:
    explicit PersistFontFamily(IPMUnknown* boss) : CPMUnknown(boss) {}

    PMString GetFamilyName(int32_t) const override {
        NoteFontFamilyCall(3);
        return Family().name;
    }
    PMString GetNativeFamilyName() const override {
        NoteFontFamilyCall(4);
        return Family().nativeName;
    }
    int32_t GetNumStyles(int32_t) const override {
        NoteFontFamilyCall(8);
        return static_cast<int32_t>(Family().faces.size());
    }
    bool GetFullName(int32_t index, PMString* name) const override {
        NoteFontFamilyCall(9);
        return Name(index, &FontFaceRecord::fullName, name);
    }
    bool GetNativeFullName(int32_t index, PMString* name) const override {
        NoteFontFamilyCall(10);
        return Name(index, &FontFaceRecord::nativeFullName, name);
    }
    bool GetStyleName(int32_t index, PMString* name) const override {
        NoteFontFamilyCall(11);
        return Name(index, &FontFaceRecord::style, name);
    }
    int32_t GetStyleIndex(const PMString& style) const override {
        NoteFontFamilyCall(14);
        return IndexOf(style.View());
    }
    // The style must match exactly, unit by unit; an unknown style gives null. The size and the
    // other number play no part in the choice.
    IFontFace* QueryFace(const PMString& style, int32_t, double) const override {
        NoteFontFamilyCall(15);
        const int32_t index = IndexOf(style.View());
        return index < 0 ? nullptr : MakeFace(Family().name, Family().faces[static_cast<std::size_t>(index)]);
    }
    PMString ToggleStyle(const PMString& style, int32_t which) const override {
        NoteFontFamilyCall(20);
        // 1 toggles the slant and 2 the weight.
        if (which != 1 && which != 2) return InvalidString();
        const std::u16string result = Toggled(style.View(), which);
        // The new name is given back when the family really has that style, so it can be passed on
        // to QueryFace. "Regular" with 2 gives "Bold", but "Invalid String" in a family without a
        // Bold.
        return IndexOf(result) >= 0 ? Plain(result) : InvalidString();
    }
    // Ignores blanks and case. Where several styles reduce to the same form, the one with the
    // lowest index wins; -1 means none.
    int32_t FindStyleLoosely(const PMString& style) const override {
        NoteFontFamilyCall(36);
        const std::u16string wanted = Loose(style.View());
        const std::vector<FontFaceRecord>& faces = Family().faces;
        for (std::size_t i = 0; i < faces.size(); ++i)
            if (Loose(faces[i].style.View()) == wanted) return static_cast<int32_t>(i);
        return -1;
    }

    const FontFamilyRecord& GetRecord() const override { return record_.family; }
    void SetRecord(const FontFamilyRecord& family) override {
        // Called ahead of the assignment, while the old record is still in place.
        PreDirty();
        record_.family = family;
    }

    void ReadWrite(IPMStream* stream, ImplementationID) {
        record_.ReadWrite(stream);
        // A read that fails the check leaves an empty family without styles instead of a
        // half-filled one.
        if (stream->IsReading() && !Good(stream)) record_ = FamilyRecord{};
    }

private:
    const FontFamilyRecord& Family() const { return record_.family; }

    // Shared by the three name getters, which choose the field through a member pointer. An index
    // out of range sets an empty string and returns false, so no old text is left in the caller's
    // variable. The name may be null when just the range is of interest.
    bool Name(int32_t index, PMString FontFaceRecord::*field, PMString* name) const {
        const std::vector<FontFaceRecord>& faces = Family().faces;
        const bool inRange = index >= 0 && static_cast<std::size_t>(index) < faces.size();
        if (name != nullptr) *name = inRange ? faces[static_cast<std::size_t>(index)].*field : Plain("");
        return inRange;
    }

    int32_t IndexOf(std::u16string_view style) const {
        const std::vector<FontFaceRecord>& faces = Family().faces;
        for (std::size_t i = 0; i < faces.size(); ++i)
            if (faces[i].style.View() == style) return static_cast<int32_t>(i);
        return -1;
    }

    // Tells whether the family calls its slanted styles Oblique. Whole words are compared, so a
    // style such as "SemiOblique" does not count.
    bool UsesOblique() const {
        for (const FontFaceRecord& face : Family().faces)
            for (std::u16string_view word : Words(face.style.View()))
                if (word == u"Oblique") return true;
        return false;
    }

    // Works out the toggled name from the text alone; ToggleStyle then checks that the family has
    // it. The fixed pairs are tried first, then the word is removed where the style carries it,
    // and otherwise it is added. A value of which other than 2 is taken as the slant.
    std::u16string Toggled(std::u16string_view style, int32_t which) const {
        struct Pair {
            std::u16string_view from, to;
        };
        static constexpr Pair kBold[] = {
            {u"Regular", u"Bold"}, {u"Bold", u"Regular"}, {u"Italic", u"Bold Italic"}, {u"Bold Italic", u"Italic"}};
        // The way back needs no entries here, as the word removal below turns "Bold Italic" into
        // "Bold" and "Italic" into "Regular".
        static constexpr Pair kItalic[] = {{u"Regular", u"Italic"}, {u"Bold", u"Bold Italic"}};
        for (const Pair& p : which == 2 ? std::span<const Pair>(kBold) : std::span<const Pair>(kItalic))
            if (style == p.from) return std::u16string(p.to);
        // The first whole word that carries the style, with one blank beside it.
        std::size_t start = 0;
        for (std::u16string_view word : Words(style)) {
            const bool carries = which == 2 ? word == u"Bold" : word == u"Italic" || word == u"Oblique";
            if (carries) {
                std::u16string rest(style);
                const std::size_t end = start + word.size();
                // Erases the word with the blank after it, or with the blank before it when it
                // comes last. "Condensed Bold Italic" has Bold at 10, so five units go and
                // "Condensed Italic" remains; "Light Italic" loses seven units from 5 and becomes
                // "Light".
                if (end < style.size()) rest.erase(start, word.size() + 1);
                else if (start > 0) rest.erase(start - 1, word.size() + 1);
                else rest.clear();
                // A style made of nothing but the removed word becomes the plain style.
                return rest.empty() ? std::u16string(u"Regular") : rest;
            }
            // Steps over the word and its blank, so start is the offset of the next word in style.
            start += word.size() + 1;
        }
        // The weight goes in front and the slant behind: "Light" becomes "Bold Light" or "Light
        // Italic".
        if (which == 2) return style.empty() ? std::u16string(u"Bold") : u"Bold " + std::u16string(style);
        // Uses the word the family already has in its styles, since the caller looks the result up
        // by exact name.
        const std::u16string slant = UsesOblique() ? u"Oblique" : u"Italic";
        return style.empty() ? slant : std::u16string(style) + u" " + slant;
    }

    FamilyRecord record_;
};

IDataBase* SessionDB() { return GetSessionDataBase(); }

// The session's list: the catalogue's families.
InterfacePtr<IDocFontList> CatalogueList() {
    IDataBase* db = SessionDB();
    return InterfacePtr<IDocFontList>(WorkspaceOf(db));
}

// The catalogue family (of the session) with a name or native name; kInvalidUID when none.
UID FindCatalogueFamily(std::u16string_view name) {
    InterfacePtr<IDocFontList> list = CatalogueList();
    IDataBase* db = SessionDB();
    // A missing list ends the loop at once and gives kInvalidUID. The UID returned belongs to the
    // session database and means nothing in a document's.
    for (int32_t i = 0; list && i < list->GetFamilyCount(); ++i) {
        InterfacePtr<IFontFamily> family(db, list->GetNthFamilyUID(i));
        if (family && (family->GetRecord().name.View() == name || family->GetRecord().nativeName.View() == name))
            return list->GetNthFamilyUID(i);
    }
    return kInvalidUID;
}

// One class serves both the session and the documents. Searches by name and the plain family
// queries go to the session's list wherever the manager sits; the Doc queries use the list that
// OwnDB leads to.
class FontMgr final : public CPMUnknown<IFontMgr> {
public:
    explicit FontMgr(IPMUnknown* boss) : CPMUnknown(boss) {}

    IFontFace* QueryFontByOtherName(const PMString& name, int32_t, int32_t, double) const override {
        NoteFontManagerCall(12);
        // Capturing by reference is enough, as FirstFace has finished with the lambda when it
        // returns.
        return FirstFace([&name](const FontFaceRecord& f) { return f.otherName.View() == name.View(); });
    }
    IFontFace* QueryFontByFullName(const PMString& name, int32_t, int32_t, int32_t, int32_t) const override {
        NoteFontManagerCall(14);
        return FirstFace([&name](const FontFaceRecord& f) {
            return f.fullName.View() == name.View() || f.nativeFullName.View() == name.View();
        });
    }
    IFontFamily* QueryFontFamily(int32_t index, int32_t) const override {
        NoteFontManagerCall(17);
        return Nth(CatalogueList(), SessionDB(), index);
    }
    int32_t GetNumFontFamilies(int32_t) const override {
        NoteFontManagerCall(19);
        InterfacePtr<IDocFontList> list = CatalogueList();
        return list ? list->GetFamilyCount() : 0;
    }
    int32_t GetNumDocFontFamilies(int32_t) const override {
        NoteFontManagerCall(41);
        InterfacePtr<IDocFontList> list(WorkspaceOf(OwnDB()));
        return list ? list->GetFamilyCount() : 0;
    }
    IFontFamily* QueryDocFontFamily(int32_t index, int32_t) const override {
        NoteFontManagerCall(43);
        IDataBase* db = OwnDB();
        return Nth(InterfacePtr<IDocFontList>(WorkspaceOf(db)), db, index);
    }
    // Works on the record of the family passed in, which may come from the session or from a
    // document. A null family or an index out of range gives null.
    IFontFace* QueryFaceAt(const IFontFamily* family, int32_t index, int32_t, double) const override {
        if (family == nullptr) return nullptr;
        const FontFamilyRecord& record = family->GetRecord();
        if (index < 0 || static_cast<std::size_t>(index) >= record.faces.size()) return nullptr;
        return MakeFace(record.name, record.faces[static_cast<std::size_t>(index)]);
    }

private:
    // A document's manager sits on its root; the session's on no database.
    IDataBase* OwnDB() const {
        IDataBase* db = ::GetDataBase(this);
        // On the session's manager the Doc queries therefore answer from the catalogue list.
        return db != nullptr ? db : SessionDB();
    }

    // The database must be the one that holds the list, because the list's UIDs are looked up in
    // it. A missing list or a bad index gives null.
    static IFontFamily* Nth(const InterfacePtr<IDocFontList>& list, IDataBase* db, int32_t index) {
        if (!list || index < 0 || index >= list->GetFamilyCount()) return nullptr;
        return static_cast<IFontFamily*>(db->Instantiate(list->GetNthFamilyUID(index), IFontFamily::kIID));
    }

    template <class Match>
    static IFontFace* FirstFace(Match match) {
        // Goes through families in list order and faces in style order, and makes a face for the
        // first match. A name shared by two faces thus finds the earlier one.
        InterfacePtr<IDocFontList> list = CatalogueList();
        IDataBase* db = SessionDB();
        for (int32_t i = 0; list && i < list->GetFamilyCount(); ++i) {
            InterfacePtr<IFontFamily> family(db, list->GetNthFamilyUID(i));
            // A family that cannot be opened is passed over, so the rest can still be searched.
            if (!family) continue;
            for (const FontFaceRecord& face : family->GetRecord().faces)
                if (match(face)) return MakeFace(family->GetRecord().name, face);
        }
        return nullptr;
    }
};

// The font list of a workspace, for the session and for documents alike. It adds searches by name
// to a stored list of UIDs. FindFamily and FindFamilyOfFace are not const because flag 1 lets them
// add a family to a document.
class PersistDocFontList final : public PersistUIDList<IDocFontList> {
public:
    explicit PersistDocFontList(IPMUnknown* boss) : PersistUIDList(boss) {}

    bool FindFamily(UID* family, const PMString& familyName, const PMString&, int32_t flag) override {
        const UID found = Find(familyName.View(), flag);
        // Written on failure too, so the caller finds kInvalidUID there and no old value.
        if (family != nullptr) *family = found;
        return found != kInvalidUID;
    }
    bool FindFamilyOfFace(UID* family, const IFontFace* face, int32_t flag) override {
        const UID found = face != nullptr ? Find(face->GetFamilyName().View(), flag) : kInvalidUID;
        if (family != nullptr) *family = found;
        return found != kInvalidUID;
    }
    int32_t GetFamilyCount() const override { return Count(); }
    UID GetNthFamilyUID(int32_t index) const override { return Nth(index); }
    void AddFamily(UID family) override { Add(family); }

private:
    // Searches this list by name or native name and changes nothing; Find relies on it before it
    // thinks of adding.
    UID Listed(std::u16string_view name) const {
        IDataBase* db = ::GetDataBase(this);
        for (UID uid : UIDs()) {
            InterfacePtr<IFontFamily> family(db, uid);
            if (family && (family->GetRecord().name.View() == name || family->GetRecord().nativeName.View() == name))
                return uid;
        }
        return kInvalidUID;
    }

    // Looks in the list first. With flag 1 in a document, a family missing there is copied from
    // the session's catalogue by a command, and the result is the UID of the copy in this
    // database.
    UID Find(std::u16string_view name, int32_t flag) {
        const UID listed = Listed(name);
        IDataBase* db = ::GetDataBase(this);
        // The session stops here as well, since its own list is the catalogue and there is nothing
        // to copy from.
        if (listed != kInvalidUID || flag != 1 || db == nullptr || db == SessionDB()) return listed;
        const UID catalogue = FindCatalogueFamily(name);
        if (catalogue == kInvalidUID) return kInvalidUID;
        InterfacePtr<IFontFamily> source(SessionDB(), catalogue);
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kAddFontFamilyCmdBoss));
        InterfacePtr<IStringData> data(cmd, IStringData::kIID);
        if (!source || !cmd || !data) return kInvalidUID;
        // Passes on the family's main name even if the search used the native one; the command
        // looks the family up again by this text.
        data->Set(source->GetRecord().name);
        // The item list goes in with the UID of this list, which tells the command the target
        // database, and comes back with the family.
        cmd->SetItemList(UIDList(UIDRef(db, ::GetUID(this))));
        if (CmdUtils::ProcessCommand(cmd) != kSuccess || cmd->GetItemList()->empty()) return kInvalidUID;
        return (*cmd->GetItemList())[0];
    }
};

// Copies a family of the session into a document. It takes the name from its string data and the
// target database from its item list, and leaves the document's family in the item list.
class AddFontFamilyCmd final : public Command {
public:
    explicit AddFontFamilyCmd(IPMUnknown* boss) : Command(boss) { SetUndoability(kAutoUndo); }

protected:
    void Do() override {
        InterfacePtr<IStringData> data(this, IStringData::kIID);
        const UIDList* items = GetItemList();
        IDataBase* db = items->GetDataBase();
        InterfacePtr<IDocFontList> list(WorkspaceOf(db));
        const UID catalogue = data ? FindCatalogueFamily(data->GetString().View()) : kInvalidUID;
        InterfacePtr<IFontFamily> source(SessionDB(), catalogue);
        // The session is refused as a target because it is the source. Setting the global error
        // code is how Do reports failure, as it returns nothing.
        if (!list || !source || db == SessionDB() || items->empty()) {
            ErrorUtils::PMSetGlobalErrorCode(kFailure);
            return;
        }
        UID family = kInvalidUID;
        // Flag 0 keeps this a pure search; flag 1 could start this same command again from within
        // itself. A family already listed is reused, so running the command twice gives the same
        // UID and no second copy.
        if (!list->FindFamily(&family, source->GetRecord().name, PMString(), 0)) {
            InterfacePtr<IFontFamily> copy(static_cast<IFontFamily*>(CreateObject(db, kFontFamilyBoss, IFontFamily::kIID)));
            if (!copy) {
                ErrorUtils::PMSetGlobalErrorCode(kFailure);
                return;
            }
            // The record is filled in before the family joins the list, so a search through the
            // list does not meet an empty entry.
            copy->SetRecord(source->GetRecord());
            family = ::GetUID(copy);
            list->AddFamily(family);
        }
        // Replaces the input item; Find reads the family's UID from here.
        SetItemList(UIDList(UIDRef(db, family)));
    }
    PMString* CreateName() override { return new PMString("Add Font Family"); }
};

const HostClassLink gClasses[] = {
    HostClassLink{ClassDefinition{kFontFamilyBoss, kInvalidClass, {{IFontFamily::kIID, kPersistFontFamilyImpl}},
                                  "kFontFamilyBoss"}},
    HostClassLink{ClassDefinition{kFontFaceBoss, kInvalidClass, {{IFontFace::kIID, kFontFaceImpl}}, "kFontFaceBoss"}},
    HostClassLink{COMMAND_CLASS(kAddFontFamilyCmdBoss, kAddFontFamilyCmdImpl, {IStringData::kIID, kStringDataImpl})},
};

// Puts the same manager implementation on the session and the document, and the same list on both
// workspaces, which is why those classes ask for their database at run time.
struct FontAddIns {
    FontAddIns() {
        HostAddInDefinitions().push_back(AddInDefinition{kSessionBoss, {{IFontMgr::kIID, kFontMgrImpl}}});
        HostAddInDefinitions().push_back(AddInDefinition{kDocBoss, {{IFontMgr::kIID, kFontMgrImpl}}});
        HostAddInDefinitions().push_back(
            AddInDefinition{kWorkspaceBoss, {{IDocFontList::kIID, kPersistDocFontListImpl}}});
        HostAddInDefinitions().push_back(
            AddInDefinition{kDocWorkspaceBoss, {{IDocFontList::kIID, kPersistDocFontListImpl}}});
    }
};
const FontAddIns gAddIns;

}  // namespace

// Families and lists use the persistent form of the macro, as their contents are kept in a
// database. Faces, managers and the command are not stored.
REGISTER_HOST_IMPLEMENTATION(FontFace, kFontFaceImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistFontFamily, kPersistFontFamilyImpl)
REGISTER_HOST_IMPLEMENTATION(FontMgr, kFontMgrImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistDocFontList, kPersistDocFontListImpl)
REGISTER_HOST_IMPLEMENTATION(AddFontFamilyCmd, kAddFontFamilyCmdImpl)

const FontCallCounts& GetFontCallCounts() { return Counts(); }

namespace resources_internal {

// Numbers outside 0 to 63 are ignored, which keeps the index within the range the counters are
// used for.
void NoteFontManagerCall(int op) {
    if (op >= 0 && op < 64) ++Counts().manager[op];
}

void NoteFontFamilyCall(int op) {
    if (op >= 0 && op < 64) ++Counts().family[op];
}

// Run this after the host catalogue has been loaded, since an empty catalogue adds nothing. The
// list keeps catalogue order, so a family's index in the session is its place in the file. If an
// object cannot be created, the families added so far stay.
void AddCatalogueFamilies(IDataBase* sessionDB) {
    InterfacePtr<IDocFontList> list(WorkspaceOf(sessionDB));
    if (!list) return;
    for (const FontFamilyRecord& record : HostFontCatalogue().Families()) {
        InterfacePtr<IFontFamily> family(
            static_cast<IFontFamily*>(CreateObject(sessionDB, kFontFamilyBoss, IFontFamily::kIID)));
        if (!family) return;
        family->SetRecord(record);
        list->AddFamily(::GetUID(family));
    }
}

// The same calls serve reading and writing, so their order is the stored layout. Moving, adding or
// dropping one would make records written earlier unreadable.
void FamilyRecord::ReadWrite(IPMStream* s) {
    XferString(s, family.name);
    XferString(s, family.nativeName);
    XferList(s, family.faces, [s](FontFaceRecord& face) {
        XferString(s, face.style);
        XferString(s, face.nativeStyle);
        XferString(s, face.fullName);
        XferString(s, face.nativeFullName);
        XferString(s, face.otherName);
        s->XferInt32(face.type);
        s->XferInt32(face.designClass);
        // The pair is taken by reference so that reading can fill it in place.
        XferList(s, face.specials, [s](std::pair<char16_t, char16_t>& special) {
            XferUnit(s, special.first);
            XferUnit(s, special.second);
        });
    });
}

// The catalogue reader accepts 0 to 2147483647 for both numbers, so a negative one cannot have
// come from a catalogue and marks the record as bad.
bool FamilyRecord::Valid() const {
    for (const FontFaceRecord& face : family.faces)
        if (face.type < 0 || face.designClass < 0) return false;
    return true;
}

}  // namespace resources_internal

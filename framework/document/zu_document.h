// ZuDocument: the framework's handle on one open host document.
//
// Every wrapper of the framework (page items, iterators, the colour and stroke references,
// and later stories and tables) holds a counted reference to one ZuDocument and reaches the
// host document through it: its database, root, document object and workspace, layers,
// spreads, master spreads and pages. A wrapper is made per operation over the document's
// database and dies with its last reference (ZuRefCountedObject); it also keeps what the
// framework collects for the document while an operation runs.
//
// Page indexes count the document pages first, then the pages of every master spread in
// master-spread order. Spread indexes count the document spreads first, then the master
// spreads. No operation reports errors: a missing host interface makes a query answer null,
// 0, -1, false or an empty text, as each says.
//
// The members are grouped by subject below; each group lives in a source file of its own
// (zu_document.cpp holds construction, host objects, names, layers, spreads and pages;
// zu_page_item.cpp the classification of items; page_item_iterators.cpp the spread
// iterator; font_faces.cpp the font faces; swatch_refs.cpp swatches and stroke styles;
// document_languages.cpp the languages), so that later groups (text styles, hyperlinks) come
// as files of their own. The wrapper also owns the URL downloads made for the document
// (download_owner.h).
//
// Host main thread only: the count and the lists are changed without locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "framework/base/zu_ref_counted_object.h"
#include "framework/document/zu_bounds.h"
#include "framework/net/download_owner.h"
#include "framework/text/ustring.h"
#include "framework/document/value_records.h"
#include "host/core/ids.h"
#include "host/core/pm_string.h"
#include "host/core/uid.h"
#include "host/layout/geometry.h"

class ICommand;
class IDataBase;
class IDocument;
class IFontFace;
class IGeometry;
class ILanguage;
class ILanguageList;
class IPMUnknown;
class IWorkspace;
class K2PageItemListIterator;
class ZuFile;
struct ZuHyperlinkInfo;
class ZuStory;

// What a page index stands for (ZuDocument::GetPageLocation).
struct ZuPageLocation {
    // The page's spread among the document spreads; for a master page the document spread
    // count plus the index of its master spread.
    int32_t spreadIndex = 0;
    // 0 when the host places the page on the left of its spread, 1 on the right; otherwise
    // (a single page) its index within its spread. -1 for a negative page index.
    int32_t pageSide = 0;
    int32_t indexInSpread = 0;
    // The page index asked for; -1 for an item on no page.
    int32_t pageIndex = 0;
    // A document page's index among the document pages (as the host's page-list index gives
    // it); a master page's index among all master pages.
    int32_t ordinal = 0;

    friend bool operator==(const ZuPageLocation&, const ZuPageLocation&) = default;
};

// What a page item holds (ZuPageItem::GetContentKind, ZuDocument::ClassifyItem).
enum ZuContentKind : int32_t {
    kZuUnassignedContent = 0,  // a frame that is neither a text nor a graphic frame, and empty
    kZuTextContent = 1,        // a text frame (or a table cell holding text)
    kZuGraphicContent = 2,     // a graphic frame, empty or holding a picture
    kZuGroupContent = 3,       // a group, or a frame holding a group or several items
    kZuOtherContent = 4,       // a frame holding other content
    kZuNoContent = 5,          // no such item, or nothing classifiable
};

// A face of a font family: the family's UID in the document's font list (kInvalidUID for
// none) and a style name. The empty face has neither.
struct ZuFontFace {
    UID family;
    PMString style;
};

// A stroke style of a document: its type class and UID; both invalid until resolved.
struct ZuStrokeStyleRef {
    ClassID typeClass;
    UID style;

    friend bool operator==(const ZuStrokeStyleRef&, const ZuStrokeStyleRef&) = default;
};

class ZuBaseDocument : public ZuRefCountedObject {
protected:
    ~ZuBaseDocument() override = default;
};

class ZuDocument : public ZuBaseDocument, public IZuDownloadOwner {
public:
    // ---- Construction and lifetime (zu_document.cpp) ----
    // Count 1, owned by the creator; nothing pending. The database is not counted: the
    // document must stay open while the wrapper lives.
    explicit ZuDocument(IDataBase* db);
    // Over any object of the document: the database the host gives for it.
    explicit ZuDocument(const IPMUnknown* object);

    IDataBase* GetDataBase() const { return database_; }

    // ---- Host objects, each with one reference for the caller (zu_document.cpp) ----
    // The document object (IDocument of the root).
    IDocument* QueryHostDocument() const;
    IWorkspace* QueryWorkspace() const;
    // The spread or master spread at a spread index; null for a negative index or one past
    // the master spreads.
    IPMUnknown* QuerySpread(int32_t spreadIndex) const;
    // The geometry of the page at a page index; null for a negative index or one past all
    // master pages.
    IGeometry* QueryPageGeometry(int32_t pageIndex) const;

    // ---- Names, file and layers (zu_document.cpp) ----
    // The document's name, copied with PMStringToUStr (empty when it does not fit).
    void GetName(char16_t* buffer, std::size_t capacity) const;
    // The file the document's file record names, else the database's own file; false when
    // there is neither (or neither is a path the framework can name).
    [[nodiscard]] bool GetFile(ZuFile& file) const;
    // False when the UID is no document layer.
    [[nodiscard]] bool GetLayerName(ustring& name, UID layer) const;
    // The first document layer; kInvalidUID when none.
    UID GetFirstLayer() const;

    // ---- Spreads and pages (zu_document.cpp) ----
    int32_t GetSpreadCount() const;
    int32_t GetMasterSpreadCount() const;
    int32_t GetPageCount() const;
    // The index in the master spread list of the last master spread whose base name or full
    // name equals the name, ignoring case; -1 when none.
    int32_t FindMasterSpread(const char16_t* name, std::size_t length) const;
    // A spread's index, a master spread's (after the document spreads); -1 for anything else.
    int32_t GetSpreadIndex(UID spread) const;
    // The spread index of the spread that holds the page at a page index; -1 when there is
    // no such page or it has no hierarchy.
    int32_t GetSpreadIndexOfPage(int32_t pageIndex) const;
    // The page index of a page of a spread or master spread; negative for anything else.
    int32_t GetPageIndex(UID page) const;
    // The page indexes of a spread's pages, in order; empty for no such spread.
    std::vector<int32_t> GetSpreadPageIndexes(int32_t spreadIndex) const;
    // Past all master pages: spread index the count of all spreads, ordinal the count of all
    // master pages, the page index as asked and the other fields 0. A negative index: spread
    // index -1, side -1, the page index as asked, the other fields 0.
    void GetPageLocation(int32_t pageIndex, ZuPageLocation& location) const;
    // A document page's name; a master page's master spread name ("A-Master"); empty when
    // there is no such page.
    void GetPageLabel(int32_t pageIndex, char16_t* buffer, std::size_t capacity) const;
    // A document page's number text; empty for every other index.
    void GetPageNumberText(int32_t pageIndex, char16_t* buffer, std::size_t capacity) const;

    // ---- Geometry (zu_document.cpp) ----
    // The top-left corner of a spread's pasteboard bounds, or of spread 0's when none is
    // given; (0, 0) when neither exists.
    PMPoint GetSpreadOrigin(const IPMUnknown* spread) const;
    // Bounds measured from the origin of their spread become bounds in the coordinates of the
    // page at a page index (measured from its top-left corner); unchanged when there is no
    // such page.
    void GetItemBoundsInParent(ZuBounds& bounds, int32_t pageIndex) const;

    // ---- Page items (zu_page_item.cpp, page_item_iterators.cpp) ----
    static ZuContentKind ClassifyItem(IDataBase* db, UID item);
    // The items of a spread (frames, shapes, groups and the like, never anything below
    // them) in hierarchy order, then, with the flag, for each page in order the items below
    // the master items it shows. The iterator walks over a wrapper of its own over the same
    // database. Null when there is no such spread. (page_item_iterators.h declares the
    // iterator.)
    std::unique_ptr<K2PageItemListIterator> CreateSpreadItemIterator(int32_t spreadIndex,
                                                                     bool withMasterItems) const;

    // ---- Downloads (zu_document.cpp) ----
    // The URL downloads made for this document and their transfer handle; the destructor
    // releases them (temporary files deleted, handle ended).
    DownloadList& GetDownloads() override { return downloads_; }
    CURL* GetTransferHandle() const override { return transferHandle_; }
    void SetTransferHandle(CURL* handle) override { transferHandle_ = handle; }

    // ---- Hyperlinks (document_hyperlinks.cpp) ----
    // The hyperlink of a UID (a hyperlink, or a source or destination standing for its
    // hyperlink): false when there is none. With a record, the record is cleared and filled:
    // name, visibility, border, and the destination (a page index, a URL, a text anchor or a
    // cross-reference to one, with the source text of the cross-reference format).
    bool GetHyperlinkInfo(UID uid, ZuHyperlinkInfo* info) const;
    // A hyperlink whose page destination waits for the page at a page index (one an update
    // will add); settled by ResolvePendingPageDestinations.
    void AddPendingPageDestination(UID hyperlink, int32_t pageIndex);
    // (hyperlink UID, page index) of the destinations still waiting, in the order added.
    const std::vector<std::pair<int32_t, int32_t>>& GetPendingPageDestinations() const {
        return pendingPageDestinations_;
    }
    // Gives each waiting hyperlink whose page now exists its page destination through the
    // host's hyperlink facade; an entry leaves the list when the facade answers 0, the others
    // stay. True when one was settled; an empty list answers false.
    bool ResolvePendingPageDestinations();

    // ---- Stories from host tagged text (tagged_text_import.h; defined with the stories,
    // framework/story/tagged_text_story.cpp, since it makes a ZuStory) ----
    // A new story of this document made from host tagged text (ImportTaggedTextStoryUID),
    // wrapped whole with count 1; null on failure. The code (0, 29442, 29444 or a host error)
    // goes to *code when given.
    ZuStory* ImportTaggedTextStory(const char16_t* text, int32_t length, bool forceAscii, int16_t option,
                                   ErrorCode* code);

    // ---- Font faces (font_faces.cpp; the word rules are in font_names.h) ----
    // Bits: bit 0 bold, bit 1 italic; only the two low bits count. Names of faces are the
    // host's and compare unit for unit.
    //
    // The family of a host font in the document's font list (added to it with the flag, as
    // the list's family-of-face lookup does) and the font's style name (with family
    // kInvalidUID when the list cannot place it); the empty face for a null font.
    ZuFontFace GetFontFaceRef(const IFontFace* font, uint8_t flag) const;
    // Appends the face's style name; false (nothing appended) when the face has no family or
    // no style name.
    bool GetFaceStyleName(ustring& out, const ZuFontFace& face) const;
    // Appends the full name (flag set) or native full name (flag clear) of the family's style
    // that matches the face's style name loosely (blanks and case ignored); false when the
    // family or such a style is absent.
    bool GetFontFaceName(ustring& out, const ZuFontFace& face, bool flag) const;
    // Appends the family's spelling of its "Regular" style; false when it has none.
    bool GetRegularFaceName(ustring& out, const ZuFontFace& face) const;
    // The family's own spelling of a style matched loosely; for an empty name that of
    // "Regular" when the family has it; otherwise the name as given.
    PMString GetCanonicalStyleName(UID family, const PMString& style) const;
    // A face of the same family whose style carries the bits: the style itself when its name
    // already says them, else the style toggled by the family, else (for the family's regular
    // face) the plain style of the bits, else the family's styles scanned for one whose full
    // name differs only in the bits; a face of a design class keeps to faces of that class.
    // The family with an empty style when none does. Answers, found or not, are cached for
    // the life of the wrapper by (bits, family, style count, full name of the face asked for,
    // or its style name when it has no face).
    ZuFontFace ResolveStyledFace(const ZuFontFace& face, int32_t bits);
    ZuFontFace GetPlainFace(const ZuFontFace& face) { return ResolveStyledFace(face, 0); }
    // Appends the style name for the bits: the plain style name of the bits for a face without
    // family or style, the face's own for bits 0, the resolved style when there is one (true
    // in these cases); otherwise a composed name (ComposeStyledFontName) and false.
    bool GetStyledFontName(ustring& out, const ZuFontFace& face, int32_t bits);
    // Same nonzero family, both style names non-empty, and the names equal as they are or as
    // NormalizeStyleName leaves their text (the bits it finds are not compared).
    bool FontFacesMatch(const ZuFontFace& a, const ZuFontFace& b) const;
    // The family of the document's font list with that name (or native name); with a nonzero
    // flag a catalogue family the document lacks is added. kInvalidUID when none.
    UID FindFontFamily(const PMString& familyName, const PMString& styleName, uint8_t flag) const;

    // ---- Swatches and stroke styles (swatch_refs.cpp) ----
    // The swatch with exactly this name; kInvalidUID when none (or for a null name).
    UID FindSwatch(const char16_t* name, std::size_t length) const;
    // The swatch of a built-in colour index: 0 None, 1 Paper, 2 Black, 3 Registration, 4 to
    // 9 the six default process swatches by name; kInvalidUID for 11 (no colour) and any
    // other index.
    UID GetBuiltInSwatch(int32_t index) const;
    // The colour record of a swatch: kInvalidUID gives index 11; the built-in swatches and
    // the six default process swatches their index; any other swatch its name. The name area
    // holds the swatch's name in every case but index 11. False, with index 2, for a UID that
    // is no swatch.
    bool GetColorSpec(UID swatch, ZuColorSpec& spec) const;
    // The stroke style with this name (as stored, or a built-in's translation), by the
    // workspace's stroke style table; an invalid reference when none.
    ZuStrokeStyleRef FindStrokeStyle(const char16_t* name, std::size_t length) const;
    // The built-in stroke style of an index 0 to 10; an invalid reference for other indexes.
    ZuStrokeStyleRef GetBuiltInStrokeStyle(int32_t index) const;
    // The stroke record of a style: a built-in's index (by its stored key), else its name.
    // False when the table has no such style.
    bool GetStrokeSpec(const ZuStrokeStyleRef& style, ZuStrokeSpec& spec) const;

    // ---- Languages (document_languages.cpp) ----
    // The built-in language table (code, English name), searched from the last entry.
    struct LanguageEntry {
        int32_t code;
        const char* name;
    };
    static const LanguageEntry kLanguageTable[12];

    // The language's name, translated, copied with PMStringToUStr; empty when the UID is no
    // language.
    void GetLanguageName(UID language, char16_t* buffer, std::size_t capacity) const;
    // The code of the table entry whose name equals the language's translated name, ignoring
    // ASCII case; false when none does or the name is empty.
    [[nodiscard]] bool GetLanguageCode(UID language, int32_t& code) const;
    // The document's language of a table code (by its table name), copied in from the session
    // when the document lacks it; false for a code not in the table or a language not found.
    [[nodiscard]] bool FindLanguageByCode(int32_t code, UID& language) const;
    // The table name translated, then FindLanguageInDocument with adding allowed.
    [[nodiscard]] bool FindLanguageByTableName(const char* name, UID& language) const;
    // A translated copy of the name, then FindLanguageInDocument.
    [[nodiscard]] bool FindLanguage(const PMString& name, bool add, UID& language) const;

    // ---- Text styles (document_styles.cpp) ----
    // Names are counted UTF-16 texts, matched without regard to case; U+E00B separates the
    // groups of a full path. Lookups answer kInvalidUID for an empty name or none found.
    UID FindCharacterStyle(const char16_t* name, std::size_t length) const;
    UID FindParagraphStyle(const char16_t* name, std::size_t length) const;
    // False for an empty name; true for a full path, for a document without the tree, when a
    // style of the root group has the name, or when fewer than two styles of the tree do.
    bool IsCharacterStyleNameUnambiguous(const char16_t* name, std::size_t length) const;
    bool IsParagraphStyleNameUnambiguous(const char16_t* name, std::size_t length) const;
    // The tree's default style; kInvalidUID without the tree.
    UID GetDefaultCharacterStyle() const;
    UID GetDefaultParagraphStyle() const;
    // The number of styles of the tree (groups counted through).
    int32_t GetStyleCount() const;
    int32_t CountParagraphStyles() const;
    // The n-th style (from 0) in depth-first order, a group's styles in its place;
    // kInvalidUID past the end.
    UID GetCharacterStyleAt(int32_t n) const;
    UID GetParagraphStyleAt(int32_t n) const;
    // The style's full path (its name for a style of a root group); empty for a UID that is
    // no style node.
    ustring GetStyleName(UID style) const;

protected:
    // Resolves the pending page destinations, then frees what the wrapper collected and
    // releases its downloads.
    ~ZuDocument() override;

    void InitForObject(const IPMUnknown* object);

private:
    struct MasterPage;
    // The master spread and the page within it of a page index past the document pages.
    bool FindMasterPage(int32_t pageIndex, MasterPage& page) const;
    int32_t CountMasterPages() const;

    IDataBase* database_ = nullptr;
    DownloadList downloads_;
    CURL* transferHandle_ = nullptr;
    // (hyperlink UID, page index) of hyperlinks whose page destination waits for its page.
    std::vector<std::pair<int32_t, int32_t>> pendingPageDestinations_;
    // Style indexes of resolved faces by key (ResolveStyledFace); -1 for none found.
    std::unordered_map<std::u16string, int32_t> faceCache_;
};

// A new wrapper with count 1; null for a null database.
ZuDocument* CreateZuDocument(IDataBase* db);
// A new wrapper over the host's front document; null when no document is open.
ZuDocument* CreateFrontZuDocument();

// Drops the reference held in a variable and clears it; nothing for null. Callers use it as
// the scope-exit release of a wrapper they created.
template <class Document>
void ReleaseDocumentRef(Document*& document) {
    if (document == nullptr) return;
    static_cast<ZuDocument*>(document)->Release();
    document = nullptr;
}

// Sends a change through the subject of every open document's workspace, the last opened
// first; documents without one are skipped.
void NotifyAllDocuments(ClassID change, PMIID protocol, ICommand* command);

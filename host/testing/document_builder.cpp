// DocumentBuilder and the pages-and-masters document.
#include "host/testing/document_builder.h"

#include "host/core/database.h"
#include "host/core/host.h"
#include "host/layout/document_layout.h"
#include "host/layout/hierarchy.h"
#include "host/layout/item_geometry.h"
#include "host/layout/page_item_data.h"
#include "host/links/links.h"
#include "host/links/place.h"

namespace {

// Answers false, instead of failing, for a null database, a missing object model or a UID the
// database doesn't know, so callers can pass it any UID they were given. They rely on a class
// counting as derived from itself: AddMasterSpread makes its spreads with exactly
// kMasterSpreadBoss, and ApplyMaster tests for that same class.
bool IsA(IDataBase* db, UID uid, ClassID base) {
    ObjectModel* model = GetObjectModelInstance();
    return db != nullptr && model != nullptr && db->IsValidUID(uid) && model->IsDerivedFrom(db->GetClass(uid), base);
}

// Marks the string as not translatable, so a name such as "Header" is kept as literal text and is
// not treated as a key to look up.
PMString Text(const char* utf8) {
    PMString s(utf8);
    s.SetTranslatable(false);
    return s;
}

}  // namespace

// The layer gets its name and state before it enters the list. The objects below are then attached
// to each spread, so a spread made before the layer ends up with the same children as one made
// after it.
UID DocumentBuilder::AddLayer(const char* name, bool visible, bool locked) {
    InterfacePtr<ILayerList> list(db_, db_->GetRootUID());
    const UID layer = db_->NewUID(kDocumentLayerBoss);
    InterfacePtr<IDocumentLayer> data(db_, layer);
    if (!list || !data) return kInvalidUID;
    data->SetName(Text(name));
    data->SetVisible(visible);
    data->SetLocked(locked);
    list->InsertLayer(layer, -1);
    // Every spread and master spread gets its part of the new layer.
    InterfacePtr<ISpreadList> spreads(db_, db_->GetRootUID());
    InterfacePtr<IMasterSpreadList> masters(db_, db_->GetRootUID());
    // The UIDs of both kinds of spread are gathered first, and only then are new objects made and
    // attached.
    std::vector<UID> all;
    for (int32_t i = 0; spreads && i < spreads->GetSpreadCount(); ++i) all.push_back(spreads->GetNthSpreadUID(i));
    for (int32_t i = 0; masters && i < masters->GetMasterSpreadCount(); ++i)
        all.push_back(masters->GetNthMasterSpreadUID(i));
    for (UID spread : all) {
        const UID part = db_->NewUID(kSpreadLayerBoss);
        InterfacePtr<ISpreadLayer> spreadLayer(db_, part);
        // This UID is the link from the part to its document layer. SpreadLayer finds the part by
        // it, not by its position among the spread's children.
        spreadLayer->SetDocLayerUID(layer);
        AttachChild(Ref(spread), part);
    }
    return layer;
}

// Only the document layer is changed. The spreads' parts refer to it by UID and hold no copy of
// the state that would need updating here.
void DocumentBuilder::SetLayerState(UID layer, bool visible, bool locked) {
    InterfacePtr<IDocumentLayer> data(db_, layer);
    if (!data) return;
    data->SetVisible(visible);
    data->SetLocked(locked);
}

// Builds the spread's children in a fixed order: first a layer for the pages, then one part for
// each document layer in list order. The spread is in no list yet and its pages have no place of
// their own, so the caller must insert it and then call ArrangeSpreads.
UID DocumentBuilder::MakeSpread(ClassID cls, int32_t pageCount, double width, double height) {
    const UID spread = db_->NewUID(cls);
    // The page layer has the same class as the parts made below but is given no document layer,
    // which is what tells it apart from them.
    const UID pageLayer = db_->NewUID(kSpreadLayerBoss);
    if (spread == kInvalidUID || !AttachChild(Ref(spread), pageLayer)) return kInvalidUID;
    InterfacePtr<ILayerList> layers(db_, db_->GetRootUID());
    for (int32_t i = 0; layers && i < layers->GetLayerCount(); ++i) {
        const UID part = db_->NewUID(kSpreadLayerBoss);
        InterfacePtr<ISpreadLayer> spreadLayer(db_, part);
        spreadLayer->SetDocLayerUID(layers->GetNthLayerUID(i));
        AttachChild(Ref(spread), part);
    }
    for (int32_t i = 0; i < pageCount; ++i) {
        const UID page = db_->NewUID(kPageBoss);
        InterfacePtr<IGeometry> geometry(db_, page);
        // Each page stores the same bounds, starting at 0, 0. What sets the pages of a spread
        // apart is their matrices, so code that needs a page's place must go through its
        // ITransform, as onPage does in BuildPagesAndMasters.
        if (!geometry || !geometry->SetStoredBounds(PMRect(0, 0, width, height))) return kInvalidUID;
        AttachChild(Ref(pageLayer), page);
    }
    return spread;
}

UID DocumentBuilder::AddSpread(int32_t pageCount, double width, double height) {
    InterfacePtr<ISpreadList> list(db_, db_->GetRootUID());
    const UID spread = list ? MakeSpread(kSpreadBoss, pageCount, width, height) : kInvalidUID;
    if (spread == kInvalidUID) return kInvalidUID;
    list->InsertSpread(spread, -1);
    // ArrangeSpreads is given only the database, so the spread must already be in the list when it
    // runs.
    ArrangeSpreads(db_);
    return spread;
}

UID DocumentBuilder::AddMasterSpread(const char* prefix, const char* baseName, int32_t pageCount, double width,
                                     double height) {
    InterfacePtr<IMasterSpreadList> list(db_, db_->GetRootUID());
    const UID spread = list ? MakeSpread(kMasterSpreadBoss, pageCount, width, height) : kInvalidUID;
    InterfacePtr<IMasterSpread> names(db_, spread);
    // This one check also covers a missing list and a failed MakeSpread: spread is then
    // kInvalidUID, which is expected to yield no interface.
    if (!names) return kInvalidUID;
    names->SetNames(Text(prefix), Text(baseName));
    list->InsertMasterSpread(spread, -1);
    ArrangeSpreads(db_);
    return spread;
}

std::vector<UID> DocumentBuilder::Pages(UID spread) const {
    std::vector<UID> pages;
    InterfacePtr<ISpreadPageList> list(db_, spread);
    for (int32_t i = 0; list && i < list->GetNumPages(); ++i) pages.push_back(list->GetNthPageUID(i));
    return pages;
}

UID DocumentBuilder::DocumentPage(int32_t index) const {
    InterfacePtr<IPageList> pages(db_, db_->GetRootUID());
    return pages ? pages->GetNthPageUID(index) : kInvalidUID;
}

void DocumentBuilder::ApplyMaster(UID page, UID masterSpread) {
    InterfacePtr<IAppliedMaster> applied(db_, page);
    // kInvalidUID is let through on purpose, so a page can be left with no master. Any other UID
    // must be a master spread, or the page silently keeps what it had.
    if (applied && (masterSpread == kInvalidUID || IsA(db_, masterSpread, kMasterSpreadBoss)))
        applied->SetMasterSpreadUID(masterSpread);
}

// A master has no separate "based on" field here: the relation is held by its pages, which apply a
// master just as document pages do. The checks are therefore ApplyMaster's, and kInvalidUID
// removes the base from all the pages.
void DocumentBuilder::BaseMasterOn(UID masterSpread, UID basedOn) {
    for (UID page : Pages(masterSpread)) ApplyMaster(page, basedOn);
}

void DocumentBuilder::SetPageNames(UID page, const char* name, const char* numberText) {
    InterfacePtr<IPageNameData> names(db_, page);
    if (!names) return;
    names->SetName(Text(name));
    names->SetNumberText(Text(numberText));
}

UID DocumentBuilder::SpreadLayer(UID spread, UID documentLayer) const {
    InterfacePtr<IHierarchy> h(db_, spread);
    InterfacePtr<ILayerList> layers(db_, db_->GetRootUID());
    if (documentLayer == kInvalidUID && layers) documentLayer = layers->GetNthLayerUID(0);
    // The test for kInvalidUID matters in a document without layers: the page layer has no
    // document layer either, and could otherwise be taken for a match.
    for (int32_t i = 0; h && documentLayer != kInvalidUID && i < h->GetChildCount(); ++i) {
        InterfacePtr<ISpreadLayer> part(db_, h->GetChildUID(i));
        if (part && part->GetDocLayerUID() == documentLayer) return h->GetChildUID(i);
    }
    return kInvalidUID;
}

// Works only for a master item with a path, since the copy is made by AddSpline. The path, graphic
// mark and matrix are carried over; name, labels and children are not. The item's own matrix is
// taken as leading to spread coordinates, as it does for an item directly in a spread layer.
UID DocumentBuilder::OverrideMasterItem(UID page, UID masterItem) {
    InterfacePtr<IMasterOverrideList> overrides(db_, page);
    InterfacePtr<IHierarchy> pageHierarchy(db_, page);
    InterfacePtr<IHierarchy> item(db_, masterItem);
    InterfacePtr<IPathGeometry> path(db_, masterItem);
    InterfacePtr<ISpreadLayer> masterLayer(db_, item ? item->GetLayerUID() : kInvalidUID);
    if (!overrides || !pageHierarchy || !path || !masterLayer) return kInvalidUID;
    const UID layer = SpreadLayer(pageHierarchy->GetSpreadUID(), masterLayer->GetDocLayerUID());
    InterfacePtr<IFrameData> frame(db_, masterItem);
    // If the page's spread has no part for that document layer, layer is kInvalidUID, NewItem
    // refuses it as a parent and nothing is made or recorded.
    const UID copy = AddSpline(layer, path->GetPaths(), frame && frame->HasGraphicMark());
    if (copy == kInvalidUID) return kInvalidUID;
    // The copy stands where the master item shows on the page: the master page's place is
    // taken off, the page's put on.
    InterfacePtr<ITransform> masterMatrix(db_, masterItem);
    InterfacePtr<IAppliedMaster> applied(db_, page);
    InterfacePtr<ISpreadPageList> masterPages(db_, applied ? applied->GetMasterSpreadUID() : kInvalidUID);
    // The master page that stands behind this page. applied is not null where it is used, because
    // masterPages can only exist when applied did.
    InterfacePtr<ITransform> masterPage(db_, masterPages ? masterPages->GetNthPageUID(applied->GetMasterPageIndex(0))
                                                          : kInvalidUID);
    InterfacePtr<ITransform> thisPage(db_, page);
    PMMatrix m = masterMatrix ? masterMatrix->GetInnerToParentMatrix() : PMMatrix();
    // For example, with the master page at (-612, 0) and this page at (0, 1000), a corner at
    // (-576, 36) becomes (36, 36) relative to the master page and then (36, 1036) on this one.
    // When the page applies no master there is no master page to take off, and the copy keeps the
    // master item's matrix.
    if (masterPage && thisPage)
        m = m * masterPage->GetInnerToParentMatrix().Inverse() * thisPage->GetInnerToParentMatrix();
    SetMatrix(copy, m);
    overrides->AddOverride(masterItem, copy);
    return copy;
}

UID DocumentBuilder::NewItem(ClassID cls, UID parent) {
    // Checked before anything is created, so a wrong parent leaves no stray object behind. The
    // layer that holds a spread's pages passes too, as it is of the same class as the other spread
    // layers.
    const bool fits = IsA(db_, parent, kPageItemBoss) || IsA(db_, parent, kSpreadLayerBoss);
    if (!fits) return kInvalidUID;
    const UID uid = db_->NewUID(cls);
    if (!AttachChild(Ref(parent), uid)) {
        // The item was just made, so it is there to delete; the builder answers kInvalidUID.
        (void)db_->DeleteUID(uid);
        return kInvalidUID;
    }
    return uid;
}

// Frames, ovals, polygons and lines all come through here and differ only in their path. A refused
// parent shows up as a null path or frame, because NewItem then gives kInvalidUID.
UID DocumentBuilder::AddSpline(UID parent, const PMPathList& paths, bool graphic) {
    const UID uid = NewItem(kSplineItemBoss, parent);
    InterfacePtr<IPathGeometry> path(db_, uid);
    InterfacePtr<IFrameData> frame(db_, uid);
    if (!path || !frame) return kInvalidUID;
    path->SetPaths(paths);
    frame->SetGraphicMark(graphic);
    return uid;
}

UID DocumentBuilder::AddFrame(UID parent, const PMRect& bounds, FrameKind kind) {
    return AddSpline(parent, RectanglePath(bounds), kind == FrameKind::kGraphic);
}

UID DocumentBuilder::AddTextFrame(UID parent, const PMRect& bounds) {
    const UID frame = AddFrame(parent, bounds);
    if (frame == kInvalidUID) return kInvalidUID;
    // The column item becomes the first child of the new frame. BuildPagesAndMasters depends on
    // that when it reads child 0 to fill columnItems.
    InterfacePtr<ITextColumns> columns(db_, NewItem(kMultiColumnItemBoss, frame));
    if (!columns) return kInvalidUID;
    columns->SetColumns(1, 12);
    return frame;
}

UID DocumentBuilder::AddOval(UID parent, const PMRect& bounds) { return AddSpline(parent, OvalPath(bounds), false); }

UID DocumentBuilder::AddPolygon(UID parent, const std::vector<PMPoint>& points) {
    return AddSpline(parent, PolygonPath(points), false);
}

UID DocumentBuilder::AddLine(UID parent, const PMPoint& from, const PMPoint& to) {
    return AddSpline(parent, LinePath({from, to}), false);
}

// The group is made first and the members are then moved into it in the order given. It sets no
// matrix or bounds on the group, so members drawn for the same parent need no conversion.
UID DocumentBuilder::AddGroup(UID parent, const std::vector<UID>& members) {
    const UID group = NewItem(kGroupItemBoss, parent);
    if (group == kInvalidUID) return kInvalidUID;
    for (UID member : members)
        if (!IsA(db_, member, kPageItemBoss) || !AttachChild(Ref(group), member)) return kInvalidUID;
    return group;
}

UID DocumentBuilder::AddImage(UID frame, int32_t width, int32_t height, int32_t format, int32_t colorCode) {
    return NewImage(kImageItemBoss, frame, width, height, format, colorCode);
}

// The type code is stored where AddImage stores its format, and the colour code is 0. The resource
// must exist beforehand, for instance from AddLinkResource; if the link is refused the answer is
// kInvalidUID.
UID DocumentBuilder::AddPicture(UID frame, int32_t width, int32_t height, uint32_t typeCode, UID resource,
                                uint64_t linkedTime) {
    const UID picture = NewImage(kPictureItemBoss, frame, width, height, static_cast<int32_t>(typeCode), 0);
    InterfacePtr<ILink> link(db_, picture);
    if (!link || !link->SetLink(resource, linkedTime)) return kInvalidUID;
    return picture;
}

UID DocumentBuilder::AddLinkResource(const char* uri, const char* formatName, int32_t flags, const std::string& bytes) {
    InterfacePtr<ILinkResource> resource(db_, db_->NewUID(kLinkResourceBoss));
    if (!resource) return kInvalidUID;
    URI parsed;
    parsed.SetURI(uri);
    PMString format(formatName);
    resource->Set(parsed, format);
    resource->SetFlags(flags);
    // bytes is used only when flags contains kResourceEmbedded; otherwise it is ignored.
    if ((flags & kResourceEmbedded) != 0) resource->Embed(bytes);
    return ::GetUID(resource);
}

void DocumentBuilder::SetContentName(UID columnItem, const char* name) {
    InterfacePtr<IContentName> content(db_, columnItem);
    if (content) content->SetName(PMString(name));
}

// The frame is checked before the image is made: it must be a spline item, so a group or a spread
// layer is refused here although NewItem would accept it as a parent.
UID DocumentBuilder::NewImage(ClassID cls, UID frame, int32_t width, int32_t height, int32_t format, int32_t colorCode) {
    InterfacePtr<IGeometry> frameGeometry(db_, frame);
    if (!frameGeometry || !IsA(db_, frame, kSplineItemBoss)) return kInvalidUID;
    const UID image = NewItem(cls, frame);
    InterfacePtr<IImageGeometry> size(db_, image);
    InterfacePtr<IImageAttributes> attributes(db_, image);
    if (!size || !attributes) return kInvalidUID;
    size->SetPixelSize(width, height);
    attributes->SetImageAttributes(format, colorCode);
    // Inner bounds are used because the image's parent coordinates are the frame's own inner ones;
    // the frame's matrix must not be applied again. A frame drawn from (72, 300) to (272, 450)
    // gives a translation of (72, 300).
    const PMPoint corner = frameGeometry->GetInnerBounds().LeftTop();
    SetMatrix(image, PMMatrix::Translation(corner.x, corner.y));
    return image;
}

UID DocumentBuilder::AddOtherGraphic(UID frame, const PMRect& bounds) {
    if (!IsA(db_, frame, kSplineItemBoss)) return kInvalidUID;
    const UID graphic = NewItem(kOtherGraphicItemBoss, frame);
    InterfacePtr<IGeometry> geometry(db_, graphic);
    if (!geometry || !geometry->SetStoredBounds(bounds)) return kInvalidUID;
    return graphic;
}

// Like the other setters here that return nothing, this does nothing when the item lacks the
// interface. SetGraphicAttribute, SetTextWrap and SetContour answer false instead, so a test can
// notice.
void DocumentBuilder::SetName(UID item, const char* name) {
    InterfacePtr<IPageItemName> data(db_, item);
    if (data) data->SetName(Text(name));
}

void DocumentBuilder::SetLabel(UID item, const char* label) {
    InterfacePtr<ILabelData> data(db_, item);
    if (data) data->SetLabel(Text(label));
}

void DocumentBuilder::SetKeyedLabel(UID item, const char* key, const char* value) {
    InterfacePtr<ILabelData> data(db_, item);
    if (data) data->SetKeyedLabel(Text(key), Text(value));
}

void DocumentBuilder::SetLocked(UID item, bool locked) {
    InterfacePtr<IItemLockData> data(db_, item);
    if (data) data->SetLocked(locked);
}

// Replaces the matrix and does not combine it with the old one. On an image this also discards the
// translation NewImage used to put it at the frame's corner.
void DocumentBuilder::SetMatrix(UID item, const PMMatrix& matrix) {
    InterfacePtr<ITransform> data(db_, item);
    if (data) data->SetInnerToParentMatrix(matrix);
}

void DocumentBuilder::SetFrameFlag(UID frame, bool flag) {
    InterfacePtr<IFrameData> data(db_, frame);
    if (data) data->SetFrameFlag(flag);
}

void DocumentBuilder::SetReferencedItem(UID item, UID referenced) {
    InterfacePtr<IReferencedItem> data(db_, item);
    // A builder's set-up: the tests that use it check the item.
    if (data) (void)data->SetReferencedUID(referenced);
}

bool DocumentBuilder::SetGraphicAttribute(UID item, ClassID id, const GraphicAttrValue& value) {
    InterfacePtr<IGraphicAttributes> attrs(db_, item);
    if (!attrs) return false;
    attrs->SetAttribute(id, value);
    return true;
}

bool DocumentBuilder::SetTextWrap(UID item, const TextWrapSettings& wrap) {
    InterfacePtr<ITextWrap> data(db_, item);
    if (!data) return false;
    data->SetSettings(wrap);
    return true;
}

bool DocumentBuilder::SetContour(UID item, const ContourSettings& contour) {
    InterfacePtr<IContourWrap> data(db_, item);
    if (!data) return false;
    data->SetSettings(contour);
    return true;
}

// All seven values go to the same IGraphicAttributes, and its absence is the only way a step
// fails, so either the first step stops the chain with nothing written or all are set. crops is
// not used as a rectangle but as four separate amounts: PMRect(1, 2, 3, 4) means left 1, top 2,
// right 3, bottom 4.
bool DocumentBuilder::SetFitting(UID frame, int32_t fitting, int32_t referencePoint, const PMRect& crops,
                                 bool autoFit) {
    return SetGraphicAttribute(frame, kFittingAttr, GraphicAttrValue::Int(fitting)) &&
           SetGraphicAttribute(frame, kFittingReferencePointAttr, GraphicAttrValue::Int(referencePoint)) &&
           SetGraphicAttribute(frame, kCropLeftAttr, GraphicAttrValue::Real(crops.left)) &&
           SetGraphicAttribute(frame, kCropTopAttr, GraphicAttrValue::Real(crops.top)) &&
           SetGraphicAttribute(frame, kCropRightAttr, GraphicAttrValue::Real(crops.right)) &&
           SetGraphicAttribute(frame, kCropBottomAttr, GraphicAttrValue::Real(crops.bottom)) &&
           SetGraphicAttribute(frame, kAutoFitAttr, GraphicAttrValue::Int(autoFit ? 1 : 0));
}

// The order matters: layers, then spreads, then masters, then items. Adding a spread arranges the
// spreads again, so all of them exist before onPage first reads a page's matrix.
PagesAndMasters BuildPagesAndMasters(IDataBase* db) {
    DocumentBuilder b(db);
    PagesAndMasters f;
    // This must be the first layer of the document, because the SpreadLayer calls below that name
    // no layer take the first one.
    f.layer1 = b.AddLayer("Layer 1");
    f.back = b.AddLayer("Back", false, true);
    f.spread1 = b.AddSpread(1);
    f.spread2 = b.AddSpread(2);
    f.masterA = b.AddMasterSpread("A", "Master", 2);
    f.masterB = b.AddMasterSpread("B", "Master", 1);
    f.page1 = b.Pages(f.spread1)[0];
    f.page2 = b.Pages(f.spread2)[0];
    f.page3 = b.Pages(f.spread2)[1];
    f.masterAPage1 = b.Pages(f.masterA)[0];
    f.masterAPage2 = b.Pages(f.masterA)[1];
    f.masterBPage = b.Pages(f.masterB)[0];
    // Page 1 applies B, whose page applies A, so the document has a chain of two masters as well
    // as pages that apply A directly.
    b.BaseMasterOn(f.masterB, f.masterA);
    b.ApplyMaster(f.page1, f.masterB);
    b.ApplyMaster(f.page2, f.masterA);
    b.ApplyMaster(f.page3, f.masterA);

    // Items lie in spread coordinates: a page's top-left corner is where its matrix puts it.
    auto onPage = [&](UID page, double l, double t, double r, double bottom) {
        // Only the page's origin is moved, so this fits pages that are neither scaled nor rotated.
        // With a page origin of (612, 0), the bounds 72, 72, 272, 222 become 684, 72, 884, 222.
        InterfacePtr<ITransform> m(db, page);
        const PMPoint o = m ? m->GetInnerToParentMatrix().Transform(PMPoint(0, 0)) : PMPoint();
        return PMRect(o.x + l, o.y + t, o.x + r, o.y + bottom);
    };
    const UID masterALayer = b.SpreadLayer(f.masterA);
    f.masterAFrame1 = b.AddFrame(masterALayer, onPage(f.masterAPage1, 36, 36, 576, 96));
    f.masterAFrame2 = b.AddFrame(masterALayer, onPage(f.masterAPage1, 36, 700, 576, 756));
    f.masterBFrame = b.AddFrame(b.SpreadLayer(f.masterB), onPage(f.masterBPage, 36, 36, 300, 120));
    b.SetName(f.masterAFrame1, "Header");
    b.SetLabel(f.masterAFrame2, "footer");

    const UID layer1 = b.SpreadLayer(f.spread1);
    // Two frames of 100 x 50 side by side above one of 228 x 50; together they span 72 to 300
    // across and 72 to 200 down. A braced list is evaluated left to right, so they are created in
    // index order.
    f.groupFrames = {b.AddFrame(layer1, onPage(f.page1, 72, 72, 172, 122)),
                     b.AddFrame(layer1, onPage(f.page1, 200, 72, 300, 122)),
                     b.AddFrame(layer1, onPage(f.page1, 72, 150, 300, 200))};
    f.groupOfThree = b.AddGroup(layer1, f.groupFrames);
    f.unassignedFrame = b.AddFrame(layer1, onPage(f.page1, 72, 300, 540, 400));
    // Runs from 64 to 14 points left of the page's edge, so it doesn't touch the page.
    f.pasteboardFrame = b.AddFrame(layer1, onPage(f.page1, -64, 100, -14, 200));
    b.SetLabel(f.unassignedFrame, "unassigned");
    b.SetKeyedLabel(f.unassignedFrame, "sku", "A-100");
    b.SetKeyedLabel(f.unassignedFrame, "price", "12.50");
    b.SetName(f.groupOfThree, "Three");

    const UID layer2 = b.SpreadLayer(f.spread2);
    // Needs page 2 to apply A already, as the copy's place is worked out from the applied master
    // page. The copy doesn't take over the name "Header" set above.
    f.overrideFrame = b.OverrideMasterItem(f.page2, f.masterAFrame1);
    f.textFrames = {b.AddTextFrame(layer2, onPage(f.page2, 72, 200, 300, 400)),
                    b.AddTextFrame(layer2, onPage(f.page2, 320, 200, 540, 400))};
    for (UID frame : f.textFrames) {
        InterfacePtr<IHierarchy> h(db, frame);
        // AddTextFrame returns only the frame, so the column item has to be read back from the
        // hierarchy.
        f.columnItems.push_back(h ? h->GetChildUID(0) : kInvalidUID);
    }
    f.textGroup = b.AddGroup(layer2, f.textFrames);
    f.textHolder = b.AddFrame(layer2, onPage(f.page2, 60, 180, 560, 420));
    InterfacePtr<IHierarchy> holder(db, f.textHolder);
    // Moves the group from the spread layer into the holder. The holder's matrix is still the
    // identity, so the text frames stay where they were, inside its bounds: 72 to 540 across
    // within 60 to 560, and 200 to 400 down within 180 to 420.
    if (holder && f.textGroup != kInvalidUID) AttachChild(UIDRef(db, f.textHolder), f.textGroup);

    f.emptyGraphicFrame = b.AddFrame(layer2, onPage(f.page3, 72, 72, 272, 222), DocumentBuilder::FrameKind::kGraphic);
    f.imageFrame = b.AddFrame(layer2, onPage(f.page3, 72, 300, 272, 450), DocumentBuilder::FrameKind::kGraphic);
    f.image = b.AddImage(f.imageFrame, 100, 50, 2, 3);
    // The only item of this document that is not on "Layer 1". The layer being hidden and locked
    // doesn't stop the builder, which never looks at a layer's state when it adds items.
    f.backFrame = b.AddFrame(b.SpreadLayer(f.spread2, f.back), onPage(f.page3, 300, 600, 500, 700));
    return f;
}

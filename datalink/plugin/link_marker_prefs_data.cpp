// Link-marker preferences: values, stream and the default marker swatch.
#include "datalink/plugin/link_marker_prefs_data.h"

#include "framework/document/zu_process_command.h"
#include "host/core/cmd_utils.h"
#include "host/core/command_data.h"
#include "host/core/database.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/plugin_base.h"
#include "host/core/pm_stream.h"
#include "host/resources/color_utils.h"
#include "host/resources/swatch_list.h"

namespace {

// Markers of inactive links take this colour value.
constexpr int32_t kInactiveMarkerColor = 1;

// Set in each colour word written, so that its top byte is not 0 and a reader knows that the
// swatch follows: colour 0x00DA422B is stored as 0x01DA422B.
constexpr uint32_t kColorWordFlag = 0x01000000;

}  // namespace

// Copies through the virtual setters, so a derived class that overrides them sees each value. A
// null source leaves everything as it was.
void LinkMarkerPrefs::CopyFrom(const ILinkMarkerPrefs* other) {
    if (other == nullptr) return;
    SetShown(other->GetShown());
    SetColor(other->GetColor());
    SetStrokeWeight(other->GetStrokeWeight());
    SetHeightRatio(other->GetHeightRatio());
    SetWidthRatio(other->GetWidthRatio());
}

int32_t LinkMarkerPrefs::GetInactiveColor() const { return kInactiveMarkerColor; }

// A height ratio of exactly 1.0 makes the drawing code add an arm at both ends of a marker's leg;
// any other ratio gives one arm.
PersistLinkMarkerPrefs::PersistLinkMarkerPrefs(IPMUnknown* boss) : LinkMarkerPrefs(boss) {
    strokeWeight_ = 1.5;
    heightRatio_ = 1.0;
    widthRatio_ = 0.25;
}

void PersistLinkMarkerPrefs::CopyFrom(const ILinkMarkerPrefs* other) {
    if (other == nullptr) return;
    // One PreDirty before the first change covers all the fields, which are therefore written
    // directly and not through the setters.
    PreDirty(kPersistLinkMarkerPrefsImpl);
    shown_ = other->GetShown();
    color_ = other->GetColor();
    strokeWeight_ = other->GetStrokeWeight();
    heightRatio_ = other->GetHeightRatio();
    widthRatio_ = other->GetWidthRatio();
    // The default swatch is made only for a copied colour of none (negative) and only while this
    // object has no swatch yet.
    if (color_ >= 0 || swatch_ != kInvalidUID) return;
    CreateDefaultSwatch();
}

// Writes swatch_ and color_ without a PreDirty of its own, so it relies on the one its caller
// CopyFrom has made.
void PersistLinkMarkerPrefs::CreateDefaultSwatch() {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kCreateColorSwatchCmdBoss));
    InterfacePtr<IColorData> color(cmd, IColorData::kIID);
    InterfacePtr<IUIDData> target(cmd, IUIDData::kIID);
    if (!cmd || !color || !target) return;
    cmd->SetUndoability(ICommand::kAutoUndo);
    // The components are fractions of 1: 218 / 255 is about 0.855.
    color->SetColorData(kPMCsCalRGB, {218 / 255.0, 66 / 255.0, 43 / 255.0});
    target->Set(::GetUIDRef(this));
    // On failure the values copied stand; the swatch is tried again at the next copy.
    if (ZuProcessCommand(cmd) != kSuccess) return;
    const UIDList* items = cmd->GetItemList();
    if (items->empty()) return;
    swatch_ = (*items)[0];
    InterfacePtr<IColorUtils> utils(static_cast<IColorUtils*>(UtilsBoss::QueryUtils(IColorUtils::kIID)));
    if (utils) color_ = utils->GetUIColorValue(items->GetRef(0), 0);
}

// This setter and those below call PreDirty before the field changes, once for each value set.
void PersistLinkMarkerPrefs::SetShown(int16_t shown) {
    PreDirty(kPersistLinkMarkerPrefsImpl);
    shown_ = shown;
}

void PersistLinkMarkerPrefs::SetColor(int32_t color) {
    PreDirty(kPersistLinkMarkerPrefsImpl);
    color_ = color;
}

void PersistLinkMarkerPrefs::SetStrokeWeight(const double& weight) {
    PreDirty(kPersistLinkMarkerPrefsImpl);
    strokeWeight_ = weight;
}

void PersistLinkMarkerPrefs::SetHeightRatio(const double& ratio) {
    PreDirty(kPersistLinkMarkerPrefsImpl);
    heightRatio_ = ratio;
}

void PersistLinkMarkerPrefs::SetWidthRatio(const double& ratio) {
    PreDirty(kPersistLinkMarkerPrefsImpl);
    widthRatio_ = ratio;
}

// The same calls read and write, so their order is the stream format and must not change. When
// reading, the word prepared here is simply overwritten.
void PersistLinkMarkerPrefs::ReadWrite(IPMStream* stream, ImplementationID) {
    auto word = static_cast<uint32_t>(color_) | kColorWordFlag;
    stream->XferInt16(shown_);
    stream->XferInt32(word);
    stream->XferRealNumber(strokeWeight_);
    stream->XferRealNumber(heightRatio_);
    stream->XferRealNumber(widthRatio_);
    const uint32_t top = word >> 24;
    // Takes the flag off again, also after writing: 0x01DA422B becomes 0x00DA422B. The colour -1
    // has all bits set, so the flag changes nothing in it and it must not be masked.
    if (top != 0 && top != 0xFF) word &= ~0xFF000000u;
    color_ = static_cast<int32_t>(word);
    // Reached only when reading, since a written word carries the flag. The older stream ends
    // here, and swatch_ keeps its value.
    if (top == 0) return;
    stream->XferReference(swatch_);
}

REGISTER_IMPLEMENTATION(LinkMarkerPrefs, kLinkMarkerPrefsImpl)
REGISTER_PERSIST_IMPLEMENTATION(PersistLinkMarkerPrefs, kPersistLinkMarkerPrefsImpl)

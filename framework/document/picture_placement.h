// Placing pictures into frames: the naming of placed pictures after their source, the rewrite
// of a link resource's location, the session's place preferences, and the fittings that a
// link tag's picture placement value asks for after a placement.
//
// The placement operations themselves are members of ZuPageItem (PlacePicture, RelinkPicture,
// CanRelinkTo, FitFrameToContent, GetPlaceTargetUID, GetLinkURI; picture_placement.cpp).
#pragma once

#include <cstdint>
#include <string>

#include "host/core/ids.h"
#include "host/core/uid.h"
#include "host/files/uri.h"

class IDataBase;
class ZuPageItem;

// A link tag's picture placement: what follows a successful placement (never a relink).
enum PicturePlacement : int16_t {
    kPlacementAsPlaced = 0,        // 'ppis': the picture stays as the host placed it
    kPlacementDefault = 1,         // 'Dflt': 100%, moved to the frame's reference point
    kPlacementCentred = 2,         // 'cntB': as 1, then centred
    kPlacementFitContent = 3,      // 'ppfi': each axis scaled to the frame
    kPlacementFitProportional = 4, // 'ppfa': scaled proportionally to fit
    kPlacementFill = 5,            // 'ppaf': scaled proportionally to fill
    kPlacementFrameToContent = 6,  // 'ppbf': 100%, the frame fitted to the picture, centred
    kPlacementFitWidth = 7,        // 'ppfh': the picture to the frame's width, the height fitted
};

// The script code of a placement value ('ppis' for values outside 0-7).
uint32_t PicturePlacementScriptCode(int16_t placement);
// Runs the steps that follow a placement by the value (values outside 0-7 as 0).
void ApplyPicturePlacement(const ZuPageItem& frame, int16_t placement);

// The file form of a URL: "file:/" + its host (the authority without a user part up to '@'
// and without a port from ':') + its path with one trailing '/' removed; a file URI as it is.
URI FileFormOfURL(const URI& url);

// Sets the session's place preferences for a picture box: nothing below number 1; option 0
// gives code 6, 2 gives 5, 3 gives 4, 4 gives 3, any other 0. Returns the command's result,
// or kSuccess when nothing had to change.
[[nodiscard]] ErrorCode SetPlacePreferences(int32_t number, int32_t option);

// Replaces the URI at the start of a link resource's persistent data by another; false, with
// nothing written, when the data does not begin with the resource's own URI.
[[nodiscard]] bool RewriteLinkResourceURI(IDataBase* db, UID resource, const URI& uri);

// Names the picture placed on a target after its source: the URI's text, followed by " {", the
// time in ISO 8601 form and "}" when the time is not -1 (100-ns ticks since 1601).
void LabelPlacedPicture(IDataBase* db, UID target, const URI& uri, int64_t fileTime);
// Reads such a name back: the URI and, when the name carries one, the time (may be null; left
// alone without a time). True when the name is a URI with a scheme.
[[nodiscard]] bool ReadPictureLabel(IDataBase* db, UID uid, URI& uri, int64_t* fileTime);

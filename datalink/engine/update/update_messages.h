// Messages of the update from data that the writers of values and the agents log (entries of
// the core plug-in's messages list).
#pragma once

#include "framework/log/message_log.h"

inline constexpr LogMessageID kMsgUpdateOutOfMemory = 104;     // severity 5, no parameters
inline constexpr LogMessageID kMsgNoExistingPrice = 105;       // severity 3: key, field, subfield
inline constexpr LogMessageID kMsgMalformedPriceStyle = 106;   // severity 4
inline constexpr LogMessageID kMsgNoSuchPriceStyle = 107;      // severity 4
inline constexpr LogMessageID kMsgStyledPriceTooLong = 108;    // severity 4
inline constexpr LogMessageID kMsgMalformedStyledData = 109;   // severity 4
inline constexpr LogMessageID kMsgUnanchoredFrame = 110;
inline constexpr LogMessageID kMsgCantNestAnchoredFrame = 111;
inline constexpr LogMessageID kMsgCantCreateAnchoredFrame = 112;
inline constexpr LogMessageID kMsgCantAnchorFrame = 113;
inline constexpr LogMessageID kMsgCantFindBoxPicture = 114;
inline constexpr LogMessageID kMsgCantFitEmptyPicture = 115;
inline constexpr LogMessageID kMsgCantFitPicture = 116;
inline constexpr LogMessageID kMsgCantImportBoxPicture = 117;
inline constexpr LogMessageID kMsgPictureImportFailed = 119;   // severity 4
inline constexpr LogMessageID kMsgPictureNotFound = 120;       // severity 4

// Data from the document and key updates.
inline constexpr LogMessageID kMsgNewKeyTooLong = 89;          // severity 4: old key, field, new key, 255
inline constexpr LogMessageID kUpdateKeyMessageBase = 90;      // + GFWK code of a key-update look-up
inline constexpr LogMessageID kMsgExtractOutOfMemory = 123;    // severity 5, no parameters

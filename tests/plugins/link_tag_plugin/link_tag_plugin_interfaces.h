// Interfaces of the link-tag test plug-in: a character attribute class of its own, derived from
// the host's kTextAttrBaseBoss, as the data-linking plug-in tags linked text.
#pragma once

#include <cstdint>

#include "host/core/ids.h"
#include "host/core/pm_string.h"
#include "host/core/pm_unknown.h"

inline constexpr PluginID kLinkTagTestPluginID{0x7E500};
// The link-tag attribute class, with the number the data-linking plug-in gives it.
inline constexpr ClassID kLinkTagAttrBoss{0x43A0F};
// A cell attribute class carrying the same tag, as the data-linking plug-in tags linked cells.
inline constexpr ClassID kLinkTagCellAttrTestBoss{0x7E503};

// The tag of a piece of linked text: the record it stands for and the field. Persistent: the
// tag (32) and the field name (a host string).
class ILinkTagData : public IPMUnknown {
public:
    static constexpr PMIID kIID{0x7E501};
    virtual int32_t GetTag() const = 0;
    virtual PMString GetField() const = 0;
    virtual void Set(int32_t tag, const PMString& field) = 0;
};

// IDs of the setting test plug-in, which stands in for the host's document setting
// kDocumentBooleanSettingIID and its command kSetDocumentBooleanSettingCmdBoss (host_ids.h).
#pragma once

#include "host/core/host_ids.h"

inline constexpr PluginID kSettingPluginID{0x7E501};
inline constexpr PMIID kSettingCmdCountIID{0x7E500};              // IIntData on the utils boss: runs of 573

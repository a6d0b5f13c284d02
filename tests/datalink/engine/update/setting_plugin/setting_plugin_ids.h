// IDs of the setting test plug-in: the host numbers it stands in for, and its own.
#pragma once

#include "host/core/ids.h"

inline constexpr PluginID kSettingPluginID{0x7E501};
inline constexpr PMIID kDocumentBooleanSettingIID{580};          // IBoolData on document workspaces
inline constexpr ClassID kSetDocumentBooleanSettingCmdBoss{573};  // sets it
inline constexpr PMIID kSettingCmdCountIID{0x7E500};              // IIntData on the utils boss: runs of 573

// The numbers of drawing: the adornment interfaces, the global text adornment service and its
// provider. Stand-in numbers of their own block, 0xF0004100-0xF00041FF.
#pragma once

#include "host/core/ids.h"

inline constexpr PMIID kIID_IADORNMENTSHAPE{0xF0004100};        // IAdornmentShape on a page-item adornment class
inline constexpr PMIID kIID_IGLOBALTEXTADORNMENT{0xF0004101};   // IGlobalTextAdornment on a class serving
                                                                //   kGlobalTextAdornmentService
inline constexpr PMIID kIID_ITEXTADORNMENT{0xF0004102};         // ITextAdornment on a text attribute class
inline constexpr ImplementationID kGlobalTextAdornmentProviderImpl{0xF0004100};  // the provider beside a
                                                                //   plug-in's IGlobalTextAdornment
inline constexpr ServiceID kGlobalTextAdornmentService{0xF0004100};  // global text adornments of plug-ins

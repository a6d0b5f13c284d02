# What keeps a build of the whole tree quick on a machine of few cores: ccache when it is
# installed, and for the sanitizer build the lowest optimisation and debug-info levels that
# still find faults and report them at file:line.

# ccache as the compiler launcher, unless another launcher was asked for. The sloppiness is
# what lets ccache cache compilations that use a precompiled header (the test executables do):
# without it every such compilation bypasses the cache. The header is built just before its
# users, so its time stamps say nothing; __DATE__ and __TIME__ are not used.
option(VC_CCACHE "Compile through ccache when it is installed" ON)
if(VC_CCACHE)
  find_program(VC_CCACHE_PROGRAM ccache)
  set(vc_launcher_given "")
  if(CMAKE_CXX_COMPILER_LAUNCHER)
    get_filename_component(vc_launcher_given "${CMAKE_CXX_COMPILER_LAUNCHER}" NAME)
  endif()
  if(VC_CCACHE_PROGRAM AND (vc_launcher_given STREQUAL "" OR vc_launcher_given STREQUAL "ccache"))
    set(vc_ccache_launcher ${CMAKE_COMMAND} -E env
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${VC_CCACHE_PROGRAM})
    set(CMAKE_C_COMPILER_LAUNCHER ${vc_ccache_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${vc_ccache_launcher})
  endif()
endif()

# The sanitizer build exists to find faults, not to be stepped through. -Og keeps every
# sanitizer check (it inlines less than -O1, so reports keep more frames), the tests run as fast
# as under -O2, and it compiles in half the time of -O2 -g; clang takes it as -O1. Line tables
# (-g1, which clang reads as -gline-tables-only) give each report its file:line stack, inlined
# frames included. NDEBUG stays as the build type sets it.
if(VC_SANITIZE)
  foreach(lang C CXX)
    separate_arguments(flags UNIX_COMMAND "${CMAKE_${lang}_FLAGS_RELWITHDEBINFO}")
    list(FILTER flags EXCLUDE REGEX "^-(O[0-9a-z]*|g[0-9]?)$")
    list(JOIN flags " " flags)
    set(CMAKE_${lang}_FLAGS_RELWITHDEBINFO "-Og -g1 ${flags}")
  endforeach()
endif()

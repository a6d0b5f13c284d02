# Helpers for the project's kinds of targets.

# Whether a shared object may be linked with -Wl,--no-undefined: g++ links the sanitizers'
# runtime into shared objects, clang only into executables (its sanitizer build would leave
# every __asan_ symbol undefined).
if(VC_SANITIZE AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(VC_NO_UNDEFINED OFF)
else()
  set(VC_NO_UNDEFINED ON)
endif()

# The symbol check: each static library is linked on its own, whole, into a throw-away shared
# object that refuses undefined symbols, against the libraries it declares (and theirs). A
# member defined in a library above it, or a library it uses without declaring it, fails the
# build there with the symbol's name. The objects are the library's own; only an empty file is
# compiled for each check.
set(vc_symbol_check_source ${CMAKE_BINARY_DIR}/vc_symbol_check.cpp)
file(CONFIGURE OUTPUT ${vc_symbol_check_source}
  CONTENT "// The symbol check's shared objects hold only the library they check.\n")
function(vc_check_symbols name)
  if(NOT VC_NO_UNDEFINED)
    return()
  endif()
  add_library(${name}_symbols SHARED ${vc_symbol_check_source})
  target_link_libraries(${name}_symbols PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${name}>")
  target_link_options(${name}_symbols PRIVATE -Wl,--no-undefined)
  set_target_properties(${name}_symbols PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/symbol-check)
endfunction()

# vc_host_library(NAME SOURCES... [LIBS ...]): a shared library of the host stand-in. The
# host's libraries are shared so that the program and every plug-in see one host.
function(vc_host_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  if(VC_NO_UNDEFINED)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

# vc_library(NAME SOURCES... [LIBS ...]): a static library of plug-in code (framework,
# engine, translators). Its symbols are hidden: each plug-in carries its own copy.
function(vc_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  vc_check_symbols(${name})
endfunction()

# vc_plugin(NAME SOURCES... [LIBS ...] [OUTPUT_DIR dir]): a deliverable. NAME_objects is an
# OBJECT library with all its code (unit tests link it); NAME is the MODULE that the host
# loads, exporting only GetPlugIn.
function(vc_plugin name)
  cmake_parse_arguments(ARG "" "OUTPUT_DIR" "SOURCES;LIBS;DEFINITIONS" ${ARGN})
  if(NOT ARG_OUTPUT_DIR)
    set(ARG_OUTPUT_DIR ${VC_PLUGIN_DIR})
  endif()
  add_library(${name}_objects OBJECT ${ARG_SOURCES})
  target_include_directories(${name}_objects PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name}_objects PUBLIC host_plugin_support ${ARG_LIBS})
  target_compile_definitions(${name}_objects PRIVATE ${ARG_DEFINITIONS})
  set_target_properties(${name}_objects PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)

  add_library(${name} MODULE $<TARGET_OBJECTS:${name}_objects>)
  target_link_libraries(${name} PRIVATE host_plugin_support ${ARG_LIBS})
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIR}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()

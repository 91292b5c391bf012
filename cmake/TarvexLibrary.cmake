# Helpers that declare a subsystem library. Registration records (CVar declarations, native
# classes, ...) live in units nothing else references, so a static archive would let the linker
# drop them. Subsystems are therefore object libraries, and every program links the object files
# of all the subsystems it needs, directly: nothing can be left out.

# The folder includes are written from: libraries/ for a library there, src/ for every other.
function(_tarvex_include_root out)
  set(libraries "${PROJECT_SOURCE_DIR}/libraries")
  cmake_path(IS_PREFIX libraries "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE in_libraries)
  if(in_libraries)
    set(${out} "${libraries}" PARENT_SCOPE)
  else()
    set(${out} "${PROJECT_SOURCE_DIR}/src" PARENT_SCOPE)
  endif()
endfunction()

# tarvex_library(NAME [SOURCES ...] [DEPS ...] [EXTRA_DIRS ...])
# Sources default to the *.cpp files at the top of the calling folder (and of EXTRA_DIRS).
# DEPS may name other subsystem libraries or external targets and libraries.
function(tarvex_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;EXTRA_DIRS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    foreach(dir IN LISTS ARG_EXTRA_DIRS)
      file(GLOB more CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp")
      list(APPEND ARG_SOURCES ${more})
    endforeach()
  endif()
  if(NOT ARG_SOURCES)
    # A subsystem whose folder has no units yet still exists as a target.
    set(stub "${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp")
    file(WRITE "${stub}" "// no units yet\n")
    set(ARG_SOURCES "${stub}")
  endif()
  add_library(${name} OBJECT ${ARG_SOURCES})
  # Includes name their library: a header is written from src/ ("simulation/world/portals.h"), or from
  # libraries/ for the toolkits there, never by a bare name through its folder.
  _tarvex_include_root(root)
  target_include_directories(${name} PUBLIC "${root}")
  set(own "")
  foreach(dep IN LISTS ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${dep})
    if(TARGET ${dep})
      get_target_property(kind ${dep} TARVEX_SUBSYSTEM)
      if(kind)
        list(APPEND own ${dep})
      endif()
    endif()
  endforeach()
  set_target_properties(${name} PROPERTIES TARVEX_SUBSYSTEM TRUE TARVEX_DEPS "${own}")
endfunction()

# Collects `lib` and every subsystem library it depends on into the list named by `out`.
function(_tarvex_closure lib out)
  set(seen ${${out}})
  if(lib IN_LIST seen)
    return()
  endif()
  list(APPEND seen ${lib})
  get_target_property(deps ${lib} TARVEX_DEPS)
  foreach(dep IN LISTS deps)
    _tarvex_closure(${dep} seen)
  endforeach()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# tarvex_link(TARGET lib...): links the object files of these subsystem libraries and of all
# the subsystems they depend on into a program, each exactly once.
function(tarvex_link target)
  set(all "")
  foreach(lib IN LISTS ARGN)
    _tarvex_closure(${lib} all)
  endforeach()
  target_link_libraries(${target} PRIVATE ${all})
endfunction()

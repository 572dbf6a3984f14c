# A game build that reuses the engine libraries of an existing build folder
# (-DKESTRUNE_ENGINE_DIR=that folder): only the game's translated code, the
# program entry and the launcher's record of the expected ROM are compiled
# here, and linked against that folder's libraries.
set(kes_engine_file ${KESTRUNE_ENGINE_DIR}/engine/kestrune-engine.cmake)
if(NOT EXISTS ${kes_engine_file})
  message(FATAL_ERROR "KESTRUNE_ENGINE_DIR=${KESTRUNE_ENGINE_DIR} is not a configured Kestrune build folder "
                      "(no engine/kestrune-engine.cmake in it). Build the engine first: "
                      "KES_BUILD_TARGETS=kestrune bash scripts/build.sh ${KESTRUNE_ENGINE_DIR} "
                      "(scripts/setup.sh does that for build/), or leave KESTRUNE_ENGINE_DIR out to build "
                      "everything here.")
endif()
include(${kes_engine_file})
if(NOT KES_ENGINE_SOURCE_DIR STREQUAL CMAKE_SOURCE_DIR)
  message(FATAL_ERROR "the engine in ${KESTRUNE_ENGINE_DIR} was built from ${KES_ENGINE_SOURCE_DIR}, "
                      "not from this source folder ${CMAKE_SOURCE_DIR}")
endif()
if(NOT KES_ENGINE_CXX_COMPILER STREQUAL CMAKE_CXX_COMPILER
   OR NOT KES_ENGINE_CXX_COMPILER_VERSION STREQUAL CMAKE_CXX_COMPILER_VERSION)
  message(FATAL_ERROR "the engine in ${KESTRUNE_ENGINE_DIR} was compiled by ${KES_ENGINE_CXX_COMPILER} "
                      "${KES_ENGINE_CXX_COMPILER_VERSION}; this build uses ${CMAKE_CXX_COMPILER} "
                      "${CMAKE_CXX_COMPILER_VERSION}: configure with -DCMAKE_CXX_COMPILER=${KES_ENGINE_CXX_COMPILER}")
endif()
# The game's objects share the engine's settings: the same optimisation and
# sanitizer flags give the same program as a build from scratch.
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE ${KES_ENGINE_BUILD_TYPE})
elseif(NOT CMAKE_BUILD_TYPE STREQUAL KES_ENGINE_BUILD_TYPE)
  message(FATAL_ERROR "CMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE} differs from the engine's ${KES_ENGINE_BUILD_TYPE}")
endif()
if(NOT CMAKE_CXX_FLAGS STREQUAL KES_ENGINE_CXX_FLAGS)
  message(FATAL_ERROR "CMAKE_CXX_FLAGS='${CMAKE_CXX_FLAGS}' differ from the engine's '${KES_ENGINE_CXX_FLAGS}'")
endif()
set(KES_SANITIZE ${KES_ENGINE_SANITIZE})
set(KES_LTO ${KES_ENGINE_LTO})
set(KES_LIBFUZZER ${KES_ENGINE_LIBFUZZER})
set(KES_BUILD_TESTS OFF)

# Called once the common compile options are in force.
macro(kes_import_engine)
  find_package(SDL2 REQUIRED)
  # The platform library's thread (its display check) links the system's.
  find_package(Threads REQUIRED)
  if(KES_ENGINE_EMOJI_FONT)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(KES_EMOJI_FONT REQUIRED IMPORTED_TARGET freetype2 harfbuzz fontconfig)
  endif()
  include(${KESTRUNE_ENGINE_DIR}/engine/kestrune-engine-targets.cmake)
  foreach(t ${KES_ENGINE_TARGETS})
    if(NOT TARGET ${t})
      message(FATAL_ERROR "the engine in ${KESTRUNE_ENGINE_DIR} does not provide ${t}")
    endif()
  endforeach()
  # The game program links archives and runs the generator: a configured
  # but unbuilt engine folder has neither. Only what the program links (the
  # runner, the window, the launcher and what they link in turn) and the
  # generator must be there; a folder that scripts/setup.sh built holds
  # those and not every library of a full build.
  set(kes_queue kes_runner kes_window kes_launcher kestrune-nativegen)
  set(kes_needed)
  list(LENGTH kes_queue kes_left)
  while(kes_left GREATER 0)
    list(POP_FRONT kes_queue t)
    list(LENGTH kes_queue kes_left)
    if(t IN_LIST kes_needed OR NOT t IN_LIST KES_ENGINE_TARGETS)
      continue()
    endif()
    list(APPEND kes_needed ${t})
    get_target_property(kes_links ${t} INTERFACE_LINK_LIBRARIES)
    if(NOT kes_links)
      continue()
    endif()
    foreach(l IN LISTS kes_links)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" l "${l}")
      list(APPEND kes_queue ${l})
    endforeach()
    list(LENGTH kes_queue kes_left)
  endwhile()
  string(TOUPPER "${CMAKE_BUILD_TYPE}" kes_cfg)
  set(kes_missing)
  foreach(t ${kes_needed})
    get_target_property(kes_loc ${t} IMPORTED_LOCATION_${kes_cfg})
    if(kes_loc AND NOT EXISTS ${kes_loc})
      list(APPEND kes_missing ${kes_loc})
    endif()
  endforeach()
  if(kes_missing)
    list(GET kes_missing 0 kes_first)
    list(JOIN kes_needed " " kes_targets)
    message(FATAL_ERROR "the engine in ${KESTRUNE_ENGINE_DIR} is not built (${kes_first} is missing): "
                        "build what a game needs with: cmake --build ${KESTRUNE_ENGINE_DIR} --target ${kes_targets}")
  endif()
endmacro()

# The game build: build/kestrune carries native code translated from one
# cartridge. By default that is the project's demo cartridge; a user's own
# cartridge is chosen with -DKESTRUNE_GAME_ROM=path (and optionally
# -DKESTRUNE_GAME_TOML=path and -DKESTRUNE_GAME_MISS_LOGS=a.miss;b.miss).
set(KESTRUNE_GAME_ROM "" CACHE FILEPATH "Cartridge to translate into the game build (empty: the demo cartridge)")
set(KESTRUNE_GAME_TOML "" CACHE FILEPATH "game.toml of that cartridge (optional)")
set(KESTRUNE_GAME_MISS_LOGS "" CACHE STRING "Miss logs of earlier interpreted runs to widen the translation")

if(NOT COMMAND kes_native_translation)
  return()
endif()

set(game_deps)
if(KESTRUNE_GAME_ROM)
  set(game_rom ${KESTRUNE_GAME_ROM})
  set(game_toml ${KESTRUNE_GAME_TOML})
  set(game_miss_logs ${KESTRUNE_GAME_MISS_LOGS})
elseif(TARGET demo_cartridge)
  set(game_rom ${CMAKE_BINARY_DIR}/game/kestrune_demo.nes)
  set(game_deps demo_cartridge)
  # The default ROM path points at the cartridge this build made, so a plain
  # build/kestrune runs it.
  set(KES_DEMO_DEFAULT_ROM ${game_rom})
  configure_file(${CMAKE_SOURCE_DIR}/game/game.toml.in ${CMAKE_BINARY_DIR}/game/game.toml @ONLY)
  set(game_toml ${CMAKE_BINARY_DIR}/game/game.toml)
  set(game_miss_logs)
  if(EXISTS ${CMAKE_SOURCE_DIR}/game/demo_play.miss)
    set(game_miss_logs ${CMAKE_SOURCE_DIR}/game/demo_play.miss)
  endif()
else()
  return()
endif()

set(toml_args)
if(game_toml)
  set(toml_args TOML ${game_toml})
endif()
kes_native_translation(game ROM ${game_rom} ${toml_args} MISS_LOGS ${game_miss_logs} DEPENDS ${game_deps})
add_executable(kestrune ${CMAKE_SOURCE_DIR}/runner/main.cpp ${game_NATIVE_SOURCE})
target_link_libraries(kestrune PRIVATE kes_runner kes_window)
target_compile_options(kestrune PRIVATE -O2)
set_target_properties(kestrune PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

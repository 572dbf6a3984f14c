# The game build: build/kestrune carries native code translated from one
# cartridge. By default that is the project's demo cartridge; a user's own
# cartridge is chosen with -DKESTRUNE_GAME_ROM=path (and optionally
# -DKESTRUNE_GAME_TOML=path and -DKESTRUNE_GAME_MISS_LOGS=a.miss;b.miss).
set(KESTRUNE_GAME_ROM "" CACHE FILEPATH "Cartridge to translate into the game build (empty: the demo cartridge)")
set(KESTRUNE_GAME_TOML "" CACHE FILEPATH "game.toml of that cartridge (optional)")
set(KESTRUNE_GAME_MISS_LOGS "" CACHE STRING "Miss logs of earlier interpreted runs to widen the translation")

option(KES_GAME_BUILDS "Build the game programs (demo and public test ROMs) with native code" ON)
# A game build of one's own cartridge links plainly, so that a round of
# playing with a miss log and building again costs minutes; the release
# form links it as the engine's programs are linked, with link-time
# optimisation, for the program that ships. The demo program of an engine
# build is always built in its release form.
option(KESTRUNE_RELEASE "Build the game program in its release form (link-time optimisation)" OFF)

# The cartridge of this build: the user's own, else the demo the build assembles.
set(game_rom)
set(game_deps)
if(KESTRUNE_ENGINE_DIR AND NOT KESTRUNE_GAME_ROM)
  message(FATAL_ERROR "a game build on the engine of ${KESTRUNE_ENGINE_DIR} needs its cartridge: "
                      "-DKESTRUNE_GAME_ROM=/path/to/game.nes")
endif()
if(KESTRUNE_GAME_ROM)
  include(${CMAKE_SOURCE_DIR}/cmake/game_rom_check.cmake)
  kes_check_game_rom(${KESTRUNE_GAME_ROM})
  set(game_rom ${KESTRUNE_GAME_ROM})
  set(game_toml ${KESTRUNE_GAME_TOML})
  set(game_miss_logs ${KESTRUNE_GAME_MISS_LOGS})
  get_filename_component(game_title ${game_rom} NAME_WE)
  if(NOT game_toml)
    # Without a game.toml of its own the program still remembers its
    # cartridge: run with no ROM path, it opens the one it was built from.
    string(REPLACE "\\" "\\\\" toml_rom "${game_rom}")
    string(REPLACE "\"" "\\\"" toml_rom "${toml_rom}")
    string(REPLACE "\\" "\\\\" toml_name "${game_title}")
    string(REPLACE "\"" "\\\"" toml_name "${toml_name}")
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/game/game.toml
         CONTENT "[game]\nname = \"@toml_name@\"\ndefault_rom = \"@toml_rom@\"\n" @ONLY)
    set(game_toml ${CMAKE_BINARY_DIR}/game/game.toml)
  endif()
elseif(TARGET demo_cartridge)
  set(game_rom ${CMAKE_BINARY_DIR}/game/kestrune_demo.nes)
  # The target, not only its file: generators without cross-folder file
  # rules (Unix Makefiles) then still assemble the demo first.
  set(game_deps demo_cartridge)
  # The launcher and its window are titled with the game's name.
  set(game_title Kestrune)
  # The default ROM path points at the cartridge this build made, so a plain
  # build/kestrune runs it.
  set(KES_DEMO_DEFAULT_ROM ${game_rom})
  configure_file(${CMAKE_SOURCE_DIR}/game/game.toml.in ${CMAKE_BINARY_DIR}/game/game.toml @ONLY)
  set(game_toml ${CMAKE_BINARY_DIR}/game/game.toml)
  set(game_miss_logs)
  if(EXISTS ${CMAKE_SOURCE_DIR}/game/demo_play.miss)
    set(game_miss_logs ${CMAKE_SOURCE_DIR}/game/demo_play.miss)
  endif()
endif()

# The launcher of this build verifies this build's cartridge: its name and
# the SHA-256 of the ROM after its 16-byte header, taken at build time.
if(TARGET kes_launcher AND game_rom)
  set(game_digest_cpp ${CMAKE_BINARY_DIR}/launcher/launcher_build_game.cpp)
  add_custom_command(
    OUTPUT ${game_digest_cpp}
    COMMAND ${CMAKE_COMMAND} -DROM=${game_rom} -DOUT=${game_digest_cpp} -DNAME=${game_title}
            -P ${CMAKE_SOURCE_DIR}/launcher/build_game_digest.cmake
    DEPENDS ${game_rom} ${game_deps} ${CMAKE_SOURCE_DIR}/launcher/build_game_digest.cmake
    COMMENT "Expected SHA-256 of ${game_rom}"
    VERBATIM)
  add_library(kes_launcher_game OBJECT ${game_digest_cpp})
endif()

if(NOT COMMAND kes_native_translation OR NOT KES_GAME_BUILDS OR NOT game_rom)
  return()
endif()

set(toml_args)
if(game_toml)
  set(toml_args TOML ${game_toml})
endif()
kes_native_translation(game ROM ${game_rom} ${toml_args} MISS_LOGS ${game_miss_logs} DEPENDS ${game_deps})
add_executable(kestrune ${CMAKE_SOURCE_DIR}/entry/main.cpp ${game_NATIVE_SOURCE})
target_link_libraries(kestrune PRIVATE kes_runner kes_window $<TARGET_NAME_IF_EXISTS:kes_launcher> $<TARGET_NAME_IF_EXISTS:kes_launcher_game>)
target_compile_options(kestrune PRIVATE -O2)
set_target_properties(kestrune PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
# The launcher reads its fonts and pictures from assets/ beside the program:
# a game build on another folder's engine takes that folder's copy.
if(KESTRUNE_ENGINE_DIR AND EXISTS ${KESTRUNE_ENGINE_DIR}/assets)
  add_custom_target(kes_game_assets ALL
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${KESTRUNE_ENGINE_DIR}/assets ${CMAKE_BINARY_DIR}/assets
    COMMENT "Copying the launcher's fonts and pictures")
  add_dependencies(kestrune kes_game_assets)
endif()
# A game ships as one folder: `cmake --install <build> --prefix <folder>`
# puts the program and its assets there; the player brings the ROM.
install(TARGETS kestrune RUNTIME DESTINATION .)
install(DIRECTORY ${CMAKE_BINARY_DIR}/assets/ DESTINATION assets OPTIONAL)

if(KESTRUNE_ENGINE_DIR)
  return()
endif()

# Game builds of cartridges nobody here wrote: the public test ROMs beside
# the checkout, translated the same way. Their runs with native code must
# match their --interp-only runs exactly (tests/e2e/native_equivalence.sh).
set(KES_PUBLIC_ROMS ${KES_ROMS_DIR})
set(KES_PUBLIC_GAME_BUILDS)
foreach(entry "accuracycoin:accuracycoin/AccuracyCoin.nes" "nestest:nestest/nestest.nes"
              "all_instrs:blargg/instr_test-v5/all_instrs.nes" "instr_timing:blargg/instr_timing/instr_timing.nes"
              "mmc3_1:blargg/mmc3_test/1-clocking.nes" "mmc3_2:blargg/mmc3_test/2-details.nes"
              "mmc3_3:blargg/mmc3_test/3-A12_clocking.nes" "mmc3_4:blargg/mmc3_test/4-scanline_timing.nes"
              "mmc3_5:blargg/mmc3_test/5-MMC3.nes"
              "overflow_1:blargg/sprite_overflow_tests/1.Basics.nes" "overflow_2:blargg/sprite_overflow_tests/2.Details.nes"
              "overflow_3:blargg/sprite_overflow_tests/3.Timing.nes" "overflow_4:blargg/sprite_overflow_tests/4.Obscure.nes"
              "overflow_5:blargg/sprite_overflow_tests/5.Emulator.nes")
  string(REPLACE ":" ";" parts ${entry})
  list(GET parts 0 pub_name)
  list(GET parts 1 pub_rom)
  if(EXISTS ${KES_PUBLIC_ROMS}/${pub_rom})
    # all_instrs and instr_timing keep their code in switchable banks (the
    # descent from instr_timing's vectors found under 0.1% of its cycles), and
    # AccuracyCoin reaches nearly all of its tests through jump tables and
    # stack tricks that the recursive descent from the vectors cannot follow
    # (without a log, 0.1% of its cycles ran native): an interpreted run's
    # miss log proves which addresses hold code, so the translation can cover
    # them. instr_timing runs both its parts only from cleared RAM.
    set(pub_miss)
    set(pub_miss_run)
    if(pub_name STREQUAL "all_instrs")
      set(pub_miss_run --frames 3000)
    elseif(pub_name STREQUAL "instr_timing")
      set(pub_miss_run --ram-init zeros --frames 1400)
    elseif(pub_name STREQUAL "accuracycoin")
      set(pub_miss_run --no-save --acccoin)
    endif()
    if(pub_miss_run AND TARGET kestrune-generic)
      set(pub_miss ${CMAKE_BINARY_DIR}/public/${pub_name}.miss)
      add_custom_command(OUTPUT ${pub_miss}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/public
        COMMAND ${CMAKE_COMMAND} -E rm -f ${pub_miss}
        COMMAND $<TARGET_FILE:kestrune-generic> ${KES_PUBLIC_ROMS}/${pub_rom} ${pub_miss_run} --miss-log ${pub_miss}
        DEPENDS kestrune-generic ${KES_PUBLIC_ROMS}/${pub_rom}
        COMMENT "Collecting a miss log of ${pub_name}"
        VERBATIM)
    endif()
    kes_native_translation(pub_${pub_name} ROM ${KES_PUBLIC_ROMS}/${pub_rom} MISS_LOGS ${pub_miss}
                           OPT ${KES_TEST_TRANSLATION_OPT})
    add_executable(kestrune-${pub_name} ${CMAKE_SOURCE_DIR}/entry/main.cpp ${pub_${pub_name}_NATIVE_SOURCE})
    target_link_libraries(kestrune-${pub_name} PRIVATE kes_runner kes_window $<TARGET_NAME_IF_EXISTS:kes_launcher> $<TARGET_NAME_IF_EXISTS:kes_launcher_none>)
    set_target_properties(kestrune-${pub_name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/public)
    list(APPEND KES_PUBLIC_GAME_BUILDS "${pub_name}:${KES_PUBLIC_ROMS}/${pub_rom}")
  endif()
endforeach()

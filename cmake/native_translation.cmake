# kes_native_translation(<name> ROM <rom> [TOML <toml>] [MISS_LOGS <files>...] [OPT <level>])
# kes_native_translation(<name> DISK_BIOS <bios> [TOML <toml>]): a disk build
# OPT is the optimisation level of the generated code (default -O1).
# Generates ${CMAKE_CURRENT_BINARY_DIR}/native_<name>/native_game.cpp (and,
# for a large program ROM, native_part_<k>.cpp beside it) at build time and
# sets <name>_NATIVE_SOURCE to the list of files.
# Translations that only tests run compile at GCC's lightest optimising
# level: megabytes of generated code at -O2 took most of the test build's
# time, and what the tests check (native runs equal to interpreted ones,
# cycle for cycle) does not depend on the level; -Og compiles in about a
# third of the time and its code runs these programs about as fast, since
# the machine model's own code dominates them. A game (the target kestrune)
# compiles at -O1: at -O2 the same code took two fifths longer and ran no
# faster (bench/game_round.sh measures both, callgrind instructions per
# frame equal to a thousandth). -DKES_TEST_TRANSLATION_OPT=-O1 builds them
# as a game is built, to measure their speed.
set(KES_TEST_TRANSLATION_OPT -Og CACHE STRING "Optimisation level of the translated code that only tests run")

# The 4 KB PRG pages of an iNES image: byte 4 counts its 16 KB units, and an
# NES 2.0 header (byte 7 bits 2-3 = 2) gives their high bits in the low
# nibble of byte 9. The exponent form of that header (nibble $F), and a file
# shorter than a header, give 0.
function(kes_prg_pages rom out)
  file(READ "${rom}" head LIMIT 16 HEX)
  set(pages 0)
  string(LENGTH "${head}" hex_length)
  if(hex_length EQUAL 32)
    string(SUBSTRING "${head}" 8 2 b4)
    string(SUBSTRING "${head}" 14 2 b7)
    string(SUBSTRING "${head}" 18 2 b9)
    math(EXPR units "0x${b4}")
    math(EXPR nes2 "(0x${b7} >> 2) & 3")
    math(EXPR msb "0x${b9} & 0x0F")
    if(nes2 EQUAL 2 AND msb EQUAL 15)
      set(units 0)
    elseif(nes2 EQUAL 2)
      math(EXPR units "${units} | (${msb} << 8)")
    endif()
    math(EXPR pages "${units} * 4")
  endif()
  set(${out} ${pages} PARENT_SCOPE)
endfunction()

function(kes_native_translation name)
  cmake_parse_arguments(T "" "ROM;TOML;DISK_BIOS;OPT" "MISS_LOGS;DEPENDS" ${ARGN})
  if(NOT T_OPT)
    set(T_OPT -O1)
  endif()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/native_${name})
  # A translation is shared out over several files: the tables in
  # native_game.cpp and one part per 4 KB PRG page (at most 256 parts; a
  # larger ROM's neighbouring pages share them), which GCC compiles side by
  # side. A part holds only its own page's code, so a miss log that adds
  # code in a few pages recompiles only their parts. The count follows the
  # ROM's header alone, so a quick game build and a build from scratch make
  # the same files; a ROM that the build itself makes (the demo cartridge,
  # test fixtures) is not there yet when this runs and gets one file.
  set(files 1)
  if(T_ROM AND EXISTS "${T_ROM}" AND NOT IS_DIRECTORY "${T_ROM}")
    kes_prg_pages(${T_ROM} pages)
    if(pages GREATER 1)
      if(pages GREATER 256)
        set(pages 256)
      endif()
      math(EXPR files "${pages} + 1")
    endif()
  endif()
  set(outputs ${dir}/native_game.cpp)
  if(files GREATER 1)
    math(EXPR last "${files} - 1")
    foreach(k RANGE 1 ${last})
      list(APPEND outputs ${dir}/native_part_${k}.cpp)
    endforeach()
  endif()
  if(T_DISK_BIOS)
    set(args --disk-bios ${T_DISK_BIOS} --out ${dir})
  else()
    set(args --rom ${T_ROM} --files ${files} --out ${dir})
  endif()
  set(deps kestrune-nativegen ${T_ROM} ${T_DISK_BIOS} ${T_DEPENDS})
  if(T_TOML)
    list(APPEND args --toml ${T_TOML})
    list(APPEND deps ${T_TOML})
  endif()
  foreach(log ${T_MISS_LOGS})
    list(APPEND args --miss-log ${log})
    list(APPEND deps ${log})
  endforeach()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND kestrune-nativegen ${args}
    DEPENDS ${deps}
    COMMENT "Translating ${name} to native code"
    VERBATIM)
  # Generated code keeps its own level in test programs built with -Og. Its debug
  # information is line tables only: full variable and scope records for
  # megabytes of goto-linked blocks cost a fifth of its compile time and
  # tell nothing the ROM's addresses in the labels don't.
  # It never joins a link-time optimisation (cmake/lto.cmake): each part is
  # compiled to machine code on its own, side by side with the others, and
  # the program's link stays as quick as the engine's.
  set(options ${T_OPT} -g1)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND options -fno-lto)
  endif()
  set_source_files_properties(${outputs} PROPERTIES COMPILE_OPTIONS "${options}" SKIP_UNITY_BUILD_INCLUSION ON)
  set(${name}_NATIVE_SOURCE ${outputs} PARENT_SCOPE)
endfunction()

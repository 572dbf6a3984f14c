# kes_native_translation(<name> ROM <rom> [TOML <toml>] [MISS_LOGS <files>...] [OPT <level>])
# kes_native_translation(<name> DISK_BIOS <bios> [TOML <toml>]): a disk build
# OPT is the optimisation level of the generated code (default -O2).
# Generates ${CMAKE_CURRENT_BINARY_DIR}/native_<name>/native_game.cpp (and,
# for a large program ROM, native_part_<k>.cpp beside it) at build time and
# sets <name>_NATIVE_SOURCE to the list of files.
# Translations that only tests run compile at GCC's lightest optimising
# level: megabytes of generated code at -O2 took most of the test build's
# time, and what the tests check (native runs equal to interpreted ones,
# cycle for cycle) does not depend on the level; -Og compiles in about a
# third of the time and its code runs these programs about as fast, since
# the machine model's own code dominates them. A game (the target kestrune)
# keeps -O2. -DKES_TEST_TRANSLATION_OPT=-O2 builds them as a game is built,
# to measure their speed.
set(KES_TEST_TRANSLATION_OPT -Og CACHE STRING "Optimisation level of the translated code that only tests run")

function(kes_native_translation name)
  cmake_parse_arguments(T "" "ROM;TOML;DISK_BIOS;OPT" "MISS_LOGS;DEPENDS" ${ARGN})
  if(NOT T_OPT)
    set(T_OPT -O2)
  endif()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/native_${name})
  # A large translation is shared out over several files, one per 8 KB of
  # ROM up to eight: GCC compiles them side by side, and one file of
  # megabytes (32 KB of program translates to about 6 MB of C++) would leave
  # every other core idle while it compiles. The count follows the ROM's
  # size alone, so a quick game build and a build from scratch make the same
  # files; a ROM that the build itself makes (the demo cartridge, test
  # fixtures) is not there yet when this runs and gets one.
  set(files 1)
  if(T_ROM AND EXISTS "${T_ROM}" AND NOT IS_DIRECTORY "${T_ROM}")
    file(SIZE ${T_ROM} rom_size)
    math(EXPR files "${rom_size} / 8192")
    if(files LESS 1)
      set(files 1)
    elseif(files GREATER 8)
      set(files 8)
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
  set_source_files_properties(${outputs} PROPERTIES COMPILE_OPTIONS "${T_OPT};-g1"
                                                    SKIP_UNITY_BUILD_INCLUSION ON)
  set(${name}_NATIVE_SOURCE ${outputs} PARENT_SCOPE)
endfunction()

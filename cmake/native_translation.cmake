# kes_native_translation(<name> ROM <rom> [TOML <toml>] [MISS_LOGS <files>...])
# kes_native_translation(<name> DISK_BIOS <bios> [TOML <toml>]): a disk build
# Generates ${CMAKE_CURRENT_BINARY_DIR}/native_<name>/native_game.cpp (and,
# for a large program ROM, native_part_<k>.cpp beside it) at build time and
# sets <name>_NATIVE_SOURCE to the list of files.
function(kes_native_translation name)
  cmake_parse_arguments(T "" "ROM;TOML;DISK_BIOS" "MISS_LOGS;DEPENDS" ${ARGN})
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
  # Generated code keeps -O2 even in test programs built with -Og: GCC's
  # lighter levels take many times longer on its long functions. Its debug
  # information is line tables only: full variable and scope records for
  # megabytes of goto-linked blocks cost a fifth of its compile time and
  # tell nothing the ROM's addresses in the labels don't.
  set_source_files_properties(${outputs} PROPERTIES COMPILE_OPTIONS "-O2;-g1"
                                                    SKIP_UNITY_BUILD_INCLUSION ON)
  set(${name}_NATIVE_SOURCE ${outputs} PARENT_SCOPE)
endfunction()

# kes_native_translation(<name> ROM <rom> [TOML <toml>] [MISS_LOGS <files>...])
# kes_native_translation(<name> DISK_BIOS <bios> [TOML <toml>]): a disk build
# Generates ${CMAKE_CURRENT_BINARY_DIR}/native_<name>/native_game.cpp at
# build time and sets <name>_NATIVE_SOURCE to it.
function(kes_native_translation name)
  cmake_parse_arguments(T "" "ROM;TOML;DISK_BIOS" "MISS_LOGS;DEPENDS" ${ARGN})
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/native_${name})
  if(T_DISK_BIOS)
    set(args --disk-bios ${T_DISK_BIOS} --out ${dir})
  else()
    set(args --rom ${T_ROM} --out ${dir})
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
    OUTPUT ${dir}/native_game.cpp
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND kestrune-nativegen ${args}
    DEPENDS ${deps}
    COMMENT "Translating ${name} to native code"
    VERBATIM)
  # Generated code keeps -O2 even in test programs built with -Og: GCC's
  # lighter levels take many times longer on its long functions.
  set_source_files_properties(${dir}/native_game.cpp PROPERTIES COMPILE_OPTIONS -O2)
  set(${name}_NATIVE_SOURCE ${dir}/native_game.cpp PARENT_SCOPE)
endfunction()

# Link-time optimisation of the executables: calls between the bus, the PPU,
# the APU, the board and native code cross source files on every cycle, and
# only a link-time view can inline them. The libraries carry both ordinary
# machine code, which the test programs link as usual, and the compiler's
# intermediate form, which the executables' optimised link uses.
if(KES_LTO AND NOT KES_SANITIZE AND NOT KES_LIBFUZZER AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  foreach(lib kes_console kes_exec kes_native_none)
    # A game build on an existing engine links that engine's objects as
    # they were built there (with the same link-time form).
    if(TARGET ${lib} AND NOT KESTRUNE_ENGINE_DIR)
      target_compile_options(${lib} PRIVATE -flto=auto -ffat-lto-objects)
    endif()
  endforeach()
  # The generic program, and the game program in its release form (the
  # demo program of an engine build always; one's own game with
  # -DKESTRUNE_RELEASE=ON). The game builds of the public test ROMs link
  # plainly, as a game does while it is being made: a whole-program pass
  # costs more than the rest of their build. Translated code never joins the
  # pass (cmake/native_translation.cmake).
  set(kes_lto_programs kestrune-generic)
  if(KESTRUNE_RELEASE OR NOT KESTRUNE_GAME_ROM)
    list(APPEND kes_lto_programs kestrune)
  endif()
  foreach(program ${kes_lto_programs})
    if(TARGET ${program})
      target_compile_options(${program} PRIVATE -flto=auto)
      target_link_options(${program} PRIVATE -flto=auto -O2)
    endif()
  endforeach()
  # A game build on another folder's engine links its plain form by itself
  # (kes_plain_links below sees only this folder's programs).
  if(KESTRUNE_ENGINE_DIR AND TARGET kestrune AND NOT kestrune IN_LIST kes_lto_programs)
    target_link_options(kestrune PRIVATE -fno-lto)
  endif()
endif()

# Every other program (the tests above all) links the libraries' plain machine
# code: GCC would otherwise notice their link-time IR and run a whole-program
# optimisation on each test link, which costs more than the rest of the build.
# Called once at the end of the top-level list, when every target exists.
function(kes_plain_links dir)
  if(NOT (KES_LTO AND NOT KES_SANITIZE AND NOT KES_LIBFUZZER AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU"))
    return()
  endif()
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE" AND NOT t IN_LIST kes_lto_programs)
      target_link_options(${t} PRIVATE -fno-lto)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    kes_plain_links(${sub})
  endforeach()
endfunction()

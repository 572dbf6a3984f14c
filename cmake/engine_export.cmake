# Every build folder describes its engine libraries for game builds that
# reuse them: kestrune-engine.cmake names the libraries (with the link
# interface each needs), the generator program, and the settings that a
# game's objects must share with them so that linking them is the same as
# building them anew. A game build elsewhere then compiles only its
# translated code and the files that carry its identity.
function(kes_export_engine)
  set(targets)
  foreach(t kes_platform kes_console kes_native_none kes_exec kes_fds kes_runner kes_window
            kes_launcher_unavailable kes_imgui kes_launcher_logic kes_launcher kestrune-nativegen)
    if(TARGET ${t})
      list(APPEND targets ${t})
    endif()
  endforeach()
  set(dir ${CMAKE_BINARY_DIR}/engine)
  export(TARGETS ${targets} FILE ${dir}/kestrune-engine-targets.cmake)
  set(emoji OFF)
  if(KES_EMOJI_FONT_FOUND)
    set(emoji ON)
  endif()
  file(CONFIGURE OUTPUT ${dir}/kestrune-engine.cmake CONTENT [=[
# Written by the engine build in @CMAKE_BINARY_DIR@.
set(KES_ENGINE_SOURCE_DIR "@CMAKE_SOURCE_DIR@")
set(KES_ENGINE_CXX_COMPILER "@CMAKE_CXX_COMPILER@")
set(KES_ENGINE_CXX_COMPILER_VERSION "@CMAKE_CXX_COMPILER_VERSION@")
set(KES_ENGINE_BUILD_TYPE "@CMAKE_BUILD_TYPE@")
set(KES_ENGINE_CXX_FLAGS "@CMAKE_CXX_FLAGS@")
set(KES_ENGINE_SANITIZE @KES_SANITIZE@)
set(KES_ENGINE_LTO @KES_LTO@)
set(KES_ENGINE_LIBFUZZER @KES_LIBFUZZER@)
set(KES_ENGINE_EMOJI_FONT @emoji@)
set(KES_ENGINE_TARGETS "@targets@")
]=] @ONLY)
endfunction()
# After the deferred link choices of the window and launcher directories.
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL kes_export_engine)

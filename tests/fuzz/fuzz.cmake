# Every reader of outside files has a fuzz target tests/fuzz/<name>_fuzz.cpp.
# In the ordinary build each one runs briefly through our small driver (and
# under the sanitizers in the sanitizer build); with -DKES_LIBFUZZER=ON and
# clang they build as libFuzzer programs for long runs (scripts/fuzz.sh).
option(KES_LIBFUZZER "Build the fuzz targets as libFuzzer programs (clang)" OFF)
file(GLOB KES_FUZZ_TARGETS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_fuzz.cpp)
foreach(src ${KES_FUZZ_TARGETS})
  get_filename_component(name ${src} NAME_WE)
  if(KES_LIBFUZZER)
    add_executable(${name} ${src})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(${name} ${src} ${CMAKE_CURRENT_LIST_DIR}/driver/fuzz_driver.cpp)
  endif()
  target_link_libraries(${name} PRIVATE kes_test_support)
  if(TARGET kes_launcher_logic)
    target_link_libraries(${name} PRIVATE kes_launcher_logic)
  endif()
  if(NOT KES_LIBFUZZER)
    # Seeds: small real files of the format, where the build has them.
    set(seeds)
    if(name STREQUAL "cart_header_fuzz")
      set(seeds ${KES_ROMS_DIR}/nestest/nestest.nes
                ${KES_ROMS_DIR}/blargg/instr_test-v5/rom_singles/01-basics.nes)
    endif()
    if(name STREQUAL "barcode_fuzz")
      set(seeds ${CMAKE_CURRENT_LIST_DIR}/seeds/barcode_ean13.txt ${CMAKE_CURRENT_LIST_DIR}/seeds/barcode_ean8.txt)
    endif()
    if(name STREQUAL "binding_files_fuzz")
      set(seeds ${CMAKE_SOURCE_DIR}/tests/golden/bindings/nes_keybinds.ini
                ${CMAKE_SOURCE_DIR}/tests/golden/bindings/generic_keybinds.ini
                ${CMAKE_CURRENT_LIST_DIR}/seeds/binding_config.ini)
    endif()
    if(name STREQUAL "sibling_binding_files_fuzz")
      set(seeds)
      foreach(g psx_input.ini n64_input_device.ini psx_keybinds.ini n64_input.cfg gb_runtime_prefs.ini
                genesis_settings_tail.ini)
        list(APPEND seeds ${CMAKE_SOURCE_DIR}/tests/golden/bindings/${g})
      endforeach()
    endif()
    if(name STREQUAL "pad_schedule_fuzz" OR name STREQUAL "input_schedule_fuzz")
      set(seeds ${CMAKE_CURRENT_LIST_DIR}/seeds/pad_schedule.txt)
    endif()
    if(name STREQUAL "emoji_text_fuzz")
      set(seeds ${CMAKE_CURRENT_LIST_DIR}/seeds/emoji_text.txt)
    endif()
    if(name STREQUAL "netplay_files_fuzz")
      set(seeds ${CMAKE_CURRENT_LIST_DIR}/seeds/netplay_files.ini)
    endif()
    if(name STREQUAL "lockstep_fuzz")
      # A program whose catch-up on the pre-render line ends exactly at dot
      # 65 with the evaluation's ninth-sprite flag still set from line 239,
      # compared at the first visible line: the slice mutates it too.
      set(seeds ${CMAKE_CURRENT_LIST_DIR}/seeds/lockstep_pre_render_dot65.bin)
    endif()
    if(name STREQUAL "tcp_line_fuzz")
      # Request lines with NUL bytes in them, and \u escapes whole, paired,
      # alone and broken.
      set(seeds ${CMAKE_CURRENT_LIST_DIR}/seeds/tcp_line_nul.txt ${CMAKE_CURRENT_LIST_DIR}/seeds/tcp_line_escapes.txt)
    endif()
    if(name STREQUAL "launcher_password_fuzz")
      set(seeds ${CMAKE_CURRENT_LIST_DIR}/seeds/password_record.bin ${CMAKE_CURRENT_LIST_DIR}/seeds/password_text.txt)
    endif()
    set(existing)
    foreach(s ${seeds})
      if(EXISTS ${s})
        list(APPEND existing ${s})
      endif()
    endforeach()
    # The lock-step target runs every input's frames twice, once on the
    # reference model: a short slice here, long runs through scripts/fuzz.sh.
    set(iterations 3000)
    if(name STREQUAL "lockstep_fuzz")
      set(iterations 40)
    endif()
    add_test(NAME ${name} COMMAND ${name} ${iterations} ${existing})
    set_tests_properties(${name} PROPERTIES LABELS fuzz)
  endif()
endforeach()

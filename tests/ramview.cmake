# kestrune-ramview: a game build of the RAM-view fixture, made like the public
# game builds, except that its views come from a capture log that an
# interpreted run of the cartridge collects at build time.
if(KES_CA65_BIN AND KES_LD65_BIN AND TARGET kestrune-generic AND COMMAND kes_native_translation AND KES_GAME_BUILDS)
  set(rv_dir ${CMAKE_CURRENT_BINARY_DIR}/fixtures/ramview)
  set(rv_rom ${rv_dir}/ramview.nes)
  set(rv_capture ${rv_dir}/ramview.capture)
  set(rv_src ${CMAKE_CURRENT_SOURCE_DIR}/fixtures)
  add_custom_command(
    OUTPUT ${rv_rom}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${rv_dir}
    COMMAND ${KES_CA65_BIN} ${rv_src}/ramview.s -o ${rv_dir}/ramview.o
    COMMAND ${KES_LD65_BIN} -C ${rv_src}/ramview.cfg ${rv_dir}/ramview.o -o ${rv_rom}
    DEPENDS ${rv_src}/ramview.s ${rv_src}/ramview.cfg
    VERBATIM)
  # The log merges with an old file of the same name: start from none.
  add_custom_command(
    OUTPUT ${rv_capture}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${rv_capture}
    COMMAND $<TARGET_FILE:kestrune-generic> ${rv_rom} --frames 60 --capture-log ${rv_capture}
    DEPENDS kestrune-generic ${rv_rom}
    COMMENT "Collecting the capture log of the RAM-view fixture"
    VERBATIM)
  file(WRITE ${rv_dir}/game.toml "[game]\nname = \"ramview\"\ncycle_capture_file = \"ramview.capture\"\n")
  kes_native_translation(ramview ROM ${rv_rom} TOML ${rv_dir}/game.toml DEPENDS ${rv_capture}
                         OPT ${KES_TEST_TRANSLATION_OPT})
  add_executable(kestrune-ramview ${CMAKE_SOURCE_DIR}/entry/main.cpp ${ramview_NATIVE_SOURCE})
  target_link_libraries(kestrune-ramview PRIVATE kes_runner kes_window $<TARGET_NAME_IF_EXISTS:kes_launcher>
                        $<TARGET_NAME_IF_EXISTS:kes_launcher_none>)
  set_target_properties(kestrune-ramview PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/public)
  add_test(NAME e2e_ramview COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/ramview.sh
           $<TARGET_FILE:kestrune-ramview> $<TARGET_FILE:kestrune-generic> ${rv_rom})
  set_tests_properties(e2e_ramview PROPERTIES LABELS e2e)
endif()

# kestrune-fdsviews: a disk build whose game code runs only as RAM views in
# the disk system's RAM. The views come from a capture log that an
# interpreted run of the disk program collects at build time, as for
# kestrune-ramview; the translation is made from the stand-in BIOS.
if(TARGET fds_fixtures AND COMMAND kes_native_translation AND KES_GAME_BUILDS)
  set(fv_dir ${CMAKE_CURRENT_BINARY_DIR}/fixtures/fds_views)
  set(fv_src ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/fds)
  set(fv_bios ${fds_out}/standin.bin)
  set(fv_disk ${fv_dir}/views.fds)
  set(fv_capture ${fv_dir}/views.capture)
  add_custom_command(
    OUTPUT ${fv_disk}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${fv_dir}
    COMMAND ${KES_CA65_BIN} ${fv_src}/views.s -o ${fv_dir}/views.o
    COMMAND ${KES_LD65_BIN} -C ${fv_src}/views.cfg ${fv_dir}/views.o -o ${fv_dir}/views.bin
    COMMAND ${Python3_EXECUTABLE} -B ${fv_src}/make_views_fds.py ${fv_disk} ${fv_dir}/views.bin
    DEPENDS ${fv_src}/views.s ${fv_src}/views.cfg ${fv_src}/make_views_fds.py ${fv_src}/make_fds.py
    VERBATIM)
  # The log merges with an old file of the same name: start from none.
  add_custom_command(
    OUTPUT ${fv_capture}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${fv_capture}
    COMMAND $<TARGET_FILE:kestrune-generic> ${fv_disk} --fds-bios ${fv_bios} --frames 120 --capture-log ${fv_capture}
    DEPENDS kestrune-generic ${fv_disk} ${fds_outputs}
    COMMENT "Collecting the capture log of the RAM-views disk program"
    VERBATIM)
  file(WRITE ${fv_dir}/game.toml "[game]\nname = \"fdsviews\"\ncycle_capture_file = \"views.capture\"\n")
  kes_native_translation(fdsviews DISK_BIOS ${fv_bios} TOML ${fv_dir}/game.toml DEPENDS ${fv_capture}
                         OPT ${KES_TEST_TRANSLATION_OPT})
  add_executable(kestrune-fdsviews ${CMAKE_SOURCE_DIR}/entry/main.cpp ${fdsviews_NATIVE_SOURCE})
  target_link_libraries(kestrune-fdsviews PRIVATE kes_runner kes_window $<TARGET_NAME_IF_EXISTS:kes_launcher>
                        $<TARGET_NAME_IF_EXISTS:kes_launcher_none>)
  set_target_properties(kestrune-fdsviews PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/public)
  add_test(NAME e2e_fds_views COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/fds_views.sh
           $<TARGET_FILE:kestrune-fdsviews> ${fv_disk} ${fv_bios})
  set_tests_properties(e2e_fds_views PROPERTIES LABELS e2e)
endif()

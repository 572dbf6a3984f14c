# The lock-step check linked with the game's own translation, so that its
# native code runs on the fast paths beside the reference model.
if(TARGET kestrune AND game_NATIVE_SOURCE AND game_rom)
  add_executable(unit_native_lockstep ${CMAKE_CURRENT_SOURCE_DIR}/native_lockstep/native_lockstep_test.cpp
                 ${game_NATIVE_SOURCE})
  target_compile_definitions(unit_native_lockstep PRIVATE KES_DEMO_ROM="${game_rom}")
  # The game's generated code at the level of the other translations that
  # only tests run (cmake/native_translation.cmake).
  set_source_files_properties(${game_NATIVE_SOURCE} TARGET_DIRECTORY unit_native_lockstep PROPERTIES COMPILE_OPTIONS
                              "${KES_TEST_TRANSLATION_OPT};-g1")
  target_link_libraries(unit_native_lockstep PRIVATE kes_runner kes_exec kes_console GTest::gtest_main)
  add_dependencies(unit_native_lockstep kestrune)
  gtest_discover_tests(unit_native_lockstep PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60)
endif()

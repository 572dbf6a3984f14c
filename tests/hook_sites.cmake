# The hook-sites fixture: a cartridge whose game.toml declares two mod hook
# sites, translated like a game build and linked into a test that runs its
# plugins natively and on the interpreter.
if(KES_CA65_BIN AND KES_LD65_BIN AND COMMAND kes_native_translation)
  set(hs_dir ${CMAKE_CURRENT_BINARY_DIR}/fixtures/hook_sites)
  set(hs_rom ${hs_dir}/hook_sites.nes)
  set(hs_src ${CMAKE_CURRENT_SOURCE_DIR}/fixtures)
  add_custom_command(
    OUTPUT ${hs_rom}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${hs_dir}
    COMMAND ${KES_CA65_BIN} ${hs_src}/hook_sites.s -o ${hs_dir}/hook_sites.o
    COMMAND ${KES_LD65_BIN} -C ${hs_src}/hook_sites.cfg ${hs_dir}/hook_sites.o -o ${hs_rom}
    DEPENDS ${hs_src}/hook_sites.s ${hs_src}/hook_sites.cfg
    VERBATIM)
  kes_native_translation(hook_sites ROM ${hs_rom} TOML ${hs_src}/hook_sites.toml OPT ${KES_TEST_TRANSLATION_OPT})
  add_executable(unit_hook_sites_native ${CMAKE_CURRENT_SOURCE_DIR}/hook_sites/native_hook_sites_test.cpp
                 ${hook_sites_NATIVE_SOURCE})
  target_compile_definitions(unit_hook_sites_native PRIVATE KES_HOOK_SITES_ROM="${hs_rom}")
  target_link_libraries(unit_hook_sites_native PRIVATE kes_exec kes_console GTest::gtest_main)
  gtest_discover_tests(unit_hook_sites_native PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60)
endif()

# Game builds of two large MMC3 fixture cartridges (256 KB and 512 KB of PRG
# ROM, code in banks far above the first 128 KB), each translated with the
# miss log of one interpreted run collected at build time, as a user widens
# the translation of a game. Two small game programs: the cartridge is the
# same source linked to two sizes.
if(KES_CA65_BIN AND KES_LD65_BIN AND TARGET kestrune-generic AND COMMAND kes_native_translation AND KES_GAME_BUILDS)
  set(big_dir ${CMAKE_CURRENT_BINARY_DIR}/fixtures/native_mmc3_big)
  set(big_src ${CMAKE_CURRENT_SOURCE_DIR}/fixtures)
  set(big_args)
  foreach(size 256k 512k)
    set(big_rom ${big_dir}/mmc3_${size}.nes)
    set(big_miss ${big_dir}/mmc3_${size}.miss)
    add_custom_command(
      OUTPUT ${big_rom}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${big_dir}
      COMMAND ${KES_CA65_BIN} ${big_src}/native_mmc3_big.s -o ${big_dir}/mmc3_${size}.o
      COMMAND ${KES_LD65_BIN} -C ${big_src}/native_mmc3_${size}.cfg ${big_dir}/mmc3_${size}.o -o ${big_rom}
      DEPENDS ${big_src}/native_mmc3_big.s ${big_src}/native_mmc3_${size}.cfg
      VERBATIM)
    # The log merges with an old file of the same name: start from none.
    add_custom_command(
      OUTPUT ${big_miss}
      COMMAND ${CMAKE_COMMAND} -E rm -f ${big_miss}
      COMMAND $<TARGET_FILE:kestrune-generic> ${big_rom} --frames 120 --miss-log ${big_miss}
      DEPENDS kestrune-generic ${big_rom}
      COMMENT "Collecting a miss log of the ${size} MMC3 fixture"
      VERBATIM)
    kes_native_translation(mmc3_${size} ROM ${big_rom} MISS_LOGS ${big_miss} OPT ${KES_TEST_TRANSLATION_OPT})
    add_executable(kestrune-mmc3-${size} ${CMAKE_SOURCE_DIR}/entry/main.cpp ${mmc3_${size}_NATIVE_SOURCE})
    target_link_libraries(kestrune-mmc3-${size} PRIVATE kes_runner kes_window $<TARGET_NAME_IF_EXISTS:kes_launcher>
                          $<TARGET_NAME_IF_EXISTS:kes_launcher_none>)
    set_target_properties(kestrune-mmc3-${size} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/public)
    list(APPEND big_args $<TARGET_FILE:kestrune-mmc3-${size}> ${big_rom})
  endforeach()
  add_test(NAME e2e_native_mmc3_big COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/native_mmc3_big.sh
           $<TARGET_FILE:kestrune-nativegen> ${big_args})
  set_tests_properties(e2e_native_mmc3_big PROPERTIES LABELS e2e)
endif()

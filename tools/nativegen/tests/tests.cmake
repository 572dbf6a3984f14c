# Equivalence tests of the native translation: fixture ROMs assembled with
# ca65, translated at build time, compiled into one test binary per ROM
# (each translation defines the same symbols) and run against the
# interpreter cycle for cycle.
find_package(GTest REQUIRED)
include(GoogleTest)
# Quick to build, like every test program (tests/CMakeLists.txt).
add_compile_options(-Og ${KES_TEST_DEBUG})
enable_testing()

find_program(KES_CA65 ca65)
find_program(KES_LD65 ld65)
set(KES_NATIVE_FIXTURES ${CMAKE_SOURCE_DIR}/tests/fixtures)
set(KES_NATIVE_TEST_DIR ${CMAKE_CURRENT_LIST_DIR})

# Unit tests of the generator's own pieces (game.toml, miss logs, board facts).
add_executable(unit_nativegen ${KES_NATIVE_TEST_DIR}/nativegen_test.cpp ${KES_NATIVE_TEST_DIR}/nativegen_views_test.cpp)
target_link_libraries(unit_nativegen PRIVATE kes_nativegen GTest::gtest_main)
gtest_discover_tests(unit_nativegen PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60)

# The generic build's empty table set with the runtime.
add_executable(native_none_test ${KES_NATIVE_TEST_DIR}/native_none_test.cpp
  ${CMAKE_SOURCE_DIR}/exec/native.cpp ${CMAKE_SOURCE_DIR}/exec/native_none.cpp
  ${KES_NATIVE_TEST_DIR}/native_test_flags.cpp)
target_link_libraries(native_none_test PRIVATE kes_console GTest::gtest_main)
gtest_discover_tests(native_none_test PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60)

if(NOT KES_CA65 OR NOT KES_LD65)
  message(STATUS "ca65/ld65 not found: native equivalence tests are not built")
  return()
endif()

function(kes_native_equivalence name)
  cmake_parse_arguments(F "" "TOML" "" ${ARGN})
  string(REPLACE "native_" "" FIXTURE_TAG ${name})
  string(TOUPPER ${FIXTURE_TAG} FIXTURE_TAG)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/fixtures)
  add_custom_command(
    OUTPUT ${out}/${name}.nes
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
    COMMAND ${KES_CA65} ${KES_NATIVE_FIXTURES}/${name}.s -o ${out}/${name}.o
    COMMAND ${KES_LD65} -C ${KES_NATIVE_FIXTURES}/${name}.cfg ${out}/${name}.o -o ${out}/${name}.nes
    DEPENDS ${KES_NATIVE_FIXTURES}/${name}.s ${KES_NATIVE_FIXTURES}/${name}.cfg
    VERBATIM)
  set(extra)
  if(F_TOML)
    set(extra TOML ${F_TOML} DEPENDS ${KES_NATIVE_FIXTURES}/${name}.miss)
  endif()
  kes_native_translation(${name} ROM ${out}/${name}.nes ${extra} OPT ${KES_TEST_TRANSLATION_OPT})
  set(sources ${KES_NATIVE_TEST_DIR}/native_equiv_test.cpp ${${name}_NATIVE_SOURCE})
  if(TARGET kes_exec)
    set(libs kes_exec)
  else()
    # Until the execution library is built, the runtime is compiled here
    # with the two runner flags it reads.
    list(APPEND sources ${CMAKE_SOURCE_DIR}/exec/native.cpp ${CMAKE_SOURCE_DIR}/exec/native_cycles.cpp ${KES_NATIVE_TEST_DIR}/native_test_flags.cpp)
    set(libs)
  endif()
  add_executable(native_equiv_${name} ${sources})
  target_compile_definitions(native_equiv_${name} PRIVATE
    KES_NATIVE_FIXTURE_ROM="${out}/${name}.nes" KES_NATIVE_FIXTURE_${FIXTURE_TAG}=1)
  target_link_libraries(native_equiv_${name} PRIVATE ${libs} kes_console GTest::gtest_main)
  gtest_discover_tests(native_equiv_${name} PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60)
endfunction()

kes_native_equivalence(native_nrom)
kes_native_equivalence(native_mmc1 TOML ${KES_NATIVE_FIXTURES}/native_mmc1.toml)

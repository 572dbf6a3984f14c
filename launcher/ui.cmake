# Dear ImGui (fetched by scripts/fetch-imgui.sh, never committed) and the
# launcher library: window, loop, widgets, pages and the game's entry.
set(KES_IMGUI_DIR ${CMAKE_SOURCE_DIR}/third_party/imgui-src/imgui-1.90.1)
if(NOT EXISTS ${KES_IMGUI_DIR}/imgui.cpp)
  execute_process(COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/fetch-imgui.sh)
endif()
find_package(SDL2 QUIET)
if(NOT EXISTS ${KES_IMGUI_DIR}/imgui.cpp OR NOT TARGET SDL2::SDL2)
  message(WARNING "Dear ImGui or SDL2 missing: the launcher is not built (run scripts/deps.sh)")
  return()
endif()

add_library(kes_imgui STATIC
  ${KES_IMGUI_DIR}/imgui.cpp ${KES_IMGUI_DIR}/imgui_draw.cpp ${KES_IMGUI_DIR}/imgui_tables.cpp
  ${KES_IMGUI_DIR}/imgui_widgets.cpp
  ${KES_IMGUI_DIR}/backends/imgui_impl_sdl2.cpp ${KES_IMGUI_DIR}/backends/imgui_impl_opengl3.cpp)
target_include_directories(kes_imgui SYSTEM PUBLIC ${KES_IMGUI_DIR} ${KES_IMGUI_DIR}/backends)
target_compile_definitions(kes_imgui PUBLIC IMGUI_USE_WCHAR32)
target_link_libraries(kes_imgui PUBLIC SDL2::SDL2 ${CMAKE_DL_LIBS})
set_target_properties(kes_imgui PROPERTIES POSITION_INDEPENDENT_CODE ON)

# Part of launcher/core belongs to the logic library (logic.cmake); the rest is ours.
file(GLOB kes_launcher_core CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/core/*.cpp)
list(FILTER kes_launcher_core EXCLUDE REGEX "/core/(digest|media|paths|picker|discs)_[^/]*$")
list(FILTER kes_launcher_core EXCLUDE REGEX "/core/patch_apply\\.cpp$")
file(GLOB kes_launcher_pages CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/pages/*.cpp)
# Bindings: codes, pads, capture and the per-console stores.
file(GLOB kes_launcher_input CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/input/*.cpp)

# What this build expects of its game (kes_launcher_game) is made where the
# game build chooses its cartridge (cmake/game_build.cmake); a build without
# a game links the empty expectation below.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/launcher_build_none.cpp
     "extern const char* const vui_build_game_name = nullptr;\nextern const char* const vui_build_expected_sha256 = nullptr;\n")
add_library(kes_launcher_none OBJECT ${CMAKE_CURRENT_BINARY_DIR}/launcher_build_none.cpp)

add_library(kes_launcher STATIC ${kes_launcher_core} ${kes_launcher_pages} ${kes_launcher_input})
target_include_directories(kes_launcher PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/core ${CMAKE_CURRENT_SOURCE_DIR}/pages
                           ${CMAKE_SOURCE_DIR})
target_link_libraries(kes_launcher PUBLIC kes_imgui kes_platform)
if(TARGET kes_launcher_logic)
  target_link_libraries(kes_launcher PUBLIC kes_launcher_logic)
  target_compile_definitions(kes_launcher PRIVATE KES_HAVE_LAUNCHER_LOGIC=1)
endif()
if(TARGET kes_window)
  target_link_libraries(kes_launcher PUBLIC kes_window)
endif()
# Colour emoji: the colour emoji font through fontconfig, FreeType and
# HarfBuzz; without them every emoji stays plain text.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(KES_EMOJI_FONT IMPORTED_TARGET freetype2 harfbuzz fontconfig)
endif()
if(KES_EMOJI_FONT_FOUND)
  target_link_libraries(kes_launcher PRIVATE PkgConfig::KES_EMOJI_FONT)
  target_compile_definitions(kes_launcher PRIVATE KES_HAVE_EMOJI_FONT=1)
else()
  message(STATUS "FreeType, HarfBuzz or fontconfig missing: colour emoji stay plain text")
endif()
if(EXISTS ${CMAKE_SOURCE_DIR}/window/settings.h)
  target_compile_definitions(kes_launcher PRIVATE KES_HAVE_GAME_SETTINGS=1)
endif()

# Fonts come from the system's font packages and pictures from assets/img;
# both are copied beside the executables, where the launcher looks for them.
set(kes_font_pairs
  "/usr/share/fonts/truetype/lato/Lato-Regular.ttf|LatoLatin-Regular.ttf"
  "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc|NotoSansJP-Subset.ttf"
  "/usr/share/fonts/truetype/noto/NotoSansSymbols2-Regular.ttf|NotoSansSymbols2-Regular.ttf")
set(kes_asset_outputs)
foreach(pair ${kes_font_pairs})
  string(REPLACE "|" ";" parts "${pair}")
  list(GET parts 0 src)
  list(GET parts 1 dst)
  if(EXISTS ${src})
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/assets/fonts/${dst}
      COMMAND ${CMAKE_COMMAND} -E copy ${src} ${CMAKE_BINARY_DIR}/assets/fonts/${dst}
      DEPENDS ${src})
    list(APPEND kes_asset_outputs ${CMAKE_BINARY_DIR}/assets/fonts/${dst})
  else()
    message(STATUS "font ${src} not installed: the launcher falls back to the built-in font")
  endif()
endforeach()
file(GLOB kes_images CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/img/*.tga ${CMAKE_SOURCE_DIR}/assets/img/*.png)
foreach(img ${kes_images})
  get_filename_component(n ${img} NAME)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/assets/img/${n}
    COMMAND ${CMAKE_COMMAND} -E copy ${img} ${CMAKE_BINARY_DIR}/assets/img/${n} DEPENDS ${img})
  list(APPEND kes_asset_outputs ${CMAKE_BINARY_DIR}/assets/img/${n})
endforeach()
add_custom_target(launcher_assets ALL DEPENDS ${kes_asset_outputs})
add_dependencies(kes_launcher launcher_assets)

# A stand-alone run of the launcher with the game's descriptor, for tests and
# for working on the pages without starting the game.
add_executable(kestrune-launcher ${CMAKE_CURRENT_SOURCE_DIR}/launcher_main.cpp)
target_link_libraries(kestrune-launcher PRIVATE kes_launcher
                      $<IF:$<TARGET_EXISTS:kes_launcher_game>,kes_launcher_game,kes_launcher_none>)
set_target_properties(kestrune-launcher PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# The launcher's logic without any UI toolkit: digests, media identification
# and verification, the BIOS slot, remembered paths, save media, disc sets
# and the chooser plumbing. The UI library links it.
set(KES_LAUNCHER_LOGIC_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/digest_crc32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/digest_sha.cpp
  ${CMAKE_CURRENT_LIST_DIR}/media_identify.cpp
  ${CMAKE_CURRENT_LIST_DIR}/media_bios_slot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/media_bios.cpp
  ${CMAKE_CURRENT_LIST_DIR}/media_save.cpp
  ${CMAKE_CURRENT_LIST_DIR}/paths_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/discs_set.cpp
  ${CMAKE_CURRENT_LIST_DIR}/picker_desktop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/picker_request.cpp
  ${CMAKE_CURRENT_LIST_DIR}/picker_builtin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/patch_apply.cpp)
add_library(kes_launcher_logic STATIC ${KES_LAUNCHER_LOGIC_SOURCES})
target_include_directories(kes_launcher_logic PUBLIC ${CMAKE_SOURCE_DIR})
# kes_console brings the disk-image probe the BIOS slot check needs.
target_link_libraries(kes_launcher_logic PUBLIC kes_fds kes_platform kes_console)

// The start-up of a disk program: BIOS, disk system, disk save paths and the
// disk saves, then the header the build check sees. The headless loop and
// the window road use the end steps below.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "console/cart.h"
#include "fds/fds.h"
#include "runner/options.h"

// Makes the machine a disk system from the image. Returns 0 to go on, or the
// exit code after a refusal (its message already printed). `header` becomes
// the disk system's synthetic header.
int host_disk_start(const HostOptions& o, const std::vector<uint8_t>& image, bool qd, const char* config_bios,
                    CartHeader* header);
// The header a disk run has in place of a cartridge's: the disk system's
// board, what the build check of a game program compares.
CartHeader host_disk_header();
// Whether a recognised disk image holds every side its header declares.
// A side of which the file holds no byte at all refuses the image (false,
// the refusal in msg): the game would ask for a side that is not there. A
// last side that is only cut short is taken, its missing bytes reading as
// zeros, and that is said on `notes` (nothing is said when it is null).
bool host_disk_image_holds_its_sides(const FdsImageInfo& info, const char* path, char* msg, size_t msg_size,
                                     FILE* notes);
// Schedules the --fds-event options; false after printing the refusal.
bool host_schedule_fds_events(const HostOptions& o);
// A cartridge run's HLE status: the settings pair alone, with no disk.
void host_cart_hle_setup(const HostOptions& o);
// The front end's "HOST" save-state section, in every run.
void host_register_host_section();
// A window run's input file, replayed frame by frame by the window.
bool host_load_window_input(const char* path);
// After power-on: the "fds.load" event of a disk save put back at start.
void host_disk_after_power_on();
// Once after every frame of a disk program (frame = frames run so far).
void host_disk_frame_end(long frame);
// The HLE sources of a disk run (game.toml, environment, --fds-hle, the
// settings pair), the anchor of the BIOS, then the first resolution with its
// line. False after printing the refusal of a bad word.
bool host_disk_hle_setup(const HostOptions& o, const char* bios_path, uint32_t bios_crc);
// The headless run's closing "fds hle:" line.
void host_disk_print_hle_line(long load_frames, double load_seconds, bool realtime, double run_seconds);
// End of a headless run: the exit save and the closing line. False when the
// disk save failed.
bool host_disk_finish_headless();

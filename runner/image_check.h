// The loader's judgement of an image file, before anything is loaded: the
// one check the runner applies when it starts a game and the launcher
// applies when a file is chosen, so that both say the same reason.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "console/cart.h"
#include "fds/fds.h"

// What the check found in a file it accepted.
struct HostImage {
  std::vector<uint8_t> bytes;
  bool disk = false;  // a disk image (else a cartridge)
  bool qd = false;    // read in the QD layout (the exact extension .qd or .QD)
  bool has_header = false;  // a cartridge header the parser took (the board may still be refused)
  CartHeader header{};
  FdsImageInfo disk_info{};
};

// Reads the file at path and checks it as the loader takes it: a regular
// file no larger than any cartridge image; then an iNES / NES 2.0 header
// whose sizes the file holds, on a board this build has, or a disk image
// that holds every side its header declares. False with the one-line
// reason (naming the file where the loader's line does) in msg. notes, when
// not null, gets the lines of an image taken with a flaw (a last disk side
// cut short).
bool host_check_image(const char* path, HostImage* out, char* msg, size_t msg_size, FILE* notes);

// The game a game program plays, with the file it was built from.
std::string host_build_game();

// A game program's line for an image that is not its game: which game it
// plays and which program plays the others.
std::string host_other_image_line(const char* path);

// In a game program, whether an accepted cartridge is the one the program
// was made from (its header in either timing, and its PRG ROM); disk images
// and the generic program always fit. False with the player's line in msg.
// The run itself checks again after loading, for the timing it runs.
bool host_cartridge_fits_build(const HostImage& image, char* msg, size_t msg_size, const char* path);

// The check and, in a game program, the fit, in the form of the launcher's
// content-check callback: nonzero when the file can be played, else 0 with
// the reason in `reason`.
int host_image_playable(void* user, const char* path, char* reason, size_t reason_size);

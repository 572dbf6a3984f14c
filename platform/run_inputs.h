// The files a run reads (the image, the BIOS, schedules, a loaded state, the
// save files, the settings file) and the one question every writer asks
// before it writes: is this output one of them? An output aimed at an input
// would destroy what the user gave the run, so it is refused before a byte
// is written. The program's own file is always one of the inputs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct PlatRunInput {
  std::string label;  // how the refusal names it: "the ROM image", "config.ini"
  std::string path;   // as the user gave it
  std::string full;   // resolved when added (links, "." and ".."); empty when it could not be
};

// The run's inputs, in the order they were added.
struct PlatRunInputs {
  std::vector<PlatRunInput> files;
};
extern PlatRunInputs plat_run_inputs;

// Adds an input (a null or empty path adds nothing and gives -1). The same
// label and path again gives the id it already has. Returns the id a writer
// that rewrites this very file by design hands to plat_output_allowed.
int plat_run_input_add(const char* label, const char* path);

// Whether `output` may be written: false when it names the same file as an
// input of the run other than `own` (-1: none), compared by device and inode
// once links are resolved, and by resolved path where either does not exist.
// msg then holds one line naming both: "LABEL SHOWN is LABEL PATH; ...",
// where SHOWN is the output as its user named it (null: `output`).
bool plat_output_allowed(const char* output_label, const char* output, const char* shown, int own, char* msg,
                         size_t msg_size);

// The run's inputs as the command line names them, and the check that no
// output of the command line is one of them, made before the run starts.
#pragma once
#include "runner/options.h"

// Adds the image, the schedules and a state to load to the run's inputs
// (platform/run_inputs.h); the disk road adds the BIOS and the disk saves.
void host_register_inputs(const HostOptions& o, bool disk);

// Adds the battery saves to the run's inputs, then checks every output the
// command line names (the saves among them, each allowed to rewrite
// itself) against the inputs. False after printing the one-line refusal.
bool host_outputs_allowed(const HostOptions& o, const char* cart_save, const char* datach_save);

// The check for an output whose name is made during the run (numbered
// screenshots and captures): false after printing the refusal.
bool host_output_allowed(const char* option, const char* path);

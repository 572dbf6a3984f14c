#include "runner/run_outputs.h"

#include <cstdio>

#include "platform/run_inputs.h"

void host_register_inputs(const HostOptions& o, bool disk) {
  plat_run_input_add(disk ? "the disk image" : "the ROM image", o.image_path);
  plat_run_input_add("the input schedule", o.input_path);
  plat_run_input_add("the Zapper schedule", o.zapper_input);
  plat_run_input_add("the loaded state", o.load_state);
}

bool host_output_allowed(const char* option, const char* path) {
  char msg[2048];
  if (plat_output_allowed(option, path, nullptr, -1, msg, sizeof msg)) return true;
  fprintf(stderr, "%s\n", msg);
  return false;
}

bool host_outputs_allowed(const HostOptions& o, const char* cart_save, const char* datach_save) {
  const int cart_id = plat_run_input_add("the battery save", cart_save);
  const int datach_id = plat_run_input_add("the Datach save", datach_save);
  struct Output {
    const char* option;
    const char* path;
    int own;  // the input this output rewrites by design
  };
  const Output outputs[] = {
      {o.save_path ? "--save-file" : "the battery save", cart_save, cart_id},
      {"--datach-save-file", datach_save, datach_id},
      {"--hash-out", o.hash_out, -1},       {"--trace-out", o.trace_out, -1},
      {"--screenshot", o.screenshot, -1},   {"--state-out", o.state_out, -1},
      {"--mem-out", o.mem_out, -1},         {"--wav-out", o.wav_out, -1},
      {"--ring-out", o.ring_out, -1},       {"--frame-log", o.frame_log, -1},
      {"--present-out", o.present_out, -1}, {"--miss-log", o.miss_log, -1},
      {"--capture-log", o.capture_log, -1}, {"--ram-view-list", o.ram_view_list, -1},
  };
  char msg[2048];
  for (const Output& out : outputs) {
    if (out.path && !plat_output_allowed(out.option, out.path, nullptr, out.own, msg, sizeof msg)) {
      fprintf(stderr, "%s\n", msg);
      return false;
    }
  }
  for (const StateSaveRequest& req : o.save_states)
    if (!host_output_allowed("--save-state", req.path.c_str())) return false;
  return true;
}

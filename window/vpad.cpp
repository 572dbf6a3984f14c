/*
 * Plays scripted controller input through an SDL virtual joystick and turns the mouse into zapper
 * aim. Loading a script fills the step list and rewinds the play position; once the virtual
 * controller is attached, each play call applies the steps that have come due by the given frame.
 * Single button changes go to the same device, and both do nothing while none is open. Mouse
 * positions pass from window to logical to picture coordinates, giving the console its aim and the
 * presenter its crosshair.
 */
#include <SDL.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "console/machine.h"
#include "platform/platform.h"
#include "window/diag.h"
#include "window/present.h"
#include "window/window.h"

// Position in the whole presented picture, or -1 when the mouse is outside it; win_present draws
// the crosshair here unless automation aims.
int win_crosshair_x = -1, win_crosshair_y = -1;
bool win_zapper_automation = false;
bool win_zapper_latch = false;

namespace {

constexpr int kScriptLineMax = 255;
// A script is a few lines per press; hours of them fit many times over.
constexpr uint64_t kScriptSizeMax = 16ull << 20;
std::vector<VirtualPadStep> steps;
// Index of the next step to play. It only moves forward until another script is loaded, so a frame
// number that goes back replays nothing.
size_t applied = 0;
SDL_Joystick* virtual_joystick = nullptr;
int virtual_device = -1;

}  // namespace

int win_virtual_pad_step_count() { return int(steps.size()); }
const VirtualPadStep* win_virtual_pad_steps() { return steps.data(); }

// A file that cannot be opened leaves the earlier steps in place; any later failure leaves the
// list empty. A script with only blank and comment lines loads as zero steps and succeeds.
bool win_load_virtual_pad_script(const char* path) {
  char why[600];
  PlatReadResult kind;
  FILE* f = plat_open_read_capped(path, kScriptSizeMax, &kind, why, sizeof why);
  if (!f) {
    // A missing script needs no more words; anything else says what it is.
    if (kind == PLAT_READ_MISSING) fprintf(stderr, "cannot read %s\n", path);
    else fprintf(stderr, "cannot read %s\n%s\n", path, why);
    return false;
  }
  steps.clear();
  steps.reserve(32);
  applied = 0;
  char line[kScriptLineMax + 2];
  int line_no = 0;
  for (;;) {
    // Read one whole line; one longer than the limit is refused, not split.
    size_t n = 0;
    int c;
    bool any = false, too_long = false;
    // Noted while reading, because the text functions below would stop at a NUL and silently lose
    // the rest of the line.
    bool nul = false;
    while ((c = fgetc(f)) != EOF) {
      any = true;
      if (c == '\n') break;
      if (c == 0) nul = true;
      if (n < size_t(kScriptLineMax)) line[n++] = char(c);
      else too_long = true;
    }
    line[n] = 0;
    // Only an end of file with no bytes before it ends the loop, so a last line without a newline
    // still counts.
    if (!any) break;
    line_no++;
    if (nul) {
      fprintf(stderr, "%s:%d: NUL byte in a line\n", path, line_no);
      fclose(f);
      steps.clear();
      return false;
    }
    if (too_long) {
      fprintf(stderr, "%s:%d: line longer than %d characters\n", path, line_no, kScriptLineMax);
      fclose(f);
      steps.clear();
      return false;
    }
    char* p = line;
    while (*p == ' ' || *p == '\t') p++;
    if (!*p || *p == '\r' || *p == '#') continue;
    char* end = nullptr;
    errno = 0;
    long frame = strtol(p, &end, 10);
    // A line that does not start with its frame is no script (a binary file,
    // the wrong file named): refused as the input schedule refuses it, not
    // passed over into a run that presses nothing.
    if (end == p || (*end && *end != ' ' && *end != '\t' && *end != '\r')) {
      fprintf(stderr, "%s:%d: no frame number: %.40s\n", path, line_no, p);
      fclose(f);
      steps.clear();
      return false;
    }
    // A number past the frame counter's range would wrap into an early frame.
    if (errno == ERANGE || frame < INT32_MIN || frame > INT32_MAX) {
      fprintf(stderr, "%s:%d: frame number out of range\n", path, line_no);
      fclose(f);
      steps.clear();
      return false;
    }
    // Each step is a complete state starting from nothing pressed: a button the line leaves out is
    // released, and a line with only a frame number releases everything.
    VirtualPadStep step{};
    step.frame = int32_t(frame);
    char* save = nullptr;
    for (char* tok = strtok_r(end, " \t\r\n", &save); tok; tok = strtok_r(nullptr, " \t\r\n", &save)) {
      if (!strcmp(tok, "-")) break;
      int32_t code = 0;
      if (!input_parse_pad(tok, &code)) {
        fprintf(stderr, "%s: unknown controller input %s\n", path, tok);
        fclose(f);
        steps.clear();
        return false;
      }
      // Codes 1 to 99 are single buttons counted from one (1 sets bit 0), and 1000 upwards carries
      // a button mask (1003 sets bits 0 and 1). What remains pairs up per axis: 100 pushes axis 0
      // to -32768, 101 pushes it to 32767. The 1000 test must come before the 100 test.
      if (code >= 1 && code < 100) step.buttons |= 1u << (code - 1);
      else if (code >= 1000) step.buttons |= uint32_t(code - 1000);
      else if (code >= 100) step.axes[(code - 100) / 2] = (code & 1) ? 32767 : -32768;
    }
    // Steps keep file order and are not sorted: with frames 10 then 5, the second waits behind the
    // first and both play at 10.
    steps.push_back(step);
  }
  // fgetc gives EOF for a read error too, so the stream is asked before it is closed.
  const bool whole = !ferror(f);
  fclose(f);
  if (!whole) {
    fprintf(stderr, "cannot read %s to the end\n", path);
    steps.clear();
  }
  return whole;
}

bool win_attach_virtual_pad() {
  SDL_VirtualJoystickDesc desc;
  SDL_zero(desc);
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = INPUT_AXIS_COUNT;
  desc.nbuttons = INPUT_BUTTON_COUNT;
  desc.nhats = 0;
  desc.name = "Kestrune virtual controller";
  virtual_device = SDL_JoystickAttachVirtualEx(&desc);
  if (virtual_device < 0 || !(virtual_joystick = SDL_JoystickOpen(virtual_device))) {
    fprintf(stderr, "virtual controller: %s\n", SDL_GetError());
    if (virtual_device >= 0) SDL_JoystickDetachVirtual(virtual_device);
    virtual_device = -1;
    return false;
  }
  printf("[dud input] virtual controller attached (%d steps)\n", int(steps.size()));
  fflush(stdout);
  return true;
}

void win_detach_virtual_pad() {
  // The joystick is closed before its device is detached; resetting both makes a second call
  // harmless.
  if (virtual_joystick) SDL_JoystickClose(virtual_joystick);
  virtual_joystick = nullptr;
  if (virtual_device >= 0) SDL_JoystickDetachVirtual(virtual_device);
  virtual_device = -1;
}

void win_virtual_pad_play(long frame) {
  if (!virtual_joystick) return;
  bool any = false;
  // If frames were skipped, all overdue steps run in this call and the last one's state stands.
  while (applied < steps.size() && steps[applied].frame <= frame) {
    const VirtualPadStep& s = steps[applied++];
    for (int b = 0; b < INPUT_BUTTON_COUNT; b++)
      SDL_JoystickSetVirtualButton(virtual_joystick, b, (s.buttons >> b) & 1 ? SDL_PRESSED : SDL_RELEASED);
    for (int a = 0; a < INPUT_AXIS_COUNT; a++) SDL_JoystickSetVirtualAxis(virtual_joystick, a, s.axes[a]);
    any = true;
  }
  if (any) {
    diag_note("[dud input] f=%ld virtual controller step %d\n", frame, int(applied));
  }
}

void win_push_key_event(int scancode, bool down) {
  SDL_Event e;
  SDL_zero(e);
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = SDL_Scancode(scancode);
  e.key.keysym.sym = SDL_GetKeyFromScancode(SDL_Scancode(scancode));
  e.key.windowID = win_window ? SDL_GetWindowID(win_window) : 0;
  SDL_PushEvent(&e);
}

// Gives two positions: the presented one counts from the shown picture's left edge, the other from
// the 256 by 240 area inside it. With an offset of 72, lx 100 gives presented 100 and px 28.
// Outside its area, each is -1 in both coordinates.
void win_logical_to_picture(float lx, float ly, int pic_w, int pic_h, int* px, int* py, int* presented_x,
                            int* presented_y) {
  bool inside = lx >= 0 && ly >= 0 && lx < float(pic_w) && ly < float(pic_h);
  if (presented_x) *presented_x = inside ? int(lx) : -1;
  if (presented_y) *presented_y = inside ? int(ly) : -1;
  int offset = pic_w <= 256 ? 0 : present_picture_offset(pic_w);
  float ax = lx - float(offset);
  // The range is tested before the cast, since int(-0.5) is 0 and would pass as the first column.
  if (inside && ax >= 0 && ax < 256.0f && ly < 240.0f) {
    *px = int(ax);
    *py = int(ly);
  } else {
    *px = *py = -1;
  }
}

void win_window_to_picture(int wx, int wy, int* px, int* py, int* presented_x, int* presented_y) {
  int w, h;
  win_picture(&w, &h);
  float lx = float(wx), ly = float(wy);
  if (win_renderer) SDL_RenderWindowToLogical(win_renderer, wx, wy, &lx, &ly);
  win_logical_to_picture(lx, ly, w, h, px, py, presented_x, presented_y);
}

void win_zapper_from_mouse() {
  ZapperState z;
  cpu_get_zapper_state(&z);
  if (z.port == 0 || win_zapper_automation) return;
  int mx = 0, my = 0;
  uint32_t buttons = SDL_GetMouseState(&mx, &my);
  bool trigger = (buttons & SDL_BUTTON_LMASK) != 0;
  // While latched, a button still held does not fire; the latch ends once the button is seen up,
  // even with the mouse outside the window.
  if (win_zapper_latch) {
    if (!trigger) win_zapper_latch = false;
    trigger = false;
  }
  int ax = -1, ay = -1;
  if (win_settings.ZapperMouse && win_window && SDL_GetMouseFocus() == win_window) {
    win_window_to_picture(mx, my, &ax, &ay, &win_crosshair_x, &win_crosshair_y);
  } else {
    win_crosshair_x = win_crosshair_y = -1;
    trigger = false;
  }
  cpu_set_zapper_aim(ax, ay, trigger ? 1 : 0);
}

bool win_virtual_pad_attached() { return virtual_joystick != nullptr; }

void win_virtual_pad_button(int button, bool down) {
  if (!virtual_joystick || button < 0 || button >= INPUT_BUTTON_COUNT) return;
  SDL_JoystickSetVirtualButton(virtual_joystick, button, down ? SDL_PRESSED : SDL_RELEASED);
}

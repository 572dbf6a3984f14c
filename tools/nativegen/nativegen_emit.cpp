// Emission: one C++ function per 1 KB quarter with translated code (and one
// per 256-byte slice of it), the entry table with its bitmaps, the build
// constants and the self-check.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "exec/native.h"
#include "tools/nativegen/nativegen.h"

namespace {

std::string fmt(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char* f, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, f);
  std::vsnprintf(buf, sizeof buf, f, ap);
  va_end(ap);
  return buf;
}

std::string c_text(const std::string& s) {
  if (s.empty()) return "nullptr";
  std::string out = "\"";
  for (unsigned char ch : s) {
    if (ch == '"' || ch == '\\') out += '\\', out += char(ch);
    else if (ch < 0x20 || ch >= 0x7F) out += fmt("\\%03o", ch);
    else out += char(ch);
  }
  return out + "\"";
}

struct Fn {
  const NativegenRom& rom;
  const NativegenProgram& prog;
  uint32_t page;
  int window;
  int slice;  // the 256-byte slice of the window this function translates
  std::string out;
  // Set for a RAM view: bytes come from its snapshot, instruction-stream
  // bytes are read from memory like the interpreter reads them, and stores
  // leave the view when they changed compiled code.
  const NativegenView* view = nullptr;

  uint8_t byte(uint16_t addr) const {
    if (view) return uint32_t(addr - view->base) < view->image.size() ? view->image[addr - view->base] : 0;
    return rom.prg[page * 0x1000 + (addr & 0xFFF)];
  }
  const NativegenUnit* unit() const { return prog.unit(page * 8 + uint32_t(window)); }
  bool in_window(uint32_t addr) const {
    return addr >= 0x8000 && addr <= 0xFFFF && int((addr >> 12) & 7) == window && unit() && unit()->starts[addr & 0xFFF];
  }
  bool in_function(uint32_t addr) const {
    if (view) return addr <= 0xFFFF && std::binary_search(view->starts.begin(), view->starts.end(), uint16_t(addr));
    return in_window(addr) && int((addr & 0xFFF) >> 8) == slice;
  }
  // An instruction of another slice of the same quarter: the quarter's
  // function goes on there without the dispatcher.
  bool in_quarter(uint32_t addr) const {
    return !view && in_window(addr) && int((addr & 0xFFF) >> 10) == slice / 4;
  }
  // An instruction-stream read of a RAM view: its bytes may change, so it
  // reads them from memory as the interpreter does.
  std::string op(uint16_t addr, int poll) const { return fmt("cpu_read_cycle(0x%04X, %d)", addr, poll); }
  // A slice function returns whether its quarter goes on at PC: every
  // plain return in its code is a `return false` (back to the dispatcher).
  void line(const std::string& s) {
    std::string t = s;
    if (!view)
      for (size_t at = t.find("return;"); at != std::string::npos; at = t.find("return;", at))
        t.replace(at, 7, "return false;");
    out += "  " + t + "\n";
  }

  // Control goes to a target known now: a direct jump when the target is an
  // instruction of this function, on in the quarter when it is one of
  // another slice of it, else back to the dispatcher.
  void go_const(uint16_t target, const char* indent = "") {
    if (in_function(target)) {
      line(fmt("%sgoto i_%04X;", indent, target));
      return;
    }
    line(fmt("%scpu.pc = 0x%04X;", indent, target));
    line(fmt("%s%s", indent, in_quarter(target) ? "return true;" : "return;"));
  }
  // A target read from the stream: the compiled one unless an override
  // changed the bytes.
  void go_runtime(uint16_t compiled) {
    if (in_function(compiled)) line(fmt("if (t == 0x%04X) goto i_%04X;", compiled, compiled));
    line("cpu.pc = t;");
    line("return;");
  }

  // Cycles before the final access; leaves `ea` (and `base` for indexed).
  void address(NativegenMode mode, uint16_t pc, bool always_dummy) {
    switch (mode) {
      case M_ZP: line(fmt("const uint16_t ea = %s;", op(uint16_t(pc + 1), 0).c_str())); break;
      case M_ZPX: case M_ZPY:
        line(fmt("const uint8_t zp = %s;", op(uint16_t(pc + 1), 0).c_str()));
        line("cpu_read_cycle(zp, 0);");
        line(fmt("const uint16_t ea = uint8_t(zp + cpu.%c);", mode == M_ZPX ? 'x' : 'y'));
        break;
      case M_ABS: case M_ABX: case M_ABY:
        line(fmt("const uint8_t lo = %s;", op(uint16_t(pc + 1), 0).c_str()));
        line(fmt("const uint8_t hi = %s;", op(uint16_t(pc + 2), 0).c_str()));
        if (mode == M_ABS) {
          line("const uint16_t ea = uint16_t(lo | hi << 8);");
        } else {
          line("const uint16_t base = uint16_t(lo | hi << 8);");
          line(fmt("const uint16_t ea = uint16_t(base + cpu.%c);", mode == M_ABX ? 'x' : 'y'));
          dummy(always_dummy);
        }
        break;
      case M_IZX:
        line(fmt("const uint8_t zp = %s;", op(uint16_t(pc + 1), 0).c_str()));
        line("cpu_read_cycle(zp, 0);");
        line("const uint8_t p = uint8_t(zp + cpu.x);");
        line("const uint8_t lo = cpu_read_cycle(p, 0);");
        line("const uint8_t hi = cpu_read_cycle(uint8_t(p + 1), 0);");
        line("const uint16_t ea = uint16_t(lo | hi << 8);");
        break;
      case M_IZY:
        line(fmt("const uint8_t zp = %s;", op(uint16_t(pc + 1), 0).c_str()));
        line("const uint8_t lo = cpu_read_cycle(zp, 0);");
        line("const uint8_t hi = cpu_read_cycle(uint8_t(zp + 1), 0);");
        line("const uint16_t base = uint16_t(lo | hi << 8);");
        line("const uint16_t ea = uint16_t(base + cpu.y);");
        dummy(always_dummy);
        break;
      default: break;
    }
  }
  void dummy(bool always) {
    const char* rd = "cpu_read_cycle(uint16_t((base & 0xFF00) | (ea & 0xFF)), 0);";
    if (always) line(rd);
    else line(fmt("if ((base ^ ea) & 0xFF00) %s", rd));
  }

  static const char* read_effect(const char* n) {
    static const struct { const char* name; const char* code; } t[] = {
        {"LDA", "native_zn(cpu.a = v);"}, {"LDX", "native_zn(cpu.x = v);"}, {"LDY", "native_zn(cpu.y = v);"},
        {"ORA", "native_zn(cpu.a |= v);"}, {"AND", "native_zn(cpu.a &= v);"}, {"EOR", "native_zn(cpu.a ^= v);"},
        {"ADC", "cpu_adc(v);"}, {"SBC", "cpu_sbc(v);"}, {"CMP", "native_compare(cpu.a, v);"},
        {"CPX", "native_compare(cpu.x, v);"}, {"CPY", "native_compare(cpu.y, v);"},
        {"BIT", "cpu.z = (cpu.a & v) == 0; cpu.v = (v >> 6) & 1; cpu.n = v >> 7;"}};
    for (const auto& e : t)
      if (!std::strcmp(e.name, n)) return e.code;
    return nullptr;
  }
  static const char* rmw_effect(const char* n) {
    static const struct { const char* name; const char* code; } t[] = {
        {"ASL", "cpu.c = m >> 7; const uint8_t r = uint8_t(m << 1); native_zn(r);"},
        {"LSR", "cpu.c = m & 1; const uint8_t r = uint8_t(m >> 1); native_zn(r);"},
        {"ROL", "const uint8_t r = uint8_t((m << 1) | cpu.c); cpu.c = m >> 7; native_zn(r);"},
        {"ROR", "const uint8_t r = uint8_t((m >> 1) | (cpu.c << 7)); cpu.c = m & 1; native_zn(r);"},
        {"INC", "const uint8_t r = uint8_t(m + 1); native_zn(r);"},
        {"DEC", "const uint8_t r = uint8_t(m - 1); native_zn(r);"}};
    for (const auto& e : t)
      if (!std::strcmp(e.name, n)) return e.code;
    return nullptr;
  }
  static const char* implied_effect(const char* n) {
    static const struct { const char* name; const char* code; } t[] = {
        {"CLC", "cpu.c = 0;"}, {"SEC", "cpu.c = 1;"}, {"CLI", "cpu.i = 0;"}, {"SEI", "cpu.i = 1;"},
        {"CLV", "cpu.v = 0;"}, {"CLD", "cpu.d = 0;"}, {"SED", "cpu.d = 1;"},
        {"TAX", "native_zn(cpu.x = cpu.a);"}, {"TAY", "native_zn(cpu.y = cpu.a);"},
        {"TXA", "native_zn(cpu.a = cpu.x);"}, {"TYA", "native_zn(cpu.a = cpu.y);"},
        {"TSX", "native_zn(cpu.x = cpu.s);"}, {"TXS", "cpu.s = cpu.x;"},
        {"INX", "native_zn(++cpu.x);"}, {"INY", "native_zn(++cpu.y);"},
        {"DEX", "native_zn(--cpu.x);"}, {"DEY", "native_zn(--cpu.y);"}, {"NOP", ""}};
    for (const auto& e : t)
      if (!std::strcmp(e.name, n)) return e.code;
    return nullptr;
  }
  static const char* branch_condition(const char* n) {
    static const struct { const char* name; const char* code; } t[] = {
        {"BPL", "!cpu.n"}, {"BMI", "cpu.n"}, {"BVC", "!cpu.v"}, {"BVS", "cpu.v"},
        {"BCC", "!cpu.c"}, {"BCS", "cpu.c"}, {"BNE", "!cpu.z"}, {"BEQ", "cpu.z"}};
    for (const auto& e : t)
      if (!std::strcmp(e.name, n)) return e.code;
    return nullptr;
  }

  // The whole-instruction calm form (exec/native.h): when every access of
  // the instruction is a RAM or program-ROM cycle the grant still covers,
  // its cycles are taken in one step and only the last one's bus record and
  // the interrupt poll are left, in the order the cycles would leave them.
  // The per-cycle form after it stays the path for everything else.
  void calm_open(const std::string& cond) { line("if (" + cond + ") {"); }
  // Leaves the calm form for the instruction after this one.
  void calm_next(uint32_t next, bool bank_test) {
    if (bank_test) {
      line("  if (native_store_may_switch(ea)) {");
      line(fmt("    cpu.pc = 0x%04X;", unsigned(next & 0xFFFF)));
      line("    return;");
      line("  }");
    }
    if (next > 0xFFFF) {
      line("  cpu.pc = 0x0000;");
      line("  return;");
    } else {
      go_const(uint16_t(next), "  ");
    }
    line("}");
  }
  // The effective address of a data access as calm code finds it: `ea` and,
  // for indexed modes, `base` and `cross`; the cycle count in `n` (an
  // expression). False when the mode is not taken calm.
  bool calm_address(NativegenMode mode, uint16_t pc, bool always_dummy, bool write, uint32_t fixed, std::string* n) {
    const uint8_t b1 = byte(uint16_t(pc + 1));
    const uint16_t abs = uint16_t(b1 | byte(uint16_t(pc + 2)) << 8);
    switch (mode) {
      case M_ZP:
        line(fmt("const uint16_t ea = 0x%04X;", b1));
        *n = fmt("%u", fixed + 3);
        return true;
      case M_ZPX: case M_ZPY:
        line(fmt("const uint16_t ea = uint8_t(0x%02X + cpu.%c);", b1, mode == M_ZPX ? 'x' : 'y'));
        *n = fmt("%u", fixed + 4);
        return true;
      case M_ABS:
        if (abs >= 0x2000 && (write || abs < 0x8000)) return false;
        line(fmt("const uint16_t ea = 0x%04X;", abs));
        *n = fmt("%u", fixed + 4);
        return true;
      case M_ABX: case M_ABY:
        // Writes and read-modify-writes only to CPU RAM, dummy read included.
        if (write && abs > 0x1F00) return false;
        if (abs >= 0x2000 && abs < 0x8000) return false;
        line(fmt("const uint16_t base = 0x%04X;", abs));
        line(fmt("const uint16_t ea = uint16_t(base + cpu.%c);", mode == M_ABX ? 'x' : 'y'));
        line(always_dummy ? "const uint32_t cross = 1;" : "const uint32_t cross = ((base ^ ea) & 0xFF00) != 0;");
        *n = fmt("%u + cross", fixed + 4);
        return true;
      case M_IZX:
        line(fmt("const uint8_t p = uint8_t(0x%02X + cpu.x);", b1));
        line("const uint16_t ea = uint16_t(hw.ram[p] | hw.ram[uint8_t(p + 1)] << 8);");
        *n = fmt("%u", fixed + 6);
        return true;
      case M_IZY:
        line(fmt("const uint16_t base = uint16_t(hw.ram[0x%02X] | hw.ram[0x%02X] << 8);", b1, uint8_t(b1 + 1)));
        line("const uint16_t ea = uint16_t(base + cpu.y);");
        line(always_dummy ? "const uint32_t cross = 1;" : "const uint32_t cross = ((base ^ ea) & 0xFF00) != 0;");
        *n = fmt("%u + cross", fixed + 5);
        return true;
      default: return false;
    }
  }
  // A calm test of the dummy read an indexed mode makes on a page cross.
  static bool indexed(NativegenMode mode) { return mode == M_ABX || mode == M_ABY || mode == M_IZY; }

  // A loop from `head` back to the branch or jump at `pc` whose passes
  // native_calm_skip may take at once: straight-line reads of CPU RAM,
  // program ROM or immediates and flag or transfer instructions, where no
  // instruction reads a register or flag that the loop also writes unless
  // an earlier instruction of the same pass wrote it (so one pass leaves
  // what the next finds). Emits the check pass and the skip; false when
  // the loop does not qualify.
  bool calm_loop(uint16_t head, uint16_t pc, uint32_t back_cycles) {
    if (view || head > pc || !in_function(head)) return false;
    struct Insn { uint16_t at; const NativegenOp* op; };
    std::vector<Insn> body;
    uint32_t cycles = back_cycles;
    uint32_t a = head;
    while (a < pc) {
      if (!in_function(a)) return false;
      const NativegenOp& o = nativegen_op(byte(uint16_t(a)));
      body.push_back({uint16_t(a), &o});
      if (o.kind == K_READ) {
        if (o.mode == M_IMM) cycles += 2;
        else if (o.mode == M_ZP) cycles += 3;
        else if (o.mode == M_ABS) {
          const uint16_t ea = uint16_t(byte(uint16_t(a + 1)) | byte(uint16_t(a + 2)) << 8);
          if (ea >= 0x2000 && ea < 0x8000) return false;
          cycles += 4;
        } else return false;
        if (!std::strcmp(o.name, "ADC") || !std::strcmp(o.name, "SBC")) return false;
      } else if (o.kind == K_IMPLIED && o.mode == M_IMP) {
        cycles += 2;
      } else {
        return false;
      }
      a += uint32_t(nativegen_length(o.mode));
    }
    if (a != pc) return false;
    // Registers and flags: bit 0 a, 1 x, 2 y, 3 c, 4 z, 5 n, 6 v, 7 s, 8 i, 9 d.
    auto uses = [](const NativegenOp& o, uint32_t* r, uint32_t* w) {
      const char* n = o.name;
      struct U { const char* name; uint32_t r, w; };
      static const U t[] = {
          {"LDA", 0, 0x31}, {"LDX", 0, 0x32}, {"LDY", 0, 0x34}, {"CMP", 0x1, 0x38}, {"CPX", 0x2, 0x38},
          {"CPY", 0x4, 0x38}, {"BIT", 0x1, 0x70}, {"AND", 0x1, 0x31}, {"ORA", 0x1, 0x31}, {"EOR", 0x1, 0x31},
          {"CLC", 0, 0x8}, {"SEC", 0, 0x8}, {"CLV", 0, 0x40}, {"NOP", 0, 0}, {"TAX", 0x1, 0x32},
          {"TAY", 0x1, 0x34}, {"TXA", 0x2, 0x31}, {"TYA", 0x4, 0x31}};
      for (const U& u : t)
        if (!std::strcmp(u.name, n)) {
          *r = u.r;
          *w = u.w;
          return true;
        }
      return false;
    };
    uint32_t all_w = 0;
    for (const Insn& i : body) {
      uint32_t r = 0, w = 0;
      if (!uses(*i.op, &r, &w)) return false;
      all_w |= w;
    }
    uint32_t defined = 0;
    for (const Insn& i : body) {
      uint32_t r = 0, w = 0;
      uses(*i.op, &r, &w);
      if (r & all_w & ~defined) return false;
      defined |= w;
    }
    // The branch's own flag is read last, after the whole pass.
    const NativegenOp& br = nativegen_op(byte(pc));
    if (br.kind == K_BRANCH) {
      const char* c = branch_condition(br.name);
      const uint32_t f = std::strstr(c, "cpu.n") ? 0x20 : std::strstr(c, "cpu.v") ? 0x40 : std::strstr(c, "cpu.c") ? 0x08 : 0x10;
      if (f & all_w & ~defined) return false;
    }
    line("    if (native_calm_loop_ok()) {");
    line("      const uint8_t sa = cpu.a, sx = cpu.x, sy = cpu.y, sc = cpu.c, sz = cpu.z, sn = cpu.n, sv = cpu.v;");
    line("      bool same = true;");
    for (const Insn& i : body) {
      const NativegenOp& o = *i.op;
      if (o.kind == K_READ) {
        if (o.mode == M_IMM) {
          line(fmt("      { const uint8_t v = 0x%02X; %s }", byte(uint16_t(i.at + 1)), read_effect(o.name)));
        } else {
          const uint16_t ea = o.mode == M_ZP ? byte(uint16_t(i.at + 1))
                                             : uint16_t(byte(uint16_t(i.at + 1)) | byte(uint16_t(i.at + 2)) << 8);
          line(fmt("      { uint8_t v = 0; same = bus_calm_peek(0x%04X, &v) && same; %s }", ea, read_effect(o.name)));
        }
      } else if (*implied_effect(o.name)) {
        line(fmt("      { %s }", implied_effect(o.name)));
      }
    }
    line("      same = same && cpu.a == sa && cpu.x == sx && cpu.y == sy && cpu.c == sc && cpu.z == sz && cpu.n == sn &&");
    line("             cpu.v == sv;");
    line("      if (same) {");
    line(fmt("        native_calm_skip(%u, %zu);", cycles, body.size() + 1));
    line("      } else {");
    line("        cpu.a = sa, cpu.x = sx, cpu.y = sy, cpu.c = sc, cpu.z = sz, cpu.n = sn, cpu.v = sv;");
    line("      }");
    line("    }");
    return true;
  }

  // A loop polling $2002 whose head is the read at `pc` (BIT or LDA of the
  // register or a mirror of it): either the read, maybe an AND #imm, and a
  // branch back to it while the byte says wait; or the read, maybe an AND
  // #imm, a branch out when the byte says go, one DEX, DEY, INX or INY and a
  // BNE back to the read. Emits, ahead of the read's per-cycle form, the
  // step that takes as many whole passes as the status and the grant allow
  // (bus_status_poll_take); the pass after them runs as usual. False when
  // the code at `pc` is not such a loop.
  bool status_poll(uint16_t pc, const NativegenOp& o) {
    if (view || o.mode != M_ABS) return false;
    if (std::strcmp(o.name, "BIT") && std::strcmp(o.name, "LDA")) return false;
    const uint16_t abs = uint16_t(byte(uint16_t(pc + 1)) | byte(uint16_t(pc + 2)) << 8);
    if ((abs & 0xE007) != 0x2002) return false;
    uint32_t a = uint32_t(pc) + 3, cycles = 4, insns = 1;
    auto at = [&](uint32_t x) { return x <= 0xFFFF && in_function(uint16_t(x)); };
    int16_t mask = -1;
    if (!std::strcmp(o.name, "LDA") && at(a) && byte(uint16_t(a)) == 0x29) {
      mask = byte(uint16_t(a + 1));
      a += 2, cycles += 2, ++insns;
    }
    if (!at(a)) return false;
    const NativegenOp& b = nativegen_op(byte(uint16_t(a)));
    if (b.kind != K_BRANCH) return false;
    const uint16_t b_next = uint16_t(a + 2);
    const uint16_t b_target = uint16_t(b_next + int8_t(byte(uint16_t(a + 1))));
    const char* count = nullptr;
    uint16_t last_addr;
    if (b_target == pc) {
      // Waits on the byte: every pass takes the branch back.
      if ((b_next ^ b_target) & 0xFF00) return false;
      cycles += 3, ++insns;
      last_addr = b_next;
    } else {
      // Goes out on the byte, counts, and comes back while the count lasts.
      cycles += 2, ++insns;
      const uint32_t c = b_next;
      if (!at(c)) return false;
      const uint8_t co = byte(uint16_t(c));
      count = co == 0xCA ? "x-" : co == 0x88 ? "y-" : co == 0xE8 ? "x+" : co == 0xC8 ? "y+" : nullptr;
      if (!count || !at(c + 1) || byte(uint16_t(c + 1)) != 0xD0) return false;
      const uint16_t n2 = uint16_t(c + 3);
      if (uint16_t(n2 + int8_t(byte(uint16_t(c + 2)))) != pc || ((n2 ^ pc) & 0xFF00)) return false;
      cycles += 2 + 3, insns += 2;
      last_addr = n2;
    }
    line("if (native_status_poll_ok(" + fmt("%u", cycles) + ")) {");
    line("  uint8_t v;");
    line("  if (bus_status_poll_answer(&v)) {");
    line("    const uint8_t sa = cpu.a, sz = cpu.z, sn = cpu.n, sv = cpu.v;");
    line("    " + std::string(read_effect(o.name)));
    if (mask >= 0) line(fmt("    native_zn(cpu.a &= 0x%02X);", unsigned(mask)));
    line("    uint32_t k = 0;");
    if (!count) {
      line(fmt("    if (%s) k = bus_status_poll_take(%u, 3, UINT32_MAX);", branch_condition(b.name), cycles));
    } else {
      const char r = count[0];
      const bool down = count[1] == '-';
      line(fmt("    if (!(%s)) {", branch_condition(b.name)));
      line(fmt("      k = bus_status_poll_take(%u, 3, %s);", cycles,
               down ? fmt("uint8_t(cpu.%c - 1)", r).c_str() : fmt("uint8_t(~cpu.%c)", r).c_str()));
      line(fmt("      if (k) native_zn(cpu.%c = uint8_t(cpu.%c %c k));", r, r, down ? '-' : '+'));
      line("    }");
    }
    line(fmt("    if (k) native_status_poll_done(k, %u, 0x%04X, 0x%02X);", insns, last_addr, byte(last_addr)));
    line("    else cpu.a = sa, cpu.z = sz, cpu.n = sn, cpu.v = sv;");
    line("  }");
    line("}");
    return true;
  }

  // The end of a whole-instruction calm form: its cycles, the full
  // interrupt poll of its last cycle and that cycle's bus record, in one
  // call (native_calm_end, exec/native.h). Effects that a poll could see
  // (the I flag) come after it, as after the last cycle.
  void calm_end(const std::string& cycles, const std::string& addr, int reading, const std::string& v) {
    line(fmt("  native_calm_end(%s, %s, %d, %s);", cycles.c_str(), addr.c_str(), reading, v.c_str()));
  }

  void calm_form(uint16_t pc, const NativegenOp& o, uint32_t next) {
    const uint8_t b1 = byte(uint16_t(pc + 1));
    const bool zero_page = o.mode == M_ZP || o.mode == M_ZPX || o.mode == M_ZPY;
    const std::string after_op = fmt("0x%04X", uint16_t(pc + 1)), op_byte = fmt("0x%02X", b1);
    switch (o.kind) {
      case K_READ: {
        if (o.mode == M_IMM) {
          calm_open("native_calm(2)");
          calm_end("2", after_op, 1, op_byte);
          line(fmt("  const uint8_t v = 0x%02X;", b1));
          line("  " + std::string(read_effect(o.name)));
          calm_next(next, false);
          return;
        }
        if (status_poll(pc, o)) return;
        line("{");
        std::string n;
        if (!calm_address(o.mode, pc, false, false, 0, &n)) {
          line("}");
          return;
        }
        // A read that may find CPU RAM runs calm only while no RAM-read
        // hook is set; with one, the per-cycle form passes the value
        // through it.
        const uint16_t abs = uint16_t(b1 | byte(uint16_t(pc + 2)) << 8);
        std::string cond = "native_calm(" + n + ")";
        if (o.mode != M_ABS || abs < 0x2000) cond += " && !cpu_ram_read_hook";
        cond += " && bus_calm_peek(ea, &v)";
        if (indexed(o.mode)) {
          cond += " && (!cross || bus_calm_peek(uint16_t((base & 0xFF00) | (ea & 0xFF)), &d))";
          line("uint8_t d;");
        }
        line("uint8_t v;");
        calm_open(cond);
        calm_end(n, "ea", 1, "v");
        line("  " + std::string(read_effect(o.name)));
        calm_next(next, false);
        line("}");
        return;
      }
      case K_STORE: case K_RMW: {
        const bool rmw = o.kind == K_RMW;
        line("{");
        std::string n;
        if (!calm_address(o.mode, pc, true, true, rmw ? 2 : 0, &n)) {
          line("}");
          return;
        }
        std::string cond = "native_calm(" + n + ") && ea < 0x2000 && !ram_watch_map[ea & 0x7FF]";
        if (o.mode == M_IZY) {
          cond += " && bus_calm_peek(uint16_t((base & 0xFF00) | (ea & 0xFF)), &d)";
          line("uint8_t d;");
        }
        calm_open(cond);
        if (rmw) {
          line("  const uint8_t m = hw.ram[ea & 0x7FF];");
          line("  " + std::string(rmw_effect(o.name)));
          line("  hw.ram[ea & 0x7FF] = r;");
          calm_end(n, "ea", 0, "r");
        } else {
          const char* reg = o.name[2] == 'A' ? "cpu.a" : o.name[2] == 'X' ? "cpu.x" : "cpu.y";
          line(fmt("  hw.ram[ea & 0x7FF] = %s;", reg));
          calm_end(n, "ea", 0, reg);
        }
        calm_next(next, !zero_page);
        line("}");
        return;
      }
      case K_IMPLIED:
        calm_open("native_calm(2)");
        calm_end("2", after_op, 1, op_byte);
        if (o.mode == M_ACC) {
          line("  const uint8_t m = cpu.a;");
          line("  " + std::string(rmw_effect(o.name)));
          line("  cpu.a = r;");
        } else if (*implied_effect(o.name)) {
          line("  " + std::string(implied_effect(o.name)));
        }
        calm_next(next, false);
        return;
      case K_PUSH: {
        const char* v = byte(pc) == 0x48 ? "cpu.a" : "cpu_status_push(1)";
        calm_open("native_calm(3) && !ram_watch_map[0x100 | cpu.s]");
        line(fmt("  const uint8_t v = %s;", v));
        line("  hw.ram[0x100 | cpu.s] = v;");
        calm_end("3", "uint16_t(0x100 | cpu.s)", 0, "v");
        line("  cpu.s = uint8_t(cpu.s - 1);");
        calm_next(next, false);
        return;
      }
      case K_PULL:
        calm_open("native_calm(4)");
        line("  cpu.s = uint8_t(cpu.s + 1);");
        line("  const uint8_t v = hw.ram[0x100 | cpu.s];");
        calm_end("4", "uint16_t(0x100 | cpu.s)", 1, "v");
        line(byte(pc) == 0x68 ? "  native_zn(cpu.a = v);" : "  cpu_set_status(v);");
        calm_next(next, false);
        return;
      case K_JSR: {
        const uint16_t ret = uint16_t(pc + 2);
        const uint8_t b2 = byte(uint16_t(pc + 2));
        calm_open("native_calm(6) && !ram_watch_map[0x100 | cpu.s] && !ram_watch_map[0x100 | uint8_t(cpu.s - 1)]");
        line(fmt("  hw.ram[0x100 | cpu.s] = 0x%02X;", ret >> 8));
        line(fmt("  hw.ram[0x100 | uint8_t(cpu.s - 1)] = 0x%02X;", ret & 0xFF));
        calm_end("6", fmt("0x%04X", ret), 1, fmt("0x%02X", b2));
        line("  cpu.s = uint8_t(cpu.s - 2);");
        calm_next(uint32_t(b1 | b2 << 8), false);
        return;
      }
      case K_JMP: {
        const uint8_t b2 = byte(uint16_t(pc + 2));
        if (o.mode == M_ABS) {
          calm_open("native_calm(3)");
          calm_end("3", fmt("0x%04X", uint16_t(pc + 2)), 1, fmt("0x%02X", b2));
          calm_loop(uint16_t(b1 | b2 << 8), pc, 3);
          calm_next(uint32_t(b1 | b2 << 8), false);
          return;
        }
        const uint16_t ptr = uint16_t(b1 | b2 << 8);
        const uint16_t ptr_hi = uint16_t((ptr & 0xFF00) | ((ptr + 1) & 0xFF));
        line("{");
        line("uint8_t tl, th;");
        calm_open(fmt("native_calm(5) && bus_calm_peek(0x%04X, &tl) && bus_calm_peek(0x%04X, &th)", ptr, ptr_hi));
        calm_end("5", fmt("0x%04X", ptr_hi), 1, "th");
        line("  cpu.pc = uint16_t(tl | th << 8);");
        line("  return;");
        line("}");
        line("}");
        return;
      }
      case K_RTS:
        line("{");
        line("const uint16_t t = uint16_t(hw.ram[0x100 | uint8_t(cpu.s + 1)] | hw.ram[0x100 | uint8_t(cpu.s + 2)] << 8);");
        line("uint8_t tv;");
        calm_open("native_calm(6) && bus_calm_peek(t, &tv)");
        calm_end("6", "t", 1, "tv");
        line("  cpu.s = uint8_t(cpu.s + 2);");
        line("  cpu.pc = uint16_t(t + 1);");
        line("  if (cpu_after_rts_hook) cpu_after_rts_hook();");
        line("  return;");
        line("}");
        line("}");
        return;
      case K_RTI:
        calm_open("native_calm(6)");
        // P is restored before the last two cycles, whose poll sees the new I.
        line("  cpu_set_status(hw.ram[0x100 | uint8_t(cpu.s + 1)]);");
        line("  const uint8_t lo = hw.ram[0x100 | uint8_t(cpu.s + 2)];");
        line("  const uint8_t hi = hw.ram[0x100 | uint8_t(cpu.s + 3)];");
        calm_end("6", "uint16_t(0x100 | uint8_t(cpu.s + 3))", 1, "hi");
        line("  cpu.s = uint8_t(cpu.s + 3);");
        line("  cpu.pc = uint16_t(lo | hi << 8);");
        line("  return;");
        line("}");
        return;
      case K_BRANCH: {
        const uint16_t n2 = uint16_t(pc + 2);
        const uint16_t target = uint16_t(n2 + int8_t(b1));
        const bool cross = (n2 ^ target) & 0xFF00;
        calm_open(fmt("native_calm(%d)", cross ? 4 : 3));
        line(fmt("  if (%s) {", branch_condition(o.name)));
        if (!cross) {
          // The operand cycle polls; the same-page dummy read does not.
          line(fmt("  native_calm_end(3, 0x%04X, 1, 0x%02X);", n2, byte(n2)));
        } else {
          // The last cycle's poll keeps an IRQ already pending; the calm
          // form starts with none, so it is the full poll.
          const uint16_t fix = uint16_t((n2 & 0xFF00) | (target & 0xFF));
          line(fmt("  native_calm_end(4, 0x%04X, 1, 0x%02X);", fix, byte(fix)));
        }
        calm_loop(target, pc, cross ? 4 : 3);
        go_const(target, "    ");
        line("  }");
        calm_end("2", after_op, 1, op_byte);
        calm_next(next, false);
        return;
      }
      default: return;
    }
  }

  // One instruction; `next_label` is the start emitted right after it.
  void instruction(uint16_t pc, int32_t next_label) {
    const uint8_t opcode = byte(pc);
    const NativegenOp& o = nativegen_op(opcode);
    const uint32_t next = uint32_t(pc) + uint32_t(nativegen_length(o.mode));
    out += fmt("i_%04X: {  // %s\n", pc, o.name);
    line(fmt("cpu.pc = 0x%04X;", pc));
    line("if (run_flags.leave_run | native_stop) return;");
    if (!view) {
      const size_t before = out.size();
      calm_form(pc, o, next);
      if (out.find("native_calm(", before) != std::string::npos) line("native_slow_path();");
      if (per_cycle_call(pc, o, next)) fall_through(next, next_label);
      out += "}\n";
      return;
    }
    line(fmt("if (ramview_opcode_fetch(0x%04X)) {", pc));
    line("  cpu_interrupt_sequence(0);");
    line("  return;");
    line("}");
    bool falls = true;
    bool bank_test = false;
    const bool zero_page = o.mode == M_ZP || o.mode == M_ZPX || o.mode == M_ZPY;
    switch (o.kind) {
      case K_READ:
        if (o.mode == M_IMM) {
          line(fmt("const uint8_t v = %s;", op(uint16_t(pc + 1), 5).c_str()));
        } else {
          address(o.mode, pc, false);
          line(fmt("const uint8_t v = native_read_hook(0x%04X, ea, cpu_read_cycle(ea, 5));", pc));
        }
        line(read_effect(o.name));
        break;
      case K_STORE: {
        address(o.mode, pc, true);
        const char* reg = o.name[2] == 'A' ? "cpu.a" : o.name[2] == 'X' ? "cpu.x" : "cpu.y";
        line(fmt("cpu_write_cycle(ea, %s, 5);", reg));
        bank_test = !zero_page;
      } break;
      case K_RMW:
        address(o.mode, pc, true);
        line("const uint8_t m = cpu_read_cycle(ea, 0);");
        line("cpu_write_cycle(ea, m, 0);");
        line(rmw_effect(o.name));
        line("cpu_write_cycle(ea, r, 5);");
        bank_test = !zero_page;
        break;
      case K_IMPLIED:
        line(fmt("%s;", op(uint16_t(pc + 1), 5).c_str()));
        if (o.mode == M_ACC) {
          line("const uint8_t m = cpu.a;");
          line(rmw_effect(o.name));
          line("cpu.a = r;");
        } else if (*implied_effect(o.name)) {
          line(implied_effect(o.name));
        }
        break;
      case K_PUSH:
        line(fmt("%s;", op(uint16_t(pc + 1), 0).c_str()));
        line(fmt("cpu_write_cycle(uint16_t(0x100 | cpu.s), %s, 5);", opcode == 0x48 ? "cpu.a" : "cpu_status_push(1)"));
        line("cpu.s = uint8_t(cpu.s - 1);");
        break;
      case K_PULL:
        line(fmt("%s;", op(uint16_t(pc + 1), 0).c_str()));
        line("cpu_read_cycle(uint16_t(0x100 | cpu.s), 0);");
        line("cpu.s = uint8_t(cpu.s + 1);");
        line("const uint8_t v = cpu_read_cycle(uint16_t(0x100 | cpu.s), 5);");
        line(opcode == 0x68 ? "native_zn(cpu.a = v);" : "cpu_set_status(v);");
        break;
      case K_JSR: {
        const uint16_t ret = uint16_t(pc + 2);
        const uint16_t target = uint16_t(byte(uint16_t(pc + 1)) | byte(uint16_t(pc + 2)) << 8);
        line(fmt("const uint8_t lo = %s;", op(uint16_t(pc + 1), 0).c_str()));
        line("cpu_read_cycle(uint16_t(0x100 | cpu.s), 0);");
        line(fmt("cpu_write_cycle(uint16_t(0x100 | cpu.s), 0x%02X, 0);", ret >> 8));
        line(fmt("cpu_write_cycle(uint16_t(0x100 | uint8_t(cpu.s - 1)), 0x%02X, 0);", ret & 0xFF));
        line(fmt("const uint8_t hi = %s;", op(uint16_t(pc + 2), 5).c_str()));
        line("cpu.s = uint8_t(cpu.s - 2);");
        line("const uint16_t t = uint16_t(lo | hi << 8);");
        go_runtime(target);
        falls = false;
      } break;
      case K_JMP:
        line(fmt("const uint8_t lo = %s;", op(uint16_t(pc + 1), 0).c_str()));
        if (o.mode == M_ABS) {
          line(fmt("const uint8_t hi = %s;", op(uint16_t(pc + 2), 5).c_str()));
          line("const uint16_t t = uint16_t(lo | hi << 8);");
          go_runtime(uint16_t(byte(uint16_t(pc + 1)) | byte(uint16_t(pc + 2)) << 8));
        } else {
          // The pointer's increment never carries into its high byte.
          line(fmt("const uint8_t hi = %s;", op(uint16_t(pc + 2), 0).c_str()));
          line("const uint16_t ptr = uint16_t(lo | hi << 8);");
          line("const uint8_t tl = cpu_read_cycle(ptr, 0);");
          line("const uint8_t th = cpu_read_cycle(uint16_t((ptr & 0xFF00) | ((ptr + 1) & 0xFF)), 5);");
          line("cpu.pc = uint16_t(tl | th << 8);");
          line("return;");
        }
        falls = false;
        break;
      case K_RTS:
        line(fmt("%s;", op(uint16_t(pc + 1), 0).c_str()));
        line("cpu_read_cycle(uint16_t(0x100 | cpu.s), 0);");
        line("const uint8_t lo = cpu_read_cycle(uint16_t(0x100 | uint8_t(cpu.s + 1)), 0);");
        line("const uint8_t hi = cpu_read_cycle(uint16_t(0x100 | uint8_t(cpu.s + 2)), 0);");
        line("const uint16_t t = uint16_t(lo | hi << 8);");
        line("cpu_read_cycle(t, 5);");
        line("cpu.s = uint8_t(cpu.s + 2);");
        line("cpu.pc = uint16_t(t + 1);");
        line("if (cpu_after_rts_hook) cpu_after_rts_hook();");
        line("return;");
        falls = false;
        break;
      case K_RTI:
        line(fmt("%s;", op(uint16_t(pc + 1), 0).c_str()));
        line("cpu_read_cycle(uint16_t(0x100 | cpu.s), 0);");
        // P is restored before the last two cycles, whose poll sees the new I.
        line("cpu_set_status(cpu_read_cycle(uint16_t(0x100 | uint8_t(cpu.s + 1)), 0));");
        line("const uint8_t lo = cpu_read_cycle(uint16_t(0x100 | uint8_t(cpu.s + 2)), 0);");
        line("const uint8_t hi = cpu_read_cycle(uint16_t(0x100 | uint8_t(cpu.s + 3)), 5);");
        line("cpu.s = uint8_t(cpu.s + 3);");
        line("cpu.pc = uint16_t(lo | hi << 8);");
        line("return;");
        falls = false;
        break;
      case K_BRANCH: {
        const uint8_t offset = byte(uint16_t(pc + 1));
        const uint16_t n2 = uint16_t(pc + 2);
        const uint16_t target = uint16_t(n2 + int8_t(offset));
        line(fmt("if (%s) {", branch_condition(o.name)));
        line(fmt("  const uint8_t off = %s;", op(uint16_t(pc + 1), 1).c_str()));
        line(fmt("  if (off != 0x%02X) {", offset));
        line(fmt("    native_branch_rest(0x%04X, off);", pc));
        line("    return;");
        line("  }");
        if (!((n2 ^ target) & 0xFF00)) {
          // A taken branch on its own page does not poll on its third cycle.
          line(fmt("  %s;", op(n2, 4).c_str()));
        } else {
          line(fmt("  %s;", op(n2, 0).c_str()));
          line(fmt("  %s;", op(uint16_t((n2 & 0xFF00) | (target & 0xFF)), 6).c_str()));
        }
        if (in_function(target)) line(fmt("  goto i_%04X;", target));
        else line(fmt("  cpu.pc = 0x%04X;", target)), line("  return;");
        line("}");
        line(fmt("%s;", op(uint16_t(pc + 1), 5).c_str()));
      } break;
      default: break;
    }
    if (view && (o.kind == K_STORE || o.kind == K_RMW)) {
      // The store changed a byte some valid view was compiled with (maybe
      // this one's): the next instruction must not run from stale code.
      bank_test = false;
      line("if (ramview_index.store_exit) {");
      line(fmt("  cpu.pc = 0x%04X;", unsigned(next & 0xFFFF)));
      line("  return;");
      line("}");
    }
    if (bank_test) {
      // The store may have switched PRG banks: let the dispatcher look the
      // next instruction up under the new layout.
      line("if (native_store_may_switch(ea)) {");
      line(fmt("  cpu.pc = 0x%04X;", unsigned(next & 0xFFFF)));
      line("  return;");
      line("}");
    }
    if (falls) fall_through(next, next_label);
    out += "}\n";
  }

  // After an instruction that goes on to the next one.
  void fall_through(uint32_t next, int32_t next_label) {
    if (int32_t(next) == next_label && in_function(next)) {
      // falls into the next case
    } else if (next <= 0xFFFF) {
      go_const(uint16_t(next));
    } else {
      line("cpu.pc = 0x0000;");
      line("return;");
    }
  }

  // The per-cycle form of a ROM instruction: one call into the runtime's
  // shared per-cycle code with the compiled bytes, then where control goes.
  // True when the instruction goes on to the next one.
  bool per_cycle_call(uint16_t pc, const NativegenOp& o, uint32_t next) {
    const uint8_t b1 = byte(uint16_t(pc + 1)), b2 = byte(uint16_t(pc + 2));
    const std::string args = fmt("0x%04X, 0x%02X, 0x%02X, 0x%02X", pc, byte(pc), b1, b2);
    // A transfer whose target is known when generated goes on there
    // directly when the per-cycle code left PC on it.
    auto go_if_at = [&](uint16_t target, const char* indent) {
      if (in_function(target)) line(fmt("%sif (cpu.pc == 0x%04X) goto i_%04X;", indent, target, target));
      else if (in_quarter(target)) line(fmt("%sif (cpu.pc == 0x%04X) return true;", indent, target));
      line(fmt("%sreturn;", indent));
    };
    switch (o.kind) {
      case K_BRANCH: {
        const uint16_t n2 = uint16_t(pc + 2);
        const uint16_t target = uint16_t(n2 + int8_t(b1));
        const uint16_t fix = uint16_t((n2 & 0xFF00) | (target & 0xFF));
        line(fmt("if (native_per_cycle_branch(%s, 0x%02X)) {", args.c_str(), (n2 ^ target) & 0xFF00 ? byte(fix) : 0));
        go_if_at(target, "  ");
        line("}");
        return true;
      }
      case K_JSR: case K_JMP:
        line(fmt("native_per_cycle(%s);", args.c_str()));
        if (o.mode == M_ABS) go_if_at(uint16_t(b1 | b2 << 8), "");
        else line("return;");
        return false;
      case K_RTS: case K_RTI:
        line(fmt("native_per_cycle(%s);", args.c_str()));
        line("return;");
        return false;
      case K_STORE: case K_RMW:
        if (o.mode != M_ZP && o.mode != M_ZPX && o.mode != M_ZPY) {
          // The store may have switched PRG banks: let the dispatcher look
          // the next instruction up under the new layout.
          line("{");
          line(fmt("const uint32_t ea = native_per_cycle(%s);", args.c_str()));
          line("if (ea & NATIVE_LEAVE) return;");
          line("if (native_store_may_switch(uint16_t(ea))) {");
          line(fmt("  cpu.pc = 0x%04X;", unsigned(next & 0xFFFF)));
          line("  return;");
          line("}");
          line("}");
          return true;
        }
        [[fallthrough]];
      default:
        line(fmt("if (native_per_cycle(%s) & NATIVE_LEAVE) return;", args.c_str()));
        return true;
    }
  }
};

std::string fn_name(uint32_t page, int window, int quarter) {
  return fmt("nq_%02X_%d_%d", page, window, quarter);
}

// What every file of a translation starts with: the includes and the
// board's store test that the translated stores call.
std::string file_preamble(const NativegenRom& rom, const std::string& what) {
  std::string out;
  out += "// Generated by kestrune-nativegen. Do not edit: regenerate from the ROM.\n";
  out += what;
  out += "#include <cstdio>\n#include <cstdlib>\n\n";
  out += "#include \"console/cart.h\"\n#include \"console/cpu.h\"\n#include \"console/machine_state.h\"\n";
  out += "#include \"exec/native.h\"\n#include \"exec/ramview.h\"\n#include \"exec/run.h\"\n\n";
  out += "#pragma GCC diagnostic ignored \"-Wunused-label\"\n\n";
  out += "namespace {\n\n";
  out += "// Stores that may change this board's PRG bank layout.\n";
  out += "inline bool native_store_may_switch(uint16_t ea) { return " + nativegen_store_test_source(rom.header.mapper) +
         "; }\n\n";
  return out;
}

}  // namespace

std::vector<std::string> nativegen_emit_files(const NativegenRom& rom, const NativegenToml& toml,
                                              const NativegenProgram& prog, uint32_t file_count) {
  if (file_count == 0) file_count = 1;
  std::string what = fmt("// Board %u, %u KB PRG, %u instructions translated, %u left to the interpreter.\n",
                         rom.header.mapper, unsigned(rom.prg.size() / 1024), prog.instructions,
                         prog.left_to_interpreter);
  for (const std::string& why : {nativegen_left_text(prog.reasons), nativegen_not_followed_text(prog.reasons)})
    if (!why.empty()) what += "// " + why + ".\n";
  std::string out = file_preamble(rom, what);
  // The quarter functions with their page, name and text: one file holds
  // them all, or each goes to the part of its page.
  struct QuarterFn {
    uint32_t page;
    std::string name, text;
  };
  std::vector<QuarterFn> quarter_fns;
  std::string tables;  // each window's bitmap and quarter-function row

  std::string lists;      // per-function case lists for the self-check
  std::string list_rows;  // {row, quarter, list, count}
  uint32_t list_count = 0;
  const uint32_t row_count = uint32_t(prog.used.size());
  std::vector<std::string> row_fns(row_count);
  for (uint32_t row = 0; row < row_count; ++row) {
    if (!prog.used[row]) continue;
    const uint32_t page = row / 8;
    const int window = int(row % 8);
    const NativegenUnit& u = *prog.unit(row);
    std::string fns[4];
    for (int q = 0; q < 4; ++q) {
      const std::string name = fn_name(page, window, q);
      std::string list = fmt("const uint16_t cases_%s[] = {", name.c_str());
      uint32_t count = 0;
      // One function per 256-byte slice with code: GCC's time per
      // instruction grows with the size of the function it sits in, and a
      // quarter of dense code compiles several times faster as four slices.
      // The quarter's function runs the slice of PC while the slices go on
      // in the quarter.
      std::string text, calls;
      for (int sl = q * 4; sl < q * 4 + 4; ++sl) {
        std::vector<uint16_t> starts;
        for (int o = sl * 256; o < (sl + 1) * 256; ++o)
          if (u.starts[o]) starts.push_back(uint16_t(0x8000 + window * 0x1000 + o));
        if (starts.empty()) continue;
        const std::string slice = fmt("ns_%02X_%d_%X", page, window, sl);
        Fn f{rom, prog, page, window, sl, {}};
        f.out += "static bool " + slice + "() {\n  switch (cpu.pc) {\n";
        for (size_t k = 0; k < starts.size(); ++k) {
          f.out += fmt("    case 0x%04X: goto i_%04X;\n", starts[k], starts[k]);
          list += fmt("%s0x%03X", count++ ? ", " : "", starts[k] & 0xFFF);
        }
        f.out += "    default: return false;\n  }\n";
        for (size_t k = 0; k < starts.size(); ++k)
          f.instruction(starts[k], k + 1 < starts.size() ? int32_t(starts[k + 1]) : -1);
        f.out += "}\n\n";
        text += f.out;
        calls += fmt("      case 0x%03X: more = %s(); break;\n", (sl & 3) << 8, slice.c_str());
      }
      if (!count) {
        fns[q] = "nullptr";
        continue;
      }
      fns[q] = name;
      text += "void " + name + "() {\n  bool more;\n  do {\n    switch (cpu.pc & 0x300) {\n" + calls +
              "      default: return;\n    }\n  } while (more);\n}\n\n";
      quarter_fns.push_back({page, name, std::move(text)});
      lists += list + "};\n";
      list_rows += fmt("    {%u, %d, cases_%s, %u},\n", row, q, name.c_str(), count);
      list_count += 1;
    }
    std::string bm = fmt("const uint8_t bitmap_%02X_%d[512] = {", page, window);
    for (int b = 0; b < 512; ++b) {
      uint8_t v = 0;
      for (int k = 0; k < 8; ++k) v = uint8_t(v | (u.starts[b * 8 + k] << k));
      bm += fmt("%s%s0x%02X", b ? "," : "", b % 16 ? "" : "\n    ", v);
    }
    tables += bm + "};\n";
    tables += fmt("const NativeQuarterFn functions_%02X_%d[4] = {%s, %s, %s, %s};\n\n", page, window, fns[0].c_str(),
               fns[1].c_str(), fns[2].c_str(), fns[3].c_str());
    row_fns[row] = fmt("{bitmap_%02X_%d, functions_%02X_%d}", page, window, page, window);
  }
  // The quarter functions: in this file when there is one, else each in the
  // part of its PRG page, the pages shared out over the parts in runs of
  // neighbours. A part's text then depends only on its own pages: a miss
  // log that adds code in a few pages changes only their parts, and the
  // build compiles nothing else again.
  std::vector<std::string> parts(file_count > 1 ? file_count - 1 : 0);
  std::string fns_here;
  if (parts.empty()) {
    for (const QuarterFn& fn : quarter_fns) fns_here += fn.text;
  } else {
    const uint32_t page_count = std::max<uint32_t>(1, row_count / 8);
    std::string declarations = "}  // namespace\n\nnamespace native_code {\n";
    std::vector<std::string> texts(parts.size());
    for (const QuarterFn& fn : quarter_fns) {
      texts[uint64_t(fn.page) * parts.size() / page_count] += fn.text;
      declarations += "void " + fn.name + "();\n";
    }
    for (size_t p = 0; p < parts.size(); ++p) {
      const std::string what = fmt("// Part %zu of %u of the translation in native_game.cpp.\n", p + 1, file_count);
      // A part whose pages hold no translated code includes nothing: most
      // pages of a large cartridge are data, and their parts cost the build
      // next to nothing.
      if (texts[p].empty()) {
        parts[p] = "// Generated by kestrune-nativegen. Do not edit: regenerate from the ROM.\n" + what +
                   "// Its pages hold no translated code.\n";
        continue;
      }
      parts[p] = file_preamble(rom, what) + "}  // namespace\n\nnamespace native_code {\n\n" + texts[p] +
                 "}  // namespace native_code\n";
    }
    // The tables below name the functions of the other files.
    fns_here = declarations + "}  // namespace native_code\n\nnamespace {\n\nusing namespace native_code;\n\n";
  }
  // The functions, or their declarations, go before the tables naming them.
  out += fns_here + tables;
  // RAM views: one function per view, entered at any of its instruction starts.
  std::string view_rows;
  for (size_t k = 0; k < prog.views.size(); ++k) {
    const NativegenView& v = prog.views[k];
    Fn f{rom, prog, 0, 0, 0, {}, &v};
    f.out += fmt("void rv_%zu() {\n  switch (cpu.pc) {\n", k);
    for (uint16_t a : v.starts) f.out += fmt("    case 0x%04X: goto i_%04X;\n", a, a);
    f.out += "    default: return;\n  }\n";
    for (size_t i = 0; i < v.starts.size(); ++i)
      f.instruction(v.starts[i], i + 1 < v.starts.size() ? int32_t(v.starts[i + 1]) : -1);
    f.out += "}\n";
    out += f.out;
    std::string e = fmt("const uint16_t rv_%zu_entries[%zu] = {", k, v.starts.size());
    for (size_t i = 0; i < v.starts.size(); ++i) e += fmt("%s0x%04X", i ? ", " : "", v.starts[i]);
    out += e + "};\n";
    std::string r = fmt("const RamViewRun rv_%zu_runs[%zu] = {", k, v.runs.size());
    for (size_t i = 0; i < v.runs.size(); ++i) r += fmt("%s{0x%04X, %u}", i ? ", " : "", v.runs[i].address, v.runs[i].length);
    out += r + "};\n";
    std::string b = fmt("const uint8_t rv_%zu_expected[%zu] = {", k, v.expected.size());
    for (size_t i = 0; i < v.expected.size(); ++i) b += fmt("%s%s0x%02X", i ? "," : "", i % 16 ? "" : "\n    ", v.expected[i]);
    out += b + "};\n";
    out += fmt("const RamView rv_%zu_view = {rv_%zu, rv_%zu_entries, rv_%zu_runs, rv_%zu_expected, %zu, %zu, 0x%08XU, 0x%08XU};\n\n",
               k, k, k, k, k, v.starts.size(), v.runs.size(), v.hash, v.image_id);
    view_rows += fmt("    &rv_%zu_view,\n", k);
  }
  // The entry table's pages: eight rows for each page with code in any
  // window; the table itself holds a pointer per page.
  const uint32_t page_count = row_count / 8;
  std::string page_slots;
  for (uint32_t page = 0; page < page_count; ++page) {
    bool any = false;
    for (uint32_t w = 0; w < 8; ++w) any = any || !row_fns[page * 8 + w].empty();
    page_slots += fmt("%s%s", page % 8 ? " " : "\n    ", any ? fmt("rows_%02X,", page).c_str() : "nullptr,");
    if (!any) continue;
    out += fmt("const NativeEntryRow rows_%02X[8] = {\n", page);
    for (uint32_t w = 0; w < 8; ++w)
      out += "    " + (row_fns[page * 8 + w].empty() ? std::string("{nullptr, nullptr}") : row_fns[page * 8 + w]) + ",\n";
    out += "};\n";
  }
  out += lists;
  out += "\nstruct NativeCaseList {\n  uint32_t row;\n  int quarter;\n  const uint16_t* offsets;\n  uint32_t count;\n};\n";
  out += fmt("const NativeCaseList case_lists[%u] = {\n", list_count ? list_count : 1);
  out += list_count ? list_rows : "    {0, 0, nullptr, 0},\n";
  out += "};\n\n}  // namespace\n\n";

  out += fmt("const uint32_t native_prg_hash = 0x%08XU;\n", rom.prg_hash);
  out += fmt("const uint32_t native_meta_hash = 0x%08XU;\n", rom.meta_hash);
  out += fmt("const uint32_t native_bios_crc = 0x%08XU;\n", toml.bios_crc);
  out += fmt("const uint8_t native_console = %u;\n", toml.console);
  if (prog.views.empty()) {
    out += "const RamView* const native_views[1] = {nullptr};\nconst uint32_t native_view_count = 0;\n";
  } else {
    out += fmt("const RamView* const native_views[%zu] = {\n", prog.views.size()) + view_rows + "};\n";
    out += fmt("const uint32_t native_view_count = %zu;\n", prog.views.size());
  }
  out += fmt("const HookSite native_hook_sites[%zu] = {\n", toml.hooks.empty() ? size_t(1) : toml.hooks.size());
  if (toml.hooks.empty()) out += "    {nullptr, 0, 0, 0},\n";
  for (const NativegenHook& h : toml.hooks) {
    const int32_t page = nativegen_fixed_page(rom, (h.address >> 12) & 7);
    if (page < 0 || (h.address & 0xFFF) + h.length > 0x1000)
      throw NativegenError(fmt("hook site $%04X: its bytes must lie in one window the board never switches", h.address));
    const uint32_t crc = cart_crc32(0, &rom.prg[uint32_t(page) * 0x1000 + (h.address & 0xFFF)], h.length);
    out += fmt("    {%s, 0x%04X, %u, 0x%08XU},\n", c_text(h.name).c_str(), h.address, h.length, crc);
  }
  out += "};\n";
  out += fmt("const uint32_t native_hook_site_count = %zu;\n", toml.hooks.size());
  out += fmt("const uint32_t native_entry_page_count = %u;\n", page_count);
  if (page_count == 0) page_slots = "\n    nullptr,";
  out += fmt("const NativeEntryRow* const native_entry_table[%u] = {", page_count ? page_count : 1) + page_slots +
         "\n};\n\n";
  out += "const char* const native_game_name = " + c_text(toml.game_name) + ";\n";
  out += "const char* const native_window_title = " + c_text(toml.window_title) + ";\n";
  out += "const char* const native_default_rom = " + c_text(toml.default_rom) + ";\n";
  out += "const char* const native_toml_bios_path = " + c_text(toml.bios_path) + ";\n";
  out += "const char* const native_toml_hle_words = " + c_text(toml.hle_words) + ";\n\n";

  out += R"(bool native_self_check(char* msg, uint32_t msg_size) {
  if (msg && msg_size) msg[0] = 0;
  for (uint32_t row = 0; row < native_entry_page_count * 8; ++row) {
    if (!native_entry_table[row / 8]) continue;
    const NativeEntryRow& r = native_entry_table[row / 8][row % 8];
    if (!r.bitmap) continue;
    for (int q = 0; q < 4; ++q) {
      const NativeCaseList* list = nullptr;
      for (const NativeCaseList& l : case_lists)
        if (l.offsets && l.row == row && l.quarter == q) list = &l;
      uint32_t k = 0;
      for (uint32_t o = uint32_t(q) * 1024; o < uint32_t(q + 1) * 1024; ++o) {
        if (!((r.bitmap[o >> 3] >> (o & 7)) & 1)) continue;
        if (!r.functions[q] || !list || k >= list->count || list->offsets[k] != o) {
          if (msg && msg_size)
            std::snprintf(msg, msg_size, "native table: page %u window %u offset %03X has no case in its function",
                          row / 8, row % 8, o);
          return false;
        }
        k += 1;
      }
      if (list && k != list->count) {
        if (msg && msg_size)
          std::snprintf(msg, msg_size, "native table: page %u window %u quarter %d has cases without bitmap bits",
                        row / 8, row % 8, q);
        return false;
      }
    }
  }
  return true;
}

#ifndef NDEBUG
// Debug builds refuse to start with a table that could send the dispatcher
// into a function that does not know the PC.
static const bool native_table_checked = [] {
  char msg[160];
  if (!native_self_check(msg, sizeof msg)) {
    std::fprintf(stderr, "%s\n", msg);
    std::abort();
  }
  return true;
}();
#endif
)";
  parts.insert(parts.begin(), std::move(out));
  return parts;
}

std::string nativegen_emit(const NativegenRom& rom, const NativegenToml& toml, const NativegenProgram& prog) {
  return nativegen_emit_files(rom, toml, prog, 1)[0];
}

// Code discovery: recursive descent per (4 KB page, CPU window) from the
// vectors, the game.toml seeds and the miss logs. A target is followed only
// when the page mapped at it is known: the same window as the instruction
// (no bank switch can have happened in between, since a store that may
// switch banks ends the path unless its own window is fixed), or a window
// the board never switches. Code after a JSR is followed only once the
// callee is shown to return with a plain RTS at the stack depth it was
// entered with, so inline data after a call is never translated.
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "tools/nativegen/nativegen.h"

namespace {

struct Ctx {
  const NativegenRom& rom;
  NativegenProgram& prog;
  std::set<uint16_t> hooks;
  std::vector<std::pair<int32_t, uint16_t>> work;
  std::vector<std::pair<int32_t, uint16_t>> calls;  // JSR sites whose return point waits
  std::set<uint32_t> calls_done;
  std::map<uint32_t, int> returns_memo;  // 1 in progress, 2 clean, 3 not shown

  uint8_t byte(int32_t page, uint16_t addr) const { return rom.prg[uint32_t(page) * 0x1000 + (addr & 0xFFF)]; }

  // The page mapped at target when the CPU arrives there from code of page
  // `page` at `from`, or -1 when that is not known.
  int32_t resolve(int32_t page, uint16_t from, uint32_t target) const {
    if (target < 0x8000 || target > 0xFFFF) return -1;
    const int32_t p = ((target ^ from) & 0xF000) == 0 ? page : nativegen_fixed_page(rom, (target >> 12) & 7);
    return p >= 0 && uint32_t(p) < rom.page_count ? p : -1;
  }

  bool window_fixed(int32_t page, uint16_t pc) const { return nativegen_fixed_page(rom, (pc >> 12) & 7) == page; }

  // A store of this instruction may change the bank layout.
  bool store_may_switch(const NativegenOp& op, int32_t page, uint16_t pc) const {
    if (op.kind != K_STORE && op.kind != K_RMW) return false;
    const uint16_t m = rom.header.mapper;
    const uint16_t base = uint16_t(byte(page, uint16_t(pc + 1)) | (op.mode == M_ABS || op.mode == M_ABX || op.mode == M_ABY
                                                                      ? byte(page, uint16_t(pc + 2)) << 8 : 0));
    switch (op.mode) {
      case M_ZP: case M_ZPX: case M_ZPY: return false;
      case M_ABS: return nativegen_store_may_switch(m, base);
      case M_ABX: case M_ABY:
        for (uint32_t k = 0; k < 256; ++k)
          if (nativegen_store_may_switch(m, uint16_t(base + k))) return true;
        return false;
      default: return true;  // through a pointer: anywhere
    }
  }

  void push(int32_t page, uint32_t addr) {
    if (page >= 0 && addr >= 0x8000 && addr <= 0xFFFF) work.push_back({page, uint16_t(addr)});
  }

  // Follows a transfer from (page, from) to a target known now; a target in
  // program ROM whose page is not known there is counted, since the code
  // behind it stays undiscovered unless a miss log names it.
  void follow(int32_t page, uint16_t from, uint32_t target) {
    const int32_t p = resolve(page, from, target);
    if (p < 0 && target >= 0x8000 && target <= 0xFFFF) prog.reasons.unknown_page += 1;
    push(p, target);
  }

  void descend() {
    while (!work.empty()) {
      const auto [page, pc] = work.back();
      work.pop_back();
      if (uint32_t(page) >= rom.page_count) continue;
      const uint32_t row = uint32_t(page) * 8 + ((pc >> 12) & 7);
      if (!prog.units[row]) prog.units[row] = std::make_unique<NativegenUnit>();
      NativegenUnit& u = *prog.units[row];
      if (u.visited[pc & 0xFFF]) continue;
      u.visited[pc & 0xFFF] = 1;
      const uint8_t opcode = byte(page, pc);
      const NativegenOp& op = nativegen_op(opcode);
      if (op.kind == K_NONE) {
        prog.left_to_interpreter += 1;
        if (opcode == 0x00) prog.reasons.brk += 1;
        else if ((opcode & 0x1F) == 0x12 || (opcode & 0x9F) == 0x02) prog.reasons.jam += 1;
        else prog.reasons.unofficial += 1;
        continue;
      }
      // An instruction reading bytes of the next window is interpreted (that
      // window may map another page), but where it goes is still known.
      // A hook site runs between steps, so it must be reached through the
      // dispatcher: it gets no bit either, but the code around it is code.
      if (!nativegen_stream_in_window(rom, uint32_t(page), pc)) {
        prog.left_to_interpreter += 1;
        prog.reasons.next_window += 1;
      } else if (hooks.count(pc)) {
        prog.left_to_interpreter += 1;
        prog.reasons.hook_site += 1;
      } else {
        u.starts[pc & 0xFFF] = 1;
        prog.used[row] = 1;
        prog.instructions += 1;
      }
      const uint32_t next = uint32_t(pc) + uint32_t(nativegen_length(op.mode));
      const uint16_t operand = uint16_t(byte(page, uint16_t(pc + 1)) | (byte(page, uint16_t(pc + 2)) << 8));
      switch (op.kind) {
        case K_BRANCH:
          follow(page, pc, next);
          follow(page, pc, uint16_t(next + int8_t(byte(page, uint16_t(pc + 1)))));
          break;
        case K_JMP:
          if (op.mode == M_ABS) follow(page, pc, operand);
          break;
        case K_JSR:
          follow(page, pc, operand);
          calls.push_back({page, pc});
          break;
        case K_RTS: case K_RTI: break;
        default:
          if (store_may_switch(op, page, pc) && !window_fixed(page, pc)) {
            prog.reasons.bank_store += 1;
            break;
          }
          follow(page, pc, next);
          break;
      }
    }
  }

  // True when the routine at (page, pc) is shown to come back with an RTS
  // at its entry stack depth on every path.
  bool returns(int32_t page, uint16_t entry) {
    if (page < 0) return false;
    const uint32_t key = uint32_t(page) << 16 | entry;
    auto it = returns_memo.find(key);
    if (it != returns_memo.end()) return it->second == 2;
    returns_memo[key] = 1;
    std::map<uint32_t, int> seen;
    std::vector<std::tuple<int32_t, uint16_t, int>> stack{{page, entry, 0}};
    bool ok = true, found = false;
    uint32_t steps = 0;
    while (ok && !stack.empty()) {
      // Plain names, not a structured binding: the lambda below uses them and
      // clang 14 cannot capture bindings.
      const int32_t p = std::get<0>(stack.back());
      const uint16_t pc = std::get<1>(stack.back());
      const int depth = std::get<2>(stack.back());
      stack.pop_back();
      if (p < 0 || ++steps > 50000) { ok = false; break; }
      const uint32_t k = uint32_t(p) << 16 | pc;
      auto s = seen.find(k);
      if (s != seen.end()) {
        if (s->second != depth) ok = false;
        continue;
      }
      seen[k] = depth;
      const uint8_t opcode = byte(p, pc);
      const NativegenOp& op = nativegen_op(opcode);
      const uint32_t next = uint32_t(pc) + uint32_t(nativegen_length(op.mode));
      const uint16_t operand = uint16_t(byte(p, uint16_t(pc + 1)) | (byte(p, uint16_t(pc + 2)) << 8));
      auto fall = [&](int d) { stack.push_back({resolve(p, pc, next), uint16_t(next), d}); };
      switch (op.kind) {
        case K_NONE: case K_RTI: ok = false; break;
        case K_RTS: if (depth == 0) found = true; else ok = false; break;
        case K_PUSH: fall(depth + 1); break;
        case K_PULL: if (depth == 0) ok = false; else fall(depth - 1); break;
        case K_IMPLIED: if (opcode == 0x9A) ok = false; else fall(depth); break;  // TXS
        case K_JMP:
          if (op.mode != M_ABS) ok = false;
          else stack.push_back({resolve(p, pc, operand), operand, depth});
          break;
        case K_JSR:
          if (!returns(resolve(p, pc, operand), operand)) ok = false;
          else fall(depth);
          break;
        case K_BRANCH: {
          const uint16_t t = uint16_t(next + int8_t(byte(p, uint16_t(pc + 1))));
          fall(depth);
          stack.push_back({resolve(p, pc, t), t, depth});
        } break;
        default:
          if (store_may_switch(op, p, pc) && !window_fixed(p, pc)) ok = false;
          else fall(depth);
          break;
      }
    }
    const bool clean = ok && found;
    returns_memo[key] = clean ? 2 : 3;
    return clean;
  }
};

}  // namespace

bool nativegen_stream_in_window(const NativegenRom& rom, uint32_t page, uint16_t pc) {
  const NativegenOp& op = nativegen_op(rom.prg[page * 0x1000 + (pc & 0xFFF)]);
  const uint32_t len = uint32_t(nativegen_length(op.mode));
  const uint32_t window_end = (uint32_t(pc) & 0xF000) + 0x1000;
  // Every instruction reads at least the byte after its opcode.
  const uint32_t last = uint32_t(pc) + (len > 1 ? len - 1 : 1);
  if (last >= window_end) return false;
  // The MMC5 sees every read of its NMI vector, which translated code would
  // make calm, unseen (console/bus_calm.h): an instruction that reads it is
  // interpreted.
  const bool mmc5 = rom.header.mapper == 5;
  auto vector = [mmc5](uint32_t a) { return mmc5 && (a == 0xFFFA || a == 0xFFFB); };
  if (mmc5 && pc <= 0xFFFB && last >= 0xFFFA) return false;
  if (op.kind == K_BRANCH) {
    const uint32_t next = uint32_t(pc) + 2;
    if (next >= window_end || vector(next)) return false;
    const uint16_t target = uint16_t(next + int8_t(rom.prg[page * 0x1000 + ((pc + 1) & 0xFFF)]));
    const uint32_t fix = (next & 0xFF00) | (target & 0xFF);
    if ((next ^ target) & 0xFF00)
      if (fix >= window_end || fix < (uint32_t(pc) & 0xF000) || vector(fix)) return false;
  }
  return true;
}

NativegenProgram nativegen_discover(const NativegenRom& rom, const NativegenToml& toml) {
  NativegenProgram prog;
  prog.units.resize(size_t(rom.page_count) * 8);
  prog.used.assign(size_t(rom.page_count) * 8, 0);
  Ctx c{rom, prog, {}, {}, {}, {}, {}};
  for (const NativegenHook& h : toml.hooks) c.hooks.insert(h.address);

  const int32_t top = nativegen_fixed_page(rom, 7);
  if (top >= 0 && uint32_t(top) < rom.page_count) {
    for (uint16_t v = 0xFFFA; v != 0 && v >= 0xFFFA; v = uint16_t(v + 2)) {
      const uint16_t target = uint16_t(c.byte(top, v) | (c.byte(top, uint16_t(v + 1)) << 8));
      c.follow(top, 0xF000, target);
    }
  }
  for (const NativegenSeed& s : toml.seeds) {
    const int32_t page = s.page >= 0 ? s.page : nativegen_fixed_page(rom, (s.address >> 12) & 7);
    if (page < 0) prog.reasons.seed_no_page += 1;
    else if (uint32_t(page) >= rom.page_count) prog.reasons.seed_past_rom += 1;
    else c.push(page, s.address);
  }
  for (;;) {
    c.descend();
    bool more = false;
    for (size_t k = 0; k < c.calls.size(); ++k) {
      const auto [page, pc] = c.calls[k];
      const uint32_t key = uint32_t(page) << 16 | pc;
      if (c.calls_done.count(key)) continue;
      const uint16_t target = uint16_t(c.byte(page, uint16_t(pc + 1)) | (c.byte(page, uint16_t(pc + 2)) << 8));
      if (!c.returns(c.resolve(page, pc, target), target)) continue;
      c.calls_done.insert(key);
      c.follow(page, pc, uint32_t(pc) + 3);
      more = true;
    }
    if (!more) break;
  }
  for (const auto& [page, pc] : c.calls)
    if (!c.calls_done.count(uint32_t(page) << 16 | pc)) prog.reasons.no_return += 1;
  return prog;
}

namespace {

// "N thing" or "N things", appended to a comma-separated list.
void add_count(std::string* s, uint32_t n, const char* one, const char* many) {
  if (!n) return;
  if (!s->empty()) *s += ", ";
  *s += std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string nativegen_left_text(const NativegenReasons& r) {
  std::string s;
  add_count(&s, r.unofficial, "unofficial opcode", "unofficial opcodes");
  add_count(&s, r.brk, "BRK", "BRKs");
  add_count(&s, r.jam, "jam opcode", "jam opcodes");
  add_count(&s, r.next_window, "reading bytes of the next 4 KB window", "reading bytes of the next 4 KB window");
  add_count(&s, r.hook_site, "hook site", "hook sites");
  return s.empty() ? s : "left to the interpreter: " + s;
}

std::string nativegen_not_followed_text(const NativegenReasons& r) {
  std::string s;
  add_count(&s, r.unknown_page, "transfer into a window whose page is not known there",
            "transfers into a window whose page is not known there");
  add_count(&s, r.bank_store, "path ended by a store that may switch banks",
            "paths ended by a store that may switch banks");
  add_count(&s, r.no_return, "call whose routine is not shown to return", "calls whose routine is not shown to return");
  add_count(&s, r.seed_no_page, "seed in a switched window without a page", "seeds in a switched window without a page");
  add_count(&s, r.seed_past_rom, "seed past the ROM's pages", "seeds past the ROM's pages");
  add_count(&s, r.log.past_rom, "miss-log line past the ROM's pages", "miss-log lines past the ROM's pages");
  add_count(&s, r.log.not_rom, "miss-log line outside $8000-$FFFF", "miss-log lines outside $8000-$FFFF");
  add_count(&s, r.log.unreadable, "unreadable miss-log line", "unreadable miss-log lines");
  return s.empty() ? s : "not followed: " + s;
}

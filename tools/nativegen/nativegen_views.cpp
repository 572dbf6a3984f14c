// RAM views: reading the capture log and decoding the code it saw in RAM.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <numeric>
#include <set>
#include <sstream>

#include "tools/nativegen/nativegen.h"

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

uint32_t fnv1a(const uint8_t* p, size_t n, uint32_t h = 0x811C9DC5u) {
  for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 16777619u;
  return h;
}

// CPU addresses that are RAM positions: CPU RAM, and the disk system's RAM.
bool has_position(uint32_t a) { return a < 0x0800 || (a >= 0x6000 && a < 0xE000); }

// A chunk base: a multiple of 1 KB in position numbering.
bool chunk_base(uint32_t a) {
  if (a < 0x0800) return a % 1024 == 0;
  return a >= 0x6000 && a < 0xE000 && (a - 0x5800) % 1024 == 0;
}

bool decode_data(const std::string& line, std::vector<uint8_t>* out) {
  if (line.size() != 5 + 2 * NATIVEGEN_SNAPSHOT_BYTES || line.compare(0, 5, "data ") != 0) return false;
  out->resize(NATIVEGEN_SNAPSHOT_BYTES);
  for (uint32_t i = 0; i < NATIVEGEN_SNAPSHOT_BYTES; i++) {
    const int hi = hex_digit(line[5 + 2 * i]), lo = hex_digit(line[6 + 2 * i]);
    if (hi < 0 || lo < 0) return false;
    (*out)[i] = uint8_t(hi << 4 | lo);
  }
  return true;
}

std::vector<uint16_t> parse_pcs(const std::string& list, uint32_t base) {
  std::vector<uint16_t> pcs;
  size_t at = 0;
  while (at <= list.size()) {
    size_t comma = list.find(',', at);
    if (comma == std::string::npos) comma = list.size();
    std::string token = list.substr(at, comma - at);
    at = comma + 1;
    while (!token.empty() && (token.back() == ' ' || token.back() == '\t')) token.pop_back();
    if (token.empty() || token.size() > 4) continue;
    uint32_t t = 0;
    bool ok = true;
    for (char ch : token) {
      const int d = hex_digit(ch);
      ok = ok && d >= 0;
      t = t * 16 + uint32_t(d < 0 ? 0 : d);
    }
    if (ok && t >= base && t - base < 1024) pcs.push_back(uint16_t(t));
  }
  std::sort(pcs.begin(), pcs.end());
  pcs.erase(std::unique(pcs.begin(), pcs.end()), pcs.end());
  return pcs;
}

struct Union {
  std::vector<uint32_t> parent;
  explicit Union(size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0u); }
  uint32_t find(uint32_t a) {
    while (parent[a] != a) a = parent[a] = parent[parent[a]];
    return a;
  }
  void join(uint32_t a, uint32_t b) { parent[find(a)] = find(b); }
};

}  // namespace

void nativegen_read_capture_log(const std::string& text, NativegenCapture* out) {
  std::vector<std::string> lines;
  {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
      line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
      lines.push_back(line);
    }
  }
  for (size_t i = 0; i < lines.size(); i++) {
    const std::string& line = lines[i];
    unsigned addr = 0, value = 0, image = 0, count = 0;
    char hash[16] = {0};
    int rest = -1;
    if (std::sscanf(line.c_str(), "volatile %x %x %x %u", &addr, &value, &image, &count) == 4) {
      if (addr <= 0xFFFF && value <= 0xFF) out->volatiles.push_back({uint16_t(addr), uint8_t(value), image});
    } else if (std::sscanf(line.c_str(), "code %x %15s %u %n", &addr, hash, &count, &rest) == 3) {
      if (i + 1 >= lines.size() || lines[i + 1].compare(0, 5, "data ") != 0) continue;
      NativegenSnapshot snap;
      // The data line belongs to this record, whether or not it decodes.
      const bool data_ok = decode_data(lines[++i], &snap.bytes);
      if (!data_ok || addr > 0xFFFF || !chunk_base(addr)) continue;
      snap.base = uint16_t(addr);
      snap.image_id = fnv1a(snap.bytes.data(), snap.bytes.size());
      snap.pcs = parse_pcs(rest >= 0 ? line.substr(size_t(rest)) : std::string(), addr);
      if (!snap.pcs.empty()) out->snapshots.push_back(std::move(snap));
    }
  }
}

std::vector<NativegenView> nativegen_compile_views(const NativegenCapture& capture) {
  std::set<uint32_t> images;
  for (const NativegenSnapshot& s : capture.snapshots) images.insert(s.image_id);
  std::vector<NativegenView> views;
  std::set<std::vector<uint8_t>> seen;  // identical views from several snapshots are kept once
  for (const NativegenSnapshot& snap : capture.snapshots) {
    const uint32_t base = snap.base;
    // Bytes stores changed to values no view was compiled with: the image's
    // own, and those of images no snapshot of this log has (older builds).
    std::set<uint32_t> volatile_bytes;
    for (const NativegenVolatile& v : capture.volatiles)
      if (v.image == snap.image_id || !images.count(v.image)) volatile_bytes.insert(v.address);
    // Instruction length at each offset of the chunk, 0 where no instruction
    // may be compiled.
    auto length_at = [&](uint32_t a) -> int {
      if (a < base || a - base >= 1024) return 0;
      const NativegenOp& o = nativegen_op(snap.bytes[a - base]);
      if (o.kind == K_NONE) return 0;
      const int n = nativegen_length(o.mode);
      const uint32_t last = a + uint32_t(n) - 1;
      if (last - base >= NATIVEGEN_SNAPSHOT_BYTES || !has_position(last) || (a < 0x0800) != (last < 0x0800)) return 0;
      for (uint32_t b = a; b <= last; b++)
        if (volatile_bytes.count(b)) return 0;
      return n;
    };
    std::vector<int> len(1024, -1);  // -1: not reached
    std::vector<uint32_t> work(snap.pcs.begin(), snap.pcs.end());
    auto reach = [&](uint32_t a) {
      if (a >= base && a - base < 1024 && len[a - base] < 0) work.push_back(a);
    };
    while (!work.empty()) {
      const uint32_t a = work.back();
      work.pop_back();
      if (a < base || a - base >= 1024 || len[a - base] >= 0) continue;
      const int n = length_at(a);
      len[a - base] = n;
      if (n == 0) continue;
      const NativegenOp& o = nativegen_op(snap.bytes[a - base]);
      const uint16_t operand = uint16_t(snap.bytes[a - base + 1] | (n == 3 ? snap.bytes[a - base + 2] << 8 : 0));
      if (o.kind == K_BRANCH) reach(uint32_t(uint16_t(a + 2 + int8_t(snap.bytes[a - base + 1]))));
      if ((o.kind == K_JMP && o.mode == M_ABS) || o.kind == K_JSR) reach(operand);
      if (o.kind != K_JMP && o.kind != K_RTS && o.kind != K_RTI) reach(a + uint32_t(n));
    }
    // One view per group of instructions that reach each other without a call.
    Union groups(1024);
    for (uint32_t k = 0; k < 1024; k++) {
      if (len[k] <= 0) continue;
      const uint32_t a = base + k;
      const NativegenOp& o = nativegen_op(snap.bytes[k]);
      const uint16_t operand = uint16_t(snap.bytes[k + 1] | (len[k] == 3 ? snap.bytes[k + 2] << 8 : 0));
      auto link = [&](uint32_t t) {
        if (t >= base && t - base < 1024 && len[t - base] > 0) groups.join(k, t - base);
      };
      if (o.kind == K_BRANCH) link(uint16_t(a + 2 + int8_t(snap.bytes[k + 1])));
      if (o.kind == K_JMP && o.mode == M_ABS) link(operand);
      if (o.kind != K_JMP && o.kind != K_RTS && o.kind != K_RTI) link(a + uint32_t(len[k]));
    }
    std::map<uint32_t, std::vector<uint32_t>> members;  // by group root, offsets rising
    for (uint32_t k = 0; k < 1024; k++)
      if (len[k] > 0) members[groups.find(k)].push_back(k);
    std::vector<std::vector<uint32_t>> ordered;
    for (auto& m : members) ordered.push_back(m.second);
    std::sort(ordered.begin(), ordered.end());  // by lowest start
    for (const std::vector<uint32_t>& offs : ordered) {
      NativegenView v;
      v.base = snap.base;
      v.image_id = snap.image_id;
      v.image = snap.bytes;
      std::vector<uint8_t> covered(NATIVEGEN_SNAPSHOT_BYTES, 0);
      for (uint32_t k : offs) {
        v.starts.push_back(uint16_t(base + k));
        for (int b = 0; b < len[k]; b++) covered[k + uint32_t(b)] = 1;
      }
      for (uint32_t k = 0; k < NATIVEGEN_SNAPSHOT_BYTES; k++) {
        if (!covered[k]) continue;
        const uint32_t a = base + k;
        // A run ends where the numbering of positions jumps or the zero page ends.
        const bool extends = !v.runs.empty() && v.runs.back().address + v.runs.back().length == a && a != 0x0100;
        if (extends) v.runs.back().length++;
        else v.runs.push_back({uint16_t(a), 1});
        v.expected.push_back(snap.bytes[k]);
      }
      std::vector<uint8_t> key;
      for (uint16_t s : v.starts) key.push_back(uint8_t(s)), key.push_back(uint8_t(s >> 8));
      key.push_back(0xFF);
      for (const NativegenViewRun& r : v.runs)
        key.push_back(uint8_t(r.address)), key.push_back(uint8_t(r.address >> 8)), key.push_back(uint8_t(r.length)),
            key.push_back(uint8_t(r.length >> 8));
      key.insert(key.end(), v.expected.begin(), v.expected.end());
      if (!seen.insert(key).second) continue;
      v.hash = fnv1a(key.data(), key.size());
      views.push_back(std::move(v));
    }
  }
  return views;
}

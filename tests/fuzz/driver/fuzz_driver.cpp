// A small stand-in for libFuzzer so every fuzz target also runs in the
// ordinary build and under the sanitizers in CI: it feeds the target random
// byte strings and mutations of seed files, deterministically from a fixed
// seed. Longer, coverage-guided runs use libFuzzer (scripts/fuzz.sh).
// KES_FUZZ_LAST_INPUT=file keeps the input that stopped a run.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

uint32_t rng_state = 0x2545F491u;
uint32_t next_random() {
  rng_state ^= rng_state << 13;
  rng_state ^= rng_state >> 17;
  rng_state ^= rng_state << 5;
  return rng_state;
}

std::vector<uint8_t> mutate(const std::vector<uint8_t>& seed) {
  std::vector<uint8_t> out = seed;
  int edits = 1 + int(next_random() % 8);
  for (int e = 0; e < edits; e++) {
    uint32_t kind = next_random() % 5;
    if (out.empty()) kind = 3;
    size_t at = out.empty() ? 0 : next_random() % out.size();
    switch (kind) {
      case 0: out[at] ^= uint8_t(1u << (next_random() % 8)); break;     // flip a bit
      case 1: out[at] = uint8_t(next_random()); break;                   // new byte
      case 2: out.resize(at); break;                                     // truncate
      case 3: out.insert(out.begin() + long(at), uint8_t(next_random())); break;
      case 4: {                                                          // interesting values
        static const uint8_t values[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, 0x10, 0x20, 0x40};
        out[at] = values[next_random() % sizeof values];
        break;
      }
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  long iterations = argc > 1 ? strtol(argv[1], nullptr, 10) : 1000;
  std::vector<std::vector<uint8_t>> seeds;
  for (int i = 2; i < argc; i++) {
    std::vector<uint8_t> bytes;
    char msg[256];
    if (plat_read_file(argv[i], &bytes, msg, sizeof msg)) seeds.push_back(bytes);
  }
  const char* last = getenv("KES_FUZZ_LAST_INPUT");
  for (long n = 0; n < iterations; n++) {
    std::vector<uint8_t> input;
    if (!seeds.empty() && next_random() % 4 != 0) {
      input = mutate(seeds[next_random() % seeds.size()]);
    } else {
      input.resize(next_random() % 512);
      for (uint8_t& b : input) b = uint8_t(next_random());
    }
    if (last) {
      // Each input is written before it runs, so that an input that stops
      // the run is left in the file.
      if (FILE* f = fopen(last, "wb")) {
        fwrite(input.data(), 1, input.size(), f);
        fclose(f);
      }
    }
    LLVMFuzzerTestOneInput(input.data(), input.size());
  }
  printf("%ld inputs, %zu seeds: no fault\n", iterations, seeds.size());
  return 0;
}

// Environment values that must be read once and hidden from the rest of the
// process (a launch record named by the program that started this one).
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/udp_probe.h"

namespace {
struct Taken {
  std::string name;
  std::string value;
  bool handed_out;
};
std::vector<Taken>& taken() {
  static std::vector<Taken> t;
  return t;
}
Taken* find(const char* name) {
  for (Taken& t : taken())
    if (t.name == name) return &t;
  return nullptr;
}
void take_now(const char* name) {
  const char* v = std::getenv(name);
  taken().push_back(Taken{name, v ? std::string(v) : std::string(), false});
  if (v) ::setenv(name, "", 1);
}
}  // namespace

void plat_env_take_early(const char* name) {
  if (!name || !*name || find(name)) return;
  take_now(name);
}

std::string plat_env_take(const char* name) {
  if (!name || !*name) return std::string();
  Taken* t = find(name);
  if (t && !t->handed_out) {
    t->handed_out = true;
    return t->value;
  }
  // Nothing kept (or already handed out): the variable as it is now, emptied.
  const char* v = std::getenv(name);
  std::string value = v ? std::string(v) : std::string();
  if (v) ::setenv(name, "", 1);
  return value;
}

// Mod states: handlers that put one "MOD " section per mod into save states
// and take it back. A section starts with the handler's name in a 64-byte
// field; a field without a terminating zero names no handler.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int MOD_STATE_MAX = 32;
constexpr size_t MOD_STATE_NAME_SIZE = 64;
constexpr uint32_t MOD_STATE_CAPACITY = 0x100000;

struct ModStateHandler {
  char name[MOD_STATE_NAME_SIZE];  // NUL-terminated
  uint32_t (*save)(uint8_t* out, uint32_t capacity);     // bytes written; above capacity: does not fit
  bool (*load)(const uint8_t* data, uint32_t length);    // data null and length 0: no section
  bool (*check)(const uint8_t* data, uint32_t length);   // as load, without changing anything
};

struct ModStateRegistry {
  ModStateHandler rows[MOD_STATE_MAX];
  int32_t count;
};

extern ModStateRegistry hook_mod_states;

// The mod loader's side. False when the registry is full or the name is
// empty or longer than 63 bytes.
bool hook_add_mod_state(const char* name, uint32_t (*save)(uint8_t*, uint32_t),
                        bool (*load)(const uint8_t*, uint32_t), bool (*check)(const uint8_t*, uint32_t));
int32_t hook_mod_state_count();
const char* hook_mod_state_name(int32_t index);
uint32_t (*hook_mod_state_saver(int32_t index))(uint8_t*, uint32_t);
bool (*hook_mod_state_checker(int32_t index))(const uint8_t*, uint32_t);
// The load function of the first row the name equals. The name is read as a
// 64-byte field at most: one without a zero in its first 64 bytes matches
// nothing.
bool (*hook_mod_state_loader(const char* name))(const uint8_t*, uint32_t);
// True when the 64-byte field names the row (exactly its text and a zero).
bool hook_mod_state_field_names(const uint8_t* field, int32_t index);
void hook_mod_states_reset();

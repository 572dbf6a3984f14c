#include "exec/mod_state.h"

#include <cstring>

ModStateRegistry hook_mod_states;

bool hook_add_mod_state(const char* name, uint32_t (*save)(uint8_t*, uint32_t),
                        bool (*load)(const uint8_t*, uint32_t), bool (*check)(const uint8_t*, uint32_t)) {
  if (!name || hook_mod_states.count >= MOD_STATE_MAX) return false;
  const size_t n = strnlen(name, MOD_STATE_NAME_SIZE);
  if (n == 0 || n >= MOD_STATE_NAME_SIZE) return false;
  ModStateHandler& row = hook_mod_states.rows[hook_mod_states.count++];
  row = ModStateHandler{};
  memcpy(row.name, name, n);
  row.save = save;
  row.load = load;
  row.check = check;
  return true;
}

int32_t hook_mod_state_count() { return hook_mod_states.count; }

static const ModStateHandler* row_at(int32_t index) {
  return index >= 0 && index < hook_mod_states.count ? &hook_mod_states.rows[index] : nullptr;
}

const char* hook_mod_state_name(int32_t index) {
  const ModStateHandler* r = row_at(index);
  return r ? r->name : nullptr;
}

uint32_t (*hook_mod_state_saver(int32_t index))(uint8_t*, uint32_t) {
  const ModStateHandler* r = row_at(index);
  return r ? r->save : nullptr;
}

bool (*hook_mod_state_checker(int32_t index))(const uint8_t*, uint32_t) {
  const ModStateHandler* r = row_at(index);
  return r ? r->check : nullptr;
}

bool hook_mod_state_field_names(const uint8_t* field, int32_t index) {
  const ModStateHandler* r = row_at(index);
  const char* text = reinterpret_cast<const char*>(field);
  if (!r || !field || strnlen(text, MOD_STATE_NAME_SIZE) >= MOD_STATE_NAME_SIZE) return false;
  return strncmp(text, r->name, MOD_STATE_NAME_SIZE) == 0;
}

bool (*hook_mod_state_loader(const char* name))(const uint8_t*, uint32_t) {
  if (!name || strnlen(name, MOD_STATE_NAME_SIZE) >= MOD_STATE_NAME_SIZE) return nullptr;
  for (int32_t i = 0; i < hook_mod_states.count; i++)
    if (hook_mod_state_field_names(reinterpret_cast<const uint8_t*>(name), i)) return hook_mod_states.rows[i].load;
  return nullptr;
}

void hook_mod_states_reset() { hook_mod_states = ModStateRegistry{}; }

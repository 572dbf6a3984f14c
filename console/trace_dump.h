// Text dumps and 64-bit hashes of the machine's state and memories.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

void trace_hex_rows(FILE* f, const char* name, const uint8_t* bytes, size_t length, uint8_t mask);
void trace_dump_hw_state(FILE* f);
uint64_t trace_hash_hw_state();
void trace_dump_memory(FILE* f);
uint64_t trace_hash_memory();

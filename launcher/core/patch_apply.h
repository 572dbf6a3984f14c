// Patch appliers: IPS, IPS32 and BPS. On success the output is one buffer
// from malloc that the caller releases with free(); the inputs are never
// changed and a refused patch leaves nothing allocated.
#pragma once
#include <cstddef>
#include <cstdint>

// Outputs above this are refused before anything is allocated: it is the
// content reader's own limit, so no cartridge image comes near it, and a
// patch must not be able to make the launcher allocate gigabytes.
constexpr uint64_t VUI_PATCH_OUTPUT_CAP = 64ull * 1024 * 1024;

// Chooses the applier by the patch's header.
bool vui_patch_apply(const uint8_t* source, size_t source_size, const uint8_t* patch, size_t patch_size,
                     uint8_t** out, size_t* out_size);
bool vui_ips_apply(const uint8_t* source, size_t source_size, const uint8_t* patch, size_t patch_size,
                   uint8_t** out, size_t* out_size);
bool vui_bps_apply(const uint8_t* source, size_t source_size, const uint8_t* patch, size_t patch_size,
                   uint8_t** out, size_t* out_size);

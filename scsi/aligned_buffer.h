// Buffers for outgoing command data, aligned to a host adapter's requirement.
#pragma once

#include <cstdint>

// A buffer of at least `length` bytes whose address is a multiple of mask + 1 (mask of the
// form 2^k - 1), or null when memory runs out. A length of 0 gives a valid empty buffer.
uint8_t* AllocAligned(uint32_t length, uint32_t mask);
// Frees the whole allocation behind a buffer from AllocAligned; null is ignored.
void FreeAligned(uint8_t* buffer);

// True when `buffer` is non-null and every bit of `mask` is clear in its address, so that
// the adapter can take it as it is.
bool MeetsAlignment(const uint8_t* buffer, uint32_t mask);

// The buffer `length` outgoing bytes at `data` are sent from: `data` itself when it meets
// `mask` (the system only reads it), else an aligned copy, which is also left in *copy for
// the caller to free with FreeAligned (*copy stays null when there is none). Null when the
// copy cannot be allocated. `data` is never written; a null `data` (no bytes) gives an empty
// aligned buffer, so that the request still names one.
uint8_t* OutgoingData(uint8_t* data, uint32_t length, uint32_t mask, uint8_t** copy);

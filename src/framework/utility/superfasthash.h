// The engine's string hashes: Paul Hsieh's SuperFastHash, started from 0 instead of the length,
// and a variant over ASCII lower-cased bytes. The name table, the string-keyed maps, the string
// arena and the console command table all bucket by these, so their values must never change.
#pragma once

#include <cstddef>
#include <cstdint>

// Hash of `length` bytes; 0 for a null pointer or a length of 0.
uint32_t SuperFastHash(const char *data, size_t length);
// SuperFastHash of the bytes with A-Z folded to a-z (the C locale's tolower); texts that differ
// only in ASCII case hash alike.
uint32_t SuperFastHashNoCase(const char *data, size_t length);

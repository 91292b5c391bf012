// Standard Base64 (RFC 4648 alphabet, "=" padding): the serializer keeps raw byte values in
// JSON text this way. Encoding fills a growable char array; decoding writes a fixed buffer.
#pragma once

#include <cstddef>

template <class T> class TDynArray;

// Empties `output`, then appends the encoding of `size` bytes and one terminating NUL, which
// counts as an element. Returns `output`.
TDynArray<char> &Base64Encode(TDynArray<char> &output, const void *data, size_t size);

// Decodes `text` up to its first character outside the alphabet ("=" included) into at most
// `destSize` bytes; the bytes after the last one written are set to zero. Once the buffer is
// full, decoding stops.
void Base64Decode(void *dest, size_t destSize, const char *text);

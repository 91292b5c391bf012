// Reading a JSON text into a document with every number taken exactly: a double written with
// its shortest round-trip digits reads back as the same bits. The serializer and the script
// dictionaries read their documents through this one function.
#pragma once

#include <cstddef>

#include "framework/scriptruntime/objects/serializer_internal.h"

// Parses the text (no byte-order mark) into the document. False on a syntax error or a number
// too large for a double; the document is then null.
bool JSON_ParseDocument(FJsonDocument &doc, const char *text, size_t length);

// A number text the JSON reader has accepted, as a double, correctly rounded; a value below the
// smallest subnormal is a signed zero. False when the text is too large for a double or is no
// number at all.
bool JSON_ExactDouble(const char *text, size_t length, double *result);

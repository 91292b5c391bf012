// Splits a block of text (a response file's contents) into separate arguments, honouring double
// quotes. Two passes over the same text let the caller size one allocation exactly in between;
// start-up turns the pieces into further program arguments.
#pragma once

#include <cstddef>

// Counting pass (argv null): writes nothing, stores the number of arguments in *count (when
// count is not null) and returns the bytes all arguments need, one terminating zero each.
// Filling pass: argv[0] must already point at a writable area of that many bytes; every element
// receives the start of its argument, stored one after another in the area, each zero-terminated.
// The array must have room for the count found by the counting pass. Both passes return the
// same byte count and count.
size_t SplitQuotedArguments(const char *text, int *count, char **argv);

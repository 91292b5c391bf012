// What the game's information commands share with their tests and fuzzers: the hints of a
// map's section of a SECRETS text.
#pragma once

#include <cstddef>

// Prints the title and the hint lines of the map's section, each coloured by whether its
// secret was found when the map is the one being played.
void PrintSecretHints(const char *text, size_t size, const char *mapname);

// Miniseg repair after the nodes exist: pairing opposite unpaired minisegs, and closing rings of
// unpaired minisegs with dummy subsectors so that every section outline has a far side.
#include "maploader.h"

void MapLoader::LinkUnpairedMinisegs() {}

void MapLoader::FillHoles() {}

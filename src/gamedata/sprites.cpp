// Storage of the stand-in sprite list; the actor definitions fill it.
#include "sprites.h"

TDynArray<spritedef_t> SpriteList;

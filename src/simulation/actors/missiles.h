// Spawning a missile from a shooter at a position towards a target (the AActor members of
// missiles.cpp are the rest of the family).
#pragma once

#include "framework/utility/vectors.h"

class AActor;
class PClassInfo;

// The missile of `type` spawned at `pos` for `source` and flying at `dest`; `owner` (else the
// source) becomes its target. Null without a source, type or destination, or when `checkspawn`
// found it could not start there.
AActor *P_SpawnMissileXYZ(DVector3 pos, AActor *source, AActor *dest, PClassInfo *type,
                          bool checkspawn = true, AActor *owner = nullptr);

// The natives of Object that compiled random-number and object-creation builtins call: draws
// from a named generator fixed at compile time, reseeding it, and creating an object of a class
// only known at run time. Each has a VM-call wrapper and the direct-call form declared here.
#pragma once

class DObject;
class FNamedRNG;
class PClassInfo;

// lo + (r mod span) over the unsigned 32-bit span of the two bounds, in either order. A span of
// all 2^32 values has no modulo: every output of the generator is a result then.
int BuiltinRandomDraw(FNamedRNG *rng, int a, int b);
// A fraction of 30 random bits scaled into [lo, hi).
double BuiltinFRandomDraw(FNamedRNG *rng, double a, double b);
// The difference of two masked draws, the first drawn first: -255 to 255.
int BuiltinRandom2Draw(FNamedRNG *rng, int mask);
void BuiltinRandomSeedSet(FNamedRNG *rng, int seed);
// A new object of the class; `scope` 0 skips the scope check, else it is 1 + the caller's side.
// Aborts the script for a missing, abstract or natively unconstructible class.
DObject *BuiltinNewObject(PClassInfo *cls, int scope, int flags);
// The checks every form of New makes first: aborts the script for a missing class, one without a
// native constructor, or an abstract one.
void BuiltinNewCheckClass(PClassInfo *cls);

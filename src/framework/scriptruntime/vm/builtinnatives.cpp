// The Object natives behind Random, FRandom, Random2, SetRandomSeed and New (builtinnatives.h).
// The generators are the foundation's named ones, so the draws scripts make replay with the
// game seed and are saved with games.
#include "framework/scriptruntime/vm/builtinnatives.h"

#include <cstdint>

#include "framework/scriptruntime/objects/dobject.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/random.h"
#include "framework/scriptruntime/objects/scopebarrier.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/scriptruntime/vm/nativebinder.h"

namespace
{
	// The generator a compiled call holds is never null; a native called with none draws from
	// the built-in one rather than reading through a null pointer.
	FNamedRNG *Generator(FNamedRNG *rng)
	{
		return rng != nullptr ? rng : &pr_exrandom;
	}
} // namespace

int BuiltinRandomDraw(FNamedRNG *rng, int a, int b)
{
	const uint32_t lo = uint32_t(a < b ? a : b);
	const uint32_t hi = uint32_t(a < b ? b : a);
	const uint32_t span = hi - lo + 1;
	const uint32_t r = Generator(rng)->GenRand32();
	return int32_t(lo + (span != 0 ? r % span : r));
}

double BuiltinFRandomDraw(FNamedRNG *rng, double a, double b)
{
	double lo = a, hi = b;
	if (a > b)
	{
		lo = b;
		hi = a;
	}
	const uint32_t r = Generator(rng)->GenRand32();
	return lo + (hi - lo) * (double(r & 0x3fffffff) * (1.0 / 1073741824.0));
}

int BuiltinRandom2Draw(FNamedRNG *rng, int mask)
{
	FNamedRNG *gen = Generator(rng);
	const int m = mask & 255;
	const int r1 = int(gen->GenRand32() & uint32_t(m));
	const int r2 = int(gen->GenRand32() & uint32_t(m));
	return r1 - r2;
}

void BuiltinRandomSeedSet(FNamedRNG *rng, int seed)
{
	Generator(rng)->Reseed(seed);
}

void BuiltinNewCheckClass(PClassInfo *cls)
{
	if (cls == nullptr)
	{
		ThrowAbortException(X_OTHER, "New without a class");
	}
	if (cls->ConstructNative == nullptr)
	{
		ThrowAbortException(X_OTHER, "Class %s requires native construction", cls->GetTypeName());
	}
	if (cls->bAbstract)
	{
		ThrowAbortException(X_OTHER, "Cannot instantiate abstract class %s", cls->GetTypeName());
	}
}

DObject *BuiltinNewObject(PClassInfo *cls, int scope, int)
{
	BuiltinNewCheckClass(cls);
	if (scope != 0)
	{
		ScopeBarrier_CheckNew(cls, scope - 1);
	}
	return cls->CreateNew();
}

DEFINE_NATIVE_STATIC(DObject, BuiltinRandom, BuiltinRandomDraw);
DEFINE_NATIVE_STATIC(DObject, BuiltinFRandom, BuiltinFRandomDraw);
DEFINE_NATIVE_STATIC(DObject, BuiltinRandom2, BuiltinRandom2Draw);
DEFINE_NATIVE_STATIC(DObject, BuiltinRandomSeed, BuiltinRandomSeedSet);
DEFINE_NATIVE_STATIC(DObject, BuiltinNew, BuiltinNewObject);

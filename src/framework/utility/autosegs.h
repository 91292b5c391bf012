// Link-time registration tables: declarations anywhere in the program put a pointer into a
// named linker section; start-up walks each section from begin to end. This is how CVar
// declarations, native classes, fields, functions, map-flag and property handlers register
// without any central list.
#pragma once

#include <cstdint>

// Places `ptr` (a pointer to a static record) into registration section `seg`. `used` and
// `retain` keep the compiler and the linker's section garbage collection from dropping it; the
// build links every subsystem library whole, so no unit is left out either.
#define TX_AUTOSEG_CAT2(a, b) a##b
#define TX_AUTOSEG_CAT(a, b) TX_AUTOSEG_CAT2(a, b)
#define TX_REGISTER_IN(seg, ptr)                                                                             \
	static void *const TX_AUTOSEG_CAT(autoseg_##seg##_, __COUNTER__)                                         \
	    __attribute__((section(#seg), used, retain)) = (void *)(ptr)

namespace AutoSegs
{
	// One section's pointer array. Entries of 0xFFFF or less are placeholders (every section
	// holds one, so that its bounds exist even when nothing registers into it) and are skipped.
	struct Segment
	{
		void *const *Begin;
		void *const *End;

		template <class T, class Func> void ForEach(Func &&func) const
		{
			for (auto p = Begin; p < End; ++p)
			{
				if ((uintptr_t)*p > 0xFFFF) func(static_cast<T *>(*p));
			}
		}
		// Number of real entries (placeholders not counted).
		int Count() const;
	};

	extern const Segment CVarDecl;       // "vreg": CVar declaration records
	extern const Segment TypeInfos;      // "creg": native classes
	extern const Segment ClassFields;    // "freg": native fields
	extern const Segment ActionFunctons; // "areg": native script functions
	extern const Segment MapInfoOptions; // "yreg": map-flag handlers
	extern const Segment Properties;     // "greg": actor property handlers
} // namespace AutoSegs

// What the actor-load benchmarks share: a print hook that keeps the load's messages off the
// report, and a fresh class registry per load, as a restart gives one.
#pragma once

#include <cstring>

#include "dobjgc.h"
#include "dobjtype.h"
#include "types.h"
#include "vmnatives.h"

namespace ActorLoadBench
{
	inline int Silent(int, const char *text)
	{
		return int(strlen(text));
	}

	// The classes of the last load go.
	inline void FreshRegistry()
	{
		if (RUNTIME_CLASS(DObject) != nullptr)
		{
			GC::FullGC();
			PClassInfo::StaticShutdown();
			GC::DeletePinSentinel();
			PClassInfo::bShutdown = false;
		}
		PClassInfo::StaticInit();
		InitBasicTypes();
		InitNativeTables();
	}
} // namespace ActorLoadBench

// What the actor-load benchmarks share: a print hook that keeps the load's messages off the
// report, a fresh class registry per load, as a restart gives one, and the load itself.
#pragma once

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "simulation/gamedata/actors/loadactors.h"
#include "benchcheck.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/utility/engineerrors.h"
#include "framework/filesystem/filesystem.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vmnatives.h"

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

	// The message of the error the actor load raised, "" when it loaded.
	inline std::string LoadActorsError()
	{
		try
		{
			LoadActors();
		}
		catch (const CRecoverableError &err)
		{
			return err.what();
		}
		return std::string();
	}

	// One actor load of `files` in a fresh registry, only the load itself timed; false, with the
	// run marked failed, when the files did not mount or the load raised an error.
	inline bool TimedLoad(benchmark::State &state, const TDynArray<FString> &files)
	{
		state.PauseTiming();
		FreshRegistry();
		if (!fileSystem.Initialize(files))
		{
			state.SkipWithError("the lump directory did not mount");
			return false;
		}
		state.ResumeTiming();
		return CheckResult(state, LoadActorsError(), std::string(), "load error");
	}
} // namespace ActorLoadBench

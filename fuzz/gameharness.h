// The shared start of the game-flow harnesses (savegames, demos, net commands): the class
// registry and the declared CVars, with console output formatted but not shown. Each harness is
// one program of one unit, so the leak suppression below is defined once per program.
#pragma once

#include <cstring>

#include "framework/console/cvars.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/printf.h"

extern "C" const char *__lsan_default_suppressions()
{
	// As in the serializer harness: the class registry's namespace levels live for the process,
	// and so do the types and the base archive's classes where a harness loads them.
	return "leak:FNamespaceManager::NewNamespace\nleak:InitBasicTypes\nleak:InitGameNativeStructs\nleak:"
	       "LoadActors\n";
}

namespace GameHarness
{
	inline int Quiet(int, const char *text)
	{
		return int(strlen(text));
	}

	// Once per process, before the first input.
	inline void Init()
	{
		static bool done = []
		{
			PClassInfo::StaticInit();
			RegisterDeclaredCVars();
			SetPrintStringHook(Quiet);
			return true;
		}();
		(void)done;
	}
} // namespace GameHarness

// The game's base classes (GameBaseClasses) forgotten when a test program's registry goes down,
// as the start-up after a restart finds them anew: kept, they would point at the freed classes.
#pragma once

#include "simulation/gamedata/gamebaseclasses.h"
#include "testscope.h"

namespace testsupport
{
	// Called by the helpers that compile the base archive; registers the step once a program.
	inline void ForgetGameBaseClassesAtStop()
	{
		static const bool registered =
		    (RegistryStopHooks().push_back([] { GameBaseClasses = FGameBaseClasses(); }), true);
		(void)registered;
	}
} // namespace testsupport

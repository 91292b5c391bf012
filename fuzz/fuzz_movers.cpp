// libFuzzer harness for the movers' saved state: the input is a thinker document (the "thinkers"
// and "objects" members of a level snapshot) read through the game serializer into a small grid
// level, whose thinkers then run for 200 tics. Beside the sanitizers' reports, a plane that is
// no longer a finite number is a finding.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "framework/scriptruntime/objects/collector.h"
#include "framework/utility/engineerrors.h"
#include "game/gameserializer.h"
#include "gridlevel.h"
#include "framework/scriptruntime/objects/worldservice.h"

extern "C" const char *__lsan_default_suppressions()
{
	// As in the serializer harness: the class registry's namespace levels live for the process.
	return "leak:FNamespaceManager::NewNamespace\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static bool initialised = []
	{
		PClassInfo::StaticInit();
		World_InstallService();
		return true;
	}();
	(void)initialised;

	{
		worldtest::FGridLevel grid(3);
		FDoomSerializer arc(&grid.level);
		if (arc.OpenReader(reinterpret_cast<const char *>(data), size))
		{
			try
			{
				arc.ReadObjects(false);
				// As the game's loader does, a document whose objects could not all be made is
				// refused before its thinkers are linked.
				if (arc.ObjectErrorCount == 0) grid.level.Thinkers.SerializeThinkers(arc, false);
			}
			catch (const CRecoverableError &)
			{
			}
			arc.ErrorCount = 0;
			arc.Close();
		}
		for (int tic = 0; tic < 200; tic++)
		{
			grid.level.Thinkers.RunThinkers(&grid.level);
			for (const Sector &s : grid.level.sectors)
				if (!std::isfinite(s.floorplane.D) || !std::isfinite(s.ceilingplane.D))
				{
					fprintf(stderr, "sector %d: a plane is not finite after tic %d\n", s.Index(), tic);
					abort();
				}
		}
	}
	GC::FullGC();
	return 0;
}

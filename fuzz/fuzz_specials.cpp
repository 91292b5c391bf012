// libFuzzer harness for the thing, script, light, sector, line, scroller and quake specials: the
// input is a run of 12-byte records (a special chosen from those families, a flag byte, five
// 16-bit arguments), executed on a 3 × 3 grid level with four plain actors (thing ids 1 to 4)
// standing in its cells, one tic run after each. The play simulation is the null one, so
// nothing spawns, dies or teleports; what the specials do to the level and its thinkers is
// what is exercised. Crashes, hangs and overreads are findings.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "simulation/records/actor.h"
#include "simulation/records/actorflags.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/utility/engineerrors.h"
#include "gridlevel.h"
#include "simulation/world/linespecials.h"
#include "simulation/records/player.h"
#include "framework/scriptruntime/objects/worldservice.h"

extern "C" const char *__lsan_default_suppressions()
{
	// The class registry's namespace levels live for the process.
	return "leak:FNamespaceManager::NewNamespace\n";
}

namespace
{
	const uint8_t Specials[] = {
	    15,  17,  19,  33,  34,  49,  51,  52,  53,  54,  55,  56,  72,  73,  74,  75,  79,  80,  81,
	    82,  83,  84,  85,  98,  109, 110, 111, 112, 113, 114, 115, 116, 117, 119, 120, 125, 127, 128,
	    129, 130, 131, 132, 133, 134, 135, 136, 137, 139, 140, 150, 151, 157, 158, 159, 170, 171, 173,
	    174, 175, 176, 177, 178, 179, 180, 183, 184, 185, 186, 187, 188, 189, 191, 208, 212, 213, 214,
	    216, 218, 219, 220, 221, 223, 224, 226, 229, 232, 233, 234, 237, 243, 244, 248};

	// Every line of the grid gets its sides, as a loaded map's lines have.
	void AddSides(FLevelLocals &level, TDynArray<Side> &sides)
	{
		sides.Resize(2 * level.lines.Size());
		unsigned n = 0;
		for (Line &line : level.lines)
			for (int s = 0; s < 2; s++)
			{
				Sector *sector = s == 0 ? line.frontsector : line.backsector;
				if (sector == nullptr) continue;
				Side &side = sides[n];
				side.sidenum = int32_t(n++);
				side.sector = sector;
				side.linedef = &line;
				line.sidedef[s] = &side;
			}
	}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static bool initialised = []
	{
		PClassInfo::StaticInit();
		World_InstallService();
		return true;
	}();
	(void)initialised;

	constexpr size_t RecordSize = 12, MaxRecords = 64;
	if (size > RecordSize * MaxRecords) return 0;
	{
		// Before the level, so that the sides outlive its thinkers.
		TDynArray<Side> sides;
		worldtest::FGridLevel grid(3);
		AddSides(grid.level, sides);
		AActor *things[4];
		for (int i = 0; i < 4; i++)
		{
			auto *a = static_cast<AActor *>(grid.level.NewThinker(RUNTIME_CLASS(AActor), STAT_DEFAULT));
			Sector &cell = grid.level.sectors[unsigned(i)];
			a->pos = DVector3(cell.centerspot.X, cell.centerspot.Y, 0);
			a->CurSector = &cell;
			a->Vel = DVector3(0, 0, 0);
			a->health = 100;
			a->Height = 56;
			a->radius = 16;
			a->flags |= AF1_SHOOTABLE;
			a->ChangeTid(i + 1);
			things[i] = a;
		}
		for (size_t at = 0; at + RecordSize <= size; at += RecordSize)
		{
			const uint8_t *r = data + at;
			int args[5];
			for (int a = 0; a < 5; a++)
			{
				int16_t v;
				memcpy(&v, r + 2 + 2 * a, 2);
				args[a] = v;
			}
			const int special = Specials[r[0] % sizeof(Specials)];
			const int who = r[1] & 7;
			AActor *activator = who < 4 && !things[who]->IsDestroyed() ? things[who] : nullptr;
			Line *line =
			    (r[1] & 8) ? nullptr : &grid.level.lines[unsigned(r[1] >> 4) % grid.level.lines.Size()];
			try
			{
				ExecuteSpecial(&grid.level, special, line, activator, (r[1] & 0x80) != 0, args[0], args[1],
				               args[2], args[3], args[4]);
				grid.level.Thinkers.RunThinkers(&grid.level);
			}
			catch (const CRecoverableError &)
			{
			}
		}
		for (int tic = 0; tic < 35; tic++)
			grid.level.Thinkers.RunThinkers(&grid.level);
		// The players outlive the level: what a special pointed them at goes with it.
		for (player_t &player : players)
			player.camera = nullptr;
	}
	GC::FullGC();
	return 0;
}

// What scripts read of the level as a whole: the map's name and time, and the sectors by number
// with their plane heights at their centres, as the state-digest test mod reads them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "framework/utility/engineerrors.h"
#include "framework/compiler/expression.h"
#include "framework/filesystem/filesystem.h"
#include "simulation/records/levellocals.h"
#include "simulation/gamedata/actors/loadactors.h"
#include "modscripts.h"
#include "simulation/gamedata/actors/nativestructs.h"
#include "framework/scriptruntime/vm/vmbuilder.h"

namespace
{
	const char *const ProbeScript = R"(version "4.13"
class LevelFieldProbe
{
	static String Map() { return level.MapName; }
	static int Time() { return level.maptime; }
	static int Count() { return level.Sectors.Size(); }
	static int Index(int i) { return level.Sectors[i].Index(); }
	static double Floor(int i) { return level.Sectors[i].CenterFloor(); }
	static double Ceiling(int i) { return level.Sectors[i].CenterCeiling(); }
}
)";

	struct SectorCase
	{
		int Index;
		double Floor, Ceiling;
	};
} // namespace

TEST(LevelFields, ScriptsReadTheMapsNameTimeAndSectorPlanes)
{
	// As at start-up: the sectors' size is known before a script indexes them. A registry an
	// earlier test compiled into goes down first, and with it what was declared into it.
	PrepareRegistryForBaseArchive();
	KccTest::EnsureObjectModel();
	InitGameNativeStructs();
	ASSERT_EQ(modscripts::CompileWithMod("tarvex_home_level_fields", ProbeScript), "") << KccTest::Printed;
	PClassInfo *probe = PClassInfo::FindClass(FName("LevelFieldProbe"));
	ASSERT_NE(probe, nullptr) << KccTest::Printed;
	auto function = [&](const char *name) { return modscripts::FindFunction(probe, name); };

	FLevelLocals level;
	level.MapName = "MAP07";
	level.maptime = 1015;
	level.sectors.Resize(3);
	for (unsigned i = 0; i < 3; i++)
	{
		Sector &s = level.sectors[i];
		s.sectornum = int(i);
		s.floorplane = {{0, 0, 1}, -8.0 * i, -1};
		s.ceilingplane = {{0, 0, -1}, 128.0 + i, 1};
	}
	// A sloped floor rising 0.75 per unit in x: its height is taken at the centre spot.
	level.sectors[1].floorplane = {{0.6, 0, 0.8}, -20, -1.25};
	level.sectors[1].centerspot = {20, 0};
	const modscripts::FCurrentLevelScope current(&level);

	FString map;
	VMReturn rmap(&map);
	VMCall(function("Map"), nullptr, 0, &rmap, 1);
	EXPECT_EQ(map, FString("MAP07"));
	int time = -1, count = -1;
	VMReturn rtime(&time), rcount(&count);
	VMCall(function("Time"), nullptr, 0, &rtime, 1);
	VMCall(function("Count"), nullptr, 0, &rcount, 1);
	EXPECT_EQ(time, 1015);
	EXPECT_EQ(count, 3);

	const SectorCase cases[] = {{0, 0, 128}, {1, 10, 129}, {2, 16, 130}};
	for (const SectorCase &c : cases)
	{
		VMValue param(c.Index);
		int index = -1;
		double floor = -1, ceiling = -1;
		VMReturn ri(&index), rf(&floor), rc(&ceiling);
		VMCall(function("Index"), &param, 1, &ri, 1);
		VMCall(function("Floor"), &param, 1, &rf, 1);
		VMCall(function("Ceiling"), &param, 1, &rc, 1);
		EXPECT_EQ(index, c.Index);
		EXPECT_DOUBLE_EQ(floor, c.Floor) << c.Index;
		EXPECT_DOUBLE_EQ(ceiling, c.Ceiling) << c.Index;
	}
}

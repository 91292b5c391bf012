// Helpers of the world tests: a text map of rooms in a row (each room a sector, neighbours
// sharing a two-sided wall whose front faces the room before it), loaded by the real map
// loader, and ticking its thinkers.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "simulation/records/actor.h"
#include "simulation/world/animateddoors.h"
#include "simulation/world/ceilings.h"
#include "simulation/world/doors.h"
#include "simulation/world/elevators.h"
#include "simulation/world/floors.h"
#include "framework/utility/engineerrors.h"
#include "simulation/records/levelserializer.h"
#include "simulation/records/levellocals.h"
#include "simulation/world/linespecials.h"
#include "simulation/world/pillars.h"
#include "simulation/world/plats.h"
#include "maptest_helpers.h"
#include "objtest_env.h"
#include "simulation/world/sectoreffects.h"
#include "simulation/world/waggles.h"
#include "framework/scriptruntime/objects/worldservice.h"

namespace worldtest
{
	// Reads a saved thinker document into `level` as a load would; a recoverable error the
	// document raises ends the read quietly, as the hostile-save tests look at what is left.
	// False when the reader does not open the text.
	inline bool ReadThinkerDocument(FLevelLocals &level, const std::string &text)
	{
		FLevelSerializer arc(&level);
		arc.SoundsByName = true;
		if (!arc.OpenReader(text.c_str(), text.size())) return false;
		// Values of the wrong kind are counted as errors, which closing the reader reports.
		try
		{
			arc.ReadObjects(false);
			level.Thinkers.SerializeThinkers(arc, false);
			arc.Close();
		}
		catch (const CRecoverableError &)
		{
		}
		return true;
	}

	struct Room
	{
		double width = 128;
		double floor = 0, ceiling = 128;
		int tag = 0;
		int light = 160;
		int special = 0;
		std::string floorTexture = "FLAT";
	};

	// A special on the wall between room i and room i+1 (line index i of the walls).
	struct WallSpecial
	{
		int wall = 0;
		int special = 0;
		int args[5] = {};
	};

	// The TEXTMAP of `rooms` in a row along x, all 128 deep. Lines: first the shared walls in
	// order (wall i between room i and i+1, front in room i), then each room's outer walls.
	inline std::string RowMap(const std::vector<Room> &rooms, const std::vector<WallSpecial> &specials = {})
	{
		std::string text = "namespace = \"Korva\";\n";
		std::vector<double> xs{0};
		for (const Room &room : rooms)
			xs.push_back(xs.back() + room.width);
		auto num = [](double v) { return std::to_string(v); };
		// Vertex 2*i is (xs[i], 0), 2*i+1 is (xs[i], 128).
		for (double x : xs)
			text += "vertex { x = " + num(x) + "; y = 0.0; } vertex { x = " + num(x) + "; y = 128.0; }\n";
		for (const Room &room : rooms)
			text += "sector { heightfloor = " + std::to_string(int(room.floor)) +
			        "; heightceiling = " + std::to_string(int(room.ceiling)) +
			        "; id = " + std::to_string(room.tag) + "; lightlevel = " + std::to_string(room.light) +
			        "; special = " + std::to_string(room.special) + "; texturefloor = \"" +
			        room.floorTexture + "\"; textureceiling = \"FLAT\"; }\n";
		int sides = 0;
		auto side = [&](size_t sector)
		{
			text += "sidedef { sector = " + std::to_string(sector) + "; texturemiddle = \"WALL\"; }\n";
			return sides++;
		};
		std::string lines;
		for (size_t i = 0; i + 1 < rooms.size(); i++)
		{
			int front = side(i), back = side(i + 1);
			lines += "linedef { v1 = " + std::to_string(2 * (i + 1) + 1) +
			         "; v2 = " + std::to_string(2 * (i + 1)) + "; sidefront = " + std::to_string(front) +
			         "; sideback = " + std::to_string(back) +
			         "; twosided = true; playeruse = true; repeatspecial = true;";
			for (const WallSpecial &s : specials)
				if (s.wall == int(i))
				{
					lines += " special = " + std::to_string(s.special) + ";";
					for (int a = 0; a < 5; a++)
						lines += " arg" + std::to_string(a) + " = " + std::to_string(s.args[a]) + ";";
				}
			lines += " }\n";
		}
		for (size_t i = 0; i < rooms.size(); i++)
		{
			auto wall = [&](size_t v1, size_t v2)
			{
				int front = side(i);
				lines += "linedef { v1 = " + std::to_string(v1) + "; v2 = " + std::to_string(v2) +
				         "; sidefront = " + std::to_string(front) + "; blocking = true; }\n";
			};
			wall(2 * (i + 1), 2 * i);         // bottom, going -x
			wall(2 * i + 1, 2 * (i + 1) + 1); // top, going +x
			if (i == 0) wall(0, 1);
			if (i + 1 == rooms.size()) wall(2 * (i + 1) + 1, 2 * (i + 1));
		}
		text += lines;
		text += "thing { x = 32.0; y = 32.0; type = 1; skill1 = true; skill2 = true; skill3 = true; }\n";
		return text;
	}

	// Appends a wall from vertex v1 to v2 to a TEXTMAP: its front side in sector `front`, with
	// `frontKeys` added to that sidedef, and for `back` >= 0 a back side in that sector, which
	// makes it two-sided. `sides` counts the sidedefs written so far.
	inline void AppendWall(std::string &text, int &sides, int v1, int v2, int front, int back,
	                       const std::string &frontKeys = "")
	{
		text += "sidedef { sector = " + std::to_string(front) + ";" + frontKeys + " }\n";
		std::string def = "linedef { v1 = " + std::to_string(v1) + "; v2 = " + std::to_string(v2) +
		                  "; sidefront = " + std::to_string(sides++) + ";";
		if (back >= 0)
		{
			text += "sidedef { sector = " + std::to_string(back) + "; }\n";
			def += " sideback = " + std::to_string(sides++) + "; twosided = true;";
		}
		text += def + " }\n";
	}

	// The sector effects of a level that still run.
	inline int Movers(FLevelLocals &level)
	{
		int count = 0;
		TThinkerIterator<DSectorEffect> it(&level);
		while (it.Next() != nullptr)
			count++;
		return count;
	}

	// What a map needs beyond its TEXTMAP: files mounted before its WAD, lumps put after the
	// map in it, and a step run once all is mounted (a texture start-up).
	struct MapFiles
	{
		std::vector<std::string> before;
		std::vector<testsupport::WadLump> lumps;
		std::function<void()> mounted;
	};

	// A loaded text map; the thinkers go with the level.
	class LoadedMap
	{
	public:
		explicit LoadedMap(const std::string &textmap, const MapFiles &files = {})
		{
			ObjTest::EnsureObjectModel();
			// The thinker lists become the collector's roots.
			if (WorldService.IsNull()) World_InstallService();
			maptest::EnsureCVars();
			std::vector<testsupport::WadLump> lumps = {
			    {"MAP01", {}}, {"TEXTMAP", testsupport::Bytes(textmap)}, {"ENDMAP", {}}};
			lumps.insert(lumps.end(), files.lumps.begin(), files.lumps.end());
			Wad = Dir.File("world.wad", testsupport::BuildWad(lumps));
			std::vector<std::string> paths = files.before;
			paths.push_back(Wad);
			maptest::Mount(paths);
			if (files.mounted) files.mounted();
			Level = std::make_unique<FLevelLocals>();
			Level->MapName = "MAP01";
			maptest::PrintCapture capture;
			Level->SetupLevel(0, true);
			EXPECT_EQ(Level->maptype, MAPTYPE_UDMF) << capture.Output();
		}
		~LoadedMap()
		{
			Level->Thinkers.DestroyAllThinkers(false);
			Level->FreeLevel(true);
			GC::FullGC();
		}
		LoadedMap(const LoadedMap &) = delete;
		LoadedMap &operator=(const LoadedMap &) = delete;

		FLevelLocals &operator*() { return *Level; }
		FLevelLocals *operator->() { return Level.get(); }
		FLevelLocals *get() { return Level.get(); }
		Sector &sector(int i) { return Level->sectors[i]; }
		void Tick(int tics = 1)
		{
			for (int i = 0; i < tics; i++)
				Level->Thinkers.RunThinkers(Level.get());
		}
		int Movers() { return worldtest::Movers(*Level); }

	private:
		testsupport::TempDir Dir;
		std::string Wad;
		std::unique_ptr<FLevelLocals> Level;
	};

	// A thing of `level` (it goes with the level's thinkers), of radius 16 and height 56, linked
	// into the world at (x, y, z) with the floor and ceiling of its sector there and no velocity.
	inline AActor *LinkedThing(FLevelLocals *level, double x, double y, double z = 0,
	                           PClassInfo *cls = RUNTIME_CLASS(AActor))
	{
		auto *a = static_cast<AActor *>(level->NewThinker(cls));
		a->radius = 16;
		a->Height = 56;
		a->renderradius = -1;
		a->pos = DVector3(x, y, z);
		a->LinkToWorld(nullptr);
		a->floorz = a->CurSector->floorplane.ZatPoint(x, y);
		a->ceilingz = a->CurSector->ceilingplane.ZatPoint(x, y);
		a->Vel = DVector3(0, 0, 0);
		return a;
	}

	// Runs a special as a use of the map's first line (the wall between rooms 0 and 1) would.
	inline int Special(LoadedMap &map, int special, int a0, int a1 = 0, int a2 = 0, int a3 = 0, int a4 = 0)
	{
		return ExecuteSpecial(map.get(), special, &map->lines[0], nullptr, false, a0, a1, a2, a3, a4);
	}

	// Saves `saved` at its present tic into `loaded` and checks that both then run 200 tics
	// to the same planes and movers.
	inline void ExpectSameAfterSaveAndLoad(LoadedMap &saved, LoadedMap &loaded);

	inline double FloorZ(const Sector &s)
	{
		return s.floorplane.ZatPoint(0.0, 0.0);
	}
	inline double CeilingZ(const Sector &s)
	{
		return s.ceilingplane.ZatPoint(0.0, 0.0);
	}
	// The planes of every sector and the state of every mover.
	inline std::string Digest(LoadedMap &map)
	{
		std::string text;
		for (const Sector &s : map->sectors)
			text += std::to_string(s.floorplane.D) + "/" + std::to_string(s.ceilingplane.D) + "/" +
			        std::to_string(s.GetPlaneTexZ(SECTOR_CEILING)) + (s.ceilingdata ? "c" : "-") +
			        std::to_string(s.stairlock) + "," + std::to_string(s.prevsec) + "," +
			        std::to_string(s.nextsec) + " ";
		TThinkerIterator<DDoor> doors(map.get());
		while (DDoor *door = doors.Next())
			text += std::to_string(door->m_Direction) + ":" + std::to_string(door->m_TopCountdown) + ":" +
			        std::to_string(door->m_BotDist) + ":" + std::to_string(door->m_Sector->Index()) + " ";
		TThinkerIterator<DAnimatedDoor> slidingDoors(map.get());
		while (DAnimatedDoor *door = slidingDoors.Next())
			text += std::to_string(door->m_Status) + ":" + std::to_string(door->m_Frame) + ":" +
			        std::to_string(door->m_Timer) + ":" + std::to_string(door->m_BotDist) + ":" +
			        std::to_string(door->m_Sector->Index()) + " ";
		TThinkerIterator<DCeiling> ceilings(map.get());
		while (DCeiling *ceiling = ceilings.Next())
			text += std::to_string(ceiling->m_Type) + ":" + std::to_string(ceiling->m_Direction) + ":" +
			        std::to_string(ceiling->m_Speed) + ":" + std::to_string(ceiling->m_Sector->Index()) + " ";
		TThinkerIterator<DPlat> plats(map.get());
		while (DPlat *plat = plats.Next())
			text += std::to_string(plat->m_Status) + ":" + std::to_string(plat->m_Count) + ":" +
			        std::to_string(plat->m_Low) + ":" + std::to_string(plat->m_Sector->Index()) + " ";
		TThinkerIterator<DPillar> pillars(map.get());
		while (DPillar *pillar = pillars.Next())
			text += std::to_string(pillar->m_FloorSpeed) + ":" + std::to_string(pillar->m_CeilingTarget) +
			        ":" + std::to_string(pillar->m_Sector->Index()) + " ";
		TThinkerIterator<DFloor> floors(map.get());
		while (DFloor *floor = floors.Next())
			text += std::to_string(floor->m_Type) + ":" + std::to_string(floor->m_FloorDestDist) + ":" +
			        std::to_string(floor->m_Speed) + ":" + std::to_string(floor->m_Sector->Index()) + ":" +
			        std::to_string(floor->m_PauseTime) + ":" + std::to_string(floor->m_StepTime) + ":" +
			        std::to_string(floor->m_ResetCount) + " ";
		TThinkerIterator<DElevator> elevators(map.get());
		while (DElevator *elevator = elevators.Next())
			text += std::to_string(elevator->m_Direction) + ":" + std::to_string(elevator->m_FloorDestDist) +
			        ":" + std::to_string(elevator->m_Sector->Index()) + " ";
		TThinkerIterator<DWaggleBase> waggles(map.get());
		while (DWaggleBase *waggle = waggles.Next())
			text += std::to_string(waggle->m_State) + ":" + std::to_string(waggle->m_Scale) + ":" +
			        std::to_string(waggle->m_Accumulator) + ":" + std::to_string(waggle->m_Ticker) + ":" +
			        std::to_string(waggle->m_Sector->Index()) + " ";
		return text;
	}

	// The level snapshot's share that is not the movers' own: the planes they move and the stair
	// links.
	inline void SerializePlanes(FSerializer &arc, FLevelLocals &level)
	{
		if (!arc.BeginArray("planes")) return;
		for (Sector &s : level.sectors)
		{
			double tex[2] = {s.GetPlaneTexZ(SECTOR_FLOOR), s.GetPlaneTexZ(SECTOR_CEILING)};
			arc(nullptr, s.floorplane.D)(nullptr, s.ceilingplane.D)(nullptr, tex[0])(nullptr, tex[1]);
			arc(nullptr, s.stairlock)(nullptr, s.prevsec)(nullptr, s.nextsec);
			s.SetPlaneTexZ(SECTOR_FLOOR, tex[0]);
			s.SetPlaneTexZ(SECTOR_CEILING, tex[1]);
		}
		arc.EndArray();
	}
	// Saves the thinkers of `saved`, with what `extra` (may be empty) keeps beside them, through
	// the level serializer and reads them into `loaded`, a fresh load of the same map; `edit` may
	// change the saved text.
	inline void SaveAndLoadThinkers(LoadedMap &saved, LoadedMap &loaded,
	                                const std::function<void(FSerializer &, FLevelLocals &)> &extra,
	                                const std::function<void(std::string &)> &edit = {})
	{
		std::string text;
		{
			FLevelSerializer arc(saved.get());
			arc.SoundsByName = true;
			EXPECT_TRUE(arc.OpenWriter(false));
			if (extra) extra(arc, *saved);
			saved->Thinkers.SerializeThinkers(arc, false);
			text = arc.GetOutput();
			arc.Close();
		}
		if (edit) edit(text);
		{
			FLevelSerializer arc(loaded.get());
			arc.SoundsByName = true;
			EXPECT_TRUE(arc.OpenReader(text.c_str(), text.size()));
			arc.ReadObjects(false);
			if (extra) extra(arc, *loaded);
			loaded->Thinkers.SerializeThinkers(arc, false);
			EXPECT_EQ(arc.ErrorCount, 0);
			arc.Close();
		}
	}

	// Saves the movers of `saved` with the planes they move into `loaded`.
	inline void SaveAndLoad(LoadedMap &saved, LoadedMap &loaded,
	                        const std::function<void(std::string &)> &edit = {})
	{
		SaveAndLoadThinkers(saved, loaded, worldtest::SerializePlanes, edit);
	}

	inline void ExpectSameAfterSaveAndLoad(LoadedMap &saved, LoadedMap &loaded)
	{
		SaveAndLoad(saved, loaded);
		EXPECT_EQ(Digest(loaded), Digest(saved));
		for (int tic = 0; tic < 200; tic++)
		{
			saved.Tick();
			loaded.Tick();
		}
		EXPECT_EQ(Digest(loaded), Digest(saved));
	}
} // namespace worldtest

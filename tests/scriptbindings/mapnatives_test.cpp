// The sector, line, side, plane and level natives as a script calls them, on a text map of a room
// with a raised inner sector: each case runs one group of calls in a probe actor and writes what
// it read into the probe's `text`, which the table compares. Hostile plane and part numbers
// must leave the records alone, and null objects abort with their parameter's name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "simulation/records/actor.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/levelmeshservice.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "movetest_helpers.h"
#include "nativecalls.h"
#include "enginestart.h"
#include "framework/scriptruntime/vm/vmerrors.h"

namespace
{
	// Sector 0 is the room (light 160), sector 1 a raised square inside it (tag 5, light 200);
	// the four inner lines are two-sided with sector 1 behind, the first of them has ID 7.
	std::string Fixture()
	{
		// The probe script finds records by their position here, for instance Sectors[1] and
		// Lines[4], and the expected texts contain the heights, lights and IDs below.
		std::string map = "namespace = \"Korva\";\n"
		                  "vertex { x = 0.0; y = 0.0; } vertex { x = 0.0; y = 512.0; }\n"
		                  "vertex { x = 512.0; y = 512.0; } vertex { x = 512.0; y = 0.0; }\n"
		                  "vertex { x = 128.0; y = 128.0; } vertex { x = 128.0; y = 256.0; }\n"
		                  "vertex { x = 256.0; y = 256.0; } vertex { x = 256.0; y = 128.0; }\n"
		                  "sector { heightfloor = 0; heightceiling = 256; texturefloor = \"FLAT\"; "
		                  "textureceiling = \"FLAT\"; lightlevel = 160; }\n"
		                  "sector { heightfloor = 32; heightceiling = 200; texturefloor = \"FLAT\"; "
		                  "textureceiling = \"FLAT\"; lightlevel = 200; id = 5; }\n";
		for (int i = 0; i < 4; i++)
			map += "sidedef { sector = 0; texturemiddle = \"WALL\"; }\n";
		// Inner wall i gets sides 4 + 2 * i (room) and 5 + 2 * i (inner sector). The sides facing
		// the inner sector are therefore 5, 7, 9 and 11.
		for (int i = 0; i < 4; i++)
			map += "sidedef { sector = 0; } sidedef { sector = 1; }\n";
		const int outer[4][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}};
		for (int i = 0; i < 4; i++)
			map += "linedef { v1 = " + std::to_string(outer[i][0]) + "; v2 = " + std::to_string(outer[i][1]) +
			       "; sidefront = " + std::to_string(i) + "; blocking = true; }\n";
		// Wound against the outer walls, so that the front of each inner line faces the room and
		// its back the inner sector.
		const int inner[4][2] = {{5, 4}, {4, 7}, {7, 6}, {6, 5}};
		for (int i = 0; i < 4; i++)
			map += "linedef { v1 = " + std::to_string(inner[i][0]) + "; v2 = " + std::to_string(inner[i][1]) +
			       "; sidefront = " + std::to_string(4 + 2 * i) +
			       "; sideback = " + std::to_string(5 + 2 * i) + "; twosided = true;" +
			       (i == 0 ? " id = 7;" : "") + " }\n";
		return map;
	}

	// The number in `which` selects one group of calls, and `imax` and `imin` are filled in from
	// C++ with the limits of int. BackOf searches for the side by line and sector instead of
	// assuming its index. Cases that only change the map leave `text` empty, and their tests read
	// the records instead.
	const char *const Script = R"(version "4.13"
class MapNativeProbe : Actor
{
	int which;
	int imax, imin;
	double nan, big;
	String text;

	Side BackOf(int line)
	{
		for (int i = 0; i < level.Sides.Size(); i++)
		{
			Side sd = level.Sides[i];
			if (sd.linedef.Index() == line && sd.sector.Index() == 1) return sd;
		}
		return null;
	}

	override void Activate(Actor other)
	{
		Sector room = level.Sectors[0];
		Sector inner = level.Sectors[1];
		if (which == 0)
		{
			inner.SetXOffset(0, 3); inner.AddXOffset(0, 2); inner.SetYOffset(1, 4); inner.SetBase(1, 10, 30);
			inner.SetAngle(1, 45); inner.SetXScale(0, 0);
			text = String.Format("%g %g %g %g %g %g", inner.GetXOffset(0), inner.GetYOffset(1, true),
			                    inner.GetYOffset(1, false), inner.GetAngle(1, true), inner.GetAngle(1, false),
			                    inner.GetXScale(0));
		}
		else if (which == 1)
		{
			// Plane numbers outside 0..1 change nothing and read 0.
			inner.SetXOffset(2, 9); inner.SetXOffset(-1, 9); inner.SetPlaneLight(imax, 5);
			inner.ChangeFlags(imin, 0, 255); inner.SetTexture(2, inner.GetTexture(0)); inner.SetPlaneTexZ(-1, 99);
			text = String.Format("%g %g %d %d %g %d %d", inner.GetXOffset(2), inner.GetXOffset(-1),
			                    inner.GetPlaneLight(imax), inner.GetFlags(imin), inner.GetPlaneTexZ(5),
			                    inner.GetTexture(-1), inner.PlaneMoving(imin));
		}
		else if (which == 2)
		{
			room.ChangeFlags(0, 0, 0x1ff);
			text = String.Format("%d %d", room.GetVisFlags(0), room.GetFlags(0));
			room.ChangeFlags(0, 0x1ff, 4);
			text.AppendFormat(" %d", room.GetFlags(0));
		}
		else if (which == 3)
		{
			inner.SetLightLevel(40000);
			room.ChangeLightLevel(-70000);
			text = String.Format("%d %d", inner.GetLightLevel(), room.GetLightLevel());
			room.ChangeLightLevel(imin);
			text.AppendFormat(" %d", room.GetLightLevel());
		}
		else if (which == 4)
		{
			inner.SetSpecialColor(2, 0xffffff);
			inner.SetAdditiveColor(5, 0x123456);
			inner.SetSpecialColor(-1, 0x123456);
		}
		else if (which == 5)
		{
			inner.SetSpecialColor(3, 0x102030);
		}
		else if (which == 6)
		{
			SectorSpecialData data;
			inner.GetSpecial(data);
			data.Special = 77;
			data.DamageAmount = 10;
			data.DamageType = 'Fire';
			room.SetSpecial(data);
			SectorSpecialData back;
			room.GetSpecial(back);
			text = String.Format("%d %d %s", back.Special, back.DamageAmount, back.DamageType);
		}
		else if (which == 7)
		{
			text = String.Format("%d %d %d %d %d %d", inner.CountTags(), inner.GetTag(0), inner.GetTag(1),
			                    inner.GetTag(-1), room.CountTags(), inner.GetHeightSec() == null);
		}
		else if (which == 8)
		{
			double h; Vertex v;
			[h, v] = inner.FindLowestFloorSurrounding();
			text = String.Format("%g %d", h + 0.0, v != null);
			[h, v] = room.FindHighestFloorSurrounding();
			text.AppendFormat(" %g %d", h, v != null);
			[h, v] = room.FindLowestCeilingSurrounding();
			text.AppendFormat(" %g", h);
			text.AppendFormat(" %d %d", inner.GetAttachedCount(), inner.GetAttached(-1) == null);
		}
		else if (which == 9)
		{
			// Same texture: no notice; a new one: one notice. Same height: none.
			inner.SetTexture(0, inner.GetTexture(0));
			inner.SetTexture(1, inner.GetTexture(0));
			inner.SetPlaneTexZ(0, inner.GetPlaneTexZ(0));
			inner.SetPlaneTexZ(1, inner.GetPlaneTexZ(1) + 8);
			inner.SetLightLevel(inner.GetLightLevel());
		}
		else if (which == 10)
		{
			Line l = level.Lines[4];
			text = String.Format("%d %d %d %d %d %d", l.Index(), l.CountIDs(), l.GetID(0), l.GetID(1), l.GetID(-1),
			                    level.Lines[0].CountIDs());
		}
		else if (which == 11)
		{
			Line l = level.Lines[4];
			Side back = BackOf(4);
			text = String.Format("%d %d", back.V1() == l.v2, back.V2() == l.v1);
			back.SetTextureXScale(1, 0);
			text.AppendFormat(" %g", back.GetTextureXScale(1));
			back.MultiplyTextureXScale(1, 0);
			back.SetTextureYScale(3, 7); back.SetTextureXOffset(imin, 7); back.ChangeTextureFlags(-1, 0, 255);
			text.AppendFormat(" %g %g %g %d", back.GetTextureXScale(1), back.GetTextureYScale(3),
			                 back.GetTextureXOffset(imax), back.GetTextureFlags(3));
		}
		else if (which == 12)
		{
			Side back = BackOf(4);
			inner.SetAdditiveColor(2, 0x00ff00);
			back.SetAdditiveColor(0, 0x0000ff);
			text = String.Format("%x", back.GetAdditiveColor(0));
			back.EnableAdditiveColor(0, true);
			text.AppendFormat(" %x", back.GetAdditiveColor(0));
			back.EnableAdditiveColor(0, false);
			text.AppendFormat(" %x %d %d", back.GetAdditiveColor(0), (back.Flags & 256) != 0, back.GetAdditiveColor(3));
		}
		else if (which == 13)
		{
			text = String.Format("%g %d %d %d %d %g", inner.floorplane.ZatPoint((0, 0)),
			                    inner.floorplane.PointOnSide((0, 0, 32.00001)), inner.floorplane.PointOnSide((0, 0, 40)),
			                    inner.floorplane.isSlope(), inner.floorplane.isEqual(room.floorplane),
			                    inner.floorplane.HeightDiff(0));
			text.AppendFormat(" %g %g", inner.floorplane.HeightDiff(0, -10), inner.ceilingplane.ZatPointDist((5, 5), 100));
		}
		else if (which == 14)
		{
			inner.floorplane.isEqual(null);
		}
		else if (which == 15)
		{
			Sector none = null;
			none.GetLightLevel();
		}
		else if (which == 16)
		{
			level.setFrozen(true);
			text = String.Format("%d", level.isFrozen());
			level.setFrozen(false);
			text.AppendFormat(" %d", level.isFrozen());
		}
		else if (which == 17)
		{
			Vector3 a = level.SphericalCoords((0, 0, 0), (98.48077530122080, 17.36481776669303, 0), (350, 0), true);
			Vector3 b = level.SphericalCoords((0, 0, 0), (100, 0, 0), (0, 0));
			text = String.Format("%.4f %.4f %.4f %.4f", a.x, a.z, b.x, b.y);
			Vector2 d = level.Vec2Diff((10, 10), (30, 5));
			Vector3 o = level.Vec3Offset((1, 2, 3), (10, 20, 30));
			text.AppendFormat(" %g %g %g %g %g", d.x, d.y, o.x, o.y, o.z);
		}
		else if (which == 18)
		{
			Sector at = level.PointInSector((200, 200));
			text = String.Format("%d %d %d %d", at.Index(), level.IsPointInLevel((200, 200, 40)),
			                    level.IsPointInLevel((200, 200, 10)), level.IsPointInLevel((-50, 200, 10)));
			text.AppendFormat(" %s", level.GetChecksum());
		}
		else if (which == 19)
		{
			text = level.FormatMapName(2);
		}
		else if (which == 20)
		{
			text = String.Format("%d %d %d %d [%s] %d", LevelInfo.GetLevelInfo(-1) == null,
			                    LevelInfo.GetLevelInfo(LevelInfo.GetLevelInfoCount()) == null,
			                    LevelInfo.MapExists("file:/etc/passwd"), LevelInfo.MapExists("MAP01"),
			                    LevelInfo.MapChecksum("NOSUCHMAP"), LevelInfo.MapChecksum("MAP01").Length());
		}
	}
}
)";

	// Counts what the level mesh is told.
	struct FCountingMesh : UpdateLevelMesh
	{
		// The counts are never reset, so a test that reads them has to run its case only once.
		int floorTex = 0, ceilingTex = 0, texZ = 0, light = 0, side = 0;
		void FloorTextureChanged(Sector *) override { floorTex++; }
		void CeilingTextureChanged(Sector *) override { ceilingTex++; }
		void PlaneTexZChanged(Sector *) override { texZ++; }
		void SectorLightChanged(Sector *) override { light++; }
		void SideTextureChanged(Side *, int) override { side++; }
	};

	class MapStructureNatives : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			// As at start-up: the map records' sizes are known before a script indexes them.
			ObjTest::EnsureObjectModel();
			// Has to come before the compile below for the same reason.
			nativecalls::EnsureNativeStructs();
			Engine.CompileScripts(Script);
		}
		static void TearDownTestSuite() { Engine.Stop(); }

		void SetUp() override
		{
			Map = std::make_unique<movetest::FMoveMap>(Fixture());
			Level = Map->operator->();
			// CurrentLevel is a global, so its old value is kept here and put back in TearDown;
			// otherwise it would point at a destroyed map.
			Before = CurrentLevel;
			CurrentLevel = Level;
			LevelMeshUpdates.Install(&Mesh);
		}
		// A fresh map for the next case.
		void Reload()
		{
			// The old map is destroyed before its successor is built, so pointers taken from Level
			// before this call are no longer valid.
			Map.reset();
			Map = std::make_unique<movetest::FMoveMap>(Fixture());
			Level = Map->operator->();
			CurrentLevel = Level;
		}
		void TearDown() override
		{
			// The counter and the global are detached first, so that neither refers to this
			// fixture once the map is gone.
			LevelMeshUpdates.Install(nullptr);
			CurrentLevel = Before;
			Map.reset();
		}

		template <class T> static T &Field(AActor *a, const char *name)
		{
			// The cast is unchecked: T has to be the native type of the script field, such as int
			// for `which` or FString for `text`.
			return *static_cast<T *>(a->GetScriptVariable(FName(name), nullptr));
		}

		// Runs case `which`; the text it wrote, or "abort: " and the abort's message.
		std::string Run(int which)
		{
			PClassInfo *cls = PClassInfo::FindClass("MapNativeProbe");
			EXPECT_NE(cls, nullptr);
			if (cls == nullptr) return "";
			auto *probe = static_cast<AActor *>(cls->CreateNew());
			// The probe is created directly and not spawned into a map, so its level has to be set
			// by hand.
			probe->Level = Level;
			// Marks the probe as belonging to neither the sector lists nor the blockmap.
			probe->flags |= AF1_NOSECTOR | AF1_NOBLOCKMAP;
			Field<int>(probe, "which") = which;
			Field<int>(probe, "imax") = 2147483647;
			// Written as a subtraction because 2147483648 does not fit an int, so the plain
			// literal would have a wider type.
			Field<int>(probe, "imin") = -2147483647 - 1;
			std::string result;
			// Created before the call, so that output printed during an abort can be added to the
			// result.
			ObjTest::FCapture capture;
			try
			{
				// The probe passes itself as the activator; the script does not use that argument.
				probe->CallActivate(probe);
				// Copied into a std::string, because the field ceases to be usable when the probe
				// is destroyed below.
				result = Field<FString>(probe, "text").GetText();
			}
			catch (const CVMAbortException &err)
			{
				// Both the exception text and the captured output are kept, so a test can find a
				// parameter name in either.
				result = std::string("abort: ") + err.what() + capture.Take();
			}
			// Reached after a normal return and after an abort alike, since the handler above does
			// not rethrow.
			probe->Destroy();
			return result;
		}

		static inline testsupport::FEngineStart Engine;
		std::unique_ptr<movetest::FMoveMap> Map;
		FLevelLocals *Level = nullptr;
		FLevelLocals *Before = nullptr;
		FCountingMesh Mesh;
	};

	TEST_F(MapStructureNatives, ReadsAndWritesMatchTheTable)
	{
		struct FCase
		{
			int which;
			const char *expected;
		};
		// In case 0 the offsets add up, 3 + 2 = 5, and the base joins in only when asked for: 4 +
		// 10 = 14 against 4, and 45 + 30 = 75 against 45. In case 3 light is clamped to 16 bits,
		// so 40000 gives 32767 and 160 - 70000 gives -32768, where adding the lowest int leaves
		// it. In case 11 setting a wall scale of 0 reads back 1, but multiplying by 0 does give 0.
		// Numbers not listed have tests of their own.
		const FCase cases[] = {
		    {0, "5 14 4 75 45 0"},
		    {1, "0 0 0 0 0 0 0"},
		    {2, "205 511 4"},
		    {3, "32767 -32768 -32768"},
		    {6, "77 10 Fire"},
		    {7, "1 5 0 0 0 1"},
		    {8, "0 1 32 1 200 0 1"},
		    {10, "4 1 7 0 0 0"},
		    {11, "1 1 1 0 0 0 0"},
		    {12, "ff00ff00 ff0000ff ff00ff00 1 0"},
		    {13, "32 0 1 0 0 32 10 100"},
		    {16, "1 0"},
		    {17, "-20.0000 100.0000 0.0000 0.0000 20 -5 11 22 33"},
		};
		for (const FCase &c : cases)
		{
			SCOPED_TRACE(c.which);
			// The cases write to the map, so each needs a new one; case 3, for example, leaves
			// both sectors with changed light.
			Reload();
			EXPECT_EQ(Run(c.which), c.expected);
		}
	}

	TEST_F(MapStructureNatives, HostilePlaneNumbersLeaveBothPlanesAlone)
	{
		// A full copy of the sector, not a reference, so the run cannot alter what it is compared
		// with.
		const Sector before = Level->sectors[1];
		Run(1);
		const Sector &after = Level->sectors[1];
		// Both planes are compared, because a bad number that was masked or clamped instead of
		// refused would land on one of them.
		for (int p = 0; p < 2; p++)
		{
			EXPECT_EQ(after.planes[p].xoffs, before.planes[p].xoffs);
			EXPECT_EQ(after.planes[p].Light, before.planes[p].Light);
			EXPECT_EQ(after.planes[p].Flags, before.planes[p].Flags);
			EXPECT_EQ(after.planes[p].TexZ, before.planes[p].TexZ);
			EXPECT_EQ(after.planes[p].Texture, before.planes[p].Texture);
		}
	}

	TEST_F(MapStructureNatives, WallColoursFlagOnlyTheSidesFacingTheSector)
	{
		// The loader flags every side; start from none to see which the setters flag.
		for (Side &side : Level->sides)
			side.Flags &= uint16_t(~WALLF_EXTCOLOR);
		// Sets slot 2 to white and also tries additive slot 5 and special slot -1, which must be
		// ignored.
		Run(4);
		Sector &inner = Level->sectors[1];
		EXPECT_EQ(inner.SpecialColors[2], 0xffffffffu) << "white is stored with a full alpha";
		// Slot 4 is the nearest one below the refused 5, where a clamped index would have written.
		EXPECT_EQ(inner.AdditiveColors[4], 0u);
		for (const Side &side : Level->sides)
			EXPECT_EQ(side.Flags & WALLF_EXTCOLOR, 0) << "white flags no side";
		// Runs on the same map, where no side is flagged yet, so any flag found below comes from
		// this call.
		Run(5);
		EXPECT_EQ(inner.SpecialColors[3], 0xff102030u);
		// The script passed 0x102030 without alpha; the setter stored it with alpha ff.
		int flagged = 0;
		for (const Side &side : Level->sides)
		{
			const bool facesInner = side.sector == &inner;
			EXPECT_EQ((side.Flags & WALLF_EXTCOLOR) != 0, facesInner) << side.Index();
			flagged += facesInner;
		}
		// Makes sure the loop met the four sides it is about; with none facing the sector it would
		// have passed as well.
		EXPECT_EQ(flagged, 4);
	}

	TEST_F(MapStructureNatives, LevelMeshHearsOnlyOfRealChangesSaveTheLight)
	{
		// Both planes load with the same FLAT texture, so without this the script's copy of the
		// floor texture to the ceiling would be no change and would send no notice.
		Level->sectors[1].planes[SECTOR_CEILING].Texture = FTexHandle(5);
		EXPECT_EQ(Run(9), "");
		EXPECT_EQ(Mesh.floorTex, 0);
		EXPECT_EQ(Mesh.ceilingTex, 1);
		// The floor height is set to its own value and stays silent; only the ceiling, raised from
		// 200 to 208, is reported.
		EXPECT_EQ(Mesh.texZ, 1);
		EXPECT_EQ(Mesh.light, 1) << "a light set to its own value still notifies";
		EXPECT_EQ(Level->sectors[1].GetPlaneTexZ(SECTOR_CEILING), 208);
	}

	TEST_F(MapStructureNatives, NullObjectsAbortWithTheirName)
	{
		// Here the null is an argument, the plane passed to isEqual, so the message has to name
		// that parameter.
		const std::string other = Run(14);
		EXPECT_NE(other.find("abort: "), std::string::npos) << other;
		EXPECT_NE(other.find("other"), std::string::npos) << other;
		// Here the object the method is called on is null, which is reported under the name self.
		const std::string self = Run(15);
		EXPECT_NE(self.find("\"self\""), std::string::npos) << self;
	}

	TEST_F(MapStructureNatives, FreezeClearsOnlyItsOwnBit)
	{
		// Another bit is set beforehand. The level still reads as frozen after setFrozen(false),
		// hence "1 1" where the table's case 16 gives "1 0".
		Level->frozen = 2;
		EXPECT_EQ(Run(16), "1 1");
		EXPECT_EQ(Level->frozen, 2);
	}

	TEST_F(MapStructureNatives, PointsChecksumAndMapNames)
	{
		// Two hex digits for each of 16 bytes, plus the terminating zero. Each call writes three
		// bytes and the next overwrites the zero before it.
		char digest[33];
		for (int i = 0; i < 16; i++)
			std::snprintf(digest + 2 * i, 3, "%02x", Level->md5[i]);
		// The point (200, 200) lies in sector 1, between floor 32 and ceiling 200: z = 40 is
		// inside the level and z = 10 is below the floor. The last point has x = -50, outside the
		// map.
		EXPECT_EQ(Run(18), std::string("1 1 0 0 ") + digest);

		LevelInfo info;
		info.MapLabel = "E1";
		Level->info = &info;
		Level->LevelName = "Hangar";
		// The literal is split because a C after \x1c would be read as one more hex digit. Colour
		// 2 becomes the escape byte followed by the letter C, two after A.
		EXPECT_EQ(Run(19), "E1: \x1c"
		                   "CHangar");
		// The info object lives on this function's stack, so the level must let go of it before
		// the test ends.
		Level->info = nullptr;

		// An index of -1 and one equal to the count both give null, a file path is not taken for a
		// map, and an unknown map has an empty checksum while MAP01 has 32 digits.
		EXPECT_EQ(Run(20), "1 1 0 1 [] 32");
	}
} // namespace

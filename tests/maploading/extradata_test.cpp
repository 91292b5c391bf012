// EDF extra data: records read from a lump in a mounted WAD and applied to lines, things and
// sectors of a small level.
#include <gtest/gtest.h>

#include "framework/utility/engineerrors.h"
#include "framework/filesystem/filesystem.h"
#include "framework/utility/services/textureservice.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "linelevel.h"
#include "simulation/records/linespecialnames.h"
#include "testfiles.h"
#include "simulation/gamedata/thingnumbers.h"

using linelevel::Build;
using linelevel::PrintCapture;

namespace
{
	// Feeds EDF text through the loader and checks what reaches the lines, things and sectors.
	// Load comes first in each test: it mounts the text as a lump, names that lump in the level's
	// info and builds one square sector with four lines. Records are then picked by recordnum,
	// either directly through SetEDFLine, SetEDFThing and SetEDFSector, or by SetEDFSectors, which
	// goes through marker lines. ErrorOf instead calls ReadEDF itself, to catch the error that
	// ends a bad lump.
	struct EDFLevel : ::testing::Test
	{
		testsupport::TempDir Dir;
		LevelInfo info;
		FLevelLocals level;
		MapLoader loader{&level};

		// Mounts a WAD holding the text as the lump "EXTRADAT" and names it as the map's EDF lump,
		// over one square sector with a Static_Init marker line (line 0) and three plain ones.
		void Load(const std::string &text)
		{
			const std::string wad =
			    Dir.File("edf.wad", testsupport::BuildWad({{"EXTRADAT", testsupport::Bytes(text)}}));
			TDynArray<FString> files;
			files.Push(FString(wad.c_str()));
			ASSERT_TRUE(fileSystem.Initialize(files));
			info.EDataName = "EXTRADAT";
			level.info = &info;
			Build(level, {{0, 0}, {0, 64}, {64, 64}, {64, 0}}, 1,
			      {{0, 1, 0}, {1, 2, 0}, {2, 3, 0}, {3, 0, 0}});
		}
		// Gives the text of the error, or an empty string when the lump reads without one. It can
		// be called repeatedly, since Load mounts and builds anew each time.
		std::string ErrorOf(const std::string &text)
		{
			Load(text);
			try
			{
				loader.ReadEDF();
			}
			catch (const CEngineError &error)
			{
				return error.what();
			}
			return "";
		}
	};
} // namespace

TEST_F(EDFLevel, LinedefRecordsGiveSpecialFlagsActivationAndID)
{
	// The records also vary the syntax: the equals sign may be left out, and options combine with
	// '+' inside quotes or '|' outside them.
	Load("linedef { recordnum = 3 special = Door_Open id = 7 args = { 1, 2, 3 } alpha = 0.5\n"
	     "  extflags = \"USE+PLAYER\" | REPEAT }\n"
	     "linedef { recordnum 4 extflags = IMPACT }\n"
	     "linedef { recordnum 5 extflags = USE }\n");
	Line &line = level.lines[0];
	// One flag that must survive and one that must go: the record adds its repeat flag and keeps
	// ML_BLOCKING, but ML_ZONEBOUNDARY is cleared.
	line.flags = ML_BLOCKING | ML_ZONEBOUNDARY;
	loader.SetEDFLine(&line, 3);
	EXPECT_EQ(line.special, FindLineSpecialByName("Door_Open"));
	// Without this, an unknown name giving 0 on both sides would pass the check above.
	EXPECT_NE(line.special, 0);
	EXPECT_EQ(line.activation, 0x2u);
	EXPECT_EQ(line.flags, ML_BLOCKING | ML_REPEAT_SPECIAL);
	EXPECT_EQ(line.args[2], 3);
	EXPECT_EQ(line.alpha, 0.5);
	// The ID goes into the level's tags rather than the line, and the tags are hashed before the
	// lookup by line index 0 and ID 7.
	level.tags.HashTags();
	EXPECT_TRUE(level.tags.LineHasID(0, 7));

	loader.SetEDFLine(&level.lines[1], 4);
	EXPECT_EQ(level.lines[1].activation, 0x8u);
	loader.SetEDFLine(&level.lines[2], 5);
	// USE without PLAYER gives no activation at all, while IMPACT above works alone.
	EXPECT_EQ(level.lines[2].activation, 0u);
}

TEST_F(EDFLevel, MissingRecordsAreReportedAndDisarm)
{
	// The only record is sector 1, so the lookups of 9, 12 and 4 below must each fail.
	Load("sector { recordnum 1 }\n");
	PrintCapture capture;
	level.lines[0].special = 80;
	loader.SetEDFLine(&level.lines[0], 9);
	MapThing mt;
	mt.EdNum = 3004;
	loader.SetEDFThing(&mt, 12);
	// Special 190 with 253 as its second argument marks a line that gives its front sector a
	// record; the first argument is the record number.
	level.lines[1].special = 190;
	level.lines[1].args[0] = 4;
	level.lines[1].args[1] = 253;
	const uint32_t flags = level.sectors[0].Flags;
	loader.SetEDFSectors();
	EXPECT_EQ(capture.Output(), "EDF Linedef record 9 not found\nEDF Mapthing record 12 not found\n"
	                            "EDF Sector record 4 not found\n");
	// A line or thing whose record is missing loses its special or its type, so it does nothing in
	// play. The sector keeps its flags.
	EXPECT_EQ(level.lines[0].special, 0);
	EXPECT_EQ(mt.EdNum, 0);
	EXPECT_EQ(level.lines[1].special, 0);
	EXPECT_EQ(level.sectors[0].Flags, flags);
}

TEST_F(EDFLevel, MapthingRecordsReplaceTheThingsFields)
{
	// Commas also separate options within quotes, and arguments may be separated by spaces alone.
	Load("mapthing { recordnum = 2 tid = 5 type = 3004 height = 24 args = { 9 8 }\n"
	     "  options = \"EASY,AMBUSH\" | NOTDM }\n"
	     "mapthing { recordnum = 3 }\n");
	MapThing mt;
	mt.pos = DVector3(10, 20, 0);
	mt.angle = 90;
	loader.SetEDFThing(&mt, 2);
	EXPECT_EQ(mt.thingid, 5);
	EXPECT_EQ(mt.EdNum, 3004);
	// The height replaces only z. The record gives no angle, so the 90 set above stays as well.
	EXPECT_EQ(mt.pos, DVector3(10, 20, 24));
	EXPECT_EQ(mt.angle, 90);
	EXPECT_EQ(mt.args[1], 8);
	EXPECT_EQ(mt.SkillFilter, 3);
	// NOTDM works by leaving a mode out: single player and cooperative stay set.
	EXPECT_EQ(mt.flags, MTF_AMBUSH | MTF_SINGLE | MTF_COOPERATIVE);

	MapThing plain;
	loader.SetEDFThing(&plain, 3);
	// Without options no skill is selected, yet the game mode bits are on, since options such as
	// NOTDM take them away.
	EXPECT_EQ(plain.SkillFilter, 0);
	EXPECT_EQ(plain.flags, 0x700u);
}

TEST_F(EDFLevel, SectorRecordsSetFlagsDamageAndPlanes)
{
	// Record 1 assigns its flags, while record 2 uses the .add form.
	Load("sector { recordnum = 1 flags = PUSH damage = 10 damagemask = 32 damageflags = LEAKYSUIT\n"
	     "  flooroffsetx = 8 ceilingangle = 45 overlayalpha.floor 50% overlayalpha.ceiling 128\n"
	     "  portalflags.floor = NORENDER|NOPASS }\n"
	     "sector { recordnum = 2 flags.add = SECRET }\n");
	Sector &sec = level.sectors[0];
	sec.Flags = 0x10 | 0x100; // friction, and an ENDGODMODE damage bit
	loader.SetEDFSectors();   // reads the records; no marker line yet
	loader.SetEDFSector(&sec, 1);
	// Exactly 0x20: the assignment also removed the 0x10 and 0x100 set beforehand.
	EXPECT_EQ(sec.Flags, 0x20u);
	EXPECT_EQ(sec.leakydamage, 5);
	EXPECT_EQ(sec.damageamount, 10);
	EXPECT_EQ(sec.damageinterval, 32);
	EXPECT_EQ(sec.planes[SECTOR_FLOOR].xoffs, 8);
	EXPECT_EQ(sec.planes[SECTOR_CEILING].angle, 45);
	EXPECT_DOUBLE_EQ(sec.planes[SECTOR_FLOOR].alpha, 0.5);
	// A plain number is a share of 255 and a percentage a share of 100. The expected value is
	// divided as float first, because a double division would differ by more than the comparison
	// allows.
	EXPECT_DOUBLE_EQ(sec.planes[SECTOR_CEILING].alpha, double(128.f / 255.f));
	EXPECT_EQ(sec.planes[SECTOR_FLOOR].Flags, 0x18u);

	Sector &other = level.sectors[0];
	// Still the same sector, so its flags are emptied to show only what record 2 adds.
	other.Flags = 0;
	loader.SetEDFSector(&other, 2);
	EXPECT_EQ(other.Flags, 0xC0000000u);
}

// colormapmid asks the texture manager for the colormap; an unknown name leaves the light alone.
TEST_F(EDFLevel, ColormapMidTakesTheColormapsOfTheTextureManager)
{
	struct FColormaps : FNullTextureService
	{
		// Stands in for the texture manager: FOGMAP in either letter case is colormap 2, and 0
		// means not found.
		int FindColormapByName(const char *name) override { return strcasecmp(name, "FOGMAP") == 0 ? 2 : 0; }
	} colormaps;
	TextureService.Install(&colormaps);
	Load("sector { recordnum = 1 colormapmid = \"fogmap\" }\n"
	     "sector { recordnum = 2 colormapmid = \"NOSUCH\" colormaptop = \"FOGMAP\" }\n");
	loader.SetEDFSectors();
	Sector &sec = level.sectors[0];
	// Pairs each record with the light expected after it. Record 2 also names a known colormap for
	// the top, which must not affect the light.
	for (const auto &[record, light] : {std::pair{1, 0u}, std::pair{2, 0x808080u}})
	{
		// Set again each time, because record 1 changes it to 0.
		sec.Colormap.LightColor = 0x808080;
		loader.SetEDFSector(&sec, record);
		EXPECT_EQ(uint32_t(sec.Colormap.LightColor), light) << "record " << record;
	}
	// The service is a local object, so it must be uninstalled before the test returns.
	TextureService.Install(nullptr);
}

TEST_F(EDFLevel, MarkerLinesNameTheirFrontSectorsRecord)
{
	Load("sector { recordnum = 4 damage = 20 }\n");
	level.lines[2].special = 190;
	level.lines[2].args[0] = 4;
	level.lines[2].args[1] = 253;
	loader.SetEDFSectors();
	EXPECT_EQ(level.sectors[0].damageamount, 20);
	// The marker is used up once applied, just as it is when its record is missing.
	EXPECT_EQ(level.lines[2].special, 0);
}

TEST_F(EDFLevel, LumpErrorsEndTheLoadNamingTheWord)
{
	struct Case
	{
		// Each text fails at a different point: block keyword, property, option, suffix after the
		// dot, portal type or class name. The two spaces in the flags.toggle message are part of
		// it and must match.
		const char *text, *message;
	} cases[] = {
	    {"thing { }", "Unknown keyword 'thing'"},
	    {"linedef { colour = 3 }", "Unknown property 'colour'"},
	    {"linedef { extflags = JUMP }", "Unknown option 'JUMP'"},
	    {"sector { flags.toggle = PUSH }", "Invalid property  'flags.toggle'"},
	    {"sector { portalflags.wall = NOPASS }", "Unknown portal type 'wall'"},
	    {"mapthing { type = NoSuchActorClass }", "Unknown type 'NoSuchActorClass'"},
	};
	for (const Case &c : cases)
	{
		const std::string error = ErrorOf(c.text);
		EXPECT_NE(error.find(c.message), std::string::npos) << c.text << ": " << error;
	}
}

TEST_F(EDFLevel, MoreThanFiveArgumentsAreReadWithoutOverrunningTheRecord)
{
	// Seven values for five slots: 6 and 7 must be read past so that the closing brace is still
	// found, and the fifth slot must keep its 5.
	Load("linedef { recordnum = 1 special = 80 args = { 1, 2, 3, 4, 5, 6, 7 } }\n");
	loader.SetEDFLine(&level.lines[0], 1);
	EXPECT_EQ(level.lines[0].args[4], 5);
}

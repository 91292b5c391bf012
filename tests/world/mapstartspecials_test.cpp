// The map-start pass: each sector special's flags, damage and thinker, the line specials that
// become light transfers and sector settings, the extra-argument report, and every Freedoom map
// checked against this file's own reading of the raw SECTORS lumps with Doom's and Boom's rules.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "freedoommaps.h"
#include "simulation/world/lighteffects.h"
#include "simulation/maploading/mapstartservice.h"
#include "simulation/world/mapstartspecials.h"
#include "worldtest_helpers.h"

using worldtest::LoadedMap;
using worldtest::Room;
using worldtest::RowMap;
using worldtest::WallSpecial;

namespace
{
	// Runs the pass at level set-up for the tests of this file only.
	class MapStart : public ::testing::Test
	{
	protected:
		// Installing the service before the test body means that each LoadedMap a test builds goes
		// through the pass while it loads. TearDown puts nullptr back, so tests of other files in
		// the same program load their maps without it.
		void SetUp() override { World_InstallMapStartService(); }
		void TearDown() override { MapStartService.Install(nullptr); }
	};

	// The defaults matter to the callers: light 160 gives the light effects a level to work from,
	// and tag 0 leaves the room out of reach of the tagged line specials below.
	Room Special(int special, int light = 160, int tag = 0)
	{
		Room room;
		room.special = special;
		room.light = light;
		room.tag = tag;
		return room;
	}

	// Walks the level's thinkers of class T and counts those attached to the given sector. A
	// thinker with no sector is skipped before its index is read.
	template <class T> int CountIn(FLevelLocals *level, int sector)
	{
		int count = 0;
		TThinkerIterator<T> it(level);
		while (T *t = it.Next())
			if (t->m_Sector != nullptr && t->m_Sector->Index() == sector) count++;
		return count;
	}

	// ---- the raw map ----

	int16_t Short(const std::string &data, size_t at)
	{
		// The bytes are little-endian and go through uint8_t first, because a plain char of 0x80
		// or more may be negative and would fill the upper bits when widened. Bytes 0x34 0x12 give
		// 0x1234.
		return int16_t(uint8_t(data[at]) | (uint8_t(data[at + 1]) << 8));
	}
	int32_t Long(const std::string &data, size_t at)
	{
		// Each byte is widened to uint32_t before its shift, so a top byte of 0x80 or more does
		// not shift into the sign bit of an int.
		return int32_t(uint32_t(uint8_t(data[at])) | uint32_t(uint8_t(data[at + 1])) << 8 |
		               uint32_t(uint8_t(data[at + 2])) << 16 | uint32_t(uint8_t(data[at + 3])) << 24);
	}

	// Each sector's type word from the map's SECTORS lump.
	std::vector<int> RawSectorTypes(const std::string &wad, const std::string &label)
	{
		std::vector<int> types;
		// The WAD header holds the lump count at byte 4 and the directory's offset at byte 8. A
		// directory entry is 16 bytes: data offset, data size, then a name of up to eight
		// characters.
		const int count = Long(wad, 4), dir = Long(wad, 8);
		for (int i = 0; i < count; i++)
		{
			// Comparing at most eight characters handles both kinds of name: a shorter one ends at
			// its zero padding, and a full one has no terminator to find.
			if (strncmp(wad.data() + dir + 16 * i + 8, label.c_str(), 8) != 0) continue;
			// A map's label is an empty marker lump with the map's data lumps behind it in a fixed
			// order. SECTORS is the eighth after the marker, hence i + 8.
			const std::string sectors =
			    wad.substr(Long(wad, dir + 16 * (i + 8)), Long(wad, dir + 16 * (i + 8) + 4));
			// A sector record is 26 bytes with its type at byte 22. The bound drops an incomplete
			// record at the end, and the uint16_t cast keeps types with the top bit set positive.
			for (size_t at = 0; at + 26 <= sectors.size(); at += 26)
				types.push_back(uint16_t(Short(sectors, at + 22)));
			// The first lump with the label wins. A label that is not found leaves the list empty,
			// which the sector count check in the Freedoom test then reports.
			break;
		}
		return types;
	}

	// What Doom and Boom make of a sector type at map start.
	struct Expected
	{
		const char *light = nullptr; // the light effect's class, or none
		bool door = false;
		bool secret = false;
		int damage = 0;
	};

	// Splits the type into three parts: the low five bits choose the classic effect, bit 0x80
	// marks a secret, and bits 5 and 6 choose a damage level. Type 161 is 0xA1: base 1 gives
	// LightFlash, 0x80 makes it secret, and (161 >> 5) & 3 is 1, so the damage is 5.
	Expected DoomRules(int type)
	{
		Expected e;
		const int base = type & 31;
		switch (base)
		{
		case 1:
			e.light = "LightFlash";
			break;
		case 2:
		// These four share one expected class. Only the class name is compared, so differences in
		// their timing are not covered here.
		case 3:
		case 12:
		case 13:
			e.light = "Strobe";
			break;
		// The one base type with two effects: it strobes and it hurts.
		case 4:
			e.light = "Strobe";
			e.damage = 20;
			break;
		case 5:
			e.damage = 10;
			break;
		case 7:
			e.damage = 5;
			break;
		case 8:
			e.light = "Glow";
			break;
		case 9:
			e.secret = true;
			break;
		case 10:
		case 14:
			e.door = true;
			break;
		case 11:
		case 16:
			e.damage = 20;
			break;
		case 17:
			e.light = "FireFlicker";
			break;
		default:
			break;
		}
		if (type & 0x80) e.secret = true;
		static constexpr int boomDamage[4] = {0, 5, 10, 20};
		// Damage from the base type takes precedence over the damage bits. Type 68 is 64 + 4: the
		// bits alone would give 10, but base 4 has already set 20.
		if (type >= 32 && e.damage == 0) e.damage = boomDamage[(type >> 5) & 3];
		return e;
	}
} // namespace

TEST_F(MapStart, SecretBitCountsOneSecretAndKeepsTheSpecialWithoutDamage)
{
	// The room is marked secret twice, by the 0x0400 bit and by the number 9, yet must count once.
	// Afterwards the bit is gone from the special and the 9 remains.
	LoadedMap map(RowMap({Special(0x0400 | 9), Special(0)}));
	EXPECT_EQ(map->total_secrets, 1);
	EXPECT_EQ(map.sector(0).special, 9);
	// Comparing with the whole mask demands both flag bits; a sector with just one of them fails.
	EXPECT_EQ(map.sector(0).Flags & 0xC0000000, 0xC0000000);
	EXPECT_EQ(map.sector(0).damageamount, 0);
}

TEST_F(MapStart, DamageLevelsWithAndWithoutTheDeathModifier)
{
	struct Case
	{
		int special;
		int amount;
		FName type;
		int interval, leak;
		uint32_t flags;
	};
	// With 0x8000 set, the two bits of 0x300 no longer choose a damage level: 0x8000 and 0x8100
	// give instant death, without and with leak, while 0x8200 and 0x8300 give only a sector flag.
	// Without it, 0x100 is 5 points of fire and 0x300 is 20 of slime.
	for (const Case &c : {Case{0x8300, 0, NAME_None, 0, 0, 0x2000}, Case{0x8200, 0, NAME_None, 0, 0, 0x1000},
	                      Case{0x8000, 999999, NAME_InstantDeath, 1, 0, 0},
	                      Case{0x8100, 1000000, NAME_InstantDeath, 1, 256, 0},
	                      Case{0x100, 5, NAME_Fire, 32, 0, 0}, Case{0x300, 20, NAME_Slime, 32, 5, 0},
	                      Case{75, 20, NAME_None, 32, 256, 0x300}, Case{0x10000, 0, NAME_None, 0, 0, 0x4000}})
	{
		SCOPED_TRACE(c.special);
		// Set directly: a text map stores its sector special in 16 bits.
		LoadedMap map(RowMap({Special(0), Special(0)}));
		Sector &s = map.sector(0);
		// Both rooms were loaded with special 0, so the pass at load left this sector plain and
		// the values checked below come from the direct call alone.
		s.special = c.special;
		FMapStartSpecials(map.get()).InitSectorSpecial(&s);
		EXPECT_EQ(s.damageamount, c.amount);
		EXPECT_EQ(s.damagetype, c.type);
		EXPECT_EQ(s.damageinterval, c.interval);
		EXPECT_EQ(s.leakydamage, c.leak);
		// The mask limits the check to the flag bits these cases are about. A bit inside it that a
		// row does not list fails the row; flags outside it are ignored.
		EXPECT_EQ(s.Flags & 0x7780, c.flags);
	}
}

TEST_F(MapStart, DoomMapWithoutMbf21IgnoresTheDeathAndKillBits)
{
	LoadedMap map(RowMap({Special(0), Special(0)}));
	Sector &s = map.sector(0);
	map->maptype = MAPTYPE_DOOM;
	map->compatflags2 |= 0x4000;
	// This is 0x10000 | 0x8000 | 0x100. In the table above the first two bits change the outcome;
	// here they must drop out and leave 0x100, which is 5 points of fire.
	s.special = 0x18100;
	FMapStartSpecials(map.get()).InitSectorSpecial(&s);
	EXPECT_EQ(s.damageamount, 5);
	EXPECT_EQ(s.damagetype, FName(NAME_Fire));
	EXPECT_EQ(s.Flags & 0x4000, 0u);
}

TEST_F(MapStart, DamageFromTheMapsOwnKeysIsKept)
{
	std::string text = RowMap({Special(0x300), Special(0)});
	const std::string key = "special = " + std::to_string(0x300) + ";";
	// Only the first room has special 768, so the search lands in its block and the two keys are
	// added beside it. If the text were not found, replace would throw instead of testing an
	// unchanged map.
	text.replace(text.find(key), key.size(), key + " damageamount = 7; damageinterval = 3;");
	LoadedMap map(text);
	// The same special without the keys gives 20 damage every 32 tics, so 7 and 3 can only come
	// from the map text.
	EXPECT_EQ(map.sector(0).damageamount, 7);
	EXPECT_EQ(map.sector(0).damageinterval, 3);
}

TEST_F(MapStart, LavaStrobeKeepsEightyFourAndUnknownNineStaysNine)
{
	LoadedMap map(RowMap({Special(84, 200), Special(9, 100), Special(80)}));
	EXPECT_EQ(map.sector(0).special, 84);
	EXPECT_EQ(map.sector(0).damageamount, 5);
	EXPECT_EQ(map.sector(0).damagetype, FName(NAME_Fire));
	EXPECT_EQ(CountIn<DStrobe>(map.get(), 0), 1);
	EXPECT_EQ(map.sector(1).special, 9);
	// Special 80 is used up once its damage is set, unlike 84 and 9, which stay on their sectors.
	EXPECT_EQ(map.sector(2).special, 0);
	EXPECT_EQ(map.sector(2).damageamount, 20);
}

TEST_F(MapStart, LightSpecialsGetTheirEffects)
{
	LoadedMap map(RowMap({Special(1), Special(65), Special(66), Special(72), Special(81), Special(2),
	                      Special(3), Special(4), Special(0)}));
	EXPECT_EQ(CountIn<DPhased>(map.get(), 0), 1);
	EXPECT_EQ(CountIn<DLightFlash>(map.get(), 1), 1);
	EXPECT_EQ(CountIn<DStrobe>(map.get(), 2), 1);
	EXPECT_EQ(CountIn<DGlow>(map.get(), 3), 1);
	EXPECT_EQ(CountIn<DFireFlicker>(map.get(), 4), 1);
	// Specials 2, 3 and 4 each end in a phased light and are then cleared, so all three share one
	// check.
	for (int i : {5, 6, 7})
	{
		EXPECT_EQ(CountIn<DPhased>(map.get(), i), 1) << i;
		EXPECT_EQ(map.sector(i).special, 0) << i;
	}
	// Counting through the base class catches what the checks by class cannot: a second effect of
	// another kind on some sector, or a light in the last room, whose special is 0.
	TThinkerIterator<DLighting> it(map.get(), STAT_LIGHT);
	int lights = 0;
	while (it.Next() != nullptr)
		lights++;
	EXPECT_EQ(lights, 8);
}

TEST_F(MapStart, LineSpecialsBecomeTransfersAndSectorSettings)
{
	// Static_Init damage on a 128-unit wall: 128 every tic, leak 256; type 0 gravity 1.28.
	LoadedMap map(RowMap({Special(0, 50), Special(0, 100, 1), Special(0, 150, 2), Special(0, 170, 3)},
	                     {{0, 210, {1}}, {1, 190, {2, 2}}, {2, 190, {3, 0}}}));
	// The 50 is the light of room 0, where the line stands; room 1 itself was given 100.
	EXPECT_EQ(map.sector(1).planes[SECTOR_FLOOR].Light, 50);
	EXPECT_EQ(map.sector(1).planes[SECTOR_FLOOR].Flags & 1, 1u);
	EXPECT_EQ(map.sector(2).damageamount, 128);
	EXPECT_EQ(map.sector(2).damageinterval, 1);
	EXPECT_EQ(map.sector(2).leakydamage, 256);
	EXPECT_DOUBLE_EQ(map.sector(3).gravity, 1.28);
}

TEST_F(MapStart, ExtraArgumentIsReportedAndTheSpecialKept)
{
	std::string output;
	// Declared outside the block because the report is printed during loading, so the map must be
	// built while the capture lives, yet its line is examined after the capture has ended.
	std::unique_ptr<LoadedMap> map;
	{
		maptest::PrintCapture capture;
		map = std::make_unique<LoadedMap>(RowMap({Special(0), Special(0, 160, 1)}, {{0, 62, {1, 2, 3, 5}}}));
		output = capture.Output();
	}
	// Arguments are numbered from one in the report: the 5 is the fourth of {1, 2, 3, 5}.
	EXPECT_NE(output.find("Line 0 (type 62:Plat_DownWaitUpStay), arg 4 is 5 (should be 0)\n"),
	          std::string::npos)
	    << output;
	EXPECT_EQ((*map)->lines[0].special, 62);
}

// Every map of the three Freedoom WADs: each sector has exactly the light effect, door, secret
// flags and damage its raw type asks for, and nothing else; no line reports extra arguments.
TEST_F(MapStart, EveryFreedoomSectorGetsExactlyItsMapStartEffect)
{
	int specials = 0;
	int maps = 0;
	worldtest::ForEachFreedoomMap(
	    maps,
	    [&](const std::string &file, const std::string &wad, const std::string &label, FLevelLocals &level,
	        const std::string &output)
	    {
		    const std::vector<int> types = RawSectorTypes(wad, label);
		    EXPECT_EQ(output.find("(should be 0)"), std::string::npos) << output;
		    // A mismatch leaves the lambda for this map only. It has to come before the loop,
		    // which indexes the level's sectors by positions in the raw list.
		    ASSERT_EQ(level.sectors.Size(), types.size());
		    std::map<int, std::string> lights;
		    // Reading a missing key creates a zero, so sectors without a light or door compare
		    // equal to 0 below.
		    std::map<int, int> lightCount, doors;
		    TThinkerIterator<DLighting> it(&level);
		    while (DLighting *light = it.Next())
		    {
			    lights[light->m_Sector->Index()] = light->GetClass()->GetTypeName();
			    // A second light on a sector would overwrite the name, so the count is what
			    // exposes duplicates.
			    lightCount[light->m_Sector->Index()]++;
		    }
		    TThinkerIterator<DDoor> dit(&level);
		    while (DDoor *door = dit.Next())
			    doors[door->m_Sector->Index()]++;
		    int secrets = 0;
		    for (size_t i = 0; i < types.size(); i++)
		    {
			    const Expected e = DoomRules(types[i]);
			    const Sector &s = level.sectors[i];
			    if (types[i] != 0) specials++;
			    SCOPED_TRACE("sector " + std::to_string(i) + " type " + std::to_string(types[i]));
			    EXPECT_EQ(lightCount[int(i)], e.light ? 1 : 0);
			    if (e.light)
			    {
				    EXPECT_EQ(lights[int(i)], e.light);
			    }
			    EXPECT_EQ(doors[int(i)], e.door ? 1 : 0);
			    EXPECT_EQ((s.Flags & 0xC0000000) == 0xC0000000, e.secret);
			    EXPECT_EQ(s.damageamount, e.damage);
			    secrets += e.secret;
		    }
		    EXPECT_EQ(level.total_secrets, secrets);
		    if (file == "freedoom2.wad" && label == "MAP01")
		    {
			    // These counts are fixed numbers and do not pass through DoomRules, so a mistake
			    // shared by the rules above and the pass would still show on this map.
			    EXPECT_EQ(level.total_secrets, 3);
			    int glows = 0, fires = 0, strobes = 0;
			    for (auto &[sector, name] : lights)
			    {
				    glows += name == "Glow";
				    fires += name == "FireFlicker";
				    strobes += name == "Strobe";
			    }
			    EXPECT_EQ(glows, 9);
			    EXPECT_EQ(fires, 2);
			    EXPECT_EQ(strobes, 1);
		    }
	    });
	// Without these totals the test would pass when no map was visited or the maps held hardly any
	// specials.
	EXPECT_EQ(maps, 100);
	EXPECT_GT(specials, 500);
}

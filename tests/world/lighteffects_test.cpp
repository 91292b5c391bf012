// Sector light effects on text maps: the fire flicker's steps, the phased chain's phases, the
// glow and fade starters through the special table, the strobe's cycle, the light transfers, a
// glow too long for 32-bit arithmetic, and every light thinker saved mid-run (with the random
// sources) into a fresh load of the same map.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "simulation/world/lighteffects.h"
#include "simulation/records/levelmeshservice.h"
#include "framework/utility/random.h"
#include "worldtest_helpers.h"

using worldtest::LoadedMap;
using worldtest::Room;
using worldtest::RowMap;
using worldtest::Special;

namespace
{
	// These numbers go to Special as the special to run, so each must match the engine's special
	// table; the tests that start effects by number depend on them.
	constexpr int Light_Glow = 114, Light_Fade = 113, Light_Stop = 117, Light_Strobe = 116;
	constexpr int Light_RaiseByValue = 110, Light_LowerByValue = 111, Light_ChangeToValue = 112;
	constexpr int Light_MaxNeighbor = 234, Light_MinNeighbor = 233;

	// The arguments are light, tag, special in that order, so Lit(100, 0, 2) is an untagged room
	// with special 2. RowMap's list order gives the sector numbers the tests use.
	Room Lit(int light, int tag = 0, int special = 0)
	{
		Room room;
		room.light = light;
		room.tag = tag;
		room.special = special;
		return room;
	}

	// Walks the DLighting iterator until it yields null. Zero means that nothing started or that
	// the last effect has ended, which a special's return value does not tell.
	int LightEffects(LoadedMap &map)
	{
		int count = 0;
		TThinkerIterator<DLighting> it(map.get());
		while (it.Next() != nullptr)
			count++;
		return count;
	}

	template <class T> T *First(LoadedMap &map)
	{
		TThinkerIterator<T> it(map.get());
		return it.Next();
	}

	// Every light the effects and transfers write, and each light thinker's counters.
	std::string LightDigest(LoadedMap &map)
	{
		// The text depends on order: sectors, then sides, then thinkers list by list. Two maps
		// give equal digests only if their thinkers also come in the same sequence.
		std::string text;
		for (const Sector &s : map->sectors)
			text += std::to_string(s.lightlevel) + "/" + std::to_string(s.planes[0].Light) + "/" +
			        std::to_string(s.planes[1].Light) + " ";
		for (const Side &side : map->sides)
			text += std::to_string(side.Light) + ":" + std::to_string(side.Flags) + " ";
		for (int statnum : {STAT_LIGHT, STAT_LIGHTTRANSFER})
		{
			TThinkerIterator<DThinker> it(map.get(), statnum);
			while (DThinker *t = it.Next())
			{
				// The class name goes in for each thinker, so one without a counter below, such as
				// a light transfer, still shows in the digest.
				text += t->GetClass()->TypeName.GetChars();
				if (auto *f = dynamic_cast<DFireFlicker *>(t)) text += std::to_string(f->m_Count);
				if (auto *f = dynamic_cast<DFlicker *>(t)) text += std::to_string(f->m_Count);
				if (auto *f = dynamic_cast<DLightFlash *>(t)) text += std::to_string(f->m_Count);
				if (auto *f = dynamic_cast<DStrobe *>(t)) text += std::to_string(f->m_Count);
				if (auto *f = dynamic_cast<DGlow *>(t)) text += std::to_string(f->m_Direction);
				if (auto *f = dynamic_cast<DGlow2 *>(t)) text += std::to_string(f->m_Tics);
				if (auto *f = dynamic_cast<DPhased *>(t)) text += std::to_string(f->m_Phase);
				text += " ";
			}
		}
		return text;
	}

	// The lights the level snapshot carries beside the thinkers.
	void SerializeLights(FSerializer &arc, FLevelLocals &level)
	{
		// The same code writes and reads. The values have no keys and are matched by position
		// alone, five for each sector and then two for each side, so both maps must have equal
		// sector and side counts.
		if (!arc.BeginArray("lights")) return;
		for (Sector &s : level.sectors)
			arc(nullptr, s.lightlevel)(nullptr, s.planes[0].Light)(nullptr, s.planes[1].Light)(
			    nullptr, s.planes[0].Flags)(nullptr, s.planes[1].Flags);
		for (Side &side : level.sides)
			arc(nullptr, side.Light)(nullptr, side.Flags);
		arc.EndArray();
	}

	// The ASSERT macros need a void function, and a failed one leaves only this helper; the
	// calling test runs on.
	void SaveLightsAndLoad(LoadedMap &saved, LoadedMap &loaded)
	{
		// Declared outside the block so that the saved text outlives the writer, which is
		// destroyed before the reader opens.
		std::string text;
		{
			FLevelSerializer arc(saved.get());
			arc.SoundsByName = true;
			ASSERT_TRUE(arc.OpenWriter(false));
			SerializeLights(arc, *saved);
			saved->Thinkers.SerializeThinkers(arc, false);
			text = arc.GetOutput();
			arc.Close();
		}
		FLevelSerializer arc(loaded.get());
		arc.SoundsByName = true;
		ASSERT_TRUE(arc.OpenReader(text.c_str(), text.size()));
		arc.ReadObjects(false);
		// Lights come before thinkers here because the writer put them in that order.
		SerializeLights(arc, *loaded);
		loaded->Thinkers.SerializeThinkers(arc, false);
		EXPECT_EQ(arc.ErrorCount, 0);
		arc.Close();
	}
} // namespace

TEST(LightEffects, FireFlickerStepsBetweenTheLightAndTheDarkestNeighbourPlusSixteenEveryFourTics)
{
	// Sector 1 lies between lights 96 and 200. The darkest neighbour gives the minimum, 96 + 16 =
	// 112, and the sector's own 160 is the maximum.
	LoadedMap map(RowMap({Lit(96), Lit(160), Lit(200)}));
	Sector *sec = &map.sector(1);
	auto *fire =
	    CreateLightEffect<DFireFlicker>(map.get(), [&](DFireFlicker *f) { f->InitFireFlicker(sec); });
	EXPECT_EQ(fire->m_MaxLight, 160);
	EXPECT_EQ(fire->m_MinLight, 112);
	std::set<int> seen;
	int last = sec->lightlevel;
	// With a step every 4 tics, 800 tics give 200 steps, ample for a random choice to show all
	// four levels from 112 to 160.
	for (int tic = 1; tic <= 800; tic++)
	{
		map.Tick();
		const int light = sec->lightlevel;
		if (light != last)
		{
			EXPECT_EQ(tic % 4, 0) << "changed at tic " << tic;
		}
		seen.insert(light);
		last = light;
	}
	EXPECT_EQ(seen, (std::set<int>{112, 128, 144, 160}));
}

TEST(LightEffects, PhasedChainOfFourGetsPhasesFortyEightToZeroAndClearsTheSpecials)
{
	// The specials 2, 3, 4, 3 link sectors 0 to 3, and the plain fifth room ends the chain. Four
	// links share a 64-step cycle, so the phases lie 16 apart: 48, 32, 16, 0.
	LoadedMap map(RowMap({Lit(100, 0, 2), Lit(0, 0, 3), Lit(120, 0, 4), Lit(130, 0, 3), Lit(140)}));
	Sector *start = &map.sector(0);
	CreateLightEffect<DPhased>(map.get(), [&](DPhased *p) { p->InitPhasedSequence(start); });
	// Zero is a valid phase, so -1 marks a sector for which no thinker was found.
	int phases[4] = {-1, -1, -1, -1}, bases[4] = {-1, -1, -1, -1};
	TThinkerIterator<DPhased> it(map.get());
	int count = 0;
	while (DPhased *p = it.Next())
	{
		// Stops the test before a sector beyond the chain could index past the four-element
		// arrays.
		ASSERT_LT(p->m_Sector->Index(), 4);
		phases[p->m_Sector->Index()] = p->m_Phase;
		bases[p->m_Sector->Index()] = p->m_BaseLevel;
		count++;
	}
	EXPECT_EQ(count, 4);
	EXPECT_EQ(phases[0], 48);
	EXPECT_EQ(phases[1], 32);
	EXPECT_EQ(phases[2], 16);
	EXPECT_EQ(phases[3], 0);
	// A dark link takes the base of the one before it.
	EXPECT_EQ(bases[0], 100);
	EXPECT_EQ(bases[1], 100);
	EXPECT_EQ(bases[2], 120);
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(map.sector(i).special, 0) << i;
	// Phase 0 lights the base, then wraps to 63: still the base; phase 11 is the peak.
	map.Tick();
	EXPECT_EQ(map.sector(3).lightlevel, 130);
}

TEST(LightEffects, GlowStartsAtTheBrighterLevelAndGoesDownAndTicsZeroStartsNothing)
{
	LoadedMap map(RowMap({Lit(160), Lit(150, 1), Lit(160)}));
	// The special reports 1 even with zero tics, so the count on the next line is what shows that
	// no glow began.
	EXPECT_EQ(Special(map, Light_Glow, 1, 100, 200, 0), 1);
	EXPECT_EQ(LightEffects(map), 0);
	EXPECT_EQ(Special(map, Light_Glow, 1, 100, 200, 10), 1);
	ASSERT_EQ(LightEffects(map), 1);
	std::vector<int> lights;
	// The first tic shows 200, then the light moves (200 - 100) / 10 = 10 a tic. 21 tics therefore
	// cover the whole way down and back up.
	for (int tic = 0; tic < 21; tic++)
	{
		map.Tick();
		lights.push_back(map.sector(1).lightlevel);
	}
	EXPECT_EQ(lights[0], 200);
	EXPECT_EQ(lights[1], 190);
	EXPECT_EQ(lights[9], 110);
	EXPECT_EQ(lights[10], 100); // at the end it turns round
	EXPECT_EQ(lights[11], 110);
	EXPECT_EQ(lights[20], 200);
	// A second glow is refused only while the lighting slot holds an effect; this one holds none.
	EXPECT_EQ(Special(map, Light_Stop, 1), 1);
	EXPECT_EQ(LightEffects(map), 0);
}

TEST(LightEffects, FadeToThePresentLevelStartsNothingAndTicsZeroSetsAtOnce)
{
	LoadedMap map(RowMap({Lit(160), Lit(150, 1), Lit(160)}));
	Special(map, Light_Fade, 1, 150, 20);
	EXPECT_EQ(LightEffects(map), 0);
	Special(map, Light_Fade, 1, 90, 0);
	EXPECT_EQ(map.sector(1).lightlevel, 90);
	// The fade covers 190 - 90 = 100 in 4 tics, 25 a tic. The first tic still shows 90, so 190
	// comes on the fifth.
	Special(map, Light_Fade, 1, 190, 4);
	ASSERT_EQ(LightEffects(map), 1);
	map.Tick(4); // 90, 115, 140, 165
	EXPECT_EQ(map.sector(1).lightlevel, 165);
	map.Tick();
	EXPECT_EQ(map.sector(1).lightlevel, 190);
	// The tic that reaches the target leaves the thinker alive; it goes on the following one.
	EXPECT_EQ(LightEffects(map), 1);
	map.Tick();
	EXPECT_EQ(map.sector(1).lightlevel, 190);
	EXPECT_EQ(LightEffects(map), 0); // a one-shot fade ends itself
}

TEST(LightEffects, StrobeAlternatesBrightAndDarkTimes)
{
	LoadedMap map(RowMap({Lit(160), Lit(150, 1), Lit(160)}));
	// The last two arguments are the bright and dark times, so a cycle lasts 2 + 3 = 5 tics and
	// begins with the dark part.
	Special(map, Light_Strobe, 1, 200, 50, 2, 3);
	std::string seen;
	for (int tic = 0; tic < 10; tic++)
	{
		map.Tick();
		// Any third level becomes '?', so a wrong light shows up at its tic in the compared
		// string.
		seen += map.sector(1).lightlevel == 200 ? 'B' : map.sector(1).lightlevel == 50 ? 'd' : '?';
	}
	EXPECT_EQ(seen, "dddBBdddBB");
}

TEST(LightEffects, LevelSpecialsAdjustSetAndCopyNeighbours)
{
	struct Case
	{
		int special, a1;
		int expect;
	};
	for (const Case &c : {Case{Light_RaiseByValue, 30, 180}, Case{Light_LowerByValue, 30, 120},
	                      Case{Light_ChangeToValue, 77, 77}, Case{Light_MaxNeighbor, 0, 200},
	                      Case{Light_MinNeighbor, 0, 100}})
	{
		// A fresh map for each case keeps sector 1 at 150 between neighbours of 100 and 200.
		// Raising by 30 gives 180, and the neighbour specials give 200 and 100.
		LoadedMap map(RowMap({Lit(100), Lit(150, 1), Lit(200)}));
		EXPECT_EQ(Special(map, c.special, 1, c.a1), 1);
		EXPECT_EQ(map.sector(1).lightlevel, c.expect) << c.special;
	}
}

TEST(LightEffects, CompatLightUsesTheFirstSectorsBrightestNeighbourForAll)
{
	LoadedMap map(RowMap({Lit(100), Lit(150, 1), Lit(200), Lit(10), Lit(20, 1), Lit(30)}));
	EV_BrightenTagLights(map.get(), 1, -1);
	EXPECT_EQ(map.sector(1).lightlevel, 200);
	EXPECT_EQ(map.sector(4).lightlevel, 30);
	// Sector 4's own neighbours, 10 and 30, gave it 30. With this flag set, the 200 found for
	// sector 1 is used for it as well.
	map->compatflags |= 0x20000000;
	EV_BrightenTagLights(map.get(), 1, -1);
	EXPECT_EQ(map.sector(4).lightlevel, 200);
}

TEST(LightEffects, FloorLightTransferMarksTheTargetPlanesAbsoluteAndFollowsTheSource)
{
	// The level mesh hears of each target's new light.
	struct FLights : UpdateLevelMesh
	{
		std::vector<Sector *> sectors;
		void SectorLightChanged(Sector *sector) override { sectors.push_back(sector); }
	} heard;
	LoadedMap map(RowMap({Lit(100), Lit(150, 1), Lit(200, 1)}));
	// Installed after the map is loaded, so the list holds only what the transfer reports.
	LevelMeshUpdates.Install(&heard);
	CreateLightTransfer(map.get(), &map.sector(0), 1, true);
	EXPECT_EQ(heard.sectors, (std::vector<Sector *>{&map.sector(1), &map.sector(2)}));
	// Emptied so that the later comparison covers only the reports caused by the source's change.
	heard.sectors.clear();
	for (int i : {1, 2})
	{
		EXPECT_EQ(map.sector(i).planes[SECTOR_FLOOR].Flags & 1, 1u);
		EXPECT_EQ(map.sector(i).planes[SECTOR_FLOOR].Light, 100);
		EXPECT_EQ(map.sector(i).GetFloorLight(), 100);
		EXPECT_EQ(map.sector(i).planes[SECTOR_CEILING].Flags & 1, 0u);
	}
	map.sector(0).lightlevel = 40;
	map.Tick();
	EXPECT_EQ(map.sector(2).GetFloorLight(), 40);
	EXPECT_EQ(heard.sectors, (std::vector<Sector *>{&map.sector(1), &map.sector(2)}));
	// The service was given the address of a local object, so it must be cleared before that
	// object goes out of scope.
	LevelMeshUpdates.Install(nullptr);
}

TEST(LightEffects, LongGlowBetweenFarLevelsDoesNotOverflow)
{
	LoadedMap map(RowMap({Lit(160), Lit(150), Lit(160)}));
	Sector *sec = &map.sector(1);
	// The levels lie outside the 16-bit range and are clamped to it. The span of 65535 times
	// nearly 2000000000 tics is about 1.3 × 10^14, far beyond 32 bits.
	auto *glow = CreateLightEffect<DGlow2>(map.get(), [&](DGlow2 *g)
	                                       { g->InitGlow2(sec, -40000, 40000, 2000000000, true); });
	EXPECT_EQ(glow->m_Start, -32768);
	EXPECT_EQ(glow->m_End, 32767);
	// Set two tics short of the end, so one tic makes it 1999999999. The product divided by the
	// length is just under 65535 and truncates to 65534, giving 32766.
	glow->m_Tics = 1999999998;
	map.Tick();
	EXPECT_EQ(sec->lightlevel, 32767 - 1); // -32768 + 1999999999 × 65535 / 2000000000
}

TEST(LightEffects, EveryLightThinkerSavedMidRunRunsTheSameAfterLoading)
{
	// Sectors 3 to 5 form a phased chain that room 6 ends. Tags 3, 4, 5 and 7 are the targets of
	// the wall transfer, flicker, sector transfer and glow.
	const std::string text = RowMap({Lit(96), Lit(160), Lit(200, 3), Lit(120, 0, 2), Lit(0, 0, 3),
	                                 Lit(140, 0, 4), Lit(80, 4), Lit(180, 5), Lit(60, 6), Lit(90, 7)});
	auto start = [](LoadedMap &map)
	{
		FLevelLocals *level = map.get();
		auto sec = [&](int i) { return &map.sector(i); };
		CreateLightEffect<DFireFlicker>(level, [&](DFireFlicker *l) { l->InitFireFlicker(sec(1)); });
		CreateLightEffect<DLightFlash>(level, [&](DLightFlash *l) { l->InitLightFlash(sec(2)); });
		CreateLightEffect<DPhased>(level, [&](DPhased *l) { l->InitPhasedSequence(sec(3)); });
		CreateLightEffect<DGlow>(level, [&](DGlow *l) { l->InitGlow(sec(7)); });
		CreateLightEffect<DStrobe>(level, [&](DStrobe *l) { l->InitStrobe(sec(8), 5, 15, false); });
		EV_StartFlicker(level, 4, 200, 40);
		EV_StartGlow(level, 7, 30, 250, 13);
		CreateLightTransfer(level, sec(2), 5, false);
		CreateWallLightTransfer(level, sec(1), 0, 3);
	};
	LoadedMap saved(text);
	start(saved);
	// 37 is no multiple of the glow's 13 tics, so it is saved between its two ends.
	saved.Tick(37);
	// No effects are started on this map, so its light thinkers have to come from the saved text.
	LoadedMap loaded(text);
	SaveLightsAndLoad(saved, loaded);
	EXPECT_EQ(LightDigest(loaded), LightDigest(saved));
	TDynArray<FRNGSavedState> rngs;
	// Both maps draw from the same random sources. Their state is taken before the first run and
	// put back before the second; otherwise the flickers would draw different numbers and the
	// digests would part.
	FNamedRNG::GetSavedStates(rngs);
	saved.Tick(200);
	const std::string expected = LightDigest(saved);
	FNamedRNG::RestoreSavedStates(rngs);
	loaded.Tick(200);
	EXPECT_EQ(LightDigest(loaded), expected);
	// Two digests that both lacked the transfers would still be equal, so their presence is
	// checked separately.
	EXPECT_NE(expected.find("LightTransfer"), std::string::npos);
}

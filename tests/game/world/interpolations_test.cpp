// Render interpolations of moving geometry on text maps: a floor mover's plane drawn part of
// the way between tics and put back, the last tic of motion still smoothed before the
// interpolation leaves, shared references, wall scrolls, what rides on a plane, and the list
// saved and loaded with its mover.
#include "worldtest_helpers.h"

#include "framework/scriptruntime/objects/collector.h"
#include "game/gameserializer.h"
#include "simulation/world/interpolations.h"
#include "game/levelsnapshot.h"
#include "simulation/records/levelmeshservice.h"
#include "simulation/world/midtextures.h"
#include "simulation/world/scrollers.h"

namespace
{
	using namespace worldtest;

	// The calls below pass tag, speed and height, with speed in eighths of a unit a tic: 64 moves
	// the floor 8 units a tic, 16 moves it 2, and 8 moves it 1.
	constexpr int Floor_RaiseByValue = 23;

	// One play tic as the play ticker runs it: starting values first, then the thinkers.
	void PlayTic(LoadedMap &map)
	{
		// This has to run before the thinkers. Taken after them, the starting value would equal
		// the moved one and a frame between tics would have nothing to blend.
		map->interpolator.UpdateInterpolations();
		map.Tick();
	}

	// Gives the plane's D, not a height. The tests compare it with fractions of itself or with the
	// same plane in another map, so its sign does not matter.
	double FloorD(LoadedMap &map, int sector)
	{
		return map->sectors[sector].floorplane.D;
	}
} // namespace

// Follows one interpolation through its life: created when the mover starts, blended while it
// moves, left without a holder when the mover ends, and dropped by a frame drawn after a tic
// without motion.
TEST(Interpolations, AMovingFloorIsDrawnPartOfTheWayAndPutBack)
{
	LoadedMap map(RowMap({{}, {.tag = 1}}));
	EXPECT_EQ(map->interpolator.CountInterpolations(), 0);
	// 8 units a tic for 16: two tics of motion.
	ASSERT_EQ(ExecuteSpecial(map.get(), Floor_RaiseByValue, nullptr, nullptr, false, 1, 64, 16, 0, 0), 1);
	ASSERT_EQ(map->interpolator.CountInterpolations(), 1);
	// Slot 1 of a sector's interpolations is the floor and slot 0 the ceiling; the other tests
	// index them the same way.
	DInterpolation *floor = map.sector(1).interpolations[1];
	ASSERT_NE(floor, nullptr);
	// The mover holds this single reference, which is why the count falls to 0 when it finishes.
	EXPECT_EQ(floor->refcount, 1);

	PlayTic(map); // floor at 8
	const double real = FloorD(map, 1);
	const double texz = map.sector(1).GetPlaneTexZ(SECTOR_FLOOR);
	// The tic went from 0 to 8, so a quarter of the way puts the drawn texture height at 2. The
	// plane's D is blended by the same fraction.
	map->interpolator.DoInterpolations(0.25);
	EXPECT_DOUBLE_EQ(FloorD(map, 1), 0 + (real - 0) * 0.25);
	EXPECT_DOUBLE_EQ(map.sector(1).GetPlaneTexZ(SECTOR_FLOOR), 2);
	map->interpolator.RestoreInterpolations();
	EXPECT_EQ(FloorD(map, 1), real);
	EXPECT_EQ(map.sector(1).GetPlaneTexZ(SECTOR_FLOOR), texz);

	// A whole tic or more blends nothing, and the restore after it does nothing either.
	map->interpolator.DoInterpolations(1.0);
	EXPECT_EQ(FloorD(map, 1), real);
	// A marker value: had the whole-tic frame left a saved height pending, the restore would
	// overwrite 123 with it.
	map.sector(1).floorplane.D = 123;
	map->interpolator.RestoreInterpolations();
	EXPECT_EQ(FloorD(map, 1), 123);
	map.sector(1).floorplane.D = real;

	PlayTic(map); // floor at 16: the mover finishes and lets go
	EXPECT_EQ(map.sector(1).floordata, nullptr);
	// No holder is left, yet the object can still be read because the interpolator's list keeps it
	// until the motion has been drawn out.
	EXPECT_EQ(floor->refcount, 0);
	// This tic began at 8 and ended at 16, so halfway is 12.
	map->interpolator.DoInterpolations(0.5);
	EXPECT_DOUBLE_EQ(map.sector(1).GetPlaneTexZ(SECTOR_FLOOR), 12) << "the last tic is still smoothed";
	map->interpolator.RestoreInterpolations();
	EXPECT_EQ(map->interpolator.CountInterpolations(), 1);

	// With no mover left, start and end are both 16. That, together with a count of 0, lets the
	// next frame drop the interpolation.
	PlayTic(map); // at rest
	map->interpolator.DoInterpolations(0.5);
	map->interpolator.RestoreInterpolations();
	EXPECT_EQ(map->interpolator.CountInterpolations(), 0) << "gone the first frame at rest";
	EXPECT_EQ(map.sector(1).interpolations[1], nullptr);
	EXPECT_EQ(map.sector(1).GetPlaneTexZ(SECTOR_FLOOR), 16);
}

TEST(Interpolations, TheLevelMeshHearsOfDrawnHeightsOnlyWhileTheyDifferFromTheRealOnes)
{
	// Counts the three notices the test checks; the other overrides are empty because the
	// interface requires them or their calls do not matter here.
	struct FHeights : UpdateLevelMesh
	{
		int floors = 0, ceilings = 0, texz = 0;
		void FloorTextureChanged(Sector *) override {}
		void CeilingTextureChanged(Sector *) override {}
		void PlaneTexZChanged(Sector *) override { texz++; }
		void SectorLightChanged(Sector *) override {}
		void SideTextureChanged(Side *, int) override {}
		void FloorHeightChanged(Sector *) override { floors++; }
		void CeilingHeightChanged(Sector *) override { ceilings++; }
	} heard;
	LoadedMap map(RowMap({{}, {.tag = 1}}));
	// Installed after the map has loaded, so the counts cover only the mover and the frames drawn
	// below.
	LevelMeshUpdates.Install(&heard);
	ASSERT_EQ(ExecuteSpecial(map.get(), Floor_RaiseByValue, nullptr, nullptr, false, 1, 64, 16, 0, 0), 1);
	PlayTic(map);
	EXPECT_EQ(heard.texz, 1) << "the mover's kept move tells of the new anchor height";
	// The drawn floor is at 2 while the real one is at 8, which brings one floor notice and one
	// more for the anchor height.
	map->interpolator.DoInterpolations(0.25);
	EXPECT_EQ(heard.floors, 1);
	EXPECT_EQ(heard.texz, 2);
	map->interpolator.RestoreInterpolations();
	EXPECT_EQ(heard.floors, 1) << "putting the real height back sends no height notice";
	EXPECT_EQ(heard.texz, 3) << "but the anchor height changed back";
	map->interpolator.DoInterpolations(1.0);
	map->interpolator.RestoreInterpolations();
	EXPECT_EQ(heard.floors, 1) << "a whole tic draws the real height";
	EXPECT_EQ(heard.texz, 3);

	// A ceiling lowered by hand between the tic's start and the frame.
	DInterpolation *ceiling = map.sector(0).SetInterpolation(0, false);
	ASSERT_NE(ceiling, nullptr);
	// Called without running the thinkers, so the raised floor's start becomes its present height
	// of 8. Only the ceiling, lowered on the next line, then differs from its start.
	map->interpolator.UpdateInterpolations();
	map.sector(0).ceilingplane.D -= 8;
	map->interpolator.DoInterpolations(0.5);
	EXPECT_EQ(heard.ceilings, 1);
	EXPECT_EQ(heard.floors, 1) << "the floor has not moved since the tic began";
	map->interpolator.RestoreInterpolations();
	// The test took this reference itself, so no mover will give it back.
	ceiling->DelRef();
	LevelMeshUpdates.Install(nullptr);
}

// Asking for a slot already in use returns the same object with one more reference, and DelRef
// returns how many remain. The count here runs 1, 2, 1, then 0 by force.
TEST(Interpolations, TwoHoldersShareOneAndAForcedReleaseEndsIt)
{
	LoadedMap map(RowMap({{}, {}}));
	Sector &sec = map.sector(1);
	DInterpolation *first = sec.SetInterpolation(1, false);
	DInterpolation *second = sec.SetInterpolation(1, false);
	EXPECT_EQ(first, second);
	EXPECT_EQ(first->refcount, 2);
	EXPECT_EQ(sec.SetInterpolation(4, false), nullptr) << "no such slot";
	// A result of 1 also shows that the refused request for slot 4 added no reference.
	EXPECT_EQ(first->DelRef(), 1);
	EXPECT_EQ(map->interpolator.CountInterpolations(), 1) << "the other holder keeps it";
	// An ordinary release down to 0 leaves the interpolation listed until a frame at rest; the
	// forced one unlinks it at once and clears the sector's slot.
	EXPECT_EQ(first->DelRef(true), 0);
	EXPECT_EQ(map->interpolator.CountInterpolations(), 0);
	EXPECT_EQ(sec.interpolations[1], nullptr);
	DInterpolation *fresh = sec.SetInterpolation(1, false);
	EXPECT_NE(fresh, nullptr) << "a destroyed one is replaced";
	EXPECT_EQ(fresh->refcount, 1);
}

TEST(Interpolations, AWallScrollerBlendsItsPartsAndReleasesThemWhenRemoved)
{
	LoadedMap map(RowMap({{}, {}}));
	Side *side = map->lines[0].sidedef[0];
	// Scrolls by 2 in x each tic, so half a tic after the first one shows an offset of 1. Each of
	// the two parts named in the mask gets its own interpolation, hence the count of 2.
	DScroller *scroller = CreateScroller(map.get(), DScroller::sc_side, nullptr, nullptr, side, 0, 2, 0,
	                                     DScroller::scw_top | DScroller::scw_bottom);
	ASSERT_NE(side->textures[SIDE_TOP].interpolation, nullptr);
	EXPECT_EQ(side->textures[SIDE_MID].interpolation, nullptr) << "not a scrolled part";
	EXPECT_EQ(map->interpolator.CountInterpolations(), 2);
	PlayTic(map);
	map->interpolator.DoInterpolations(0.5);
	EXPECT_EQ(side->textures[SIDE_TOP].xOffset, 1);
	EXPECT_EQ(side->textures[SIDE_BOTTOM].xOffset, 1);
	map->interpolator.RestoreInterpolations();
	EXPECT_EQ(side->textures[SIDE_TOP].xOffset, 2);
	scroller->Destroy();
	EXPECT_EQ(side->textures[SIDE_TOP].interpolation->refcount, 0);
	// The scroller is gone, so this tic changes no offset and the frame after it can drop both
	// unheld interpolations.
	PlayTic(map);
	map->interpolator.DoInterpolations(0.5);
	map->interpolator.RestoreInterpolations();
	EXPECT_EQ(map->interpolator.CountInterpolations(), 0);
}

TEST(Interpolations, APlaneTakesItsLinkedPlanesAlong)
{
	LoadedMap map(RowMap({{}, {.tag = 1}, {.tag = 2}}));
	// Linked before the mover starts, since the attached list is checked right after the special,
	// before any tic has run.
	ASSERT_TRUE(map.sector(1).AddSectorLinks(2, false, 1 /* floor follows */));
	ASSERT_EQ(ExecuteSpecial(map.get(), Floor_RaiseByValue, nullptr, nullptr, false, 1, 64, 16, 0, 0), 1);
	auto *plane = static_cast<DSectorPlaneInterpolation *>(map.sector(1).interpolations[1]);
	ASSERT_NE(plane, nullptr);
	ASSERT_EQ(plane->attached.Size(), 1u);
	EXPECT_EQ(plane->attached[0], map.sector(2).interpolations[1]);
	// Only sector 1 has a mover; the second entry is the linked floor of sector 2, pulled in
	// through the first.
	EXPECT_EQ(map->interpolator.CountInterpolations(), 2);
	PlayTic(map);
	map->interpolator.DoInterpolations(0.5);
	EXPECT_DOUBLE_EQ(map.sector(2).GetPlaneTexZ(SECTOR_FLOOR), 4) << "the linked floor glides too";
	map->interpolator.RestoreInterpolations();
	EXPECT_EQ(map.sector(2).GetPlaneTexZ(SECTOR_FLOOR), 8);
}

TEST(Interpolations, TheListAndItsMoverSurviveASave)
{
	// The special runs only in the saved map, so any motion in the loaded one must have come from
	// the save.
	LoadedMap saved(RowMap({{}, {.tag = 1}})), loaded(RowMap({{}, {.tag = 1}}));
	ASSERT_EQ(ExecuteSpecial(saved.get(), Floor_RaiseByValue, nullptr, nullptr, false, 1, 16, 32, 0, 0), 1);
	PlayTic(saved);
	SaveAndLoadThinkers(saved, loaded,
	                    [](FSerializer &arc, FLevelLocals &level)
	                    {
		                    SerializePlanes(arc, level);
		                    level.interpolator.SerializeInterpolationList(arc);
	                    });
	ASSERT_EQ(loaded->interpolator.CountInterpolations(), 1);
	auto *plane = static_cast<DSectorPlaneInterpolation *>(loaded.sector(1).interpolations[1]);
	ASSERT_NE(plane, nullptr);
	// The pointer must lead to the loaded map's own sector, not to the one it was saved from.
	EXPECT_EQ(plane->sector, &loaded.sector(1));
	EXPECT_EQ(plane->refcount, 1);
	EXPECT_EQ(plane->oldheight,
	          saved.sector(1).interpolations[1] != nullptr
	              ? static_cast<DSectorPlaneInterpolation *>(saved.sector(1).interpolations[1])->oldheight
	              : 0);
	// At 2 units a tic the rise of 32 takes 16 tics, one of them before the save. Twenty more
	// cover the remaining 15 and some rest, so the digests also compare how the mover ends.
	for (int tic = 0; tic < 20; tic++)
	{
		PlayTic(saved);
		PlayTic(loaded);
	}
	EXPECT_EQ(Digest(loaded), Digest(saved));
	EXPECT_EQ(loaded->interpolator.CountInterpolations(), saved->interpolator.CountInterpolations());
}

TEST(Interpolations, TheLevelSnapshotKeepsTheListOfAMovingFloor)
{
	LoadedMap saved(RowMap({{}, {.tag = 1}})), loaded(RowMap({{}, {.tag = 1}}));
	ASSERT_EQ(ExecuteSpecial(saved.get(), Floor_RaiseByValue, nullptr, nullptr, false, 1, 16, 32, 0, 0), 1);
	PlayTic(saved);
	// Declared outside the writer's scope because the reader below parses it after the writer is
	// gone.
	std::string text;
	{
		FDoomSerializer arc(saved.get());
		ASSERT_TRUE(arc.OpenWriter(false));
		G_SerializeLevel(arc, saved.get(), false);
		text = arc.GetOutput();
	}
	EXPECT_NE(text.find("\"interpolator\""), std::string::npos);
	{
		FDoomSerializer arc(loaded.get());
		ASSERT_TRUE(arc.OpenReader(text.c_str(), text.size()));
		G_SerializeLevel(arc, loaded.get(), false);
	}
	// The loaded floor's interpolation is the list's, so a drawn frame still moves it smoothly.
	ASSERT_EQ(loaded->interpolator.CountInterpolations(), 1);
	// The list entry and the sector's slot must be one object; a separate copy in the slot would
	// leave the mover and the drawn frames working on different interpolations.
	EXPECT_EQ(loaded->interpolator.Head, loaded.sector(1).interpolations[1]);
	PlayTic(saved);
	PlayTic(loaded);
	saved->interpolator.DoInterpolations(0.5);
	loaded->interpolator.DoInterpolations(0.5);
	EXPECT_EQ(FloorD(loaded, 1), FloorD(saved, 1));
	saved->interpolator.RestoreInterpolations();
	loaded->interpolator.RestoreInterpolations();
	EXPECT_EQ(FloorD(loaded, 1), FloorD(saved, 1));
}

TEST(Interpolations, ACollectionKeepsTheInterpolationsOfEveryLevel)
{
	// Neither map is the game's primary level: their lists are roots all the same, as their
	// thinker lists are.
	LoadedMap first(RowMap({{}, {.tag = 1}})), second(RowMap({{}, {.tag = 1}}));
	for (LoadedMap *map : {&first, &second})
		ASSERT_EQ(ExecuteSpecial(map->get(), Floor_RaiseByValue, nullptr, nullptr, false, 1, 8, 64, 0, 0), 1);
	// Without its mover, this interpolation depends on the level's list to survive the collection,
	// while the second map still has a live mover.
	first->Thinkers.DestroyAllThinkers(false); // the mover goes; its interpolation is still drawn
	GC::FullGC();
	for (LoadedMap *map : {&first, &second})
	{
		DInterpolation *floor = map->sector(1).interpolations[1];
		ASSERT_NE(floor, nullptr);
		EXPECT_FALSE(floor->IsDestroyed());
		EXPECT_EQ((*map)->interpolator.CountInterpolations(), 1);
	}
	// Shows that the second map's mover came through the collection as well: at speed 8 it lifts
	// the floor by 1 in one tic.
	PlayTic(second);
	EXPECT_EQ(second.sector(1).GetPlaneTexZ(SECTOR_FLOOR), 1);
}

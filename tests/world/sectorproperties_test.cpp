// Sector properties: plane and wall light with the fake-contrast shade, the special as a record,
// friction, glow, the sector action chain, flat alignment and texture replacement.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "simulation/records/actor.h"
#include "simulation/records/actorflags.h"
#include "simulation/records/levelmeshservice.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/world/sectorproperties.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/services/textureservice.h"
#include "worldtest_helpers.h"

namespace
{
	// A level with one sector, and a wall of it running along `delta`.
	struct Wall
	{
		// The members point at one another by address, so a Wall has to stay where it was built; a
		// copy would still refer to the first one's level, sector and vertices.
		FLevelLocals Level;
		LevelInfo Info;
		Sector Sec;
		Line Ln;
		Side Sd;
		Vertex V1, V2;

		explicit Wall(DVector2 delta)
		{
			// A Wall is built before any FakeContrast in the tests below, and FakeContrast reads
			// r_fakecontrast at once, so the settings are made ready here.
			maptest::EnsureCVars();
			Level.info = &Info;
			// As MAPINFO keeps them, halved: the classic wall shades of 16.
			Info.vertwallshade = 8;
			// The sign gives the direction of the change: walls along x lose 16 and walls along y
			// gain 16.
			Info.horizwallshade = -8;
			Sec.Level = &Level;
			V2.p = delta;
			Ln.v1 = &V1;
			Ln.v2 = &V2;
			// The direction is derived from the two vertices, so this has to follow the setting of
			// v1, v2 and V2.p.
			Ln.UpdateDeltaAndBox();
			Sd.linedef = &Ln;
			Sd.sector = &Sec;
		}
	};

	// What the level mesh is told: sides with their part, and plane texture changes.
	struct FMeshNotices : UpdateLevelMesh
	{
		// Kept in the order of the calls, so comparing the whole list also checks the order of the
		// notices and that none comes twice.
		std::vector<std::pair<Side *, int>> Sides;
		int Floors = 0, Ceilings = 0;
		void SideTextureChanged(Side *side, int part) override { Sides.emplace_back(side, part); }
		void FloorTextureChanged(Sector *) override { Floors++; }
		void CeilingTextureChanged(Sector *) override { Ceilings++; }
	};

	// Sets the global contrast setting for one scope. The destructor puts the old value back
	// however the scope is left, so no test changes the shading another one sees.
	struct FakeContrast
	{
		int Saved;
		// The old value is read in the initializer list, before the body overwrites it.
		explicit FakeContrast(int value) : Saved(*r_fakecontrast) { *r_fakecontrast = value; }
		~FakeContrast() { *r_fakecontrast = Saved; }
	};
} // namespace

TEST(SectorProperties, PlaneLightIsAbsoluteOrAddedAndClamped)
{
	Sector sec;
	sec.lightlevel = 32760;
	sec.planes[SECTOR_FLOOR].Light = 20;
	// 32760 + 20 is 32780, which is cut to the largest 16-bit value.
	EXPECT_EQ(sec.GetFloorLight(), 32767);
	// Bit 1 makes the plane's light absolute: 300 then stands alone and the sector's 32760 is not
	// added.
	sec.planes[SECTOR_FLOOR].Flags |= 1;
	sec.planes[SECTOR_FLOOR].Light = 300;
	EXPECT_EQ(sec.GetFloorLight(), 300);
	sec.lightlevel = -32768;
	// The sum is -2147516416. Wrapped to 32 bits it would become 2147450880 and be clamped to the
	// wrong end, 32767.
	sec.planes[SECTOR_CEILING].Light = INT32_MIN;
	EXPECT_EQ(sec.GetCeilingLight(), -32768) << "summed in 64 bits";
}

TEST(SectorProperties, FakeContrastSettingIsKeptInRange)
{
	maptest::EnsureCVars();
	// The range is kept by the setting's callback, so callbacks must be on during the test; the
	// state found here is put back at the end.
	const bool enabled = C_CVarCallbacksEnabled();
	if (!enabled) C_RunCVarCallbacks();
	{
		// The inner block ends before callbacks are switched off again, so the write that restores
		// the old value still passes through them.
		FakeContrast saved(1);
		*r_fakecontrast = -5;
		// A value below the range becomes 1 and not the nearest bound, although 0 is a valid
		// setting that switches the shade off.
		EXPECT_EQ(*r_fakecontrast, 1);
		*r_fakecontrast = 7;
		// A value above the range stops at 2, the highest setting.
		EXPECT_EQ(*r_fakecontrast, 2);
	}
	if (!enabled) C_DisableCVarCallbacks();
}

TEST(SectorProperties, WallsAreShadedByDirection)
{
	struct Case
	{
		DVector2 delta;
		int contrast;
		int shade;
	};
	// Setting 0 gives no shade, 1 shades only walls along an axis, and 2 shades by the angle. A
	// diagonal is halfway between -16 and 16, so it gets 0 under either rule.
	const Case cases[] = {
	    {{64, 0}, 1, -16},
	    {{0, 64}, 1, 16},
	    {{64, 64}, 1, 0},
	    {{64, 64}, 2, 0},
	    {{64, 0}, 2, -16},
	    {{0, -64}, 2, 16},
	    {{64, 64}, 0, 0},
	    {{64, 0}, 0, 0},
	    // Between the axes by the angle: 16·atan(1/2)/(π/2)·2 − 16 is −6.6, rounded −7.
	    {{64, 32}, 2, -7},
	    {{64, 32}, 1, 0},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(std::to_string(c.delta.X) + "," + std::to_string(c.delta.Y) + " contrast " +
		             std::to_string(c.contrast));
		Wall wall(c.delta);
		FakeContrast contrast(c.contrast);
		// No case expects 99, so a call that left the shade unwritten would fail even where the
		// shade is 0.
		int shade = 99;
		// With a place to store the shade, the light comes back without it and the caller adds the
		// two; without one, as in the second call, the shade is already added, for example 128 -
		// 16 = 112.
		EXPECT_EQ(wall.Sd.GetLightLevel(false, 128, SIDE_MID, false, &shade), 128);
		EXPECT_EQ(shade, c.shade);
		EXPECT_EQ(wall.Sd.GetLightLevel(false, 128, SIDE_MID), 128 + c.shade);
	}
	// The side's own flag and the level's smooth lighting choose the angle rule too.
	Wall wall({64, 32});
	// The setting is 1, which gives this slanted wall no shade, so the 121 (128 - 7) below can
	// only come from the smooth lighting flags.
	FakeContrast contrast(1);
	wall.Sd.Flags |= WALLF_SMOOTHLIGHTING;
	EXPECT_EQ(wall.Sd.GetLightLevel(false, 128, SIDE_MID), 121);
	// Assigned and not or-ed, so the smooth lighting flag is gone and cannot influence the result.
	wall.Sd.Flags = WALLF_NOFAKECONTRAST;
	EXPECT_EQ(wall.Sd.GetLightLevel(false, 128, SIDE_MID), 128);
	wall.Sd.Flags = 0;
	wall.Level.flags2 |= LEVEL2_SMOOTHLIGHTING;
	EXPECT_EQ(wall.Sd.GetLightLevel(false, 128, SIDE_MID), 121);
}

TEST(SectorProperties, SideLightIsRelativeAbsoluteOrPerPartAndFogHidesIt)
{
	Wall wall({64, 64}); // diagonal: no shade with the axis rule
	FakeContrast contrast(1);
	Side &side = wall.Sd;
	side.Light = 10;
	side.TierLights[SIDE_TOP] = 5;
	side.TierLights[SIDE_BOTTOM] = 40;
	// The side's light and the part's light are both added: 100 + 10 + 5. The middle part has none
	// of its own and gets 110.
	EXPECT_EQ(side.GetLightLevel(false, 100, SIDE_TOP), 115);
	EXPECT_EQ(side.GetLightLevel(false, 100, SIDE_MID), 110);
	// In fog relative side light is left out unless the side asks for it.
	EXPECT_EQ(side.GetLightLevel(true, 100, SIDE_TOP), 100);
	side.Flags = WALLF_LIGHT_FOG;
	EXPECT_EQ(side.GetLightLevel(true, 100, SIDE_TOP), 115);
	side.Flags = WALLF_ABSLIGHTING;
	// The side's 10 replaces the sector's 100, but the top part's 5 is still relative to it: 10 +
	// 5.
	EXPECT_EQ(side.GetLightLevel(false, 100, SIDE_TOP), 15);
	side.Flags = WALLF_ABSLIGHTING_BOTTOM;
	// The flag for one part lets that part's 40 replace everything, the side's own 10 included.
	EXPECT_EQ(side.GetLightLevel(false, 100, SIDE_BOTTOM), 40);
	EXPECT_EQ(side.GetLightLevel(false, 100, SIDE_BOTTOM, true), 100) << "no absolute light asked";
	// A foggy wall is not shaded unless the level forces it.
	Wall axis({0, 64});
	EXPECT_EQ(axis.Sd.GetLightLevel(true, 100, SIDE_MID), 100);
	axis.Level.flags3 |= LEVEL3_FORCEFAKECONTRAST;
	// The same wall along y now gets its shade in fog: 100 + 16.
	EXPECT_EQ(axis.Sd.GetLightLevel(true, 100, SIDE_MID), 116);
}

TEST(SectorProperties, TheSpecialTravelsWithItsDamageAndOnlyItsFlags)
{
	Sector from, to;
	from.special = 115;
	from.damageamount = 20;
	from.damagetype = FName("Slime");
	from.damageinterval = 32;
	from.leakydamage = 5;
	// With every bit set in the source, the record shows exactly which bits the mask lets through.
	from.Flags = 0xFFFFFFFF;
	// These two bits lie outside the mask and belong to the target, so they must outlast both
	// copies below.
	to.Flags = 0x10001;
	SecSpecial spec;
	from.GetSpecial(&spec);
	EXPECT_EQ(spec.Flags, SECTOR_SPECIAL_FLAGS);
	to.SetSpecial(&spec);
	EXPECT_EQ(to.Flags, 0x10001u | SECTOR_SPECIAL_FLAGS);
	EXPECT_EQ(to.special, 115);
	EXPECT_EQ(to.damagetype, FName("Slime"));
	EXPECT_EQ(to.leakydamage, 5);
	Sector plain;
	plain.Flags = 0x8;
	// Copying from a sector without a special clears the old one: the masked flags and the damage
	// go, and the source's 0x8 is not taken over because it is outside the mask.
	to.TransferSpecial(&plain);
	EXPECT_EQ(to.Flags, 0x10001u);
	EXPECT_EQ(to.special, 0);
	EXPECT_EQ(to.damageamount, 0);
}

TEST(SectorProperties, FrictionIsTheSectorsOwnOrTheTerrainsOrTheNormalOne)
{
	Sector sec;
	double move = 0;
	// The normal values are 29/32 and 1/32, which a double holds exactly, so comparing with
	// EXPECT_EQ is sound.
	EXPECT_EQ(sec.GetFriction(SECTOR_FLOOR, &move), 0.90625);
	EXPECT_EQ(move, 0.03125);
	sec.friction = 0.5;
	sec.movefactor = 0.25;
	// The sector's own numbers count only while SECF_FRICTION is set; the move factor pointer may
	// be left out.
	EXPECT_EQ(sec.GetFriction(SECTOR_FLOOR), 0.90625) << "without the flag";
	sec.Flags |= SECF_FRICTION;
	EXPECT_EQ(sec.GetFriction(SECTOR_FLOOR, &move), 0.5);
	EXPECT_EQ(move, 0.25);
}

TEST(SectorProperties, AFloorGlowBrightensTowardsTheFloor)
{
	Sector sec;
	sec.floorplane.SetAtHeight(0, SECTOR_FLOOR);
	sec.planes[SECTOR_FLOOR].GlowColor = 0x00FF00;
	sec.planes[SECTOR_FLOOR].GlowHeight = 64;
	// At the floor the light rises halfway towards full: (128 + 255) / 2, rounded down to 191.
	// Halfway up the glow, half of that gain is left, 159, and from height 64 on there is none.
	EXPECT_EQ(sec.GetFloorGlowLight(128, {0, 0, 0}), 191);
	EXPECT_EQ(sec.GetFloorGlowLight(128, {0, 0, 32}), 159);
	EXPECT_EQ(sec.GetFloorGlowLight(128, {0, 0, 64}), 128);
	EXPECT_EQ(sec.GetFloorGlowLight(128, {0, 0, 500}), 128);
	EXPECT_EQ(sec.GetFloorGlowLight(128, {0, 0, -8}), 191) << "below the floor counts as at it";
	// All bits set switches the glow off, unlike 0, which hands the choice to the texture.
	sec.planes[SECTOR_FLOOR].GlowColor = 0xFFFFFFFF;
	EXPECT_EQ(sec.GetFloorGlowLight(128, {0, 0, 0}), 128);
	sec.planes[SECTOR_FLOOR].GlowColor = 0; // the texture's, and this one has none
	EXPECT_EQ(sec.GetFloorGlowLight(128, {0, 0, 0}), 128);

	// Filled with -1, which no glow yields, so each value checked below must have been written by
	// the call.
	float top[4] = {-1, -1, -1, -1}, bottom[4] = {-1, -1, -1, -1};
	sec.planes[SECTOR_CEILING].GlowColor = 0xFF8000;
	sec.planes[SECTOR_CEILING].GlowHeight = 32;
	sec.planes[SECTOR_FLOOR].GlowColor = 0x0000FF;
	sec.planes[SECTOR_FLOOR].GlowHeight = 0;
	EXPECT_TRUE(sec.GetWallGlow(top, bottom));
	// The first three values are red, green and blue divided by 255, so 0xFF8000 gives 1, 128/255
	// and 0; the fourth is the glow height.
	EXPECT_EQ(top[0], 1.f);
	EXPECT_EQ(top[1], 128 / 255.f);
	EXPECT_EQ(top[2], 0.f);
	EXPECT_EQ(top[3], 32.f);
	EXPECT_EQ(bottom[2], 1.f);
	EXPECT_EQ(bottom[3], 0.f);
	sec.planes[SECTOR_CEILING].GlowColor = 0xFFFFFFFF;
	// The ceiling was the only plane that made the result true. Its height is written as 0 even
	// then, so no old value stays in the array.
	EXPECT_FALSE(sec.GetWallGlow(top, bottom)) << "a floor colour without height does not glow";
	EXPECT_EQ(top[3], 0.f);
}

// A plane of colour 0 takes the glow GLDEFS gave its texture: a picture's own glow as it stands,
// a given colour through the animation frame shown, which must glow too.
TEST(SectorProperties, APlaneWithoutAColourGlowsWithItsTexturesGlow)
{
	// The texture manager is shared by the whole program, so it is emptied before the test and
	// again after it.
	TexMan.DeleteAll();
	// Takes the first number, so none of the glowing textures below gets it.
	TexMan.AddGameTexture(new FGameTexture(nullptr, "-"));
	auto glowing = [](const char *name, int32_t flags, uint32_t color, int16_t height)
	{
		auto *tex = new FGameTexture(nullptr, name);
		tex->Flags = flags;
		tex->GlowColor = color;
		tex->GlowHeight = height;
		return TexMan.AddGameTexture(tex);
	};
	const int fromPicture = glowing("NUKAGE1", GTexf_Glowing | 0x10, 0xFF00FF40, 64);
	const int given = glowing("LAVA1", GTexf_Glowing, 0xFF8000, 32);
	const int dark = glowing("LAVA2", 0, 0, 0);

	Sector sec;
	sec.floorplane.SetAtHeight(0, SECTOR_FLOOR);
	// The plane's own colour is left at its default, so the glow has to come from the texture.
	sec.planes[SECTOR_FLOOR].Texture = FTexHandle(fromPicture);
	EXPECT_EQ(sec.GetFloorGlowLight(128, {0, 0, 32}), 159);
	float top[4], bottom[4];
	EXPECT_TRUE(sec.GetWallGlow(top, bottom));
	EXPECT_EQ(bottom[1], 1.f);
	// The last byte of 0xFF00FF40 is 0x40, that is 64; the top byte is not among the results.
	EXPECT_EQ(bottom[2], 64 / 255.f);
	EXPECT_EQ(bottom[3], 64.f);

	sec.planes[SECTOR_FLOOR].Texture = FTexHandle(given);
	EXPECT_TRUE(sec.GetWallGlow(top, bottom));
	EXPECT_EQ(bottom[0], 1.f);
	EXPECT_EQ(bottom[3], 32.f);
	// Its animation now shows a frame that does not glow.
	TexMan.SetShownTexture(given, dark);
	// The plane still holds the glowing texture's number; the frame now shown decides, for the
	// wall glow and the light alike.
	EXPECT_FALSE(sec.GetWallGlow(top, bottom));
	EXPECT_EQ(sec.GetFloorGlowLight(128, {0, 0, 0}), 128);
	TexMan.DeleteAll();
}

TEST(SectorProperties, ASectorActionChainThatLoopsEnds)
{
	ObjTest::EnsureObjectModel();
	std::vector<AActor *> actors;
	for (int i = 0; i < 3; i++)
	{
		auto *a = static_cast<AActor *>(RUNTIME_CLASS(AActor)->CreateNew());
		a->Release();
		// The actors belong to no level, so the flags keep them out of sector and blockmap lists.
		a->flags |= AF1_NOSECTOR | AF1_NOBLOCKMAP;
		actors.push_back(a);
	}
	Sector sec;
	// The chain starts at the sector and runs on through tracer: 0, 1, 2 and back to 0.
	sec.SecActTarget = actors[0];
	actors[0]->tracer = actors[1];
	actors[1]->tracer = actors[2];
	actors[2]->tracer = actors[0];
	// Plain actors have no action to run: nothing fires, and the loop does not hang.
	EXPECT_FALSE(sec.TriggerSectorActions(nullptr, 1));
	// A destroyed link is cleared where it is met; a destroyed first action empties the chain.
	actors[2]->Destroy();
	// The walk reaches actor 1, finds its link destroyed and sets it to null, which also breaks
	// the loop.
	EXPECT_FALSE(sec.TriggerSectorActions(nullptr, 1));
	EXPECT_EQ(actors[1]->tracer, nullptr);
	actors[0]->Destroy();
	EXPECT_FALSE(sec.TriggerSectorActions(nullptr, 1));
	EXPECT_EQ(sec.SecActTarget, nullptr);
	for (AActor *a : actors)
		delete a;
}

TEST(SectorProperties, AlignFlatTurnsThePlaneAlongTheLine)
{
	worldtest::LoadedMap map(worldtest::RowMap({{}, {}}));
	// Line 0 runs from (128, 128) down to (128, 0): 270 degrees; its back is room 1.
	EXPECT_TRUE(map->AlignFlat(0, 0, SECTOR_FLOOR));
	// The line lies on x = 128, so its distance from the origin becomes the offset.
	EXPECT_EQ(map.sector(0).planes[SECTOR_FLOOR].baseyoffs, 128);
	// The plane turns against the line's angle: -270 degrees is the same as 90.
	EXPECT_DOUBLE_EQ(map.sector(0).planes[SECTOR_FLOOR].baseangle, 90);
	EXPECT_TRUE(map->AlignFlat(0, 1, SECTOR_CEILING));
	EXPECT_EQ(map.sector(1).planes[SECTOR_CEILING].baseyoffs, -128);
	// Seen from the back the line runs at 90 degrees, so the turn is -90 and the offset changes
	// sign with it.
	EXPECT_DOUBLE_EQ(map.sector(1).planes[SECTOR_CEILING].baseangle, -90);
	// A one-sided line has no back, and numbers from scripts may be anything.
	EXPECT_FALSE(map->AlignFlat(1, 1, SECTOR_FLOOR));
	EXPECT_FALSE(map->AlignFlat(-1, 0, SECTOR_FLOOR));
	// One past the last line, the smallest number that is too large.
	EXPECT_FALSE(map->AlignFlat(int(map->lines.Size()), 0, SECTOR_FLOOR));
	EXPECT_FALSE(map->AlignFlat(0, 0, 2));
}

namespace
{
	// Textures by name: walls and flats share the numbers.
	struct NamedTextures : FNullTextureService
	{
		std::map<std::string, int> Ids{{"OLD", 5}, {"NEW", 6}};
		int GetTextureID(const char *name, int) override
		{
			auto it = Ids.find(name);
			// Any other name gives -1, so textures named by the map itself cannot pass for 5 or 6.
			return it != Ids.end() ? it->second : -1;
		}
	};
} // namespace

TEST(SectorProperties, ReplaceTexturesKeepsThePartsItsFlagsName)
{
	struct Case
	{
		int flags;
		bool top, mid, bottom, floor, ceiling;
	};
	// A set bit keeps a part: 1 bottom, 2 middle, 4 top, 8 floor, 16 ceiling. So 4 | 16 leaves the
	// top and the ceiling at 5 and changes the other three to 6.
	const Case cases[] = {
	    {0, true, true, true, true, true},    {7, false, false, false, true, true},
	    {24, true, true, true, false, false}, {31, false, false, false, false, false},
	    {1, true, true, false, true, true},   {4 | 16, false, true, true, true, false},
	};
	NamedTextures textures;
	TextureService.Install(&textures);
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.flags);
		// Replacing changes the map, so each case starts with a new one.
		worldtest::LoadedMap map(worldtest::RowMap({{}, {}}));
		Side &side = map->sides[0];
		Sector &sec = map.sector(0);
		for (int part = 0; part < 3; part++)
			side.SetTexture(part, FTexHandle(5));
		sec.SetTexture(SECTOR_FLOOR, FTexHandle(5));
		sec.SetTexture(SECTOR_CEILING, FTexHandle(5));
		// A texture other than OLD, which must still be 7 after every case.
		map.sector(1).SetTexture(SECTOR_FLOOR, FTexHandle(7));
		FMeshNotices notices;
		// Installed only after the textures are set up, so the counts hold just what
		// ReplaceTextures reports, and removed before the local object goes out of scope.
		LevelMeshUpdates.Install(&notices);
		map->ReplaceTextures("OLD", "NEW", c.flags);
		LevelMeshUpdates.Install(nullptr);
		// Every replaced part, and only those, reaches the level mesh.
		std::vector<std::pair<Side *, int>> parts;
		for (int part : {SIDE_TOP, SIDE_MID, SIDE_BOTTOM})
			if ((part == SIDE_TOP && c.top) || (part == SIDE_MID && c.mid) ||
			    (part == SIDE_BOTTOM && c.bottom))
				parts.emplace_back(&side, part);
		EXPECT_EQ(notices.Sides, parts);
		EXPECT_EQ(notices.Floors, c.floor ? 1 : 0);
		EXPECT_EQ(notices.Ceilings, c.ceiling ? 1 : 0);
		EXPECT_EQ(side.GetTexture(SIDE_TOP).GetIndex(), c.top ? 6 : 5);
		EXPECT_EQ(side.GetTexture(SIDE_MID).GetIndex(), c.mid ? 6 : 5);
		EXPECT_EQ(side.GetTexture(SIDE_BOTTOM).GetIndex(), c.bottom ? 6 : 5);
		EXPECT_EQ(sec.GetTexture(SECTOR_FLOOR).GetIndex(), c.floor ? 6 : 5);
		EXPECT_EQ(sec.GetTexture(SECTOR_CEILING).GetIndex(), c.ceiling ? 6 : 5);
		EXPECT_EQ(map.sector(1).GetTexture(SECTOR_FLOOR).GetIndex(), 7);
		// A null name must be accepted; the call has only to return.
		map->ReplaceTextures(nullptr, "NEW", 0);
	}
	TextureService.Install(nullptr);
}

TEST(SectorProperties, RemoveForceFieldOpensOnlyForceFieldLines)
{
	worldtest::LoadedMap map(worldtest::RowMap({{}, {}, {}}));
	Line &field = map->lines[0], &other = map->lines[1];
	for (Line *line : {&field, &other})
	{
		// Both lines block and carry a middle texture; only the special differs, so it alone
		// decides which one is opened.
		line->special = line == &field ? 33 : 20;
		line->flags |= ML_BLOCKING | ML_BLOCKEVERYTHING;
		for (Side *side : line->sidedef)
			side->SetTexture(SIDE_MID, FTexHandle(9));
	}
	FMeshNotices notices;
	LevelMeshUpdates.Install(&notices);
	map.sector(1).RemoveForceField();
	LevelMeshUpdates.Install(nullptr);
	// The front side is reported before the back, and nothing is reported for the other line.
	const std::vector<std::pair<Side *, int>> middles = {{field.sidedef[0], SIDE_MID},
	                                                     {field.sidedef[1], SIDE_MID}};
	EXPECT_EQ(notices.Sides, middles);
	EXPECT_EQ(field.special, 0);
	EXPECT_EQ(field.flags & (ML_BLOCKING | ML_BLOCKEVERYTHING), 0u);
	EXPECT_TRUE(field.sidedef[0]->GetTexture(SIDE_MID).isNull());
	EXPECT_TRUE(field.sidedef[1]->GetTexture(SIDE_MID).isNull());
	EXPECT_EQ(other.special, 20);
	EXPECT_EQ(other.sidedef[0]->GetTexture(SIDE_MID).GetIndex(), 9);
}

TEST(SectorProperties, AFloorCarriesTheModelsWholeSpecialThroughASave)
{
	const std::vector<worldtest::Room> rooms = {{}, {}, {128, 0, 128, 1, 160}};
	// Both maps come from the same rooms, so the saved sectors and the moving floor find their
	// counterparts when loaded.
	worldtest::LoadedMap map(worldtest::RowMap(rooms)), fresh(worldtest::RowMap(rooms));
	Sector &model = map.sector(0);
	model.special = 115;
	model.damageamount = 20;
	model.damagetype = FName("Slime");
	model.damageinterval = 16;
	model.Flags |= 0x100;
	// Generic_Floor up by 16 at 1 a tic, copying the special of the line's front sector.
	ASSERT_EQ(worldtest::Special(map, 200, 1, 8, 16, 0, 3 | 8), 1);
	// The save falls halfway, with the floor at 8 of 16. The remaining 8 tics run in the loaded
	// map, so the mover must bring the rest of its work along.
	map.Tick(8);
	worldtest::SaveAndLoad(map, fresh);
	fresh.Tick(8);
	const Sector &room = fresh.sector(2);
	EXPECT_EQ(worldtest::FloorZ(room), 16);
	EXPECT_EQ(room.special, 115);
	EXPECT_EQ(room.damageamount, 20);
	EXPECT_EQ(room.damagetype, FName("Slime"));
	EXPECT_EQ(room.damageinterval, 16);
	EXPECT_TRUE(room.Flags & 0x100);
	// The floor has arrived and its mover has removed itself.
	EXPECT_EQ(fresh.Movers(), 0);
}

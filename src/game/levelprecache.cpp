/*
 * Builds one byte of use bits per texture id and a set of actor classes, then hands both to a
 * renderer for precaching. PrecacheLevelTextures drives it: it collects the classes, has
 * BuildLevelPrecacheMap fill the byte map from sectors, sides, skies and name lists, and picks the
 * renderer. Ids from the level and the lists go through MarkPrecacheTextures, which widens each to
 * its animation, switch and door pictures. The byte map must be sized and zeroed before any
 * marking, because its bits also tell which ids are already done.
 */
#include "game/levelprecache.h"

#include "framework/console/cvars.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/textures/animations.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/tmap.h"
#include "game/demo.h"
#include "simulation/gamedata/gamebaseclasses.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/records/actor.h"
#include "simulation/records/dthinker.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/levellocals.h"
#include "presentation/hwrenderer/renderview.h"
#include "presentation/swrenderer/swrenderer.h"

EXTERN_CVAR(Int, vid_rendermode);

namespace
{
	constexpr int StaticInitSpecial = 190;
	// Names in the precache lists: a wall texture, trying the other kinds and overrides too.
	constexpr int PrecacheLookupFlags = 0x27;

	void AddBits(TDynArray<uint8_t> &hits, int id, uint8_t bits)
	{
		// Id 0, negative ids and ids past the map are dropped here, so callers can pass frame
		// numbers unchecked. Nothing is expanded from the picture that gets the bits.
		if (id > 0 && unsigned(id) < hits.Size()) hits[id] |= bits;
	}

	// Every frame of the animations that can show `id`: those starting at it and the ranges
	// running over it.
	void MarkAnimationsOf(TDynArray<uint8_t> &hits, int id, uint8_t bits)
	{
		for (const FTexAnimEntry &anim : TexAnim.Animations)
		{
			const bool starts = anim.Target == id;
			// A range matches from any of its frames: with Target 40 and FrameCount 4, ids 40 to
			// 43 match and 44 does not, and a match marks all four. A list matches only by its
			// Target, since its pictures need not be consecutive.
			const bool inRange = !anim.IsList && id >= anim.Target && id < anim.Target + int(anim.FrameCount);
			if (!starts && !inRange) continue;
			if (anim.IsList)
			{
				for (const FTexAnimStep &step : anim.Timing)
					AddBits(hits, step.Picture, bits);
			}
			else
			{
				for (int i = 0; i < int(anim.FrameCount); i++)
					AddBits(hits, anim.Target + i, bits);
			}
		}
	}

	// `side` must not be null; MarkPrecacheTextures tests both sides before calling.
	void MarkSwitchSide(TDynArray<uint8_t> &hits, const FSwitchSide *side, uint8_t bits)
	{
		for (const FSwitchStep &step : side->Steps)
			AddBits(hits, step.Picture, bits);
	}

	void MarkSides(FLevelLocals *level, TDynArray<uint8_t> &hits)
	{
		// Counts down on an unsigned index: three sides give 2, 1, 0, and an empty array never
		// enters the loop.
		for (unsigned i = level->sides.Size(); i-- > 0;)
		{
			const Side &side = level->sides[i];
			const Line *line = side.linedef;
			// Only the line's first side counts, and only its top and bottom textures get the sky
			// bit as well (1 | 4 = 5); the middle one stays a plain wall.
			const bool skyTransfer = line != nullptr && line->special == StaticInitSpecial &&
			                         line->args[1] == 255 && line->sidedef[0] == &side;
			const uint8_t edgeBits =
			    skyTransfer ? uint8_t(PRECACHE_Wall | PRECACHE_Sky) : uint8_t(PRECACHE_Wall);
			MarkPrecacheTextures(hits, side.GetTexture(SIDE_TOP).GetIndex(), edgeBits);
			MarkPrecacheTextures(hits, side.GetTexture(SIDE_MID).GetIndex(), PRECACHE_Wall);
			MarkPrecacheTextures(hits, side.GetTexture(SIDE_BOTTOM).GetIndex(), edgeBits);
		}
	}

	void MarkNamedTextures(TDynArray<uint8_t> &hits, const TDynArray<FString> &names)
	{
		for (const FString &name : names)
		{
			const int id = TexMan.CheckForTexture(name.GetText(), ETextureUse::Wall, PrecacheLookupFlags);
			if (id > 0) MarkPrecacheTextures(hits, id, PRECACHE_Wall);
		}
	}

	void AddNamedClasses(TMap<PClassInfo *, bool> &classes, const TDynArray<FName> &names)
	{
		for (const FName &name : names)
		{
			// A name that finds no class is skipped. The map serves as a set, so a class both
			// listed and present in the level is kept once.
			if (PClassInfo *cls = FindActorClass(name.GetChars())) classes[cls] = true;
		}
	}
} // namespace

void MarkPrecacheTextures(TDynArray<uint8_t> &hits, int id, uint8_t bits)
{
	// The test is per use: an id holding 1 and asked for 2 goes on to hold 3, and its related
	// pictures are widened again for the new use.
	if (id <= 0 || unsigned(id) >= hits.Size() || (hits[id] & bits) != 0) return;
	hits[id] |= bits;
	MarkAnimationsOf(hits, id, bits);
	if (const FSwitchSide *on = TexAnim.FindSwitch(id))
	{
		MarkSwitchSide(hits, on, bits);
		if (const FSwitchSide *off = on->Partner)
		{
			MarkSwitchSide(hits, off, bits);
			// When both sides are a single picture, that picture may itself start or belong to an
			// animation. MarkAnimationsOf is called directly because AddBits has just set the
			// bits, and MarkPrecacheTextures would return at once.
			if (on->Steps.Size() == 1 && off->Steps.Size() == 1)
			{
				MarkAnimationsOf(hits, on->Steps[0].Picture, bits);
				MarkAnimationsOf(hits, off->Steps[0].Picture, bits);
			}
		}
	}
	if (const FDoorSequence *door = TexAnim.FindAnimatedDoor(id))
	{
		for (int32_t picture : door->Pictures)
			AddBits(hits, picture, bits);
	}
}

void BuildLevelPrecacheMap(FLevelLocals *level, TDynArray<uint8_t> &hits)
{
	const unsigned count = unsigned(TexMan.NumTextures());
	hits.Resize(count);
	// Bytes left from an earlier use of the array would make MarkPrecacheTextures take those ids
	// as done and skip their frames.
	for (unsigned i = 0; i < count; i++)
		hits[i] = 0;
	for (unsigned i = level->sectors.Size(); i-- > 0;)
	{
		const Sector &sector = level->sectors[i];
		for (int plane : {SECTOR_FLOOR, SECTOR_CEILING})
		{
			MarkPrecacheTextures(hits, sector.GetTexture(plane).GetIndex(), PRECACHE_Flat);
			for (const FTexHandle &sky : sector.planes[plane].skytexture)
				MarkPrecacheTextures(hits, sky.GetIndex(), PRECACHE_Wall);
		}
	}
	MarkSides(level, hits);
	if (level->skytexture1.GetIndex() > 0)
		MarkPrecacheTextures(hits, level->skytexture1.GetIndex(), PRECACHE_Sky);
	if (level->skytexture2.GetIndex() > 0)
		MarkPrecacheTextures(hits, level->skytexture2.GetIndex(), PRECACHE_Sky);
	MarkNamedTextures(hits, gameinfo.PrecachedTextures);
	if (level->info != nullptr) MarkNamedTextures(hits, level->info->PrecacheTextures);
}

void PrecacheLevelTextures(FLevelLocals *level)
{
	// A demo's playback precaches only its sounds, its first level too.
	if (demoplayback || G_EnteringDemoLevel() || level == nullptr) return;
	TMap<PClassInfo *, bool> classes;
	TThinkerIterator<AActor> it(level);
	while (AActor *actor = it.Next())
		classes[actor->GetClass()] = true;
	AddNamedClasses(classes, gameinfo.PrecachedClasses);
	if (level->info != nullptr) AddNamedClasses(classes, level->info->PrecacheClasses);

	TDynArray<uint8_t> hits;
	BuildLevelPrecacheMap(level, hits);
	// Without a software renderer, any mode other than 4 precaches nothing.
	if (*vid_rendermode == 4)
		R_PrecacheLevelTextures(hits, classes);
	else if (SWRenderer != nullptr)
		SWRenderer->PrecacheTextures(hits, classes);
}

// The text map's sector blocks: planes, light, colours, damage, friction and the plane styles.
#include "simulation/maploading/internal/udmf.h"

#include "framework/utility/detmath.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/gamedata/terrain.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/textureservice.h"
#include "simulation/maploading/internal/udmfkeys.h"
#include "simulation/records/colorization.h"

using namespace TextMapKeys;

namespace
{
	// The level's MAPINFO flag bits the reader reads and sets.
	constexpr uint32_t LEVELFLAG_NOAUTOSEQUENCES = 0x1000;

	// The parameter is unsigned so that a negative special fails every test: -1 arrives as
	// 4294967295 and is refused. Without that, the open-ended "special <= 4" would let it through.
	bool IsHexenSectorSpecial(unsigned special)
	{
		return special <= 4 || special == 26 || special == 27 || (special >= 40 && special <= 51);
	}

	// The world's move factor for a friction of 0..1: piecewise around the normal 0.90625, and
	// never so small that nothing could move.
	double MoveFactorOfFriction(double f)
	{
		// The upper branch meets the default pair exactly: at 0.90625 it gives (65682 - 59392) *
		// 1024 / 4352 + 568 = 2048, and 2048 / 65536 = 0.03125. More slippery values fall from
		// there, to about 0.0092 at 1. The lower branch starts near 0.0039 just under 0.90625 and
		// turns negative below about 0.856.
		double m = f >= 0.90625 ? ((65682 - 65536 * f) * 1024 / 4352 + 568) / 65536
		                        : ((65536 * f - 56116) * 10 / 128) / 65536;
		// The lower branch drops under 1/2048 from a friction of about 0.8625 downwards, so every
		// stickier floor shares this minimum.
		return m < 1.0 / 2048 ? 1.0 / 2048 : m;
	}

	// A plane's own sky: looked up as a wall texture, as the level's skies are.
	FTexHandle SkyTexture(const char *name)
	{
		constexpr int USE_WALL = 1;
		constexpr int LOOKUP_SKY = 5;
		return FTexHandle(TextureService->CheckForTexture(name, USE_WALL, LOOKUP_SKY));
	}
} // namespace

// A plane's render style word: "translucent" clears the additive flag, `additive` sets it, and
// other words are reported under `key` (or ignored without one).
void TextMapReader::PlaneStyle(SectorPlanePart &plane, const char *word, const char *additive,
                               const char *key)
{
	// An unrecognised word leaves the flag as it was, whether or not it is reported.
	if (strcasecmp(word, "translucent") == 0)
		plane.Flags &= ~uint32_t(PLANEF_ADDITIVE);
	else if (strcasecmp(word, additive) == 0)
		plane.Flags |= PLANEF_ADDITIVE;
	else if (key != nullptr)
		sc.Message("Unknown value \"%s\" for '%s'\n", word, key);
}

// Works in three stages: defaults, then one pass over the keys, then whatever needs several keys
// at once. Keys may come in any order, so anything that combines values is held in locals until
// the block has been read. When a plain key is repeated, the last value stands. Fields without a
// default here, such as damageamount, keep what the sector came in with.
void TextMapReader::ReadSector(Sector *sec, int number)
{
	// The defaults have to be in place before the first key is read, since the flag keys change
	// single bits of them and the height and panning keys write into these fresh planes.
	sec->planes[SECTOR_FLOOR] = SectorPlanePart();
	sec->planes[SECTOR_CEILING] = SectorPlanePart();
	sec->Level = level;
	sec->lightlevel = 160;
	sec->sectornum = number;
	sec->damageinterval = 32;
	sec->seqType = (level->flags & LEVELFLAG_NOAUTOSEQUENCES) ? 0 : -1;
	sec->prevsec = sec->nextsec = -1;
	sec->terrainnum[0] = sec->terrainnum[1] = -1;
	sec->rendererIndex = -1;
	for (auto &c : sec->SpecialColors)
		c = 0xFFFFFFFFu;
	for (auto &c : sec->AdditiveColors)
		c = 0;
	// The level-wide setting is only the starting value; a Dropactors key can switch the bit on or
	// off for this sector.
	sec->Flags = floorDrop ? uint32_t(SECF_FLOORDROP) : 0u;
	sec->ZoneNumber = 0xFFFF;
	sec->gravity = 1.0;
	// Friction and move factor belong together: 0.03125 is what MoveFactorOfFriction returns for
	// 0.90625. Change one default and the other must follow.
	sec->friction = 0.90625;
	sec->movefactor = 0.03125;

	double scrollCeil[2] = {}, scrollFloor[2] = {};
	int scrollCeilType = 0, scrollFloorType = 0;
	double thrust[2] = {};
	int thrustGroup = 0, thrustLocation = 0;
	double friction = 0, movefactor = 0;
	bool frictionGiven = false, movefactorGiven = false;
	double fplane[4] = {}, cplane[4] = {};
	// Bit masks of the equation coefficients seen so far, bit 0 for a up to bit 3 for d.
	int fgiven = 0, cgiven = 0;
	// -1 stands for a colour-map value not given, so a key written as -1 counts as absent.
	int64_t lightcolor = -1, fadecolor = -1, desaturation = -1, fogdensity = -1;
	// Only the pointer is kept while further keys are read, so this relies on string text
	// outliving its token, as it does in the scanner's blocks.
	const char *moreids = "";
	const uint32_t ns = namespaceClass;
	auto in = [ns](uint32_t set) { return (ns & set) != 0; };
	constexpr uint32_t KTV = NS_K | NS_T | NS_V;
	sc.MustGetPunct('{');
	for (;;)
	{
		Key key = ReadKey(false, nullptr);
		if (key.text.empty()) break;
		// Keys in this first switch count in every namespace. Each handled key ends in `continue`,
		// which goes on to the next key of the block; `break` only leaves the switch and passes
		// the key on to the tests below.
		switch (key.hash)
		{
			TMKEY("Id") level->tags.AddSectorTag(number, ExpectInt(key.spelling));
			continue;
			TMKEY("Special")
			{
				// The number is cut to 16 bits before it is translated or checked, so both steps
				// see the value as the sector stores it.
				sec->special = int16_t(ExpectInt(key.spelling));
				// Translation takes precedence over the Hexen filter. A translated map without a
				// translator keeps the special as written, and the filter is not applied to it
				// either.
				if (isTranslated)
				{
					if (level->translator != nullptr)
						sec->special = level->TranslateSectorSpecial(sec->special);
				}
				else if (hexenNamespace && !IsHexenSectorSpecial(unsigned(sec->special)))
				{
					sec->special = 0;
				}
			}
			continue;
			TMKEY("Heightfloor") sec->SetPlaneTexZ(SECTOR_FLOOR, ExpectCoordinate(key.spelling));
			continue;
			TMKEY("Heightceiling") sec->SetPlaneTexZ(SECTOR_CEILING, ExpectCoordinate(key.spelling));
			continue;
			TMKEY("Lightlevel")
			{
				int32_t v = ExpectInt(key.spelling);
				// Out-of-range light is clamped instead of wrapped: 40000 becomes 32767, where a
				// bare cast would make it -25536.
				sec->lightlevel = int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
			}
			continue;
			TMKEY("Texturefloor")
			loader->SetSectorTexture(sec, number, SECTOR_FLOOR, ExpectString(key.spelling), missingTextures,
			                         false);
			continue;
			TMKEY("Textureceiling")
			loader->SetSectorTexture(sec, number, SECTOR_CEILING, ExpectString(key.spelling), missingTextures,
			                         false);
			continue;
		default:
			break;
		}
		// In the remaining namespaces every other key is dropped here without a message, and it
		// does not reach UnknownElementKey either.
		if (!in(KTV)) continue;
		auto &fl = sec->planes[SECTOR_FLOOR];
		auto &cl = sec->planes[SECTOR_CEILING];
		switch (key.hash)
		{
			TMKEY("Xpanningfloor") fl.xoffs = ExpectFloat(key.spelling);
			continue;
			TMKEY("Ypanningfloor") fl.yoffs = ExpectFloat(key.spelling);
			continue;
			TMKEY("Xpanningceiling") cl.xoffs = ExpectFloat(key.spelling);
			continue;
			TMKEY("Ypanningceiling") cl.yoffs = ExpectFloat(key.spelling);
			continue;
			TMKEY("Xscalefloor") fl.xscale = ExpectFloat(key.spelling);
			continue;
			TMKEY("Yscalefloor") fl.yscale = ExpectFloat(key.spelling);
			continue;
			TMKEY("Xscaleceiling") cl.xscale = ExpectFloat(key.spelling);
			continue;
			TMKEY("Yscaleceiling") cl.yscale = ExpectFloat(key.spelling);
			continue;
			TMKEY("Rotationfloor") fl.angle = ExpectAngle(key.spelling);
			continue;
			TMKEY("Rotationceiling") cl.angle = ExpectAngle(key.spelling);
			continue;
			TMKEY("Lightfloor") fl.Light = ExpectInt(key.spelling);
			continue;
			TMKEY("Lightceiling") cl.Light = ExpectInt(key.spelling);
			continue;
			TMKEY("Lightfloorabsolute") SetBit(fl.Flags, PLANEF_ABSLIGHTING, ExpectBool(key.spelling));
			continue;
			TMKEY("Lightceilingabsolute") SetBit(cl.Flags, PLANEF_ABSLIGHTING, ExpectBool(key.spelling));
			continue;
			TMKEY("Alphafloor") fl.alpha = ExpectFloat(key.spelling);
			continue;
			TMKEY("Alphaceiling") cl.alpha = ExpectFloat(key.spelling);
			continue;
			TMKEY("Renderstylefloor") PlaneStyle(fl, ExpectString(key.spelling), "add", "renderstylefloor");
			continue;
			TMKEY("Renderstyleceiling")
			PlaneStyle(cl, ExpectString(key.spelling), "add", "renderstyleceiling");
			continue;
// SetBit gets the key's boolean, so writing false clears the bit as well as true setting it.
#define PFLAG(spell, plane, bit)                                                                             \
	TMKEY(spell) SetBit(plane.Flags, bit, ExpectBool(key.spelling));                                         \
	continue
			PFLAG("portal_floor_blocksound", fl, PLANEF_BLOCKSOUND);
			PFLAG("portal_ceil_blocksound", cl, PLANEF_BLOCKSOUND);
			PFLAG("portal_floor_disabled", fl, PLANEF_DISABLED);
			PFLAG("portal_ceil_disabled", cl, PLANEF_DISABLED);
			PFLAG("portal_floor_nopass", fl, PLANEF_NOPASS);
			PFLAG("portal_ceil_nopass", cl, PLANEF_NOPASS);
			PFLAG("portal_floor_norender", fl, PLANEF_NORENDER);
			PFLAG("portal_ceil_norender", cl, PLANEF_NORENDER);
#undef PFLAG
			// The overlay keys spell the additive style "additive" where the render style keys use
			// "add". With no key name passed, an unknown word is ignored silently.
			TMKEY("portal_floor_overlaytype") PlaneStyle(fl, ExpectString(key.spelling), "additive", nullptr);
			continue;
			TMKEY("portal_ceil_overlaytype") PlaneStyle(cl, ExpectString(key.spelling), "additive", nullptr);
			continue;
			TMKEY("floorglowcolor") fl.GlowColor = uint32_t(ExpectInt(key.spelling));
			continue;
			TMKEY("ceilingglowcolor") cl.GlowColor = uint32_t(ExpectInt(key.spelling));
			continue;
			TMKEY("floorglowheight") fl.GlowHeight = float(ExpectFloat(key.spelling));
			continue;
			TMKEY("ceilingglowheight") cl.GlowHeight = float(ExpectFloat(key.spelling));
			continue;
			TMKEY("colorization_floor") fl.Colorization = FindColorization(FName(ExpectString(key.spelling)));
			continue;
			TMKEY("colorization_ceiling")
			cl.Colorization = FindColorization(FName(ExpectString(key.spelling)));
			continue;
			TMKEY("skyfloor") fl.skytexture[0] = SkyTexture(ExpectString(key.spelling));
			continue;
			TMKEY("skyfloor2") fl.skytexture[1] = SkyTexture(ExpectString(key.spelling));
			continue;
			TMKEY("skyceiling") cl.skytexture[0] = SkyTexture(ExpectString(key.spelling));
			continue;
			TMKEY("skyceiling2") cl.skytexture[1] = SkyTexture(ExpectString(key.spelling));
			continue;
			// The namespace test guards only the assignment. Under NS_V the key is still
			// recognised and skipped, so it is not treated as an unknown key.
			TMKEY("lm_sampledist_floor")
			if (in(NS_K | NS_T)) fl.LightmapSampleDistance = uint16_t(ExpectInt(key.spelling));
			continue;
			TMKEY("lm_sampledist_ceiling")
			if (in(NS_K | NS_T)) cl.LightmapSampleDistance = uint16_t(ExpectInt(key.spelling));
			continue;
// The top byte is forced to 0xFF, so 0x102030 is stored as 0xFF102030. For AdditiveColors this
// means that a written 0 becomes 0xFF000000 and differs from the default of 0.
#define COLOR(spell, array, n)                                                                               \
	TMKEY(spell) sec->array[n] = uint32_t(ExpectInt(key.spelling)) | 0xFF000000u;                            \
	continue
			COLOR("Color_Floor", SpecialColors, 0);
			COLOR("Color_Ceiling", SpecialColors, 1);
			COLOR("Color_Walltop", SpecialColors, 2);
			COLOR("Color_Wallbottom", SpecialColors, 3);
			COLOR("Color_Sprites", SpecialColors, 4);
			COLOR("ColorAdd_Floor", AdditiveColors, 0);
			COLOR("ColorAdd_Ceiling", AdditiveColors, 1);
			COLOR("ColorAdd_Walls", AdditiveColors, 2);
			// Sprites use index 4 in both arrays. The walls have a single additive colour at index
			// 2, so index 3 has no key and stays 0.
			COLOR("ColorAdd_Sprites", AdditiveColors, 4);
#undef COLOR
			TMKEY("Lightcolor") lightcolor = ExpectInt(key.spelling);
			continue;
			TMKEY("Fadecolor") fadecolor = ExpectInt(key.spelling);
			continue;
			TMKEY("Desaturation")
			{
				// Scales 0..1 to 0..255 and truncates: 0.5 gives 127.5 and so 127. The tiny addend
				// rescues products that rounding left just short of a whole number, so 50.99999999
				// still becomes 51.
				double v = ExpectFloat(key.spelling) * 255 + 1.1920928955078125e-7;
				// Limiting the value first keeps the conversion to an integer defined for huge
				// inputs; the final clamp to 0..255 comes after the loop.
				desaturation = v >= 1e9 ? int64_t(1e9) : v <= -1e9 ? int64_t(-1e9) : int64_t(v);
			}
			continue;
			TMKEY("fogdensity") fogdensity = ExpectInt(key.spelling);
			continue;
			TMKEY("colormap") sec->colormap = TextureService->FindColormapByName(ExpectString(key.spelling));
			continue;
#define SFLAG(spell, field, bit)                                                                             \
	TMKEY(spell) SetBit(sec->field, bit, ExpectBool(key.spelling));                                          \
	continue
			SFLAG("Silent", Flags, SECF_SILENT);
			SFLAG("Nofallingdamage", Flags, SECF_NOFALLINGDAMAGE);
			SFLAG("Dropactors", Flags, SECF_FLOORDROP);
			SFLAG("NoRespawn", Flags, SECF_NORESPAWN);
			SFLAG("Noattack", Flags, SECF_NOATTACK);
			SFLAG("damageterraineffect", Flags, SECF_DAMAGETERRAINEFFECT);
			SFLAG("damagehazard", Flags, SECF_HAZARD);
#undef SFLAG
			// Unlike the flags above, this key can only switch the bit on; false leaves it
			// unchanged.
			TMKEY("lm_dynamic") if (ExpectBool(key.spelling)) sec->Flags |= SECF_LMDYNAMIC;
			continue;
#define MFLAG(spell, bit)                                                                                    \
	TMKEY(spell)                                                                                             \
	sec->MoreFlags = uint16_t(ExpectBool(key.spelling) ? sec->MoreFlags | bit : sec->MoreFlags & ~bit);      \
	continue
			MFLAG("NoSkyWalls", SECMF_NOSKYWALLS);
			MFLAG("Waterzone", SECMF_UNDERWATER);
			MFLAG("hidden", SECMF_HIDDEN);
#undef MFLAG
			TMKEY("Gravity") sec->gravity = ExpectFloat(key.spelling);
			continue;
			TMKEY("SoundSequence")
			{
				sec->SeqName = FName(ExpectString(key.spelling));
				// A named sequence replaces the 0 that a level with LEVELFLAG_NOAUTOSEQUENCES put
				// here as the default.
				sec->seqType = -1;
			}
			continue;
			TMKEY("damageamount") sec->damageamount = ExpectInt(key.spelling);
			continue;
			TMKEY("damagetype") sec->damagetype = FName(ExpectString(key.spelling));
			continue;
			TMKEY("damageinterval")
			{
				int16_t v = int16_t(ExpectInt(key.spelling));
				// Zero and negative intervals become 1. A sector without damage still ends up with
				// 0, because the step after the loop overrides this.
				sec->damageinterval = v < 1 ? int16_t(1) : v;
			}
			continue;
			TMKEY("leakiness") sec->leakydamage = int16_t(ExpectInt(key.spelling));
			continue;
			TMKEY("floorterrain")
			sec->terrainnum[SECTOR_FLOOR] = FindTerrain(FName(ExpectString(key.spelling)));
			continue;
			TMKEY("ceilingterrain")
			sec->terrainnum[SECTOR_CEILING] = FindTerrain(FName(ExpectString(key.spelling)));
			continue;
			TMKEY("floor_reflect") sec->reflect[SECTOR_FLOOR] = float(ExpectFloat(key.spelling));
			continue;
			TMKEY("ceiling_reflect") sec->reflect[SECTOR_CEILING] = float(ExpectFloat(key.spelling));
			continue;
			TMKEY("HealthFloor") sec->healthfloor = ExpectInt(key.spelling);
			continue;
			TMKEY("HealthCeiling") sec->healthceiling = ExpectInt(key.spelling);
			continue;
			TMKEY("Health3D") sec->health3d = ExpectInt(key.spelling);
			continue;
			TMKEY("HealthFloorGroup") sec->healthfloorgroup = ExpectInt(key.spelling);
			continue;
			TMKEY("HealthCeilingGroup") sec->healthceilinggroup = ExpectInt(key.spelling);
			continue;
			TMKEY("Health3DGroup") sec->health3dgroup = ExpectInt(key.spelling);
			continue;
			TMKEY("MoreIds") moreids = ExpectString(key.spelling);
			continue;
			// These keys and xscrollceiling and its siblings fill the same locals in different
			// units: scroll_ceil_x = 32 equals xscrollceiling = 10. If a block has both spellings,
			// the later one wins.
			TMKEY("scroll_ceil_x") scrollCeil[0] = ExpectFloat(key.spelling) * 0.3125;
			continue;
			TMKEY("scroll_ceil_y") scrollCeil[1] = ExpectFloat(key.spelling) * 0.3125;
			continue;
			TMKEY("scroll_floor_x") scrollFloor[0] = ExpectFloat(key.spelling) * 0.3125;
			continue;
			TMKEY("scroll_floor_y") scrollFloor[1] = ExpectFloat(key.spelling) * 0.3125;
			continue;
			TMKEY("scroll_ceil_type")
			scrollCeilType = strcasecmp(ExpectString(key.spelling), "physical") == 0 ? 0xE : 0;
			continue;
			TMKEY("scroll_floor_type")
			scrollFloorType = strcasecmp(ExpectString(key.spelling), "physical") == 0 ? 0xE : 0;
			continue;
			TMKEY("xscrollceiling") scrollCeil[0] = ExpectFloat(key.spelling);
			continue;
			TMKEY("yscrollceiling") scrollCeil[1] = ExpectFloat(key.spelling);
			continue;
			TMKEY("xscrollfloor") scrollFloor[0] = ExpectFloat(key.spelling);
			continue;
			TMKEY("yscrollfloor") scrollFloor[1] = ExpectFloat(key.spelling);
			continue;
			TMKEY("scrollceilingmode") scrollCeilType = ExpectInt(key.spelling);
			continue;
			TMKEY("scrollfloormode") scrollFloorType = ExpectInt(key.spelling);
			continue;
			TMKEY("xthrust") thrust[0] = ExpectFloat(key.spelling);
			continue;
			TMKEY("ythrust") thrust[1] = ExpectFloat(key.spelling);
			continue;
			TMKEY("thrustgroup") thrustGroup = ExpectInt(key.spelling);
			continue;
			TMKEY("thrustlocation") thrustLocation = ExpectInt(key.spelling);
			continue;
			TMKEY("frictionfactor")
			{
				friction = ExpectFloat(key.spelling);
				// A separate flag is needed because 0 is a valid friction and cannot also stand
				// for "not written".
				frictionGiven = true;
			}
			continue;
			TMKEY("movefactor")
			{
				movefactor = ExpectFloat(key.spelling);
				movefactorGiven = true;
			}
			continue;
// Stores one coefficient and marks it as seen. All four together give 1 + 2 + 4 + 8 = 15, the
// value setPlane asks for; a coefficient written as 0 still counts as given.
#define PLANE(spell, array, given, n)                                                                        \
	TMKEY(spell)                                                                                             \
	{                                                                                                        \
		array[n] = ExpectFloat(key.spelling);                                                                \
		given |= 1 << n;                                                                                     \
	}                                                                                                        \
	continue
			PLANE("floorplane_a", fplane, fgiven, 0);
			PLANE("floorplane_b", fplane, fgiven, 1);
			PLANE("floorplane_c", fplane, fgiven, 2);
			PLANE("floorplane_d", fplane, fgiven, 3);
			PLANE("ceilingplane_a", cplane, cgiven, 0);
			PLANE("ceilingplane_b", cplane, cgiven, 1);
			PLANE("ceilingplane_c", cplane, cgiven, 2);
			PLANE("ceilingplane_d", cplane, cgiven, 3);
#undef PLANE
		default:
			break;
		}
		// Only keys that neither switch consumed arrive here.
		UnknownElementKey(key, "sector", USERKEYS_SECTORS, number);
	}

	AddMoreIds(moreids, USERKEYS_SECTORS, number);
	// Without a damage amount the other damage settings mean nothing, so they are wiped even if
	// the block set them: damageinterval = 16 alone ends as 0. This has to wait for the loop's
	// end, as damageamount may be the last key.
	if (sec->damageamount == 0)
	{
		sec->Flags &= ~uint32_t(SECF_DAMAGEFLAGS);
		sec->damagetype = NAME_None;
		sec->damageinterval = 0;
	}
	// The type decides, not the speed: speeds without a type are dropped, while a type with zero
	// speeds still makes a request. The first field tells ceiling (1) from floor (0).
	if (scrollCeilType != 0)
		sectorScrollRequests.Push({1, number, scrollCeil[0], scrollCeil[1], scrollCeilType});
	if (scrollFloorType != 0)
		sectorScrollRequests.Push({0, number, scrollFloor[0], scrollFloor[1], scrollFloorType});
	// Here the vector decides: a group or location without any thrust makes no request.
	if (thrust[0] != 0 || thrust[1] != 0)
		thrustRequests.Push({thrustLocation, number, thrust[0], thrust[1], thrustGroup});

	// A plane given by its equation keeps d as written; a degenerate (zero) normal or one lying
	// in the map plane cannot give a height, so such a plane stays flat at its texture height.
	auto setPlane = [&](Secplane &plane, const double *abcd, int given, int ceiling, const char *which)
	{
		// An equation with fewer than four coefficients is ignored without a message, and the
		// plane is laid flat.
		if (given == 15)
		{
			double len = det_sqrt(abcd[0] * abcd[0] + abcd[1] * abcd[1] + abcd[2] * abcd[2]);
			// A zero normal gives s = 0 instead of a division by zero; the test below then fails
			// and the plane goes flat.
			double s = len != 0 ? 1 / len : 0;
			if (abcd[2] * s != 0)
			{
				// The normal is scaled to unit length: (3, 0, 4) has length 5 and becomes (0.6, 0,
				// 0.8). negiC caches -1 / c of the scaled normal, here -1.25, and must change
				// whenever the normal does.
				plane.normal = {abcd[0] * s, abcd[1] * s, abcd[2] * s};
				plane.D = abcd[3];
				plane.negiC = -1 / (abcd[2] * s);
				return;
			}
			Printf("Sector %d has a vertical %s plane; it is left flat.\n", number, which);
		}
		// Uses the height from the Heightfloor or Heightceiling key, which is why the planes are
		// set only after the loop.
		plane.SetAtHeight(sec->GetPlaneTexZ(ceiling), ceiling);
	};
	setPlane(sec->floorplane, fplane, fgiven, SECTOR_FLOOR, "floor");
	setPlane(sec->ceilingplane, cplane, cgiven, SECTOR_CEILING, "ceiling");
	sec->Colormap.LightColor = lightcolor != -1 ? uint32_t(lightcolor) & 0xFFFFFFu : 0xFFFFFFu;
	if (fadecolor != -1)
	{
		sec->Colormap.FadeColor = uint32_t(fadecolor) & 0xFFFFFFu;
	}
	else
	{
		// Outdoor sectors fade to the map's outside fog, the rest to the level's fade colour.
		const LevelInfo *info = level->info;
		// 0xFF000000 marks "no outside fog", so a level without info takes the same path as one
		// that sets none.
		const uint32_t outsidefog = info != nullptr ? info->outsidefog : 0xFF000000u;
		// Needs the final ceiling texture and special, so it cannot run during the loop. Only the
		// special's low byte counts: 343 (256 + 87) is outdoors too.
		const bool outdoors = sec->GetTexture(SECTOR_CEILING).GetIndex() == TextureService->SkyFlat() ||
		                      (sec->special & 0xff) == 87;
		sec->Colormap.FadeColor =
		    (outsidefog != 0xFF000000u && outdoors ? outsidefog : level->fadeto) & 0xFFFFFFu;
	}
	// One given value is enough to write both fields, and those left at -1 are clamped to 0. With
	// none given, the colormap's own values stay.
	if (lightcolor != -1 || fadecolor != -1 || desaturation != -1 || fogdensity != -1)
	{
		sec->Colormap.Desaturation = uint8_t(desaturation < 0 ? 0 : desaturation > 255 ? 255 : desaturation);
		// Clamped first, then halved: 300 is stored as 150, and anything from 512 up as 256.
		int64_t fog = fogdensity < 0 ? 0 : fogdensity > 512 ? 512 : fogdensity;
		sec->Colormap.FogDensity = uint16_t(fog >> 1);
	}
	if (frictionGiven)
	{
		double f = friction < 0 ? 0 : friction > 1 ? 1 : friction;
		sec->friction = f;
		sec->movefactor = MoveFactorOfFriction(f);
		sec->Flags |= SECF_FRICTION;
	}
	// Comes after the friction step so that an explicit movefactor replaces the derived one. It
	// has the same lower limit of 1/2048.
	if (movefactorGiven) sec->movefactor = movefactor > 1.0 / 2048 ? movefactor : 1.0 / 2048;
}

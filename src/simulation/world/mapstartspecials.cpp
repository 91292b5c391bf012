// The map-start pass over sector and line specials, and the map-start service that level
// set-up calls.

#include "simulation/world/mapstartspecials.h"

#include <cmath>

#include "framework/console/cvars.h"
#include "simulation/records/actor.h"
#include "simulation/records/compatflags.h"
#include "simulation/world/doors.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/levelscriptservice.h"
#include "simulation/world/lighteffects.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/world/lightning.h"
#include "simulation/world/lineactivation.h"
#include "simulation/records/linespecialnames.h"
#include "simulation/maploading/maploader.h"
#include "simulation/world/midtextures.h"
#include "simulation/maploading/mapstartservice.h"
#include "simulation/world/playsimservice.h"
#include "simulation/world/portalspawn.h"
#include "simulation/maploading/renderinfo.h"
#include "framework/utility/printf.h"
#include "simulation/world/pushers.h"
#include "simulation/world/scrollers.h"
#include "simulation/world/thingiterator.h"

namespace
{
	// Bits of the 32-bit sector special.
	constexpr int SPECIAL_DAMAGE_MASK = 0x300;
	// These bits lie above the low byte, which holds the numbered special. InitSectorSpecial reads
	// them first and then masks them off.
	constexpr int SPECIAL_SECRET = 0x400;
	constexpr int SPECIAL_FRICTION = 0x800;
	constexpr int SPECIAL_PUSH = 0x1000;
	constexpr int SPECIAL_DEATH = 0x8000;
	constexpr int SPECIAL_KILLMONSTERS = 0x10000;

	enum EDamageKind
	{
		DAMAGE_None,
		DAMAGE_Fire,
		DAMAGE_Slime,
		DAMAGE_InstantDeath
	};

	enum ELineSpecial
	{
		Transfer_WallLight = 16,
		Sector_Attach3dMidtex = 48,
		Sector_SetLink = 51,
		Sector_SetPortal = 57,
		Plat_DownWaitUpStay = 62,
		Plat_UpWaitDownStay = 64,
		Plat_UpNearestWaitDownStay = 172,
		Static_Init = 190,
		Generic_Lift = 203,
		Plat_DownWaitUpStayLip = 206,
		Transfer_Heights = 209,
		Transfer_FloorLight = 210,
		Transfer_CeilingLight = 211,
		Sector_SetWind = 218,
		Sector_SetFriction = 219,
		Sector_SetCurrent = 220,
		PointPush_SetForce = 227,
		Line_SetPortal = 156,
		Line_QuickPortal = 301,
	};

	FName DamageName(int kind)
	{
		switch (kind)
		{
		case DAMAGE_Fire:
			return NAME_Fire;
		case DAMAGE_Slime:
			return NAME_Slime;
		case DAMAGE_InstantDeath:
			return NAME_InstantDeath;
		default:
			return NAME_None;
		}
	}

	template <class Visit> void ForEachTaggedSector(FLevelLocals *level, int tag, Visit &&visit)
	{
		FSectorTagIterator it(level->tags, tag);
		for (int secnum; (secnum = it.Next()) >= 0;)
			visit(&level->sectors[secnum]);
	}

	// Several map-start specials take the length of their line as an amount.
	double LineLength(const Line &line)
	{
		return std::sqrt(line.delta.X * line.delta.X + line.delta.Y * line.delta.Y);
	}

	// Drops the fraction and stops at INT32_MAX, since converting a double too large for int is
	// undefined.
	int TruncatedLength(const Line &line)
	{
		const double length = LineLength(line);
		return length < 2147483647.0 ? int(length) : INT32_MAX;
	}

	class FWorldMapStartService : public FMapStartService
	{
	public:
		void SpawnSpecials(FLevelLocals *level) override
		{
			// The portals, height sectors and sector links come into being in this call; the rest
			// of the method redoes work that depends on them.
			FMapStartSpecials(level).SpawnSpecials();
			// The render information and the polyobjects came with the load; what reads the
			// portals among them runs again now that the portals exist.
			validcount++;
			MarkPortalAreas(level);
			// Transfer_Heights gave sectors their height-transfer sectors only now; the
			// vertices' sector lists take them in (the level set-up checks the see-through
			// doors after this).
			MapLoader loader(level);
			loader.InitVertexSectors();
			// The polyobjects were spawned before their lines' portals existed.
			loader.MarkPolyobjectPortals();
			// Comes after the portal marking above, so the coverage is built with the portals in
			// place.
			level->BuildPortalCoverage();
			level->FinalizePortals();
		}
		// Passes no control sector and no acceleration, so scrollers made through the service run
		// at a constant speed.
		void CreateScroller(FLevelLocals *level, int type, Sector *sector, Side *side, double dx, double dy,
		                    int parts, int affect) override
		{
			::CreateScroller(level, type, nullptr, sector, side, 0, dx, dy, parts, affect);
		}
		void CreateThruster(FLevelLocals *level, Sector *sector, int group, int location, double x,
		                    double y) override
		{
			::CreateThruster(level, sector, group, location, x, y);
		}
	};
	// A static object, because the installed pointer has to stay valid as long as the service is
	// in use.
	FWorldMapStartService WorldMapStartService;
} // namespace

EXTERN_CVAR(Bool, forcewater);

void World_InstallMapStartService()
{
	MapStartService.Install(&WorldMapStartService);
}

// The order matters. Sector specials go first and use up their number. SpawnScrollers then walks
// the lines and puts back the specials it doesn't know, so the friction, pusher and line passes
// can find theirs. SpawnLineSpecials follows, and its Static_Init cases overwrite gravity, damage
// and sky that the sector pass may have set. The open scripts start last, when the level has its
// effects.
void FMapStartSpecials::SpawnSpecials()
{
	FPortalSetup(Level).SetupStackPortals();
	for (Sector &sector : Level->sectors)
		if (sector.special != 0) InitSectorSpecial(&sector);
	MapLoader(Level).SetEDFSectors();
	SpawnScrollers();
	SpawnFriction();
	SpawnPushers();
	FPortalSetup(Level).SpawnSkyboxPortals();
	SpawnLineSpecials();
	if (Level->flags & LEVEL_STARTLIGHTNING) StartLevelLightning(Level);
	LevelScriptService->StartTypedScripts(Level, LevelScript_Open, nullptr, false, 0, false);
}

// The first damage set wins. InitSectorSpecial handles the high bits before the low byte, so a
// special of 0x100 + 69 gets 5 fire damage from the bits, and the 10 slime damage of 69 is refused
// here.
void FMapStartSpecials::SetDamage(Sector *sector, int amount, int type, int interval, int leak,
                                  uint32_t flags)
{
	// A damage set by the map's own keys, or an exit sector, keeps what it has.
	if (sector->damageamount != 0 || (sector->Flags & (SECF_EXIT1 | SECF_EXIT2))) return;
	// The old damage flags are cleared as a group first, so none of them lingers beside the new
	// ones.
	sector->Flags = (sector->Flags & ~SECF_DAMAGEFLAGS) | flags;
	sector->damageamount = amount;
	sector->damagetype = DamageName(type);
	sector->damageinterval = int16_t(interval);
	sector->leakydamage = int16_t(leak);
}

// Splits the special into its flag bits and its low byte. The bits are turned into sector flags
// and damage, then the low byte picks lights, damage, a door, friction, sky or a scroller. Most
// numbers are zeroed once applied, while those that reach the default case or 84 stay on the
// sector.
void FMapStartSpecials::InitSectorSpecial(Sector *sector)
{
	const int special = sector->special;
	if (special & SPECIAL_SECRET)
	{
		sector->Flags |= SECF_SECRET | SECF_WASSECRET;
		// Counted once per sector here, so running the pass twice would count the secrets twice.
		Level->total_secrets++;
	}
	if (special & SPECIAL_FRICTION) sector->Flags |= SECF_FRICTION;
	if (special & SPECIAL_PUSH) sector->Flags |= SECF_PUSH;

	bool death = (special & SPECIAL_DEATH) != 0;
	// In Doom-type maps this compatibility flag turns off both the death bit and the kill-monsters
	// bit. With death off, the damage bits below take their ordinary meaning.
	if (Level->maptype == MAPTYPE_DOOM && (Level->compatflags2 & COMPATF2_NOMBF21))
		death = false;
	else if (special & SPECIAL_KILLMONSTERS)
		sector->Flags |= SECF_KILLMONSTERS;

	// Shifts bits 8 and 9 down to 0 to 3. A special of 0x8300 has the death bit and value 3, so it
	// becomes the second kind of exit sector, while 0x300 alone gives 20 slime damage.
	switch ((special & SPECIAL_DAMAGE_MASK) >> 8)
	{
	case 0:
		if (death) SetDamage(sector, 999999, DAMAGE_InstantDeath, 1, 0, 0);
		break;
	case 1:
		if (death)
			SetDamage(sector, 1000000, DAMAGE_InstantDeath, 1, 256, 0);
		else
			SetDamage(sector, 5, DAMAGE_Fire, 32, 0, 0);
		break;
	// With the death bit, values 2 and 3 mark an exit and set no damage. SetDamage refuses exit
	// sectors, so the low byte can't add damage afterwards either.
	case 2:
		if (death)
			sector->Flags |= SECF_EXIT1;
		else
			SetDamage(sector, 10, DAMAGE_Slime, 32, 0, 0);
		break;
	case 3:
		if (death)
			sector->Flags |= SECF_EXIT2;
		else
			SetDamage(sector, 20, DAMAGE_Slime, 32, 5, 0);
		break;
	}

	// Must happen before the lights and the switch below, which compare plain numbers. 0x441 is a
	// secret sector with special 65, and it would match no case with the secret bit still on.
	sector->special &= 0xff;
	// Has to run before the switch, because many cases there zero the special that picks the
	// light. 68 and 104, for instance, give both a strobe and damage.
	SpawnSectorLights(sector);

	auto cleared = [&] { sector->special = 0; };
	switch (sector->special)
	{
	case 68:
	case 80:
		SetDamage(sector, 20, DAMAGE_Slime, 32, 5, 0);
		cleared();
		break;
	case 69:
		SetDamage(sector, 10, DAMAGE_Slime, 32, 0, 0);
		cleared();
		break;
	case 71:
	case 104:
		SetDamage(sector, 5, DAMAGE_Slime, 32, 0, 0);
		cleared();
		break;
	case 74:
	case 78:
	{
		// Read into a constant now, since cleared() zeroes the special. 74 makes a door that
		// closes after a count of 1050, and 78 one that raises after 10500. When the heights are
		// unusable no door is made, but the number is still used up.
		const bool close = sector->special == 74;
		const int type = close ? DDoor::doorWaitClose : DDoor::doorWaitRaise;
		if (DoorHeightsUsable(sector, type))
			CreateSectorEffect<DDoor>(
			    Level, [&](DDoor *door)
			    { door->InitDoor(sector, type, 2, close ? 0 : 150, 0, close ? 1050 : 10500); });
		cleared();
		break;
	}
	case 75:
		SetDamage(sector, 20, DAMAGE_None, 32, 256, SECF_ENDGODMODE | SECF_ENDLEVEL);
		cleared();
		break;
	case 79:
		// Sets friction and move factor directly and marks the sector itself, so it doesn't need
		// the friction bit or a friction line.
		sector->Flags |= SECF_FRICTION;
		sector->friction = 0.97265625;
		sector->movefactor = 0.0094146728515625;
		cleared();
		break;
	case 82:
		SetDamage(sector, 5, DAMAGE_Fire, 16, 256, SECF_DAMAGETERRAINEFFECT);
		cleared();
		break;
	case 83:
		SetDamage(sector, 8, DAMAGE_Fire, 16, 256, SECF_DAMAGETERRAINEFFECT);
		cleared();
		break;
	case 84:
		// Lava that also scrolls east to west; the special stays.
		SetDamage(sector, 5, DAMAGE_Fire, 16, 256, SECF_DAMAGETERRAINEFFECT);
		// SpawnSectorScroller reads the special from the sector, so it must still be 84 here to
		// get the speed of -4.
		SpawnSectorScroller(Level, sector);
		break;
	case 85:
		SetDamage(sector, 4, DAMAGE_Slime, 32, 0, 0);
		cleared();
		break;
	case 105:
		SetDamage(sector, 2, DAMAGE_Slime, 32, 0, SECF_HAZARD);
		cleared();
		break;
	case 115:
		SetDamage(sector, 1000000, DAMAGE_InstantDeath, 1, 256, 0);
		cleared();
		break;
	case 116:
		SetDamage(sector, 4, DAMAGE_Slime, 32, 0, SECF_HAZARD);
		cleared();
		break;
	case 195:
		sector->MoreFlags |= SECMF_HIDDEN;
		cleared();
		break;
	case 196:
		// The negative amount is nonzero, so SetDamage counts it as damage already set.
		SetDamage(sector, -1, DAMAGE_None, 32, 0, 0);
		cleared();
		break;
	case 200:
		// The bare marker without a line number. The sky lines in SpawnLineSpecials add at least 1
		// to it, so the two can't be confused.
		sector->sky = 0x40000000;
		cleared();
		break;
	default:
		// 201 to 229 are floor scrollers, which keep their special.
		SpawnSectorScroller(Level, sector);
		break;
	}
}

// Reads the masked special and leaves it as it is; InitSectorSpecial decides afterwards whether to
// clear it.
void FMapStartSpecials::SpawnSectorLights(Sector *sector)
{
	FLevelLocals *level = Level;
	auto strobe = [&](int bright, int dark, bool sync)
	{ CreateLightEffect<DStrobe>(level, [&](DStrobe *l) { l->InitStrobe(sector, bright, dark, sync); }); };
	switch (sector->special)
	{
	case 1:
		// The start phase comes from the low six bits of the light level: 160 has 32 there, which
		// gives 31.
		CreateLightEffect<DPhased>(level, [&](DPhased *l)
		                           { l->InitPhased(sector, 48, 63 - (sector->lightlevel & 63)); });
		break;
	case 2:
		CreateLightEffect<DPhased>(level, [&](DPhased *l) { l->InitPhasedSequence(sector); });
		break;
	case 65:
		CreateLightEffect<DLightFlash>(level, [&](DLightFlash *l) { l->InitLightFlash(sector); });
		break;
	case 66:
	// 68, 84 and 104 also set damage in InitSectorSpecial; here they share the strobe of 66.
	case 68:
	case 84:
	case 104:
		strobe(5, 15, false);
		break;
	case 67:
		strobe(5, 35, false);
		break;
	case 72:
		CreateLightEffect<DGlow>(level, [&](DGlow *l) { l->InitGlow(sector); });
		break;
	case 76:
		strobe(5, 35, true);
		break;
	case 77:
		strobe(5, 15, true);
		break;
	case 81:
		CreateLightEffect<DFireFlicker>(level, [&](DFireFlicker *l) { l->InitFireFlicker(sector); });
		break;
	default:
		break;
	}
}

// Collects the copy lines first, because a scroll line may come before the copy lines that refer
// to it.
void FMapStartSpecials::SpawnScrollers()
{
	const std::vector<int> copies = TakeScrollerCopyLines(Level);
	for (unsigned i = 0; i < Level->lines.Size(); i++)
	{
		Line &line = Level->lines[i];
		const int special = line.special;
		if (special == 0) continue;
		const FLineSpecial *info = GetLineSpecialInfo(special);
		// Reports leftover arguments and changes nothing. With map_args 3 the fourth and fifth are
		// checked; a negative count is raised to 0 so that the index stays in the array.
		if (info != nullptr && info->map_args <= 4)
			for (int j = std::max<int>(info->map_args, 0); j < 5; j++)
				if (line.args[j] != 0)
					Printf("Line %d (type %d:%s), arg %u is %d (should be 0)\n", int(i), special, info->name,
					       unsigned(j + 1), line.args[j]);
		// Zeroed before the call and put back when SpawnScrollLine returns true, so a line that
		// was used up can't trigger during play.
		line.special = 0;
		if (SpawnScrollLine(Level, &line, special, copies)) line.special = special;
	}
}

void FMapStartSpecials::SpawnFriction()
{
	for (Line &line : Level->lines)
	{
		if (line.special != Sector_SetFriction) continue;
		// A nonzero argument is capped at 200, but a length isn't: 250 gives 200, while a line
		// running 300 by 400 with no argument gives 500.
		int amount = line.args[1] != 0 ? std::min(line.args[1], 200) : TruncatedLength(line);
		// With setflag false the sectors aren't marked as having their own friction. That mark
		// comes from the friction bit of the sector special, so a map can turn the effect on
		// separately.
		SetSectorFriction(Level, line.args[0], amount, false);
		line.special = 0;
	}
}

void FMapStartSpecials::SpawnPushers()
{
	for (Line &line : Level->lines)
	{
		switch (line.special)
		{
		case Sector_SetWind:
		case Sector_SetCurrent:
		{
			const uint32_t type = line.special == Sector_SetWind ? DPusher::p_wind : DPusher::p_current;
			ForEachTaggedSector(Level, line.args[0],
			                    [&](Sector *sec)
			                    {
				                    // With a nonzero fourth argument the line itself goes along as
				                    // the source; otherwise the pusher gets null and works from
				                    // the two arguments.
				                    CreatePusher(Level, type, line.args[3] != 0 ? &line : nullptr,
				                                 line.args[1], line.args[2], nullptr, sec->Index());
			                    });
			line.special = 0;
			break;
		}
		case PointPush_SetForce:
		{
			const Line *source = line.args[3] != 0 ? &line : nullptr;
			// A nonzero tag looks for one push thing in each tagged sector, and the second
			// argument, if set, must match its id. With tag 0 the things are found by id alone.
			// With both 0 nothing is made, though the special is still cleared.
			if (line.args[0] != 0)
			{
				MapLoader loader(Level);
				ForEachTaggedSector(Level, line.args[0],
				                    [&](Sector *sec)
				                    {
					                    AActor *thing = loader.FindPushThing(sec->Index());
					                    if (thing != nullptr &&
					                        (line.args[1] == 0 || line.args[1] == thing->tid))
						                    CreatePusher(Level, DPusher::p_push, source, line.args[2], 0,
						                                 thing, sec->Index());
				                    });
			}
			else if (line.args[1] != 0)
			{
				FActorTidIterator it(Level, line.args[1]);
				while (AActor *thing = it.Next())
				{
					PClassInfo *cls = thing->GetClass();
					// An id can be shared by things of other classes, so the class is checked
					// here. The sector is needed for its index.
					if (thing->CurSector != nullptr &&
					    (cls->IsDescendantOf(NAME_PointPusher) || cls->IsDescendantOf(NAME_PointPuller)))
						CreatePusher(Level, DPusher::p_push, source, line.args[2], 0, thing,
						             thing->CurSector->Index());
				}
			}
			line.special = 0;
			break;
		}
		default:
			break;
		}
	}
}

// Unlike the earlier passes it leaves line.special in place, so lifts and links can still be
// triggered during play.
void FMapStartSpecials::SpawnLineSpecials()
{
	for (Line &line : Level->lines)
	{
		switch (line.special)
		{
		case Sector_SetPortal:
			FPortalSetup(Level).SpawnPortalLine(&line);
			break;
		case Line_SetPortal:
		case Line_QuickPortal:
			FPortalSetup(Level).SpawnLinePortal(&line);
			break;
		case Transfer_WallLight:
			if (line.frontsector != nullptr)
				CreateWallLightTransfer(Level, line.frontsector, line.args[0], uint8_t(line.args[1]));
			break;
		case Sector_Attach3dMidtex:
			if (line.frontsector != nullptr)
				Attach3dMidtexLinesToSector(line.frontsector, line.args[0], line.args[1], line.args[2] != 0);
			break;
		case Sector_SetLink:
			// A first argument other than 0 is left to the special's own handler.
			if (line.args[0] == 0 && line.frontsector != nullptr)
				line.frontsector->AddSectorLinks(line.args[1], line.args[2] != 0, line.args[3]);
			break;
		case Static_Init:
			switch (line.args[1])
			{
			case 0:
			{
				const double gravity = LineLength(line) / 100;
				ForEachTaggedSector(Level, line.args[0], [&](Sector *sec) { sec->gravity = gravity; });
				break;
			}
			case 2:
			{
				// Written straight to the sectors, so it replaces any damage they had. Length 19
				// gives leak 0 and interval 32, length 20 gives 5 and 32, and length 50 gives 256
				// and 1.
				const int length = TruncatedLength(line);
				ForEachTaggedSector(Level, line.args[0],
				                    [&](Sector *sec)
				                    {
					                    sec->damageamount = length;
					                    sec->damagetype = NAME_None;
					                    sec->leakydamage = int16_t(length < 20 ? 0 : length < 50 ? 5 : 256);
					                    sec->damageinterval = int16_t(length < 50 ? 32 : 1);
				                    });
				break;
			}
			case 255:
			{
				const int sky = 0x40000000 + line.Index() + 1;
				ForEachTaggedSector(Level, line.args[0], [&](Sector *sec) { sec->sky = sky; });
				break;
			}
			case 3:
				// A fourth argument of 0 marks the control sector's line. Lines with a nonzero one
				// are the followers, and AddSectorLinksByID collects them by id and uses that
				// argument as the link type.
				if (line.args[3] == 0 && line.frontsector != nullptr)
					line.frontsector->AddSectorLinksByID(line.args[0], line.args[2] != 0);
				break;
			default:
				break;
			}
			break;
		case Generic_Lift:
			// The generic lift counts as a lift just for type 1, and then shares the test below.
			if (line.args[3] != 1) break;
			[[fallthrough]];
		case Plat_DownWaitUpStay:
		case Plat_UpWaitDownStay:
		case Plat_UpNearestWaitDownStay:
		case Plat_DownWaitUpStayLip:
			// A lift that works once isn't marked.
			if (!(line.flags & ML_REPEAT_SPECIAL)) break;
			// Tag 0 means the sector behind the line, which a one-sided line doesn't have.
			if (line.args[0] != 0)
				ForEachTaggedSector(Level, line.args[0], [&](Sector *sec) { sec->MoreFlags |= SECMF_LIFT; });
			else if (line.backsector != nullptr)
				line.backsector->MoreFlags |= SECMF_LIFT;
			break;
		case Transfer_Heights:
		{
			Sector *control = line.frontsector;
			if (control == nullptr) break;
			// The bits are put on the control sector before the tagged sectors are visited,
			// because the loop below copies one of them.
			const int flags = line.args[1];
			if (flags & 2) control->MoreFlags |= SECMF_FAKEFLOORONLY;
			if (flags & 4) control->MoreFlags |= SECMF_CLIPFAKEPLANES;
			// The line's own underwater bit takes precedence; the forcewater setting applies when
			// it is missing and is recorded under a separate flag.
			if (flags & 8)
				control->MoreFlags |= SECMF_UNDERWATER;
			else if (*forcewater)
				control->MoreFlags |= SECMF_FORCEDUNDERWATER;
			if (flags & 0x10)
				control->MoreFlags |= SECMF_IGNOREHEIGHTSEC;
			else
				Level->HasHeightSecs = true;
			if (flags & 0x20) control->MoreFlags |= SECMF_NOFAKELIGHT;
			ForEachTaggedSector(Level, line.args[0],
			                    [&](Sector *sec)
			                    {
				                    // If several lines name the same sector, the last one in line
				                    // order wins, yet the sector stays in the earlier control
				                    // sectors' lists as well.
				                    sec->heightsec = control;
				                    if (control->e != nullptr) control->e->fakeFloorSectors.Push(sec);
				                    // The level mesh rebuilds the sector when the control's planes change.
				                    Level->ffloorControlTargets[control->Index()].Push(sec->Index());
				                    // Passes on just the ignore bit, and never clears one that the
				                    // sector already has.
				                    sec->MoreFlags |= control->MoreFlags & SECMF_IGNOREHEIGHTSEC;
				                    // Comes after the height sector is assigned, since things
				                    // standing in the sector may need a new floor clip because of
				                    // it.
				                    PlaySimService->AdjustFloorClip(sec);
			                    });
			break;
		}
		case Transfer_FloorLight:
		case Transfer_CeilingLight:
			if (line.frontsector != nullptr)
				CreateLightTransfer(Level, line.frontsector, line.args[0],
				                    line.special == Transfer_FloorLight);
			break;
		default:
			// Portals, sector links and 3D middle textures are set up by SpawnLineSpecials.
			break;
		}
	}
}

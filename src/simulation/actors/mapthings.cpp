// Map things: the spawner level set-up hands every thing of the map to, with the game-mode,
// skill and class filters, the start spots, the sound-sequence overrides, and the copy of a
// thing's own properties onto its actor; `dumpspawnedthings`; the provider of FMapThingService.
#include "simulation/actors/mapthings.h"

#include <cmath>

#include "simulation/records/actor.h"
#include "framework/scriptruntime/objects/legacyrenderstyles.h"
#include "simulation/gamedata/actors/states.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/actors/actorspawn.h"
#include "framework/console/cvars.h"
#include "simulation/maploading/conversationloader.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/gamedata/gamebaseclasses.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/fragglescriptservice.h"
#include "simulation/records/levelflowservice.h"
#include "simulation/records/levellocals.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/gamedata/mapinfo/skills.h"
#include "simulation/records/mapthingservice.h"
#include "simulation/actors/lineopening.h"
#include "simulation/records/player.h"
#include "simulation/actors/positioncheck.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/gamesessionservice.h"
#include "framework/utility/services/textureservice.h"
#include "simulation/gamedata/thingnumbers.h"
#include "framework/scriptruntime/vm/vm.h"
#include "simulation/records/levelflags.h"
#include "simulation/records/dmflags.h"

CVAR(Bool, dumpspawnedthings, false, 0, "print every map thing as it spawns");

namespace
{
	constexpr int SKILLPROP_SPAWNFILTER = 5;
	constexpr int SKILLPROP_SPAWNMULTI = 13;
	constexpr int SKILLPROP_SPAWNMULTICOOPONLY = 15;

	constexpr int SPECIAL_PLAYER1START = 1;
	constexpr int SPECIAL_PLAYER8START = 8;
	constexpr int SPECIAL_DEATHMATCHSTART = 9;
	constexpr int SPECIAL_SSEQOVERRIDE = 10;
	constexpr int SPECIAL_FIRSTPOLY = 11;
	constexpr int SPECIAL_LASTPOLY = 14;

	constexpr int LEGACY_STYLE_KEEP = 19;

	bool HasFrames(const FState *state)
	{
		if (state == nullptr) return false;
		// TNT1, "----" and "####" show nothing or keep what is shown: they never lack frames.
		if (state->sprite <= 2) return true;
		if (state->sprite < 0 || unsigned(state->sprite) >= SpriteDefTable.Size()) return false;
		return SpriteDefTable[state->sprite].numframes > 0;
	}

	// A double into an int: truncated toward zero, held inside the int range (NaN gives 0).
	int TruncateToInt(double value)
	{
		if (!(value == value)) return 0;
		if (value >= 2147483647.0) return 2147483647;
		if (value <= -2147483648.0) return INT32_MIN;
		return int(value);
	}

	void RecordPlayerStart(FLevelLocals *level, int playernum, const PlayerStartSpot &start)
	{
		level->playerstarts[playernum] = start;
		if (level->flags2 & LEVEL2_RANDOMPLAYERSTARTS)
		{
			level->AllPlayerStarts.Push(start);
			return;
		}
		for (PlayerStartSpot &other : level->AllPlayerStarts)
		{
			if (other.type == start.type)
			{
				other = start;
				return;
			}
		}
		level->AllPlayerStarts.Push(start);
	}

	// The game rules every map thing's filters read. Looking the CVars up by name and the
	// skill's properties up costs more than the rest of a thing's filters, so a whole map's
	// spawning reads them once.
	struct FThingSpawnRules
	{
		bool multiplayer;
		bool deathmatch;
		uint32_t dmflags, dmflags2, dmflags3;
		bool spawnmulti;
		bool coopOnly;
		int skillFilter;
	};

	FThingSpawnRules ReadThingSpawnRules()
	{
		static const FName nameDeathmatch("deathmatch"), nameDmflags("dmflags"), nameDmflags2("dmflags2"),
		    nameDmflags3("dmflags3");
		FThingSpawnRules rules;
		// A local game with bots is multiplayer too: its things are those of a cooperative game.
		rules.multiplayer = multiplayer;
		rules.deathmatch = GameRuleInt(nameDeathmatch) != 0;
		rules.dmflags = uint32_t(GameRuleInt(nameDmflags));
		rules.dmflags2 = uint32_t(GameRuleInt(nameDmflags2));
		rules.dmflags3 = uint32_t(GameRuleInt(nameDmflags3));
		rules.spawnmulti =
		    G_SkillPropertyInt(SKILLPROP_SPAWNMULTI) != 0 || (rules.dmflags2 & DF2_ALWAYSSPAWNMULTI);
		rules.coopOnly = G_SkillPropertyInt(SKILLPROP_SPAWNMULTICOOPONLY) != 0;
		rules.skillFilter = G_SkillPropertyInt(SKILLPROP_SPAWNFILTER);
		return rules;
	}

	// The rules of the spawning pass under way, or null when a thing is spawned on its own.
	const FThingSpawnRules *PassRules = nullptr;

	// Holds one pass's rules for the things it spawns; a pass started from inside another (a
	// script hook spawning a map's things) has its own and gives the outer one back.
	class FSpawnPass
	{
	public:
		FSpawnPass() : Rules(ReadThingSpawnRules()), Outer(PassRules) { PassRules = &Rules; }
		~FSpawnPass() { PassRules = Outer; }
		FSpawnPass(const FSpawnPass &) = delete;
		FSpawnPass &operator=(const FSpawnPass &) = delete;

	private:
		FThingSpawnRules Rules;
		const FThingSpawnRules *Outer;
	};

	class FMapThingSpawner : public FMapThingService
	{
	public:
		void SpawnThings(FLevelLocals *level, TDynArray<MapThing> &things, int position) override
		{
			FSpawnPass pass;
			for (unsigned i = 0; i < things.Size(); i++)
				level->SpawnNumberedMapThing(int(i), &things[i], position);
		}
		void SpawnThingsListed(FLevelLocals *level, TDynArray<MapThing> &things, int position,
		                       TDynArray<AActor *> &spawned) override
		{
			FSpawnPass pass;
			spawned.Resize(things.Size());
			for (unsigned i = 0; i < things.Size(); i++)
				spawned[i] = level->SpawnNumberedMapThing(int(i), &things[i], position);
		}
	};
	FMapThingSpawner MapThingSpawner;

	// The deathmatch rules that leave kinds of pickup off the map. The megasphere both heals and
	// armours, and berserk heals, so each goes with either kind.
	bool LeftOutOfDeathmatch(const PClassInfo *type, uint32_t dmflags)
	{
		auto is = [type](const char *name)
		{
			const PClassInfo *base = FindActorClass(name);
			return base != nullptr && type->IsDescendantOf(base);
		};
		if ((dmflags & DF_NOHEALTH) && (is("Health") || is("Berserk") || is("Megasphere"))) return true;
		if ((dmflags & DF_NOARMOR) && (is("Armor") || is("Megasphere"))) return true;
		return (dmflags & DF_NOITEMS) && is("PowerupGiver");
	}
} // namespace

namespace
{
	// Appends `value` in decimal; the buffer has room for any int.
	char *AppendInt(char *at, int64_t value)
	{
		char digits[24];
		int count = 0;
		uint64_t magnitude = value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
		do
		{
			digits[count++] = char('0' + magnitude % 10);
			magnitude /= 10;
		} while (magnitude != 0);
		if (value < 0) *at++ = '-';
		while (count > 0)
			*at++ = digits[--count];
		return at;
	}

	// "%.1f" of a whole number below 2^31 in size: its digits and ".0" (a negative zero keeps
	// its sign, as printf writes it).
	bool AppendWholeOneDecimal(char *&at, double value)
	{
		if (!(value > -2147483648.0 && value < 2147483648.0)) return false;
		const int64_t whole = int64_t(value);
		if (double(whole) != value) return false;
		if (std::signbit(value) && whole == 0) *at++ = '-';
		at = AppendInt(at, whole);
		*at++ = '.';
		*at++ = '0';
		return true;
	}

	// A light thing's own settings, taken before its BeginPlay makes its light of them. A spot
	// light's first argument is its colour as 0xRRGGBB, its next two its inner and outer angles.
	void SetUpLightThing(AActor *light, const MapThing &thing)
	{
		constexpr int32_t LightNoShadowmap = 0x10, LightNoActors = 0x20, LightSpot = 0x40,
		                  LightNotInLightmaps = 0x100;
		int32_t &flags = *static_cast<int32_t *>(light->GetScriptVariable(FName("lightflags"), nullptr));
		const int32_t inner = light->args[1], outer = light->args[2];
		auto setColour = [&](int rgb)
		{
			light->args[0] = (rgb >> 16) & 255;
			light->args[1] = (rgb >> 8) & 255;
			light->args[2] = rgb & 255;
		};
		if (thing.arg0str != NAME_None)
			setColour(V_ColorFromString(thing.arg0str.GetChars()));
		else if (flags & LightSpot)
			setColour(light->args[0]);
		if (flags & LightSpot)
		{
			*static_cast<double *>(light->GetScriptVariable(FName("SpotInnerAngle"), nullptr)) = inner;
			*static_cast<double *>(light->GetScriptVariable(FName("SpotOuterAngle"), nullptr)) = outer;
		}
		*static_cast<double *>(light->GetScriptVariable(FName("SoftShadowRadius"), nullptr)) =
		    thing.SoftShadowRadius < 0 ? 5.0 : thing.SoftShadowRadius;
		if (thing.LightLinearity > 0)
			*static_cast<double *>(light->GetScriptVariable(FName("LightLinearity"), nullptr)) =
			    thing.LightLinearity;
		if (thing.LightNoShadowMap) flags |= LightNoShadowmap;
		if (thing.LightDontLightActors) flags |= LightNoActors;
		if (thing.LightDontLightMap) flags |= LightNotInLightmaps;
	}
} // namespace

void PrintUnknownMapThingType(int ednum, double x, double y)
{
	char text[96] = "Unknown type ";
	char *at = AppendInt(text + 13, ednum);
	for (const char *c = " at ("; *c; c++)
		*at++ = *c;
	bool whole = AppendWholeOneDecimal(at, x);
	*at++ = ',';
	*at++ = ' ';
	whole = whole && AppendWholeOneDecimal(at, y);
	if (!whole)
	{
		Printf("Unknown type %i at (%.1f, %.1f)\n", ednum, x, y);
		return;
	}
	*at++ = ')';
	*at++ = '\n';
	*at = 0;
	PrintString(PRINT_DEFAULT, text);
}

void Actors_InstallMapThingService()
{
	MapThingService.Install(&MapThingSpawner);
}

AActor *FLevelLocals::SpawnNumberedMapThing(int index, MapThing *mthing, int position)
{
	AActor *spawned = SpawnMapThing(mthing, position);
	if (*dumpspawnedthings)
	{
		Printf("%5d: (%5f, %5f, %5f), doomednum = %5d, flags = %04x, type = %s\n", index, mthing->pos.X,
		       mthing->pos.Y, mthing->pos.Z, mthing->EdNum, mthing->flags,
		       spawned != nullptr ? spawned->GetClass()->TypeName.GetChars() : "(none)");
	}
	FragglescriptService->AddSpawnedThing(this, spawned);
	return spawned;
}

AActor *FLevelLocals::SpawnMapThing(MapThing *mthing, int position)
{
	const FThingSpawnRules rules = PassRules != nullptr ? *PassRules : ReadThingSpawnRules();
	const bool multiplayer = rules.multiplayer;
	const bool deathmatch = rules.deathmatch;
	const uint32_t dmflags = rules.dmflags, dmflags2 = rules.dmflags2, dmflags3 = rules.dmflags3;
	const bool spawnmulti = rules.spawnmulti;
	const bool coopOnly = rules.coopOnly;

	if (mthing->EdNum == 0 || mthing->EdNum == -1) return nullptr;
	const MapThingTypeEntry *entry = mthing->info;
	if (entry == nullptr)
	{
		PrintUnknownMapThingType(mthing->EdNum, mthing->pos.X, mthing->pos.Y);
		entry = EditorNumberTable.CheckKey(0);
		if (entry == nullptr) return nullptr;
	}

	if (entry->Type != nullptr || entry->Special > 0)
	{
		if (entry->ArgsDefined > 0)
		{
			if (entry->Type != nullptr) mthing->special = entry->Special;
			for (int i = 0; i < entry->ArgsDefined && i < 5; i++)
				mthing->args[i] = entry->Args[i];
		}
	}
	bool playerStart = false;
	if (entry->Type == nullptr)
	{
		const int special = entry->Special;
		if (special < 1) return nullptr;
		if (special == SPECIAL_DEATHMATCHSTART)
		{
			deathmatchstarts.Push(PlayerStartSpot{mthing->pos, mthing->angle, 0});
			return nullptr;
		}
		if (special >= SPECIAL_FIRSTPOLY && special <= SPECIAL_LASTPOLY) return nullptr;
		playerStart = special >= SPECIAL_PLAYER1START && special <= SPECIAL_PLAYER8START;
		if (!playerStart && special != SPECIAL_SSEQOVERRIDE) return nullptr;
	}

	if (!playerStart || (flags & LEVEL_FILTERSTARTS))
	{
		uint32_t mask;
		if (deathmatch)
			mask = MTF_DEATHMATCH;
		else if (multiplayer)
			mask = MTF_COOPERATIVE;
		else if (spawnmulti)
			mask = coopOnly ? MTF_COOPERATIVE : MTF_COOPERATIVE | MTF_SINGLE;
		else
			mask = MTF_SINGLE;
		if (!(mthing->flags & mask)) return nullptr;

		if (!(mthing->SkillFilter & rules.skillFilter) && entry->NoSkillFlags == 0) return nullptr;
		// The player classes' own things: the console player's class alone, or in a cooperative
		// game every player's (one whose class has no mask lets everything in).
		if (!deathmatch)
		{
			int classMask = 0;
			if (!multiplayer)
			{
				const int me = GameSessionService->ConsolePlayer();
				if (me >= 0 && me < MAXPLAYERS) classMask = players[me].GetSpawnMask();
			}
			else
			{
				for (int i = 0; i < MAXPLAYERS; i++)
				{
					if (!GameSessionService->PlayerInGame(i)) continue;
					const int own = players[i].GetSpawnMask();
					if (own == 0)
					{
						classMask = 0;
						break;
					}
					classMask |= own;
				}
			}
			if (classMask != 0 && !(mthing->ClassFilter & classMask)) return nullptr;
		}
	}

	if (playerStart)
	{
		const int playernum = entry->Special - SPECIAL_PLAYER1START;
		if (mthing->args[0] != position) return nullptr;
		PlayerStartSpot start{mthing->pos, mthing->angle, int16_t(playernum + 1)};
		RecordPlayerStart(this, playernum, start);
		// Deathmatch and random starts place everybody once the whole map stands.
		if (deathmatch || (flags2 & LEVEL2_RANDOMPLAYERSTARTS)) return nullptr;
		if (!GameSessionService->PlayerInGame(playernum)) return nullptr;
		return LevelFlowService->SpawnPlayer(this, &playerstarts[playernum], playernum,
		                                     (flags2 & LEVEL2_SPAWNWITHWEAPONRAISED) ? 2 : 0);
	}

	if (entry->Type == nullptr)
	{
		// A sound-sequence override for the sector the thing stands in.
		const int seq = mthing->args[0];
		Sector *sector = PointInSector(mthing->pos.X, mthing->pos.Y);
		if (seq == 255)
		{
			if (sector != nullptr) sector->seqType = -1;
		}
		else if (seq >= 0 && seq <= 63)
		{
			if (sector != nullptr) sector->seqType = int16_t(seq);
		}
		else
		{
			Printf("Sound sequence %d out of range\n", seq);
		}
		return nullptr;
	}

	PClassInfo *type = entry->Type->GetReplacement(this);
	const auto *defaults = reinterpret_cast<const AActor *>(type->Defaults);
	if (defaults == nullptr || !HasFrames(defaults->SpawnState))
	{
		if (gameinfo.flags & GAMEFLAG_SHAREWARE) return nullptr;
		Printf("%s at (%.1f, %.1f) has no frames\n", type->TypeName.GetChars(), mthing->pos.X, mthing->pos.Y);
		type = PClassInfo::FindClass("Unknown");
		if (type == nullptr) return nullptr;
		defaults = reinterpret_cast<const AActor *>(type->Defaults);
		if (defaults == nullptr) return nullptr;
	}

	if (deathmatch)
	{
		if (defaults->flags & AF1_NOTDMATCH) return nullptr;
		if ((dmflags & (DF_NOHEALTH | DF_NOARMOR | DF_NOITEMS)) && LeftOutOfDeathmatch(type, dmflags))
			return nullptr;
	}
	else if (multiplayer)
	{
		const bool dmOnly = (mthing->flags & MTF_DEATHMATCH) && !(mthing->flags & MTF_SINGLE);
		if ((dmflags2 & DF2_NOTHINGSPAWN) && dmOnly) return nullptr;
		if (mthing->special == 0 && mthing->thingid == 0 && (mthing->flags & MTF_COOPERATIVE) &&
		    !(mthing->flags & MTF_SINGLE))
		{
			if (dmflags3 & DF3_NOCOOPTHINGS) return nullptr;
			if ((dmflags3 & DF3_NOCOOPITEMS) && GameBaseClasses.Inventory != nullptr &&
			    type->IsDescendantOf(GameBaseClasses.Inventory))
				return nullptr;
		}
		if ((dmflags & DF_NOWEAPONSPAWN) && (defaults->flags7 & AF7_WEAPONSPAWN) && dmOnly) return nullptr;
	}
	if ((defaults->flags3 & AF3_ISMONSTER) && ((flags2 & LEVEL2_NOMONSTERS) || (dmflags & DF_NOMONSTERS)))
		return nullptr;

	static const FName nameShouldSpawn("ShouldSpawn");
	if (VMFunction *veto =
	        ScriptVirtualOverride(reinterpret_cast<const DObject *>(defaults), nameShouldSpawn))
	{
		int allowed = 1;
		VMValue params[1] = {VMValue(static_cast<const void *>(defaults))};
		VMReturn ret(&allowed);
		VMCall(veto, params, 1, &ret, 1);
		if (!allowed) return nullptr;
	}

	double z;
	if (defaults->flags & AF1_SPAWNCEILING)
		z = ONCEILINGZ;
	else if (defaults->flags2 & AF2_SPAWNFLOAT)
		z = FLOATRANDZ;
	else
		z = ONFLOORZ;
	AActor *mobj = AActor::Spawn(this, type, DVector3(mthing->pos.X, mthing->pos.Y, z), false, true);
	if (mobj == nullptr || mobj->IsDestroyed()) return nullptr;
	// Maps made for the old bobbing measure a bobber's height from the floor under it: the
	// offset is kept, and the vertical move holds the bobber that far above the floor.
	const bool floorBob = (mobj->flags2 & AF2_FLOATBOB) && (ForcedMapFixFlags & MAPFIX_FLOATBOB);
	if (z == ONFLOORZ)
	{
		mobj->pos.Z += mthing->pos.Z;
		if (floorBob) mobj->specialf1 = mthing->pos.Z;
	}
	else if (z == ONCEILINGZ)
		mobj->pos.Z -= mthing->pos.Z;
	// Spawning clipped the feet on the floor; a thing placed above it keeps them.
	if (mobj->flags2 & AF2_FLOORCLIP) mobj->AdjustFloorClipUnlessSpecial();

	mobj->SpawnPoint = mthing->pos;
	mobj->SpawnAngle = uint16_t(mthing->angle);
	mobj->SpawnFlags = mthing->flags;
	if (mthing->friendlyseeblocks > 0) mobj->friendlyseeblocks = mthing->friendlyseeblocks;
	if (mthing->FloatbobPhase >= 0 && mthing->FloatbobPhase < 64)
		mobj->FloatBobPhase = uint8_t(mthing->FloatbobPhase);
	if (mthing->Gravity < 0)
		mobj->Gravity = std::min(-mthing->Gravity, 1e6);
	else if (mthing->Gravity > 0)
		mobj->Gravity = std::min(mobj->Gravity * mthing->Gravity, 1e6);
	else if (mthing->Gravity == 0)
	{
		mobj->flags |= AF1_NOGRAVITY;
		mobj->Gravity = 0;
	}
	if (!(floorBob && mobj->specialf1 != 0))
		mobj->FindFloorCeiling(int(SameSector) | Only3DFloors | Restrict3D);

	if (!(mobj->flags2 & AF2_ARGSDEFINED))
	{
		mobj->special = mthing->special;
		for (int i = 0; i < 5; i++)
			mobj->args[i] = mthing->args[i];
	}
	mobj->ChangeTid(mthing->thingid);
	mobj->angle = mobj->PrevAngle = mthing->angle;
	if (mthing->Conversation > 0)
	{
		const int root = P_GetConversationIndex(mobj->Level, mthing->Conversation);
		if (root >= 0)
		{
			mobj->ConversationRoot = root;
			mobj->Conversation = mobj->Level->DialogueNodes[unsigned(root)];
		}
	}

	if (mthing->Alpha >= 0) mobj->Alpha = mthing->Alpha;
	if (mthing->RenderStyle != LEGACY_STYLE_KEEP)
		mobj->RenderStyle = LegacyRenderStyleTable[mthing->RenderStyle > 18 ? 0 : mthing->RenderStyle];
	if (mthing->ScaleX != 0) mobj->Scale.X *= mthing->ScaleX;
	if (mthing->ScaleY != 0) mobj->Scale.Y *= mthing->ScaleY;
	if (mthing->pitch != 0) mobj->pitch = mthing->pitch;
	if (mthing->roll != 0) mobj->roll = mthing->roll;
	if (mthing->score != 0) mobj->Score = mthing->score;
	if (mthing->fillcolor != 0) mobj->SetShade(mthing->fillcolor);
	if (mobj->GetClass()->IsDescendantOf(FName("DynamicLight"))) SetUpLightThing(mobj, *mthing);

	mobj->CallBeginPlay();
	if (mobj->IsDestroyed()) return nullptr;
	mobj->FinishMapSpawn();

	const double health = mthing->Health;
	if (health > 0)
		mobj->health = TruncateToInt(mobj->health * health);
	else
		mobj->health = TruncateToInt(-health);
	if (health == 0)
	{
		if (FState *die = mobj->GetClass()->FindStateByString("DieFromSpawn", true))
			mobj->SetState(die, true);
		return mobj;
	}
	if (health != 1) mobj->StartHealth = mobj->health;
	return mobj;
}

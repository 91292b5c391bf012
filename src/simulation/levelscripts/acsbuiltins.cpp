// The built-in functions of ACS: DLevelScript::CallBuiltin checks a call's argument count
// against the index's minimum and runs the function. The index numbers are the compiler's and
// stand in every compiled map, so an index never changes its meaning; those not listed answer 0.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <strings.h>

#include "simulation/actors/actorangles.h"
#include "framework/console/cvars.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/utility/detmath.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/fontservice.h"
#include "simulation/gamesound/soundstarts.h"
#include "simulation/gamedata/actors/actorflagdefs.h"
#include "simulation/levelscripts/acsgame.h"
#include "simulation/levelscripts/acsmodule.h"
#include "simulation/levelscripts/acspcodes.h"
#include "simulation/levelscripts/acsscript.h"
#include "simulation/levelscripts/acsstrings.h"
#include "simulation/records/actor.h"
#include "simulation/records/compatflags.h"
#include "simulation/records/customkeys.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/healthgroup.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/levelmeshservice.h"
#include "simulation/records/player.h"
#include "simulation/records/polyobj.h"
#include "simulation/records/tagdirectory.h"
#include "simulation/world/actorpointers.h"
#include "simulation/actors/sight.h"
#include "framework/utility/services/textureservice.h"
#include "simulation/scriptbindings/actorworkers.h"
#include "simulation/world/decallibrary.h"
#include "simulation/world/earthquakes.h"
#include "simulation/world/sndseqnodes.h"
#include "simulation/actors/decalspray.h"
#include "simulation/records/particle.h"
#include "simulation/world/linespecials.h"
#include "simulation/world/thingiterator.h"
#include "simulation/actors/aimtrace.h"
#include "simulation/actors/hitscan.h"
#include "simulation/gamedata/terrain.h"
#include "simulation/records/levelflowservice.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/music/musicplayer.h"

namespace
{
	// The minimum argument count of each index in the table, -1 for indices outside it.
	struct FBuiltinMinimums
	{
		// The size has to cover the highest index CallBuiltin lets through: it turns away anything
		// above 401 before reading here, so a higher index needs both numbers raised together.
		int8_t Min[402];
		FBuiltinMinimums()
		{
			// Filling the bytes with -1 gives an int8_t of -1 in each entry, so an index counts as
			// outside the table until one of the steps below writes a minimum for it. The gaps 100
			// to 199, 215 to 299 and 302 to 399 keep that value.
			memset(Min, -1, sizeof(Min));
			// The position in the list is the index itself, so an entry can be changed but not
			// inserted or removed without shifting those after it. Entries 0 and 37 are -1 and are
			// refused like an index outside the table, while a 0, as at 46, 51, 52 and 69, marks a
			// function that may be called with no arguments.
			static const int8_t low[100] = {
			    -1, 2, 2, 2, 2, 2, 2, 3, 3, 1, 1, 1, 1, 1, 1, 2, 1, 2,  2, 2, // 0-19
			    4,  3, 3, 6, 3, 2, 6, 2, 4, 3, 2, 3, 2, 1, 1, 3, 4, -1, 2, 1, // 20-39
			    1,  1, 1, 1, 1, 1, 0, 1, 1, 1, 2, 0, 0, 2, 2, 3, 1, 2,  2, 3, // 40-59
			    4,  2, 1, 2, 2, 2, 2, 3, 1, 0, 3, 2, 2, 1, 2, 2, 2, 1,  2, 2, // 60-79
			    2,  1, 2, 5, 2, 1, 3, 1, 2, 2, 1, 8, 6, 2, 2, 3, 1, 1,  3, 2, // 80-99
			};
			memcpy(Min, low, sizeof(low));
			static const int8_t high[15] = {1, 6, 3, 2, 1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 2}; // 200-214
			// The first entry of this block lands on index 200 and the fifteenth on 214.
			memcpy(Min + 200, high, sizeof(high));
			Min[300] = Min[301] = 3;
			Min[400] = 6;
			Min[401] = 2;
		}
	};
	const FBuiltinMinimums BuiltinMinimums;

	// The entry is picked by the distance of the index from ACSF_NamedScriptRun, so the order
	// follows those index numbers and not the size of the specials: 85 stands before 84. Sorting
	// the list would make two of the calls run each other's special.
	const int NamedScriptSpecials[] = {80, 81, 82, 83, 85, 84, 226};

	// Holds a 64-bit result at the ends of the 32-bit range instead of letting it wrap. For
	// example 2147483647 + 35 is 2147483682 in 64 bits and comes back as 2147483647.
	int32_t SaturatedInt32(int64_t v)
	{
		return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
	}

	// Scripts handle strings as numbers, so a text result is put in the global pool and its number
	// is returned. A null text becomes the empty string, which spares callers a test.
	int32_t PoolText(const char *text)
	{
		return GlobalACSStrings.AddString(text != nullptr ? text : "");
	}

	// For a piece of a longer text that has no terminator at its own end. Unlike the form above it
	// does not test for null, so the caller must have a real text in hand.
	int32_t PoolText(const char *text, size_t length)
	{
		return GlobalACSStrings.AddString(text, length);
	}

	// The line a line id names: the activation line for 0, else the first with the id.
	Line *LineOfId(DLevelScript *script, int id)
	{
		// The activation line can itself be null, when no line started the script, so the callers
		// test the result for id 0 as well as for an unknown id.
		if (id == 0) return script->activationline;
		FLineIdIterator it(script->level->tags, id);
		const int l = it.Next();
		return l >= 0 ? &script->level->lines[l] : nullptr;
	}

	// Tag 0 has no special meaning here, unlike id 0 in LineOfId: it is looked up like any other
	// tag. The result is null when the iterator gives no sector.
	Sector *FirstSectorOfTag(FLevelLocals *level, int tag)
	{
		FSectorTagIterator it(level->tags, tag);
		const int s = it.Next();
		return s >= 0 ? &level->sectors[s] : nullptr;
	}

	// Members of a health group share one number, so the group's value is preferred to the
	// member's own. Group 0 means no group, and a group number that has no entry also falls back
	// to the member's own health.
	int32_t HealthOfGroup(FLevelLocals *level, int group, int32_t own)
	{
		if (group == 0) return own;
		FHealthGroup *g = level->healthGroups.CheckKey(group);
		return g != nullptr ? g->health : own;
	}

	// The answer is -1 for a bad side number, an unknown line or a side the line does not have.
	// The side key cases pass that -1 on to the key lookup as it is.
	int SidedefNumberOfLine(DLevelScript *script, int id, int side)
	{
		// The unsigned cast folds two tests into one: side -1 becomes 4294967295 and fails the
		// same comparison as side 2.
		if (uint32_t(side) > 1) return -1;
		Line *line = LineOfId(script, id);
		if (line == nullptr || line->sidedef[side] == nullptr) return -1;
		// A side's custom keys are kept under the sidedef block it was copied from.
		return line->sidedef[side]->UDMFIndex;
	}

	// The actor angle setters' flag that lets the view of a player turn smoothly.
	constexpr int SetAngleInterpolate = 2;

	// A 16.16 ACS angle in degrees.
	double ACSAngleDegrees(int32_t angle)
	{
		// A full circle is 65536, so 16384 gives 90 degrees and -16384 gives -90.
		return angle * (360.0 / 65536.0);
	}

	// Goes through a 32-bit binary angle, where a full circle is 2 to the 32nd, so that the
	// unsigned cast wraps the input into one turn. An angle of -90 degrees becomes 3221225472,
	// which is 270 degrees, and so the result is not negative. The last cast drops what is left
	// below one ACS unit.
	int32_t BinaryAngleToACS(double degrees)
	{
		const uint32_t bam = uint32_t(uint64_t(std::llround(degrees * (4294967296.0 / 360.0))));
		return int32_t(double(bam) * (360.0 / 4294967296.0) * (65536.0 / 360.0));
	}

	template <class F> void ForEachWithTid(DLevelScript *script, int tid, F f)
	{
		// Tid 0 stands for the script's activator, and with no activator f is not called at all.
		// Cases that must tell "nobody there" from "done" therefore test the activator themselves.
		if (tid == 0)
		{
			if (AActor *a = script->Activator()) f(a);
			return;
		}
		FActorTidIterator it(script->level, tid);
		for (AActor *a; (a = it.Next()) != nullptr;)
			f(a);
	}

	// The actor's script field of that name when it has one of T's size.
	template <class T> T *FieldOf(AActor *actor, const char *name)
	{
		// Gives a pointer straight into the actor's memory, good only while the actor exists. Size
		// is compared but not type, so a name field can be read as its int32_t index, which is how
		// the ArmorType readers use it.
		const FName field(name);
		PSymbol *sym = actor->GetClass()->FindSymbol(field, true);
		if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PField))) return nullptr;
		const PField *f = static_cast<PField *>(sym);
		// A BitValue of 0 or more marks a flag kept as one bit of a larger number, which cannot be
		// handed out through a plain pointer.
		if (f->Type == nullptr || f->Type->Size != sizeof(T) || f->BitValue >= 0) return nullptr;
		return reinterpret_cast<T *>(reinterpret_cast<uint8_t *>(actor) + f->Offset);
	}

	// The actor's BasicArmor (or a subclass); null without one.
	AActor *ArmorOf(AActor *actor)
	{
		// Accepts a null actor, so a player without a body can be passed in directly.
		return actor != nullptr ? actor->FindInventoryByName(FName("BasicArmor"), true) : nullptr;
	}

	// A decal shot from the actor: angle in degrees (added to its facing unless flag 1), height
	// offset above its middle, flag 2 making the decal permanent.
	bool SprayDecalFromActor(AActor *actor, const FDecalBase *decal, int flags, double angle, double zofs,
	                         double distance)
	{
		// The trace has to start in a sector, so an actor that has none places nothing.
		if (actor->CurSector == nullptr) return false;
		if (!(flags & 1)) angle += actor->angle;
		// Starts from the middle of the body and takes off Floorclip, the depth by which the actor
		// is sunk in the floor. A height of 56 with no clip and no offset gives 28 above the
		// actor's position.
		double z = actor->pos.Z + actor->Height / 2 - actor->Floorclip + zofs;
		// A bobbing actor is drawn away from its stored position, so the same swing is added to
		// keep the decal level with what is seen. At 5.625 degrees a step and a factor of 1, one
		// swing takes 64 tics and reaches 8 units times the strength.
		if (actor->flags2 & AF2_FLOATBOB)
			z += AngleSin((actor->Level->maptime * actor->FloatBobFactor + actor->FloatBobPhase) * 5.625) *
			     8 * actor->FloatBobStrength;
		return PlaceDecalAlongTrace(actor->Level, decal, actor->CurSector, actor->pos.X, actor->pos.Y, z,
		                            angle, distance, (flags & 2) != 0) != nullptr;
	}

	// A player's copy of a user-info CVar, none for a name that is not one. The copies carry only
	// the mod flag, so the kind is read from the console's own CVar of that name.
	FBaseCVar *PlayerUserInfoCVar(int player, const char *name)
	{
		const FBaseCVar *local = FindConsoleVariable(name);
		if (local == nullptr || !(local->GetFlags() & CVF_UserInfo)) return nullptr;
		return GetCVar(player, name);
	}

	// A CVar set on a script's behalf: a server setting only from the arbitrator's node; a string
	// number with no text sets the empty text.
	void AssignCVarValue(DLevelScript *script, FBaseCVar *cvar, int32_t value, bool isString, bool forced)
	{
		// The refusal is silent: the functions that call this still answer 1 to the script on such
		// a node.
		if ((cvar->GetFlags() & CVF_ServerInfo) && consoleplayer != Net_Arbitrator) return;
		UCVarValue v;
		ECVarType type;
		if (isString)
		{
			const char *text = ACS_StringText(script, value);
			v.String = text != nullptr ? text : "";
			type = CVAR_String;
		}
		else if (cvar->GetRealType() == CVAR_Float)
		{
			// Scripts hold fractions as 16.16 numbers, so 98304 sets a float CVar to 1.5. CVars of
			// other kinds take the number unscaled in the branch below.
			v.Float = float(value / 65536.0);
			type = CVAR_Float;
		}
		else
		{
			v.Int = value;
			type = CVAR_Int;
		}
		if (forced)
			cvar->ForceSet(v, type, true);
		else
			cvar->SetValue(v, type);
	}

	// Null counts as the empty text, so two missing strings compare equal. Only the sign of the
	// result means anything, and a limited comparison with n of 0 gives 0 whatever the texts are.
	int32_t CompareTexts(const char *a, const char *b, bool noCase, bool limited, size_t n)
	{
		if (a == nullptr) a = "";
		if (b == nullptr) b = "";
		if (limited) return noCase ? strncasecmp(a, b, n) : strncmp(a, b, n);
		return noCase ? strcasecmp(a, b) : strcmp(a, b);
	}
} // namespace

// Writes the copy of the CVar kept for that player and, when the player is the one at this
// console, the console's own CVar too. The answer is 0 for an absent player, a name that is not
// user info, a hidden CVar or one without the mod flag.
int32_t DLevelScript::AssignPlayerCVar(int player, const char *name, int32_t value, bool isString)
{
	// The range is tested before playeringame is read, and the unsigned cast makes a negative
	// player number fail it as well.
	if (uint32_t(player) > 7 || !playeringame[player]) return 0;
	FBaseCVar *cvar = PlayerUserInfoCVar(player, FName(name).GetChars());
	if (cvar == nullptr || (cvar->GetFlags() & CVF_Hidden) || !(cvar->GetFlags() & CVF_Mod)) return 0;
	AssignCVarValue(this, cvar, value, isString, false);
	// Tells by the body whether this player is the one at this console. The null test matters
	// because two players without bodies would otherwise compare equal. This second write is
	// forced, where the one above goes through SetValue.
	if (players[player].mo != nullptr && players[player].mo == players[consoleplayer].mo)
		if (FBaseCVar *local = FindConsoleVariable(name)) AssignCVarValue(this, local, value, isString, true);
	return 1;
}

// A CVar that is not user info is written directly. A user-info CVar belongs to a player, so it is
// handed to AssignPlayerCVar for the activator, and without a player as activator the answer is 0.
// Hidden, locked and non-mod CVars are refused before either path.
int32_t DLevelScript::AssignCVarByName(AActor *activator, const char *name, int32_t value, bool isString)
{
	FBaseCVar *cvar = FindConsoleVariable(name);
	if (cvar == nullptr) return 0;
	const uint32_t flags = cvar->GetFlags();
	if ((flags & (CVF_Hidden | CVF_NoSet)) || !(flags & CVF_Mod)) return 0;
	if (!(flags & CVF_UserInfo))
	{
		AssignCVarValue(this, cvar, value, isString, false);
		return 1;
	}
	if (activator == nullptr || activator->player == nullptr) return 0;
	// The player's number is the distance of the pointer from the start of the players array.
	return AssignPlayerCVar(int(activator->player - players), name, value, isString);
}

// An empty or null name leaves that fog as it was, so a script can change just one of the two. A
// name that is given is stored as the lookup returns it, null included. The lookups are done once,
// ahead of the walk over the actors.
void DLevelScript::AssignTeleportFogs(int tid, const char *sourceFog, const char *destFog)
{
	const bool setSource = sourceFog != nullptr && *sourceFog != 0;
	const bool setDest = destFog != nullptr && *destFog != 0;
	PClassInfo *source = setSource ? ACS_ActorClassByName(sourceFog, true) : nullptr;
	PClassInfo *dest = setDest ? ACS_ActorClassByName(destFog, true) : nullptr;
	ForEachWithTid(this, tid,
	               [&](AActor *a)
	               {
		               if (setSource) a->TeleFogSourceType = source;
		               if (setDest) a->TeleFogDestType = dest;
	               });
}

// The count covers only actors whose two fogs differed. Where both are the same a swap would
// change nothing, so the actor is passed over and not counted.
int32_t DLevelScript::ExchangeTeleportFogs(int tid)
{
	int32_t count = 0;
	ForEachWithTid(this, tid,
	               [&](AActor *a)
	               {
		               if (a->TeleFogSourceType == a->TeleFogDestType) return;
		               std::swap(a->TeleFogSourceType, a->TeleFogDestType);
		               count++;
	               });
	return count;
}

void DLevelScript::ApplyActorYaw(int tid, int32_t angle, bool interpolate)
{
	// Converted once, outside the walk, since each actor gets the same angle.
	const double degrees = ACSAngleDegrees(angle);
	ForEachWithTid(this, tid,
	               [&](AActor *a) { a->SetAngle(degrees, interpolate ? SetAngleInterpolate : 0); });
}

void DLevelScript::ApplyActorPitch(int tid, int32_t angle, bool interpolate)
{
	// Pitch is signed, so the angle is passed through a 32-bit binary angle and read back as a
	// signed number, which brings it within half a turn of level. An ACS angle of 49152 is 270
	// degrees, becomes 3221225472, reads as -1073741824 when signed, and ends as -90 degrees.
	const double degrees =
	    double(int32_t(uint32_t(uint64_t(std::llround(ACSAngleDegrees(angle) * 11930464.711111112))))) *
	    (360.0 / 4294967296.0);
	ForEachWithTid(this, tid,
	               [&](AActor *a) { a->SetPitch(degrees, interpolate ? SetAngleInterpolate : 0); });
}

void DLevelScript::ApplyActorRoll(int tid, int32_t angle, bool interpolate)
{
	const double degrees = ACSAngleDegrees(angle);
	ForEachWithTid(this, tid, [&](AActor *a) { a->SetRoll(degrees, interpolate ? SetAngleInterpolate : 0); });
}

// Sets needed to 0 unless the call was turned down for too few arguments, in which case it holds
// the minimum. Many functions answer 0 in normal use, so needed is the only sign by which the
// caller can tell such a refusal from a real result.
int32_t DLevelScript::CallBuiltin(int argCount, int index, const int32_t *args, int &needed)
{
	needed = 0;
	// The range test stands first because the table is read with the index right after it.
	if (index < 0 || index > 401 || BuiltinMinimums.Min[index] < 0) return 0;
	const int min = BuiltinMinimums.Min[index];
	// With COMPATF2_NOACSARGCHECK set, a call with too few arguments goes on to its case instead
	// of stopping here.
	if (argCount < min && !(level->compatflags2 & COMPATF2_NOACSARGCHECK))
	{
		needed = min;
		return 0;
	}
	// Neither of these helpers looks at argCount, so a case has to test for an optional argument
	// before using them. The text can be null, and each case decides what that means for it.
	auto str = [&](int i) { return ACS_StringText(this, args[i]); };
	// Reads an argument as a 16.16 number: 32768 is 0.5.
	auto fixed = [&](int i) { return args[i] / 65536.0; };

	switch (index)
	{
	// ---- custom keys of lines, sectors and sides ----
	case ACSF_ReadLineKeyInt:
	case ACSF_ReadLineKeyFixed:
	{
		// The second argument of the key lookups picks the kind of map part: 0 for lines, 1 for
		// sides and 2 for sectors. A missing part is passed on as number -1 instead of being
		// answered here.
		Line *line = LineOfId(this, args[0]);
		const char *key = str(1);
		const int li = line != nullptr ? line->Index() : -1;
		const FName name(key != nullptr ? key : "", true);
		if (index == ACSF_ReadLineKeyInt) return GetUDMFInt(level, 0, li, name);
		// The fraction form turns the stored value into 16.16, so a key of 1.5 answers 98304,
		// while the integer form above returns its value unscaled.
		return ACS_DoubleToFixed(GetUDMFFloat(level, 0, li, name));
	}
	case ACSF_ReadSectorKeyInt:
	case ACSF_ReadSectorKeyFixed:
	{
		// When several sectors share the tag, only the first one's keys are read.
		Sector *sector = FirstSectorOfTag(level, args[0]);
		const char *key = str(1);
		const int si = sector != nullptr ? sector->Index() : -1;
		const FName name(key != nullptr ? key : "", true);
		if (index == ACSF_ReadSectorKeyInt) return GetUDMFInt(level, 2, si, name);
		return ACS_DoubleToFixed(GetUDMFFloat(level, 2, si, name));
	}
	case ACSF_ReadSideKeyInt:
	case ACSF_ReadSideKeyFixed:
	{
		const int side = SidedefNumberOfLine(this, args[0], args[1]);
		const char *key = str(2);
		const FName name(key != nullptr ? key : "", true);
		if (index == ACSF_ReadSideKeyInt) return GetUDMFInt(level, 1, side, name);
		return ACS_DoubleToFixed(GetUDMFFloat(level, 1, side, name));
	}
	case ACSF_ReservedQuery3:
	case ACSF_ReservedQuery4:
		return 0;

	// ---- actor state ----
	case ACSF_ReadActorVelocityX:
	case ACSF_ReadActorVelocityY:
	case ACSF_ReadActorVelocityZ:
	{
		AActor *a = ACS_SelectActor(this, args[0]);
		if (a == nullptr) return 0;
		return ACS_DoubleToFixed(index == ACSF_ReadActorVelocityX   ? a->Vel.X
		                         : index == ACSF_ReadActorVelocityY ? a->Vel.Y
		                                                            : a->Vel.Z);
	}
	// ---- the activator and pointers ----
	case ACSF_ReplaceActivator:
	{
		// The two ways treat the tid differently. With a pointer selector it goes through
		// ACS_SelectActor and the selector is applied to that actor; without one,
		// FindFirstActorByTid takes it as it stands. If nothing is found the script is left with
		// no activator, where ACSF_ActivatorFromAim keeps the old one.
		AActor *chosen = nullptr;
		if (argCount > 1 && args[1] != 0)
			chosen = SelectActorPointer(level, ACS_SelectActor(this, args[0]), uint32_t(args[1]));
		else
			chosen = FindFirstActorByTid(level, args[0]);
		if (chosen != nullptr && chosen->IsDestroyed()) chosen = nullptr;
		activator = chosen;
		// The collector works in steps and may have finished with this script already, so it must
		// be told of the new reference or it could free the actor while the script still holds it.
		GC::WriteBarrier(this, chosen);
		return chosen != nullptr ? 1 : 0;
	}
	case ACSF_AssignActivatorPointer:
	{
		AActor *self = Activator();
		if (self == nullptr) return 0;
		// Tid 0 starts from the activator itself, and the optional selector is then followed from
		// whichever actor was found.
		AActor *chosen = args[1] == 0 ? self : FindFirstActorByTid(level, args[1]);
		if (argCount > 2) chosen = SelectActorPointer(level, chosen, uint32_t(args[2]));
		// An actor is not made to point at itself: that choice is turned into null, which is what
		// gets assigned, and the answer is then 0. The test has to come after the selector, since
		// that may lead back to the activator.
		if (chosen == self) chosen = nullptr;
		AssignActorPointer(self, args[0], chosen, argCount > 3 ? args[3] : 0);
		return chosen != nullptr ? 1 : 0;
	}
	case ACSF_PointersMatch:
	{
		// Both selectors start from the activator by default. Three arguments move only the first
		// to another actor, and four set both. Two selectors that each lead to no actor compare
		// equal, so the answer is then 1.
		AActor *first = Activator(), *second = Activator();
		if (argCount == 3)
			first = ACS_SelectActor(this, args[2]);
		else if (argCount == 4)
		{
			first = ACS_SelectActor(this, args[2]);
			second = args[3] == args[2] ? first : ACS_SelectActor(this, args[3]);
		}
		return SelectActorPointer(level, first, uint32_t(args[0])) ==
		               SelectActorPointer(level, second, uint32_t(args[1]))
		           ? 1
		           : 0;
	}
	case ACSF_ReadActorEyeHeight:
	{
		AActor *a = ACS_SelectActor(this, args[0]);
		if (a == nullptr) return 0;
		if (a->player != nullptr)
		{
			// The eye is the player's own: a voodoo doll of another class tells the body's.
			AActor *body = a->player->mo != nullptr ? a->player->mo : a;
			// The view height is a field declared in script, so it is found by name and read only
			// if the class has it. A body class without the field contributes 0, leaving the
			// crouch offset alone.
			static const FName nameViewHeight("ViewHeight");
			PSymbol *sym = body->GetClass()->FindSymbol(nameViewHeight, true);
			double view = 0;
			if (sym != nullptr && sym->IsKindOf(RUNTIME_CLASS(PField)))
				view = *static_cast<double *>(body->GetScriptVariable(nameViewHeight, nullptr));
			return ACS_DoubleToFixed(view + a->player->crouchviewdelta);
		}
		// The value -2147483648 marks a camera height that was not set, and half the actor's
		// height takes its place: 56 gives 28, or 1835008 in 16.16.
		return ACS_DoubleToFixed(a->CameraHeight == -2147483648.0 ? a->Height / 2 : a->CameraHeight);
	}
	// A supply past the range of a tic count is held at its end rather than wrapped round into
	// one that ran out long ago.
	case ACSF_ReadPlayerAirLeft:
		if (uint32_t(args[0]) > 7 || !playeringame[args[0]]) return 0;
		// air_finished is the tic at which the air ends, so what is left is its distance from the
		// present tic, negative once that tic has passed. The subtraction is made in 64 bits to be
		// free of overflow before it is held to range.
		return SaturatedInt32(int64_t(players[args[0]].air_finished) - level->maptime);
	case ACSF_WritePlayerAirLeft:
		if (uint32_t(args[0]) > 7 || !playeringame[args[0]]) return 0;
		// Stores an end tic, not an amount. With maptime at 1000, an argument of 700 stores 1700,
		// and a read 300 tics later gives 400.
		players[args[0]].air_finished = SaturatedInt32(int64_t(level->maptime) + args[1]);
		return 1;
	case ACSF_ActorClassIs:
	{
		AActor *a = ACS_SelectActor(this, args[0]);
		const char *name = str(1);
		if (a == nullptr || name == nullptr) return 0;
		// The class itself has to match: an actor of a subclass answers 0.
		return a->GetClass()->TypeName == FName(name, true) ? 1 : 0;
	}
	case ACSF_TestActorProperty:
		return ActorPropertyEquals(args[0], args[1], args[2]);
	// ---- spawning without the blocked-spot test ----
	case ACSF_SpawnAtSpotsUnchecked:
		return SpawnAtSpotActors(args[0], args[1], args[2], args[3], true);
	case ACSF_SpawnAtSpotsFacingUnchecked:
		return SpawnAtSpotActorsFacing(args[0], args[1], args[2], true);
	case ACSF_SpawnUnchecked:
		return SpawnActorAtFixed(this, args[0], args[1], args[2], args[3], argCount > 4 ? args[4] : 0,
		                         argCount > 5 ? args[5] : 0, true);
	case ACSF_FreeThingId:
		// Both arguments may be left out, and a second argument below 1 is passed on as 0.
		return level->FindUniqueTid(argCount > 0 ? args[0] : 0, argCount > 1 && args[1] > 0 ? args[1] : 0);
	case ACSF_ThingIdInUse:
		return FindFirstActorByTid(level, args[0]) != nullptr ? 1 : 0;
	case ACSF_ActorClassName:
	{
		AActor *a = ACS_SelectActor(this, args[0]);
		return PoolText(a != nullptr ? a->GetClass()->TypeName.GetChars() : "None");
	}
	case ACSF_ActivatorWeaponName:
	{
		AActor *a = Activator();
		AActor *weapon = a != nullptr && a->player != nullptr ? a->player->ReadyWeapon : nullptr;
		return PoolText(weapon != nullptr ? weapon->GetClass()->TypeName.GetChars() : "None");
	}
	case ACSF_ActorHasFlag:
	{
		AActor *a = ACS_SelectActor(this, args[0]);
		const char *flag = str(1);
		if (a == nullptr || flag == nullptr) return 0;
		return CheckActorFlagByName(a, flag, true);
	}
	case ACSF_WriteActorFlag:
	{
		const char *flag = str(1);
		if (flag == nullptr) return 0;
		if (args[0] == 0)
		{
			// For tid 0 the answer is 1 or 0 for the activator alone. For any other tid it is the
			// number of actors on which the flag was set.
			AActor *a = Activator();
			return a != nullptr && SetActorFlagByName(a, flag, args[2] != 0, true) ? 1 : 0;
		}
		int count = 0;
		ForEachWithTid(this, args[0],
		               [&](AActor *a)
		               {
			               if (SetActorFlagByName(a, flag, args[2] != 0, false)) count++;
		               });
		return count;
	}
	case ACSF_TurnActorYaw:
		ApplyActorYaw(args[0], args[1], argCount > 2 && args[2] != 0);
		return 0;
	case ACSF_TurnActorPitch:
		ApplyActorPitch(args[0], args[1], argCount > 2 && args[2] != 0);
		return 0;
	case ACSF_WriteActorRoll:
		ApplyActorRoll(args[0], args[1], false);
		return 0;
	case ACSF_TurnActorRoll:
		ApplyActorRoll(args[0], args[1], argCount > 2 && args[2] != 0);
		return 0;
	case ACSF_ReadActorRoll:
	{
		AActor *a = ACS_SelectActor(this, args[0]);
		return a != nullptr ? BinaryAngleToACS(a->roll) : 0;
	}
	case ACSF_InventoryCapacity:
		return CheckInventoryForScript(ACS_SelectActor(this, args[0]), str(1), true);
	case ACSF_ActorHasStateLabel:
	{
		AActor *a = ACS_SelectActor(this, args[0]);
		const char *label = str(1);
		if (a == nullptr || label == nullptr) return 0;
		return a->GetClass()->FindStateByString(label, argCount > 2 && args[2] != 0) != nullptr ? 1 : 0;
	}
	case ACSF_ActorClassExists:
		return ACS_ActorClassByName(str(0), true) != nullptr ? 1 : 0;

	// ---- named scripts ----
	case ACSF_NamedScriptRun:
	case ACSF_NamedScriptPause:
	case ACSF_NamedScriptStop:
	case ACSF_NamedScriptRunLocked:
	case ACSF_NamedScriptRunLockedDoor:
	case ACSF_NamedScriptRunForResult:
	case ACSF_NamedScriptRunAlways:
	{
		const char *name = str(0);
		// A named script is known by the negative of its name's index, which keeps it apart from
		// scripts numbered from 1 up. ACSF_ScriptNumberOfName returns the same number.
		const int number = name != nullptr ? -FName(name, true).GetIndex() : 0;
		int32_t a[4] = {};
		// Takes up to four further arguments and leaves the rest at 0. With argCount 3, a[0] and
		// a[1] are filled from args[1] and args[2].
		for (int i = 1; i < 5 && i < argCount; i++)
			a[i - 1] = args[i];
		// Runs through the line special so that the new script starts with this one's line,
		// activator and side.
		return ExecuteSpecial(level, NamedScriptSpecials[index - ACSF_NamedScriptRun], activationline,
		                      Activator(), backside, number, a[0], a[1], a[2], a[3]);
	}
	// ---- sounds on actors ----
	case ACSF_PlayNamedSound:
	case ACSF_PlayActorSlotSound:
	{
		// The low three bits are the channel and the rest are flags; they are split apart where
		// the sound is started. With no argument the channel is 4, and 0x1104 would split into
		// channel 4 and flags 0x1100.
		int flags = argCount > 2 ? args[2] : 4;
		if (argCount > 4 && args[4] != 0) flags |= 0x1100;
		if (argCount > 6 && args[6] != 0) flags |= 0x4000;
		const double volume = argCount > 3 ? fixed(3) : 1.0;
		const double attenuation = argCount > 5 ? fixed(5) : 1.0;
		int named = 0;
		if (index == ACSF_PlayNamedSound)
		{
			const char *name = str(1);
			named = name != nullptr ? S_FindSound(name) : 0;
			// The name is the same for every actor, so an unknown sound ends the call before the
			// walk begins.
			if (named <= 0) return 0;
		}
		ForEachWithTid(
		    this, args[0],
		    [&](AActor *a)
		    {
			    // A sector marked silent keeps its actors quiet, and only those actors are
			    // skipped.
			    if (a->CurSector != nullptr && (a->CurSector->Flags & SECF_SILENT)) return;
			    int id = named;
			    if (index == ACSF_PlayActorSlotSound)
			    {
				    static const FName nameHowl("HowlSound"), namePush("PushSound");
				    // A script's slot number is the position in this list, so the order is fixed
				    // by the scripts that use it.
				    const FSoundIndex slots[] = {a->SeeSound,    a->AttackSound,     a->PainSound,
				                                 a->DeathSound,  a->ActiveSound,     a->UseSound,
				                                 a->BounceSound, a->WallBounceSound, a->CrushPainSound};
				    // The unsigned cast keeps a negative slot from reaching the array. Slots 9 and
				    // 10 are fields declared in script and are read by name if the class has them.
				    // Any other slot leaves the id at 0, and the actor is skipped below.
				    if (uint32_t(args[1]) < 9)
					    id = slots[args[1]].ID;
				    else if (args[1] == 9 || args[1] == 10)
				    {
					    const FName field = args[1] == 9 ? nameHowl : namePush;
					    PSymbol *sym = a->GetClass()->FindSymbol(field, true);
					    if (sym != nullptr && sym->IsKindOf(RUNTIME_CLASS(PField)))
						    id = static_cast<FSoundIndex *>(a->GetScriptVariable(field, nullptr))->ID;
				    }
				    if (id <= 0) return;
			    }
			    S_StartActorSound(a, flags & 7, flags & ~7, id, volume, attenuation, 0.0, 0.0);
		    });
		return 0;
	}
	case ACSF_HaltActorSound:
	{
		// The default matches the channel a sound gets when it is played without flags, so a plain
		// stop ends a plain start.
		const int channel = argCount > 1 ? args[1] : 4;
		ForEachWithTid(this, args[0], [&](AActor *a) { S_StopActorSound(a, channel); });
		return 0;
	}
	case ACSF_ActorSoundVolume:
	{
		const double volume = fixed(2);
		ForEachWithTid(this, args[0], [&](AActor *a) { S_ChangeActorSoundVolume(a, args[1], volume); });
		return 0;
	}

	// ---- script fields and CVars ----
	case ACSF_AssignActorUserVar:
	case ACSF_AssignActorUserArray:
	{
		const char *text = str(1);
		const FName name(text != nullptr ? text : "");
		if (name == NAME_None) return 0;
		// The two forms place their arguments differently: the array form has the element in
		// args[2] and the value in args[3], while the plain form has its value in args[2] and
		// works on element 0.
		const int32_t element = index == ACSF_AssignActorUserArray ? args[2] : 0;
		const int32_t value = index == ACSF_AssignActorUserArray ? args[3] : args[2];
		if (args[0] == 0)
		{
			WriteUserField(Activator(), name, element, value);
			return 1;
		}
		int count = 0;
		ForEachWithTid(this, args[0],
		               [&](AActor *a)
		               {
			               WriteUserField(a, name, element, value);
			               count++;
		               });
		return count;
	}
	case ACSF_FetchActorUserVar:
	case ACSF_FetchActorUserArray:
	{
		const char *text = str(1);
		const FName name(text != nullptr ? text : "");
		if (name == NAME_None) return 0;
		return ReadUserFieldForScript(ACS_SelectActor(this, args[0]), name,
		                              index == ACSF_FetchActorUserArray ? args[2] : 0);
	}
	case ACSF_PlayerCVarValue:
	case ACSF_PlayerCVarText:
	{
		const char *text = str(1);
		if (text == nullptr || uint32_t(args[0]) > 7 || !playeringame[args[0]]) return 0;
		FBaseCVar *cvar = PlayerUserInfoCVar(args[0], text);
		if (cvar == nullptr) return 0;
		return CVarValueForScript(cvar, index == ACSF_PlayerCVarText);
	}
	case ACSF_CVarText:
	{
		const char *text = str(0);
		AActor *a = Activator();
		// An activator that is not a player, or none at all, gives player number -1.
		const int player = a != nullptr && a->player != nullptr ? int(a->player - players) : -1;
		return text != nullptr ? CVarValueForScript(GetCVar(player, text), true) : 0;
	}
	case ACSF_CallScriptFunction:
		// The argument count is passed along because the number of arguments depends on the
		// function being called.
		return ScriptCallFromACS(this, Activator(), argCount, args);
	case ACSF_ScriptNumberOfName:
	{
		const char *name = str(0);
		return name != nullptr ? -FName(name, true).GetIndex() : 0;
	}

	// ---- strings ----
	case ACSF_StringByteAt:
	{
		const char *text = str(0);
		// A position at or past the end answers 0, as does a negative one, so a script can step
		// through a text until it reads 0.
		if (text == nullptr || args[1] < 0 || size_t(args[1]) >= strlen(text)) return 0;
		// The byte is taken as signed, so values above 127 come out negative: 233 answers -23.
		return int32_t(int8_t(text[args[1]]));
	}
	case ACSF_CompareStrings:
	case ACSF_CompareStringsNoCase:
		// Equal string numbers mean the same text, so the lookup and the comparison are skipped.
		if (args[0] == args[1]) return 0;
		return CompareTexts(str(0), str(1), index == ACSF_CompareStringsNoCase, argCount > 2,
		                    size_t(uint32_t(args[2])));
	case ACSF_StringHead:
	case ACSF_StringTail:
	{
		const char *text = str(0);
		const size_t length = text != nullptr ? strlen(text) : 0;
		if (length == 0) return PoolText("");
		// Read as unsigned, a negative count becomes a very large one and is cut to the length,
		// giving the whole text.
		const size_t count = std::min(length, size_t(uint32_t(args[1])));
		// For "abcdef" with a count of 2 the head is "ab"; the tail starts at 6 - 2 = 4 and is
		// "ef".
		return index == ACSF_StringHead ? PoolText(text, count) : PoolText(text + length - count, count);
	}
	case ACSF_StringSlice:
	{
		const char *text = str(0);
		const size_t length = text != nullptr ? strlen(text) : 0;
		const int32_t start = args[1], count = args[2];
		// A start at the end or past it gives the empty text. This also ensures that the
		// subtraction below cannot go under zero.
		if (length == 0 || start < 0 || size_t(start) >= length) return PoolText("");
		const size_t rest = length - size_t(start);
		// A negative count, or one beyond the end, means the rest of the text. From "abcdef" with
		// start 2, a count of 3 gives "cde" and a count of -1 gives "cdef".
		return PoolText(text + start, count < 0 || size_t(count) > rest ? rest : size_t(count));
	}

	case ACSF_FontExists:
	{
		const char *name = str(0);
		return name != nullptr && *name != 0 && FontService->GetFont(name) != nullptr ? 1 : 0;
	}

	// ---- numbers ----
	case ACSF_IntSquareRoot:
		// Taking off just under a half before rounding brings the root down to the whole number
		// below it. For 15 the root 3.873 becomes 3.373 and gives 3; for 16 the root 4 becomes
		// 3.500000015 and still gives 4.
		return args[0] <= 0 ? 0 : int32_t(std::lround(det_sqrt(double(args[0])) - 0.499999985));
	case ACSF_FixedSquareRoot:
		return args[0] < 0 ? 0 : ACS_DoubleToFixed(det_sqrt(fixed(0)));
	case ACSF_FixedHypotenuse:
	{
		// Working in doubles leaves room for the squares: sides of 300.0 and 400.0 give 500.0,
		// though 300 squared is already 90000, beyond the 32767 a 16.16 number can hold.
		const double x = fixed(0), y = fixed(1);
		return ACS_DoubleToFixed(det_sqrt(x * x + y * y));
	}
	case ACSF_FixedTruncate:
		// Clearing the fraction bits rounds downward, not toward zero: -1.5 is -98304 and becomes
		// -131072, which is -2.0.
		return args[0] & ~0xFFFF;
	case ACSF_FixedNearest:
		// Adds a half and clears the fraction, so 1.5 gives 2.0. The sum is unsigned because
		// overflow in signed arithmetic is undefined, while here it just wraps.
		return int32_t((uint32_t(args[0]) + 0x8000u) & ~0xFFFFu);
	case ACSF_FixedNextWhole:
		// Gives the whole number strictly above the argument's own whole part, so 1.25 gives 2.0
		// and 2.0 gives 3.0.
		return int32_t((uint32_t(args[0]) & ~0xFFFFu) + 0x10000u);

	// ---- HUD layout ----
	case ACSF_HudClipRectangle:
		// Arguments left out fall back to 0, or to true for the aspect setting, so a call with
		// none at all clears the rectangle and the wrap width together.
		cliprectleft = argCount > 0 ? args[0] : 0;
		cliprectop = argCount > 1 ? args[1] : 0;
		cliprectwidth = argCount > 2 ? args[2] : 0;
		cliprectheight = argCount > 3 ? args[3] : 0;
		wrapwidth = argCount > 4 ? args[4] : 0;
		cliprectaspect = argCount > 5 ? args[5] != 0 : true;
		return 0;
	case ACSF_HudWrapWidth:
		wrapwidth = argCount > 0 ? args[0] : 0;
		return 0;

	// ---- lines, sectors and polyobjects ----
	case ACSF_PolyobjPositionX:
	case ACSF_PolyobjPositionY:
		for (const Polyobj &po : level->Polyobjects)
			if (po.tag == args[0])
				return ACS_DoubleToFixed(index == ACSF_PolyobjPositionX ? po.StartSpot.X : po.StartSpot.Y);
		// No polyobject has this tag. A 0 could be a real coordinate, so the largest number is
		// used to mark the miss.
		return 0x7FFFFFFF;
	case ACSF_WriteLineActivation:
	{
		FLineIdIterator it(level->tags, args[0]);
		for (int l; (l = it.Next()) >= 0;)
		{
			Line &line = level->lines[l];
			line.activation = uint32_t(args[1]);
			// The third argument has three outcomes: 1 or more sets the flag, 0 clears it, and a
			// negative or absent one leaves it as it was.
			if (argCount > 2 && args[2] >= 1)
				line.flags |= 0x200;
			else if (argCount > 2 && args[2] == 0)
				line.flags &= ~0x200u;
		}
		return 0;
	}
	case ACSF_ReadLineActivation:
	{
		FLineIdIterator it(level->tags, args[0]);
		const int l = it.Next();
		return l >= 0 ? int32_t(level->lines[l].activation) : 0;
	}
	case ACSF_LineHealthValue:
	{
		FLineIdIterator it(level->tags, args[0]);
		const int l = it.Next();
		if (l < 0) return 0;
		const Line &line = level->lines[l];
		// A line in a health group answers with the group's shared health.
		return line.healthgroup > 0 ? HealthOfGroup(level, line.healthgroup, line.health) : line.health;
	}
	case ACSF_PointOnLineX:
	case ACSF_PointOnLineY:
	{
		FLineIdIterator it(level->tags, args[0]);
		const int l = it.Next();
		if (l < 0) return 0;
		const Line &line = level->lines[l];
		// The position along the line is a fraction of its length measured from v1: 0 is v1, 1.0
		// is the other end, and values outside that range lie beyond the ends.
		const double f = fixed(1);
		const DVector2 d = line.delta;
		double x = line.v1->p.X + f * d.X, y = line.v1->p.Y + f * d.Y;
		if (args[2] != 0)
		{
			const double o = fixed(2);
			const double length = det_sqrt(d.X * d.X + d.Y * d.Y);
			// A line of no length has no sideways direction, so the factor becomes 0 and the
			// offset is dropped instead of dividing by zero.
			const double k = length != 0 ? 1 / length : 0;
			// Moves the point at right angles to the line, toward its right seen from v1. On a
			// line from (0, 0) with delta (100, 0), a fraction of 0.5 and an offset of 10 give k =
			// 0.01 and the point (50, -10).
			x += o * k * d.Y;
			y += o * k * -d.X;
		}
		return ACS_DoubleToFixed(index == ACSF_PointOnLineX ? x : y);
	}
	// ---- CVar writes ----
	case ACSF_AssignCVarInt:
	case ACSF_AssignCVarText:
	{
		const char *name = str(0);
		return name != nullptr ? AssignCVarByName(Activator(), name, args[1], index == ACSF_AssignCVarText)
		                       : 0;
	}
	case ACSF_AssignPlayerCVarInt:
	case ACSF_AssignPlayerCVarText:
	{
		const char *name = str(1);
		return name != nullptr ? AssignPlayerCVar(args[0], name, args[2], index == ACSF_AssignPlayerCVarText)
		                       : 0;
	}

	// ---- sound sequences ----
	case ACSF_StartActorSoundSequence:
	{
		const char *name = str(1);
		if (name != nullptr)
			ForEachWithTid(this, args[0], [&](AActor *a) { S_StartActorSequenceByName(a, name, 0); });
		return 0;
	}
	case ACSF_StartSectorSoundSequence:
	{
		const char *name = str(1);
		if (name == nullptr) return 0;
		FSectorTagIterator it(level->tags, args[0]);
		for (int s; (s = it.Next()) >= 0;)
			S_StartSectorSequenceByName(&level->sectors[s], args[2], name, 0);
		return 0;
	}
	case ACSF_StartPolyobjSoundSequence:
	{
		const char *name = str(1);
		if (name == nullptr) return 0;
		// Only the first polyobject with the tag starts the sequence, where the sector form above
		// starts it in each tagged sector.
		for (Polyobj &po : level->Polyobjects)
			if (po.tag == args[0])
			{
				S_StartPolyobjectSequenceByName(&po, name, 0);
				break;
			}
		return 0;
	}

	// ---- earthquakes ----
	case ACSF_QuakeWithNamedSound:
	{
		const char *sound = str(5);
		StartQuake(level, Activator(), args[0], args[1], args[2], args[3], args[4],
		           FSoundIndex(sound != nullptr ? S_FindSound(sound) : 0));
		return 0;
	}
	case ACSF_QuakeExtended:
	{
		// Supplies the default for an argument that was not passed. Where the value is divided
		// afterwards the default is in 16.16 too: 65536 is 1.0 and 32768 is 0.5.
		auto arg = [&](int i, int32_t def) { return i < argCount ? args[i] : def; };
		const char *sound = str(7);
		return StartQuakeEx(level, Activator(), args[0], args[1], args[2], args[3], args[4], args[5], args[6],
		                    FSoundIndex(sound != nullptr ? S_FindSound(sound) : 0), arg(8, 0),
		                    arg(9, 65536) / 65536.0, arg(10, 65536) / 65536.0, arg(11, 65536) / 65536.0,
		                    arg(12, 0), arg(13, 0), arg(14, 0) / 65536.0, arg(15, 0) / 65536.0,
		                    arg(16, 65536) / 65536.0, arg(17, 32768) / 65536.0, arg(18, 0))
		           ? 1
		           : 0;
	}

	// ---- decals and particles ----
	case ACSF_PlaceDecalFromActors:
	{
		const char *name = str(1);
		const FDecalBase *decal = name != nullptr ? DecalLibrary.FindNode(FName(name, true)) : nullptr;
		if (decal == nullptr) return 0;
		auto arg = [&](int i, int32_t def) { return i < argCount ? args[i] : def; };
		const int32_t flags = arg(2, 0);
		const double angle = arg(3, 0) / 65536.0;
		// Flag 16 says the height offset is a 16.16 number and not a count of whole units: 524288
		// with the flag and 8 without it both mean 8.
		const double zofs = (flags & 16) ? arg(4, 0) / 65536.0 : double(arg(4, 0));
		const double distance = (flags & 8) ? arg(5, 64) / 65536.0 : double(arg(5, 64));
		if (args[0] == 0)
		{
			AActor *a = Activator();
			return a != nullptr && SprayDecalFromActor(a, decal, flags, angle, zofs, distance) ? 1 : 0;
		}
		int32_t placed = 0;
		ForEachWithTid(this, args[0],
		               [&](AActor *a)
		               {
			               if (SprayDecalFromActor(a, decal, flags, angle, zofs, distance)) placed++;
		               });
		return placed;
	}
	case ACSF_EmitParticle:
	{
		auto arg = [&](int i, int32_t def) { return i < argCount ? args[i] : def; };
		const int32_t lifetime = arg(2, 35);
		// A lifetime below one tic spawns nothing, and further down a long one is cut to 255.
		if (lifetime < 1) return 0;
		// Each vector takes three arguments in a row, so the calls with 4, 7 and 10 use arguments
		// 4 to 12, with 0 for those left out.
		auto vec = [&](int i)
		{ return DVector3(arg(i, 0) / 65536.0, arg(i + 1, 0) / 65536.0, arg(i + 2, 0) / 65536.0); };
		const int32_t size = arg(3, 1);
		const double startalpha = std::clamp(arg(13, 255), 0, 255) / 255.0;
		const double sizestep = std::clamp(arg(14, -1), -1, 255) / 255.0;
		const double fadestep = double(arg(15, -1));
		// The size is taken without its sign, and it is negated in 64 bits because the smallest
		// 32-bit number has no positive counterpart.
		level->SpawnParticle(vec(4), vec(7), vec(10), uint32_t(args[0]), std::min(lifetime, 255), startalpha,
		                     double(size < 0 ? -int64_t(size) : int64_t(size)), fadestep, sizestep, 0, 0, 0,
		                     args[1] != 0 ? SPF_FULLBRIGHT : 0, 0, 0);
		return 0;
	}

	// ---- velocity, sight, proximity and damage ----
	case ACSF_WriteActorVelocity:
	{
		const DVector3 v(fixed(1), fixed(2), fixed(3));
		const bool add = args[4] != 0, setbob = args[5] != 0;
		ForEachWithTid(this, args[0], [&](AActor *a) { P_SetThingVelocity(a, v, add, setbob); });
		return 0;
	}
	case ACSF_ActorsCanSee:
	{
		// Turns the script's two option bits into the flags CheckSight takes: bit 1 adds 8 and bit
		// 2 adds 6, so an argument of 3 gives 15.
		const int flags = 1 | ((args[2] & 1) ? 8 : 0) | ((args[2] & 2) ? 6 : 0);
		// With both tids 0 the question is whether the activator sees itself. The answer is 1
		// without a trace, even when there is no activator.
		if (args[0] == 0 && args[1] == 0) return 1;
		auto seesAny = [&](AActor *looker)
		{
			if (args[1] == 0)
			{
				AActor *a = Activator();
				return a != nullptr && CheckSight(looker, a, flags);
			}
			// A new iterator for each looker, because every looker has to be tried against the
			// list of targets from its beginning.
			FActorTidIterator it(level, args[1]);
			for (AActor *target; (target = it.Next()) != nullptr;)
				if (CheckSight(looker, target, flags)) return true;
			return false;
		};
		if (args[0] == 0)
		{
			AActor *a = Activator();
			return a != nullptr && seesAny(a) ? 1 : 0;
		}
		FActorTidIterator it(level, args[0]);
		// One clear pair is enough: the search stops at the first looker that sees any of the
		// targets.
		for (AActor *looker; (looker = it.Next()) != nullptr;)
			if (seesAny(looker)) return 1;
		return 0;
	}
	case ACSF_ActorsNearby:
	{
		AActor *a = ACS_SelectActor(this, args[0]);
		if (a == nullptr) return 0;
		const char *name = str(1);
		PClassInfo *cls = name != nullptr ? ACS_ActorClassByName(name, true) : nullptr;
		auto arg = [&](int i, int32_t def) { return i < argCount ? args[i] : def; };
		return CheckProximity(a, cls, fixed(2), arg(3, 1), arg(4, 0), arg(5, 0), true);
	}
	case ACSF_InflictDamage:
	{
		// Each side is a tid followed by a pointer selector. The target must exist, while the
		// inflictor may be null and the damage then has no source. The inflictor found is passed
		// in both places of the call.
		AActor *target = SelectActorPointer(level, ACS_SelectActor(this, args[0]), uint32_t(args[1]));
		AActor *inflictor = SelectActorPointer(level, ACS_SelectActor(this, args[2]), uint32_t(args[3]));
		if (target == nullptr) return 0;
		const char *type = str(5);
		// Through the class's own DamageMobj, as every other hit: a mod's shield or armour class
		// must see a script's damage too.
		return target->CallDamageMobj(inflictor, inflictor, args[4],
		                              type != nullptr ? FName(type, true) : FName(NAME_None), 0);
	}
	case ACSF_ActorFloorTextureName:
	{
		AActor *a = ACS_SelectActor(this, args[0]);
		const char *name = a != nullptr ? TextureService->Name(a->floorpic.GetIndex()) : nullptr;
		return PoolText(name != nullptr ? name : "");
	}

	// ---- armour and powerups ----
	case ACSF_PlayerArmorOfKind:
	{
		if (uint32_t(args[1]) > 7 || !playeringame[args[1]]) return 0;
		AActor *armor = ArmorOf(players[args[1]].mo);
		const char *type = str(0);
		const int32_t *kind = armor != nullptr ? FieldOf<int32_t>(armor, "ArmorType") : nullptr;
		// The armour's kind is stored as the index of a name, so it is compared with the index of
		// the name asked for. Armour of another kind answers 0 even though the player wears some.
		if (kind == nullptr || type == nullptr || *kind != FName(type, true).GetIndex()) return 0;
		const int32_t *amount = FieldOf<int32_t>(armor, "Amount");
		return amount != nullptr ? *amount : 0;
	}
	case ACSF_PowerupTicsLeft:
	{
		const char *text = str(1);
		PClassInfo *cls = text != nullptr ? ACS_ActorClassByName(text, true) : nullptr;
		bool powerup = false;
		// Climbs from the class through its parents until one is named Powerup. An unknown class
		// starts the loop at null and ends in the same message as a class of another kind.
		for (PClassInfo *c = cls; c != nullptr && !powerup; c = c->ParentClass)
			powerup = c->TypeName == FName("Powerup");
		if (!powerup)
		{
			Printf("'%s' is not a type of Powerup.\n", text != nullptr ? text : "");
			return 0;
		}
		AActor *a = ACS_SelectActor(this, args[0]);
		AActor *item = a != nullptr ? a->FindInventory(cls) : nullptr;
		const int32_t *tics = item != nullptr ? FieldOf<int32_t>(item, "EffectTics") : nullptr;
		return tics != nullptr ? *tics : 0;
	}
	case ACSF_ActivatorArmorDetail:
	{
		AActor *a = Activator();
		if (a == nullptr || a->player == nullptr) return 0;
		AActor *armor = ArmorOf(a);
		const int32_t *amount = armor != nullptr ? FieldOf<int32_t>(armor, "Amount") : nullptr;
		// An armour item with an amount of 0 counts as no armour. Query 0 expects a string number,
		// so it gets "None" from the pool, and the other queries get a plain 0.
		if (amount == nullptr || *amount == 0) return args[0] == 0 ? PoolText("None") : 0;
		auto intField = [&](const char *name)
		{
			const int32_t *v = FieldOf<int32_t>(armor, name);
			return v != nullptr ? *v : 0;
		};
		switch (args[0])
		{
		case 0:
		{
			const int32_t *kind = FieldOf<int32_t>(armor, "ArmorType");
			// The field holds a name index, which is turned back into its text.
			return PoolText(kind != nullptr ? FName(ENamedName(*kind)).GetChars() : "None");
		}
		case 1:
			return intField("MaxAmount");
		case 2:
		{
			// This field is a double, so it is asked for with that size and answered in 16.16; the
			// neighbouring fields are whole numbers returned as they are.
			const double *percent = FieldOf<double>(armor, "SavePercent");
			return percent != nullptr ? ACS_DoubleToFixed(*percent) : 0;
		}
		case 3:
			return intField("MaxAbsorb");
		case 4:
			return intField("MaxFullAbsorb");
		case 5:
			return intField("ActualSaveAmount");
		default:
			return 0;
		}
	}

	// ---- sector damage, glow, fog and health ----
	case ACSF_WriteSectorDamage:
	{
		const FName type = argCount > 2 && str(2) != nullptr ? FName(str(2), true) : FName(NAME_None);
		// Without an argument the interval is 32, and one below 1 is raised to 1.
		const int32_t interval = argCount > 3 ? std::max(args[3], 1) : 32;
		const int32_t leaky = argCount > 4 ? args[4] : 0;
		FSectorTagIterator it(level->tags, args[0]);
		for (int s; (s = it.Next()) >= 0;)
		{
			Sector &sector = level->sectors[s];
			sector.damageamount = args[1];
			sector.damagetype = type;
			sector.damageinterval = int16_t(interval);
			sector.leakydamage = int16_t(leaky);
		}
		return 0;
	}
	case ACSF_SectorPartHealth:
	{
		Sector *sector = FirstSectorOfTag(level, args[0]);
		if (sector == nullptr) return 0;
		switch (args[1])
		{
		case 0:
			return HealthOfGroup(level, sector->healthfloorgroup, sector->healthfloor);
		case 1:
			return HealthOfGroup(level, sector->healthceilinggroup, sector->healthceiling);
		case 2:
			return HealthOfGroup(level, sector->health3dgroup, sector->health3d);
		default:
			return 0;
		}
	}
	case ACSF_WritePlaneGlow:
	{
		const int plane = args[1] == 0 ? 0 : 1;
		// A red of -1 sets every bit of the colour, and green and blue are then ignored. Otherwise
		// the low bytes are packed with red highest: 255, 128, 0 gives 0xFF8000.
		const uint32_t color = args[2] == -1
		                           ? 0xFFFFFFFFu
		                           : uint32_t((args[2] & 255) << 16 | (args[3] & 255) << 8 | (args[4] & 255));
		FSectorTagIterator it(level->tags, args[0]);
		for (int s; (s = it.Next()) >= 0;)
		{
			level->sectors[s].planes[plane].GlowColor = color;
			level->sectors[s].planes[plane].GlowHeight = float(args[5]);
			// Announced after both fields are written, so that whoever reads the plane on this
			// notice finds the new colour and height together.
			LevelMeshUpdates->NotifyPlaneLookChanged(&level->sectors[s], plane);
		}
		return 0;
	}
	case ACSF_WriteSectorFogDensity:
	{
		// The argument is halved before it is held to range: 300 gives 150, and 600 gives 255.
		const int density = std::clamp(args[1] / 2, 0, 255);
		FSectorTagIterator it(level->tags, args[0]);
		for (int s; (s = it.Next()) >= 0;)
			level->sectors[s].SetFogDensity(density);
		return 0;
	}

	// ---- music volume ----
	case ACSF_LevelMusicVolume:
		level->MusicVolume = float(fixed(0));
		S_SetMusicVolume(level->MusicVolume);
		return 0;

	// ---- the activator from aim, corpses, fogs, translations and terrain ----
	case ACSF_ActivatorFromAim:
	{
		AActor *a = ACS_SelectActor(this, args[0]);
		if (a == nullptr) return 0;
		AActor *aimed = nullptr;
		// A living player's target is found by tracing along the aim. Monsters and players who are
		// not alive use the target they already have. When there is none, the answer is 0 and the
		// activator stays as it was.
		if (a->player != nullptr && a->player->playerstate == PST_LIVE)
		{
			FTranslatedLineTarget t;
			a->BulletSlope(&t, ALF_PORTALRESTRICT);
			aimed = t.linetarget;
		}
		else
			aimed = a->target;
		if (aimed == nullptr) return 0;
		activator = aimed;
		GC::WriteBarrier(this, aimed);
		return 1;
	}
	case ACSF_ActorsRaisable:
	{
		if (args[0] == 0)
		{
			AActor *a = Activator();
			// No activator answers 1, and so does a tid that no actor has: the answer is 0 only
			// when some actor is found that cannot be raised.
			return a == nullptr || a->CanRaise() ? 1 : 0;
		}
		FActorTidIterator it(level, args[0]);
		for (AActor *a; (a = it.Next()) != nullptr;)
			if (!a->CanRaise()) return 0;
		return 1;
	}
	case ACSF_AssignTeleportFogs:
		AssignTeleportFogs(args[0], str(1), str(2));
		return 0;
	case ACSF_ExchangeTeleportFogs:
		return ExchangeTeleportFogs(args[0]);
	case ACSF_ApplyTranslationByName:
	{
		const char *name = str(1);
		const FName translation(name != nullptr ? name : "");
		ForEachWithTid(this, args[0], [&](AActor *a) { a->A_SetTranslation(translation); });
		return 1;
	}
	case ACSF_ActorFloorTerrainName:
	{
		AActor *a = ACS_SelectActor(this, args[0]);
		// An actor's terrain number may be negative or past the table, so both ends are tested
		// before the name is read.
		if (a == nullptr || a->floorterrain < 0 || unsigned(a->floorterrain) >= Terrains.Size())
			return PoolText("");
		return PoolText(Terrains[a->floorterrain].TerrainName.GetChars());
	}

	// ---- the sky's scroll and the planes' terrain ----
	case ACSF_WriteSkyScroll:
		// Skies are numbered from 1 and the array from 0. Any other number changes nothing, yet
		// the answer is still 1.
		if (args[0] == 1 || args[0] == 2) level->skyScrollSpeed[args[0] - 1] = float(fixed(1));
		return 1;
	case ACSF_WriteSectorTerrain:
	{
		// The plane number is used directly as an index below, so anything but 0 or 1 is refused
		// first.
		if (uint32_t(args[1]) > 1) return 0;
		const char *name = str(2);
		const int terrain = name != nullptr ? FindTerrain(FName(name, true)) : -1;
		FSectorTagIterator it(level->tags, args[0]);
		for (int s; (s = it.Next()) >= 0;)
			level->sectors[s].terrainnum[args[1]] = terrain;
		return 0;
	}

	// ---- drops, throws, hitscans, rays and warps ----
	case ACSF_SpawnDropItem:
	{
		PClassInfo *cls = ACS_ActorClassByName(str(1), true);
		if (cls == nullptr) return 0;
		const int amount = argCount > 2 ? args[2] : -1;
		const int chance = argCount > 3 ? args[3] : 256;
		int32_t count = 0;
		ForEachWithTid(this, args[0],
		               [&](AActor *a)
		               {
			               a->A_DropItem(cls, amount, chance);
			               // Counts the actors that were asked to drop the item, whatever came of
			               // it: the result of A_DropItem is not looked at.
			               count++;
		               });
		return count;
	}
	case ACSF_ThrowOutInventory:
	{
		const char *name = str(1);
		if (name == nullptr) return 0;
		const FName type(name, true);
		// A name that comes out as NAME_None cannot match an item, so the walk over the actors is
		// skipped.
		if (type == NAME_None) return 0;
		ForEachWithTid(this, args[0],
		               [&](AActor *a)
		               {
			               if (AActor *item = a->FindInventoryByName(type, false)) a->DropInventory(item);
		               });
		return 0;
	}
	case ACSF_FireHitscan:
	{
		const double angle = ACSAngleDegrees(args[1]), pitch = ACSAngleDegrees(args[2]);
		// Here string number 0 counts as an argument left out, and it gives the ordinary
		// BulletPuff just as an empty name does.
		const char *puffName = argCount > 4 && args[4] != 0 ? str(4) : nullptr;
		const FName puff(puffName != nullptr && *puffName != 0 ? puffName : "BulletPuff");
		const char *typeName = argCount > 5 ? str(5) : nullptr;
		const FName type = typeName != nullptr && *typeName != 0 ? FName(typeName) : FName(NAME_None);
		// A range of 0 means the default of 2048 units and not a shot of no length.
		const double range = argCount > 6 && args[6] != 0 ? fixed(6) : 2048.0;
		// The two option bits move up by one place: 1 becomes 2, 2 becomes 4 and 3 becomes 6.
		const int flags = argCount > 7 ? (args[7] & 3) * 2 : 0;
		const int puffTid = argCount > 8 ? args[8] : 0;
		// Without an activator there is nobody to shoot from: tid 0 then fires nothing.
		ForEachWithTid(this, args[0],
		               [&](AActor *a)
		               {
			               AActor *shot =
			                   a->LineAttackByPuffName(angle, range, pitch, args[3], type, puff, flags);
			               // The attack may return no puff, so the tid is given only when there is
			               // one to carry it.
			               if (shot != nullptr && puffTid != 0) shot->ChangeTid(puffTid);
		               });
		return 0;
	}
	case ACSF_PickActorAlongRay:
	{
		AActor *a = ACS_SelectActor(this, args[0]);
		if (a == nullptr) return 0;
		const uint32_t actorMask = argCount > 5 ? uint32_t(args[5]) : uint32_t(AF1_SHOOTABLE);
		const uint32_t wallMask = argCount > 6 ? uint32_t(args[6]) : 0x8008000u;
		const int flags = argCount > 7 ? args[7] : 0;
		AActor *picked = a->PickActorOnLine(actorMask, wallMask, ACSAngleDegrees(args[1]), fixed(3),
		                                    ACSAngleDegrees(args[2]));
		if (picked == nullptr) return 0;
		const bool force = (flags & 1) != 0;
		// Without force, an actor that has no tid and is offered none would leave the script
		// nothing to find it by, so this counts as a miss.
		if (!force && args[4] == 0 && picked->tid == 0) return 0;
		// An actor's own tid is replaced only by force. If the actor has tid 7 and 12 is offered,
		// it keeps 7 and flag 2 answers 7; with flags 1 and 2 together it gets 12 and the answer
		// is 12.
		if (picked->tid == 0 || force) picked->ChangeTid(args[4]);
		return (flags & 2) ? picked->tid : 1;
	}
	case ACSF_WarpActivator:
	{
		AActor *self = Activator();
		if (self == nullptr) return 0;
		const int flags = args[5];
		AActor *dest = (flags & WARPF_USETID) && args[0] != 0
		                   ? SelectActorPointer(level, self, uint32_t(args[0]))
		                   : ACS_SelectActor(this, args[0]);
		if (dest == nullptr) return 0;
		// The arguments from 8 on are optional and count as 0 when left out.
		auto fixedArg = [&](int i) { return argCount > i ? fixed(i) : 0.0; };
		const double pitch = argCount > 10 ? ACSAngleDegrees(args[10]) : 0.0;
		if (!WarpActor(self, dest, flags, fixed(1), fixed(2), fixed(3), ACSAngleDegrees(args[4]), fixedArg(8),
		               fixedArg(9), pitch))
			return 0;
		// The state changes only after the warp has succeeded, so a blocked warp leaves the
		// actor's state alone. A label the class does not have is passed over, and the answer is
		// still 1.
		if (argCount > 6)
			if (const char *label = str(6))
				if (FState *state = self->GetClass()->FindStateByString(label, argCount > 7 && args[7] != 0))
					self->SetState(state);
		return 1;
	}

	// ---- slideshows and subtitles ----
	case ACSF_BeginSlideshow:
	{
		const char *name = str(0);
		LevelFlowService->StartSlideshow(level, name != nullptr ? FName(name, true) : FName(NAME_None));
		return 0;
	}
	case ACSF_ShowSubtitleNumber:
	{
		AActor *a = Activator();
		// A subtitle belongs to a player, so an activator that is not one shows nothing.
		if (a == nullptr || a->player == nullptr) return 0;
		const char *sound = str(1);
		a->player->SetSubtitleNumber(args[0], sound != nullptr ? S_FindSound(sound) : 0);
		return 0;
	}

	default:
		// Every index of the table has its case above; an index without one answers 0.
		return 0;
	}
}

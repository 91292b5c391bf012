// The use key and its relatives: the search along the player's view for a line or thing to use,
// the wall test that decides on the fail sound, using a puzzle item on what lies ahead, and the
// touch of a special thing. Line activation itself is the world's (Line::Activate).
#include <cmath>

#include "simulation/records/compatflags.h"
#include "simulation/actors/actorangles.h"
#include "simulation/actors/actorscriptfields.h"
#include "simulation/actors/actorsound.h"
#include "simulation/records/levellocals.h"
#include "simulation/world/lineactivation.h"
#include "simulation/actors/linegeometry.h"
#include "simulation/actors/lineopening.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "simulation/actors/pathtraverse.h"
#include "simulation/records/player.h"
#include "simulation/actors/portalqueries.h"
#include "simulation/actors/thingspecials.h"
#include "simulation/actors/uselines.h"
#include "framework/scriptruntime/vm/vm.h"
#include "simulation/records/activationflags.h"
#include "simulation/records/botrecord.h"

namespace
{
	constexpr int SPECIAL_UsePuzzleItem = 129;
	// Portals that lead back into each other would walk a use for ever; no real map chains more.
	constexpr int MAX_USE_PORTALS = 16;

	bool UseBlocking(const AActor *user)
	{
		return user->Level != nullptr && (user->Level->compatflags & COMPATF_USEBLOCKING);
	}

	void PlayUseFail(AActor *user)
	{
		ActorStartSound(user, CHAN_VOICE, "*usefail", 1, ATTN_IDLE);
	}

	// The thing's script virtual Used; false when its class has none.
	bool CallUsed(AActor *thing, AActor *user)
	{
		static const FScriptHook hook("Used");
		VMFunction *func = ScriptVirtualOverride(thing, hook);
		if (func == nullptr) return false;
		VMValue params[2] = {VMValue(static_cast<const void *>(thing)),
		                     VMValue(static_cast<const void *>(user))};
		int result = 0;
		VMReturn ret(&result);
		VMCall(func, params, 2, &ret, 1);
		return result != 0;
	}

	// A puzzle item's script: three arguments from the line or thing, started on this map. The spot
	// gives up its special and the item is used up, so the script starts even while another
	// fitting of it still runs: a refused start would lose the item for nothing.
	void StartPuzzleScript(AActor *user, Line *line, int script, const int32_t *args)
	{
		LevelScriptService->StartLineScript(user->Level, script, user->Level->MapName.GetText(), user, line,
		                                    false, args, 3, LevelScriptStart_Always);
	}

	DVector2 AlongAngle(const AActor *actor, double distance)
	{
		return DVector2(distance * AngleCos(actor->angle), distance * AngleSin(actor->angle));
	}

	double OpeningAt(const FPathTraverse &it, const FIntercept &in, AActor *user)
	{
		FLineOpening open;
		return P_LineOpening(open, user, in.d.line, it.PointAt(in.frac));
	}
} // namespace

bool UseTraverse(AActor *user, const DVector2 &start, const DVector2 &end, bool &foundline)
{
	FLevelLocals *level = user->Level;
	if (level == nullptr) return false;
	const bool useblocking = UseBlocking(user);
	FPathTraverse it(level, start.X, start.Y, end.X, end.Y, PT_ADDLINES | PT_ADDTHINGS);
	DVector3 userPos(user->pos.X, user->pos.Y, user->pos.Z);
	int portals = 0;
	for (int index = it.Next(); index >= 0; index = it.Next())
	{
		const FIntercept in = FPathTraverse::Intercept(index);
		if (!in.isLine)
		{
			AActor *thing = in.d.thing;
			if (thing == user || thing->IsDestroyed()) continue;
			if (((thing->flags5 & AF5_USESPECIAL) || thing->special == SPECIAL_UsePuzzleItem) &&
			    P_ActivateThingSpecial(thing, user, false))
				return true;
			if (CallUsed(thing, user)) return true;
			continue;
		}

		Line *line = in.d.line;
		const int side = PointOnLineSide(userPos.X, userPos.Y, line);
		if (line->portalindex != -1 && side == 0 && portals < MAX_USE_PORTALS)
		{
			if (it.PortalRelocate(index, PT_ADDLINES | PT_ADDTHINGS, &userPos) != 0)
			{
				portals++;
				continue;
			}
		}

		bool plain = true;
		if (line->special != 0 && (line->activation & (SPAC_Use | SPAC_UseThrough | SPAC_UseBack)))
		{
			if (side == 1)
			{
				if (line->activation & SPAC_UseBack)
				{
					line->Activate(user, 1, SPAC_UseBack, portals > 0 ? &userPos : nullptr);
					return true;
				}
			}
			else if (line->activation & (SPAC_Use | SPAC_UseThrough))
			{
				const uint32_t activation = line->activation;
				line->Activate(user, 0, SPAC_Use, portals > 0 ? &userPos : nullptr);
				if (user->IsDestroyed()) return true;
				if (useblocking ? !(activation & SPAC_UseThrough) : (activation & SPAC_Use) != 0) return true;
				plain = false;
			}
		}
		if (!plain) continue;

		bool blocked = (line->flags & (ML_BLOCKUSE | ML_BLOCKEVERYTHING)) != 0;
		if (!blocked) blocked = OpeningAt(it, in, user) <= 0 || (useblocking && line->special != 0);
		if (!blocked)
		{
			foundline = true;
			continue;
		}

		// A wall: the sector actions of the user's sector and then of the wall's near side may
		// take the use.
		if (user->CurSector != nullptr && user->CurSector->TriggerSectorActions(user, SECSPAC_Use))
			return true;
		Sector *near = side == 0 ? line->frontsector : line->backsector;
		if (near != nullptr && near->TriggerSectorActions(user, SECSPAC_UseWall)) return true;
		if (user->player != nullptr) PlayUseFail(user);
		return true;
	}
	return false;
}

bool AActor::CheckUseBlocked(const DVector2 &start, const DVector2 &end)
{
	if (Level == nullptr) return false;
	FPathTraverse it(Level, start.X, start.Y, end.X, end.Y, PT_ADDLINES);
	for (int index = it.Next(); index >= 0; index = it.Next())
	{
		const FIntercept in = FPathTraverse::Intercept(index);
		if (!in.isLine) continue;
		Line *line = in.d.line;
		if (line->special != 0) continue;
		if (LineHasLinkedPortal(line)) return false;
		if (line->flags & (ML_BLOCKING | ML_BLOCK_PLAYERS | ML_BLOCKEVERYTHING)) return true;
		FLineOpening open;
		const double range = P_LineOpening(open, this, line, it.PointAt(in.frac));
		if (range <= 0 || open.bottom > pos.Z + MaxStepHeight || open.top < pos.Z + Height) return true;
	}
	return false;
}

void player_t::UseLines()
{
	AActor *pawn = AActor::Checked(mo);
	if (pawn == nullptr) return;
	const double range = ActorScriptDouble(pawn, FName("UseRange"), 64);
	const DVector3 eye = pawn->GetPortalEyePosition(pawn->Height / 2);
	const DVector2 start(eye.X, eye.Y);
	const DVector2 end = start + AlongAngle(pawn, range);
	bool foundline = false;
	if (UseTraverse(pawn, start, end, foundline)) return;
	if (pawn->IsDestroyed()) return;
	if (pawn->CurSector != nullptr &&
	    pawn->CurSector->TriggerSectorActions(pawn, foundline ? SECSPAC_Use | SECSPAC_UseWall : SECSPAC_Use))
		return;
	if (pawn->CheckUseBlocked(start, end)) PlayUseFail(pawn);
}

bool AActor::UsePuzzleItem(int number)
{
	if (Level == nullptr) return false;
	const double range = player != nullptr ? ActorScriptDouble(this, FName("UseRange"), 64) : 64;
	const DVector3 eye = GetPortalEyePosition(Height / 2);
	const DVector2 delta = AlongAngle(this, range);
	FPathTraverse it(Level, eye.X, eye.Y, delta.X, delta.Y, PT_ADDLINES | PT_ADDTHINGS | PT_DELTA);
	for (int index = it.Next(); index >= 0; index = it.Next())
	{
		const FIntercept in = FPathTraverse::Intercept(index);
		if (in.isLine)
		{
			Line *line = in.d.line;
			if (line->special == SPECIAL_UsePuzzleItem)
			{
				if (PointOnLineSide(pos.X, pos.Y, line) == 1 || line->args[0] != number) return false;
				StartPuzzleScript(this, line, line->args[1], line->args + 2);
				line->special = 0;
				return true;
			}
			if (OpeningAt(it, in, this) <= 0) return false;
			continue;
		}
		AActor *thing = in.d.thing;
		if (thing->IsDestroyed() || thing->special != SPECIAL_UsePuzzleItem || thing->args[0] != number)
			continue;
		StartPuzzleScript(this, nullptr, thing->args[1], thing->args + 2);
		thing->special = 0;
		return true;
	}
	return false;
}

void TouchSpecialThing(AActor *special, AActor *toucher)
{
	if (special == nullptr || toucher == nullptr) return;
	const double delta = special->pos.Z - toucher->pos.Z;
	if (delta > toucher->Height || delta < -std::max(special->Height, 32.0)) return;
	if (toucher->health <= 0) return;
	// A bot that reached the thing it went for looks for the next one; in deathmatch a taken
	// item stays behind hidden until it comes back, and would hold the bot there.
	if (toucher->player != nullptr && toucher->player->Bot != nullptr && !toucher->player->Bot->IsDestroyed())
	{
		auto *bot = static_cast<DBot *>(toucher->player->Bot);
		if (bot->dest == special)
		{
			bot->prev = bot->dest;
			bot->dest = nullptr;
		}
	}
	special->CallTouch(toucher);
}

void AActor::CallTouch(AActor *toucher)
{
	static const FScriptHook hook("Touch");
	VMFunction *func = ScriptVirtualOverride(this, hook);
	if (func == nullptr) return;
	VMValue params[2] = {VMValue(static_cast<const void *>(this)),
	                     VMValue(static_cast<const void *>(toucher))};
	VMCall(func, params, 2, nullptr, 0);
}

namespace
{
	bool Actor_UsePuzzleItem(AActor *self, int number)
	{
		return self->UsePuzzleItem(number);
	}
} // namespace

DEFINE_NATIVE_METHOD(AActor, UsePuzzleItem, Actor_UsePuzzleItem);

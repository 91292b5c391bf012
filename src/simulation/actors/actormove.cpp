#include "simulation/actors/actormove.h"

#include "simulation/records/compatflags.h"
#include "simulation/records/actor.h"
#include "simulation/records/blocklink.h"
#include "simulation/actors/ffloorqueries.h"
#include "simulation/records/levellocals.h"
#include "simulation/actors/linegeometry.h"
#include "simulation/actors/positioncheck.h"
#include "simulation/actors/portalqueries.h"
#include "simulation/actors/pathtraverse.h"
#include "simulation/records/player.h"
#include "simulation/records/botrecord.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/rendererservice.h"
#include "simulation/world/portals.h"
#include "simulation/records/levelflags.h"

namespace
{
	constexpr int SPECIAL_TELEPORT = 70, SPECIAL_TELEPORT_NOFOG = 71, SPECIAL_TELEPORT_LINE = 215;

	bool MayNotClimb(const AActor *actor)
	{
		return (actor->flags & AF1_MISSILE) && !(actor->flags6 & AF6_STEPMISSILE) &&
		       !(actor->flags3 & AF3_FLOORHUGGER);
	}

	// Every way out of a move clears INTRYMOVE.
	bool EndMove(AActor *actor, bool result)
	{
		actor->flags6 &= ~AF6_INTRYMOVE;
		return result;
	}

	bool Predicting(const AActor *actor)
	{
		return actor->player != nullptr && (actor->player->cheats & CF_PREDICTING);
	}

	// A refused move: the mover pushes against the special lines it touched, last first. A
	// predicted move pushes nothing: the real one will, once its tic comes.
	bool PushLines(AActor *actor, double oldz)
	{
		actor->pos.Z = oldz;
		actor->flags6 &= ~AF6_INTRYMOVE;
		if (Predicting(actor)) return false;
		if (!(actor->flags & (AF1_NOCLIP | AF1_TELEPORT)))
		{
			if (actor->flags2 & AF2_BLASTED)
			{
				PositionCheckEffects++;
				actor->CallDamageMobj(nullptr, nullptr, actor->Mass >> 5, NAME_Melee, 0, 0);
				if (actor->IsDestroyed()) return false;
			}
			std::vector<FSpecHit> &list = CrossedSpecialLines.SpecHit();
			FSpecHit hit;
			while (CrossedSpecialLines.Pop(list, hit))
			{
				PositionCheckEffects++;
				if (hit.line->special != 0 && !(actor->flags6 & AF6_NOTRIGGER))
					TriggerPushOrImpact(hit.line, PointOnLineSide(hit.Refpos.X, hit.Refpos.Y, hit.line),
					                    actor, &hit.Refpos);
			}
		}
		return false;
	}

	void CrossLine(AActor *actor, Line *line, int oldside)
	{
		int activation;
		if (Predicting(actor))
		{
			// Only the teleport lines run ahead of their tic, so that the predicted view follows
			// the body through them.
			line->PredictActivation(actor, oldside, SPAC_Cross);
			return;
		}
		if (actor->player != nullptr)
			activation = SPAC_Cross;
		else if (actor->flags2 & AF2_ACTIVATEMCROSS)
			activation = SPAC_MCross;
		else if (actor->flags2 & AF2_ACTIVATEPCROSS)
			activation = SPAC_PCross;
		else if (line->special == SPECIAL_TELEPORT || line->special == SPECIAL_TELEPORT_NOFOG ||
		         line->special == SPECIAL_TELEPORT_LINE)
			activation = SPAC_MCross;
		else
			activation = SPAC_AnyCross;
		ActivateLineFromMove(line, actor, oldside, activation);
	}
} // namespace

namespace
{
	// The line portals the move touched, crossed in the order the move meets them: linked
	// ones shift the actor and its target on, the first crossing of another kind carries the
	// actor through and ends the walk. The count crossed; -1 when the far side refused it.
	int CrossLinePortals(AActor *actor, FCheckPosition &tm)
	{
		std::vector<FSpecHit> &hits = CrossedSpecialLines.PortalHit();
		int crossed = 0;
		while (!hits.empty())
		{
			const int group = actor->CurSector != nullptr ? actor->CurSector->PortalGroup : 0;
			int best = -1;
			double bestfrac = 1.1;
			for (size_t i = 0; i < hits.size(); i++)
			{
				const FSpecHit &hit = hits[i];
				const Line *line = hit.line;
				if (line->frontsector == nullptr || line->frontsector->PortalGroup != group) continue;
				if (PointOnLineSide(hit.Oldrefpos.X, hit.Oldrefpos.Y, line) != 0 ||
				    PointOnLineSide(hit.Refpos.X, hit.Refpos.Y, line) != 1)
					continue;
				const FTraceLine move{hit.Oldrefpos.X, hit.Oldrefpos.Y, hit.Refpos.X - hit.Oldrefpos.X,
				                      hit.Refpos.Y - hit.Oldrefpos.Y};
				const FTraceLine wall{line->v1->p.X, line->v1->p.Y, line->delta.X, line->delta.Y};
				const double frac = InterceptVector(move, wall);
				if (frac < bestfrac)
				{
					bestfrac = frac;
					best = int(i);
				}
			}
			if (best < 0) break;
			Line *line = hits[size_t(best)].line;
			const DVector2 crossingAt = hits[size_t(best)].Oldrefpos +
			                            (hits[size_t(best)].Refpos - hits[size_t(best)].Oldrefpos) * bestfrac;
			hits.erase(hits.begin() + best);
			const FLinePortal *portal = GetLinePortal(line);
			if (portal == nullptr || portal->mDestination == nullptr) continue;
			if (portal->mType == PORTT_LINKED)
			{
				// The console player's view blends to the crossing on this side and on from the
				// same place on the other, never through the space behind the portal's wall.
				if (actor == players[consoleplayer].camera)
				{
					const DVector3 near(crossingAt.X, crossingAt.Y, actor->pos.Z);
					const DVector3 far(near.X + portal->mDisplacement.X, near.Y + portal->mDisplacement.Y,
					                   near.Z);
					RendererService->AppendInterpolationPoint(near, 0);
					RendererService->AppendInterpolationPoint(far, 0);
				}
				FLinkContext ctx;
				actor->UnlinkFromWorld(&ctx);
				actor->pos.X = tm.pos.X + portal->mDisplacement.X;
				actor->pos.Y = tm.pos.Y + portal->mDisplacement.Y;
				actor->Prev.X += portal->mDisplacement.X;
				actor->Prev.Y += portal->mDisplacement.Y;
				actor->LinkToWorld(&ctx);
				actor->FindFloorCeiling(0);
				tm.pos.X += portal->mDisplacement.X;
				tm.pos.Y += portal->mDisplacement.Y;
				tm.portalstep = false;
				crossed++;
				continue;
			}
			if (crossed > 0) break;
			const DVector3 oldpos = actor->pos;
			double tx = tm.pos.X, ty = tm.pos.Y;
			TranslatePortalXY(line, tx, ty);
			double px = actor->pos.X, py = actor->pos.Y, pz = actor->pos.Z;
			TranslatePortalXY(line, px, py);
			TranslatePortalZ(line, pz);
			actor->pos = DVector3(px, py, pz);
			FCheckPosition far;
			if (!actor->CheckPosition(DVector2(tx, ty), far, true))
			{
				AActor *blocker = AActor::Checked(actor->BlockingMobj);
				if (blocker != nullptr && !(actor->player != nullptr && actor->player->cheats != 0))
					AActor::CallCollidedWith(actor, blocker);
				actor->pos = oldpos;
				return -1;
			}
			// The console player's view follows the camera's way through the portal instead of
			// a straight line between two places the portal sets far apart.
			if (actor == players[consoleplayer].camera)
			{
				DVector3 near(crossingAt.X, crossingAt.Y, oldpos.Z), far = near;
				TranslatePortalXY(line, far.X, far.Y);
				TranslatePortalZ(line, far.Z);
				double turn = 0;
				TranslatePortalAngle(line, turn);
				RendererService->AppendInterpolationPoint(near, 0);
				RendererService->AppendInterpolationPoint(far, turn);
				// The eye was placed for this tic before the body moved: it goes up or down with
				// the body, or the frame shows the far side from the near side's height.
				if (actor->player != nullptr) actor->player->viewz += pz - oldpos.Z;
			}
			FLinkContext ctx;
			actor->UnlinkFromWorld(&ctx);
			actor->pos = DVector3(tx, ty, pz);
			TranslatePortalVector(line, actor->Vel.X, actor->Vel.Y);
			TranslatePortalAngle(line, actor->angle);
			actor->LinkToWorld(&ctx);
			actor->FindFloorCeiling(0);
			actor->ResetInterpolation();
			tm.portalstep = false;
			return 1;
		}
		return crossed;
	}
} // namespace

bool ActivateLineFromMove(Line *line, AActor *actor, int side, int activation)
{
	return line->Activate(actor, side, activation);
}

namespace
{
	// Whether the actor overlaps the line's 3D middle texture (seen from `side`) or a solid 3D
	// floor of its back sector at `at`.
	bool TouchesWindowSolid(const Line *line, int side, const AActor *actor, const DVector2 &at)
	{
		const double bottom = actor->pos.Z, top = actor->pos.Z + actor->Height;
		double texTop, texBottom;
		if ((line->flags & ML_3DMIDTEX) && line->GetMidTexturePosition(side, &texTop, &texBottom) &&
		    texBottom < top && texTop > bottom)
			return true;
		if (!SectorHas3DFloors(line->backsector)) return false;
		for (const F3DFloor *rover : line->backsector->e->ffloors)
		{
			if (IsSolid3DFloor(rover) && rover->bottom.plane->ZatPoint(at) < top &&
			    rover->top.plane->ZatPoint(at) > bottom)
				return true;
		}
		return false;
	}
} // namespace

bool TriggerPushOrImpact(Line *line, int side, AActor *actor, const DVector2 *position)
{
	const FLevelLocals *level = actor->Level;
	if (position != nullptr && level != nullptr && !(level->compatflags2 & COMPATF2_PUSHWINDOW) &&
	    line->backsector != nullptr)
	{
		const Sector *front = line->frontsector, *back = line->backsector;
		const double top = actor->pos.Z + actor->Height;
		// An actor that fits the window pushes only what is solid in it: the line's 3D middle
		// texture or a solid 3D floor of the back sector.
		if (top <= front->ceilingplane.ZatPoint(*position) && top <= back->ceilingplane.ZatPoint(*position) &&
		    actor->pos.Z >= front->floorplane.ZatPoint(*position) &&
		    actor->pos.Z >= back->floorplane.ZatPoint(*position) &&
		    !TouchesWindowSolid(line, side, actor, *position))
			return false;
	}
	if (actor->flags2 & AF2_CANPUSHWALLS) return ActivateLineFromMove(line, actor, side, SPAC_Push);
	if (!(actor->flags2 & AF2_ACTIVATEIMPACT)) return false;
	AActor *target = AActor::Checked(actor->target);
	if ((actor->flags & AF1_MISSILE) && target != nullptr && level != nullptr &&
	    !(level->flags2 & LEVEL2_MISSILESACTIVATEIMPACT))
		return ActivateLineFromMove(line, target, side, SPAC_Impact);
	return ActivateLineFromMove(line, actor, side, SPAC_Impact);
}

namespace
{
	// The eyes passing a fake floor or ceiling of a height transfer, between two such sectors,
	// tell the new sector's actions (diving, surfacing, going below or above the fake ceiling).
	void TriggerEyeActions(AActor *actor, Sector *oldsector, const DVector2 &at, double viewHeight,
	                       bool wereAboveFloor, bool wereAboveCeiling)
	{
		Sector *sector = actor->CurSector;
		if (sector == nullptr || oldsector == nullptr || sector->heightsec == nullptr ||
		    oldsector->heightsec == nullptr)
			return;
		if (sector->SecActTarget != nullptr && sector->SecActTarget->IsDestroyed())
			sector->SecActTarget = nullptr;
		if (sector->SecActTarget == nullptr) return;
		const Sector *fake = sector->heightsec;
		const double eyes = actor->pos.Z + viewHeight;
		const double floor = fake->floorplane.ZatPoint(at);
		if (wereAboveFloor && eyes <= floor)
			sector->TriggerSectorActions(actor, SECSPAC_EyesDive);
		else if (!wereAboveFloor && eyes > floor)
			sector->TriggerSectorActions(actor, SECSPAC_EyesSurface);
		if (fake->MoreFlags & SECMF_FAKEFLOORONLY) return;
		const double ceiling = fake->ceilingplane.ZatPoint(at);
		if (wereAboveCeiling && eyes <= ceiling)
			sector->TriggerSectorActions(actor, SECSPAC_EyesBelowC);
		else if (!wereAboveCeiling && eyes > ceiling)
			sector->TriggerSectorActions(actor, SECSPAC_EyesAboveC);
	}

	// A step up onto the floor above a ceiling portal moves the actor into that portal's group;
	// the previous position moves along, so the step does not draw as a slide across the map.
	void StepThroughCeilingPortal(AActor *actor, int group, double oldz)
	{
		const DVector2 d = PortalDisplacement(
		    actor->Level, actor->CurSector != nullptr ? actor->CurSector->PortalGroup : 0, group);
		FLinkContext ctx;
		actor->UnlinkFromWorld(&ctx);
		actor->pos.X += d.X;
		actor->pos.Y += d.Y;
		actor->Prev.X += d.X;
		actor->Prev.Y += d.Y;
		actor->Prev.Z += actor->pos.Z - oldz;
		actor->LinkToWorld(&ctx);
		if (actor->CurSector != nullptr) actor->PrevPortalGroup = actor->CurSector->PortalGroup;
		actor->FindFloorCeiling(0);
	}

	// A bot does not walk into another sector whose floor hurts: it gives up the spot it was
	// heading for, keeps it as the one it came from, and stops.
	bool BotRefusesHurtingSector(AActor *actor, const Sector *next)
	{
		player_t *player = actor->player;
		if (player == nullptr || player->Bot == nullptr) return false;
		if (player->Bot->IsDestroyed())
		{
			player->Bot = nullptr;
			return false;
		}
		if (!(actor->flags & AF1_SHOOTABLE) || next == nullptr || next == actor->CurSector ||
		    next->damageamount <= 0)
			return false;
		auto *bot = static_cast<DBot *>(player->Bot);
		bot->prev = bot->dest;
		bot->dest = nullptr;
		actor->Vel.X = actor->Vel.Y = 0;
		return true;
	}
} // namespace

bool AActor::TryMove(const DVector2 &newpos, int dropoff, const Secplane *onfloor, FCheckPosition &tm,
                     bool missileCheck)
{
	FSpecHitFrame frame;
	Sector *oldsector = CurSector;
	const double oldz = pos.Z;
	tm.floatok = false;
	tm.portalstep = false;
	if (onfloor != nullptr) pos.Z = onfloor->ZatPoint(newpos);
	flags6 |= AF6_INTRYMOVE;

	const bool fits = CheckPosition(newpos, tm, false);
	// The check has just looked up the sector at newpos, as the link would again.
	Sector *const newSector = tm.cursector;
	if (!fits)
	{
		AActor *blocker = Checked(BlockingMobj);
		if (blocker == nullptr) return PushLines(this, oldz);
		if (Predicting(this))
		{
			// A move ahead of its tic tells no one it collided: a script hearing of it would act
			// on this machine alone. Another player stops it outright.
			if (blocker->player != nullptr)
			{
				pos.Z = oldz;
				return EndMove(this, false);
			}
		}
		else
		{
			CallCollidedWith(this, blocker);
			if (blocker->player != nullptr) return PushLines(this, oldz);
			if (player == nullptr)
			{
				pos.Z = oldz;
				flags6 &= ~AF6_INTRYMOVE;
				return PushLines(this, oldz);
			}
		}
		const double top = blocker->pos.Z + blocker->Height;
		Sector *blockerSector = blocker->CurSector;
		const bool roomAbove = blockerSector == nullptr ||
		                       blockerSector->ceilingplane.ZatPoint(newpos) - top >= Height ||
		                       [&]
		{
			FPlanePassage passage;
			return PlanePortalPassage(blockerSector, SECTOR_CEILING, passage);
		}();
		if (!(top - pos.Z <= MaxStepHeight && roomAbove && Height <= tm.ceilingz - top))
			return PushLines(this, oldz);
		if (!(flags2 & AF2_CANPASS) || (Level->compatflags & COMPATF_NOPASSOVER))
		{
			pos.Z = oldz;
			return EndMove(this, false);
		}
	}

	if (flags3 & AF3_FLOORHUGGER)
		pos.Z = tm.floorz;
	else if (flags3 & AF3_CEILINGHUGGER)
		pos.Z = tm.ceilingz - Height;
	if (onfloor != nullptr && tm.floorsector == floorsector) pos.Z = tm.floorz;

	if (!(flags & AF1_NOCLIP))
	{
		if (Height > tm.ceilingz - tm.floorz) return PushLines(this, oldz);
		tm.floatok = true;
		const bool flyer = (flags2 & AF2_FLY) && (flags & AF1_NOGRAVITY);
		if (!(flags & AF1_TELEPORT))
		{
			if (pos.Z + Height > tm.ceilingz && !((flags3 & AF3_CEILINGHUGGER) && !flyer))
				return PushLines(this, oldz);
		}
		else if (flyer && pos.Z + Height > tm.ceilingz)
			return PushLines(this, oldz);

		if (!(flags & AF1_TELEPORT) && (!(flags3 & AF3_FLOORHUGGER) || (flags5 & AF5_NODROPOFF)))
		{
			if (MayNotClimb(this) && pos.Z < tm.floorz) return PushLines(this, oldz);
			if (tm.floorz - pos.Z > MaxStepHeight) return PushLines(this, oldz);
			if (pos.Z < tm.floorz)
			{
				const double savedz = pos.Z;
				pos.Z = tm.floorz;
				const bool room = TestMobjZ(true);
				pos.Z = savedz;
				if (!room) return PushLines(this, oldz);
				if (flags6 & AF6_STEPMISSILE)
				{
					pos.Z = tm.floorz;
					if (Vel.Z < 0)
					{
						if ((BounceFlags & ABF_BOUNCEONFLOORS) && tm.floorsector != nullptr)
						{
							if (BouncePlane(tm.floorsector->floorplane) && IsDestroyed())
								return EndMove(this, false);
						}
						else
							Vel.Z = 0;
					}
				}
			}
		}

		// Teleporting lifts the step rule, not the drop-off rule.
		bool check = false;
		if (!(Level->compatflags & COMPATF_CROSSDROPOFF) || (flags4 & AF4_SCROLLMOVE))
		{
			if (dropoff == 2)
			{
				AActor *tgt = Checked(target);
				check = !(tm.floorz - tm.dropoffz <= 128 && tgt != nullptr && tgt->pos.Z <= tm.dropoffz);
			}
			else
				check = dropoff == 0;
		}
		else
			check = true;
		if (check && (flags & (AF1_DROPOFF | AF1_FLOAT | AF1_MISSILE))) check = false;
		if (flags5 & AF5_NODROPOFF) check = true;
		if (check)
		{
			if (flags5 & AF5_AVOIDINGDROPOFF)
			{
				if (floorz - tm.floorz > MaxDropOffHeight || dropoffz - tm.dropoffz > MaxDropOffHeight)
					return EndMove(this, false);
			}
			else
			{
				double floor = tm.floorz;
				if ((flags2 & AF2_ONMOBJ) && pos.Z >= tm.floorz) floor = pos.Z;
				if (floor - tm.dropoffz > MaxDropOffHeight && !(flags2 & AF2_BLASTED) && !missileCheck)
				{
					pos.Z = oldz;
					return EndMove(this, false);
				}
			}
		}
		if ((flags2 & AF2_CANTLEAVEFLOORPIC) && (tm.floorpic != floorpic || tm.floorz != pos.Z))
		{
			pos.Z = oldz;
			return EndMove(this, false);
		}
		if (BotRefusesHurtingSector(this, newSector))
		{
			pos.Z = oldz;
			return EndMove(this, false);
		}
	}

	if ((BounceFlags & ABF_MBFBOUNCER) && !(flags & (AF1_MISSILE | AF1_NOGRAVITY)) &&
	    !(health > 0 && SeeState != nullptr) && tm.floorz - pos.Z > 16)
		return EndMove(this, false);

	// Where the eyes were against the fake planes of the sector left, for its eye actions.
	const double viewHeight = player != nullptr ? player->viewheight : Height / 2;
	bool eyesWereAboveFakeFloor = false, eyesWereAboveFakeCeiling = false;
	if (oldsector != nullptr && oldsector->heightsec != nullptr)
	{
		const double eyes = oldz + viewHeight;
		const DVector2 at(pos.X, pos.Y);
		eyesWereAboveFakeFloor = eyes > oldsector->heightsec->floorplane.ZatPoint(at);
		eyesWereAboveFakeCeiling = eyes > oldsector->heightsec->ceilingplane.ZatPoint(at);
	}

	int crossed = CrossLinePortals(this, tm);
	if (crossed < 0)
	{
		flags6 &= ~AF6_INTRYMOVE;
		return false;
	}
	if (crossed == 0)
	{
		FLinkContext ctx;
		UnlinkFromWorld(&ctx);
		TakePlanes(this, tm);
		pos.X = newpos.X;
		pos.Y = newpos.Y;
		LinkToWorld(&ctx, false, newSector);
	}
	if (flags2 & AF2_FLOORCLIP) AdjustFloorClipUnlessSpecial();

	if (!(flags & (AF1_NOCLIP | AF1_TELEPORT)))
	{
		std::vector<FSpecHit> &list = CrossedSpecialLines.SpecHit();
		FSpecHit hit;
		while (CrossedSpecialLines.Pop(list, hit))
		{
			const int oldside = PointOnLineSide(hit.Oldrefpos.X, hit.Oldrefpos.Y, hit.line);
			const int side = PointOnLineSide(hit.Refpos.X, hit.Refpos.Y, hit.line);
			if (oldside != side && hit.line->special != 0 && !(flags6 & AF6_NOTRIGGER))
				CrossLine(this, hit.line, oldside);
			if (IsDestroyed()) return false;
		}
	}
	if (!Predicting(this))
	{
		TriggerEyeActions(this, oldsector, newpos, viewHeight, eyesWereAboveFakeFloor,
		                  eyesWereAboveFakeCeiling);
		if (tm.portalstep) StepThroughCeilingPortal(this, tm.portalgroup, oldz);
		if (CurSector != oldsector) RunSectorTransitionActions(oldsector);
	}
	return EndMove(this, true);
}

bool AActor::TryMove(const DVector2 &newpos, int dropoff, const Secplane *onfloor, bool missileCheck)
{
	FCheckPosition tm;
	return TryMove(newpos, dropoff, onfloor, tm, missileCheck);
}

bool AActor::CheckMove(const DVector2 &at, FCheckPosition &tm, int moveflags)
{
	FSpecHitFrame frame;
	double newz = pos.Z;
	const uint32_t pickup = flags & AF1_PICKUP;
	flags &= ~AF1_PICKUP;
	const bool fits = CheckPosition(at, tm, false);
	flags |= pickup;
	if (!fits)
	{
		if (!(moveflags & (IgnoreActors | IgnoreLines))) return false;
		if (BlockingMobj != nullptr && !(moveflags & IgnoreActors)) return false;
		if (BlockingLine != nullptr && !(moveflags & IgnoreLines)) return false;
	}
	if (flags3 & AF3_FLOORHUGGER)
		newz = tm.floorz;
	else if (flags3 & AF3_CEILINGHUGGER)
		newz = tm.ceilingz - Height;
	if (flags & AF1_NOCLIP) return true;
	if (Height > tm.ceilingz - tm.floorz) return false;
	const bool flyer = (flags2 & AF2_FLY) && (flags & AF1_NOGRAVITY);
	if (flags & AF1_TELEPORT)
	{
		if (flyer && tm.ceilingz < pos.Z + Height) return false;
	}
	else
	{
		if (Height > tm.ceilingz - newz && !(flags3 & AF3_CEILINGHUGGER))
		{
			if (!(flyer && tm.ceilingz >= pos.Z + Height)) return false;
		}
		else if (flyer && tm.ceilingz < pos.Z + Height)
			return false;
		if (!(flags3 & AF3_FLOORHUGGER) || (flags5 & AF5_NODROPOFF))
		{
			if (tm.floorz - newz > MaxStepHeight) return false;
			const bool noFall = !(flags & (AF1_DROPOFF | AF1_FLOAT));
			if (MayNotClimb(this))
			{
				if (tm.floorz > newz) return false;
				if ((moveflags & CheckDropoff) && noFall && newz - tm.dropoffz > MaxDropOffHeight)
					return false;
			}
			else if (tm.floorz > newz)
			{
				const double savedz = pos.Z;
				pos.Z = tm.floorz;
				const bool room = TestMobjZ(true);
				pos.Z = savedz;
				if (!room) return false;
				newz = tm.floorz;
			}
			else if ((moveflags & CheckDropoff) && noFall && newz - tm.dropoffz > MaxDropOffHeight)
				return false;
		}
	}
	if (flags2 & AF2_CANTLEAVEFLOORPIC) return tm.floorpic == floorpic && tm.floorz == newz;
	return true;
}

bool AActor::CheckMove(const DVector2 &at, int moveflags)
{
	FCheckPosition tm;
	return CheckMove(at, tm, moveflags);
}

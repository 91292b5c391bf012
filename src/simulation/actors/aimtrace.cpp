// The aim walk. Pitches grow downward, so the window [toppitch, bottompitch] shuts when its top
// reaches its bottom; each line's opening and each 3D floor on the way moves one of its ends.
#include "simulation/actors/aimtrace.h"

#include <algorithm>
#include <cmath>

#include "simulation/records/actor.h"
#include "simulation/actors/actorangles.h"
#include "simulation/actors/actorspawn.h"
#include "framework/console/cvars.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/records/ffloor.h"
#include "simulation/records/levellocals.h"
#include "simulation/actors/lineopening.h"
#include "simulation/actors/linegeometry.h"
#include "simulation/records/mapgeometry.h"
#include "simulation/actors/pathtraverse.h"
#include "framework/utility/printf.h"
#include "simulation/records/player.h"
#include "simulation/actors/portalqueries.h"
#include "simulation/actors/sight.h"
#include "simulation/records/dmflags.h"

CVAR(Bool, aimdebug, false, 0, "print the steps of every auto-aim walk");
// It steers every shooter's aim on every machine, so it is one setting for the whole game, carried
// by net games and demos with the other server settings: a machine's own value would part the
// nodes' games, and a demo recorded with another value would not replay.
CVAR(Bool, cl_doautoaim, false, CVF_Archive | CVF_ServerInfo, "auto-aim at actors that refuse it");
// With 0 there is no preference. Any other value keeps friends and other non-monsters out of the
// main result; from 2 on friends are passed over altogether, and from 3 on the others too.
CVAR(Int, sv_smartaim, 0, CVF_Archive | CVF_ServerInfo, "which actors auto-aim prefers");

namespace
{
	bool AimDebug()
	{
		return aimdebug != nullptr && aimdebug->GetValue();
	}
	bool DoAutoaim()
	{
		return cl_doautoaim != nullptr && cl_doautoaim->GetValue();
	}
	int SmartAim()
	{
		return sv_smartaim != nullptr ? sv_smartaim->GetValue() : 0;
	}

	// Serves as the fraction of a result not found yet, as the height of a missing 3D floor bound,
	// and as the opening height that sets no limit. Openings are compared with it for exact
	// equality.
	constexpr double OPEN_MARKER = 3.4028234663852886e38;

	bool Has3DFloors(const Sector *sector)
	{
		return sector != nullptr && sector->e != nullptr && !sector->e->ffloors.IsEmpty();
	}

	bool AimBlocking(const F3DFloor *rover)
	{
		return (rover->flags & FF_EXISTS) && !(rover->flags & FF_SHOOTTHROUGH);
	}

	bool PlanePasses(const Sector *sector, int plane)
	{
		FPlanePassage passage;
		return sector != nullptr && PlanePortalPassage(sector, plane, passage);
	}

	// An actor that refers to a player whose current body is another actor does not count.
	bool IsPlayerPawn(const AActor *th)
	{
		return th->player != nullptr && th->player->mo == th;
	}

	bool NoClipFriend(AActor *shooter, AActor *th)
	{
		return (uint32_t(GameRuleInt("dmflags3")) & DF3_NOPLAYERCLIP) && IsPlayerPawn(th) &&
		       shooter->isFriend(th);
	}

	// On a tie the result already held stays.
	void AdoptNearer(FAimResult &mine, const FAimResult &theirs)
	{
		if (theirs.frac < mine.frac) mine = theirs;
	}

	// One walk over one trace. It narrows the window and writes the results straight into the
	// AimTrace it refers to, so what a line or an actor changes holds for everything met after it.
	class FAimWalk
	{
	public:
		explicit FAimWalk(AimTrace &trace) : T(trace) {}
		void Run();

	private:
		// False ends the walk.
		bool CrossLine(Line *line, double frac, int index, FPathTraverse &it);
		// True lets the walk go on, also past an actor that was skipped.
		bool MeetActor(AActor *th, double frac);
		bool Skipped(AActor *th) const;
		void Store(FAimResult &res, AActor *th, double pitch, double frac) const;
		// Beyond a portal the start is carried along and the fraction keeps counting, so this
		// stays the distance from the shooter. A fraction of 0.25 in a range of 1024 is 256.
		double Dist(double frac) const { return T.attackrange * frac; }

		AimTrace &T;
	};

	void FAimWalk::Run()
	{
		// Results are cleared first, so a trace handed in again keeps nothing from an earlier
		// walk.
		T.linetarget = T.thing_friend = T.thing_other = FAimResult();
		T.linetarget.frac = T.thing_friend.frac = T.thing_other.frac = OPEN_MARKER;
		T.lastceilingplane = T.lastfloorplane = nullptr;
		T.crossedffloors = Has3DFloors(T.lastsector);

		// A sector portal matters only if the walk may go that way (bit 1 is up, bit 2 down) and
		// the window reaches beyond the horizontal on that side.
		bool upPortal = (T.aimdir & 1) && T.toppitch < 0 && PlanePasses(T.lastsector, SECTOR_CEILING);
		bool downPortal = (T.aimdir & 2) && T.bottompitch > 0 && PlanePasses(T.lastsector, SECTOR_FLOOR);

		if (Has3DFloors(T.lastsector))
		{
			// The nearest 3D floor above the head and below the feet bound the aim in the start
			// sector, whatever order the sector lists them in.
			const double x = T.startpos.X, y = T.startpos.Y;
			const double head = T.startpos.Z + (T.shootthing != nullptr ? T.shootthing->Height : 0);
			double ceilz = OPEN_MARKER, floorz = -OPEN_MARKER;
			for (F3DFloor *rover : T.lastsector->e->ffloors)
			{
				if (!AimBlocking(rover)) continue;
				const double bottom = rover->BottomAt(x, y), top = rover->TopAt(x, y);
				// Only a 3D floor wholly above the head or wholly below the start height bounds
				// the aim here. One that overlaps the body is left to the line crossings.
				if (bottom >= head && bottom < ceilz)
				{
					ceilz = bottom;
					T.lastceilingplane = rover->bottom.plane;
					// A 3D floor between the shooter and the ceiling covers the portal there.
					upPortal = false;
				}
				if (top <= T.startpos.Z && top > floorz)
				{
					floorz = top;
					T.lastfloorplane = rover->top.plane;
					downPortal = false;
				}
			}
		}
		// Each portal gets only its own half of the window: [-30, 20] sends [-30, 0] up and [0,
		// 20] down. Both walks finish before this room is searched, so a target found there
		// already limits the search here.
		if (upPortal) T.EnterSectorPortal(1, T.lastsector, 0, T.toppitch, std::min(T.bottompitch, 0.0));
		if (downPortal) T.EnterSectorPortal(0, T.lastsector, 0, std::max(T.toppitch, 0.0), T.bottompitch);

		if (AimDebug())
			Printf("Start AimTraverse, start = %f,%f,%f, vect = %f,%f\n", T.startpos.X, T.startpos.Y,
			       T.startpos.Z, T.aimtrace.X, T.aimtrace.Y);

		FLevelLocals *level = T.shootthing != nullptr ? T.shootthing->Level : nullptr;
		// Without a shooter there is no level to search, and the results stay empty.
		if (level == nullptr) return;
		FPathTraverse it(level, T.startpos.X, T.startpos.Y, T.aimtrace.X, T.aimtrace.Y,
		                 PT_ADDLINES | PT_ADDTHINGS | PT_COMPATIBLE | PT_DELTA, T.startfrac);
		int index;
		while ((index = it.Next()) >= 0)
		{
			const FIntercept in = FPathTraverse::Intercept(index);
			// Anything farther than the target already held, perhaps one adopted from a portal
			// walk, cannot replace it.
			if (T.linetarget.linetarget != nullptr && in.frac > T.linetarget.frac) return;
			if (in.isLine)
			{
				if (!CrossLine(in.d.line, in.frac, index, it)) return;
			}
			else if (!MeetActor(in.d.thing, in.frac))
				return;
		}
	}

	bool FAimWalk::CrossLine(Line *line, double frac, int, FPathTraverse &it)
	{
		const double dist = Dist(frac);
		if (AimDebug())
			Printf("Found line %d: toppitch = %f, bottompitch = %f\n", line->Index(), T.toppitch,
			       T.bottompitch);

		FLinePortalPassage passage;
		// A line portal is entered only from its front side. The walk beyond replaces the rest of
		// this one, which therefore ends here.
		if (line->portalindex != -1 && LinePortalPassage(line, passage) &&
		    (passage.flags & LINEPORTALF_TRACES) &&
		    PointOnLineSidePrecise(T.startpos.X, T.startpos.Y, line) == 0)
		{
			T.EnterLinePortal(line, frac);
			return false;
		}
		if (!(line->flags & ML_TWOSIDED) || line->backsector == nullptr || (line->flags & ML_BLOCKEVERYTHING))
			return false;

		const DVector2 cross = it.PointAt(frac);
		FLineOpening open;
		if (P_LineOpening(open, nullptr, line, cross, nullptr, NoDropoff) <= 0) return false;
		// The opening's lower edge limits the window's bottom and its upper edge the top. With
		// shootz 40, an opening from 8 to 72 at distance 32 leaves at most [-45, 45].
		if (open.bottom != -OPEN_MARKER)
			T.bottompitch = std::min(T.bottompitch, T.PitchTo(open.bottom, dist));
		if (open.top != OPEN_MARKER) T.toppitch = std::max(T.toppitch, T.PitchTo(open.top, dist));
		if (T.toppitch >= T.bottompitch) return false;

		const int side = PointOnLineSidePrecise(T.startpos.X, T.startpos.Y, line);
		Sector *entered = side == 0 ? line->backsector : line->frontsector;
		Sector *left = side == 0 ? line->frontsector : line->backsector;
		// Starts with the directions this walk may take and loses a bit when a 3D floor in the
		// entered sector cuts off that side, which keeps the portal behind it from being entered.
		int planes = T.aimdir;
		if (Has3DFloors(line->frontsector) || Has3DFloors(line->backsector))
		{
			// Collected separately because the planes of the sector being left are still needed
			// inside the loop.
			Secplane *nextceiling = nullptr, *nextfloor = nullptr;
			for (Sector *sec : {line->frontsector, line->backsector})
			{
				if (!Has3DFloors(sec)) continue;
				for (F3DFloor *rover : sec->e->ffloors)
				{
					if (!AimBlocking(rover)) continue;
					T.crossedffloors = true;
					const double ptop = T.PitchTo(rover->TopAt(cross.X, cross.Y), dist);
					const double pbottom = T.PitchTo(rover->BottomAt(cross.X, cross.Y), dist);
					// The 3D floor covers the whole window, so nothing behind it can be aimed at.
					if (ptop <= T.toppitch && pbottom >= T.bottompitch) return false;
					// The 3D floor covers the window's upper end, so the aim must pass beneath it:
					// with a window of [-20, 20], one from -30 to -5 leaves [-5, 20]. One that
					// lies strictly inside the window moves neither end; the sight check in
					// MeetActor deals with what it hides.
					if (ptop <= T.toppitch && T.toppitch < pbottom)
					{
						T.toppitch = pbottom;
						// Both sectors' 3D floors narrow the window at the line, but only those of
						// the entered sector go on bounding the aim behind it.
						if (sec == entered)
						{
							nextceiling = rover->bottom.plane;
							planes &= ~1;
						}
					}
					else if (ptop < T.bottompitch && T.bottompitch <= pbottom && ptop > T.toppitch)
					{
						// The mirrored case, where the aim must pass above: with [-20, 20], a 3D
						// floor from 10 to 30 leaves [-20, 10].
						T.bottompitch = ptop;
						if (sec == entered)
						{
							nextfloor = rover->top.plane;
							planes &= ~2;
						}
					}
					// The remembered planes belong to the last sector, so they apply only if that
					// is the one being left.
					if (sec == left && sec == T.lastsector)
					{
						// Leaving a sector whose 3D floors bounded the aim: its planes hold at
						// the line too.
						if (T.lastceilingplane != nullptr)
							T.toppitch =
							    std::max(T.toppitch, T.PitchTo(T.lastceilingplane->ZatPoint(cross), dist));
						if (T.lastfloorplane != nullptr)
							T.bottompitch =
							    std::min(T.bottompitch, T.PitchTo(T.lastfloorplane->ZatPoint(cross), dist));
					}
					if (T.toppitch >= T.bottompitch) return false;
				}
			}
			// Null where no 3D floor of the entered sector cut that end, which drops the bounds of
			// the sector left behind.
			T.lastceilingplane = nextceiling;
			T.lastfloorplane = nextfloor;
		}
		if (AimDebug())
			Printf("After line %d: toppitch = %f, bottompitch = %f, planestocheck = %d\n", line->Index(),
			       T.toppitch, T.bottompitch, planes);

		T.lastsector = entered;
		// The portal walk starts at this line's fraction and again gets only the half of the
		// window on its side of the horizontal.
		if ((planes & 1) && T.toppitch < 0 && open.top != OPEN_MARKER && PlanePasses(entered, SECTOR_CEILING))
			T.EnterSectorPortal(1, entered, frac, T.toppitch, std::min(T.bottompitch, 0.0));
		if ((planes & 2) && T.bottompitch > 0 && open.bottom != -OPEN_MARKER &&
		    PlanePasses(entered, SECTOR_FLOOR))
			T.EnterSectorPortal(0, entered, frac, std::max(T.toppitch, 0.0), T.bottompitch);
		return true;
	}

	// Whether the walk passes this actor as if it were not there, leaving window and results
	// untouched.
	bool FAimWalk::Skipped(AActor *th) const
	{
		AActor *shooter = T.shootthing;
		if (th == shooter) return true;
		// When a particular target is asked for, everyone else is transparent.
		if (T.aimtarget != nullptr && th != T.aimtarget) return true;
		if (shooter != nullptr && shooter->player != nullptr && NoClipFriend(shooter, th)) return true;
		// Asking for non-shootable actors, or for conversations with an actor that has one, lifts
		// all three tests below: shootable, ghost and auto-aim refusal.
		if (!(T.flags & ALF_CHECKNONSHOOTABLE) &&
		    !((T.flags & ALF_CHECKCONVERSATION) && th->Conversation != nullptr))
		{
			if (!(th->flags & AF1_SHOOTABLE)) return true;
			// Ghosts are passed over only for a player whose ready weapon goes through them.
			if ((th->flags3 & AF3_GHOST) && shooter != nullptr && shooter->player != nullptr)
			{
				AActor *weapon = AActor::Checked(shooter->player->ReadyWeapon);
				if (weapon != nullptr && (weapon->flags2 & AF2_THRUGHOST)) return true;
			}
			if ((th->flags6 & AF6_NOTAUTOAIMED) && !DoAutoaim() && !(T.flags & ALF_IGNORENOAUTOAIM))
				return true;
		}
		return false;
	}

	// The angle is taken from this walk's own start, which beyond a portal is the carried one, so
	// it fits the coordinates on the target's side.
	void FAimWalk::Store(FAimResult &res, AActor *th, double pitch, double frac) const
	{
		res.linetarget = th;
		res.pitch = pitch;
		res.angleFromSource = res.attackAngleFromSource =
		    VectorAngle(th->pos.X - T.startpos.X, th->pos.Y - T.startpos.Y);
		res.unlinked = T.unlinked;
		res.frac = frac;
	}

	bool FAimWalk::MeetActor(AActor *th, double frac)
	{
		if (Skipped(th)) return true;
		const double dist = Dist(frac);

		// The 3D floors that bounded the aim where the sector was entered are measured again at
		// the actor's position, as their pitch changes with distance.
		if (th->CurSector == T.lastsector && Has3DFloors(T.lastsector))
		{
			if (T.lastceilingplane != nullptr)
				T.toppitch =
				    std::max(T.toppitch, T.PitchTo(T.lastceilingplane->ZatPoint(th->pos.X, th->pos.Y), dist));
			if (T.lastfloorplane != nullptr)
				T.bottompitch = std::min(T.bottompitch,
				                         T.PitchTo(T.lastfloorplane->ZatPoint(th->pos.X, th->pos.Y), dist));
		}

		const double thtop = th->pos.Z + th->Height;
		double ttop = T.PitchTo(thtop, dist);
		// The actor's top lies below the window. It is passed over unless ALF_CHECK3D is set and
		// the shot comes from above that top; then the pitch is taken again where the trace meets
		// the box and must reach the window.
		if (ttop > T.bottompitch)
		{
			if (!(T.shootz > thtop) || !(T.flags & ALF_CHECK3D)) return true;
			const double entry = T.BoxEntryFraction(th);
			// Covers both the -1 of a trace that misses the box and an entry at or behind the
			// start.
			if (entry <= 0) return true;
			ttop = T.PitchTo(thtop, T.attackrange * entry);
			if (ttop > T.bottompitch) return true;
		}
		double tbottom = T.PitchTo(th->pos.Z, dist);
		// The same test for an actor whose bottom lies above the window.
		if (tbottom < T.toppitch)
		{
			if (!(T.shootz < th->pos.Z) || !(T.flags & ALF_CHECK3D)) return true;
			const double entry = T.BoxEntryFraction(th);
			if (entry <= 0) return true;
			tbottom = T.PitchTo(th->pos.Z, T.attackrange * entry);
			if (tbottom < T.toppitch) return true;
		}

		// The window alone cannot tell whether a 3D floor hides the actor, so sight decides once
		// one has been met. Walks beyond an unlinked portal go without this test.
		if (T.crossedffloors && !T.unlinked &&
		    !CheckSight(T.shootthing, th, SF_IGNOREVISIBILITY | SF_IGNOREWATERBOUNDARY))
		{
			// Hidden behind a 3D floor: it cannot be hit, but it still stands in the way.
			if (ttop < T.toppitch && tbottom > T.toppitch)
				T.toppitch = tbottom;
			else if (tbottom > T.bottompitch && ttop < T.bottompitch)
				T.bottompitch = ttop;
			// An actor that covered the whole window has shut it, which ends the walk.
			return T.toppitch < T.bottompitch;
		}

		// Aims at the middle of the part that shows: a window of [-10, 20] and an actor from 5 to
		// 30 give 12.5.
		const double pitch = (std::max(T.toppitch, ttop) + std::min(T.bottompitch, tbottom)) / 2;
		if (T.flags & ALF_CHECK3D)
		{
			// The range holds along the slope, not just along the ground: 800 units at a pitch of
			// 45 make about 1131, beyond a range of 1024.
			const double c = AngleCos(pitch);
			if (c != 0 && T.attackrange < T.aimtrace.Length() * frac / c) return false;
		}
		const bool isfriend = T.friender != nullptr && th->isFriend(T.friender);
		// A target asked for by name of aimtarget is accepted even if it is a friend.
		if ((T.flags & ALF_NOFRIENDS) && isfriend && T.aimtarget == nullptr) return true;

		// Friends and other non-monsters are kept in results of their own and do not stop the
		// walk, so a monster or player behind them can still become the main target.
		if (SmartAim() != 0 && !(T.flags & ALF_FORCENOSMART) && T.aimtarget == nullptr)
		{
			if (isfriend)
			{
				if (SmartAim() > 1) return true;
				if (AimDebug())
					Printf("Hit friend %s at %f,%f,%f\n", th->GetClass()->TypeName.GetChars(), th->pos.X,
					       th->pos.Y, th->pos.Z);
				// The comparison matters because a portal walk may already have supplied a nearer
				// one.
				if (frac < T.thing_friend.frac) Store(T.thing_friend, th, pitch, frac);
				return true;
			}
			if (!(th->flags3 & AF3_ISMONSTER) && !IsPlayerPawn(th))
			{
				if (SmartAim() > 2) return true;
				if (AimDebug())
					Printf("Hit other %s at %f,%f,%f\n", th->GetClass()->TypeName.GetChars(), th->pos.X,
					       th->pos.Y, th->pos.Z);
				if (frac < T.thing_other.frac) Store(T.thing_other, th, pitch, frac);
				return true;
			}
		}
		if (AimDebug())
			Printf("Hit target %s at %f,%f,%f\n", th->GetClass()->TypeName.GetChars(), th->pos.X, th->pos.Y,
			       th->pos.Z);
		if (frac < T.linetarget.frac) Store(T.linetarget, th, pitch, frac);
		// A main target ends the walk, as whatever follows stands behind it.
		return false;
	}

	// A copy of `from` for a walk beyond a portal: the same shooter, window rules and results
	// to beat, one portal deeper.
	AimTrace PortalCopy(const AimTrace &from, double top, double bottom)
	{
		// The caller still has to set the start, fraction, height limit, direction and sector,
		// which depend on the portal; Run sets the results and the 3D floor state. The raised
		// depth is what ends a chain of portals.
		AimTrace copy;
		copy.aimpitch = from.aimpitch;
		copy.attackrange = from.attackrange;
		copy.shootz = from.shootz;
		copy.shootthing = from.shootthing;
		copy.friender = from.friender;
		copy.aimtarget = from.aimtarget;
		copy.flags = from.flags;
		copy.toppitch = top;
		copy.bottompitch = bottom;
		copy.unlinked = from.unlinked;
		copy.aimtrace = from.aimtrace;
		copy.portaldepth = from.portaldepth + 1;
		return copy;
	}

	// The three kinds are compared separately, so a near friend beyond the portal does not
	// displace a main target here.
	void AdoptResults(AimTrace &to, const AimTrace &from)
	{
		AdoptNearer(to.linetarget, from.linetarget);
		AdoptNearer(to.thing_friend, from.thing_friend);
		AdoptNearer(to.thing_other, from.thing_other);
	}
} // namespace

// Measured from shootz, not from the start position: a height above it gives a negative pitch, one
// below it a positive pitch.
double AimTrace::PitchTo(double z, double dist) const
{
	return -det_atan2(z - shootz, dist) * (180.0 / 3.14159265358979323846);
}

void AimTrace::EnterSectorPortal(int which, Sector *sector, double frac, double top, double bottom)
{
	// The depth limit stops portals that lead into each other, and the shooter supplies the level
	// for the sector lookup.
	if (portaldepth >= AIM_MAX_PORTAL_DEPTH || shootthing == nullptr) return;
	FPlanePassage passage;
	if (!PlanePortalPassage(sector, which == 1 ? SECTOR_CEILING : SECTOR_FLOOR, passage)) return;
	const double ph = passage.planeZ;
	// Going up, a plane below the last limit is refused, and going down, one above it; a plane at
	// the same height still passes.
	if (which == 1 ? ph < limitz : limitz < ph) return;

	AimTrace copy = PortalCopy(*this, top, bottom);
	copy.startpos =
	    DVector3(startpos.X + passage.displacement.X, startpos.Y + passage.displacement.Y, startpos.Z);
	copy.limitz = ph;
	// The walk beyond keeps to one direction, so it cannot turn back through the plane it came
	// from.
	copy.aimdir = which == 1 ? 1 : 2;
	// One unit of distance past the crossing: with a range of 1024, a fraction of 0.25 becomes
	// about 0.251.
	copy.startfrac = frac + 1.0 / attackrange;
	copy.lastsector = shootthing->Level->PointInSector(copy.startpos.X + aimtrace.X * copy.startfrac,
	                                                   copy.startpos.Y + aimtrace.Y * copy.startfrac);
	if (AimDebug())
		Printf("-----Entering %s portal from sector %d to sector %d\n", which == 1 ? "ceiling" : "floor",
		       sector->Index(), copy.lastsector->Index());
	AimTraverse(copy);
	AdoptResults(*this, copy);
	if (AimDebug()) Printf("-----Exiting %s portal\n", which == 1 ? "ceiling" : "floor");
}

void AimTrace::EnterLinePortal(Line *line, double frac)
{
	if (portaldepth >= AIM_MAX_PORTAL_DEPTH || shootthing == nullptr) return;
	FLinePortalPassage passage;
	if (!LinePortalPassage(line, passage)) return;
	// Under ALF_PORTALRESTRICT only linked portals let the aim through.
	if (passage.type != LINEPORTAL_LINKED && (flags & ALF_PORTALRESTRICT)) return;

	AimTrace copy = PortalCopy(*this, toppitch, bottompitch);
	// The start moves to the far side as if the shooter stood there, so the trace runs on straight
	// and its fractions keep their meaning.
	const DVector2 s = passage.TranslateXY(DVector2(startpos.X, startpos.Y));
	copy.startpos = DVector3(s.X, s.Y, passage.TranslateZ(startpos.Z));
	// Turns the trace by the portal's rotation: with cosine 0 and sine 1, (100, 0) becomes (0,
	// 100).
	copy.aimtrace = DVector2(aimtrace.X * passage.cosine - aimtrace.Y * passage.sine,
	                         aimtrace.X * passage.sine + aimtrace.Y * passage.cosine);
	// Once a trace has gone through an unlinked portal it stays unlinked, however many linked ones
	// follow.
	copy.unlinked = unlinked || passage.type != LINEPORTAL_LINKED;
	copy.startfrac = frac + 1.0 / attackrange;
	limitz = passage.TranslateZ(limitz);
	copy.limitz = limitz;
	copy.aimdir = aimdir;
	copy.lastsector = shootthing->Level->PointInSector(copy.startpos.X + copy.aimtrace.X * copy.startfrac,
	                                                   copy.startpos.Y + copy.aimtrace.Y * copy.startfrac);
	if (AimDebug())
		Printf("-----Entering line portal from sector %d to sector %d\n",
		       lastsector != nullptr ? lastsector->Index() : -1, copy.lastsector->Index());
	AimTraverse(copy);
	AdoptResults(*this, copy);
}

// How far along the trace its line meets the actor's box, or -1 without ALF_CHECK3D or when
// neither near edge is crossed.
double AimTrace::BoxEntryFraction(AActor *th) const
{
	if (!(flags & ALF_CHECK3D)) return -1;
	const FTraceLine trace{startpos.X, startpos.Y, aimtrace.X, aimtrace.Y};
	const double left = th->pos.X - th->radius, right = th->pos.X + th->radius;
	const double bottom = th->pos.Y - th->radius, top = th->pos.Y + th->radius;
	// The edge facing the trace along y comes first, then the one along x.
	const double ey = aimtrace.Y > 0 ? bottom : top;
	const double ex = aimtrace.X > 0 ? left : right;
	// One edge runs along x and one along y: a trace heading up and right tests the bottom edge,
	// then the left one.
	const FTraceLine edges[2] = {{left, ey, right - left, 0}, {ex, bottom, 0, top - bottom}};
	for (const FTraceLine &edge : edges)
	{
		const int s1 = PointOnTraceSide(edge.x, edge.y, trace);
		const int s2 = PointOnTraceSide(edge.x + edge.dx, edge.y + edge.dy, trace);
		// End points on different sides of the trace mean that its line crosses the edge. The
		// first edge crossed decides, and the fraction never exceeds the trace's end.
		if (s1 != s2) return std::min(InterceptVector(trace, edge), 1.0);
	}
	return -1;
}

// Also called again by the two portal functions, each time with a fresh copy whose results they
// then merge.
void AimTraverse(AimTrace &trace)
{
	FAimWalk(trace).Run();
}

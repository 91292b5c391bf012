// Particle effects. Angles go through the deterministic sine table; every draw comes from a
// generator that is never saved, so effects on or off the game runs the same.
#include "simulation/actors/particleeffects.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "simulation/records/actor.h"
#include "simulation/records/actorclassmemo.h"
#include "simulation/actors/actorangles.h"
#include "framework/console/cvars.h"
#include "simulation/records/dthinker.h"
#include "simulation/actors/actorsound.h"
#include "simulation/records/gameglobals.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/actors/hitscan.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/lightservice.h"
#include "framework/utility/random.h"
#include "simulation/records/particle.h"
#include "simulation/actors/particles.h"
#include "simulation/records/player.h"
#include "simulation/actors/portalqueries.h"
#include "simulation/gamesound/soundstarts.h"

// Turns actor state and hit positions into particles taken from the level's pool, which then move
// and expire in the pool's own tick. The two per-level passes walk the actors and hand those with
// effect bits or a fountain colour to RunActorEffects, which may call the splash routine in turn.
// The rail trail first cuts its segments into straight pieces, then sends a walker along them to
// place either actors or a spiral and a core. Particle routines must cope with a full pool, so a
// null particle ends or skips the work. Random bytes for looks come from one generator, while
// spawned trail actors draw from another.
CVAR(Int, cl_rockettrails, 1, CVF_Archive, "rocket and grenade particle trails (bit 0)");

namespace
{
	FNamedRNG pr_effects;

	// Before the settings exist (tools and tests without them) trails follow the default.
	bool RocketTrails()
	{
		// Bit 0 governs both the rocket and the grenade trail, so a setting of 2 turns them off
		// and 3 leaves them on.
		return cl_rockettrails == nullptr || (*cl_rockettrails & 1);
	}

	// Gives 0 to 255. Callers centre it by subtracting 128, which yields -128 to 127, so the
	// spread is one step longer on the negative side.
	int Byte()
	{
		return int(pr_effects.GenRand32() & 255);
	}
	// The channels are not masked here: each must already lie in 0 to 255, or it spills into its
	// neighbour.
	uint32_t Rgb(int r, int g, int b)
	{
		return PackParticleColor(uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b));
	}
	void FountainColors(int which, uint32_t &main, uint32_t &second)
	{
		static constexpr EParticleColor pairs[8][2] = {
		    {PCOLOR_BLACK, PCOLOR_BLACK},        {PCOLOR_RED, PCOLOR_LIGHTRED},
		    {PCOLOR_GREEN, PCOLOR_LIGHTGREEN},   {PCOLOR_BLUE, PCOLOR_LIGHTBLUE},
		    {PCOLOR_YELLOW, PCOLOR_LIGHTYELLOW}, {PCOLOR_PURPLE, PCOLOR_LIGHTPURPLE},
		    {PCOLOR_BLACK, PCOLOR_GREY3},        {PCOLOR_GREY4, PCOLOR_WHITE}};
		// Anything outside 1 to 7 falls back to the black pair, so an arbitrary fountain colour
		// never reads past the table: 3 gives blue and light blue, 9 gives black.
		const int index = which >= 1 && which <= 7 ? which : 0;
		main = ParticleColor(pairs[index][0]);
		second = ParticleColor(pairs[index][1]);
	}
} // namespace

void DrawSplash(FLevelLocals *level, int count, const DVector3 &pos, double angle, int kind)
{
	if (level == nullptr || kind != 1) return;
	for (int i = 0; i < count; i++)
	{
		// The particle arrives with random velocity and acceleration already set, which is why the
		// lines below mostly add to those fields instead of assigning them.
		FParticle *p = level->NewJitteredParticle(10, 1);
		if (p == nullptr) break;
		p->Color = (Byte() & 0x80) == 0 ? ParticleColor(PCOLOR_SPARK2) : ParticleColor(PCOLOR_SPARK1);
		p->Vel.Z -= float(Byte()) / 128.f;
		p->Acc.Z -= 1.f / 8;
		p->Acc.X += float(Byte() - 128) / 8192.f;
		p->Acc.Y += float(Byte() - 128) / 8192.f;
		p->Pos.Z = pos.Z - Byte() / 64.0;
		// The angle is carried from one spark to the next and grows by 0 to about 44.8 degrees, so
		// the sparks wind around the point. X and Y then draw separate distances of 0 to 15, which
		// scatters them off a true circle.
		angle += Byte() * (45.0 / 256);
		p->Pos.X = pos.X + (Byte() & 15) * AngleCos(angle);
		p->Pos.Y = pos.Y + (Byte() & 15) * AngleSin(angle);
		p->Size = 2;
	}
}

// Picks two colours from the kind, then scatters short-lived particles around the point. Kinds 0,
// 1 and 2 are taken by the built-in pairs, so those three values cannot be used as plain colours.
void SpawnParticleSplash(FLevelLocals *level, int count, const DVector3 &pos, int direction, uint32_t kind,
                         double angle)
{
	if (level == nullptr) return;
	uint32_t first, second;
	if (kind == 0)
	{
		first = ParticleColor(PCOLOR_BLOOD);
		second = ParticleColor(PCOLOR_DARKBLOOD);
	}
	else if (kind == 1)
		first = ParticleColor(PCOLOR_GREY3), second = ParticleColor(PCOLOR_GREY5);
	else if (kind == 2)
		first = ParticleColor(PCOLOR_GREY3), second = ParticleColor(PCOLOR_GREY1);
	else
	{
		first = PackParticleColor(kind);
		// The second shade has a third of each channel: 0x906030 becomes 0x302010.
		second = Rgb(int((kind >> 16) & 255) / 3, int((kind >> 8) & 255) / 3, int(kind & 255) / 3);
	}
	// The sign of the spread and the offset together decide the height range. Mode 0 covers about
	// -11.7 to +11.6 around the point and mode 1 mirrors it. Mode 2 shifts the byte to -256 to -1
	// before the negative factor, so its particles start between 0.09 and 23.4 units above the
	// point.
	const double spread = direction == 0 ? 375.0 / 4096 : -375.0 / 4096;
	const double zoffset = direction == 2 ? -128 : 0;
	for (int i = 0; i < count; i++)
	{
		FParticle *p = level->NewParticle();
		if (p == nullptr) break;
		p->TTL = 12;
		p->Size = 4;
		p->Alpha = 1;
		// Matches the lifetime of 12, so the particle has faded out just as its time ends.
		p->FadeStep = 1.f / 12;
		p->Color = (Byte() & 0x80) ? first : second;
		p->Acc.Z = -1.f / 22;
		p->Vel.Z = float(Byte()) * (-1.f / 512);
		if (kind != 0)
		{
			// Half a turn in total: 128 * 0.703125 is 90 degrees to either side of the given
			// angle. Blood skips this block and is given no sideways push.
			const double a = angle + (Byte() - 128) * 0.703125;
			p->Vel.X = float(AngleCos(a) * Byte() / 2048);
			p->Vel.Y = float(AngleSin(a) * Byte() / 2048);
			// A sixteenth of the starting speed is added per tic, so the puff speeds up outwards,
			// by at most three quarters over its 12 tics.
			p->Acc.X = p->Vel.X / 16;
			p->Acc.Y = p->Vel.Y / 16;
		}
		// A narrower fan of 45 degrees either way places the particle. The distance runs from -15
		// to 16, and a negative one lands on the opposite side of the point.
		const double b = angle + (Byte() - 128) * 0.3515625;
		p->Pos.X = pos.X + AngleCos(b) * ((Byte() & 31) - 15);
		p->Pos.Y = pos.Y + AngleSin(b) * ((Byte() & 31) - 15);
		p->Pos.Z = pos.Z + (zoffset + Byte() - 128) * spread;
	}
}

// Each effect bit is tested by itself, so one actor can show several effects in a tic. The
// fountain depends on the actor's colour field and not on the bits, so it runs even when the bits
// are zero.
void RunActorEffects(AActor *actor, int effects)
{
	FLevelLocals *level = actor != nullptr ? actor->Level : nullptr;
	if (level == nullptr) return;
	// The trails follow the direction of travel, not the way the actor faces.
	const double move = VectorAngle(actor->Vel.X, actor->Vel.Y);
	const double mc = AngleCos(move), ms = AngleSin(move);
	if ((effects & AEF_ROCKETTRAIL) && RocketTrails())
	{
		const DVector2 back(-2 * actor->radius * mc, -2 * actor->radius * ms);
		// Climbing lowers the starting height and falling raises it: with a height of 8, level
		// flight gives 5.33 and a vertical speed of 4 gives 1.33.
		const double backz = actor->Height * (2.0 / 3 - actor->Vel.Z / 8);
		const double side = move + 90;
		for (int i = 0; i < 7; i++)
		{
			FParticle *p = level->NewJitteredParticle(3 + (Byte() & 31), 1);
			if (p == nullptr) break;
			// A random fraction of one tic's movement spreads the seven particles along the path,
			// so a fast actor leaves no gaps. The same fraction serves the horizontal and vertical
			// offsets, which keeps the particle on the line of flight.
			const double u = Byte() / 256.0;
			const DVector2 at =
			    OffsetPositionThroughPortals(actor, back - DVector2(actor->Vel.X, actor->Vel.Y) * u);
			p->Pos = DVector3(at.X, at.Y, actor->pos.Z + backz - u * actor->Vel.Z);
			if (i > 0) p->Pos.Z += Byte() / 64.0;
			// Sideways speed, at most 0.64 to either side of the path.
			const double speed = (Byte() - 128) * 0.005;
			p->Vel.X += float(AngleCos(side) * speed);
			p->Vel.Y += float(AngleSin(side) * speed);
			if (i == 0)
			{
				// The flame, then six puffs of smoke.
				p->Color = ParticleColor(PCOLOR_YELLOW);
				p->Size = 2;
				p->Vel.Z -= 1.f / 36;
				p->Acc.Z -= 0.05f;
			}
			else
			{
				p->Vel.Z += 0.0125f;
				p->Acc.Z += 0.025f;
				p->Size = 3;
				p->Color = (Byte() & 7) == 0 ? ParticleColor(PCOLOR_GREY1) : ParticleColor(PCOLOR_GREY2);
			}
		}
	}
	if ((effects & AEF_GRENADETRAIL) && RocketTrails())
	{
		const DVector2 at =
		    OffsetPositionThroughPortals(actor, DVector2(-2 * actor->radius * mc, -2 * actor->radius * ms));
		const double z = actor->pos.Z + actor->Height * 2 / 3 - actor->Height * actor->Vel.Z / 8;
		// The angle is turned round so the dust fans out behind the actor.
		SpawnParticleSplash(level, 6, DVector3(at.X, at.Y, z), 2, 2, move + 180);
	}
	// Only odd tics emit, one particle at a time; with a life of 51 tics the particles still
	// overlap into a steady stream.
	if (actor->fountaincolor != 0 && (level->time & 1))
	{
		if (FParticle *p = level->NewJitteredParticle(51, 1))
		{
			// 256 steps of 1.40625 degrees make a full turn.
			const double a = Byte() * 1.40625;
			const double dist = Byte() / 256.0 * actor->radius;
			const DVector2 at =
			    OffsetPositionThroughPortals(actor, DVector2(AngleCos(a), AngleSin(a)) * dist);
			p->Pos = DVector3(at.X, at.Y, actor->pos.Z + actor->Height + 1);
			// Bytes below 32, one in eight, land in the inner eighth of the radius and get the
			// faster launch, so the fountain stands highest in the middle.
			p->Vel.Z += dist < actor->radius / 8 ? 10.f / 3 : 3.f;
			p->Acc.Z -= 1.f / 11;
			uint32_t main, second;
			FountainColors(actor->fountaincolor, main, second);
			if (Byte() > 29)
				p->Color = main, p->Size = 6;
			else
				p->Color = second, p->Size = 4;
		}
	}
	if (effects & AEF_RESPAWNINVUL)
	{
		for (int i = 0; i < 3; i++)
		{
			FParticle *p = level->NewJitteredParticle(16, 1);
			if (p == nullptr) continue;
			const double a = Byte() * 1.40625;
			const DVector2 at =
			    OffsetPositionThroughPortals(actor, DVector2(AngleCos(a), AngleSin(a)) * actor->radius);
			p->Pos = DVector3(at.X, at.Y, actor->pos.Z);
			p->Color = (Byte() & 1) ? ParticleColor(PCOLOR_LIGHTYELLOW) : ParticleColor(PCOLOR_WHITE);
			p->Vel.Z = 1;
			p->Size = 1;
			p->Acc.Z = float(Byte()) / 512.f;
			// About half the sparkles start at the top and move down. The flip negates the speed
			// and acceleration set above, so it has to come after them.
			if (Byte() & 1)
			{
				p->Pos.Z += actor->Height;
				p->Vel.Z = -p->Vel.Z;
				p->Acc.Z = -p->Acc.Z;
			}
		}
	}
}

void SpawnDisconnectParticles(AActor *actor)
{
	FLevelLocals *level = actor != nullptr ? actor->Level : nullptr;
	if (level == nullptr) return;
	for (int i = 0; i < 64; i++)
	{
		FParticle *p = level->NewJitteredParticle(70, 1);
		if (p == nullptr) break;
		// The burst fills a square box one radius to each side, and the height draw below fills it
		// from the actor's feet to just under its top.
		const DVector2 off((Byte() - 128) * actor->radius / 128, (Byte() - 128) * actor->radius / 128);
		const DVector2 at = OffsetPositionThroughPortals(actor, off);
		p->Pos = DVector3(at.X, at.Y, actor->pos.Z + Byte() * actor->Height / 256);
		p->Acc.Z -= 1.f / 4096;
		p->Size = 4;
		p->Color = (Byte() & 0x80) ? ParticleColor(PCOLOR_DARKRED3) : ParticleColor(PCOLOR_DARKRED2);
	}
}

namespace
{
	// The effects walks read the class, the effect fields and the light mark of every actor of
	// the level each tic: the next record's lines are asked for while one is visited.
	void PrefetchEffectsLines(const DThinker *next)
	{
		// offsetof on a class that is not standard layout draws a compiler warning; push and pop
		// keep the suppression to the one line that needs it.
		_Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"");
		static constexpr size_t lines[] = {0, offsetof(AActor, effects), offsetof(AActor, flags8)};
		_Pragma("GCC diagnostic pop");
		PrefetchRecordLines(next, lines);
	}
} // namespace

void P_RunActorEffectsPass(FLevelLocals *level)
{
	if (level == nullptr || level->frozen) return;
	// A thinker iterator's walk over the actors, without its call per thinker: this pass meets
	// every thinker of the level every tic, and the effects link no thinkers.
	FActorClassMemo memo;
	const auto runEffects = [](DThinker *t)
	{
		// The cast relies on the filter handed to the walk, which lets only actors through to this
		// callback.
		AActor *actor = static_cast<AActor *>(t);
		// The fountain colour is tested as well because an actor may have a fountain and no effect
		// bits.
		if (actor->effects != 0 || actor->fountaincolor != 0) RunActorEffects(actor, actor->effects);
	};
	level->Thinkers.ForEachActorFrom(
	    STAT_FIRST_THINKING, [&memo](const DThinker *t) { return memo.IsActor(t); }, runEffects,
	    PrefetchEffectsLines);
}

bool P_RunActorEffectsPassClearingLightMarks(FLevelLocals *level, bool updateLights)
{
	if (level == nullptr || level->frozen) return false;
	// The light updates and the effects touch nothing of each other's (lights, particles): each
	// still meets the actors in the order of its own walk.
	FActorClassMemo memo;
	const auto run = [updateLights](DThinker *t)
	{
		AActor *actor = static_cast<AActor *>(t);
		if (actor->flags8 & AF8_LIGHTSDIRTY)
		{
			// The mark goes even when updateLights is false, so a caller passing false drops the
			// pending update instead of postponing it.
			actor->flags8 &= ~AF8_LIGHTSDIRTY;
			if (updateLights) LightService->UpdateAttachedLights(actor);
		}
		if (actor->effects != 0 || actor->fountaincolor != 0) RunActorEffects(actor, actor->effects);
	};
	level->Thinkers.ForEachActorFrom(
	    STAT_FIRST_THINKING, [&memo](const DThinker *t) { return memo.IsActor(t); }, run,
	    PrefetchEffectsLines);
	return true;
}

// DrawRailTrail reads this to place the trail's sound at the viewer's height, so distance is
// judged horizontally.
double CurrentViewZ = 0;

// A value below 1 switches the spiral off altogether.
CVAR(Int, r_rail_spiralsparsity, 1, CVF_Archive, "spiral particles of a rail trail: one in this many");
CVAR(Bool, r_rail_smartspiral, false, CVF_Archive, "no spiral on a rail trail that has a core");
CVAR(Int, r_rail_trailsparsity, 1, CVF_Archive, "core particles of a rail trail: one in this many");

namespace
{
	// The rail trail's actors are part of the game, so their offsets draw from a saved source.
	FNamedRNG pr_railtrail("RailTrail");

	// One straight stretch of the trail. The direction is taken to be a unit vector, since points
	// are found by multiplying it by a distance. For such a direction the spiral radius comes out
	// between about 2.45 and 3, as its length is not evened out after being made square.
	struct FRailPiece
	{
		DVector3 start, dir, extend;
		double length;
	};

	// A point walking along the trail's pieces; past the end of a piece it carries on into the
	// next by what it overshot, and it stops at the end of the last.
	struct FRailWalker
	{
		// Held by reference: the list must outlive the walker and hold at least one piece, because
		// it is indexed without a check.
		const std::vector<FRailPiece> &pieces;
		size_t piece = 0;
		double along = 0;

		// With pieces of 10 and 20 and a step of 4, the distances go 4, 8, 12; the last passes 10
		// and becomes 2 on the second piece. After false the distance lies beyond the end, so
		// callers leave their loop without asking for a point.
		bool Advance(double step)
		{
			along += step;
			while (along > pieces[piece].length)
			{
				if (piece + 1 == pieces.size()) return false;
				along -= pieces[piece].length;
				piece++;
			}
			return true;
		}
		DVector3 Point() const { return pieces[piece].start + pieces[piece].dir * along; }
		const FRailPiece &Piece() const { return pieces[piece]; }
	};

	// The trail core's wander: each enabled axis steps by one, within the maximum deviation.
	void Wander(DVector3 &offset, double maxdiff, uint32_t draw)
	{
		// One draw serves all three axes: bits 0 to 2 say which axes move and bits 3 to 5 which
		// way. The limit must not be negative, or the clamp's bounds would cross; callers wander
		// only when it is above zero.
		auto step = [&](double &v, uint32_t enable, uint32_t up)
		{
			if (!(draw & enable)) return;
			v = std::clamp(v + ((draw & up) ? 1 : -1), -maxdiff, maxdiff);
		};
		step(offset.X, 1, 8);
		step(offset.Y, 2, 16);
		step(offset.Z, 4, 32);
	}

	// `v` turned about the unit axis `k` by `degrees`.
	DVector3 RotateAbout(const DVector3 &v, const DVector3 &k, double degrees)
	{
		const double c = AngleCos(degrees), s = AngleSin(degrees);
		const DVector3 cross(k.Y * v.Z - k.Z * v.Y, k.Z * v.X - k.X * v.Z, k.X * v.Y - k.Y * v.X);
		const double dot = k.X * v.X + k.Y * v.Y + k.Z * v.Z;
		// Rodrigues' rotation formula: (3, 0, 0) turned 90 degrees about (0, 0, 1) becomes (0, 3,
		// 0).
		return v * c + cross * s + k * (dot * (1 - c));
	}

	// Plays for the local player only. A camera close to the muzzle hears the shot from itself;
	// otherwise the sound comes from the trail's nearest point, so it can be heard along the whole
	// beam.
	void PlayRailSound(AActor *source, const DVector3 &firstStart, bool haveNearest, const DVector3 &nearest)
	{
		if (consoleplayer < 0 || consoleplayer >= 8 || !playeringame[consoleplayer]) return;
		FSoundIndex sound;
		if (source->player != nullptr)
		{
			if (source->player->ReadyWeapon != nullptr) sound = source->player->ReadyWeapon->AttackSound;
		}
		else
			sound = source->AttackSound;
		AActor *camera = players[consoleplayer].camera;
		if (sound.index() <= 0) sound = FSoundIndex(S_FindSound("weapons/railgf"));
		// The test is a 20-unit box in X and Y, and height plays no part.
		if (camera != nullptr && std::fabs(camera->pos.X - firstStart.X) < 20 &&
		    std::fabs(camera->pos.Y - firstStart.Y) < 20)
			ActorStartSound(camera, CHAN_WEAPON, sound, 1, ATTN_NORM);
		else if (haveNearest)
			PointStartSound(source->Level, nearest, CHAN_WEAPON, sound, 1, ATTN_NORM);
	}
} // namespace

namespace
{
	// A count of particles or actors along the trail from a figure that scripts can make
	// anything: what is not a finite positive number counts none, and a huge one stops at the
	// largest particle pool.
	int TrailCount(double value)
	{
		constexpr double Bound = 65536;
		// Written as a negated comparison so that NaN fails it too. An infinite value counts as
		// none, while a finite 1e9 is cut to the bound before the conversion to int could
		// overflow.
		if (!(value > 0) || !std::isfinite(value)) return 0;
		return value < Bound ? int(value) : int(Bound);
	}
} // namespace

// Builds the pieces and finds the point nearest the camera, then plays the sound, then places
// either actors or particles. With a spawn class no particles are drawn.
void DrawRailTrail(AActor *source, const TDynArray<FRailSegment> &segments, int color1, int color2,
                   double maxdiff, int flags, PClassInfo *spawnclass, double angle, double sparsity,
                   double drift, double pitch, int duration, double spiraloffset)
{
	if (source == nullptr || source->Level == nullptr || segments.Size() < 2) return;
	FLevelLocals *level = source->Level;
	AActor *camera = consoleplayer >= 0 && consoleplayer < 8 ? players[consoleplayer].camera : nullptr;

	std::vector<FRailPiece> pieces;
	double total = 0;
	bool haveNearest = false;
	double nearestDist2 = 0;
	DVector3 nearest;
	for (unsigned i = 0; i + 1 < segments.Size(); i++)
	{
		FRailPiece piece;
		piece.start = segments[i].start;
		piece.dir = segments[i].dir;
		// A piece runs from one segment's start to the next segment's end, so n segments make n -
		// 1 pieces.
		piece.length = (segments[i + 1].end - piece.start).Length();
		total += piece.length;
		// The unit axis the piece runs least along, made square to it: the spiral's radius.
		const double ax = std::min(std::fabs(piece.dir.X), 1.0), ay = std::fabs(piece.dir.Y),
		             az = std::fabs(piece.dir.Z);
		const DVector3 axis = ax <= ay && ax <= az ? DVector3(1, 0, 0)
		                      : ay <= az           ? DVector3(0, 1, 0)
		                                           : DVector3(0, 0, 1);
		const double along = axis.X * piece.dir.X + axis.Y * piece.dir.Y + axis.Z * piece.dir.Z;
		piece.extend = (axis - piece.dir * along) * 3;
		pieces.push_back(piece);
		if (camera != nullptr)
		{
			const DVector2 d(piece.dir.X * piece.length, piece.dir.Y * piece.length);
			// Nearest point by projection in the plane: for a piece from (0, 0) to (100, 0) and a
			// camera at (30, 40), t is 3000 / 10000 = 0.3 and the point is (30, 0). A vertical
			// piece has zero length here and keeps t at 0, which avoids the division.
			const double len2 = d.X * d.X + d.Y * d.Y;
			double t = 0;
			if (len2 > 0)
				t = std::clamp(
				    ((camera->pos.X - piece.start.X) * d.X + (camera->pos.Y - piece.start.Y) * d.Y) / len2,
				    0.0, 1.0);
			const DVector3 point = piece.start + piece.dir * (piece.length * t);
			const double dx = point.X - camera->pos.X, dy = point.Y - camera->pos.Y;
			if (!haveNearest || dx * dx + dy * dy < nearestDist2)
			{
				haveNearest = true;
				nearestDist2 = dx * dx + dy * dy;
				nearest = DVector3(point.X, point.Y, CurrentViewZ);
			}
		}
	}
	// One step per 3 units of length; a trail shorter than that leaves here, silent and empty.
	const int steps = TrailCount(std::floor(total / 3));
	if (steps <= 0) return;
	if (!(flags & 1)) PlayRailSound(source, pieces[0].start, haveNearest, nearest);

	if (spawnclass != nullptr)
	{
		const double spacing = sparsity < 1 ? 32 : sparsity;
		// A trail of 100 units has 33 steps, and 99 / 32 gives three actors, at 0, 32 and 64.
		const int count = TrailCount(steps * 3 / spacing);
		DVector3 offset(0, 0, 0);
		FRailWalker walk{pieces};
		for (int i = 0; i < count; i++)
		{
			// Drawn before the spawn, so the number of draws does not depend on whether that spawn
			// succeeds.
			if (maxdiff > 0) Wander(offset, maxdiff, pr_railtrail.GenRand32());
			AActor *mo = AActor::Spawn(level, spawnclass, walk.Point() + offset, true);
			if (mo != nullptr && !mo->IsDestroyed())
			{
				mo->target = source;
				mo->pitch = pitch;
				mo->angle = angle;
			}
			if (!walk.Advance(spacing)) break;
		}
		return;
	}

	const int spiralSparsity = r_rail_spiralsparsity != nullptr ? int(*r_rail_spiralsparsity) : 1;
	const bool smartSpiral = r_rail_smartspiral != nullptr && *r_rail_smartspiral;
	const int trailSparsity = r_rail_trailsparsity != nullptr ? int(*r_rail_trailsparsity) : 1;
	const uint16_t bright = (flags & 8) ? SPF_FULLBRIGHT : 0;
	// Remembered for the core below, whose particles sink or hang depending on whether a spiral
	// was really drawn.
	bool spiralDrawn = false;
	if (color1 != -1 && spiralSparsity >= 1 && (!smartSpiral || color2 == -1) && sparsity > 0)
	{
		spiralDrawn = true;
		const int count = TrailCount(spiralSparsity * steps / sparsity);
		const double step = spiralSparsity * 3 * sparsity;
		const int ttl = duration != 0 ? duration : 35;
		const uint32_t color = color1 != 0 ? PackParticleColor(uint32_t(color1)) : 0;
		double spiral = spiraloffset;
		FRailWalker walk{pieces};
		for (int i = 0; i < count; i++)
		{
			FParticle *p = level->NewParticle();
			if (p == nullptr) break;
			p->Alpha = 1;
			p->Size = 3;
			p->TTL = ttl;
			p->FadeStep = 1.f / float(ttl);
			p->Flags |= bright;
			const DVector3 r = RotateAbout(walk.Piece().extend, walk.Piece().dir, spiral);
			p->Pos = walk.Point() + r;
			// The particle drifts away from the axis along its own radius, so the spiral widens as
			// it ages; a drift of 0 keeps it still.
			p->Vel = FVector3(float(r.X * drift / 16), float(r.Y * drift / 16), float(r.Z * drift / 16));
			if (color1 == 0)
			{
				const int b = Byte();
				p->Color = ParticleColor(b <= 154   ? PCOLOR_RAILBLUE2
				                         : b <= 187 ? PCOLOR_RAILBLUE1
				                         : b <= 221 ? PCOLOR_RAILBLUE3
				                                    : PCOLOR_RAILBLUE4);
			}
			else
				p->Color = color;
			// The turn grows with the same setting as the step, so thinning the spiral leaves its
			// twist per unit of length unchanged.
			spiral += 14.0 * spiralSparsity;
			if (!walk.Advance(step)) break;
		}
	}
	if (color2 != -1 && trailSparsity > 0 && sparsity > 0)
	{
		const int count = TrailCount(std::floor(trailSparsity * steps / sparsity));
		const double step = trailSparsity * 3 * sparsity;
		const int ttl = duration != 0 ? duration : 33;
		const uint32_t color = color2 != 0 ? PackParticleColor(uint32_t(color2)) : 0;
		// The core hangs level when no spiral was asked for or when the built-in blue one was
		// drawn. Beside a coloured spiral, or when the blue one was skipped, it sinks slowly.
		const bool sinks = !(color1 == -1 || (color1 == 0 && spiralDrawn));
		DVector3 offset(0, 0, 0);
		FRailWalker walk{pieces};
		for (int i = 0; i < count; i++)
		{
			FParticle *p = level->NewJitteredParticle(ttl, drift);
			if (p == nullptr) break;
			// Particles are only for show, so this wander uses the effects generator and leaves
			// the actors' source untouched.
			if (maxdiff > 0) Wander(offset, maxdiff, pr_effects.GenRand32());
			p->Size = 2;
			p->Pos = walk.Point() + offset;
			if (sinks) p->Acc.Z -= 1.f / 4096;
			p->Flags |= bright;
			if (color2 == 0)
			{
				const int b = Byte();
				p->Color = ParticleColor(b <= 84 ? PCOLOR_GREY4 : b <= 169 ? PCOLOR_GREY2 : PCOLOR_GREY1);
			}
			else
				p->Color = color;
			if (!walk.Advance(step)) break;
		}
	}
}

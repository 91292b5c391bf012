// Particle effects. Angles go through the deterministic sine table; every draw comes from a
// generator that is never saved, so effects on or off the game runs the same.
#include "particleeffects.h"

#include "actor.h"
#include "actorangles.h"
#include "c_cvars.h"
#include "dthinker.h"
#include "gameinfo.h"
#include "levellocals.h"
#include "m_random.h"
#include "particle.h"
#include "particles.h"
#include "portalqueries.h"

// Turns actor state and one-off events into short-lived particles taken from the level's pool.
// Once per run, P_RunActorEffectsPass walks the level's actors and hands those with effect bits or
// a fountain colour to RunActorEffects, which builds trails, fountain and sparkle; the grenade
// trail goes on through SpawnParticleSplash. DrawSplash and SpawnDisconnectParticles start from a
// position or an actor instead. Each spawn tests for null, since the pool may have nothing left.
// Bit 0 of this setting switches rocket and grenade trails together: 1 and 3 show them, 0 and 2 do
// not.
CVAR(Int, cl_rockettrails, 1, CVF_Archive, "rocket and grenade particle trails (bit 0)");

namespace
{
	FNamedRNG pr_effects;

	// Before the settings exist (tools and tests without them) trails follow the default.
	bool RocketTrails()
	{
		return cl_rockettrails == nullptr || (*cl_rockettrails & 1);
	}

	// One draw gives 0 to 255. Callers divide by 256 for a fraction that stays below 1, or
	// subtract 128 for a nearly even spread of -128 to 127.
	int Byte()
	{
		return int(pr_effects.GenRand32() & 255);
	}
	// Channels must already lie between 0 and 255. Nothing is clamped here, so a larger value
	// would spill into the neighbouring channel.
	uint32_t Rgb(int r, int g, int b)
	{
		return PackParticleColor(uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b));
	}
	// Three tenths of the way to white: the lighter partner of a fountain colour.
	uint32_t Lighter(int r, int g, int b)
	{
		return Rgb(r + (255 - r) * 3 / 5, g + (255 - g) * 3 / 5, b + (255 - b) * 3 / 5);
	}

	// Takes an offset from the actor but returns a map position, which callers store straight into
	// Pos; adding the actor's position again would count it twice.
	DVector2 OffsetThroughPortals(const AActor *actor, const DVector2 &offset)
	{
		return OffsetPositionThroughPortals(actor->Level, DVector2(actor->pos.X, actor->pos.Y), offset);
	}

	// Both outputs are set for every input, an unknown number giving black, so callers may pass
	// uninitialised variables.
	void FountainColors(int which, uint32_t &main, uint32_t &second)
	{
		switch (which)
		{
		case 1:
			main = Rgb(255, 0, 0), second = Lighter(255, 0, 0);
			break;
		case 2:
			main = Rgb(0, 200, 0), second = Lighter(0, 200, 0);
			break;
		case 3:
			main = Rgb(0, 0, 255), second = Lighter(0, 0, 255);
			break;
		case 4:
			main = Rgb(255, 255, 0), second = Lighter(255, 255, 0);
			break;
		case 5:
			main = Rgb(120, 0, 160), second = Rgb(200, 30, 255);
			break;
		case 6:
			main = Rgb(0, 0, 0), second = Rgb(50, 50, 50);
			break;
		case 7:
			main = Rgb(210, 210, 210), second = Rgb(255, 255, 255);
			break;
		default:
			main = second = Rgb(0, 0, 0);
			break;
		}
	}
} // namespace

void DrawSplash(FLevelLocals *level, int count, const DVector3 &pos, double angle, int kind)
{
	if (level == nullptr || kind != 1) return;
	for (int i = 0; i < count; i++)
	{
		FParticle *p = P_NewJitteredParticle(level, 10, 1);
		if (p == nullptr) break;
		p->Color = (Byte() & 0x80) == 0 ? Rgb(255, 170, 0) : Rgb(255, 120, 0);
		p->Vel.Z -= float(Byte()) / 128.f;
		p->Acc.Z -= 1.f / 8;
		p->Acc.X += float(Byte() - 128) / 8192.f;
		p->Acc.Y += float(Byte() - 128) / 8192.f;
		p->Pos.Z = pos.Z - Byte() / 64.0;
		// The angle carries over between particles, each adding 0 to about 44.8 degrees, so the
		// sparks wander around the circle instead of clustering at one side.
		angle += Byte() * (45.0 / 256);
		p->Pos.X = pos.X + (Byte() & 15) * AngleCos(angle);
		p->Pos.Y = pos.Y + (Byte() & 15) * AngleSin(angle);
		p->Size = 2;
	}
}

void SpawnParticleSplash(FLevelLocals *level, int count, const DVector3 &pos, int direction, uint32_t kind,
                         double angle)
{
	if (level == nullptr) return;
	uint32_t first, second;
	if (kind == 0)
	{
		const uint32_t blood = gameinfo.defaultbloodparticlecolor & 0xffffff;
		first = PackParticleColor(blood);
		second = Rgb(int(blood >> 16) / 3, int((blood >> 8) & 255) / 3, int(blood & 255) / 3);
	}
	else if (kind == 1)
		first = Rgb(50, 50, 50), second = Rgb(128, 128, 128);
	else if (kind == 2)
		first = Rgb(50, 50, 50), second = Rgb(85, 85, 85);
	else
	{
		first = PackParticleColor(kind);
		second = Rgb(int((kind >> 16) & 255) / 3, int((kind >> 8) & 255) / 3, int(kind & 255) / 3);
	}
	const double spread = direction == 0 ? 375.0 / 4096 : -375.0 / 4096;
	// The offset is added before scaling by the negative spread, so direction 2 lifts the start: a
	// draw of 0 gives (-128 - 128) * -0.0916, about 23.4 above pos.Z, and a draw of 255 about 0.09
	// above. Directions 0 and 1 stay within about 11.7 either side of pos.Z.
	const double zoffset = direction == 2 ? -128 : 0;
	for (int i = 0; i < count; i++)
	{
		FParticle *p = P_NewParticle(level);
		if (p == nullptr) break;
		p->TTL = 12;
		p->Size = 4;
		p->Alpha = 1;
		// Matches the TTL of 12, so the particle reaches full transparency as its life runs out.
		p->FadeStep = 1.f / 12;
		p->Color = (Byte() & 0x80) ? first : second;
		p->Acc.Z = -1.f / 22;
		p->Vel.Z = float(Byte()) * (-1.f / 512);
		// Blood gets no sideways speed and just drops. Other kinds fly within 90 degrees either
		// side of the angle, with a drag-free push of a sixteenth of their speed added each tic.
		if (kind != 0)
		{
			const double a = angle + (Byte() - 128) * 0.703125;
			p->Vel.X = float(AngleCos(a) * Byte() / 2048);
			p->Vel.Y = float(AngleSin(a) * Byte() / 2048);
			p->Acc.X = p->Vel.X / 16;
			p->Acc.Y = p->Vel.Y / 16;
		}
		const double b = angle + (Byte() - 128) * 0.3515625;
		p->Pos.X = pos.X + AngleCos(b) * ((Byte() & 31) - 15);
		p->Pos.Y = pos.Y + AngleSin(b) * ((Byte() & 31) - 15);
		p->Pos.Z = pos.Z + (zoffset + Byte() - 128) * spread;
	}
}

void RunActorEffects(AActor *actor, int effects)
{
	FLevelLocals *level = actor != nullptr ? actor->Level : nullptr;
	if (level == nullptr) return;
	const double move = VectorAngle(actor->Vel.X, actor->Vel.Y);
	const double mc = AngleCos(move), ms = AngleSin(move);
	if ((effects & AEF_ROCKETTRAIL) && RocketTrails())
	{
		const DVector2 back(-2 * actor->radius * mc, -2 * actor->radius * ms);
		// Two thirds up the actor at level flight, lower when it climbs: a height of 8 gives 5.33
		// at Vel.Z 0, and 8 * (0.667 - 0.5) = 1.33 at Vel.Z 4.
		const double backz = actor->Height * (2.0 / 3 - actor->Vel.Z / 8);
		const double side = move + 90;
		for (int i = 0; i < 7; i++)
		{
			FParticle *p = P_NewJitteredParticle(level, 3 + (Byte() & 31), 1);
			if (p == nullptr) break;
			// A random fraction of one tic's movement. Using the same u for the horizontal and
			// vertical parts keeps each particle on the flight path and fills the gap between two
			// tics' positions.
			const double u = Byte() / 256.0;
			const DVector2 at = OffsetThroughPortals(actor, back - DVector2(actor->Vel.X, actor->Vel.Y) * u);
			p->Pos = DVector3(at.X, at.Y, actor->pos.Z + backz - u * actor->Vel.Z);
			if (i > 0) p->Pos.Z += Byte() / 64.0;
			// Sideways speed of -0.64 to 0.635 across the flight direction, added to the jitter
			// the pool already gave, which widens the trail.
			const double speed = (Byte() - 128) * 0.005;
			p->Vel.X += float(AngleCos(side) * speed);
			p->Vel.Y += float(AngleSin(side) * speed);
			if (i == 0)
			{
				// The flame, then six puffs of smoke.
				p->Color = Rgb(255, 255, 0);
				p->Size = 2;
				p->Vel.Z -= 1.f / 36;
				p->Acc.Z -= 0.05f;
			}
			else
			{
				p->Vel.Z += 0.0125f;
				p->Acc.Z += 0.025f;
				p->Size = 3;
				p->Color = (Byte() & 7) == 0 ? Rgb(85, 85, 85) : Rgb(171, 171, 171);
			}
		}
	}
	if ((effects & AEF_GRENADETRAIL) && RocketTrails())
	{
		const DVector2 at =
		    OffsetThroughPortals(actor, DVector2(-2 * actor->radius * mc, -2 * actor->radius * ms));
		const double z = actor->pos.Z + actor->Height * 2 / 3 - actor->Height * actor->Vel.Z / 8;
		SpawnParticleSplash(level, 6, DVector3(at.X, at.Y, z), 2, 2, move + 180);
	}
	// Runs on odd tics only, so a fountain emits one particle every second tic.
	if (actor->fountaincolor != 0 && (level->time & 1))
	{
		if (FParticle *p = P_NewJitteredParticle(level, 51, 1))
		{
			const double a = Byte() * 1.40625;
			const double dist = Byte() / 256.0 * actor->radius;
			const DVector2 at = OffsetThroughPortals(actor, DVector2(AngleCos(a), AngleSin(a)) * dist);
			p->Pos = DVector3(at.X, at.Y, actor->pos.Z + actor->Height + 1);
			// Particles near the axis, within an eighth of the radius, start faster, which gives
			// the fountain a raised middle.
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
			FParticle *p = P_NewJitteredParticle(level, 16, 1);
			if (p == nullptr) continue;
			const double a = Byte() * 1.40625;
			const DVector2 at =
			    OffsetThroughPortals(actor, DVector2(AngleCos(a), AngleSin(a)) * actor->radius);
			p->Pos = DVector3(at.X, at.Y, actor->pos.Z);
			p->Color = (Byte() & 1) ? Rgb(255, 255, 180) : Rgb(255, 255, 255);
			p->Vel.Z = 1;
			p->Size = 1;
			p->Acc.Z = float(Byte()) / 512.f;
			// Half of the sparkles start at the top and have speed and acceleration mirrored, so
			// they sink while the others rise from the feet.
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
		FParticle *p = P_NewJitteredParticle(level, 70, 1);
		if (p == nullptr) break;
		// Two separate draws fill a square reaching one radius to each side of the actor, not a
		// circle.
		const DVector2 off((Byte() - 128) * actor->radius / 128, (Byte() - 128) * actor->radius / 128);
		const DVector2 at = OffsetThroughPortals(actor, off);
		p->Pos = DVector3(at.X, at.Y, actor->pos.Z + Byte() * actor->Height / 256);
		p->Acc.Z -= 1.f / 4096;
		p->Size = 4;
		p->Color = (Byte() & 0x80) ? Rgb(125, 24, 24) : Rgb(154, 49, 49);
	}
}

void P_RunActorEffectsPass(FLevelLocals *level)
{
	// A frozen level spawns nothing new; particles already alive are handled by P_TickParticles.
	if (level == nullptr || level->frozen) return;
	TThinkerIterator<AActor> it(level);
	while (AActor *actor = it.Next())
		if (actor->effects != 0 || actor->fountaincolor != 0) RunActorEffects(actor, actor->effects);
}

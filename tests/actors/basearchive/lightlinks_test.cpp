// The wall and section lists of moving dynamic lights on Freedoom's MAP01: a light that keeps its
// lists after a small move must hold exactly what a whole new walk from its new spot gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "simulation/records/actorflags.h"
#include "simulation/actors/lightsources.h"
#include "map01actors.h"

namespace
{
	std::vector<const void *> Targets(const FLightNode *node)
	{
		std::vector<const void *> out;
		for (; node != nullptr; node = node->lightNext)
			out.push_back(node->target);
		return out;
	}
} // namespace

class LightLinks : public FMap01Actors
{
};

TEST_F(LightLinks, KeptListsEqualAWholeWalkFromTheNewSpot)
{
	// Two lights on each owner: `kept` ticks as a game's would, `walked` is walked anew every
	// tic. Both must hold the same walls and sections in the same order, and see the same
	// shadow-casting wall.
	constexpr int Owners = 120;
	int32_t args[2][5] = {{255, 255, 255, 64, 0}, {255, 255, 255, 20, 0}};
	// Half-way the lights are told to cast no shadows: kept lists must follow that too.
	int32_t flags = 0;
	int shadowed = 0;
	uint32_t seed = 2024;
	auto next = [&seed]
	{
		seed = seed * 1664525u + 1013904223u;
		return seed >> 8;
	};
	struct FPair
	{
		AActor *owner;
		FLightSource *kept, *walked;
	};
	std::vector<FPair> pairs;
	const unsigned lines = Level.lines.Size();
	for (int i = 0; i < Owners; i++)
	{
		// Beside a line, on the 8-unit grid the map's walls are drawn on, so that lights stand on
		// the lines' extensions and cross them as they move.
		const Line &line = Level.lines[next() % lines];
		const DVector2 mid = (line.v1->p + line.v2->p) * 0.5;
		AActor *a = Make();
		a->flags |= AF1_NOSECTOR | AF1_NOBLOCKMAP;
		a->pos = DVector3(std::round((mid.X + 16) / 8) * 8, std::round(mid.Y / 8) * 8, 32);
		a->floorz = -32768;
		a->ceilingz = 32768;
		FPair p{a, nullptr, nullptr};
		for (FLightSource **light : {&p.kept, &p.walked})
		{
			*light = NewLightSource(&Level);
			(*light)->Owner = a;
			(*light)->Args = args[i & 1];
			(*light)->LightFlags = &flags;
			(*light)->Activate();
		}
		pairs.push_back(p);
	}
	const double steps[] = {0.25, 1, 1, 3, 8, 8, 16, 40};
	int kept = 0, moves = 0;
	for (int tic = 0; tic < 200; tic++)
	{
		if (tic == 100) flags = LIGHTFLAG_NOSHADOWMAP;
		for (FPair &p : pairs)
		{
			const double step = steps[next() % 8];
			switch (next() % 4)
			{
			case 0:
				p.owner->pos.X += step;
				break;
			case 1:
				p.owner->pos.Y -= step;
				break;
			case 2:
				p.owner->pos += DVector3(step * 0.6, step * 0.8, 0);
				break;
			default:
				p.owner->pos.X -= step;
				break;
			}
			p.owner->subsector = Level.FindSubsectorAt(p.owner->pos.X, p.owner->pos.Y);
			p.kept->Tick();
			p.walked->Tick();
			p.walked->LinkToWorld();
			moves++;
			if (p.kept->LinkedAt.X != p.owner->pos.X || p.kept->LinkedAt.Y != p.owner->pos.Y) kept++;
			ASSERT_EQ(Targets(p.kept->TouchingSides), Targets(p.walked->TouchingSides)) << "tic " << tic;
			ASSERT_EQ(Targets(p.kept->TouchingSections), Targets(p.walked->TouchingSections))
			    << "tic " << tic;
			ASSERT_EQ(p.kept->Shadowmapped, p.walked->Shadowmapped) << "tic " << tic;
			shadowed += p.kept->Shadowmapped;
		}
	}
	// Both ways must have been taken many times for the comparison to mean anything.
	EXPECT_GT(kept, moves / 10);
	EXPECT_LT(kept, moves * 9 / 10);
	EXPECT_GT(shadowed, 0) << "some lights must have met a wall facing away";
	for (FPair &p : pairs)
	{
		p.kept->Release();
		p.walked->Release();
		p.owner->Destroy();
	}
}

TEST_F(LightLinks, QuietTicsSkipTheLightMarkWalkAndAMarkedArrivalIsStillFound)
{
	AActor *a = Make();
	Level.Thinkers.RunThinkers(&Level);
	EXPECT_FALSE(Level.Thinkers.ActorLightsPending) << "the walk has found every mark";
	Level.Thinkers.RunThinkers(&Level);
	EXPECT_FALSE(Level.Thinkers.ActorLightsPending);
	// An actor that arrives in the lists with its mark (as travellers do) makes the next tic
	// look again, and that tic takes the mark off.
	a->flags8 |= AF8_LIGHTSDIRTY;
	a->ChangeStatNum(STAT_DEFAULT + 1);
	EXPECT_TRUE(Level.Thinkers.ActorLightsPending);
	Level.Thinkers.RunThinkers(&Level);
	EXPECT_EQ(a->flags8 & AF8_LIGHTSDIRTY, 0u);
	EXPECT_FALSE(Level.Thinkers.ActorLightsPending);
	a->Destroy();
}

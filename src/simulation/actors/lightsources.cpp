// Dynamic light sources: their records, animation, position and links to the map.
#include "simulation/actors/lightsources.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "simulation/records/actor.h"
#include "simulation/actors/actorangles.h"
#include "simulation/records/actorflags.h"
#include "simulation/actors/actorspawn.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/lightservice.h"
#include "simulation/records/linesides.h"
#include "framework/utility/random.h"
#include "simulation/gamedata/actors/states.h"
#include "simulation/actors/portalqueries.h"
#include "simulation/world/portals.h"
#include "simulation/records/sectiontable.h"

namespace
{
	// Records come from blocks that are never freed, so a pointer to one stays valid; released
	// records wait on the free list (linked through Next) for reuse.
	constexpr size_t LIGHT_BLOCK_BYTES = 56000;
	constexpr size_t LIGHTS_PER_BLOCK = LIGHT_BLOCK_BYTES / sizeof(FLightSource);
	std::vector<std::unique_ptr<FLightSource[]>> LightBlocks;
	size_t LightsUsedInBlock = LIGHTS_PER_BLOCK;
	FLightSource *FreeLights = nullptr;

	// Flicker draws never touch a generator the game logic reads.
	FNamedRNG LightFlickerRandom;

	int32_t SectionVisit = 0;

	// Kept lists need still walls and no walk through linked portals: polyobjects move walls
	// under a light, and a portal's far side is reached by height as well.
	bool LinksMayBeKept(const FLevelLocals *level)
	{
		return level->Polyobjects.Size() == 0 && !level->PortalBlockmap.hasLinkedPortals &&
		       !level->PortalBlockmap.hasLinkedSectorPortals;
	}

	// Tests of a light's walk that came out within this many units of turning are made again
	// when the light moves; the others let it move as far before its lists must be made anew.
	constexpr double LIGHT_RETEST_MARGIN = 8;

	struct FGatherEntry
	{
		FLevelSection *section;
		DVector3 pos;
	};
	std::vector<FGatherEntry> GatherList;

	double SquaredDistanceToSegment(const DVector2 &p, const DVector2 &a, const DVector2 &b)
	{
		const DVector2 d = b - a;
		const double len2 = d.X * d.X + d.Y * d.Y;
		double t = 0;
		if (len2 > 0) t = std::clamp(((p.X - a.X) * d.X + (p.Y - a.Y) * d.Y) / len2, 0.0, 1.0);
		const double x = a.X + d.X * t - p.X, y = a.Y + d.Y * t - p.Y;
		return x * x + y * y;
	}

	// The node of this light and target, if any: the light's list and the target's are walked
	// in step, so the search ends within the shorter one (a wall holds few lights, a big section
	// many; a light reaches few sections, many walls).
	FLightNode *FindNode(FLightNode *lightList, FLightNode *targetList, const FLightSource *light,
	                     const void *target)
	{
		while (lightList != nullptr && targetList != nullptr)
		{
			if (lightList->target == target) return lightList;
			if (targetList->light == light) return targetList;
			lightList = lightList->lightNext;
			targetList = targetList->targetNext;
		}
		return nullptr;
	}

	void AddNode(FLightSource *light, FLightNode *&lightList, void *target, FLightNode *&targetHead)
	{
		if (FLightNode *node = FindNode(lightList, targetHead, light, target))
		{
			node->confirmed = true;
			return;
		}
		auto *node = new FLightNode;
		node->light = light;
		node->target = target;
		node->targetHead = &targetHead;
		node->confirmed = true;
		node->lightNext = lightList;
		if (lightList != nullptr) lightList->lightPrev = node;
		lightList = node;
		node->targetNext = targetHead;
		if (targetHead != nullptr) targetHead->targetPrev = node;
		targetHead = node;
	}

	void DeleteNode(FLightNode *node, FLightNode *&lightList)
	{
		if (node->lightPrev != nullptr)
			node->lightPrev->lightNext = node->lightNext;
		else
			lightList = node->lightNext;
		if (node->lightNext != nullptr) node->lightNext->lightPrev = node->lightPrev;
		if (node->targetPrev != nullptr)
			node->targetPrev->targetNext = node->targetNext;
		else
			*node->targetHead = node->targetNext;
		if (node->targetNext != nullptr) node->targetNext->targetPrev = node->targetPrev;
		delete node;
	}

	void DeleteUnconfirmed(FLightNode *&list)
	{
		for (FLightNode *node = list; node != nullptr;)
		{
			FLightNode *next = node->lightNext;
			if (!node->confirmed) DeleteNode(node, list);
			node = next;
		}
	}

	FLevelSection *SectionAt(FLevelLocals *level, const DVector2 &pos)
	{
		Subsector *ss = level->FindRenderSubsectorAt(ToFixed(pos.X), ToFixed(pos.Y));
		return ss != nullptr ? ss->section : nullptr;
	}

	void Visit(FLevelSection *section, const DVector3 &pos)
	{
		if (section == nullptr || section->validcount == SectionVisit) return;
		section->validcount = SectionVisit;
		GatherList.push_back({section, pos});
	}

	int GroupOf(const Sector *sector)
	{
		return sector != nullptr ? sector->PortalGroup : 0;
	}

	struct FGatherer
	{
		FLightSource *light;
		FLevelLocals *level;
		double reach2;
		bool solidWall = false;
		// The least distance by which any test of the walk not noted in the light's LinkTests
		// passed or failed.
		double Slack = std::numeric_limits<double>::infinity();

		// A test that came out `passed` with `margin` to spare: near its turning point it is
		// kept to be made again, else it bounds the slack.
		void Note(double margin, const DVector2 &start, const DVector2 &end, bool facing, bool passed)
		{
			if (margin < LIGHT_RETEST_MARGIN)
				light->LinkTests.push_back({start, end, facing, passed});
			else
				Slack = std::min(Slack, margin);
		}

		void SideStep(Side *side, const DVector2 &start, const DVector2 &end, const DVector3 &pos)
		{
			Line *line = side->linedef;
			if (line == nullptr) return;
			const DVector2 d = end - start;
			const double cross = d.X * (pos.Y - start.Y) - d.Y * (pos.X - start.X);
			// Which side faces the light changes only when the light crosses the line.
			const double len = std::sqrt(d.X * d.X + d.Y * d.Y);
			Note(len > 0 ? std::fabs(cross) / len : 0, start, end, true, cross <= 0);
			if (line->validcount != validcount)
			{
				if (cross <= 0)
				{
					line->validcount = validcount;
					AddNode(light, light->TouchingSides, side, side->lighthead);
				}
				else if (line->sidedef[0] == side && line->sidedef[1] == nullptr)
				{
					solidWall = true;
				}
			}
			if (line->portalindex >= 0) Slack = 0; // a shifted walk beyond: never kept
			if (line->portalindex >= 0 && unsigned(line->portalindex) < level->linePortals.Size())
			{
				const FLinePortal &portal = level->linePortals[line->portalindex];
				Line *dest = portal.mDestination;
				if (portal.mType == PORTT_LINKED && dest != nullptr && dest->validcount != validcount &&
				    dest->v1 != nullptr && dest->v2 != nullptr)
				{
					const DVector2 mid = (dest->v1->p + dest->v2->p) * 0.5;
					const DVector2 shift =
					    level->Displacements.getOffset(GroupOf(light->Sector), GroupOf(dest->frontsector));
					Visit(SectionAt(level, mid), light->Pos + DVector3(shift.X, shift.Y, 0));
				}
			}
		}

		void PlanePortal(FLevelSection *section, int plane, double reach)
		{
			::Sector *sector = section->sector;
			if (sector == nullptr || section->edgeCount == 0) return;
			if (sector->PortalBlocksSight(plane)) return;
			Slack = 0; // reached by height as well: never kept
			const int index = sector->Portals[plane];
			if (index < 0 || unsigned(index) >= level->sectorPortals.Size()) return;
			const FSectorPortal &portal = level->sectorPortals[index];
			if (!portal.isLinked()) return;
			const bool inReach = plane == SECTOR_CEILING ? portal.mPlaneZ < light->Pos.Z + reach
			                                             : portal.mPlaneZ > light->Pos.Z - reach;
			if (!inReach) return;
			const FSectionEdge &edge = section->edges[0];
			DVector2 a, b;
			if (edge.side != nullptr && edge.side->linedef != nullptr)
				a = edge.side->linedef->v1->p, b = edge.side->linedef->v2->p;
			else if (edge.start != nullptr && edge.end != nullptr)
				a = edge.start->p, b = edge.end->p;
			else
				return;
			FLevelSection *other = SectionAt(level, (a + b) * 0.5 + portal.mDisplacement);
			if (other == nullptr) return;
			const DVector2 shift =
			    level->Displacements.getOffset(GroupOf(light->Sector), GroupOf(other->sector));
			Visit(other, light->Pos + DVector3(shift.X, shift.Y, 0));
		}

		// The exact reach test, noting how near the edge is to the reach's rim.
		bool InReach(const DVector2 &p, const DVector2 &a, const DVector2 &b, double reach)
		{
			const double d2 = SquaredDistanceToSegment(p, a, b);
			Note(std::fabs(std::sqrt(d2) - reach), a, b, false, d2 <= reach2);
			return d2 <= reach2;
		}

		void Run(FLevelSection *start)
		{
			const double reach = std::sqrt(reach2);
			GatherList.clear();
			Visit(start, light->Pos);
			for (size_t i = 0; i < GatherList.size(); i++)
			{
				FLevelSection *section = GatherList[i].section;
				const DVector3 pos = GatherList[i].pos;
				const DVector2 p(pos.X, pos.Y);
				AddNode(light, light->TouchingSections, section, section->lighthead);
				// An edge whose box lies farther than the reach (and a unit to spare for the
				// rounding of the exact test) is out of reach: most edges of a big section.
				const double pad = reach + 1;
				for (uint32_t e = 0; e < section->edgeCount; e++)
				{
					FSectionEdge &edge = section->edges[e];
					if (edge.start == nullptr || edge.end == nullptr) continue;
					const DVector2 &a = edge.start->p, &b = edge.end->p;
					const double apart =
					    std::max(std::max(std::min(a.X, b.X) - p.X, p.X - std::max(a.X, b.X)),
					             std::max(std::min(a.Y, b.Y) - p.Y, p.Y - std::max(a.Y, b.Y)));
					if (apart > pad)
					{
						// The box is nearer than the edge: near the rim the edge itself counts.
						if (apart - reach < 2 * LIGHT_RETEST_MARGIN)
							InReach(p, a, b, reach);
						else
							Slack = std::min(Slack, apart - reach);
						continue;
					}
					if (!InReach(p, a, b, reach)) continue;
					if (edge.side != nullptr) SideStep(edge.side, edge.start->p, edge.end->p, pos);
					if (edge.partner != nullptr && edge.partner->section != nullptr)
						Visit(edge.partner->section, pos);
				}
				for (uint32_t s = 0; s < section->sideCount; s++)
				{
					Side *side = section->sides[s];
					Line *line = side != nullptr ? side->linedef : nullptr;
					if (line == nullptr || line->v1 == nullptr || line->v2 == nullptr) continue;
					const bool front = line->sidedef[0] == side;
					const DVector2 a = front ? line->v1->p : line->v2->p,
					               b = front ? line->v2->p : line->v1->p;
					if (!InReach(p, a, b, reach)) continue;
					SideStep(side, a, b, pos);
				}
				PlanePortal(section, SECTOR_CEILING, reach);
				PlanePortal(section, SECTOR_FLOOR, reach);
			}
			GatherList.clear();
		}
	};

	class FPlayLightService final : public FLightService
	{
	public:
		bool LightsUpdated(FLevelLocals *level) override { return P_LightsUpdatedThisTic(level); }
		void UpdateAttachedLights(AActor *actor) override { actor->UpdateAttachedLights(); }
		int TickLights(FLevelLocals *level) override
		{
			const int count = CountLightSources(level);
			P_TickLightSources(level);
			return count;
		}
		void DeleteAttachedLights(AActor *actor) override { actor->DeleteAttachedLights(); }
		bool StateHasLights(const FState *state) override { return state != nullptr && state->Light > 0; }
	};
	FPlayLightService PlayLightService;
} // namespace

float LightSizeFactor(double radius)
{
	if (radius <= 0) return 0.4f;
	return float(std::min((2 * radius) * (2 * radius) / 10, 1500.0));
}

FLightSource *NewLightSource(FLevelLocals *level)
{
	FLightSource *light;
	if (FreeLights != nullptr)
	{
		light = FreeLights;
		FreeLights = light->Next;
	}
	else
	{
		if (LightsUsedInBlock == LIGHTS_PER_BLOCK)
		{
			LightBlocks.push_back(std::make_unique<FLightSource[]>(LIGHTS_PER_BLOCK));
			LightsUsedInBlock = 0;
		}
		light = &LightBlocks.back()[LightsUsedInBlock++];
	}
	*light = FLightSource{};
	light->ShadowmapIndex = LIGHT_NO_SHADOWMAP;
	light->VisibleToPlayer = true;
	light->PulseCycler.Increment = true;
	light->Pos.X = -10000000;
	light->Level = level;
	light->Next = level->LightSources;
	if (level->LightSources != nullptr) level->LightSources->Prev = light;
	level->LightSources = light;
	return light;
}

int CountLightSources(const FLevelLocals *level)
{
	int count = 0;
	for (const FLightSource *l = level->LightSources; l != nullptr; l = l->Next)
		count++;
	return count;
}

void FLightSource::UnlinkAll()
{
	LinkSlack = 0;
	LinkTests.clear();
	while (TouchingSides != nullptr)
		DeleteNode(TouchingSides, TouchingSides);
	while (TouchingSections != nullptr)
		DeleteNode(TouchingSections, TouchingSections);
}

void FLightSource::Release()
{
	UnlinkAll();
	if (Level != nullptr)
	{
		if (Prev != nullptr)
			Prev->Next = Next;
		else if (Level->LightSources == this)
			Level->LightSources = Next;
		if (Next != nullptr) Next->Prev = Prev;
	}
	Prev = nullptr;
	Owner = nullptr;
	Level = nullptr;
	Next = FreeLights;
	FreeLights = this;
}

void FLightSource::Activate(bool keepPulsePhase, bool fromDefinition)
{
	Active = true;
	TickCount = 0;
	CurrentRadius = float(PrimaryIntensity());
	if (LightType == LIGHT_PULSE)
	{
		LastUpdate = Level != nullptr ? Level->maptime : 0;
		const double primary = PrimaryIntensity(), secondary = SecondaryIntensity();
		// A definition's parser stores the smaller size first and marks the exchange, so its
		// pulse still begins at the size that was written first.
		if (Swapped != fromDefinition)
			PulseCycler.SetParams(keepPulsePhase, primary, secondary, SpecialParam / 35);
		else
			PulseCycler.SetParams(keepPulsePhase, secondary, primary, SpecialParam / 35);
		PulseCycler.ShouldCycle = true;
		PulseCycler.Type = CYCLE_Sin;
		CurrentRadius = float(PulseCycler.Current);
	}
	if (CurrentRadius <= 0)
		CurrentRadius = 1, SizeFactor = 0.4f;
	else
		SizeFactor = LightSizeFactor(CurrentRadius);
}

void FLightSource::Tick()
{
	if (Owner == nullptr || Owner->IsDestroyed())
	{
		Release();
		return;
	}
	if (Owned)
	{
		if (Owner->curstate == nullptr || !Owner->ShouldRenderLocally() || (Owner->flags & AF1_UNMORPHED))
		{
			Active = false;
			return;
		}
		VisibleToPlayer = Owner->IsVisibleToPlayer();
	}
	if (!Active) return;

	const float old = CurrentRadius;
	const double primary = PrimaryIntensity(), secondary = SecondaryIntensity();
	float radius = CurrentRadius;
	switch (LightType)
	{
	case LIGHT_POINT:
		radius = float(primary);
		break;
	case LIGHT_PULSE:
	{
		const int now = Level != nullptr ? Level->maptime : 0;
		PulseCycler.Update(double(now - LastUpdate) / 35);
		LastUpdate = now;
		radius = float(PulseCycler.Current);
		break;
	}
	case LIGHT_FLICKER:
		radius = float(int(LightFlickerRandom.GenRand32() % 360) < SpecialParam ? primary : secondary);
		break;
	case LIGHT_RANDOMFLICKER:
	{
		bool draw;
		if (TickCount > SpecialParam)
		{
			TickCount = 1;
			draw = true;
		}
		else
		{
			draw = TickCount == 0 || CurrentRadius > secondary;
			TickCount++;
		}
		if (draw)
			radius =
			    float(primary + (double(LightFlickerRandom.GenRand32() & 255) / 255) * (secondary - primary));
		break;
	}
	case LIGHT_SECTOR:
		if (Sector != nullptr)
		{
			const double scale = primary / 8 != 0 ? primary / 8 : 1;
			radius = float(std::clamp(Sector->lightlevel * scale, 0.0, 255.0));
		}
		else
			radius = 0;
		break;
	default:
		break;
	}
	CurrentRadius = radius;
	if (CurrentRadius <= 0)
	{
		CurrentRadius = 1;
		if (int(old) != 1) SizeFactor = 0.4f;
	}
	else if (CurrentRadius != float(int(old)))
	{
		SizeFactor = LightSizeFactor(CurrentRadius);
	}
	UpdateLocation();
}

void FLightSource::UpdateLocation()
{
	if (!Active || Owner == nullptr || Level == nullptr) return;
	const double s = AngleSin(Owner->angle), c = AngleCos(Owner->angle);
	const DVector2 moved =
	    OffsetPositionThroughPortals(Level, DVector2(Owner->pos.X, Owner->pos.Y),
	                                 DVector2(Offset.X * c + Offset.Y * s, Offset.X * s - Offset.Y * c));
	if (Owner->subsector != nullptr) Sector = Owner->subsector->sector;
	double z = Owner->pos.Z + Offset.Z;
	if (Owner->flags2 & AF2_FLOATBOB)
		z += 8 * AngleSin((Owner->FloatBobPhase + Level->maptime * Owner->FloatBobFactor) * 5.625) *
		     Owner->FloatBobStrength;
	if (z < Owner->floorz + 5) z = Owner->floorz + 5;
	if (z > Owner->ceilingz - 5) z = Owner->ceilingz - 5;
	double wide = CurrentRadius;
	if (LightType >= LIGHT_PULSE && LightType <= LIGHT_RANDOMFLICKER)
		wide = std::max(PrimaryIntensity(), SecondaryIntensity());
	const float reach = float(std::max(2.0 * CurrentRadius, 2 * wide));
	const bool stepped = moved.X != Pos.X || moved.Y != Pos.Y;
	// Within the slack of the last walk every reach and facing test would come out as it did,
	// so a walk from here would keep exactly the lists there are.
	const bool relink = reach != LinkRadius || (stepped && !KeepsLinksAt(moved));
	Pos = DVector3(moved.X, moved.Y, z);
	LinkRadius = reach;
	if (relink)
		LinkToWorld();
	else if (stepped)
		UpdateShadowmapped(); // as the walk would, for flags changed since
}

void FLightSource::UpdateShadowmapped()
{
	Shadowmapped = LinkSolidWall && !(LightFlags != nullptr && (*LightFlags & LIGHTFLAG_NOSHADOWMAP));
}

bool FLightSource::KeepsLinksAt(const DVector2 &pos) const
{
	const double dx = pos.X - LinkedAt.X, dy = pos.Y - LinkedAt.Y;
	if (!(LinkSlack > 0 && dx * dx + dy * dy < LinkSlack * LinkSlack) || !LinksMayBeKept(Level)) return false;
	// The same arithmetic as the walk's, so that each test comes out as the walk's would.
	const double reach2 = double(LinkRadius) * LinkRadius;
	for (const FLightLinkTest &t : LinkTests)
	{
		bool passed;
		if (t.facing)
		{
			const DVector2 d = t.end - t.start;
			passed = d.X * (pos.Y - t.start.Y) - d.Y * (pos.X - t.start.X) <= 0;
		}
		else
		{
			passed = SquaredDistanceToSegment(pos, t.start, t.end) <= reach2;
		}
		if (passed != t.passed) return false;
	}
	return SectionAt(Level, pos) == LinkedSection;
}

void FLightSource::LinkToWorld()
{
	for (FLightNode *n = TouchingSides; n != nullptr; n = n->lightNext)
		n->confirmed = false;
	for (FLightNode *n = TouchingSections; n != nullptr; n = n->lightNext)
		n->confirmed = false;
	bool solid = false;
	LinkedAt = DVector2(Pos.X, Pos.Y);
	LinkedSection = nullptr;
	LinkSlack = 0;
	LinkTests.clear();
	if (LinkRadius > 0 && Level != nullptr)
	{
		validcount++;
		SectionVisit++;
		if (FLevelSection *start = SectionAt(Level, LinkedAt))
		{
			FGatherer gather{this, Level, double(LinkRadius) * LinkRadius};
			gather.Run(start);
			solid = gather.solidWall;
			LinkedSection = start;
			// Rounding gets a little room.
			if (LinksMayBeKept(Level) && std::isfinite(gather.Slack))
				LinkSlack = std::max(0.0, gather.Slack - 1.0 / 1024);
		}
	}
	DeleteUnconfirmed(TouchingSides);
	DeleteUnconfirmed(TouchingSections);
	LinkSolidWall = solid;
	UpdateShadowmapped();
}

bool P_LightsUpdatedThisTic(const FLevelLocals *level)
{
	const bool hardware = GameRuleInt("vid_rendermode") == 4;
	if (hardware ? GameRuleInt("gl_lights") != 0 : GameRuleInt("r_dynlights") != 0) return true;
	return level != nullptr && level->lightmapsEnabled != 0;
}

void P_TickLightSources(FLevelLocals *level)
{
	for (FLightSource *light = level->LightSources; light != nullptr;)
	{
		FLightSource *next = light->Next;
		light->Tick();
		light = next;
	}
}

void Actors_InstallLightService()
{
	LightService.Install(&PlayLightService);
}

// Dynamic light lists of the hardware view. Records are value copies taken while a surface is
// drawn; nothing here writes a light or an actor.
#include "presentation/hwrenderer/dynlights.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "simulation/actors/lightsources.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "framework/platform/framebuffer.h"
#include "framework/platform/renderstats.h"
#include "framework/rendering/shadowmap.h"
#include "framework/rendering/levelmesh.h"
#include "simulation/records/actor.h"
#include "simulation/records/actorflags.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/mapgeometry.h"
#include "simulation/records/sectiontable.h"
#include "presentation/hwrenderer/decals.h"
#include "presentation/hwrenderer/drawinfo.h"
#include "presentation/hwrenderer/flats.h"
#include "presentation/hwrenderer/walls.h"

EXTERN_CVAR(Bool, lm_dynamic);

CVAR(Bool, gl_light_sprites, true, CVF_Archive | 0x400, "dynamic lights on sprites and models");

namespace
{
	constexpr int32_t LightSubtractive = 0x1, LightAdditive = 0x2, LightNotOwner = 0x4, LightAttenuate = 0x8,
	                  LightNoActors = 0x20, LightSpot = 0x40, LightOnlyOwner = 0x80, LightNoWalls = 0x100,
	                  LightBaked = 0x200;
	// Without a shadow map holding the level's tree every light says it has no slot.
	constexpr float NoShadowSlot = 1025.0f;

	// The light's row of the shadow map plus 1, which the scene shader reads back. The row was
	// cast from where the light stands, so a light shifted into another portal group's space
	// (`displaced`) would find its shadows at the wrong place there: it is drawn without.
	float ShadowValue(const FLightSource *light, bool displaced)
	{
		const ShadowMap *map = RenderDevice != nullptr ? RenderDevice->shadowMap : nullptr;
		if (map == nullptr || map->GetTree() == nullptr || displaced) return NoShadowSlot;
		if (light->ShadowmapIndex < 0 || light->ShadowmapIndex >= ShadowMapLightSlots) return NoShadowSlot;
		return float(light->ShadowmapIndex + 1);
	}

	int32_t FlagsOf(const FLightSource *light)
	{
		return light->LightFlags != nullptr ? *light->LightFlags : 0;
	}
	// The owner unless it is being destroyed; the renderer leaves the light's own link alone.
	const AActor *LiveOwner(const FLightSource *light)
	{
		return light->Owner != nullptr && !light->Owner->IsDestroyed() ? light->Owner : nullptr;
	}
	int GroupOf(const FLightSource *light)
	{
		return light->Sector != nullptr ? light->Sector->PortalGroup : 0;
	}
	// Where a light of another portal group stands as seen from `portalGroup`: moved in x and y.
	DVector3 SeenPosition(const FLightSource *light, int portalGroup)
	{
		DVector3 p = light->Pos;
		const int group = GroupOf(light);
		if (group != portalGroup && light->Level != nullptr)
		{
			const DVector2 d = light->Level->GroupDisplacementTable(group, portalGroup);
			p.X += d.X;
			p.Y += d.Y;
		}
		return p;
	}
} // namespace

int FDynLightList::SubListOf(const FLightSource *light)
{
	const int32_t flags = FlagsOf(light);
	return (flags & LightSubtractive) ? 1 : (flags & LightAdditive) ? 2 : 0;
}

void FDynLightList::AppendLight(int portalGroup, const FLightSource *light, bool forceAttenuate)
{
	const int32_t flags = FlagsOf(light);
	const DVector3 p = SeenPosition(light, portalGroup);
	float record[RecordFloats] = {};
	record[0] = float(p.X);
	record[1] = float(p.Z);
	record[2] = float(p.Y);
	record[3] = light->Active ? 2 * light->CurrentRadius : 0.0f;
	float factor = (flags & LightAdditive) ? 0.2f : 1.0f;
	const AActor *owner = LiveOwner(light);
	if (owner != nullptr) factor *= float(owner->Alpha);
	const float unit = 0.003921569f;
	for (int c = 0; c < 3; c++)
		record[4 + c] = light->Args != nullptr ? float(light->Args[LIGHTARG_RED + c]) * unit * factor : 0.0f;
	const int subList = SubListOf(light);
	if (subList == 1)
	{
		const double r = record[4], g = record[5], b = record[6];
		const float L = float(std::sqrt(r * r + g * g + b * b));
		for (int c = 0; c < 3; c++)
			record[4 + c] = L - record[4 + c];
	}
	const float shadow = ShadowValue(light, p.X != light->Pos.X || p.Y != light->Pos.Y);
	record[7] = (flags & LightAttenuate) || forceAttenuate ? -shadow : shadow;
	// A spot needs its owner's facing; one whose owner is gone lights all round.
	if ((flags & LightSpot) && owner != nullptr)
	{
		const double yaw = owner->angle * M_PI / 180;
		const double pitch = -(light->PitchRef != nullptr ? *light->PitchRef : owner->pitch) * M_PI / 180;
		record[8] = float(-(std::cos(pitch) * std::cos(yaw)));
		record[9] = float(-std::sin(pitch));
		record[10] = float(-(std::cos(pitch) * std::sin(yaw)));
		record[12] = light->SpotInner != nullptr ? float(std::cos(*light->SpotInner * M_PI / 180)) : 0.0f;
		record[13] = light->SpotOuter != nullptr ? float(std::cos(*light->SpotOuter * M_PI / 180)) : 0.0f;
		record[3] = -record[3];
	}
	record[11] = light->Linearity != nullptr ? float(std::clamp(*light->Linearity, 0.0, 1.0)) : 0.0f;
	record[14] = light->SoftShadowRadius != nullptr ? float(*light->SoftShadowRadius) : 0.0f;
	record[15] = light->SizeFactor;
	arrays[subList].insert(arrays[subList].end(), record, record + RecordFloats);
}

bool FDynLightList::AppendPlaneLight(int portalGroup, const float plane[4], const FLightSource *light,
                                     bool frontOnly)
{
	if (!light->Active) return false;
	const DVector3 p = SeenPosition(light, portalGroup);
	const float d = plane[0] * float(p.X) + plane[1] * float(p.Z) + plane[2] * float(p.Y) + plane[3];
	const float reach = 2 * light->CurrentRadius;
	if (std::fabs(d) > reach || reach <= 0 || (d < 0 && frontOnly)) return false;
	AppendLight(portalGroup, light, false);
	return true;
}

void FDynLightList::AppendSunLight(int subList, const float direction[3], const float colour[3],
                                   const float base[3])
{
	float record[RecordFloats] = {};
	record[0] = base[0] + direction[0] * 100000;
	record[1] = base[2] + direction[2] * 100000;
	record[2] = base[1] + direction[1] * 100000;
	record[3] = 1e8f;
	std::copy(colour, colour + 3, record + 4);
	record[7] = -NoShadowSlot;
	record[15] = 1500;
	arrays[subList].insert(arrays[subList].end(), record, record + RecordFloats);
}

FDynLightList &ThreadLightList()
{
	thread_local FDynLightList list;
	return list;
}

bool HW_ViewHasDynamicLights(const HWDrawInfo *di)
{
	return di != nullptr && di->DynamicLightsOn && di->Level != nullptr &&
	       di->Level->LightSources != nullptr && (di->FullbrightFlags & 1) == 0;
}

namespace
{
	// A rectangle on a wall's plane: from `from` to `to` along the line's unit direction (ux, uy)
	// from (x, y), and from `bottom` to `top` in height.
	struct WallRect
	{
		const float *plane;
		float x, y, ux, uy, from, to, bottom, top;
	};

	// The lights of a link list whose sphere meets the rectangle, as the walls' light list holds
	// them; the thread's list, filled anew.
	const FDynLightList &GatherRectLights(const FLightNode *nodes, int group, int32_t skipped,
	                                      const WallRect &rect)
	{
		FDynLightList &list = ThreadLightList();
		list.Clear();
		const float *plane = rect.plane;
		for (const FLightNode *node = nodes; node != nullptr; node = node->targetNext)
		{
			const FLightSource *light = node->light;
			if (light == nullptr || !light->Active || (FlagsOf(light) & skipped)) continue;
			const DVector3 p = SeenPosition(light, group);
			const float reach = 2 * light->CurrentRadius;
			const float distance = plane[0] * float(p.X) + plane[2] * float(p.Y) + plane[3];
			if (reach <= 0 || std::fabs(distance) >= reach) continue;
			// The circle the sphere cuts from the wall's plane must meet the rectangle.
			const float across = std::sqrt(reach * reach - distance * distance);
			const float along = (float(p.X) - rect.x) * rect.ux + (float(p.Y) - rect.y) * rect.uy;
			if (along + across < rect.from || along - across > rect.to) continue;
			if (float(p.Z) + across < rect.bottom || float(p.Z) - across > rect.top) continue;
			list.AppendPlaneLight(group, plane, light, false);
		}
		return list;
	}
} // namespace

int HW_GatherWallLights(HWDrawInfo *di, FRenderState &state, const HWWallPiece &wall)
{
	if (!HW_ViewHasDynamicLights(di) || wall.texture == nullptr || wall.fogEdge || wall.seg == nullptr)
		return -1;
	if (wall.renderStyle == 7 && di->Level->lightadditivesurfaces <= 0) return -1;
	const Side *side = wall.seg->sidedef;
	if (side == nullptr) return -1;
	// A polyobject's sides move and are linked to no light: they take the lights of the part of
	// the room they stand in.
	const Subsector *sub = wall.subsector;
	const FLightNode *nodes = !(side->Flags & WALLF_POLYOBJ)              ? side->lighthead
	                          : sub != nullptr && sub->section != nullptr ? sub->section->lighthead
	                                                                      : nullptr;
	if (nodes == nullptr) return -1;
	const float dx = wall.x2 - wall.x1, dy = wall.y2 - wall.y1;
	const float length = std::sqrt(dx * dx + dy * dy);
	if (!(length > 0)) return -1;
	// The wall's plane in (x, height, y) order, its front the side the seg is seen from.
	const float nx = dy / length, ny = -dx / length;
	const float plane[4] = {nx, 0, ny, -(nx * wall.x1 + ny * wall.y1)};
	const float bottom = std::min(wall.zbottom[0], wall.zbottom[1]),
	            top = std::max(wall.ztop[0], wall.ztop[1]);
	const int group = wall.frontsector != nullptr ? wall.frontsector->PortalGroup : 0;
	// A wall that shows its lightmap has the baked lights in it already: lit again here they
	// would count twice.
	const int32_t skipped = wall.LightmapTile(di) != nullptr ? LightNoWalls | LightBaked : LightNoWalls;
	const WallRect rect = {plane, wall.x1, wall.y1, dx / length, dy / length, 0, length, bottom, top};
	const FDynLightList &list = GatherRectLights(nodes, group, skipped, rect);
	lsWallsProcessed++;
	if (list.Empty()) return -1;
	lsWallsRendered++;
	return state.UploadLights(list);
}

int HW_GatherFlatLights(HWDrawInfo *di, FRenderState &state, const HWFlatPiece &flat,
                        const LevelMesh *lightmaps)
{
	if (!HW_ViewHasDynamicLights(di) || flat.texture == nullptr || flat.sector == nullptr) return -1;
	if (flat.renderStyle == 7 && di->Level->lightadditivesurfaces <= 0) return -1;
	const bool ceiling = flat.plane == SECTOR_CEILING;
	const Secplane &s = flat.surface;
	const float plane[4] = {float(s.normal.X), float(s.normal.Z), float(s.normal.Y), float(s.D)};
	const int group = flat.sector->PortalGroup;
	FDynLightList &list = ThreadLightList();
	list.Clear();
	// A light reaching several of the sector's sections lights its one draw once.
	thread_local std::vector<const FLightSource *> taken;
	taken.clear();
	// Where the plane shows its lightmap the baked lights are in it already.
	auto hasTile = [&](const Subsector *sub)
	{
		const int tile = lightmaps != nullptr ? flat.LightmapTileIn(sub) : -1;
		return tile >= 0 && unsigned(tile) < lightmaps->Tiles.Size();
	};
	auto gather = [&](const FLevelSection *section, bool lightmapped)
	{
		if (section == nullptr) return;
		const int32_t skipped = lightmapped ? LightNoWalls | LightBaked : LightNoWalls;
		for (const FLightNode *node = section->lighthead; node != nullptr; node = node->targetNext)
		{
			const FLightSource *light = node->light;
			if (light == nullptr || !light->Active || (FlagsOf(light) & skipped)) continue;
			if (std::find(taken.begin(), taken.end(), light) != taken.end()) continue;
			taken.push_back(light);
			const double h = s.ZatPoint(light->Pos.X, light->Pos.Y);
			if (ceiling ? light->Pos.Z > h : light->Pos.Z < h) continue;
			list.AppendPlaneLight(group, plane, light, false);
		}
	};
	if (flat.patch != nullptr)
	{
		for (const Subsector *sub : *flat.patch)
			gather(sub->section, hasTile(sub));
	}
	else
	{
		int count = 0;
		FLevelSection *sections = di->Level->sections.SectionsOfSector(flat.sector->Index(), count);
		for (int i = 0; i < count; i++)
		{
			const FLevelSection &section = sections[i];
			bool lightmapped = false;
			for (uint32_t k = 0; k < section.subsectorCount && !lightmapped; k++)
				lightmapped = hasTile(section.subsectors[k]);
			gather(&section, lightmapped);
		}
	}
	lsFlatsProcessed++;
	if (list.Empty()) return -1;
	lsFlatsRendered++;
	return state.UploadLights(list);
}

int HW_GatherDecalLights(HWDrawInfo *di, FRenderState &state, const Side *side, const HWDecalPiece *pieces,
                         size_t count)
{
	if (!HW_ViewHasDynamicLights(di) || side == nullptr || side->lighthead == nullptr || count == 0)
		return -1;
	// The side's decals lie on one line: the first one's bottom edge gives its direction.
	const float *a = pieces[0].vertices[0], *b = pieces[0].vertices[2];
	const float dx = b[0] - a[0], dy = b[1] - a[1];
	const float length = std::sqrt(dx * dx + dy * dy);
	if (!(length > 0)) return -1;
	const float ux = dx / length, uy = dy / length;
	const float nx = uy, ny = -ux;
	const float plane[4] = {nx, 0, ny, -(nx * a[0] + ny * a[1])};
	// What the decals cover along the line and in height, and whether any shows a lightmap.
	float from = 0, to = 0, bottom = a[2], top = a[2];
	bool lightmapped = false;
	for (size_t i = 0; i < count; i++)
	{
		for (const float *v : pieces[i].vertices)
		{
			const float along = (v[0] - a[0]) * ux + (v[1] - a[1]) * uy;
			from = std::min(from, along);
			to = std::max(to, along);
			bottom = std::min(bottom, v[2]);
			top = std::max(top, v[2]);
		}
		lightmapped = lightmapped || pieces[i].lightmapTile >= 0;
	}
	const int group = side->sector != nullptr ? side->sector->PortalGroup : 0;
	const int32_t skipped = lightmapped ? LightNoWalls | LightBaked : LightNoWalls;
	const WallRect rect = {plane, a[0], a[1], ux, uy, from, to, bottom, top};
	const FDynLightList &list = GatherRectLights(side->lighthead, group, skipped, rect);
	return list.Empty() ? -1 : state.UploadLights(list);
}

namespace
{
	// Whether a light of `nodes` may light `actor` at all by its flags.
	bool LightsActor(const FLightSource *light, const AActor *actor)
	{
		if (light == nullptr || !light->Active || !light->VisibleToPlayer) return false;
		const int32_t flags = FlagsOf(light);
		const AActor *owner = LiveOwner(light);
		if ((flags & LightNotOwner) && actor != nullptr && owner == actor) return false;
		if ((flags & LightOnlyOwner) && owner != actor) return false;
		return (flags & LightNoActors) == 0;
	}
	const FLightNode *SectionLights(const AActor *actor)
	{
		const Subsector *sub = actor->subsector;
		return sub != nullptr && sub->section != nullptr ? sub->section->lighthead : nullptr;
	}
	// The sections an actor reaching `reach` round its position may touch: the node boxes its
	// circle may meet, down to their leaves; its own section when the level has no nodes.
	void ReachedSections(const AActor *actor, double reach, std::vector<const FLevelSection *> &out)
	{
		out.clear();
		const auto add = [&out](const Subsector *sub)
		{
			if (sub != nullptr && sub->section != nullptr &&
			    std::find(out.begin(), out.end(), sub->section) == out.end())
				out.push_back(sub->section);
		};
		const FLevelLocals *level = actor->Level;
		if (level == nullptr || level->nodes.Size() == 0)
		{
			add(actor->subsector);
			return;
		}
		const double x = actor->pos.X, y = actor->pos.Y, m2 = reach * reach;
		const auto meets = [&](const float *box)
		{
			// Top, bottom, left, right.
			const double hw = (double(box[3]) - box[2]) / 2, hh = (double(box[0]) - box[1]) / 2;
			const double dx = x - (double(box[2]) + hw), dy = y - (double(box[1]) + hh);
			return hw * hw + hh * hh + m2 >= dx * dx + dy * dy;
		};
		const auto walk = [&](const auto &self, const void *node) -> void
		{
			if (BspNode::IsSubsector(node))
			{
				add(BspNode::ToSubsector(node));
				return;
			}
			const BspNode *bsp = static_cast<const BspNode *>(node);
			for (int i = 0; i < 2; i++)
				if (meets(bsp->bbox[i])) self(self, bsp->children[i]);
		};
		walk(walk, &level->nodes[level->nodes.Size() - 1]);
		// The actor's own section whatever the boxes say.
		add(actor->subsector);
	}
	bool Bright(const AActor *actor)
	{
		return (actor->flags5 & AF5_BRIGHT) != 0;
	}

	// The level mesh's tests for one actor's lights, kept in the actor's light-sample cache while
	// it stands where they were made: bit 0 whether the sky shows along the sun's direction, each
	// bit after it whether the way from one traced light (one baked into lightmaps, which the
	// mesh shadows) is clear, in the order the lights are met. Past the word's bits a light is
	// traced every time. The cache is the renderer's own; nothing in play reads it.
	class FActorLightTests
	{
	public:
		FActorLightTests(const AActor *actor, const DVector3 &centre)
		    : Actor(const_cast<AActor *>(actor)), Centre(centre)
		{
			const FLevelLocals *level = actor->Level;
			Mesh = level != nullptr ? level->lightmapMesh : nullptr;
			if (Mesh == nullptr) return;
			const FVector3 &sun = Mesh->SunColor;
			const bool hasSun = sun.X != 0 || sun.Y != 0 || sun.Z != 0;
			const bool relit =
			    actor->CurSector != nullptr && (actor->CurSector->Flags & SECF_LMDYNAMIC) && *lm_dynamic;
			if (Actor->LightSamplePos != actor->pos || relit)
			{
				Actor->LightSamplePos = actor->pos;
				Actor->LightSample = 0;
				Fresh = true;
				if (hasSun && Mesh->TraceSky(FVector3(float(centre.X), float(centre.Y), float(centre.Z)),
				                             Mesh->SunDirection, SunReach))
					Actor->LightSample |= 1;
			}
			SunSeen = hasSun && (Actor->LightSample & 1) != 0;
		}
		const LevelMesh *Mesh = nullptr;
		bool SunSeen = false;

		// Whether the way from the light at `from` to the actor's centre is clear of the mesh.
		bool Clear(const DVector3 &from)
		{
			const int bit = NextBit++;
			if (!Fresh && bit < 64) return (Actor->LightSample >> bit) & 1;
			const DVector3 way = Centre - from;
			const double length = way.Length();
			const bool clear =
			    length <= 0 ||
			    Mesh->Trace(FVector3(float(from.X), float(from.Y), float(from.Z)),
			                FVector3(float(way.X / length), float(way.Y / length), float(way.Z / length)),
			                float(length)) == nullptr;
			if (clear && bit < 64) Actor->LightSample |= uint64_t(1) << bit;
			return clear;
		}

	private:
		static constexpr float SunReach = 65536.0f;
		AActor *Actor;
		DVector3 Centre;
		bool Fresh = false;
		int NextBit = 1;
	};

	// A light whose walls may hide it from `x, y` is kept only where the shadow map's lines let
	// it through. The lines stand where the light does: one seen across a portal is not tested,
	// as it has no shadow-map row there either.
	bool ShadowMapLets(const FLightSource *light, const DVector3 &p, double x, double y, int portalGroup)
	{
		if (!light->Shadowmapped || GroupOf(light) != portalGroup) return true;
		const ShadowMap *map = RenderDevice != nullptr ? RenderDevice->shadowMap : nullptr;
		return map == nullptr || map->IsLit(p.X, p.Y, x, y);
	}
} // namespace

int HW_GatherActorLights(HWDrawInfo *di, FRenderState &state, const AActor *actor)
{
	if (!HW_ViewHasDynamicLights(di) || actor == nullptr || Bright(actor)) return -1;
	const double reach = std::max(actor->radius, actor->renderradius);
	const DVector3 centre(actor->pos.X, actor->pos.Y, actor->pos.Z + actor->Height / 2);
	const int group = actor->CurSector != nullptr ? actor->CurSector->PortalGroup : 0;
	FDynLightList &list = ThreadLightList();
	list.Clear();
	FActorLightTests tests(actor, centre);
	if (tests.SunSeen)
	{
		const float direction[3] = {tests.Mesh->SunDirection.X, tests.Mesh->SunDirection.Y,
		                            tests.Mesh->SunDirection.Z};
		const float colour[3] = {tests.Mesh->SunColor.X, tests.Mesh->SunColor.Y, tests.Mesh->SunColor.Z};
		const float base[3] = {float(centre.X), float(centre.Y), float(centre.Z)};
		list.AppendSunLight(0, direction, colour, base);
	}
	// The lights of every section the actor reaches, each once: a model standing by a section's
	// edge reaches into the next, and takes the lights there too.
	thread_local std::vector<const FLevelSection *> sections;
	thread_local std::vector<const FLightSource *> found;
	ReachedSections(actor, reach, sections);
	found.clear();
	for (const FLevelSection *section : sections)
		for (const FLightNode *node = section->lighthead; node != nullptr; node = node->targetNext)
		{
			const FLightSource *light = node->light;
			if (!LightsActor(light, actor)) continue;
			if (std::find(found.begin(), found.end(), light) != found.end()) continue;
			const DVector3 p = SeenPosition(light, group);
			const double d2 = (p - centre).LengthSquared(), r = 2 * light->CurrentRadius + reach;
			if (!(r * r > d2)) continue;
			if ((FlagsOf(light) & LightBaked) && tests.Mesh != nullptr && !tests.Clear(p)) continue;
			list.AppendLight(group, light, false);
			found.push_back(light);
		}
	return list.Empty() ? -1 : state.UploadLights(list);
}

double InverseSquareFalloff(double distance, double radius, double strength)
{
	const double F = std::max(2 * std::sqrt(radius), distance);
	if (F > radius) return 0;
	const double ratio = F / radius, window = 1 - ratio * ratio * ratio * ratio;
	return strength * window * window / (F * F + 1);
}

void HW_LightColorAtPoint(const AActor *actor, const FLightNode *nodes, int portalGroup, float out[3],
                          double x, double y, double z)
{
	out[0] = out[1] = out[2] = 0;
	std::optional<FActorLightTests> tests;
	if (actor != nullptr)
	{
		tests.emplace(actor, DVector3(x, y, z));
		if (tests->SunSeen)
		{
			const FVector3 &sun = tests->Mesh->SunColor;
			out[0] = sun.X, out[1] = sun.Y, out[2] = sun.Z;
		}
	}
	for (const FLightNode *node = nodes; node != nullptr; node = node->targetNext)
	{
		const FLightSource *light = node->light;
		if (!LightsActor(light, actor)) continue;
		const DVector3 p = SeenPosition(light, portalGroup);
		const double R = 2.0 * light->CurrentRadius;
		if (R <= 0) continue;
		const DVector3 way(x - p.X, y - p.Y, z - p.Z);
		const double d = way.Length();
		if (d >= R) continue;
		// Sprites take the falloff the walls' lights have in the shaders.
		const bool inverseSquare = light->Level != nullptr && light->Level->info != nullptr &&
		                           light->Level->info->lightattenuationmode == 1;
		double a = inverseSquare ? InverseSquareFalloff(d, R, light->SizeFactor) : 1 - d / R;
		const int32_t flags = FlagsOf(light);
		const AActor *owner = LiveOwner(light);
		if ((flags & LightSpot) && owner != nullptr && light->SpotInner != nullptr &&
		    light->SpotOuter != nullptr)
		{
			const double yaw = owner->angle * M_PI / 180;
			const double pitch = -(light->PitchRef != nullptr ? *light->PitchRef : owner->pitch) * M_PI / 180;
			const DVector3 axis(std::cos(pitch) * std::cos(yaw), std::cos(pitch) * std::sin(yaw),
			                    std::sin(pitch));
			const double cosAngle = d > 0 ? (way.X * axis.X + way.Y * axis.Y + way.Z * axis.Z) / d : 1.0;
			const double inner = std::cos(*light->SpotInner * M_PI / 180),
			             outer = std::cos(*light->SpotOuter * M_PI / 180);
			double t = inner != outer ? std::clamp((cosAngle - outer) / (inner - outer), 0.0, 1.0)
			                          : (cosAngle >= outer ? 1.0 : 0.0);
			a *= t * t * (3 - 2 * t);
		}
		if (a <= 0 || light->Args == nullptr) continue;
		// A traced light of an actor is shadowed by the level mesh instead of the shadow map.
		const bool traced = tests.has_value() && tests->Mesh != nullptr && (flags & LightBaked);
		if (traced ? !tests->Clear(p) : !ShadowMapLets(light, p, x, y, portalGroup)) continue;
		const float alpha = owner != nullptr ? float(owner->Alpha) : 1.0f;
		float c[3];
		for (int k = 0; k < 3; k++)
			c[k] = float(light->Args[LIGHTARG_RED + k]) / 255 * alpha;
		if (flags & LightSubtractive)
		{
			const float length = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
			for (float &v : c)
				v -= length;
		}
		for (int k = 0; k < 3; k++)
			out[k] += c[k] * float(a);
	}
}

void HW_LightColorForThing(const AActor *actor, float out[3])
{
	out[0] = out[1] = out[2] = 0;
	if (actor == nullptr || Bright(actor)) return;
	const int group = actor->CurSector != nullptr ? actor->CurSector->PortalGroup : 0;
	HW_LightColorAtPoint(actor, SectionLights(actor), group, out, actor->pos.X, actor->pos.Y,
	                     actor->pos.Z + actor->Height / 2);
}

void HW_LightColorForParticle(const Subsector *sub, double x, double y, double z, float out[3])
{
	out[0] = out[1] = out[2] = 0;
	if (sub == nullptr || sub->section == nullptr) return;
	const int group = sub->sector != nullptr ? sub->sector->PortalGroup : 0;
	HW_LightColorAtPoint(nullptr, sub->section->lighthead, group, out, x, y, z);
}

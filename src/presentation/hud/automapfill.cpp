// The automap's textured floors: each visible subsector's outline on screen, filled with the
// floor the viewer would see there (a deep-water control sector's floor from below it), lit by
// its light, with concave hole outlines cut into triangles first.
#include <algorithm>
#include <cmath>

#include "framework/drawing2d/drawlist2d.h"
#include "framework/drawing2d/drawparams.h"
#include "framework/console/cvars.h"
#include "framework/utility/services/textureservice.h"
#include "presentation/hud/automap.h"
#include "presentation/renderview/polygontriangulation.h"
#include "simulation/records/actor.h"
#include "simulation/records/ffloor.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/levelflags.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/player.h"

EXTERN_CVAR(Int, am_cheat);
EXTERN_CVAR(Bool, am_portaloverlay);

namespace
{
	constexpr uint16_t SubsectorDrawn = 2, SubsectorPolyOrigin = 4, SubsectorHole = 8;

	// The floor a subsector shows: its own sector's, or what a height-transfer sector puts in
	// its place for the viewer. Worked out in values, so no sector is changed for it.
	struct FFillSurface
	{
		FTexHandle texture;
		const SectorPlanePart *placement = nullptr;
		int light = 0;
		SectorColormap colormap;
		// The floor plane of the sector shown, and whether it is a stand-in for the subsector's
		// own sector (then no viewer stands in it).
		Secplane floor;
		bool standIn = false;
	};

	double EyeHeight(const AActor &viewer)
	{
		if (viewer.player != nullptr) return viewer.player->viewz;
		return viewer.pos.Z +
		       (viewer.CameraHeight != -2147483648.0 ? viewer.CameraHeight : viewer.Height / 2);
	}

	FFillSurface SubstituteSector(const AActor *viewer, const Sector &s)
	{
		FFillSurface out{s.planes[SECTOR_FLOOR].Texture, &s.planes[SECTOR_FLOOR], s.GetFloorLight(),
		                 s.Colormap, s.floorplane};
		const Sector *h = s.heightsec;
		if (h == nullptr || (s.MoreFlags & SECMF_IGNOREHEIGHTSEC)) return out;
		const FFillSurface own = out;
		out.standIn = true;
		// Where the viewer's eyes are against its own sector's control sector.
		enum
		{
			Normal,
			Below,
			Above
		} where = Normal;
		if (viewer != nullptr && viewer->CurSector != nullptr)
		{
			const Sector *hv = viewer->CurSector->heightsec;
			if (hv != nullptr && !(viewer->CurSector->MoreFlags & SECMF_IGNOREHEIGHTSEC))
			{
				const double eye = EyeHeight(*viewer);
				if (eye <= hv->floorplane.ZatPoint(viewer->pos.X, viewer->pos.Y))
					where = Below;
				else if (eye > hv->ceilingplane.ZatPoint(viewer->pos.X, viewer->pos.Y) &&
				         !(hv->MoreFlags & SECMF_FAKEFLOORONLY))
					where = Above;
			}
		}
		const bool ownLight = (h->MoreFlags & SECMF_NOFAKELIGHT) != 0;
		if (h->MoreFlags & SECMF_CLIPFAKEPLANES)
		{
			// Whether the fake floor would stand in for the sector's own, as the renderers clip it.
			if (h->floorplane.CopyIfValid(out.floor, s.ceilingplane))
				out.texture = h->planes[SECTOR_FLOOR].Texture;
			else if ((h->MoreFlags & SECMF_FAKEFLOORONLY) && where == Below)
			{
				out.colormap = h->Colormap;
				if (!ownLight) out.light = h->GetFloorLight();
				return out;
			}
			else
				return own;
		}
		else
			out.floor = h->floorplane;
		if (where == Below)
		{
			out.floor = s.floorplane;
			out.colormap = h->Colormap;
			if (!ownLight) out.light = h->GetFloorLight();
			out.texture = (h->MoreFlags & SECMF_CLIPFAKEPLANES) ? s.planes[SECTOR_FLOOR].Texture
			                                                    : h->planes[SECTOR_FLOOR].Texture;
			out.placement = &h->planes[SECTOR_FLOOR];
		}
		else if (where == Above)
		{
			out.floor = h->ceilingplane;
			out.colormap = h->Colormap;
			out.texture = h->planes[SECTOR_CEILING].Texture;
			if (h->planes[SECTOR_FLOOR].Texture.GetIndex() != TextureService->SkyFlat())
			{
				out.texture = h->planes[SECTOR_FLOOR].Texture;
				out.placement = &h->planes[SECTOR_FLOOR];
			}
			if (!ownLight) out.light = h->GetFloorLight();
		}
		return out;
	}

	// The 3D floor whose top the viewer sees from above in the sector, and the light beneath
	// what is seen: the first floor in the list, between the shown floor and the sector's
	// ceiling, with its top below the eyes, at the viewer's spot in its own sector and the
	// sector's centre elsewhere. A height-transfer sector's shown floor hides the 3D floors
	// beneath it.
	void TakeVisible3DFloor(const AActor *viewer, Sector &sector, FFillSurface &surface)
	{
		if (sector.e == nullptr || sector.e->ffloors.Size() == 0) return;
		const bool here = viewer != nullptr && !surface.standIn && viewer->CurSector == &sector;
		const DVector2 at = here ? DVector2(viewer->pos.X, viewer->pos.Y) : sector.centerspot;
		const double floor = surface.floor.ZatPoint(at), ceiling = sector.ceilingplane.ZatPoint(at);
		const double eye = viewer != nullptr ? EyeHeight(*viewer) : floor;
		F3DFloor *chosen = nullptr;
		for (F3DFloor *rover : sector.e->ffloors)
		{
			if (!(rover->flags & FF_EXISTS) || (rover->flags & (FF_THISINSIDE | FF_FOG)) ||
			    !(rover->flags & FF_RENDERPLANES) || rover->alpha == 0)
				continue;
			const double top = rover->top.plane->ZatPoint(at);
			if (top > ceiling) continue;
			if (top < floor) break;
			if (eye > top)
			{
				chosen = rover;
				break;
			}
		}
		if (chosen != nullptr && chosen->top.texture != nullptr && chosen->model != nullptr)
		{
			surface.texture = *chosen->top.texture;
			surface.placement =
			    &chosen->model->planes[(chosen->flags & FF_INVERTPLANES) ? SECTOR_FLOOR : SECTOR_CEILING];
		}
		if (FLightListEntry *entry =
		        sector.FindLightListEntry(chosen != nullptr ? *chosen->top.plane : surface.floor, false))
		{
			if (entry->p_lightlevel != nullptr) surface.light = *entry->p_lightlevel;
			surface.colormap = entry->extra_colormap;
		}
	}
} // namespace

void DAutomap::DrawTexturedFill(FDrawList2D &list)
{
	// The darkness follows the software renderers' light falloff unless the hardware renderer
	// draws with a light mode of its own.
	bool doomLighting = true;
	if (FBaseCVar *mode = FindConsoleVariable("vid_rendermode");
	    mode != nullptr && mode->GetValueAs(CVAR_Int).Int == 4)
	{
		const int lightMode = level->GetLightMode(true);
		doomLighting = lightMode == 2 || lightMode == 3;
	}
	const bool fadeTable = (level->flags & LEVEL_HASFADETABLE) != 0;
	AActor *camera = nullptr;
	if (consoleplayer >= 0 && consoleplayer < MAXPLAYERS)
		camera = players[consoleplayer].camera != nullptr ? players[consoleplayer].camera
		                                                  : players[consoleplayer].mo;
	const int sky = TextureService->SkyFlat();
	const bool cheat = *am_cheat != 0;
	FPolygonTriangulator triangulator;
	FPolygonRings rings(1);
	std::vector<float> outline;
	for (const Subsector &sub : level->subsectors)
	{
		if (sub.flags & SubsectorPolyOrigin) continue;
		if (sub.sector == nullptr || sub.numlines < 3) continue;
		const bool candidate = (sub.flags & SubsectorDrawn) && !(sub.flags & SubsectorHole) &&
		                       !(sub.sector->MoreFlags & SECMF_HIDDEN);
		if (!candidate && !cheat) continue;
		if (*am_portaloverlay && sub.sector->PortalGroup != portal_group && sub.sector->PortalGroup != 0)
			continue;

		FFillSurface surface = SubstituteSector(camera, *sub.sector);
		TakeVisible3DFloor(camera, *sub.sector, surface);
		if (!surface.texture.isValid() || surface.texture.GetIndex() == sky) continue;
		FGameTexture *texture = ResolveDrawTexture(surface.texture.GetIndex(), true);
		if (texture == nullptr) continue;

		outline.clear();
		for (uint32_t i = 0; i < sub.numlines; i++)
		{
			const DVector2 p = Displayed(sub.firstline[i].v1->p);
			outline.push_back(float(frame_x + (p.X - win_x) * scale_mtof));
			outline.push_back(float(frame_y + frame_h - (p.Y - win_y) * scale_mtof));
		}

		const SectorPlanePart &place = *surface.placement;
		DVector2 origin(-place.xoffs, place.yoffs + place.baseyoffs);
		double rotation = -(place.angle + place.baseangle);
		if (rotation != 0)
		{
			const double rad = rotation * (3.14159265358979323846 / 180);
			origin = DVector2(origin.X * std::cos(rad) - origin.Y * std::sin(rad),
			                  origin.X * std::sin(rad) + origin.Y * std::cos(rad));
		}
		if (rotating)
		{
			rotation += 90 - ref_angle;
			origin = RotatePoint(origin);
		}

		uint32_t light = surface.colormap.LightColor;
		int desaturate = surface.colormap.Desaturation;
		if (!(sub.flags & SubsectorDrawn))
		{
			// Not yet seen, shown only by cheat: warmed and mostly grey.
			const uint32_t r = ((light >> 16 & 0xff) + 255) / 2, g = ((light >> 8 & 0xff) + 200) / 2,
			               b = ((light & 0xff) + 160) / 2;
			light = r << 16 | g << 8 | b;
			desaturate = 255 - (255 - desaturate) / 4;
		}

		const uint32_t *indices = nullptr;
		size_t indexCount = 0;
		if ((sub.flags & SubsectorHole) && sub.numlines > 3)
		{
			rings[0].clear();
			for (uint32_t i = 0; i < sub.numlines; i++)
				rings[0].push_back(sub.firstline[i].v1->p);
			const std::vector<uint32_t> &tris = triangulator.Triangulate(rings);
			indices = tris.data();
			indexCount = tris.size();
			if (indexCount == 0) continue;
		}

		const double darkness = doomLighting
		                            ? std::clamp((64 - (surface.light + 12) / 4.0 - 12) / 32, 0.0, 1.0)
		                            : 1 - std::clamp(surface.light, 0, 255) / 255.0;
		const uint32_t fade = fadeTable ? 0x808080 : surface.colormap.FadeColor;
		list.AddPoly(texture, reinterpret_cast<const float(*)[2]>(outline.data()), int(sub.numlines),
		             (origin.X - win_x) * scale_mtof + frame_x,
		             frame_y + frame_h - (origin.Y - win_y) * scale_mtof, scale_mtof / place.xscale,
		             scale_mtof / place.yscale, rotation, light, fade, desaturate, darkness, indices,
		             indexCount);
	}
}

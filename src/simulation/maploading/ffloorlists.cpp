// 3D floors (ffloorlists.h): creation, the sort and split of a sector's floors and its light list.
// Every height the split compares is taken at the sector's centre spot, so sloped floors that
// cross inside the sector are not split.
#include "simulation/maploading/ffloorlists.h"

#include <algorithm>
#include <cstring>

#include "simulation/records/levellocals.h"
#include "simulation/records/levelmeshservice.h"
#include "simulation/maploading/maploader.h"
#include "simulation/records/tagdirectory.h"

namespace
{
	// Builds 3D floors from line specials and rebuilds a sector's floor list and light list when
	// planes or colours change. Spawn3DFloors turns lines into Set3DFloor calls, which work out
	// flags and alpha and pass them to Add3DFloor; after the loop one recalculation of the whole
	// level sorts, splits and lights the result. Later recalculations start again from the unsplit
	// floors: pieces made by a split carry FF_DYNAMIC and are deleted, while the floors they
	// replaced carry FF_CLIPPED and are restored. A model sector's attached list leads from it to
	// the sectors that show its floors.
	enum
	{
		SPECIAL_ExtraFloor_LightOnly = 50,
		SPECIAL_Sector_Set3DFloor = 160,
		SPECIAL_Sector_SetContents = 161,
	};

	// The fade colour of each Sector_SetContents kind (its first argument).
	constexpr uint32_t contentsColors[] = {0,          0x80825032, 0x96FF5000, 0x9632FF32, 0x96001905,
	                                       0x96FF5000, 0x96A00A0A, 0x9680A080, 0x8080A080, 0x80004FA5};

	// Flags of the general kinds by the kind's low two bits: none, solid, water, render only.
	constexpr uint32_t KindFlags[] = {0, 2, 0x6004210, 0x6000000};
	// ExtraFloor_LightOnly's three kinds.
	constexpr uint32_t LightOnlyFlags[] = {0xA00, 0xA02, 0xE00};

	// The result points into the sector itself, so a floor follows its model's planes without
	// being made anew. The order of the floors and the planes copied into the light list do not
	// follow and need a recalculation.
	F3DFloorPlane PlaneRef(Sector *sector, bool ceiling)
	{
		F3DFloorPlane ref;
		ref.plane = ceiling ? &sector->ceilingplane : &sector->floorplane;
		ref.texture = &sector->planes[ceiling ? SECTOR_CEILING : SECTOR_FLOOR].Texture;
		ref.model = sector;
		ref.isceiling = ceiling ? 1 : 0;
		return ref;
	}

	void AddOne(Sector *target, Sector *model, Line *master, uint32_t flags, int alpha)
	{
		auto *rover = new F3DFloor;
		// With FF_THINFLOOR both ends are the model's ceiling plane, which gives a floor of no
		// height.
		rover->bottom = PlaneRef(model, (flags & FF_THINFLOOR) != 0);
		rover->top = PlaneRef(model, true);
		rover->toplightlevel = &model->lightlevel;
		// FF_FIX puts the top on the target's floor plane, with the model's floor texture and the
		// target's light. It has to come before the swap for FF_INVERTSECTOR, which moves whatever
		// is the top by then.
		if (flags & FF_FIX)
		{
			rover->top = PlaneRef(target, false);
			rover->top.texture = &model->planes[SECTOR_FLOOR].Texture;
			rover->toplightlevel = &target->lightlevel;
		}
		if (flags & FF_INVERTSECTOR)
		{
			std::swap(rover->top, rover->bottom);
			// An inverted liquid reaches down to the target's own floor instead of ending at a
			// plane of the model.
			if (flags & FF_SWIMMABLE) rover->bottom = PlaneRef(target, false);
		}
		rover->flags = flags;
		rover->master = master;
		rover->model = model;
		rover->target = target;
		rover->alpha = std::clamp(alpha, 0, 255);
		if (rover->top.plane->isSlope() || rover->bottom.plane->isSlope())
		{
			// Sloped floors are drawn opaque: the renderers cannot sort their translucent parts.
			rover->alpha = 255;
			rover->flags &= ~uint32_t(FF_ADDITIVETRANS);
		}
		// An inside floor is the volume seen from within, so its planes change places once the
		// rest is settled.
		if (flags & FF_THISINSIDE) std::swap(rover->top, rover->bottom);
		target->e->ffloors.Push(rover);
	}

	// Drops the split's temporary pieces and gives the clipped floors back their place.
	void ClearSplits(TDynArray<F3DFloor *> &list)
	{
		unsigned kept = 0;
		for (unsigned i = 0; i < list.Size(); i++)
		{
			F3DFloor *rover = list[i];
			// FF_DYNAMIC is tested first because a piece that was itself cut again carries both
			// flags and must be deleted, not restored.
			if (rover->flags & FF_DYNAMIC)
			{
				delete rover;
				continue;
			}
			if (rover->flags & FF_CLIPPED)
			{
				rover->flags &= ~uint32_t(FF_CLIPPED);
				rover->flags |= FF_EXISTS;
			}
			list[kept++] = rover;
		}
		list.Resize(kept);
	}

	// A temporary piece of `from` that exists in its place until the next recalculation.
	F3DFloor *Piece(const F3DFloor *from)
	{
		auto *piece = new F3DFloor(*from);
		piece->flags = (from->flags & ~uint32_t(FF_CLIPPED)) | FF_EXISTS | FF_DYNAMIC;
		return piece;
	}

	// The disabled floor must stay in the list: ClearSplits brings it back from there at the next
	// recalculation.
	void Disable(F3DFloor *rover)
	{
		rover->flags &= ~uint32_t(FF_EXISTS);
		rover->flags |= FF_CLIPPED;
	}

	// Takes the highest remaining top each time and cuts as it goes. `clipped` is the last
	// see-through floor that an opaque one may still cut, and `solid` is the opaque floor that
	// cuts see-through ones starting inside it. On equal tops the floor earlier in the list is
	// taken, because the comparison is strict.
	void SortAndSplit(Sector *sec)
	{
		TDynArray<F3DFloor *> &ffloors = sec->e->ffloors;
		TDynArray<F3DFloor *> remaining = std::move(ffloors);
		ffloors.Clear();
		ClearSplits(remaining);
		const DVector2 c = sec->centerspot;
		F3DFloor *solid = nullptr, *clipped = nullptr;
		double solidBottom = 0, clippedBottom = 0;
		while (remaining.Size() > 0)
		{
			unsigned pick = 0;
			double height = remaining[0]->top.plane->ZatPoint(c);
			for (unsigned i = 1; i < remaining.Size(); i++)
			{
				const double t = remaining[i]->top.plane->ZatPoint(c);
				if (t > height)
				{
					height = t;
					pick = i;
				}
			}
			F3DFloor *rover = remaining[pick];
			remaining.Delete(pick);
			if (rover->flags & FF_THISINSIDE)
			{
				ffloors.Push(rover);
				continue;
			}
			const double bottom = rover->bottom.plane->ZatPoint(c);
			if (Is3DFloorOpaque(rover))
			{
				if (clipped != nullptr && clippedBottom < height)
				{
					// The see-through floor is cut in two. Water from 128 to 0 with an opaque
					// floor from 64 to 32 gives pieces from 128 to 64 and from 32 to 0.
					F3DFloor *above = Piece(clipped);
					above->bottom = rover->top;
					above->bottom.copied = true;
					ffloors.Push(above);
					Disable(clipped);
					ffloors.Push(rover);
					if (clippedBottom >= bottom)
						clipped = nullptr;
					else
					{
						// The lower piece can be cut again by a later floor. clippedBottom needs
						// no update, since the piece ends where the whole floor did.
						F3DFloor *below = Piece(clipped);
						below->top = rover->bottom;
						below->top.copied = true;
						ffloors.Push(below);
						clipped = below;
					}
					solid = rover;
					solidBottom = bottom;
				}
				else
				{
					ffloors.Push(rover);
					clipped = nullptr;
					// An opaque floor that ends higher up does not replace one that reaches
					// further down: after 128 to 0, a floor from 96 to 64 leaves solidBottom at 0.
					if (solid == nullptr || bottom < solidBottom)
					{
						solid = rover;
						solidBottom = bottom;
					}
				}
			}
			else if (solid != nullptr && solidBottom < height)
			{
				// The see-through floor starts inside the opaque one. With the solid from 128 to
				// 64, water from 96 to 0 keeps a piece from 64 to 0, while water from 96 to 80 is
				// covered entirely and gets none.
				ffloors.Push(rover);
				Disable(rover);
				if (solidBottom >= bottom)
				{
					F3DFloor *below = Piece(rover);
					below->top = solid->bottom;
					below->top.copied = true;
					ffloors.Push(below);
					clipped = below;
					clippedBottom = bottom;
				}
			}
			else if (height < bottom)
			{
				// The planes have crossed, with the top at 32 and the bottom at 48 for example. A
				// flat piece at the top plane stands in until the next recalculation.
				Disable(rover);
				ffloors.Push(rover);
				F3DFloor *flat = Piece(rover);
				flat->bottom = rover->top;
				flat->bottom.copied = true;
				ffloors.Push(flat);
			}
			else
			{
				ffloors.Push(rover);
				clipped = rover;
				clippedBottom = bottom;
			}
		}
	}

	// The light that applies from an entry down: the entry less its plane and caster.
	struct FLight
	{
		// A pointer, so a new light level shows at once; the colormap beside it is a copy that has
		// to be refreshed.
		int16_t *level;
		SectorColormap colormap;
		uint32_t blend, flags;
		F3DFloor *source;
	};

	FLight LightOf(const FLightListEntry &e)
	{
		return {e.p_lightlevel, e.extra_colormap, e.blend, e.flags, e.lightsource};
	}

	// An entry's light applies from its plane down to the plane of the next entry. `reset` holds
	// the light to go back to under a floor with FF_RESET.
	void BuildLightList(Sector *sec)
	{
		TDynArray<FLightListEntry> &list = sec->e->lightlist;
		list.Clear();
		const DVector2 c = sec->centerspot;
		FLightListEntry first;
		first.plane = sec->ceilingplane;
		first.p_lightlevel = &sec->lightlevel;
		first.extra_colormap = sec->Colormap;
		list.Push(first);
		const FLight own = LightOf(first);
		FLight reset = own;
		const double ceiling = sec->ceilingplane.ZatPoint(c), floor = sec->floorplane.ZatPoint(c);
		for (F3DFloor *rover : sec->e->ffloors)
		{
			if (!(rover->flags & FF_EXISTS) || (rover->flags & FF_NOSHADE)) continue;
			const double top = rover->top.plane->ZatPoint(c), bottom = rover->bottom.plane->ZatPoint(c);
			if (top < floor) break;
			FLightListEntry entry;
			entry.plane = *rover->top.plane;
			entry.p_lightlevel = rover->toplightlevel;
			entry.extra_colormap = rover->GetColormap();
			entry.blend = rover->GetBlend();
			entry.flags = rover->flags;
			entry.lightsource = entry.caster = rover;
			if (top < ceiling)
				list.Push(entry);
			else if (bottom < ceiling)
			{
				// The floor spans the ceiling: its light is the sector's from the top down.
				entry.plane = list[0].plane;
				list[0] = entry;
			}
			// A floor with FF_RESTRICTLIGHT makes the sector's own light the one to go back to, a
			// plain floor makes it the latest entry's, and a floor with only FF_RESET leaves it as
			// it was.
			if (rover->flags & FF_RESTRICTLIGHT)
				reset = own;
			else if (!(rover->flags & FF_RESET))
				reset = LightOf(list.Last());
			// In a sector of light 160, a resetting floor of light 255 from 96 to 64 gives 255 at
			// 96 and 160 again at 64. A bottom on or beyond the sector's own planes gets no entry.
			if ((rover->flags & FF_RESET) && bottom > floor && bottom < ceiling)
			{
				FLightListEntry below;
				below.plane = *rover->bottom.plane;
				below.p_lightlevel = reset.level;
				below.extra_colormap = reset.colormap;
				below.blend = reset.blend;
				below.flags = reset.flags;
				// The source is where the restored light comes from, the caster is the floor that
				// ends here. UpdateLightListColormaps goes by the source.
				below.lightsource = reset.source;
				below.caster = rover;
				list.Push(below);
			}
		}
	}

	// Has to run before Spawn3DFloors clears the line's arguments.
	void AddLineIDFromArgs(FLevelLocals *level, Line *line)
	{
		level->tags.AddLineID(line->Index(), line->args[4]);
	}
} // namespace

// A floor without FF_EXISTS counts as opaque. Otherwise its sides or planes must be drawn, and it
// may be neither swimmable nor translucent.
bool Is3DFloorOpaque(const F3DFloor *rover)
{
	if (!(rover->flags & FF_EXISTS)) return true;
	return (rover->flags & (FF_RENDERSIDES | FF_RENDERPLANES)) != 0 &&
	       !(rover->flags & (FF_SWIMMABLE | FF_TRANSLUCENT));
}

// Does nothing if a sector or its extra data is null. A target enters the model's attached list
// once, however many lines join the two, so it is not recalculated twice for one move.
void Add3DFloor(Sector *target, Sector *model, Line *master, uint32_t flags, int alpha)
{
	if (target == nullptr || model == nullptr || target->e == nullptr || model->e == nullptr) return;
	if (!(flags & FF_THISINSIDE))
	{
		TDynArray<Sector *> &attached = model->e->attached;
		if (std::find(attached.begin(), attached.end(), target) == attached.end()) attached.Push(target);
	}
	AddOne(target, model, master, flags, alpha);
	// The second copy keeps a few flags of the first and adds a fixed set of its own.
	if (flags & FF_BOTHPLANES) AddOne(target, model, master, (flags & 0x10400800u) | 0x46000029u, alpha);
}

void Free3DFloors(FLevelLocals *level)
{
	Delete3DFloors(level->sectorExtras);
}

// Starts from the model's colours but takes the target's fade and fog density as soon as either
// sector has a fade colour, unless FF_FOG or FF_FADEWALLS is set. The mask leaves the top byte out
// of the test.
SectorColormap F3DFloor::GetColormap() const
{
	SectorColormap result = model->Colormap;
	if (((target->Colormap.FadeColor | model->Colormap.FadeColor) & 0xffffff) != 0 &&
	    !(flags & (FF_FOG | FF_FADEWALLS)))
	{
		result.FadeColor = target->Colormap.FadeColor;
		result.FogDensity = target->Colormap.FogDensity;
	}
	return result;
}

// Refreshes an entry in place. Where the fades differ the target's wins, so a fading model in a
// target without fade gives no fade here; GetBlend returns the model's colour instead.
void F3DFloor::UpdateColormap(SectorColormap &out) const
{
	out = model->Colormap;
	if (((target->Colormap.FadeColor | model->Colormap.FadeColor) & 0xffffff) != 0 &&
	    !(flags & FF_FADEWALLS) && target->Colormap.FadeColor != model->Colormap.FadeColor)
	{
		out.FadeColor = target->Colormap.FadeColor;
		out.FogDensity = target->Colormap.FogDensity;
	}
}

uint32_t F3DFloor::GetBlend() const
{
	if (flags & FF_FADEWALLS) return 0;
	return model->Colormap.FadeColor != target->Colormap.FadeColor ? model->Colormap.FadeColor : 0;
}

// A lone floor has no other to be sorted against or cut by, so it goes straight to the light list.
void Sector::Recalculate3DFloors()
{
	if (e == nullptr) return;
	if (e->ffloors.Size() > 1) SortAndSplit(this);
	if (e->ffloors.Size() > 0) BuildLightList(this);
}

// Floors in the attached sectors use this sector's planes, so moving them can change the order and
// the splits over there as well.
void Sector::Recalc3DFloorsAndAttached()
{
	if (e == nullptr) return;
	for (Sector *other : e->attached)
		other->Recalculate3DFloors();
	Recalculate3DFloors();
}

// Recolours the existing entries without a rebuild. A null lightsource marks an entry lit by the
// sector itself.
void Sector::UpdateLightListColormaps()
{
	if (e == nullptr) return;
	for (FLightListEntry &entry : e->lightlist)
	{
		if (entry.lightsource != nullptr)
		{
			entry.lightsource->UpdateColormap(entry.extra_colormap);
			entry.blend = entry.lightsource->GetBlend();
		}
		else
		{
			entry.extra_colormap = Colormap;
			entry.blend = 0;
		}
	}
}

void Sector::UpdateColormaps()
{
	if (e == nullptr) return;
	for (Sector *other : e->attached)
		other->UpdateLightListColormaps();
	UpdateLightListColormaps();
}

// With entries at 128, 64 and 32, a plane at 64 finds the entry at 128, the light above it;
// justBelow lowers the height by a hair and finds the entry at 64. Returns null when there is no
// light list.
FLightListEntry *Sector::FindLightListEntry(const Secplane &plane, bool justBelow)
{
	if (e == nullptr || e->lightlist.Size() == 0) return nullptr;
	TDynArray<FLightListEntry> &list = e->lightlist;
	double h = plane.ZatPoint(centerspot);
	if (justBelow) h -= 1 / 65536.;
	for (unsigned i = 1; i < list.Size(); i++)
	{
		if (list[i].plane.ZatPoint(centerspot) <= h) return &list[i - 1];
	}
	return &list.Last();
}

// Light lists may still point at the deleted pieces, so a recalculation has to follow before they
// are read.
void FLevelLocals::Clear3DFloorSplits()
{
	for (Sector &sec : sectors)
	{
		if (sec.e != nullptr) ClearSplits(sec.e->ffloors);
	}
}

void FLevelLocals::Recalculate3DFloors()
{
	Clear3DFloorSplits();
	for (Sector &sec : sectors)
		sec.Recalculate3DFloors();
}

// Makes a floor in each sector tagged with the first argument, modelled on the line's front
// sector. The result is 1 even when nothing was made.
int MapLoader::Set3DFloor(Line *line, int type, int flags, int alpha)
{
	Sector *control = line->frontsector;
	if (control == nullptr) return 1;
	Side *controlSide = line->sidedef[0];
	const int texture = controlSide != nullptr ? controlSide->GetTexture(SIDE_TOP).GetIndex() : 0;
	FSectorTagIterator it(Level->tags, line->args[0]);
	for (int s = it.Next(); s >= 0; s = it.Next())
	{
		Sector *target = &Level->sectors[unsigned(s)];
		uint32_t f;
		int a = alpha;
		if (type == 0)
		{
			// Type 0 takes its properties from the first Sector_SetContents line that fronts the
			// control sector, and gets fixed ones if there is none.
			const Line *contents = nullptr;
			for (int i = 0; i < control->linecount; i++)
			{
				const Line *l = control->Lines[i];
				if (l->special == SPECIAL_Sector_SetContents && l->frontsector == control)
				{
					contents = l;
					break;
				}
			}
			if (contents == nullptr)
			{
				f = 0x40000F;
				a = 255;
			}
			else
			{
				const int pct = std::clamp(contents->args[1], 0, 100);
				const int bits = contents->args[2];
				f = (bits & 1) ? 0x40000D : 0x40000F;
				if (bits & 2) f |= FF_SEETHROUGH;
				if (bits & 4) f |= FF_SHOOTTHROUGH;
				if (bits & 8) f |= FF_ADDITIVETRANS;
				if (pct < 100) f |= FF_TRANSLUCENT;
				const int kind = contents->args[0];
				if (kind != 0)
				{
					f |= 0x20004210;
					// Kinds beyond the table take no colour of their own.
					const uint32_t color =
					    kind > 0 && kind < int(std::size(contentsColors)) ? contentsColors[kind] : 0;
					control->Colormap.FadeColor = color & 0xffffff;
					control->Colormap.FogDensity = 0;
				}
				// Integer division rounds down: 50 percent becomes 127.
				a = pct * 255 / 100;
			}
		}
		else if (type == 4)
		{
			f = (flags & 1) ? 0x2202029 : 0x202029;
			a = 255;
		}
		else
		{
			// The low two bits choose the kind and the bit of value 4 the wider flag set, so type
			// 5 is kind 1 with more flags. ExtraFloor_LightOnly comes through as type 3; its flags
			// 0xA02 set FF_RESET, FF_FADEWALLS and FF_NOPLAYERFX below.
			f = KindFlags[type & 3];
			f |= (type & 4) ? 0x420D : 0xD;
			// These bits toggle: a flag that the kind already has is taken away.
			if (type & 0x10) f ^= FF_SEETHROUGH;
			if (type & 0x20) f ^= FF_SHOOTTHROUGH;
			if (flags & 1) f |= FF_NOSHADE;
			if (flags & 2) f |= FF_RESET;
			if (flags & 4) f |= FF_FOG;
			if (flags & 8) f |= FF_THINFLOOR;
			if (flags & 0x10) f |= FF_UPPERTEXTURE;
			if (flags & 0x20) f |= FF_LOWERTEXTURE;
			if (flags & 0x40) f |= FF_ADDITIVETRANS | FF_TRANSLUCENT;
			if ((flags & 0x80) && !(f & FF_SOLID)) f |= 0x26000000;
			if (flags & 0x200) f |= FF_FADEWALLS;
			if (flags & 0x400) f |= FF_RESTRICTLIGHT;
			if (flags & 0x800) f |= FF_NOPLAYERFX;
			if (texture >= 0)
			{
				if (a <= 0)
				{
					a = 0;
					f &= ~0x420Cu;
				}
				else if (a > 255)
					a = 255;
				else if (a < 255)
					f |= FF_TRANSLUCENT;
			}
			else if (a >= 255)
				a = 255;
			else
			{
				// A texture index of -128 means alpha 128 and a translucent floor. An alpha
				// argument of 255 or more has already won over it.
				a = texture < -255 ? 255 : -texture;
				if (a > 0 && a < 255) f |= FF_TRANSLUCENT;
			}
		}
		Add3DFloor(target, control, line, f, a);
		Level->ffloorControlTargets[control->Index()].Push(target->Index());
		if (!(f & (FF_UPPERTEXTURE | FF_LOWERTEXTURE)) && control->e != nullptr)
			control->e->ffloorDrawsMidtex = true;
	}
	if (controlSide != nullptr && texture <= 0)
	{
		controlSide->SetTexture(SIDE_TOP, FTexHandle(0));
		// A negative top texture was the floor's alpha, not a picture.
		if (texture < 0) LevelMeshUpdates->NotifySideTextureChanged(controlSide, SIDE_TOP);
	}
	return 1;
}

void MapLoader::Spawn3DFloors()
{
	for (Line &line : Level->lines)
	{
		switch (line.special)
		{
		case SPECIAL_ExtraFloor_LightOnly:
			// The unsigned comparison catches negative values too and keeps the index within
			// LightOnlyFlags.
			if (uint32_t(line.args[1]) > 2) line.args[1] = 0;
			if (line.args[0] != 0) Set3DFloor(&line, 3, int(LightOnlyFlags[line.args[1]]), 0);
			break;
		case SPECIAL_Sector_Set3DFloor:
			if (Level->maptype == MAPTYPE_HEXEN)
			{
				// In a Hexen-format map the fifth argument is a line id if this bit is set,
				// otherwise the high byte of the tag: 1 and 2 make tag 513.
				if (line.args[1] & 8)
					AddLineIDFromArgs(Level, &line);
				else
				{
					line.args[0] += line.args[4] * 256;
					line.args[4] = 0;
				}
			}
			Set3DFloor(&line, line.args[1] & ~8, line.args[2], line.args[3]);
			break;
		default:
			continue;
		}
		// The special is used up. Other lines skip this through the continue, so
		// Sector_SetContents lines keep the arguments that Set3DFloor may read for a later line.
		line.special = 0;
		std::memset(line.args, 0, sizeof(line.args));
	}
	// Waits until the loop is done because one sector can receive floors from several lines, and
	// the split has to see them together.
	Level->Recalculate3DFloors();
}

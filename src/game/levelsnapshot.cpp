// The level as one JSON document: its variables, the lines, sides and sectors as far as they
// differ from the map as loaded, every thinker and object, and the players. Hub travel keeps one
// such document per level left (compressed in its LevelInfo) and savegames store them as members.
#include "simulation/scriptbindings/eventhandlers.h"
#include "game/levelsnapshot.h"
#include "simulation/records/interpolation.h"
#include <algorithm>
#include <iterator>

#include <cmath>
#include <cstring>
#include <strings.h>

#include "simulation/records/cameratextures.h"
#include "simulation/records/actor.h"
#include "simulation/records/botrecord.h"
#include "game/bots.h"
#include "presentation/hud/automap.h"
#include "presentation/hud/hudmessages.h"
#include "framework/sound/reverbs.h"
#include "framework/console/cvars.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "simulation/gamedata/gamebaseclasses.h"
#include "simulation/gamedata/weaponslots.h"
#include "game/gameflow.h"
#include "game/gameflowservices.h"
#include "game/gameserializer.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/levelflags.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/records/player.h"
#include "simulation/world/levelsky.h"
#include "simulation/world/polyobjects.h"
#include "framework/utility/printf.h"
#include "simulation/records/portals.h"
#include "simulation/records/lightmapservice.h"
#include "simulation/records/psprite.h"
#include "simulation/levelscripts/acsmodule.h"
#include "simulation/levelscripts/acsscript.h"
#include "simulation/levelscripts/acsstrings.h"
#include "simulation/levelscripts/fsscript.h"
#include "framework/music/musicplayer.h"
#include "game/savegamepresentation.h"
#include "game/skins.h"
#include "simulation/scriptbindings/spotstate.h"
#include "framework/utility/services/soundservice.h"
#include "game/userinfo.h"
#include "simulation/world/sndseqnodes.h"
#include "simulation/world/walldecals.h"
#include "framework/utility/services/reverbservice.h"

int32_t savegameversion = 0;
bool savegameloading = false;

namespace
{
	// The serializer's own reading of an index has no bound to check it against; these hold
	// every index of a damaged file to the level's arrays (a bad one reads as null).
	template <class T> void SerializeIndexList(FSerializer &arc, const char *key, TDynArray<T *> &list)
	{
		if (arc.isWriting() && list.Size() == 0) return;
		if (!arc.BeginArray(key))
		{
			if (arc.isReading()) list.Clear();
			return;
		}
		if (arc.isReading()) list.Resize(arc.ArraySize());
		for (T *&entry : list)
			Serialize(arc, nullptr, entry, static_cast<T **>(nullptr));
		arc.EndArray();
		// A damaged reference reads as null, which nothing downstream expects in these lists.
		if (arc.isReading())
		{
			unsigned kept = 0;
			for (unsigned i = 0; i < list.Size(); i++)
				if (list[i] != nullptr) list[kept++] = list[i];
			list.Resize(kept);
		}
	}

	// The sectors moving with one of this sector's planes and how each moves, written only when
	// there are some; an entry whose sector does not resolve is dropped.
	void SerializeLinkedSectors(FSerializer &arc, const char *key, TDynArray<FLinkedSector> &links)
	{
		if (arc.isWriting() && links.Size() == 0) return;
		if (!arc.BeginArray(key))
		{
			if (arc.isReading()) links.Clear();
			return;
		}
		if (arc.isReading()) links.Resize(arc.ArraySize());
		for (FLinkedSector &link : links)
		{
			if (arc.isReading()) link = FLinkedSector{nullptr, 0};
			if (!arc.BeginObject(nullptr)) continue;
			Serialize(arc, "sector", link.sector, static_cast<Sector **>(nullptr));
			arc("type", link.type);
			arc.EndObject();
		}
		arc.EndArray();
		if (arc.isReading())
		{
			unsigned kept = 0;
			for (unsigned i = 0; i < links.Size(); i++)
				if (links[i].sector != nullptr) links[kept++] = links[i];
			links.Resize(kept);
		}
	}

	// A fixed array of numbers; a shorter one in the file leaves the rest, a longer one is cut.
	template <class T> void SerializeNumbers(FSerializer &arc, const char *key, T *values, unsigned count)
	{
		if (!arc.BeginArray(key)) return;
		const unsigned n = arc.isReading() ? std::min(arc.ArraySize(), count) : count;
		for (unsigned i = 0; i < n; i++)
			arc(nullptr, values[i]);
		arc.EndArray();
	}

	template <class T>
	void SerializeFixed(FSerializer &arc, const char *key, T *values, const T *loaded, unsigned count)
	{
		if (arc.isWriting())
		{
			bool same = true;
			for (unsigned i = 0; i < count; i++)
				same = same && values[i] == loaded[i];
			if (same) return;
		}
		if (!arc.BeginArray(key)) return;
		const unsigned n = arc.isReading() ? std::min(arc.ArraySize(), count) : count;
		for (unsigned i = 0; i < n; i++)
			arc(nullptr, values[i]);
		arc.EndArray();
	}

	// The spot state comes back as the level's own, held from the collector as GetSpotState
	// holds it; the one the load may have made gives way.
	void SerializeSpotState(FSerializer &arc, FLevelLocals *level)
	{
		DSpotState *state = GetSpotState(level, false);
		arc("spotstate", state);
		if (!arc.isReading() || state == nullptr) return;
		DSpotState *old = GetSpotState(level, false);
		if (old == state) return;
		if (old != nullptr)
		{
			GC::UnpinObject(old);
			old->Destroy();
		}
		state->LevelStamp = LevelsFreed;
		GC::PinObject(state);
		level->SpotState = state;
	}

	// The size of the open array of a list that holds at most one entry per sector; a file of
	// more is not of this level.
	unsigned PerSectorCount(FSerializer &arc, FLevelLocals *level, const char *what)
	{
		const unsigned count = arc.ArraySize();
		if (count <= level->sectors.Size()) return count;
		arc.EndArray();
		ThrowRecoverableError("Savegame has %u %s; the level has %u sectors", count, what,
		                      level->sectors.Size());
	}

	void SerializeSectorScrolls(FSerializer &arc, FLevelLocals *level)
	{
		if (arc.isWriting() && level->Scrolls.Size() == 0) return;
		if (!arc.BeginArray("scrolls")) return;
		// One accumulator per sector at most: the carriers index it by sector.
		if (arc.isReading()) level->Scrolls.Resize(PerSectorCount(arc, level, "sector scrolls"));
		for (DVector2 &scroll : level->Scrolls)
		{
			double xy[2] = {scroll.X, scroll.Y};
			SerializeNumbers(arc, nullptr, xy, 2);
			scroll = DVector2(xy[0], xy[1]);
		}
		arc.EndArray();
	}

	// The sun of the lightmaps; a level mesh that is up takes it too, for its next bake.
	void SerializeSun(FSerializer &arc, FLevelLocals *level)
	{
		SerializeNumbers(arc, "suncolor", level->lightmapSunColor, 3);
		SerializeNumbers(arc, "sundirection", level->lightmapSunDirection, 3);
		if (!arc.isReading()) return;
		const float *c = level->lightmapSunColor, *d = level->lightmapSunDirection;
		LightmapScripts->SetSunColor(FVector3(c[0], c[1], c[2]));
		LightmapScripts->SetSunDirection(FVector3(d[0], d[1], d[2]));
	}

	// Each sound zone by the id of its reverb environment. Zones are made as the map is set up,
	// at least one sector each.
	void SerializeZones(FSerializer &arc, FLevelLocals *level)
	{
		if (arc.isWriting())
		{
			if (level->zones.Size() == 0 || !arc.BeginArray("zones")) return;
			for (FReverbEnvironment *env : level->zones)
			{
				int32_t id = env != nullptr ? env->ID : 0;
				arc(nullptr, id);
			}
			arc.EndArray();
			return;
		}
		if (!arc.BeginArray("zones")) return;
		level->zones.Resize(PerSectorCount(arc, level, "sound zones"));
		for (FReverbEnvironment *&env : level->zones)
		{
			int32_t id = 0;
			arc(nullptr, id);
			env = id != 0 ? ReverbService->FindEnvironmentByID(id & 0xffff) : nullptr;
		}
		arc.EndArray();
	}

	void SerializeLinePortal(FSerializer &arc, FLinePortal &portal)
	{
		arc("origin", portal.mOrigin)("destination", portal.mDestination);
		double displacement[2] = {portal.mDisplacement.X, portal.mDisplacement.Y};
		SerializeNumbers(arc, "displacement", displacement, 2);
		arc("type", portal.mType)("flags", portal.mFlags)("defflags", portal.mDefFlags)("align",
		                                                                                portal.mAlign);
		if (arc.isReading())
		{
			portal.mDisplacement = DVector2(displacement[0], displacement[1]);
			// A portal whose line did not come back leads nowhere.
			if (portal.mOrigin == nullptr || portal.mType > PORTT_LINKED)
			{
				portal.mType = PORTT_VISUAL;
				portal.mFlags = portal.mDefFlags = 0;
				portal.mDestination = nullptr;
			}
		}
	}

	void SerializeSectorPortal(FSerializer &arc, FSectorPortal &portal)
	{
		arc("type", portal.mType)("flags", portal.mFlags)("partner", portal.mPartner)("plane", portal.mPlane);
		arc("origin", portal.mOrigin)("destination", portal.mDestination);
		double displacement[2] = {portal.mDisplacement.X, portal.mDisplacement.Y};
		SerializeNumbers(arc, "displacement", displacement, 2);
		arc("planez", portal.mPlaneZ)("skybox", portal.mSkybox);
		if (arc.isReading())
		{
			portal.mDisplacement = DVector2(displacement[0], displacement[1]);
			// A linked portal must have both sides to carry anything.
			if (portal.mType == PORTS_LINKEDPORTAL &&
			    (portal.mOrigin == nullptr || portal.mDestination == nullptr))
				portal.mType = PORTS_PORTAL;
			// Only linked portals have a plane height of their own; any other kind reads as none.
			if (portal.mType != PORTS_LINKEDPORTAL) portal.mPlaneZ = PORTAL_NO_PLANE;
		}
	}

	template <class T, class F>
	void SerializePortalArray(FSerializer &arc, const char *key, TDynArray<T> &list, F &&each)
	{
		if (!arc.BeginArray(key)) return;
		if (arc.isReading())
		{
			list.Clear();
			list.Resize(arc.ArraySize());
			for (T &entry : list)
				entry = T{};
		}
		for (T &entry : list)
		{
			if (!arc.BeginObject(nullptr)) continue;
			each(entry);
			arc.EndObject();
		}
		arc.EndArray();
	}

	void SerializePortals(FSerializer &arc, FLevelLocals *level)
	{
		// Line portals are made only as the map is set up, which the load has just done: a
		// level's savegame holds as many as its map makes, never more.
		if (arc.isReading() && arc.BeginArray("lineportals"))
		{
			const unsigned count = arc.ArraySize();
			arc.EndArray();
			if (count > level->linePortals.Size())
				ThrowRecoverableError("Savegame has %u line portals; the level has %u", count,
				                      level->linePortals.Size());
		}
		SerializePortalArray(arc, "lineportals", level->linePortals,
		                     [&](FLinePortal &portal) { SerializeLinePortal(arc, portal); });
		// Sector portals serve sector planes: those the map set up, which the load has just made
		// again, and any a script has since given a plane (one sky box each). More than one for
		// every plane on top of the map's own cannot have been saved by a game of this level.
		if (arc.isReading() && arc.BeginArray("sectorportals"))
		{
			const unsigned count = arc.ArraySize();
			arc.EndArray();
			const unsigned most = level->sectorPortals.Size() + 2 * level->sectors.Size();
			if (count > most)
				ThrowRecoverableError("Savegame has %u sector portals; the level holds at most %u", count,
				                      most);
		}
		SerializePortalArray(arc, "sectorportals", level->sectorPortals,
		                     [&](FSectorPortal &portal) { SerializeSectorPortal(arc, portal); });
		// Planes refer to the default sky box and the plain sky by index.
		if (arc.isReading() && level->sectorPortals.Size() < 2)
		{
			while (level->sectorPortals.Size() < 2)
			{
				FSectorPortal sky;
				sky.mFlags = PORTSF_SKYFLATONLY;
				level->sectorPortals.Push(sky);
			}
		}
	}

	bool SamePlane(const Secplane &a, const Secplane &b)
	{
		return a.normal.X == b.normal.X && a.normal.Y == b.normal.Y && a.normal.Z == b.normal.Z && a.D == b.D;
	}

	void SerializePlane(FSerializer &arc, const char *key, Secplane &plane, const Secplane &loaded)
	{
		if (arc.isWriting() && SamePlane(plane, loaded)) return;
		if (!arc.BeginObject(key)) return;
		double normal[3] = {plane.normal.X, plane.normal.Y, plane.normal.Z};
		SerializeNumbers(arc, "normal", normal, 3);
		arc("d", plane.D);
		if (arc.isReading())
		{
			plane.normal = {normal[0], normal[1], normal[2]};
			// A zero c would make every height query divide by zero; such a plane keeps -1.
			plane.negiC = normal[2] != 0 ? -1 / normal[2] : -1;
		}
		arc.EndObject();
	}

	bool SamePlanePart(const SectorPlanePart &a, const SectorPlanePart &b)
	{
		return a.xoffs == b.xoffs && a.yoffs == b.yoffs && a.xscale == b.xscale && a.yscale == b.yscale &&
		       a.angle == b.angle && a.baseyoffs == b.baseyoffs && a.baseangle == b.baseangle &&
		       a.Flags == b.Flags && a.Light == b.Light && a.Texture == b.Texture && a.TexZ == b.TexZ &&
		       a.alpha == b.alpha && a.GlowColor == b.GlowColor && a.GlowHeight == b.GlowHeight &&
		       a.Colorization == b.Colorization;
	}

	// A surface's colorization, which scripts change at run time; left out while it is the one
	// the map gave, and left as loaded by a document without it.
	void SerializeColorization(FSerializer &arc, TextureColorization &fx, TextureColorization &def)
	{
		if (arc.isWriting() && fx == def) return;
		if (!arc.BeginObject("texturefx")) return;
		arc("addcolor", fx.AddColor, def.AddColor)("yoffset", fx.ModulateColor, def.ModulateColor);
		arc("xscale", fx.BlendColor, def.BlendColor)("yscale", fx.Desaturation, def.Desaturation);
		arc.EndObject();
	}

	void SerializePlaneParts(FSerializer &arc, Sector &sec, Sector &def)
	{
		if (arc.isWriting() && SamePlanePart(sec.planes[0], def.planes[0]) &&
		    SamePlanePart(sec.planes[1], def.planes[1]))
			return;
		if (!arc.BeginArray("planes")) return;
		const unsigned n = arc.isReading() ? std::min(arc.ArraySize(), 2u) : 2u;
		for (unsigned i = 0; i < n; i++)
		{
			SectorPlanePart &p = sec.planes[i];
			SectorPlanePart &d = def.planes[i];
			if (!arc.BeginObject(nullptr)) continue;
			arc("xoffs", p.xoffs, d.xoffs)("yoffs", p.yoffs, d.yoffs)("xscale", p.xscale, d.xscale);
			arc("yscale", p.yscale, d.yscale)("angle", p.angle, d.angle)("baseyoffs", p.baseyoffs,
			                                                             d.baseyoffs);
			arc("baseangle", p.baseangle, d.baseangle)("flags", p.Flags, d.Flags)("light", p.Light, d.Light);
			arc("texture", p.Texture, d.Texture)("texz", p.TexZ, d.TexZ)("alpha", p.alpha, d.alpha);
			arc("glowcolor", p.GlowColor, d.GlowColor)("glowheight", p.GlowHeight, d.GlowHeight);
			SerializeColorization(arc, p.Colorization, d.Colorization);
			arc.EndObject();
		}
		arc.EndArray();
	}

	void SerializeSector(FSerializer &arc, Sector &sec, Sector &def)
	{
		SerializePlane(arc, "floorplane", sec.floorplane, def.floorplane);
		SerializePlane(arc, "ceilingplane", sec.ceilingplane, def.ceilingplane);
		arc("lightlevel", sec.lightlevel, def.lightlevel)("special", sec.special, def.special);
		arc("seqtype", sec.seqType, def.seqType)("seqname", sec.SeqName, def.SeqName);
		arc("friction", sec.friction, def.friction)("movefactor", sec.movefactor, def.movefactor);
		arc("stairlock", sec.stairlock, def.stairlock)("prevsec", sec.prevsec, def.prevsec);
		arc("nextsec", sec.nextsec, def.nextsec);
		SerializePlaneParts(arc, sec, def);
		arc("damageamount", sec.damageamount, def.damageamount);
		arc("damageinterval", sec.damageinterval, def.damageinterval);
		arc("leakydamage", sec.leakydamage, def.leakydamage)("damagetype", sec.damagetype, def.damagetype);
		arc("sky", sec.sky, def.sky)("moreflags", sec.MoreFlags, def.MoreFlags)("flags", sec.Flags,
		                                                                        def.Flags);
		SerializeFixed(arc, "portals", sec.Portals, def.Portals, 2);
		arc("zonenumber", sec.ZoneNumber, def.ZoneNumber);
		arc("soundtarget", sec.SoundTarget)("secacttarget", sec.SecActTarget);
		arc("floordata", sec.floordata)("ceilingdata", sec.ceilingdata)("lightingdata", sec.lightingdata);
		// The moving planes' interpolations are saved with the level's list; without the sector's
		// own pointers a mover after the load would make a second one for the same plane.
		const bool anyInterpolation =
		    std::any_of(std::begin(sec.interpolations), std::end(sec.interpolations),
		                [](DInterpolation *p) { return p != nullptr; });
		if ((arc.isWriting() ? anyInterpolation : arc.HasKey("interpolations")) &&
		    arc.BeginArray("interpolations"))
		{
			const unsigned n = arc.isReading() ? std::min(arc.ArraySize(), 4u) : 4u;
			for (unsigned i = 0; i < n; i++)
				arc(nullptr, sec.interpolations[i]);
			arc.EndArray();
		}
		if (sec.e != nullptr)
		{
			SectorExtras &e = *sec.e;
			SerializeIndexList(arc, "fakefloor_sectors", e.fakeFloorSectors);
			// Scripts attach 3D middle textures and link sectors at run time; the map alone would
			// give back none of them. A savegame without the keys keeps what the map set up.
			auto present = [&arc](const char *key) { return !arc.isReading() || arc.HasKey(key); };
			if (present("midtexf_lines")) SerializeIndexList(arc, "midtexf_lines", e.midtex[0].attachedLines);
			if (present("midtexf_sectors"))
				SerializeIndexList(arc, "midtexf_sectors", e.midtex[0].attachedSectors);
			if (present("midtexc_lines")) SerializeIndexList(arc, "midtexc_lines", e.midtex[1].attachedLines);
			if (present("midtexc_sectors"))
				SerializeIndexList(arc, "midtexc_sectors", e.midtex[1].attachedSectors);
			if (present("linked_floor")) SerializeLinkedSectors(arc, "linked_floor", e.linkedFloor);
			if (present("linked_ceiling")) SerializeLinkedSectors(arc, "linked_ceiling", e.linkedCeiling);
		}
		if (arc.isWriting() || arc.HasKey("colormap"))
		{
			SectorColormap &c = sec.Colormap;
			SectorColormap &dc = def.Colormap;
			const bool same = c.LightColor == dc.LightColor && c.FadeColor == dc.FadeColor &&
			                  c.Desaturation == dc.Desaturation && c.FogDensity == dc.FogDensity;
			if ((!arc.isWriting() || !same) && arc.BeginObject("colormap"))
			{
				arc("lightcolor", c.LightColor, dc.LightColor)("fadecolor", c.FadeColor, dc.FadeColor);
				arc("desaturation", c.Desaturation, dc.Desaturation)("fogdensity", c.FogDensity,
				                                                     dc.FogDensity);
				arc.EndObject();
			}
		}
		SerializeFixed(arc, "specialcolors", sec.SpecialColors, def.SpecialColors, 5);
		SerializeFixed(arc, "additivecolors", sec.AdditiveColors, def.AdditiveColors, 5);
		arc("gravity", sec.gravity, def.gravity)("healthfloor", sec.healthfloor, def.healthfloor);
		arc("healthceiling", sec.healthceiling, def.healthceiling)("health3d", sec.health3d, def.health3d);
		SerializeFixed(arc, "reflect", sec.reflect, def.reflect, 2);
		FTerrainIndex floorTerrain{sec.terrainnum[0]}, ceilingTerrain{sec.terrainnum[1]};
		FTerrainIndex floorDef{def.terrainnum[0]}, ceilingDef{def.terrainnum[1]};
		arc("floorterrain", floorTerrain, floorDef)("ceilingterrain", ceilingTerrain, ceilingDef);
		sec.terrainnum[0] = floorTerrain.Index;
		sec.terrainnum[1] = ceilingTerrain.Index;
	}

	bool SameSidePart(const SideTexturePart &a, const SideTexturePart &b)
	{
		return a.xOffset == b.xOffset && a.yOffset == b.yOffset && a.xScale == b.xScale &&
		       a.yScale == b.yScale && a.texture == b.texture && a.flags == b.flags && a.skew == b.skew &&
		       a.upperColor == b.upperColor && a.lowerColor == b.lowerColor &&
		       a.additiveColor == b.additiveColor && a.interpolation == b.interpolation &&
		       a.Colorization == b.Colorization;
	}

	void SerializeSide(FSerializer &arc, Side &side, Side &def)
	{
		const bool same = SameSidePart(side.textures[0], def.textures[0]) &&
		                  SameSidePart(side.textures[1], def.textures[1]) &&
		                  SameSidePart(side.textures[2], def.textures[2]);
		if ((!arc.isWriting() || !same) && arc.BeginArray("textures"))
		{
			const unsigned n = arc.isReading() ? std::min(arc.ArraySize(), 3u) : 3u;
			for (unsigned i = 0; i < n; i++)
			{
				SideTexturePart &p = side.textures[i];
				SideTexturePart &d = def.textures[i];
				if (!arc.BeginObject(nullptr)) continue;
				arc("xoffset", p.xOffset, d.xOffset)("yoffset", p.yOffset, d.yOffset);
				arc("xscale", p.xScale, d.xScale)("yscale", p.yScale, d.yScale);
				arc("texture", p.texture, d.texture)("flags", p.flags, d.flags)("skew", p.skew, d.skew);
				arc("color1", p.upperColor, d.upperColor)("color2", p.lowerColor, d.lowerColor);
				arc("addcolor", p.additiveColor, d.additiveColor);
				SerializeColorization(arc, p.Colorization, d.Colorization);
				arc("interpolation", p.interpolation);
				arc.EndObject();
			}
			arc.EndArray();
		}
		arc("light", side.Light, def.Light)("flags", side.Flags, def.Flags);
	}

	void SerializeLine(FSerializer &arc, Line &line, Line &def)
	{
		arc("flags", line.flags, def.flags)("flags2", line.flags2, def.flags2);
		arc("activation", line.activation, def.activation)("special", line.special, def.special);
		arc("alpha", line.alpha, def.alpha)("portalindex", line.portalindex, def.portalindex);
		arc("locknumber", line.locknumber, def.locknumber)("health", line.health, def.health);
		Serialize(arc, "args", line.args, def.args, line.special);
	}

	// Each element is an object even when nothing differs: the counts are what a reader checks
	// the map against.
	template <class T, class Fn>
	void SerializeElements(FSerializer &arc, const char *key, TDynArray<T> &items, TDynArray<T> &loaded,
	                       Fn &&fn)
	{
		if (!arc.BeginArray(key)) return;
		const unsigned n = arc.isReading() ? std::min(arc.ArraySize(), items.Size()) : items.Size();
		for (unsigned i = 0; i < n; i++)
		{
			if (!arc.BeginObject(nullptr)) continue;
			// A map whose loaded copy was not kept compares against the element itself, so that
			// everything is written.
			T *def = i < loaded.Size() ? &loaded[i] : nullptr;
			if (def != nullptr)
			{
				fn(items[i], *def);
			}
			else
			{
				T fresh{};
				fn(items[i], fresh);
			}
			arc.EndObject();
		}
		arc.EndArray();
	}

	unsigned StoredCount(FSerializer &arc, const char *key)
	{
		if (!arc.BeginArray(key)) return 0;
		const unsigned n = arc.ArraySize();
		arc.EndArray();
		return n;
	}

	// The actor's script Owner when it is an inventory item, else null.
	AActor *ItemOwner(AActor *actor)
	{
		PClassInfo *inventory = GameBaseClasses.Inventory;
		if (inventory == nullptr || !actor->IsKindOf(inventory)) return nullptr;
		void *slot = actor->GetScriptVariable(FName("Owner"), nullptr);
		return slot != nullptr ? *static_cast<AActor **>(slot) : nullptr;
	}

	// Why the chain from `holder` cannot be carried, or empty when it can: every link must be an
	// inventory item naming the holder as its owner. The play code takes each link for the other,
	// so a plain actor in a chain would be handled as an item, and an item in two chains would be
	// taken from one owner by the other.
	FString ForeignItem(AActor *holder)
	{
		FString text;
		PClassInfo *inventory = GameBaseClasses.Inventory;
		for (AActor *item = holder->Inv; item != nullptr; item = item->Inv)
		{
			if (inventory == nullptr || !item->IsKindOf(inventory))
			{
				text.Format("The savegame's inventory of a %s holds a %s, which is no %s",
				            holder->GetClass()->TypeName.GetChars(), item->GetClass()->TypeName.GetChars(),
				            inventory != nullptr ? inventory->TypeName.GetChars() : "Inventory");
				break;
			}
			if (ItemOwner(item) != holder)
			{
				text.Format("The savegame's %s in the inventory of a %s belongs to another owner",
				            item->GetClass()->TypeName.GetChars(), holder->GetClass()->TypeName.GetChars());
				break;
			}
		}
		return text;
	}

	// The inventory chains of the objects just read. Every chain that loops or carries what it
	// may not is cut, so that the clean-up after the refusal, which walks them, ends and touches
	// only items of their own.
	void CheckInventoryChains(FSerializer &arc)
	{
		int loops = 0;
		FString foreign;
		bool valid = true;
		for (int64_t i = 0;; i++)
		{
			DObject *obj = arc.GetReadObject(i, valid);
			if (!valid) break;
			if (obj == nullptr || !obj->IsKindOf(RUNTIME_CLASS(AActor))) continue;
			auto *actor = static_cast<AActor *>(obj);
			if (!SavedListEnds(actor->Inv, [](AActor *item) { return item->Inv; }))
			{
				actor->Inv = nullptr;
				loops++;
				continue;
			}
			// A carried item's own link is the rest of its owner's chain, checked from the owner.
			if (ItemOwner(actor) != nullptr) continue;
			const FString text = ForeignItem(actor);
			if (text.IsEmpty()) continue;
			actor->Inv = nullptr;
			if (foreign.IsEmpty()) foreign = text;
		}
		if (loops > 0) ThrowRecoverableError("The savegame's inventory chains loop back on themselves");
		if (!foreign.IsEmpty()) ThrowRecoverableError("%s", foreign.GetText());
	}

	// The level's event handlers: the forward links make the list, the backward links and the
	// last handler follow from them.
	void CheckEventHandlers(FEventManager &events)
	{
		if (!SavedListEnds(events.FirstHandler, [](DStaticEventHandler *h) { return h->next; }))
		{
			events.FirstHandler = events.LastHandler = nullptr;
			ThrowRecoverableError("The savegame's event handler list loops back on itself");
		}
		DStaticEventHandler *prev = nullptr;
		for (DStaticEventHandler *h = events.FirstHandler; h != nullptr; h = h->next)
		{
			h->prev = prev;
			prev = h;
		}
		events.LastHandler = prev;
	}

	DBot *LiveBot(const player_t *player)
	{
		DObject *bot = player->Bot;
		if (bot == nullptr || bot->IsDestroyed() || !bot->IsKindOf(RUNTIME_CLASS(DBot))) return nullptr;
		return static_cast<DBot *>(bot);
	}
} // namespace

void FLevelLocals::CopyPlayer(player_t *dst, player_t *src, const char *name)
{
	const FString username = dst->UserName;
	const int32_t userclass = dst->UserPlayerClass;
	const bool attackdown = dst->attackdown, usedown = dst->usedown;
	const uint32_t chase = dst->cheats & CF_CHASECAM;
	dst->CopyFrom(*src, true);
	dst->UserName = username;
	dst->UserPlayerClass = userclass;
	dst->attackdown = attackdown;
	dst->usedown = usedown;
	dst->cheats |= chase;
	(void)name;
	const int index = int(dst - players);
	if (index >= 0 && index < MAXPLAYERS)
	{
		// The skin is looked up again by its name: the copy may have changed the class.
		FUserInfo &info = UserInfo_Of(index);
		FString skin = "base";
		for (unsigned i = 0; i < info.Count(); i++)
			if (info.NameAt(i) == FName("Skin")) skin = info.ValueText(i);
		info.SetSkinNum(R_FindSkin(skin.GetText(), dst->CurrentPlayerClass));
	}
	AActor *pawn = AActor::Checked(dst->mo);
	if (pawn != nullptr) pawn->player = dst;
	if (LiveBot(dst) != nullptr) BotManager().AdoptLoadedBot(dst);
	for (DPSprite *layer = dst->psprites; layer != nullptr; layer = layer->Next)
	{
		if (layer->IsDestroyed()) break;
		layer->Owner = dst;
	}
}

namespace
{

	void DestroyPawn(player_t &p)
	{
		AActor *pawn = AActor::Checked(p.mo);
		if (pawn != nullptr)
		{
			pawn->player = nullptr;
			pawn->Destroy();
		}
		p.mo = nullptr;
	}

	void SerializePlayers(FSerializer &arc, FLevelLocals *level, bool hubload)
	{
		if (arc.isWriting())
		{
			int32_t count = 0;
			for (int i = 0; i < MAXPLAYERS; i++)
				count += playeringame[i] ? 1 : 0;
			arc("numplayers", count);
			arc.BeginArray("players");
			for (int i = 0; i < MAXPLAYERS; i++)
			{
				if (!playeringame[i]) continue;
				arc.BeginObject(nullptr);
				arc.AddString("playername", players[i].UserName.GetText());
				players[i].Serialize(arc);
				arc.EndObject();
			}
			arc.EndArray();
			return;
		}

		int32_t stored = 0;
		arc("numplayers", stored);
		// The writer never stores more than the eight slots; a file that says otherwise is not
		// one of ours, and a negative count would size nothing.
		if (stored < 0 || stored > MAXPLAYERS)
			ThrowRecoverableError("Savegame has %d players; at most %d fit", stored, MAXPLAYERS);
		if (!arc.BeginArray("players"))
		{
			stored = -1;
		}
		else
		{
			player_t temps[MAXPLAYERS];
			FString names[MAXPLAYERS];
			const unsigned present = std::min(arc.ArraySize(), unsigned(stored));
			for (unsigned i = 0; i < present; i++)
			{
				if (!arc.BeginObject(nullptr)) continue;
				const char *name = arc.GetString("playername");
				names[i] = name != nullptr ? name : "";
				temps[i].Serialize(arc);
				arc.EndObject();
			}
			arc.EndArray();
			bool matchedIngame[MAXPLAYERS] = {};
			bool matchedStored[MAXPLAYERS] = {};
			if (stored == 1)
			{
				int first = -1;
				for (int j = 0; j < MAXPLAYERS && first < 0; j++)
					if (playeringame[j]) first = j;
				if (first >= 0)
				{
					if (hubload)
					{
						players[first].mo = temps[0].mo;
						if (AActor *pawn = AActor::Checked(players[first].mo)) pawn->player = &players[first];
					}
					else
					{
						level->CopyPlayer(&players[first], &temps[0], names[0].GetText());
					}
					matchedIngame[first] = matchedStored[0] = true;
				}
				for (int j = 0; j < MAXPLAYERS; j++)
					if (playeringame[j] && !matchedIngame[j]) DestroyPawn(players[j]);
				if (!matchedStored[0]) DestroyPawn(temps[0]);
			}
			else if (hubload)
			{
				for (int i = 0; i < stored; i++)
				{
					players[i].mo = temps[i].mo;
					if (AActor *pawn = AActor::Checked(players[i].mo)) pawn->player = &players[i];
				}
			}
			else
			{
				// The load took the bots out of the game: each stored bot gets a slot back under
				// its own name, so the name pass gives it its record.
				for (int i = 0; i < stored; i++)
					if (LiveBot(&temps[i]) != nullptr)
						BotManager().ClaimSlotForSavedBot(names[i].GetText(), i);
				for (int i = 0; i < stored; i++)
				{
					for (int j = 0; j < MAXPLAYERS; j++)
					{
						if (!playeringame[j] || matchedIngame[j]) continue;
						if (strcasecmp(players[j].UserName.GetText(), names[i].GetText()) != 0) continue;
						Printf("Found player %d (%s) at %d\n", i, names[i].GetText(), j);
						level->CopyPlayer(&players[j], &temps[i], names[i].GetText());
						matchedIngame[j] = matchedStored[i] = true;
						break;
					}
				}
				for (int i = 0; i < stored; i++)
				{
					if (matchedStored[i]) continue;
					for (int j = 0; j < MAXPLAYERS; j++)
					{
						if (!playeringame[j] || matchedIngame[j]) continue;
						Printf("Assigned player %d (%s) to %d (%s)\n", i, names[i].GetText(), j,
						       players[j].UserName.GetText());
						level->CopyPlayer(&players[j], &temps[i], names[i].GetText());
						matchedIngame[j] = matchedStored[i] = true;
						break;
					}
				}
				for (int j = 0; j < MAXPLAYERS; j++)
					if (playeringame[j] && !matchedIngame[j]) DestroyPawn(players[j]);
				for (int i = 0; i < stored; i++)
				{
					if (matchedStored[i]) continue;
					DestroyPawn(temps[i]);
					// A bot left without a player would go on steering the slot it names.
					if (DBot *bot = LiveBot(&temps[i])) bot->Destroy();
					temps[i].Bot = nullptr;
				}
			}
			// The temporaries' pawns now belong to the players; their own destructors must not
			// take them along. Layers still in a temporary's list (a hub's saved ones, which the
			// travelling players' own replace) are cut loose by its destructor: they name the
			// temporary as their owner, which is gone once this block ends.
			for (player_t &t : temps)
				t.mo = nullptr;
		}
		// The pitch limits are not stored: the console player sends its own again.
		if (consoleplayer >= 0 && consoleplayer < MAXPLAYERS && playeringame[consoleplayer])
			players[consoleplayer].SendPitchLimits();
		if (hubload) return;
		int ingame = 0;
		for (int i = 0; i < MAXPLAYERS; i++)
			ingame += playeringame[i] ? 1 : 0;
		for (int i = 0; i < MAXPLAYERS; i++)
		{
			if (!playeringame[i]) continue;
			if (AActor *pawn = AActor::Checked(players[i].mo)) pawn->SetNetworkID(i);
		}
		if (stored < ingame && G_IntCVar("deathmatch") == 0)
		{
			for (int i = 0; i < MAXPLAYERS; i++)
			{
				if (!playeringame[i] || players[i].mo != nullptr) continue;
				players[i].playerstate = PST_ENTER;
				// A player the savegame did not hold enters as on the map's own start.
				level->SpawnPlayer(&level->playerstarts[i], i,
				                   (level->flags2 & LEVEL2_SPAWNWITHWEAPONRAISED) ? 2 : 0);
			}
		}
	}
} // namespace

void G_SerializeLevel(FSerializer &arc, FLevelLocals *level, bool hubload)
{
	if (arc.isReading())
	{
		uint8_t checksum[16] = {};
		if (arc.BeginArray("checksum"))
		{
			const unsigned n = std::min(arc.ArraySize(), 16u);
			for (unsigned i = 0; i < n; i++)
				arc(nullptr, checksum[i]);
			arc.EndArray();
		}
		if (StoredCount(arc, "linedefs") != level->lines.Size() ||
		    StoredCount(arc, "sidedefs") != level->sides.Size() ||
		    StoredCount(arc, "sectors") != level->sectors.Size() ||
		    StoredCount(arc, "polyobjs") != level->Polyobjects.Size() ||
		    memcmp(checksum, level->md5, 16) != 0)
		{
			ThrowRecoverableError("Savegame is from a different level");
		}
	}
	else
	{
		arc.BeginArray("checksum");
		for (uint8_t &b : level->md5)
			arc(nullptr, b);
		arc.EndArray();
	}
	arc("saveversion", savegameversion);
	R_SerializeTranslations(arc);

	if (arc.isReading())
	{
		level->Thinkers.DestroyAllThinkers(true);
		level->interpolator.ClearInterpolations();
		try
		{
			arc.ReadObjects(hubload);
		}
		catch (const CRecoverableError &)
		{
			throw;
		}
		catch (const std::exception &)
		{
			ThrowRecoverableError("Failed to load savegame");
		}
		// An object that did not read whole (a reference of the wrong class among them) would be
		// run as it is: its message has been printed, and the load stops here.
		if (arc.ObjectErrorCount > 0 || arc.ErrorCount > 0) ThrowRecoverableError("Failed to load savegame");
		CheckInventoryChains(arc);
	}

	arc("multiplayer", multiplayer);
	arc("flags", level->flags)("flags2", level->flags2)("flags3", level->flags3)("tvxflags", level->tvxflags);
	arc("fadeto", level->fadeto);
	arc("skyspeed1", level->skyScrollSpeed[0])("skyspeed2", level->skyScrollSpeed[1]);
	// The sky's place is worked out from the speed as a whole number: a file's speed that is no
	// finite number leaves the sky standing.
	for (float &speed : level->skyScrollSpeed)
		if (arc.isReading() && !std::isfinite(speed)) speed = 0;
	arc("found_secrets", level->found_secrets)("found_items", level->found_items);
	arc("killed_monsters", level->killed_monsters)("total_secrets", level->total_secrets);
	arc("total_items", level->total_items)("total_monsters", level->total_monsters);
	arc("gravity", level->gravity)("aircontrol", level->aircontrol)("teamdamage", level->teamdamage);
	arc("maptime", level->maptime);
	int32_t totaltime = level->totaltime;
	arc("totaltime", totaltime);
	if (arc.isReading() && !hubload) level->totaltime = totaltime;
	arc("fogdensity", level->fogdensity)("outsidefogdensity", level->outsidefogdensity);
	arc("skyfog", level->skyfog);
	arc("skytexture1", level->skytexture1)("skytexture2", level->skytexture2);
	arc("deathsequence", level->deathsequence);
	arc("bodyqueslot", level->corpseQueueSlot);
	arc("spawnindex", level->spawnindex);
	if (arc.BeginArray("bodyque"))
	{
		const unsigned n = arc.isReading() ? std::min(arc.ArraySize(), 32u) : 32u;
		for (unsigned i = 0; i < n; i++)
			arc(nullptr, level->corpseQueue[i]);
		arc.EndArray();
	}
	if (arc.isReading()) level->CorpseQueue.Clear();
	if ((arc.isReading() || level->CorpseQueue.Size() != 0) && arc.BeginArray("corpsequeue"))
	{
		if (arc.isReading()) level->CorpseQueue.Resize(arc.ArraySize());
		for (AActor *&corpse : level->CorpseQueue)
			arc(nullptr, corpse);
		arc.EndArray();
	}
	if (arc.isReading())
	{
		// The slot indexes the queue of 32; a damaged value must not reach past it.
		level->corpseQueueSlot = int32_t(uint32_t(level->corpseQueueSlot) % 32u);
	}
	SerializeSpotState(arc, level);
	SerializeSectorScrolls(arc, level);
	AM_SerializeLevel(arc, level);
	level->interpolator.SerializeInterpolationList(arc, "interpolator");
	arc("frozenstate", level->frozen);
	SerializeSun(arc, level);
	if (arc.isReading())
	{
		R_InitSkyMap(level);
		level->UpdateAirFriction();
	}
	SerializeModules(arc, level);

	// Bit 0x800 of the first flag word mirrors a compatibility option; it is stored without it.
	for (Line &line : level->lines)
		line.flags &= ~0x800u;
	SerializeElements(arc, "linedefs", level->lines, level->loadlines,
	                  [&](Line &line, Line &def) { SerializeLine(arc, line, def); });
	if (level->compatflags2 & 0x100)
	{
		for (Line &line : level->lines)
			line.flags |= 0x800u;
	}
	SerializeElements(arc, "sidedefs", level->sides, level->loadsides,
	                  [&](Side &side, Side &def) { SerializeSide(arc, side, def); });
	SerializeElements(arc, "sectors", level->sectors, level->loadsectors,
	                  [&](Sector &sec, Sector &def) { SerializeSector(arc, sec, def); });
	// The 3D floors' order and splits follow the planes just read.
	if (arc.isReading()) level->Recalculate3DFloors();
	SerializeZones(arc, level);

	level->Thinkers.SerializeThinkers(arc, hubload);
	{
		// The FraggleScript thinker is in the lists just read; this names which one it is.
		DFraggleThinker *fraggle = FS_LevelThinker(level);
		arc("fragglethinker", fraggle);
		if (arc.isReading()) level->FraggleThinker = fraggle;
		// The script thinker names itself as it is read; the key says which one it is, the same
		// as the file's own when both are there.
		DACSThinker *acs = ACS_LevelThinker(level);
		arc("acsthinker", acs);
		if (arc.isReading() && acs != nullptr) level->ACSThinker = acs;
	}
	{
		// The level's handlers in their order; the list is whole again once both ends are read.
		FEventManager &events = level->localEventManager;
		arc("firstevent", events.FirstHandler)("lastevent", events.LastHandler);
		if (arc.isReading())
		{
			CheckEventHandlers(events);
			events.Level = level;
			events.OnRegister();
			for (DStaticEventHandler *h = events.FirstHandler; h != nullptr; h = h->next)
				h->Manager = &events;
		}
	}
	if (arc.isReading()) level->ImpactDecalCount = P_CountImpactDecals(level);

	SerializePortals(arc, level);
	if (arc.isReading()) level->FinalizePortals();

	SerializePolyobjs(arc, level);
	SerializeHealthGroups(arc, level);
	// The camera textures' bindings come back with the level's actors they look through.
	FCameraTextureList &cameras = LevelCameraTextures(level);
	if (arc.isReading()) cameras.Clear();
	cameras.Serialize(arc);

	ST_SerializeMessages(arc);
	SerializePlayers(arc, level, hubload);
	S_SerializeSounds(arc);
	if (arc.isWriting())
	{
		FString song;
		int32_t order = S_GetMusic(song);
		arc("musicname", song)("musicorder", order);
	}
	float volume = level->MusicVolume;
	arc("musicvolume", volume);
	if (arc.isReading())
	{
		// The song that was playing, which a music change may have made another than the
		// level's own; the level's own when it cannot play or the file names none.
		FString song;
		int32_t order = 0;
		const bool stored = arc.HasKey("musicname");
		arc("musicname", song)("musicorder", order);
		if (!stored || !S_ChangeMusic(song.GetText(), order, true, false)) level->SetMusic();
		level->SetMusicVolume(volume);
	}
	if (arc.isReading()) S_ClearLevelSequences(level);
	arc("sndseqlisthead", level->SequenceListHead);
	if (arc.isReading())
	{
		// The map's starts set up the slots of the bodies they put down; a body read back may be
		// of another class (a morph's, or a class changed since the level began).
		for (int i = 0; i < MAXPLAYERS; i++)
		{
			if (!playeringame[i]) continue;
			if (AActor *pawn = AActor::Checked(players[i].mo)) SetupWeaponSlots(i, pawn->GetClass());
		}
		level->BuildPortalCoverage();
	}
	R_ClearTranslationLoadTable();
}

namespace
{
	// Pawns of players no longer in the game came back with the level; only in-game
	// players' bodies (and the bodies they keep while morphed) stay. The travellers are the
	// bodies arriving from the last map: the travel that follows replaces the level's old
	// bodies with them.
	void DestroyStrayPawns(FLevelLocals *level)
	{
		TDynArray<AActor *> stray;
		for (int stat = 0; stat <= MAX_STATNUM; stat++)
		{
			if (stat == STAT_TRAVELLING) continue;
			for (FThinkerList *list : {&level->Thinkers.Thinkers[stat], &level->Thinkers.FreshThinkers[stat]})
			{
				if (list->IsEmpty()) continue;
				for (DThinker *t = list->GetHead(); t != nullptr && t != list->Sentinel; t = t->NextThinker)
				{
					if (!t->IsKindOf(RUNTIME_CLASS(AActor))) continue;
					auto *a = static_cast<AActor *>(t);
					if (a->player == nullptr) continue;
					const int index = int(a->player - players);
					if (index >= 0 && index < MAXPLAYERS && playeringame[index] && players[index].mo == a)
						continue;
					stray.Push(a);
				}
			}
		}
		for (AActor *a : stray)
		{
			a->player = nullptr;
			a->Destroy();
		}
	}
} // namespace

void G_SnapshotLevel(FLevelLocals *level)
{
	if (level->info == nullptr) return;
	level->info->Snapshot.Clear();
	if (!level->info->isValid()) return;
	FDoomSerializer arc(level);
	if (!arc.OpenWriter(G_IntCVar("save_formatted") != 0)) return;
	savegameversion = SAVEVER;
	G_SerializeLevel(arc, level, false);
	level->info->Snapshot.Data = arc.GetCompressedOutput();
}

bool G_UnSnapshotLevel(FLevelLocals *level, bool hubload)
{
	LevelInfo *info = level->info;
	if (info == nullptr || info->Snapshot.IsEmpty()) return false;
	bool restored = false;
	if (info->isValid())
	{
		FDoomSerializer arc(level);
		if (!arc.OpenCompressedReader(info->Snapshot.Data))
		{
			info->Snapshot.Clear();
			ThrowRecoverableError("Failed to load savegame");
		}
		try
		{
			G_SerializeLevel(arc, level, hubload);
		}
		catch (...)
		{
			info->Snapshot.Clear();
			throw;
		}
		arc.Close();
		restored = true;
		DestroyStrayPawns(level);
	}
	info->Snapshot.Clear();
	if (hubload) ACS_UnlockLevelStrings(level->levelnum);
	return restored;
}

// The level post-processor's run and its natives. Each repair class gets an object of its own
// class: an Apply declared in a subclass may read fields the base object does not have.
#include "simulation/maploading/internal/levelpostprocessor.h"

#include <cmath>

#include "simulation/records/actor.h"
#include "simulation/records/levelmeshservice.h"
#include "simulation/maploading/maploader.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "framework/utility/printf.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "simulation/gamedata/thingnumbers.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vm.h"

// Runs each map repair class once during loading and gives its script code the functions that read
// and change the half-loaded map. RunLevelPostProcessors gathers the classes, and RunOne checks
// the Apply method of each, makes an object, points it at the loader and level, and calls it. The
// natives below then work on two stores: lines, sides, vertices, planes and tags in the level, and
// the thing and vertex height records still held by the loader. Indices are checked before use,
// and a bad one changes no record. Natives that touch line or vertex geometry also ask the loader
// for new nodes.
IMPLEMENT_CLASS(DLevelPostProcessor, false, false)

namespace
{
	// Guards numbers that come from scripts: a NaN or an infinity stored in a position or plane
	// would spread through later calculations. One bad value rejects the whole set, so callers
	// write all of their coordinates or none.
	bool AllFinite(std::initializer_list<double> values)
	{
		for (double v : values)
			if (!std::isfinite(v)) return false;
		return true;
	}

	// A post-processor made outside a map load has no loader and no level: it changes nothing.
	MapThing *ThingAt(DLevelPostProcessor *self, unsigned thing)
	{
		// Without a loader there is no thing list, so the null result lets getters return a
		// neutral value and setters do nothing.
		if (self->Loader == nullptr) return nullptr;
		TDynArray<MapThing> &things = self->Loader->mapThings;
		// The index is unsigned, so a script's -1 arrives as 4294967295 and fails this single
		// test. The pointer leads into the array itself; AddThing can grow that array, so look the
		// thing up again instead of keeping the pointer.
		return thing < things.Size() ? &things[thing] : nullptr;
	}

	// Height records sit in an array apart from the level's vertices. It may be shorter than the
	// vertex list or empty, so its own size is the limit here.
	VertexHeightData *HeightRecordAt(DLevelPostProcessor *self, unsigned vertex)
	{
		if (self->Loader == nullptr) return nullptr;
		TDynArray<VertexHeightData> &records = self->Loader->vertexData;
		return vertex < records.Size() ? &records[vertex] : nullptr;
	}

	// Checks the script method by hand before calling it, because the call below passes raw values
	// with no type check of its own. A class that fails a check is reported and skipped, and the
	// remaining classes still run.
	void RunOne(PClassInfo *cls, MapLoader *loader, FName checksum)
	{
		static const FName nameApply("Apply");
		PSymbol *sym = cls->FindSymbol(nameApply, false);
		if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PFunction)))
		{
			Printf("Missing 'Apply' method in class '%s', level compatibility object ignored\n",
			       cls->GetTypeName());
			return;
		}
		auto *func = static_cast<PFunction *>(sym);
		// Only the first variant is looked at; a function without variants gives null here and
		// ends in the signature message below.
		const FuncVariant *variant = func->Variants.Size() > 0 ? &func->Variants[0] : nullptr;
		const TDynArray<PType *> *args =
		    variant != nullptr && variant->Proto != nullptr ? &variant->Proto->ArgumentTypes : nullptr;
		// The three arguments are the object itself, a Name and a String, matching the params
		// array below. The implementation is tested too, since a declared method without a body
		// cannot be called. The test for null arguments comes first because it also covers a null
		// variant.
		if (args == nullptr || variant->Implementation == nullptr || args->Size() != 3 ||
		    (*args)[1] != BuiltinName || (*args)[2] != BuiltinString)
		{
			Printf("Wrong signature of 'Apply' method in class '%s', level compatibility object ignored\n",
			       cls->GetTypeName());
			return;
		}
		auto *processor = static_cast<DLevelPostProcessor *>(cls->CreateNew());
		// Both pointers must be set before the call: while they are null the natives refuse to
		// work.
		processor->Loader = loader;
		processor->Level = loader->Level;
		// The string argument is passed by address, so this local has to stay alive until VMCall
		// returns.
		const FString mapName = loader->Level->MapName;
		// The name argument travels as its index and the string as a pointer, in the order the
		// signature check established.
		VMValue params[3] = {VMValue(static_cast<const void *>(processor)), VMValue(checksum.GetIndex()),
		                     VMValue(&mapName)};
		// No return slots are given, so whatever Apply returns is ignored.
		VMCall(variant->Implementation, params, 3, nullptr, 0);
	}
} // namespace

// Classes run in the order of the class list, all on the same loader and level, so a later class
// sees what an earlier one changed. Each one receives the checksum and must decide for itself
// whether the map is one it repairs.
void MapLoader::RunLevelPostProcessors(FName checksum)
{
	PClassInfo *base = RUNTIME_CLASS(DLevelPostProcessor);
	// The classes are gathered first: nothing an Apply calls may change the list under the walk.
	TDynArray<PClassInfo *> classes;
	// The base class is excluded, as are placeholders, which stand for classes with no real
	// definition.
	for (PClassInfo *cls : PClassInfo::AllClasses)
		if (cls != base && cls->IsDescendantOf(base) && !cls->IsPlaceholder()) classes.Push(cls);
	for (PClassInfo *cls : classes)
		RunOne(cls, this, checksum);
}

// ---- the natives ----

static AActor *LevelPostProcessor_GetDefaultActor(DLevelPostProcessor *, FName actorName)
{
	// Gives the class's own defaults block, not a copy, so a write through the result changes the
	// defaults of that class. An unknown name, a class that is no actor or one without defaults
	// gives null. The object is not used, so this also works outside a map load.
	PClassInfo *cls = PClassInfo::FindClass(actorName);
	if (cls == nullptr || !cls->IsDescendantOf(RUNTIME_CLASS(AActor)) || cls->Defaults == nullptr)
		return nullptr;
	return reinterpret_cast<AActor *>(cls->Defaults);
}

// The sector is recorded twice, in the side and in the line's front or back pointer, and both must
// change together: P_GroupLines later takes subsector sectors from the sides and line lists from
// the lines.
static void LevelPostProcessor_SetLineSectorRef(DLevelPostProcessor *self, unsigned line, unsigned side,
                                                unsigned sector)
{
	FLevelLocals *level = self->Level;
	if (level == nullptr || self->Loader == nullptr) return;
	if (line < level->lines.Size() && side < 2 && sector < level->sectors.Size())
	{
		Line &ln = level->lines[line];
		// A one-sided line has no second side to give a sector to.
		if (Side *sd = ln.sidedef[side])
		{
			sd->sector = &level->sectors[sector];
			(side == 0 ? ln.frontsector : ln.backsector) = sd->sector;
		}
	}
	// Nodes stored with the map describe the geometry as it was, so new ones are requested. The
	// request is made even when the indices were refused and nothing changed.
	self->Loader->RebuildNodesRequested = true;
}

// Exchanges front and back of a two-sided line while its vertices keep their order. A one-sided
// line is left alone, since swapping would leave it without a front side.
static void LevelPostProcessor_FlipLineSideRefs(DLevelPostProcessor *self, unsigned line)
{
	FLevelLocals *level = self->Level;
	if (level == nullptr || self->Loader == nullptr) return;
	if (line < level->lines.Size())
	{
		Line &ln = level->lines[line];
		if (ln.sidedef[0] != nullptr && ln.sidedef[1] != nullptr)
		{
			std::swap(ln.sidedef[0], ln.sidedef[1]);
			// The sectors are read again after the swap. If side 0 was in sector 5 and side 1 in
			// sector 9, the line now has 9 in front and 5 behind.
			ln.frontsector = ln.sidedef[0]->sector;
			ln.backsector = ln.sidedef[1]->sector;
		}
	}
	self->Loader->RebuildNodesRequested = true;
}

// Only the line's end points are redirected; its sides and sectors stay as they are. Both vertices
// must already exist, as this native creates none.
static void LevelPostProcessor_SetLineVertexes(DLevelPostProcessor *self, unsigned line, unsigned v1,
                                               unsigned v2)
{
	FLevelLocals *level = self->Level;
	if (level == nullptr || self->Loader == nullptr) return;
	const unsigned count = level->vertexes.Size();
	// A line from a vertex to itself has no direction: nothing downstream can use it.
	if (line < level->lines.Size() && v1 < count && v2 < count && v1 != v2)
	{
		level->lines[line].v1 = &level->vertexes[v1];
		level->lines[line].v2 = &level->vertexes[v2];
	}
	self->Loader->RebuildNodesRequested = true;
}

// Moves the vertex itself, so every line that shares it moves along. To move the end of just one
// line, point that line at another vertex with SetLineVertexes.
static void LevelPostProcessor_SetVertex(DLevelPostProcessor *self, unsigned vertex, double x, double y)
{
	FLevelLocals *level = self->Level;
	if (level == nullptr || self->Loader == nullptr) return;
	if (vertex < level->vertexes.Size() && AllFinite({x, y})) level->vertexes[vertex].set(x, y);
	self->Loader->RebuildNodesRequested = true;
}

// Reads a height set for one vertex. Bit 1 of the flags marks a ceiling height and bit 2 a floor
// height, and isSet tells a real height of 0 from no height at all.
static double LevelPostProcessor_GetVertexZ(DLevelPostProcessor *self, unsigned vertex, int planeval,
                                            TNativeResult<bool> isSet)
{
	*isSet = false;
	VertexHeightData *record = HeightRecordAt(self, vertex);
	if (record == nullptr) return 0;
	*isSet = (record->flags & (planeval ? 1u : 2u)) != 0;
	// The stored number is returned even when its bit is clear, so callers must look at isSet
	// before they use it.
	return planeval ? record->zCeiling : record->zFloor;
}

// Value and flag bit are written together, because the number counts only while its bit is set.
// The other plane's height is not touched.
static void LevelPostProcessor_SetVertexZ(DLevelPostProcessor *self, unsigned vertex, int planeval, double z)
{
	VertexHeightData *record = HeightRecordAt(self, vertex);
	if (record == nullptr || !std::isfinite(z)) return;
	if (planeval)
	{
		record->zCeiling = z;
		record->flags |= 1;
	}
	else
	{
		record->zFloor = z;
		record->flags |= 2;
	}
}

static void LevelPostProcessor_RemoveVertexZ(DLevelPostProcessor *self, unsigned vertex, int planeval)
{
	// Clears just the flag bit and leaves the old number in the record. With flags at 3, removing
	// the ceiling height leaves 2, so the floor height still holds.
	if (VertexHeightData *record = HeightRecordAt(self, vertex)) record->flags &= planeval ? ~1u : ~2u;
}

// Replaces the whole plane equation. The normal is stored as given, without being scaled to unit
// length.
static void LevelPostProcessor_SetSectorPlane(DLevelPostProcessor *self, unsigned sector, int planeval,
                                              DVector3 normal, double d)
{
	FLevelLocals *level = self->Level;
	if (level == nullptr || sector >= level->sectors.Size() || !AllFinite({normal.X, normal.Y, normal.Z, d}))
		return;
	Sector &sec = level->sectors[sector];
	Secplane &plane = planeval ? sec.ceilingplane : sec.floorplane;
	// A normal with no Z part describes a vertical plane, which has no height at a point, and
	// negiC would divide by zero. Such input becomes a flat plane facing the room: up for a floor,
	// down for a ceiling.
	if (normal.Z != 0)
	{
		plane.normal = normal;
		plane.D = d;
		// negiC caches -1 / normal.Z for height calculations and must change with the normal. A
		// normal Z of 1 gives -1 and a Z of -1 gives 1, the same values the flat case below writes
		// directly.
		plane.negiC = -1 / normal.Z;
	}
	else
	{
		plane.normal = {0, 0, planeval ? -1.0 : 1.0};
		plane.D = d;
		plane.negiC = planeval ? 1 : -1;
	}
}

// Raises or lowers a plane without changing its slope, and carries along what depends on its
// height: the texture height, the vertices marked for new heights and the overlap state.
static void LevelPostProcessor_OffsetSectorPlane(DLevelPostProcessor *self, unsigned sector, int planeval,
                                                 double offset)
{
	FLevelLocals *level = self->Level;
	if (level == nullptr || sector >= level->sectors.Size() || !std::isfinite(offset)) return;
	Sector &sec = level->sectors[sector];
	const int pos = planeval ? SECTOR_CEILING : SECTOR_FLOOR;
	Secplane &plane = planeval ? sec.ceilingplane : sec.floorplane;
	// Multiplying by normal.Z makes a positive offset mean up for both planes. A flat floor at 64
	// has Z 1 and D -64; an offset of 8 gives D -72, height 72. A flat ceiling at 128 has Z -1 and
	// D 128; the same offset gives 136.
	plane.D -= offset * plane.normal.Z;
	const double oldTexZ = sec.GetPlaneTexZ(pos);
	sec.SetPlaneTexZ(pos, oldTexZ + offset);
	// The values are compared after the write, so an offset of 0, or one too small to alter the
	// stored number, sends no notice.
	if (sec.GetPlaneTexZ(pos) != oldTexZ) LevelMeshUpdates->NotifyPlaneTexZChanged(&sec);
	// Vertices carry heights worked out from the planes around them; the flag has them worked out
	// again. A sector without its extra data has no vertex list to mark.
	auto markVertices = [](Sector *s)
	{
		if (s->e == nullptr) return;
		for (Vertex *v : s->e->sectorVertices)
			v->heightsDirty = true;
	};
	markVertices(&sec);
	// Sectors that take a fake floor from this one, or are attached to it, show its planes inside
	// their own area, so their vertices are stale as well.
	if (sec.e != nullptr)
	{
		for (Sector *dependent : sec.e->fakeFloorSectors)
			markVertices(dependent);
		for (Sector *attached : sec.e->attached)
			markVertices(attached);
	}
	// Comes last because it has to judge the planes in their new position.
	sec.CheckOverlap();
}

// Tags are changed freely at this stage because P_GroupLines builds the tag lookup later, with
// HashTags.
static void LevelPostProcessor_ClearSectorTags(DLevelPostProcessor *self, unsigned sector)
{
	if (self->Level != nullptr && sector < self->Level->sectors.Size())
		self->Level->tags.ClearSectorTags(int(sector));
}

// Adds to the tags the sector already has. To replace them, call ClearSectorTags first.
static void LevelPostProcessor_AddSectorTag(DLevelPostProcessor *self, unsigned sector, int tag)
{
	if (self->Level != nullptr && sector < self->Level->sectors.Size())
		self->Level->tags.AddSectorTag(int(sector), tag);
}

static void LevelPostProcessor_ClearLineIDs(DLevelPostProcessor *self, unsigned line)
{
	if (self->Level != nullptr && line < self->Level->lines.Size()) self->Level->tags.ClearLineIDs(int(line));
}

// Line IDs work like sector tags: a line can hold several, and this one joins those present.
static void LevelPostProcessor_AddLineID(DLevelPostProcessor *self, unsigned line, int id)
{
	if (self->Level != nullptr && line < self->Level->lines.Size())
		self->Level->tags.AddLineID(int(line), id);
}

// Valid thing indices run from 0 to one below this count, and things made by AddThing are
// included.
static int LevelPostProcessor_GetThingCount(DLevelPostProcessor *self)
{
	return self->Loader != nullptr ? int(self->Loader->mapThings.Size()) : 0;
}

// Appends a thing to the loader's list, to be handled like those read from the map, and returns
// its index for the other thing natives. With 120 things present the new one gets index 120.
// Outside a map load the result is -1.
static int LevelPostProcessor_AddThing(DLevelPostProcessor *self, int ednum, DVector3 pos, int angle,
                                       unsigned skills, unsigned flags)
{
	if (self->Loader == nullptr) return -1;
	TDynArray<MapThing> &things = self->Loader->mapThings;
	const unsigned index = things.Size();
	MapThing &mt = things[things.Reserve(1)];
	// The new place is reset to a default record first, so that fields not named below, such as
	// the special and its arguments, start from known values.
	mt = MapThing{};
	mt.thingid = 0;
	mt.pos = AllFinite({pos.X, pos.Y, pos.Z}) ? pos : DVector3(0, 0, 0);
	mt.angle = int16_t(angle);
	mt.SkillFilter = uint16_t(skills);
	mt.ClassFilter = 0xffff;
	mt.EdNum = int16_t(ednum);
	// The lookup uses the stored 16-bit number, not the argument, so that info and EdNum agree:
	// 70000 is stored as 4464 and looked up as 4464.
	mt.info = EditorNumberTable.CheckKey(mt.EdNum);
	mt.flags = flags;
	mt.Gravity = 1.0;
	mt.Alpha = -1.0;
	mt.Health = 1.0;
	mt.RenderStyle = 19;
	mt.FloatbobPhase = -1;
	mt.SoftShadowRadius = 0;
	return int(index);
}

// A result of 0 can also mean that there is no such thing; the other thing getters likewise answer
// with a zero or empty value.
static int LevelPostProcessor_GetThingEdNum(DLevelPostProcessor *self, unsigned thing)
{
	MapThing *mt = ThingAt(self, thing);
	return mt != nullptr ? mt->EdNum : 0;
}

static void LevelPostProcessor_SetThingEdNum(DLevelPostProcessor *self, unsigned thing, int ednum)
{
	if (MapThing *mt = ThingAt(self, thing))
	{
		mt->EdNum = int16_t(ednum);
		// info is found from the editor number, so the two must change together; otherwise the
		// thing would keep the type it had before.
		mt->info = EditorNumberTable.CheckKey(mt->EdNum);
	}
}

static DVector3 LevelPostProcessor_GetThingPos(DLevelPostProcessor *self, unsigned thing)
{
	MapThing *mt = ThingAt(self, thing);
	return mt != nullptr ? mt->pos : DVector3(0, 0, 0);
}

// X and Y are set together and Z is kept; SetThingZ changes the height alone.
static void LevelPostProcessor_SetThingXY(DLevelPostProcessor *self, unsigned thing, double x, double y)
{
	MapThing *mt = ThingAt(self, thing);
	if (mt != nullptr && AllFinite({x, y}))
	{
		mt->pos.X = x;
		mt->pos.Y = y;
	}
}

static void LevelPostProcessor_SetThingZ(DLevelPostProcessor *self, unsigned thing, double z)
{
	MapThing *mt = ThingAt(self, thing);
	if (mt != nullptr && std::isfinite(z)) mt->pos.Z = z;
}

static int LevelPostProcessor_GetThingAngle(DLevelPostProcessor *self, unsigned thing)
{
	MapThing *mt = ThingAt(self, thing);
	return mt != nullptr ? mt->angle : 0;
}

static void LevelPostProcessor_SetThingAngle(DLevelPostProcessor *self, unsigned thing, int angle)
{
	// The angle is kept in 16 bits without being reduced to a full turn: -90 stays -90, while
	// 65626 wraps to 90.
	if (MapThing *mt = ThingAt(self, thing)) mt->angle = int16_t(angle);
}

static int LevelPostProcessor_GetThingSkills(DLevelPostProcessor *self, unsigned thing)
{
	MapThing *mt = ThingAt(self, thing);
	return mt != nullptr ? mt->SkillFilter : 0;
}

static void LevelPostProcessor_SetThingSkills(DLevelPostProcessor *self, unsigned thing, int skills)
{
	// Only the low 16 bits are kept. The whole mask is replaced, so to add one skill, read the
	// mask with GetThingSkills and set the bit in it.
	if (MapThing *mt = ThingAt(self, thing)) mt->SkillFilter = uint16_t(skills);
}

static int LevelPostProcessor_GetThingFlags(DLevelPostProcessor *self, unsigned thing)
{
	MapThing *mt = ThingAt(self, thing);
	return mt != nullptr ? int(mt->flags) : 0;
}

static void LevelPostProcessor_SetThingFlags(DLevelPostProcessor *self, unsigned thing, int flags)
{
	if (MapThing *mt = ThingAt(self, thing)) mt->flags = uint32_t(flags);
}

static int LevelPostProcessor_GetThingSpecial(DLevelPostProcessor *self, unsigned thing)
{
	MapThing *mt = ThingAt(self, thing);
	return mt != nullptr ? mt->special : 0;
}

static void LevelPostProcessor_SetThingSpecial(DLevelPostProcessor *self, unsigned thing, int special)
{
	if (MapThing *mt = ThingAt(self, thing)) mt->special = special;
}

static int LevelPostProcessor_GetThingArgument(DLevelPostProcessor *self, unsigned thing, unsigned index)
{
	MapThing *mt = ThingAt(self, thing);
	// A thing has five arguments, 0 to 4; a higher index reads as 0, and the setter ignores it.
	return mt != nullptr && index < 5 ? mt->args[index] : 0;
}

static void LevelPostProcessor_SetThingArgument(DLevelPostProcessor *self, unsigned thing, unsigned index,
                                                int value)
{
	MapThing *mt = ThingAt(self, thing);
	if (mt != nullptr && index < 5) mt->args[index] = value;
}

static FName LevelPostProcessor_GetThingStringArgument(DLevelPostProcessor *self, unsigned thing)
{
	MapThing *mt = ThingAt(self, thing);
	return mt != nullptr ? mt->arg0str : FName(NAME_None);
}

// The name goes into a field of its own, so the numeric argument 0 is left as it was.
static void LevelPostProcessor_SetThingStringArgument(DLevelPostProcessor *self, unsigned thing, FName value)
{
	if (MapThing *mt = ThingAt(self, thing)) mt->arg0str = value;
}

static int LevelPostProcessor_GetThingID(DLevelPostProcessor *self, unsigned thing)
{
	MapThing *mt = ThingAt(self, thing);
	return mt != nullptr ? mt->thingid : 0;
}

static void LevelPostProcessor_SetThingID(DLevelPostProcessor *self, unsigned thing, int id)
{
	if (MapThing *mt = ThingAt(self, thing)) mt->thingid = id;
}

// Scripts can reach the level through this field. Loader is not bound here, so they get at the
// loader's records only through the natives.
DEFINE_NATIVE_FIELD(DLevelPostProcessor, Level);
// Each line ties a script method name to its C++ function. Parameter order and types must match
// the script declaration, so change both sides together.
DEFINE_NATIVE_METHOD(DLevelPostProcessor, GetDefaultActor, LevelPostProcessor_GetDefaultActor);
DEFINE_NATIVE_METHOD(DLevelPostProcessor, SetLineSectorRef, LevelPostProcessor_SetLineSectorRef);
DEFINE_NATIVE_METHOD(DLevelPostProcessor, FlipLineSideRefs, LevelPostProcessor_FlipLineSideRefs);
DEFINE_NATIVE_METHOD(DLevelPostProcessor, SetLineVertexes, LevelPostProcessor_SetLineVertexes);
DEFINE_NATIVE_METHOD(DLevelPostProcessor, SetVertex, LevelPostProcessor_SetVertex);
DEFINE_NATIVE_METHOD(DLevelPostProcessor, GetVertexZ, LevelPostProcessor_GetVertexZ);
DEFINE_NATIVE_METHOD(DLevelPostProcessor, SetVertexZ, LevelPostProcessor_SetVertexZ);
DEFINE_NATIVE_METHOD(DLevelPostProcessor, RemoveVertexZ, LevelPostProcessor_RemoveVertexZ);
DEFINE_NATIVE_METHOD(DLevelPostProcessor, SetSectorPlane, LevelPostProcessor_SetSectorPlane);
DEFINE_NATIVE_METHOD(DLevelPostProcessor, OffsetSectorPlane, LevelPostProcessor_OffsetSectorPlane);
DEFINE_NATIVE_METHOD(DLevelPostProcessor, ClearSectorTags, LevelPostProcessor_ClearSectorTags);
DEFINE_NATIVE_METHOD(DLevelPostProcessor, AddSectorTag, LevelPostProcessor_AddSectorTag);
DEFINE_NATIVE_METHOD(DLevelPostProcessor, ClearLineIDs, LevelPostProcessor_ClearLineIDs);
DEFINE_NATIVE_METHOD(DLevelPostProcessor, AddLineID, LevelPostProcessor_AddLineID);
DEFINE_NATIVE_METHOD(DLevelPostProcessor, GetThingCount, LevelPostProcessor_GetThingCount);
DEFINE_NATIVE_METHOD(DLevelPostProcessor, AddThing, LevelPostProcessor_AddThing);
DEFINE_NATIVE_METHOD(DLevelPostProcessor, GetThingEdNum, LevelPostProcessor_GetThingEdNum);
DEFINE_NATIVE_METHOD(DLevelPostProcessor, SetThingEdNum, LevelPostProcessor_SetThingEdNum);
DEFINE_NATIVE_METHOD(DLevelPostProcessor, GetThingPos, LevelPostProcessor_GetThingPos);
DEFINE_NATIVE_METHOD(DLevelPostProcessor, SetThingXY, LevelPostProcessor_SetThingXY);
DEFINE_NATIVE_METHOD(DLevelPostProcessor, SetThingZ, LevelPostProcessor_SetThingZ);
DEFINE_NATIVE_METHOD(DLevelPostProcessor, GetThingAngle, LevelPostProcessor_GetThingAngle);
DEFINE_NATIVE_METHOD(DLevelPostProcessor, SetThingAngle, LevelPostProcessor_SetThingAngle);
DEFINE_NATIVE_METHOD(DLevelPostProcessor, GetThingSkills, LevelPostProcessor_GetThingSkills);
DEFINE_NATIVE_METHOD(DLevelPostProcessor, SetThingSkills, LevelPostProcessor_SetThingSkills);
DEFINE_NATIVE_METHOD(DLevelPostProcessor, GetThingFlags, LevelPostProcessor_GetThingFlags);
DEFINE_NATIVE_METHOD(DLevelPostProcessor, SetThingFlags, LevelPostProcessor_SetThingFlags);
DEFINE_NATIVE_METHOD(DLevelPostProcessor, GetThingSpecial, LevelPostProcessor_GetThingSpecial);
DEFINE_NATIVE_METHOD(DLevelPostProcessor, SetThingSpecial, LevelPostProcessor_SetThingSpecial);
DEFINE_NATIVE_METHOD(DLevelPostProcessor, GetThingArgument, LevelPostProcessor_GetThingArgument);
DEFINE_NATIVE_METHOD(DLevelPostProcessor, SetThingArgument, LevelPostProcessor_SetThingArgument);
DEFINE_NATIVE_METHOD(DLevelPostProcessor, GetThingStringArgument, LevelPostProcessor_GetThingStringArgument);
DEFINE_NATIVE_METHOD(DLevelPostProcessor, SetThingStringArgument, LevelPostProcessor_SetThingStringArgument);
DEFINE_NATIVE_METHOD(DLevelPostProcessor, GetThingID, LevelPostProcessor_GetThingID);
DEFINE_NATIVE_METHOD(DLevelPostProcessor, SetThingID, LevelPostProcessor_SetThingID);

// Visual thinkers: spawning, the per-tic move, the script natives, the renderers' queries and
// the savegame form.
#include "simulation/actors/visualthinker.h"

#include "simulation/world/levelpointers.h"
#include "simulation/records/levellocals.h"
#include "simulation/actors/linegeometry.h"
#include "simulation/records/linesides.h"
#include "simulation/records/mapgeometry.h"
#include "simulation/actors/portalqueries.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/textureservice.h"
#include "framework/utility/services/translationservice.h"
#include "framework/scriptruntime/vm/vmnatives.h"
#include "framework/scriptruntime/vm/nativebinder.h"

// Spawns, moves and saves visual thinkers and answers the renderers' questions about them.
// SpawnVisualThinker checks the class, has the level create the object and calls Construct for its
// defaults. From then on Tick moves the particle record by its velocity, carries it through
// portals and looks up the sector under it, which must follow each change of position. Tick also
// keeps the position and roll from before the move, so that the interpolation queries can blend
// between two tics. Script reaches the same state through the natives and field bindings at the
// end.
IMPLEMENT_CLASS(DVisualThinker, false, false)

namespace
{
	// The legacy render style numbers a particle record can hold.
	constexpr int LastRenderStyle = 18;

	// Up to `count` values under `key`; a shorter saved array leaves the rest as they are.
	template <class T> void SerializeComponents(FSerializer &arc, const char *key, T *values, unsigned count)
	{
		// When the array cannot be opened, the values stay as the caller filled them.
		if (!arc.BeginArray(key)) return;
		const unsigned present = arc.isReading() ? arc.ArraySize() : count;
		for (unsigned i = 0; i < count && i < present; i++)
			::Serialize(arc, nullptr, values[i], nullptr);
		arc.EndArray();
	}
} // namespace

// Runs right after creation and overwrites whatever these fields held before.
void DVisualThinker::Construct()
{
	Prev = DVector3();
	Scale = DVector2(1, 1);
	Offset = DVector2();
	PrevRoll = 0;
	// With bAddLightLevel off, a negative level means the thinker has no light of its own and
	// takes the sector's.
	LightLevel = -1;
	Translation = FTranslationHandle();
	// Tick accepts textures from 1 up, so 0 matches none of them and the first local animation
	// starts its clock.
	AnimatedTexture = 0;
	cursector = nullptr;
	bFlipOffsetX = bFlipOffsetY = bXFlip = bYFlip = bDontInterpolate = bAddLightLevel = false;
	PT = FParticle();
	PT.Alpha = 1.f;
	PT.Color = 0x00ffffff;
	PT.Style = 1; // normal
	RenderData = std::make_unique<FVisualThinkerRenderData>();
}

// Finds the subsector and sector under PT.Pos. Both are cleared first, so that without a level or
// subsectors no stale pointer remains; the old subsector is saved before that because the search
// takes it.
void DVisualThinker::UpdateSector()
{
	Subsector *const last = PT.subsector;
	PT.subsector = nullptr;
	cursector = nullptr;
	if (Level == nullptr || Level->subsectors.Size() == 0) return;
	PT.subsector = FindRenderSubsectorNear(Level, last, ToFixed(PT.Pos.X), ToFixed(PT.Pos.Y));
	if (PT.subsector != nullptr) cursector = PT.subsector->sector;
}

void DVisualThinker::Tick()
{
	if (IsDestroyed()) return;
	// Tested before the freeze, so a thinker without a texture goes even while time stands still.
	if (PT.Texture < 1)
	{
		Printf("No valid texture, destroyed\n");
		Destroy();
		return;
	}
	if (!IsFrozen())
	{
		Prev = PT.Pos;
		PrevRoll = PT.Roll;
		// Only the horizontal step can cross line portals, so it goes through the helper; the
		// height simply adds its velocity.
		const DVector2 xy =
		    OffsetPositionThroughPortals(Level, DVector2(PT.Pos.X, PT.Pos.Y), DVector2(PT.Vel.X, PT.Vel.Y));
		PT.Pos = DVector3(xy.X, xy.Y, PT.Pos.Z + PT.Vel.Z);
		// The plane portal test below reads cursector, which must already belong to the new
		// position.
		UpdateSector();
		FPlanePassage passage;
		// The plane's flags decide first: most planes have no portal to look up.
		auto passes = [&](int plane)
		{ return !cursector->PortalBlocksMovement(plane) && PlanePortalPassage(cursector, plane, passage); };
		// Both calls fill the same `passage`. The ceiling is tried first and the floor only when
		// that fails, so the passage left over belongs to the plane that was crossed. At most one
		// plane portal is passed per tic.
		if (cursector != nullptr && ((passes(SECTOR_CEILING) && PT.Pos.Z > passage.planeZ) ||
		                             (passes(SECTOR_FLOOR) && PT.Pos.Z < passage.planeZ)))
		{
			PT.Pos += DVector3(passage.displacement.X, passage.displacement.Y, 0);
			UpdateSector();
		}
	}
	else
	{
		// A frozen thinker does not move by itself, but script can still have written a new
		// position.
		UpdateSector();
	}
	// The clock restarts only when the texture differs from the one last started; setting the same
	// texture again lets its animation run on.
	if ((PT.Flags & SPF_LOCAL_ANIM) && PT.Texture != AnimatedTexture)
	{
		AnimatedTexture = PT.Texture;
		PT.AnimData.StartTime = Level != nullptr ? Level->maptime : 0;
	}
}

void DVisualThinker::OnDestroy()
{
	PT.Alpha = 0;
	RenderData.reset();
	Super::OnDestroy();
}

// Numbers out of range are ignored and the old style stays: 18 is taken, while 19 and -1 change
// nothing.
void DVisualThinker::SetRenderStyle(int style)
{
	if (style >= 0 && style <= LastRenderStyle) PT.Style = style;
}

bool DVisualThinker::IsFrozen() const
{
	return Level != nullptr && Level->frozen != 0 && !(PT.Flags & SPF_NOTIMEFREEZE);
}

// An empty name removes the translation; a name that yields a negative id keeps the current one.
void DVisualThinker::SetTranslation(FName name)
{
	if (name.GetChars()[0] == 0)
	{
		Translation = FTranslationHandle();
		return;
	}
	const int id = R_TranslationIDFromName(name);
	if (id >= 0) Translation = FTranslationHandle(id);
}

// A sector with a sky ceiling gives its ceiling light, others their floor light. With a sector
// light of 160 and LightLevel 32, the result is 192 when adding and 32 otherwise; LightLevel -1
// without adding gives 160.
int DVisualThinker::GetLightLevel(const Sector *sector) const
{
	int light = 0;
	if (sector != nullptr)
		light = sector->GetTexture(SECTOR_CEILING).GetIndex() == TextureService->SkyFlat()
		            ? sector->GetCeilingLight()
		            : sector->GetFloorLight();
	if (bAddLightLevel) return light + LightLevel;
	return LightLevel >= 0 ? LightLevel : light;
}

// A fraction of 0 gives Prev and 1 gives the current position: from 10 to 14, a quarter of the way
// is 11. The blend is done in double and narrowed last, which keeps precision far from the origin.
FVector3 DVisualThinker::GetInterpolatedPosition(double ticFrac) const
{
	if (bDontInterpolate) return FVector3(float(PT.Pos.X), float(PT.Pos.Y), float(PT.Pos.Z));
	const DVector3 at = Prev + (PT.Pos - Prev) * ticFrac;
	return FVector3(float(at.X), float(at.Y), float(at.Z));
}

// Blends the raw values without wrapping, so a roll that runs on past 360 turns smoothly: half-way
// from 350 to 370 is 360.
float DVisualThinker::GetInterpolatedRoll(double ticFrac) const
{
	if (bDontInterpolate) return PT.Roll;
	return float(PrevRoll + (PT.Roll - PrevRoll) * ticFrac);
}

// The sign is reversed unless the axis is flipped: an offset of 8 gives -8, flipped 8.
float DVisualThinker::GetDrawOffset(bool vertical) const
{
	const double offset = vertical ? Offset.Y : Offset.X;
	const bool flipped = vertical ? bFlipOffsetY : bFlipOffsetX;
	return float(flipped ? offset : -offset);
}

// The local arrays serve both directions. They start with the current values, so whatever a save
// lacks keeps them when they are copied back. The key strings are part of the save format and must
// keep their spelling.
void DVisualThinker::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	double pos[3] = {PT.Pos.X, PT.Pos.Y, PT.Pos.Z};
	float vel[3] = {PT.Vel.X, PT.Vel.Y, PT.Vel.Z};
	double prev[3] = {Prev.X, Prev.Y, Prev.Z};
	double scale[2] = {Scale.X, Scale.Y}, offset[2] = {Offset.X, Offset.Y};
	SerializeComponents(arc, "pos", pos, 3);
	SerializeComponents(arc, "vel", vel, 3);
	SerializeComponents(arc, "prev", prev, 3);
	SerializeComponents(arc, "scale", scale, 2);
	arc("roll", PT.Roll)("prevroll", PrevRoll);
	SerializeComponents(arc, "offset", offset, 2);
	FTexHandle texture(PT.Texture);
	arc("alpha", PT.Alpha)("texture", texture)("style", PT.Style)("translation", Translation);
	SerializePointer(arc, "cursector", ELevelPointerKind::Sector, cursector);
	arc("scolor", PT.Color)("flipx", bXFlip)("flipy", bYFlip)("dontinterpolate", bDontInterpolate);
	arc("addlightlevel", bAddLightLevel)("flipoffsetx", bFlipOffsetX)("flipoffsetY", bFlipOffsetY);
	arc("lightlevel", LightLevel)("flags", PT.Flags);
	if (arc.isReading())
	{
		PT.Pos = DVector3(pos[0], pos[1], pos[2]);
		PT.Vel = FVector3(vel[0], vel[1], vel[2]);
		Prev = DVector3(prev[0], prev[1], prev[2]);
		Scale = DVector2(scale[0], scale[1]);
		Offset = DVector2(offset[0], offset[1]);
		PT.Texture = texture.GetIndex();
		// The subsector is not saved; the next Tick finds it again from the position.
		PT.subsector = nullptr;
		// Makes the next Tick see a changed texture and restart a local animation at the current
		// map time.
		AnimatedTexture = 0;
		// Loading does not call Construct here, so the render block may still have to be made.
		if (RenderData == nullptr) RenderData = std::make_unique<FVisualThinkerRenderData>();
	}
}

DVisualThinker *SpawnVisualThinker(FLevelLocals *level, PClassInfo *type)
{
	if (type == nullptr || level == nullptr) return nullptr;
	if (type->bAbstract)
	{
		Printf("Attempt to spawn an instance of abstract VisualThinker class %s\n",
		       type->TypeName.GetChars());
		return nullptr;
	}
	if (!type->IsDescendantOf(RUNTIME_CLASS(DVisualThinker)))
	{
		Printf("Attempt to spawn class not inherent to VisualThinker: %s\n", type->TypeName.GetChars());
		return nullptr;
	}
	// The cast relies on the descendant test above.
	auto *thinker = static_cast<DVisualThinker *>(level->NewThinker(type, STAT_VISUALTHINKER));
	thinker->Construct();
	return thinker;
}

// ---- script natives ----

namespace
{
	DVisualThinker *Level_SpawnVisualThinker(FLevelLocals *self, TNotNull<PClassInfo, "type"> type)
	{
		return SpawnVisualThinker(self, type);
	}
	void VisualThinker_SetRenderStyle(DVisualThinker *self, int style)
	{
		self->SetRenderStyle(style);
	}
	bool VisualThinker_IsFrozen(DVisualThinker *self)
	{
		return self->IsFrozen();
	}
	void VisualThinker_SetTranslation(DVisualThinker *self, FName name)
	{
		self->SetTranslation(name);
	}
} // namespace

DEFINE_NATIVE_METHOD(FLevelLocals, SpawnVisualThinker, Level_SpawnVisualThinker);
DEFINE_NATIVE_METHOD(DVisualThinker, SetRenderStyle, VisualThinker_SetRenderStyle);
DEFINE_NATIVE_METHOD(DVisualThinker, IsFrozen, VisualThinker_IsFrozen);
DEFINE_NATIVE_METHOD(DVisualThinker, SetTranslation, VisualThinker_SetTranslation);

DEFINE_NATIVE_FIELD(DVisualThinker, Prev);
DEFINE_NATIVE_FIELD(DVisualThinker, Scale);
DEFINE_NATIVE_FIELD(DVisualThinker, Offset);
DEFINE_NATIVE_FIELD(DVisualThinker, PrevRoll);
DEFINE_NATIVE_FIELD(DVisualThinker, LightLevel);
DEFINE_NATIVE_FIELD(DVisualThinker, Translation);
DEFINE_NATIVE_FIELD(DVisualThinker, cursector);
DEFINE_NATIVE_FIELD(DVisualThinker, bFlipOffsetX);
DEFINE_NATIVE_FIELD(DVisualThinker, bFlipOffsetY);
DEFINE_NATIVE_FIELD(DVisualThinker, bXFlip);
DEFINE_NATIVE_FIELD(DVisualThinker, bYFlip);
DEFINE_NATIVE_FIELD(DVisualThinker, bDontInterpolate);
DEFINE_NATIVE_FIELD(DVisualThinker, bAddLightLevel);
// The particle record's members appear in script as plain fields, and writes land in them
// unchecked. The style has no binding here, so that it goes through SetRenderStyle and its range
// test.
DEFINE_NATIVE_FIELD_NAMED_X(DVisualThinker, DVisualThinker, PT.Pos, Pos);
DEFINE_NATIVE_FIELD_NAMED_X(DVisualThinker, DVisualThinker, PT.Vel, Vel);
DEFINE_NATIVE_FIELD_NAMED_X(DVisualThinker, DVisualThinker, PT.Alpha, Alpha);
DEFINE_NATIVE_FIELD_NAMED_X(DVisualThinker, DVisualThinker, PT.Color, SColor);
DEFINE_NATIVE_FIELD_NAMED_X(DVisualThinker, DVisualThinker, PT.Texture, Texture);
DEFINE_NATIVE_FIELD_NAMED_X(DVisualThinker, DVisualThinker, PT.Roll, Roll);
DEFINE_NATIVE_FIELD_NAMED_X(DVisualThinker, DVisualThinker, PT.Flags, Flags);

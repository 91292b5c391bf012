// The script side of the portal records: struct SectorPortal, struct LinePortal, the level's
// two portal arrays, its sky box look-up and its portal groups, and the portals of a sector's
// planes and of a line. A plane number outside 0..1 reads as a plane without portal; ClearPortal
// leaves it alone.
#include "simulation/records/actor.h"
#include "simulation/records/levellocals.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "simulation/world/portals.h"

namespace
{
	int GetSkyboxPortal(FLevelLocals *self, AActor *actor)
	{
		// The level's answer is narrowed to the plain int that scripts receive.
		return int(self->GetSkyboxPortal(actor));
	}
	int Level_GetPortalGroupCount(FLevelLocals *self)
	{
		// This is also the row length of the displacement table, the factor that
		// Level_GetDisplacement multiplies by.
		return self->Displacements.size;
	}
	// The table entry by its flat index, as scripts have always addressed it: a pair whose
	// index falls inside the table reads that entry even when one group is past the count.
	void Level_GetDisplacement(FLevelLocals *self, int from, int to, TNativeResult<DVector2> result)
	{
		const FGroupOffsetTable &table = self->Displacements;
		// Worked out in 64 bits, so that large group numbers from a script cannot overflow before
		// the range test. With a size of 4, the pair (1, 2) gives 1 + 2 * 4 = 9; the pair (5, 1)
		// gives 9 as well and reads the same entry.
		const int64_t index = int64_t(from) + int64_t(to) * table.size;
		// A group has no displacement from itself, so equal numbers give zero without touching the
		// table. An empty table gives zero for each pair, since no index is below a size of 0.
		if (from == to || index < 0 || index >= int64_t(table.data.Size()))
			*result = DVector2(0, 0);
		else
			*result = table.data[unsigned(index)].offset;
	}

	// ---- Sector ----

	int Sector_GetPortalType(Sector *self, int plane)
	{
		// The plane number goes on unchanged, here and in the wrappers below up to ClearPortal, so
		// the answer for a number outside 0..1 is decided by the Sector method and not by the
		// binding.
		return self->GetPortalType(plane);
	}
	bool Sector_PortalIsLinked(Sector *self, int plane)
	{
		return self->PortalIsLinked(plane);
	}
	double Sector_GetPortalPlaneZ(Sector *self, int plane)
	{
		return self->GetPortalPlaneZ(plane);
	}
	void Sector_GetPortalDisplacement(Sector *self, int plane, TNativeResult<DVector2> result)
	{
		*result = self->GetPortalDisplacement(plane);
	}
	int Sector_GetOppositePortalGroup(Sector *self, int plane)
	{
		// Returns a portal group number, the kind of number that Level_GetDisplacement takes for
		// its two groups.
		return self->GetOppositePortalGroup(plane);
	}
	bool Sector_PortalBlocksView(Sector *self, int plane)
	{
		// View, sight, movement and sound are four separate questions to the sector, so a script
		// has to ask the one it means.
		return self->PortalBlocksView(plane);
	}
	bool Sector_PortalBlocksSight(Sector *self, int plane)
	{
		return self->PortalBlocksSight(plane);
	}
	bool Sector_PortalBlocksMovement(Sector *self, int plane)
	{
		return self->PortalBlocksMovement(plane);
	}
	bool Sector_PortalBlocksSound(Sector *self, int plane)
	{
		return self->PortalBlocksSound(plane);
	}
	void Sector_ClearPortal(Sector *self, int plane)
	{
		// Changes the sector itself, unlike the queries above.
		self->ClearPortal(plane);
	}
	void Sector_CheckPortalPlane(Sector *self, int plane)
	{
		// Here the binding does the range test itself, so a number such as 2 or -1 never reaches
		// the sector's method.
		if (plane == SECTOR_FLOOR || plane == SECTOR_CEILING) self->CheckPortalPlane(plane);
	}

	// ---- Line ----

	Line *Line_getPortalDestination(Line *self)
	{
		// The portal record is looked up afresh on each call and may be null for a line without
		// one. The getters below follow the same pattern, each with its own neutral answer, so
		// scripts need not test for a portal first.
		const FLinePortal *portal = GetLinePortal(self);
		return portal != nullptr ? portal->mDestination : nullptr;
	}
	void Line_getPortalDisplacement(Line *self, TNativeResult<DVector2> result)
	{
		// Without a portal the result is still written, as a zero vector, so the script never
		// reads a value left unset.
		const FLinePortal *portal = GetLinePortal(self);
		*result = portal != nullptr ? portal->mDisplacement : DVector2(0, 0);
	}
	double Line_getPortalAngleDiff(Line *self)
	{
		const FLinePortal *portal = GetLinePortal(self);
		return portal != nullptr ? portal->mAngleDiff : 0;
	}
	int Line_getPortalType(Line *self)
	{
		const FLinePortal *portal = GetLinePortal(self);
		// Without a portal this is 0, which is the plain number and not a separate "none" value.
		return portal != nullptr ? portal->mType : 0;
	}
	int Line_getPortalFlags(Line *self)
	{
		const FLinePortal *portal = GetLinePortal(self);
		// A portal with no flags set also gives 0, so a script cannot use this to find out whether
		// the line has a portal.
		return portal != nullptr ? portal->mFlags : 0;
	}
	int Line_getPortalAlignment(Line *self)
	{
		const FLinePortal *portal = GetLinePortal(self);
		return portal != nullptr ? portal->mAlign : 0;
	}
	bool Line_isVisualPortal(Line *self)
	{
		// Asked of the line itself and not through GetLinePortal, as is isLinePortal below.
		return self->isVisualPortal();
	}
	bool Line_isLinePortal(Line *self)
	{
		return self->isLinePortal();
	}
} // namespace

// Fields are bound to the record's own members, so a script works on the live portal and not on a
// copy.
DEFINE_NATIVE_FIELD(FSectorPortal, mType);
DEFINE_NATIVE_FIELD(FSectorPortal, mFlags);
DEFINE_NATIVE_FIELD(FSectorPortal, mPartner);
DEFINE_NATIVE_FIELD(FSectorPortal, mPlane);
DEFINE_NATIVE_FIELD(FSectorPortal, mOrigin);
DEFINE_NATIVE_FIELD(FSectorPortal, mDestination);
DEFINE_NATIVE_FIELD(FSectorPortal, mDisplacement);
DEFINE_NATIVE_FIELD(FSectorPortal, mPlaneZ);
DEFINE_NATIVE_FIELD(FSectorPortal, mSkybox);

// These give scripts the record behind a line directly. The getPortal methods of the line read
// five of the same members, but add the fallback for a line without a portal.
DEFINE_NATIVE_FIELD(FLinePortal, mOrigin);
DEFINE_NATIVE_FIELD(FLinePortal, mDestination);
DEFINE_NATIVE_FIELD(FLinePortal, mDisplacement);
DEFINE_NATIVE_FIELD(FLinePortal, mType);
DEFINE_NATIVE_FIELD(FLinePortal, mFlags);
DEFINE_NATIVE_FIELD(FLinePortal, mDefFlags);
DEFINE_NATIVE_FIELD(FLinePortal, mAlign);
DEFINE_NATIVE_FIELD(FLinePortal, mAngleDiff);
DEFINE_NATIVE_FIELD(FLinePortal, mSinRot);
DEFINE_NATIVE_FIELD(FLinePortal, mCosRot);

// The arrays themselves are bound, so the fallbacks of the line and sector getters do not apply to
// what is read through them.
DEFINE_NATIVE_FIELD(FLevelLocals, sectorPortals);
DEFINE_NATIVE_FIELD(FLevelLocals, linePortals);
DEFINE_NATIVE_METHOD(FLevelLocals, GetSkyboxPortal, GetSkyboxPortal);
DEFINE_NATIVE_METHOD_VM_ONLY(FLevelLocals, GetPortalGroupCount, Level_GetPortalGroupCount);
DEFINE_NATIVE_METHOD_VM_ONLY(FLevelLocals, GetDisplacement, Level_GetDisplacement);

DEFINE_NATIVE_METHOD(_Sector, GetPortalType, Sector_GetPortalType);
DEFINE_NATIVE_METHOD(_Sector, PortalIsLinked, Sector_PortalIsLinked);
DEFINE_NATIVE_METHOD(_Sector, GetPortalPlaneZ, Sector_GetPortalPlaneZ);
DEFINE_NATIVE_METHOD(_Sector, GetPortalDisplacement, Sector_GetPortalDisplacement);
DEFINE_NATIVE_METHOD(_Sector, GetOppositePortalGroup, Sector_GetOppositePortalGroup);
DEFINE_NATIVE_METHOD(_Sector, PortalBlocksView, Sector_PortalBlocksView);
DEFINE_NATIVE_METHOD(_Sector, PortalBlocksSight, Sector_PortalBlocksSight);
DEFINE_NATIVE_METHOD(_Sector, PortalBlocksMovement, Sector_PortalBlocksMovement);
DEFINE_NATIVE_METHOD(_Sector, PortalBlocksSound, Sector_PortalBlocksSound);
DEFINE_NATIVE_METHOD(_Sector, ClearPortal, Sector_ClearPortal);
DEFINE_NATIVE_METHOD(_Sector, CheckPortalPlane, Sector_CheckPortalPlane);

// The C++ names keep the lower-case first letter of the script methods, which sets the line
// natives apart from those of the sector.
DEFINE_NATIVE_METHOD(_Line, getPortalDestination, Line_getPortalDestination);
DEFINE_NATIVE_METHOD_VM_ONLY(_Line, getPortalDisplacement, Line_getPortalDisplacement);
DEFINE_NATIVE_METHOD_VM_ONLY(_Line, getPortalAngleDiff, Line_getPortalAngleDiff);
DEFINE_NATIVE_METHOD_VM_ONLY(_Line, getPortalType, Line_getPortalType);
DEFINE_NATIVE_METHOD_VM_ONLY(_Line, getPortalFlags, Line_getPortalFlags);
DEFINE_NATIVE_METHOD(_Line, getPortalAlignment, Line_getPortalAlignment);
DEFINE_NATIVE_METHOD(_Line, isVisualPortal, Line_isVisualPortal);
DEFINE_NATIVE_METHOD(_Line, isLinePortal, Line_isLinePortal);

/*
 * Carries actors and eye points through plane portals, runs sector actions when an actor changes
 * sector, and finds the names shown for actors. Both portal walks put each step to PassesPlane,
 * which asks the given query and a set of visited groups, seeded with the starting group. Each
 * crossing shifts X and Y and looks the sector up again, because the next step tests that sector's
 * plane. Floors are tried only when no ceiling was crossed.
 */
#include "simulation/actors/actorutilities.h"

#include "simulation/records/actor.h"
#include "simulation/records/blocklink.h"
#include "simulation/records/dialoguepages.h"
#include "framework/utility/fstring.h"
#include "simulation/records/levellocals.h"
#include "simulation/gamedata/actors/propertyhelpers.h"
#include "framework/utility/stringtable.h"
#include "framework/scriptruntime/vm/vm.h"

namespace
{
	int GroupOf(const Sector *sector)
	{
		return sector != nullptr ? sector->PortalGroup : 0;
	}

	// One step of a walk through the plane `plane` of `sector`: whether the point at height `z`
	// passes (a ceiling at or below it, a floor above it and above `floorLimit`) into a group
	// not visited yet.
	bool PassesPlane(const Sector *sector, int plane, double z, double floorLimit, FPlanePassageQuery query,
	                 FVisitedPortalGroups &visited, FPlanePassage &passage)
	{
		if (sector == nullptr || !query(sector, plane, passage) || passage.destination == nullptr)
			return false;
		// At the exact plane height a ceiling passes and a floor does not: with both planes at
		// 128, a point at 128 goes up and is not sent back down.
		if (plane == SECTOR_CEILING ? !(z >= passage.planeZ)
		                            : !(z < passage.planeZ && passage.planeZ > floorLimit))
			return false;
		// Asked last, so a portal that fails the height test does not use up its group.
		return visited.Enter(GroupOf(passage.destination));
	}

	// A leading '$' marks a string table key: "$NAME" looks up "NAME". Other text, empty text
	// included, comes back as it is.
	FString LookedUp(const char *text)
	{
		return FString(text[0] == '$' ? GStringTable.GetString(text + 1) : text);
	}
} // namespace

void CheckPortalTransition(AActor *actor, bool islinked, FPlanePassageQuery query)
{
	FLevelLocals *level = actor->Level;
	FVisitedPortalGroups visited(GroupOf(actor->CurSector));
	FLinkContext ctx;
	bool moved = false;
	auto cross = [&](const FPlanePassage &passage)
	{
		// Unlinking happens once, before the position first changes, and the same context serves
		// the relinking at the end.
		if (islinked && !moved) actor->UnlinkFromWorld(&ctx);
		moved = true;
		actor->pos.X += passage.displacement.X;
		actor->pos.Y += passage.displacement.Y;
		// The previous position shifts equally, so the step between the two stays the same across
		// the portal.
		actor->Prev.X += passage.displacement.X;
		actor->Prev.Y += passage.displacement.Y;
		actor->CurSector = level->PointInSector(actor->pos.X, actor->pos.Y);
		actor->PrevPortalGroup = GroupOf(actor->CurSector);
	};
	FPlanePassage passage;
	while (PassesPlane(actor->CurSector, SECTOR_CEILING, actor->pos.Z, 0, query, visited, passage))
		cross(passage);
	if (!moved)
	{
		while (
		    PassesPlane(actor->CurSector, SECTOR_FLOOR, actor->pos.Z, actor->floorz, query, visited, passage))
			cross(passage);
	}
	if (islinked && moved) actor->LinkToWorld(&ctx);
}

DVector3 GetPortalEyePosition(const AActor *actor, double height, Sector **outSector,
                              FPlanePassageQuery query)
{
	FLevelLocals *level = actor->Level;
	Sector *sector = actor->CurSector;
	FVisitedPortalGroups visited(GroupOf(sector));
	DVector3 at = actor->pos;
	// The raised height only picks the portals; the returned Z stays the actor's own. At Z 100
	// with height 41, a ceiling portal at 128 is passed (141) and the result still has Z 100.
	const double z = actor->pos.Z + height;
	bool up = false;
	FPlanePassage passage;
	auto cross = [&]()
	{
		at.X += passage.displacement.X;
		at.Y += passage.displacement.Y;
		sector = level->PointInSector(at.X, at.Y);
	};
	while (PassesPlane(sector, SECTOR_CEILING, z, 0, query, visited, passage))
	{
		cross();
		up = true;
	}
	if (!up)
	{
		// Downward the eye passes a floor portal wherever it lies below the portal plane.
		while (PassesPlane(sector, SECTOR_FLOOR, z, -3.4028234663852886e38, query, visited, passage))
			cross();
	}
	if (outSector != nullptr) *outSector = sector;
	return at;
}

void AActor::CheckPortalTransition(bool islinked)
{
	::CheckPortalTransition(this, islinked, PlanePortalPassage);
}

DVector3 AActor::GetPortalEyePosition(double height, Sector **outSector)
{
	return ::GetPortalEyePosition(this, height, outSector, PlanePortalPassage);
}

void AActor::RunSectorTransitionActions(Sector *oldsec)
{
	if (oldsec != nullptr)
	{
		if (Checked(oldsec->SecActTarget) != nullptr) oldsec->TriggerSectorActions(this, SECSPAC_Exit);
	}
	Sector *sector = CurSector;
	if (sector == nullptr) return;
	if (Checked(sector->SecActTarget) != nullptr)
	{
		int kind = SECSPAC_Enter;
		if (pos.Z <= sector->floorplane.ZatPoint(pos.X, pos.Y)) kind |= SECSPAC_HitFloor;
		if (pos.Z + Height >= sector->ceilingplane.ZatPoint(pos.X, pos.Y)) kind |= SECSPAC_HitCeiling;
		if (sector->heightsec != nullptr && sector->heightsec->floorplane.ZatPoint(pos.X, pos.Y) == pos.Z)
			kind |= SECSPAC_HitFakeFloor;
		sector->TriggerSectorActions(this, kind);
	}
	// Sector actions can destroy the actor, so this is tested before each further step.
	if (IsDestroyed()) return;
	if (pos.Z == floorz) CheckFor3DFloorHit(pos.Z, true);
	if (IsDestroyed()) return;
	if (pos.Z + Height == ceilingz) CheckFor3DCeilingHit(pos.Z + Height, true);
}

// Prefers a non-empty tag, then the caller's default, then the class name; only the tag goes
// through the string table.
FString AActor::GetTag(const char *def) const
{
	if (Tag != nullptr && Tag->Length() > 0) return LookedUp(Tag->GetText());
	if (def != nullptr) return FString(def);
	return FString(GetClass()->TypeName.GetChars());
}

void AActor::SetTag(const char *text)
{
	Tag = text == nullptr || *text == 0 ? nullptr : SharedActorString(text);
}

FString AActor::GetCharacterName() const
{
	// The page being spoken names its speaker; else the tag or the class name speaks.
	if (Conversation != nullptr && !Conversation->SpeakerName.IsEmpty())
		return LookedUp(Conversation->SpeakerName.GetText());
	if (Tag != nullptr && Tag->Length() > 0) return LookedUp(Tag->GetText());
	return LookedUp(GetClass()->TypeName.GetChars());
}

/*
 * Keeps the sorted cut heights and the per-floor copies of open screen rows for one render thread.
 * SetFakeFloor chooses the record that NewClip then fills from the BSP pass, so it has to come
 * first. The clip entries own the row arrays and the records only point into them, until ResetClip
 * nulls those pointers and frees the arrays.
 */
#include "presentation/swrenderer/floorclip3d.h"

#include <algorithm>

#include "framework/statusbar/viewwindow.h"
#include "framework/utility/memarena.h"
#include "simulation/records/mapgeometry.h"
#include "presentation/swrenderer/bsppass.h"
#include "presentation/swrenderer/scenecontext.h"
#include "presentation/swrenderer/viewport.h"

void FloorClip3D::SetFakeFloor(F3DFloor *floor)
{
	auto found = FakeFloors.find(floor);
	if (found == FakeFloors.end())
	{
		// The records live in frame memory, which every slice starts afresh with the map.
		auto *record = new (Thread->FrameMemory.AllocBytes(sizeof(FakeFloorRecord))) FakeFloorRecord;
		record->Floor = floor;
		found = FakeFloors.emplace(floor, record).first;
	}
	CurrentFakeFloor = found->second;
}

bool FloorClip3D::AddHeight(const Secplane &plane, const Sector *sector)
{
	const DVector3 &view = Thread->Viewport->Viewpoint.Pos;
	const double h = plane.ZatPoint(view.X, view.Y);
	const double ceiling = sector->ceilingplane.ZatPoint(sector->centerspot);
	const double floor = sector->floorplane.ZatPoint(sector->centerspot);
	// Written as negations so that a NaN height is refused too.
	if (!(h < ceiling) || !(h > floor)) return false;
	HeightsPresent = true;
	const auto at = std::lower_bound(Heights.begin(), Heights.end(), h);
	// A height already listed still returns true but is not inserted again.
	if (at == Heights.end() || *at != h) Heights.insert(at, h);
	return true;
}

void FloorClip3D::ForgetFakeFloors()
{
	FakeFloors.clear();
	CurrentFakeFloor = nullptr;
}

void FloorClip3D::DeleteHeights()
{
	Heights.clear();
}

void FloorClip3D::NewClip()
{
	if (CurrentFakeFloor == nullptr) return;
	const SceneBspPass &pass = *Thread->BspPass;
	const int width = std::clamp(ViewWindowWidth, 0, int(MaxViewWidth));
	ClipEntry entry;
	entry.Bottom = std::make_unique<int16_t[]>(size_t(std::max(width, 1)));
	entry.Top = std::make_unique<int16_t[]>(size_t(std::max(width, 1)));
	std::copy(pass.OpenBottom, pass.OpenBottom + width, entry.Bottom.get());
	std::copy(pass.OpenTop, pass.OpenTop + width, entry.Top.get());
	entry.Owner = CurrentFakeFloor;
	CurrentFakeFloor->BottomRows = entry.Bottom.get();
	CurrentFakeFloor->TopRows = entry.Top.get();
	// Moving the entry, or growing the vector, leaves the heap arrays in place, so the record's
	// row pointers stay valid.
	Clips.push_back(std::move(entry));
}

void FloorClip3D::ResetClip()
{
	for (ClipEntry &entry : Clips)
	{
		entry.Owner->BottomRows = nullptr;
		entry.Owner->TopRows = nullptr;
	}
	Clips.clear();
}

void FloorClip3D::BeginSkyboxLevel()
{
	SkyboxStack.push_back(std::move(Heights));
	// A moved-from vector has no promised content, so it is emptied explicitly.
	Heights.clear();
	SkyboxNumber++;
}

void FloorClip3D::EndSkyboxLevel()
{
	if (!SkyboxStack.empty())
	{
		Heights = std::move(SkyboxStack.back());
		SkyboxStack.pop_back();
	}
	else
		Heights.clear();
	SkyboxNumber--;
}

void FloorClip3D::Cleanup()
{
	FakeFloors.clear();
	CurrentFakeFloor = nullptr;
	HeightsPresent = false;
	while (SkyboxNumber != 0)
	{
		DeleteHeights();
		EndSkyboxLevel();
	}
	// This writes through each entry's Owner, so the records' frame memory must still be live
	// although the map is already empty.
	ResetClip();
	DeleteHeights();
}

// The 3D-floor bookkeeping of one render thread's slice: the sorted heights of the 3D-floor
// planes seen, at which the masked pass cuts the scene into slabs, and per 3D floor the rows
// of the screen that were open when its plane or sides were met, which its planes keep to.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

struct F3DFloor;
struct Secplane;
struct Sector;
namespace swrenderer
{
	class SceneThreadContext;
}

// A 3D floor's rows while its planes are drawn; the rows belong to its clip entry, addressed by
// absolute column, and are null without one.
struct FakeFloorRecord
{
	F3DFloor *Floor = nullptr;
	int16_t *BottomRows = nullptr;
	int16_t *TopRows = nullptr;
	// The walk that started its clip entry: one entry a 3D floor a walk.
	int32_t ValidStamp = -1;
};

class FloorClip3D
{
public:
	explicit FloorClip3D(swrenderer::SceneThreadContext *thread) : Thread(thread) {}

	// The current fake floor becomes the 3D floor's record, made on first use.
	void SetFakeFloor(F3DFloor *floor);
	// Registers the height of a 3D-floor plane at the view when it lies strictly between the
	// sector's floor and ceiling (taken at its centre spot); false when it does not.
	bool AddHeight(const Secplane &plane, const Sector *sector);
	void DeleteHeights();
	// Forgets the fake-floor records, so that a new view starts its clip entries afresh.
	void ForgetFakeFloors();
	// A snapshot of the open rows for the current fake floor, which its rows then point into.
	void NewClip();
	// Drops every clip entry; their records' rows become null.
	void ResetClip();
	// A sky-box or portal view keeps heights of its own.
	void BeginSkyboxLevel();
	void EndSkyboxLevel();
	// Everything reset for a new slice.
	void Cleanup();

	// Stepped by every walk (the main view's and each portal view's).
	int32_t ValidCount = 0;
	FakeFloorRecord *CurrentFakeFloor = nullptr;
	bool HeightsPresent = false;
	std::vector<double> Heights; // ascending, each once
	int32_t SkyboxNumber = 0;
	int32_t LastHeightIndex() const { return int32_t(Heights.size()) - 1; }

private:
	struct ClipEntry
	{
		std::unique_ptr<int16_t[]> Bottom, Top;
		FakeFloorRecord *Owner = nullptr;
	};

	swrenderer::SceneThreadContext *Thread;
	std::vector<std::vector<double>> SkyboxStack;
	std::vector<ClipEntry> Clips;
	std::unordered_map<const F3DFloor *, FakeFloorRecord *> FakeFloors;
};

// What the opaque pass leaves behind of every wall fragment it drew: its columns, its projection
// and the rows above and below which anything standing behind it is hidden. The masked pass
// clips sprites against these slices front to back and draws the wall content that had to wait
// for them (masked middles, 3D-floor sides, fog boundaries).
#pragma once

#include <cstdint>
#include <vector>

#include "presentation/swrenderer/solidranges.h"
#include "presentation/swrenderer/wallcoords.h"

struct Seg;
class FFrameArena;
namespace swrenderer
{
	class SceneThreadContext;
}

enum WallSliceSilhouette : uint8_t
{
	SilhouetteNone = 0,
	SilhouetteBottom = 0x1, // the bottom rows hide what lies below them
	SilhouetteTop = 0x2,    // the top rows hide what lies above them
	SilhouetteBoth = 0x3,
};

enum WallSliceFlags : uint32_t
{
	SliceBack3DSides = 0x1,  // the back sector has 3D-floor sides to draw
	SliceFront3DSides = 0x2, // the front sector has 3D-floor sides to draw
	SliceMaskedMiddle = 0x4,
	SliceFogBoundary = 0x8,
	SliceMaskedContent = 0xF,
};

// The clip rows of a slice. Every array is addressed by absolute screen column over the slice's
// [x1, x2) (stored biased by -x1); a null array is absent.
struct SliceClipInfo
{
	int16_t *TopRows = nullptr;
	int16_t *BottomRows = nullptr;
	bool Drawn = false;
	int16_t *BackupTopRows = nullptr;

	void SetTopRows(FFrameArena &arena, int x1, int x2, const int16_t *source);
	void FillTopRows(FFrameArena &arena, int x1, int x2, int16_t value);
	void SetBottomRows(FFrameArena &arena, int x1, int x2, const int16_t *source);
	void FillBottomRows(FFrameArena &arena, int x1, int x2, int16_t value);
	void SetBackupRows(FFrameArena &arena, int x1, int x2, const int16_t *source);
	// The masked content of [x1, x2) has been drawn: the top rows close the columns.
	void MarkDrawn(FFrameArena &arena, int x1, int x2, int16_t viewHeight);
	void RestoreTopRows(int x1, int x2);
};

struct WallSlice
{
	Seg *seg = nullptr;
	int16_t x1 = 0, x2 = 0; // [x1, x2)
	WallScreenCoords coords;
	WallTexMapping mapping; // of the masked middle texture (SliceMaskedMiddle)
	uint8_t silhouette = SilhouetteNone;
	int32_t portalNumber = 0;
	int32_t subsectorDepth = 0;
	SliceClipInfo clip;
	uint32_t flags = 0;
};

// Up to 100 consecutive slices of one portal view, so that sprite clipping rejects them at once.
struct WallSliceGroup
{
	int16_t x1 = 0, x2 = 0;
	float nearDepth = 0, farDepth = 0;
	const int16_t *topRows = nullptr;    // x2 - x1 entries, the first for column x1
	const int16_t *bottomRows = nullptr; // the same
	int32_t begin = 0, end = 0;          // member indices, newest first
};

class WallSliceList
{
public:
	explicit WallSliceList(swrenderer::SceneThreadContext *thread) : Thread(thread) {}

	// Once per frame slice: no slices, both start stacks at 0.
	void Clear();
	void BeginPortal();
	void EndPortal();
	void Add(WallSlice *slice) { Opaque.push_back(slice); }
	void AddTranslucent(WallSlice *slice) { Translucent.push_back(slice); }
	// The groups of the current portal view, rebuilt from its slices.
	void BuildGroups();

	// The slices of the current portal view; index 0 is the newest.
	int SliceCount() const { return int(Opaque.size()) - OpaqueStarts.back(); }
	WallSlice *Slice(int i) const { return Opaque[Opaque.size() - 1 - size_t(i)]; }
	int TranslucentCount() const { return int(Translucent.size()) - TranslucentStarts.back(); }
	WallSlice *TranslucentSlice(int i) const { return Translucent[Translucent.size() - 1 - size_t(i)]; }

	std::vector<WallSliceGroup> Groups;

private:
	swrenderer::SceneThreadContext *Thread;
	std::vector<WallSlice *> Opaque;
	std::vector<int> OpaqueStarts{0};
	std::vector<WallSlice *> Translucent;
	std::vector<int> TranslucentStarts{0};
	int16_t ScratchTop[MaxViewWidth] = {};
	int16_t ScratchBottom[MaxViewWidth] = {};
};

/*
 * Keeps pointers to the wall fragments of each portal view on two stacks and merges the opaque
 * ones into groups of up to 100. BeginPortal marks where a view starts on both stacks, and
 * EndPortal cuts them back to those marks. Neither touches Groups, so BuildGroups has to run again
 * once the current view changes. Clip rows and merged rows come from a frame arena and are not
 * freed here.
 */
#include "presentation/swrenderer/wallslices.h"

#include <algorithm>

#include "framework/statusbar/viewwindow.h"
#include "framework/utility/memarena.h"
#include "presentation/swrenderer/scenecontext.h"

namespace
{
	// A frame array for [x1, x2) addressed by absolute column.
	int16_t *ColumnArray(FFrameArena &arena, int x1, int x2)
	{
		// At least one entry is allocated, even for an empty range. The bias lets callers index by
		// screen column: for x1 = 100 and x2 = 104 the first of four entries is rows[100], and
		// only 100 to 103 are valid.
		auto *rows = static_cast<int16_t *>(arena.AllocBytes(size_t(std::max(x2 - x1, 1)) * sizeof(int16_t)));
		return rows - x1;
	}
	int16_t *CopyColumns(FFrameArena &arena, int x1, int x2, const int16_t *source)
	{
		int16_t *rows = ColumnArray(arena, x1, x2);
		std::copy(source + x1, source + x2, rows + x1);
		return rows;
	}
	int16_t *FillColumns(FFrameArena &arena, int x1, int x2, int16_t value)
	{
		int16_t *rows = ColumnArray(arena, x1, x2);
		std::fill(rows + x1, rows + x2, value);
		return rows;
	}
} // namespace

void SliceClipInfo::SetTopRows(FFrameArena &arena, int x1, int x2, const int16_t *source)
{
	TopRows = CopyColumns(arena, x1, x2, source);
}
void SliceClipInfo::FillTopRows(FFrameArena &arena, int x1, int x2, int16_t value)
{
	TopRows = FillColumns(arena, x1, x2, value);
}
void SliceClipInfo::SetBottomRows(FFrameArena &arena, int x1, int x2, const int16_t *source)
{
	BottomRows = CopyColumns(arena, x1, x2, source);
}
void SliceClipInfo::FillBottomRows(FFrameArena &arena, int x1, int x2, int16_t value)
{
	BottomRows = FillColumns(arena, x1, x2, value);
}
void SliceClipInfo::SetBackupRows(FFrameArena &arena, int x1, int x2, const int16_t *source)
{
	BackupTopRows = CopyColumns(arena, x1, x2, source);
}
void SliceClipInfo::MarkDrawn(FFrameArena &arena, int x1, int x2, int16_t viewHeight)
{
	Drawn = true;
	// A top row equal to the view height closes the whole column. Existing rows are overwritten in
	// place, so only a copy made earlier with SetBackupRows can bring them back.
	if (TopRows == nullptr)
		TopRows = FillColumns(arena, x1, x2, viewHeight);
	else
		std::fill(TopRows + x1, TopRows + x2, viewHeight);
}
void SliceClipInfo::RestoreTopRows(int x1, int x2)
{
	if (!Drawn) return;
	Drawn = false;
	if (BackupTopRows != nullptr && TopRows != nullptr)
		std::copy(BackupTopRows + x1, BackupTopRows + x2, TopRows + x1);
}

void WallSliceList::Clear()
{
	Opaque.clear();
	Translucent.clear();
	OpaqueStarts.assign(1, 0);
	TranslucentStarts.assign(1, 0);
	Groups.clear();
}

void WallSliceList::BeginPortal()
{
	OpaqueStarts.push_back(int(Opaque.size()));
	TranslucentStarts.push_back(int(Translucent.size()));
}

void WallSliceList::EndPortal()
{
	if (OpaqueStarts.size() > 1)
	{
		// With seven slices stored, BeginPortal pushes 7; three more give a SliceCount of 3, and
		// this resize returns to seven. The first mark is never popped, because the count methods
		// read back().
		Opaque.resize(size_t(OpaqueStarts.back()));
		OpaqueStarts.pop_back();
	}
	if (TranslucentStarts.size() > 1)
	{
		Translucent.resize(size_t(TranslucentStarts.back()));
		TranslucentStarts.pop_back();
	}
}

void WallSliceList::BuildGroups()
{
	Groups.clear();
	const int count = SliceCount();
	const int16_t viewheight = int16_t(ViewWindowHeight);
	for (int start = 0; start < count; start += 100)
	{
		const int end = std::min(start + 100, count);
		const WallSlice *first = Slice(start);
		int x1 = first->x1, x2 = first->x2;
		float nearDepth = std::min(first->coords.depth1, first->coords.depth2);
		float farDepth = std::max(first->coords.depth1, first->coords.depth2);
		for (int i = start + 1; i < end; i++)
		{
			const WallSlice *s = Slice(i);
			x1 = std::min<int>(x1, s->x1);
			x2 = std::max<int>(x2, s->x2);
			nearDepth = std::min({nearDepth, s->coords.depth1, s->coords.depth2});
			farDepth = std::max({farDepth, s->coords.depth1, s->coords.depth2});
		}
		// Columns that no member narrows stay open from 0 to the view height.
		std::fill(ScratchTop + x1, ScratchTop + x2, int16_t(0));
		std::fill(ScratchBottom + x1, ScratchBottom + x2, viewheight);
		for (int i = start; i < end; i++)
		{
			const WallSlice *s = Slice(i);
			if ((s->silhouette & SilhouetteBottom) && s->clip.BottomRows != nullptr)
				for (int x = s->x1; x < s->x2; x++)
					ScratchBottom[x] = std::min(ScratchBottom[x], s->clip.BottomRows[x]);
			if ((s->silhouette & SilhouetteTop) && s->clip.TopRows != nullptr)
				for (int x = s->x1; x < s->x2; x++)
					ScratchTop[x] = std::max(ScratchTop[x], s->clip.TopRows[x]);
		}
		FFrameArena &arena = Thread->FrameMemory;
		auto *top = static_cast<int16_t *>(arena.AllocBytes(size_t(x2 - x1) * sizeof(int16_t)));
		auto *bottom = static_cast<int16_t *>(arena.AllocBytes(size_t(x2 - x1) * sizeof(int16_t)));
		// Unlike a slice's own rows, these copies are not biased: top[0] belongs to column x1. A
		// later MarkDrawn on a member does not reach them.
		std::copy(ScratchTop + x1, ScratchTop + x2, top);
		std::copy(ScratchBottom + x1, ScratchBottom + x2, bottom);
		Groups.push_back({int16_t(x1), int16_t(x2), nearDepth, farDepth, top, bottom, start, end});
	}
}

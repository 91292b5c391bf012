/*
 * Keeps a sorted list of occluded column ranges, closed off by the two sentinels Reset writes, and
 * cuts a new wall range against it. ClipRange passes the open gaps to the renderer and, for a
 * solid range, closes them in the list; the two queries read the list without changing it. Reset
 * must run first, because the searches rely on the sentinels to stop.
 */
#include "presentation/swrenderer/solidranges.h"

#include <cstring>

void SolidRangeList::Reset(int left, int right)
{
	Ranges[0] = {-32767, int16_t(left)};
	Ranges[1] = {int16_t(right), 32767};
	End = 2;
}

bool SolidRangeList::ClipRange(int x1, int x2, bool solid, VisibleSegmentRenderer *renderer)
{
	// The first and last ranges reach past every column, so both searches stop inside the list.
	int start = 0;
	// The strict test also stops at a range that ends exactly at x1, so touching ranges grow into
	// one.
	while (Ranges[start].right < x1)
		start++;

	bool result = false;
	if (x1 < Ranges[start].left)
	{
		result = true;
		if (x2 <= Ranges[start].left)
		{
			if (renderer->RenderRange(x1, x2) && solid)
			{
				if (x2 == Ranges[start].left)
					Ranges[start].left = int16_t(x1);
				else
				{
					memmove(&Ranges[start + 1], &Ranges[start], size_t(End - start) * sizeof(ColumnRange));
					Ranges[start] = {int16_t(x1), int16_t(x2)};
					End++;
				}
			}
			return true;
		}
		if (renderer->RenderRange(x1, Ranges[start].left) && solid) Ranges[start].left = int16_t(x1);
	}
	if (x2 <= Ranges[start].right) return result;

	int next = start;
	bool drawn = false;
	bool reachedRange = false;
	while (x2 >= Ranges[next + 1].left)
	{
		drawn = renderer->RenderRange(Ranges[next].right, Ranges[next + 1].left);
		next++;
		if (x2 <= Ranges[next].right)
		{
			x2 = Ranges[next].right;
			reachedRange = true;
			break;
		}
	}
	if (!reachedRange) drawn = renderer->RenderRange(Ranges[next].right, x2);

	if (!drawn || !solid) return true;
	Ranges[start].right = int16_t(x2);
	if (next != start)
	{
		// Ranges start + 1 to next are now swallowed by start, so the tail moves down over them.
		memmove(&Ranges[start + 1], &Ranges[next + 1], size_t(End - next - 1) * sizeof(ColumnRange));
		End -= next - start;
	}
	return true;
}

bool SolidRangeList::IsExposed(int x1, int x2) const
{
	int i = 0;
	while (Ranges[i].right < x1)
		i++;
	return Ranges[i].left > x1 || x2 > Ranges[i].right;
}

bool SolidRangeList::IsRangeOpen(int x1, int x2) const
{
	if (x2 <= x1) return false;
	int i = 0;
	while (Ranges[i].right < x2)
		i++;
	return x1 < Ranges[i].left;
}

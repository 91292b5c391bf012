// Places 0..n-1 that are taken into use one at a time, and the first place at or after a given
// one that is still unused, found in about constant time: the miniseg repair and the section
// grouping walk what is left of a sorted list this way instead of rescanning it.
#pragma once

#include "framework/utility/dynarray.h"

class FUnusedPlaces
{
public:
	void Reset(unsigned count)
	{
		Next.Resize(count + 1);
		for (unsigned i = 0; i <= count; i++)
			Next[i] = i;
	}

	// The count given to Reset when every place from `place` on is used.
	unsigned FirstFrom(unsigned place)
	{
		unsigned root = place;
		while (Next[root] != root)
			root = Next[root];
		while (Next[place] != root)
		{
			const unsigned up = Next[place];
			Next[place] = root;
			place = up;
		}
		return root;
	}

	void Use(unsigned place)
	{
		if (Next[place] == place) Next[place] = place + 1;
	}

private:
	// Each place's link toward the next unused one; an unused place links to itself.
	TDynArray<unsigned> Next;
};

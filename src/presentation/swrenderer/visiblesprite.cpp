// The thread's sprite list: portal views and the stable depth sort.
#include "presentation/swrenderer/visiblesprite.h"

#include <algorithm>

namespace swrenderer
{
	void SceneSpriteList::Clear()
	{
		Sprites.clear();
		PortalStarts.clear();
		Sorted.clear();
		SeenSectorSet.clear();
		SeenThingSet.clear();
		SavedSeen.clear();
	}

	void SceneSpriteList::BeginPortal()
	{
		PortalStarts.push_back(Sprites.size());
		SavedSeen.push_back({std::move(SeenSectorSet), std::move(SeenThingSet)});
		SeenSectorSet.clear();
		SeenThingSet.clear();
	}

	void SceneSpriteList::EndPortal()
	{
		if (PortalStarts.empty()) return;
		Sprites.resize(std::min(PortalStarts.back(), Sprites.size()));
		PortalStarts.pop_back();
		if (SavedSeen.empty()) return;
		SeenSectorSet = std::move(SavedSeen.back().Sectors);
		SeenThingSet = std::move(SavedSeen.back().Things);
		SavedSeen.pop_back();
	}

	void SceneSpriteList::Sort(bool compatSpriteSort)
	{
		const size_t first = PortalStarts.empty() ? 0 : std::min(PortalStarts.back(), Sprites.size());
		const size_t n = Sprites.size() - first;
		Sorted.resize(n);
		if (n == 0) return;
		for (size_t i = 0; i < n; i++)
			Sorted[i] = compatSpriteSort ? Sprites[Sprites.size() - 1 - i] : Sprites[first + i];
		// The pass draws from the end: the farthest first and, of equal depths, the later one.
		std::stable_sort(Sorted.begin(), Sorted.end(),
		                 [](const VisibleSprite *a, const VisibleSprite *b)
		                 { return a->InvDepth > b->InvDepth; });
	}
} // namespace swrenderer

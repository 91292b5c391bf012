// The special-spot lists and their script natives (spotstate.h). Scripts pass any class, count
// and distance: a class without a list, a list of destroyed spots or a distance that is no
// number finds nothing.
#include "simulation/scriptbindings/spotstate.h"

#include <cmath>

#include "framework/scriptruntime/objects/collector.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "simulation/records/levellocals.h"
#include "framework/utility/random.h"
#include "framework/scriptruntime/vm/nativebinder.h"

IMPLEMENT_CLASS(DSpotState, false, false)

namespace
{
	FNamedRNG pr_spotpick("SpecialSpot");

	// Destroyed spots leave the list, with the turn index kept on the spot it stood on.
	void DropDestroyed(FSpotList &list)
	{
		for (unsigned i = list.Spots.Size(); i-- > 0;)
		{
			AActor *spot = list.Spots[i];
			if (spot != nullptr && !spot->IsDestroyed()) continue;
			list.Spots.Delete(i);
			if (list.Index > i) list.Index--;
		}
		if (list.Index >= list.Spots.Size()) list.Index = 0;
	}
} // namespace

size_t DSpotState::PropagateMark()
{
	for (FSpotList &list : SpotLists)
		for (AActor *&spot : list.Spots)
			GC::Mark(spot);
	return Super::PropagateMark();
}

void DSpotState::OnDestroy()
{
	SpotLists.Clear();
	Super::OnDestroy();
}

void DSpotState::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	if (arc.isWriting() && SpotLists.Size() == 0) return;
	if (!arc.BeginArray("spots"))
	{
		if (arc.isReading()) SpotLists.Clear();
		return;
	}
	if (arc.isReading()) SpotLists.Resize(arc.ArraySize());
	for (FSpotList &list : SpotLists)
	{
		if (!arc.BeginObject(nullptr)) continue;
		arc("type", list.Type);
		if ((arc.isReading() || list.Spots.Size() != 0) && arc.BeginArray("spots"))
		{
			if (arc.isReading()) list.Spots.Resize(arc.ArraySize());
			for (AActor *&spot : list.Spots)
				arc(nullptr, spot);
			arc.EndArray();
		}
		else if (arc.isReading())
			list.Spots.Clear();
		arc("index", list.Index)("skipcount", list.SkipCount)("numcalls", list.NumCalls);
		arc.EndObject();
	}
	arc.EndArray();
	if (!arc.isReading()) return;
	// A file's lists are outside input: a list of no class, a spot that did not come back and a
	// turn index past the end are what the picks never expect.
	unsigned kept = 0;
	for (unsigned i = 0; i < SpotLists.Size(); i++)
	{
		if (SpotLists[i].Type == nullptr) continue;
		if (kept != i) SpotLists[kept] = std::move(SpotLists[i]);
		kept++;
	}
	SpotLists.Resize(kept);
	for (FSpotList &list : SpotLists)
		DropDestroyed(list);
}

FSpotList *DSpotState::FindSpotList(PClassInfo *type)
{
	if (type == nullptr) return nullptr;
	for (FSpotList &list : SpotLists)
		if (list.Type == type) return &list;
	SpotLists.Push(FSpotList());
	SpotLists.Last().Type = type;
	return &SpotLists.Last();
}

void DSpotState::AddSpot(AActor *spot)
{
	PClassInfo *type = spot->GetClass();
	FSpotList *list = FindSpotList(type);
	if (list == nullptr) return;
	for (AActor *present : list->Spots)
		if (present == spot) return;
	list->Spots.Push(spot);
}

void DSpotState::RemoveSpot(AActor *spot)
{
	FSpotList *list = FindSpotList(spot->GetClass());
	if (list == nullptr) return;
	for (unsigned i = 0; i < list->Spots.Size(); i++)
	{
		if (list->Spots[i] != spot) continue;
		list->Spots.Delete(i);
		if (list->Index > i) list->Index--;
		if (list->Index >= list->Spots.Size()) list->Index = 0;
		return;
	}
}

AActor *DSpotState::GetNextInList(PClassInfo *type, int skipcount)
{
	FSpotList *list = FindSpotList(type);
	if (list == nullptr) return nullptr;
	DropDestroyed(*list);
	if (list->Spots.Size() == 0) return nullptr;
	if (skipcount >= 0 && uint32_t(skipcount) >= list->SkipCount + 1)
	{
		list->SkipCount++;
		return nullptr;
	}
	list->SkipCount = 0;
	AActor *spot = list->Spots[list->Index];
	list->NumCalls++;
	if (++list->Index >= list->Spots.Size()) list->Index = 0;
	return spot;
}

AActor *DSpotState::GetSpotWithMinMaxDistance(PClassInfo *type, double x, double y, double mindist,
                                              double maxdist)
{
	FSpotList *list = FindSpotList(type);
	if (list == nullptr) return nullptr;
	DropDestroyed(*list);
	const unsigned count = list->Spots.Size();
	if (count == 0) return nullptr;
	const unsigned start = (pr_spotpick.GenRand32() & 255) % count;
	for (unsigned n = 0; n < count; n++)
	{
		AActor *spot = list->Spots[(start + n) % count];
		const double dx = spot->pos.X - x, dy = spot->pos.Y - y;
		const double d = std::sqrt(dx * dx + dy * dy);
		if (mindist <= d && (maxdist == 0 || d <= maxdist))
		{
			list->NumCalls++;
			return spot;
		}
	}
	return nullptr;
}

// The flag is passed on but not read: a random spot comes only while no pick of the class has
// handed one out.
AActor *DSpotState::GetRandomSpot(PClassInfo *type, bool onlyonce)
{
	FSpotList *list = FindSpotList(type);
	if (list == nullptr) return nullptr;
	DropDestroyed(*list);
	const unsigned count = list->Spots.Size();
	// Asked for once only, a list answers until anything was picked from it; otherwise always.
	if (count == 0 || (onlyonce && list->NumCalls != 0)) return nullptr;
	list->NumCalls++;
	return list->Spots[(pr_spotpick.GenRand32() & 255) % count];
}

DSpotState *GetSpotState(FLevelLocals *level, bool create)
{
	// The level holds its spot state pinned: any level, primary or not, keeps it from the
	// collector until it is dropped here, destroyed by a script or outlived by its level.
	auto *state = static_cast<DSpotState *>(level->SpotState);
	if (state != nullptr && (state->IsDestroyed() || state->LevelStamp != LevelsFreed))
	{
		GC::UnpinObject(state);
		state = nullptr;
		level->SpotState = nullptr;
	}
	if (state == nullptr && create)
	{
		state = static_cast<DSpotState *>(RUNTIME_CLASS(DSpotState)->CreateNew());
		state->LevelStamp = LevelsFreed;
		GC::PinObject(state);
		level->SpotState = state;
	}
	if (state != nullptr) GC::WriteBarrier(state);
	return state;
}

namespace
{
	DSpotState *Level_GetSpotState(FLevelLocals *self, bool create)
	{
		return GetSpotState(self, create);
	}
	void SpotState_AddSpot(DSpotState *self, TNotNull<AActor, "spot"> spot)
	{
		if (!spot->IsDestroyed()) self->AddSpot(spot);
	}
	void SpotState_RemoveSpot(DSpotState *self, TNotNull<AActor, "spot"> spot)
	{
		self->RemoveSpot(spot);
	}
	AActor *SpotState_GetNextInList(DSpotState *self, PClassInfo *type, int skipcount)
	{
		return self->GetNextInList(type, skipcount);
	}
	AActor *SpotState_GetSpotWithMinMaxDistance(DSpotState *self, PClassInfo *type, double x, double y,
	                                            double mindist, double maxdist)
	{
		return self->GetSpotWithMinMaxDistance(type, x, y, mindist, maxdist);
	}
	AActor *SpotState_GetRandomSpot(DSpotState *self, PClassInfo *type, bool onlyonce)
	{
		return self->GetRandomSpot(type, onlyonce);
	}
} // namespace

DEFINE_NATIVE_METHOD(FLevelLocals, GetSpotState, Level_GetSpotState);
DEFINE_NATIVE_METHOD(DSpotState, AddSpot, SpotState_AddSpot);
DEFINE_NATIVE_METHOD(DSpotState, RemoveSpot, SpotState_RemoveSpot);
DEFINE_NATIVE_METHOD(DSpotState, GetNextInList, SpotState_GetNextInList);
DEFINE_NATIVE_METHOD(DSpotState, GetSpotWithMinMaxDistance, SpotState_GetSpotWithMinMaxDistance);
DEFINE_NATIVE_METHOD(DSpotState, GetRandomSpot, SpotState_GetRandomSpot);

/*
 * Keeps the level's interpolations in a doubly linked list and passes the tic and frame calls
 * along it. DoInterpolations and RestoreInterpolations work as a pair around a drawn frame, with
 * InPlace telling the second whether the first blended anything. The lists are themselves chained
 * from AllLists, so marking each Head lets the collector reach the nodes through their Next
 * pointers. Walks go through Live, which drops links to destroyed nodes.
 */
#include "simulation/records/interpolation.h"

#include "framework/scriptruntime/objects/collector.h"
#include "framework/utility/engineerrors.h"
#include "simulation/records/levellocals.h"
#include "framework/scriptruntime/objects/serializer.h"

IMPLEMENT_CLASS(DInterpolation, false, true)
IMPLEMENT_POINTERS_START(DInterpolation)
IMPLEMENT_POINTER(Next)
IMPLEMENT_POINTER(Prev)
IMPLEMENT_POINTERS_END

namespace
{
	FInterpolationList *AllLists = nullptr;
} // namespace

void MarkAllInterpolationLists()
{
	for (FInterpolationList *list = AllLists; list != nullptr; list = list->NextList)
		GC::Mark(list->Head);
}

FInterpolationList::FInterpolationList()
{
	NextList = AllLists;
	AllLists = this;
}

FInterpolationList::~FInterpolationList()
{
	// Walking the address of each link lets the first list and a later one be taken out by the
	// same assignment.
	for (FInterpolationList **link = &AllLists; *link != nullptr; link = &(*link)->NextList)
		if (*link == this)
		{
			*link = NextList;
			break;
		}
}

int DInterpolation::AddRef()
{
	return ++refcount;
}

int DInterpolation::DelRef(bool force)
{
	if (refcount > 0) refcount--;
	// With refcount 1, a forced release reaches 0 and destroys the object; an unforced one leaves
	// it listed at 0. A forced call on a count already at 0 destroys it too.
	if (force && refcount == 0)
	{
		UnlinkFromMap();
		Destroy();
	}
	return refcount;
}

void DInterpolation::UnlinkFromMap()
{
	if (Prev != nullptr)
	{
		Prev->Next = Next;
		GC::WriteBarrier(Prev, Next);
	}
	else if (Level != nullptr && Level->interpolator.Head == this)
	{
		// Without a Prev, only the node that really is Head may move it; an unlisted node leaves
		// the list alone.
		Level->interpolator.Head = Next;
		GC::WriteBarrier(Next);
	}
	if (Next != nullptr)
	{
		Next->Prev = Prev;
		GC::WriteBarrier(Next, Prev);
	}
	Next = Prev = nullptr;
	refcount = 0;
}

void DInterpolation::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	arc("refcount", refcount)("next", Next)("prev", Prev);
	arc.SerializeLevel("level", Level);
}

DInterpolation *FInterpolationList::Live(DInterpolation *&link)
{
	// The link is taken by reference, so the cut is stored in Head or Next itself.
	if (link != nullptr && link->IsDestroyed()) link = nullptr;
	return link;
}

void FInterpolationList::Add(DInterpolation *interpolation)
{
	interpolation->Prev = nullptr;
	// Live may null Head here, so the test below sees the cut value.
	interpolation->Next = Live(Head);
	if (Head != nullptr)
	{
		Head->Prev = interpolation;
		GC::WriteBarrier(Head, interpolation);
	}
	GC::WriteBarrier(interpolation, Head);
	Head = interpolation;
	GC::WriteBarrier(interpolation);
}

void FInterpolationList::UpdateInterpolations()
{
	for (DInterpolation *p = Live(Head); p != nullptr; p = Live(p->Next))
		p->UpdateInterpolation();
}

void FInterpolationList::DoInterpolations(double smoothratio)
{
	if (smoothratio >= 1)
	{
		InPlace = false;
		return;
	}
	InPlace = true;
	// An interpolation at rest removes itself here, so its successor is read first.
	for (DInterpolation *p = Live(Head); p != nullptr;)
	{
		DInterpolation *next = Live(p->Next);
		p->Interpolate(smoothratio);
		p = next;
	}
}

void FInterpolationList::RestoreInterpolations()
{
	if (!InPlace) return;
	InPlace = false;
	for (DInterpolation *p = Live(Head); p != nullptr; p = Live(p->Next))
		p->Restore();
}

void FInterpolationList::ClearInterpolations()
{
	DInterpolation *p = Live(Head);
	// Head and the node's links are cleared first, so UnlinkFromMap finds no neighbours to patch
	// while the walk goes on from the saved successor.
	Head = nullptr;
	while (p != nullptr)
	{
		DInterpolation *next = Live(p->Next);
		p->Next = p->Prev = nullptr;
		p->UnlinkFromMap();
		p->Destroy();
		p = next;
	}
	InPlace = false;
}

int FInterpolationList::CountInterpolations()
{
	int count = 0;
	for (DInterpolation *p = Live(Head); p != nullptr; p = Live(p->Next))
		count++;
	return count;
}

void FInterpolationList::SerializeInterpolationList(FSerializer &arc, const char *key)
{
	// The old nodes must go before Head is overwritten by the loaded one.
	if (arc.isReading()) ClearInterpolations();
	if (arc.BeginObject(key))
	{
		arc("head", Head);
		arc.EndObject();
	}
	if (!arc.isReading()) return;
	if (!SavedListEnds(Head, [](DInterpolation *p) { return p->Next; }))
	{
		// Nothing may walk the loop on the way out of the refused load.
		Head = nullptr;
		ThrowRecoverableError("The savegame's interpolation list loops back on itself");
	}
	// The backward links are the forward ones seen from the other side: a saved one that
	// disagrees would unlink some other list's node.
	DInterpolation *prev = nullptr;
	for (DInterpolation *p = Head; p != nullptr; p = p->Next)
	{
		p->Prev = prev;
		prev = p;
	}
}

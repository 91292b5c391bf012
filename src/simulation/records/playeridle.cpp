// A player body's idle state: the pawn's script PlayIdle, which teleports and conversations
// call to stop a body's walking frames. Here beside the record so that the world's teleports
// reach it too.
#include "simulation/records/actor.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/vm/vm.h"

void AActor::CallPlayIdle()
{
	static const FName namePawn("PlayerPawn");
	static int index = -1;
	static unsigned generation = ~0u;
	PClassInfo *pawn = PClassInfo::FindClass(namePawn);
	if (pawn == nullptr || !GetClass()->IsDescendantOf(pawn)) return;
	if (generation != PClassInfo::VirtualsGeneration)
	{
		index = GetVirtualIndex(pawn, "PlayIdle");
		generation = PClassInfo::VirtualsGeneration;
	}
	PClassInfo *cls = GetClass();
	if (index < 0 || unsigned(index) >= cls->Virtuals.Size() || cls->Virtuals[unsigned(index)] == nullptr)
		return;
	VMValue params[1] = {VMValue(static_cast<const void *>(this))};
	VMCall(cls->Virtuals[unsigned(index)], params, 1, nullptr, 0);
}

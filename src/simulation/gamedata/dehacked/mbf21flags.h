// The MBF21 flag operations on live actors, in DeHackEd's bit numbering: the first mask holds the
// 32 classic thing bits, the second the MBF21 thing bits. Each bit keeps the engine's own flags,
// fields, world links and level counters consistent. The code pointers' natives call these.
#pragma once

class AActor;

// Applies the set (or clear) operation of every bit given; bits without an operation are
// ignored. A null actor is refused by the callers (the VM's null-self abort).
void MBF21_AddFlags(AActor *actor, int flags, int flags2);
void MBF21_RemoveFlags(AActor *actor, int flags, int flags2);
// Whether every given bit tests true (no bits: true); MBF21_JumpIfFlagsSet jumps when it is.
bool MBF21_CheckFlags(AActor *actor, int flags, int flags2);

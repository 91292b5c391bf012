// Morphing (morphing.cpp): the level scripts' and resurrection's way into the script Morph and
// Unmorph of an actor; the swap itself is AActor::MorphInto.
#pragma once

class AActor;
class PClassInfo;

// The target's script Morph with these arguments; false when its class has none.
bool CallMorph(AActor *activator, AActor *target, PClassInfo *playerClass, PClassInfo *monsterClass,
               int duration, int style, PClassInfo *morphFlash, PClassInfo *unmorphFlash);
// The target's script Unmorph; false when its class has none.
bool CallUnmorph(AActor *activator, AActor *target, int flags, bool force);
// The script function ObtainInventory of Actor: `receiver` takes over what `from` carries (a
// new form, a player's new body at a second start). Nothing happens while no script has it.
void CallObtainInventory(AActor *receiver, AActor *from);

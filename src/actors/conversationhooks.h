// Talking to what a player faces: the use code finds the speaker here and hands it to the
// conversation runtime of the game library through StartConversationHook.
#pragma once

#include "conversationspecial.h"

class AActor;

// The speaker straight ahead or 5.625 degrees to a side; true when a conversation started.
bool P_TalkToFacing(AActor *talker);
// type 0 enters "Greetings", 1 "Yes", 2 "No"; false when the class has no such state.
bool P_SetConversationState(AActor *actor, int type);

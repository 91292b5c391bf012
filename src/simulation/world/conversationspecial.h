// The way from the world and the use code to the conversation runtime of the game library,
// which installs its P_StartConversation here; null until then, and nobody talks.
#pragma once

class AActor;

using StartConversationFunc = void (*)(AActor *npc, AActor *pc, bool facetalker, bool saveangle);
extern StartConversationFunc StartConversationHook;

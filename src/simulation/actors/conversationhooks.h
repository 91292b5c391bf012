// Talking to what a player faces: the use code finds the speaker here and hands it to the
// conversation runtime of the game library through StartConversationHook.
#pragma once

#include "simulation/world/conversationspecial.h"

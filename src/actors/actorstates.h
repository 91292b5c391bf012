// The actor state machine's helpers beside AActor::SetState (actorstates.cpp).
#pragma once

#include <cstdint>

struct FState;

// A chain of zero-tic states longer than this within one SetState is a loop of the definitions:
// the actor stops there for one tic instead of hanging the game.
constexpr int MAX_ZERO_TIC_CHAIN = 10000;

// Whether `state` follows `base` through NextState links that each lead to the next state of
// the array; false for a null base.
bool InStateSequence(const FState *state, const FState *base);

// The actor state machine's helpers beside AActor::SetState (actorstates.cpp).
#pragma once

#include <cstdint>

struct FState;

// A chain of zero-tic states longer than this within one SetState is a loop of the definitions:
// the actor (or layer) stops in the state it reached and stays there, instead of hanging the
// game or walking the loop again on every tic.
constexpr int MAX_ZERO_TIC_CHAIN = 10000;

// Whether the loop of zero-tic states that `stop` was reached in has not been reported yet; a
// loop is reported once however many actors and tics run into it.
bool FirstReportOfZeroTicLoop(const FState *stop);

// Whether `state` follows `base` through NextState links that each lead to the next state of
// the array; false for a null base.
bool InStateSequence(const FState *state, const FState *base);

// The tic runner's prediction: the console player is played ahead with the tic counters and the
// local command ring of this node.
#pragma once

// One prediction pass of the console player as the tic runner makes it.
void G_PredictConsolePlayer();

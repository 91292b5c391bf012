// The one check behind every cheat: the cheat commands, the cheat flag of CVars and the typed
// cheat codes all ask it, the shared layers through the game session service.
#pragma once

// True when a cheat must be refused; with `printMessage` the reason is printed. The refusal for
// a network game applies only with `singlePlayerOnly`.
bool C_CheatsBlocked(bool printMessage, bool singlePlayerOnly);
// The part of the check that every node of a game answers alike: the skill, the network or
// deathmatch game and sv_cheats, without the player's own cl_blockcheats. What runs on every
// node in the same tic asks this one, so that a local setting cannot part the nodes' games.
bool C_CheatsRefusedByTheRules();
// The gate a cheat's net command passes on every node before it runs: the rules only, the reason
// printed on the node of the player who asked (`mine`). That player's cl_blockcheats refused it
// before it was sent.
bool C_CheatRefusedWhereItRuns(bool mine);

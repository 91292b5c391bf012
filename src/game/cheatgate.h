// The one check behind every cheat: the cheat commands, the cheat flag of CVars and the typed
// cheat codes all ask it, the shared layers through the game session service.
#pragma once

// True when a cheat must be refused; with `printMessage` the reason is printed. The refusal for
// a network game applies only with `singlePlayerOnly`.
bool C_CheatsBlocked(bool printMessage, bool singlePlayerOnly);

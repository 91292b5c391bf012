// Where the play simulation hands work to the bots, which live with the game above it: the
// observation of items, missiles and monsters from the actor tic, and the death of a player.
// Null until the game installs them.
#pragma once

class AActor;
class FNamedRNG;

// Called for every ticking actor with SPECIAL or MISSILE, or ISMONSTER.
extern void (*BotObserveActorHook)(AActor *actor);
// Called when a player's body dies; `rng` is the source of the bot's respawn delay.
extern void (*BotPlayerDiedHook)(AActor *body, FNamedRNG &rng);
// The voice announcer: true when it printed the obituary of a player killed by a player or the
// world itself; the spree-end and multi-kill clips leave the ordinary messages to the caller.
extern bool (*BotAnnounceObituaryHook)(AActor *killer, AActor *victim, bool telefrag);
extern bool (*BotAnnounceSpreeEndedHook)(AActor *victim);
extern bool (*BotAnnounceKillComboHook)(AActor *killer);

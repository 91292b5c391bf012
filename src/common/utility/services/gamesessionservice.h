// FGameSessionService: what the earlier libraries (the platform layer, the configuration file,
// the game definitions) need of the game session: which game runs, whether it is a network game,
// who plays, the user's configuration file, the start-up's quiet mode and the cache folder. The game installs
// its implementation at start-up; until then FNullGameSessionService answers as a local game of no known type
// played by player 0.
#pragma once

#include "fstring.h"
#include "serviceslot.h"

class FConfigFile;

class FGameSessionService
{
public:
	virtual ~FGameSessionService() = default;

	// The GAMEINFO game type (1 Doom, 2 Heretic, 4 Hexen, 8 Strife); 0 when no game is chosen.
	virtual int GameType() = 0;
	// The chosen game's configuration name; null or empty when no game is chosen.
	virtual const char *GameConfigName() = 0;
	virtual bool NetGame() = 0;
	// The player this node plays.
	virtual int ConsolePlayer() = 0;
	// Whether the player number (0 to 7) takes part in the game.
	virtual bool PlayerInGame(int player) = 0;
	// The user's configuration file, null when none is loaded, and the path it is saved to.
	virtual FConfigFile *GameConfig() = 0;
	virtual FString GameConfigPath() = 0;
	// True while the game start-up keeps its messages quiet.
	virtual bool StartupMessagesSuppressed() = 0;
	// The per-user cache folder (made first with `create`); empty when there is none.
	virtual FString CachePath(bool create) = 0;
};

class FNullGameSessionService : public FGameSessionService
{
public:
	int GameType() override { return 0; }
	const char *GameConfigName() override { return nullptr; }
	bool NetGame() override { return false; }
	int ConsolePlayer() override { return 0; }
	bool PlayerInGame(int player) override { return player == 0; }
	FConfigFile *GameConfig() override { return nullptr; }
	FString GameConfigPath() override { return FString(); }
	bool StartupMessagesSuppressed() override { return false; }
	FString CachePath(bool) override { return FString(); }
};

inline constinit FNullGameSessionService NullGameSessionService;
inline constinit TServiceSlot<FGameSessionService> GameSessionService{NullGameSessionService};

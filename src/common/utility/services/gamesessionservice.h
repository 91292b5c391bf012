// FGameSessionService: what the earlier libraries (the platform layer, the configuration file)
// need of the game session: which game runs, whether it is a network game and the start-up's
// quiet mode. The game installs its implementation at start-up; until then
// FNullGameSessionService answers as a local game of no known type.
#pragma once

#include "serviceslot.h"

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
	// True while the game start-up keeps its messages quiet.
	virtual bool StartupMessagesSuppressed() = 0;
};

class FNullGameSessionService : public FGameSessionService
{
public:
	int GameType() override { return 0; }
	const char *GameConfigName() override { return nullptr; }
	bool NetGame() override { return false; }
	int ConsolePlayer() override { return 0; }
	bool StartupMessagesSuppressed() override { return false; }
};

inline constinit FNullGameSessionService NullGameSessionService;
inline constinit TServiceSlot<FGameSessionService> GameSessionService{NullGameSessionService};

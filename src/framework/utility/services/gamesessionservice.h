// FGameSessionService: what the earlier libraries (the string table, the console, the platform
// layer, the configuration file, the game definitions) need of the game session: which game runs
// and whether a filter names it, whether it is a network game, who plays, the user's configuration
// file, the start-up's quiet mode, the cache folder, the cheat gate, the refresh after a language
// change and the game's part of a crash report. The game installs its implementation at start-up;
// until then FNullGameSessionService answers as a local game of no known type played by player 0.
#pragma once

#include <cstddef>

#include "framework/utility/fstring.h"
#include "framework/utility/services/serviceslot.h"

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

	// True when the name is that of the running game ("ifgame" conditions and the filter column
	// of LANGUAGE lumps).
	virtual bool CheckGame(const char *gamename) = 0;
	// Called by the "language" CVar after the string table and the fonts were switched, with the
	// new value; the game refreshes the texts it caches.
	virtual void LanguageChanged(const char *language) = 0;
	// The cheat gate: true when cheats are refused (printing its own message when printmsg).
	virtual bool CheckCheatmode(bool printmsg, bool singleplayeronly) = 0;
	// Writes the game's crash report text into buffer (at most size - 2 characters, always
	// terminated), each line begun with `prefix`. Runs inside a signal handler.
	virtual void WriteCrashInfo(char *buffer, size_t size, const char *prefix) = 0;
	// The tic runner's average delays of this node and of the arbitrator in milliseconds, and
	// how bad they are (0 to 3).
	virtual int GetLatency(int *localdelay, int *arbitratordelay) = 0;
	// The mean of the delay samples the tic runner keeps for that player's node, in milliseconds
	// (sampled tics times the tic duplication times 28); 0 for a player without a node.
	virtual int PlayerDelay(int player) = 0;
	// The player's colour, skin or team changed outside the user-info path: the game builds the
	// player's colour translations again.
	virtual void RebuildPlayerTranslation(int player) = 0;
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
	// Without a game no filter names it, so conditional texts are skipped.
	bool CheckGame(const char *) override { return false; }
	void LanguageChanged(const char *) override {}
	bool CheckCheatmode(bool, bool) override { return false; }
	void WriteCrashInfo(char *buffer, size_t size, const char *) override
	{
		if (buffer != nullptr && size > 0) buffer[0] = 0;
	}
	int GetLatency(int *localdelay, int *arbitratordelay) override
	{
		*localdelay = *arbitratordelay = 0;
		return 0;
	}
	int PlayerDelay(int) override { return 0; }
	void RebuildPlayerTranslation(int) override {}
};

inline constinit FNullGameSessionService NullGameSessionService;
inline constinit TServiceSlot<FGameSessionService> GameSessionService{NullGameSessionService};

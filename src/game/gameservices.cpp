// The game session and the outgoing net command stream, as the earlier libraries see them.
#include "game/gameservices.h"

#include "game/cheatgate.h"
#include "game/configcommands.h"
#include "game/sessionanswers.h"
#include "game/enginemain.h"
#include "game/gameconfigfile.h"
#include "game/gameflow.h"
#include "game/netcommands.h"
#include "game/netgame.h"
#include "game/skins.h"
#include "framework/utility/services/gamesessionservice.h"
#include "framework/utility/services/netcommandservice.h"
#include "game/ticrunner.h"
#include "framework/utility/userpaths.h"
#include "simulation/gamedata/weaponslots.h"

namespace
{
	// The game session as the earlier libraries see it, from the network game's tables.
	class FGameSession : public FGameSessionService
	{
	public:
		int GameType() override { return int(RunningGame.GameType); }
		const char *GameConfigName() override { return RunningGame.ConfigName.GetText(); }
		bool NetGame() override { return netgame; }
		int ConsolePlayer() override { return consoleplayer; }
		bool PlayerInGame(int player) override { return player >= 0 && player < 8 && playeringame[player]; }
		FConfigFile *GameConfig() override { return ActiveConfig; }
		FString GameConfigPath() override { return GetConfigPath(false); }
		bool StartupMessagesSuppressed() override { return StartupBatch; }
		FString CachePath(bool create) override { return M_GetCachePath(create); }
		bool CheckGame(const char *gamename) override { return D_CheckGameFilter(gamename); }
		void LanguageChanged(const char *) override { D_RefreshForLanguage(); }
		bool CheckCheatmode(bool printmsg, bool singleplayeronly) override
		{
			return C_CheatsBlocked(printmsg, singleplayeronly);
		}
		void WriteCrashInfo(char *buffer, size_t size, const char *prefix) override
		{
			D_GetCrashInfo(buffer, size, prefix);
		}
		int GetLatency(int *localdelay, int *arbitratordelay) override
		{
			return ::GetLatency(localdelay, arbitratordelay);
		}
		int PlayerDelay(int player) override { return GetPlayerDelay(player); }
		void RebuildPlayerTranslation(int player) override { R_BuildPlayerTranslation(player); }
	} GameSession;

	// The net command stream: commands go into the outgoing buffer of the tic being built and run
	// on every node when the game ticker reaches that tic.
	class FOutgoingNetCommands : public FNetCommandService
	{
	public:
		void WriteCommand(const uint8_t *bytes, size_t length) override
		{
			Net_WriteBytes(bytes, int(length));
		}
	} OutgoingNetCommands;
} // namespace

void D_InstallGameServices()
{
	GameSessionService.Install(&GameSession);
	NetCommandService.Install(&OutgoingNetCommands);
	G_InstallGameFlow();
}

// The game session and the local net command stream, as the earlier libraries see them.
#include "gameservices.h"

#include "cheatgate.h"
#include "configcommands.h"
#include "d_hooks.h"
#include "d_main.h"
#include "gameconfigfile.h"
#include "gameflow.h"
#include "services/gamesessionservice.h"
#include "services/netcommandservice.h"
#include "userpaths.h"
#include "weaponslots.h"

namespace
{
	// The game session as the earlier libraries see it. There is no network game yet: every run
	// is a local game played by player 0.
	class FGameSession : public FGameSessionService
	{
	public:
		int GameType() override { return int(RunningGame.GameType); }
		const char *GameConfigName() override { return RunningGame.ConfigName.GetText(); }
		bool NetGame() override { return false; }
		int ConsolePlayer() override { return 0; }
		bool PlayerInGame(int player) override { return player == 0; }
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
	} GameSession;

	// The net command stream of a local game. Without a tic runner yet, a command takes effect
	// as it is written, as the next tic of a game of one player would apply it, for player 0.
	class FLocalNetCommands : public FNetCommandService
	{
	public:
		void WriteCommand(const uint8_t *bytes, size_t length) override
		{
			if (length == 0) return;
			const uint8_t *stream = bytes + 1;
			switch (bytes[0])
			{
			case NetCmd_AddSlotDefault:
			case NetCmd_AddSlot:
			case NetCmd_SetSlot:
			case NetCmd_SetPlayerSlot:
				WeaponSlots_NetCommand(bytes[0], GameSession.ConsolePlayer(), stream, bytes + length);
				break;
			default:
				break;
			}
		}
	} LocalNetCommands;
} // namespace

void D_InstallGameServices()
{
	GameSessionService.Install(&GameSession);
	NetCommandService.Install(&LocalNetCommands);
	G_InstallLevelFlowService();
}

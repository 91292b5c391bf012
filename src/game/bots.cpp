// The bot manager: "bots.cfg", the add-bot and kill-bots net commands, the joining queue, the
// bot console commands, the bot record's savegame form and the "bots" statistics page.

#include "game/bots.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "simulation/records/actor.h"
#include "simulation/actors/bothooks.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "game/cheatgate.h"
#include "framework/utility/engineerrors.h"
#include "game/gameflow.h"
#include "game/gameserializer.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/levelscriptservice.h"
#include "game/netcommands.h"
#include "game/netgame.h"
#include "simulation/records/player.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/statusbarservice.h"
#include "framework/utility/scanner.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/utility/stats.h"
#include "simulation/gamedata/teaminfo.h"
#include "game/ticrunner.h"
#include "game/userinfo.h"
#include "framework/utility/userpaths.h"
#include "framework/scriptruntime/vm/vmnatives.h"

// The default 11 lies just past the last index of BotColors, so RequestBot adds no colour until a
// player picks 0 to 10.
CVAR(Int, bot_next_color, 11, 0, "colour index 0..10 of the next bot requested; other values give none");

FNamedRNG pr_botspawn("BotSpawn");

namespace
{
	// The only manager. Both the net commands and the actor hooks reach it through BotManager().
	FBotManager TheBotManager;
	const char *const BotFileName = "bots.cfg";

	// Each entry is a complete user-info key and value, so RequestBot can append it to a bot's
	// info unchanged. The 11 entries must agree with the 0..10 check made there.
	const char *const BotColors[11] = {"\\color\\40 cf 00", "\\color\\b0 b0 b0", "\\color\\50 50 60",
	                                   "\\color\\8f 00 00", "\\color\\ff ff ff", "\\color\\ff af 3f",
	                                   "\\color\\bf 00 00", "\\color\\00 00 ff", "\\color\\00 00 7f",
	                                   "\\color\\ff ff 00", "\\color\\cf df 90"};

	// Only a regular file counts; a directory named bots.cfg is passed over.
	bool BotFileExists(const char *path)
	{
		struct stat st;
		return stat(path, &st) == 0 && S_ISREG(st.st_mode);
	}

	// The user's own config path wins over the shared directory. An empty result means neither
	// place has the file.
	FString FindBotDefinitionsFile()
	{
		FString path = M_GetUserConfigPath(BotFileName);
		if (BotFileExists(path.GetText())) return path;
		path = "/usr/local/share/";
		path += BotFileName;
		if (BotFileExists(path.GetText())) return path;
		return FString();
	}

	// Accepts digits and minus signs only, so a team whose name is just digits is taken as a
	// number. Empty text is not numeric and goes through the name lookup.
	bool IsNumericTeam(const char *text)
	{
		if (*text == 0) return false;
		for (const char *p = text; *p != 0; p++)
			if (!(*p >= '0' && *p <= '9') && *p != '-') return false;
		return true;
	}

	// The user-info value of `key` in a user-info text, or empty.
	FString UserInfoValue(int playernum, const char *key)
	{
		// The text is a chain of \key\value pairs. The leading backslash is skipped so that each
		// pass of the loop takes one key and then its value, and the first matching key decides.
		const FString text = UserInfo_BuildString(playernum, false);
		const char *p = text.GetText();
		if (*p == '\\') p++;
		while (*p != 0)
		{
			const FString name = UserInfo_TakeField(p);
			const FString value = UserInfo_TakeField(p);
			if (name.CompareNoCase(key) == 0) return UserInfo_Unescape(value.GetText());
		}
		return FString();
	}

	// 255 stands for "no team" throughout the bot code; it is also the result when the user info
	// has no team entry.
	int UserInfoTeam(int playernum)
	{
		const FString team = UserInfoValue(playernum, "team");
		if (team.IsEmpty()) return 255;
		return int(strtol(team.GetText(), nullptr, 10));
	}

	bool IsSettingsController()
	{
		return players[consoleplayer].settings_controller;
	}

	class Stat_bots : public FStat
	{
	public:
		Stat_bots() : FStat("bots") {}
		FString GetText() override
		{
			const FBotManager &m = TheBotManager;
			FString text;
			// The timers are kept in seconds and shown in milliseconds: 0.0025 s prints as 02.5.
			text.Format("think = %04.1f ms  support = %04.1f ms  wtg = %d", m.thinkTime * 1000,
			            m.supportTime * 1000, m.itemsOffered);
			return text;
		}
	};
	Stat_bots BotsPage;
} // namespace

double BotProfileClock()
{
	using namespace std::chrono;
	// A steady clock has no meaningful zero point but never jumps back, so only the difference
	// between two readings is of use.
	return duration<double>(steady_clock::now().time_since_epoch()).count();
}

FBotManager &BotManager()
{
	return TheBotManager;
}

// ---- definitions ----

void FBotManager::ForgetDefinitions()
{
	while (definitions != nullptr)
	{
		// The link is read before the node is deleted, as it is gone afterwards.
		FBotDefinition *next = definitions->next;
		delete definitions;
		definitions = next;
	}
}

// With the list empty, the next StartLevel reads bots.cfg again instead of only marking the old
// definitions free.
void FBotManager::ClearBotInfo()
{
	ForgetDefinitions();
	spawnNames.Clear();
}

bool FBotManager::ReadBotDefinitions()
{
	// The old list goes first, so a missing or unreadable file leaves no definitions at all rather
	// than the earlier ones.
	ForgetDefinitions();
	const FString path = FindBotDefinitionsFile();
	if (path.IsEmpty())
	{
		DebugPrintf(1, "No bots.cfg, so no bots\n");
		return false;
	}
	FScriptScanner sc;
	if (!sc.OpenFile(path.GetText()))
	{
		Printf("Unable to open %s. So no bots\n", path.GetText());
		return false;
	}
	const int count = ParseBotDefinitions(sc);
	Printf("%d bots read from %s\n", count, BotFileName);
	return true;
}

// Each block between braces becomes one definition. Name, skills and team are handled by key; any
// other word is passed on as a user-info key with the word after it as its value.
int FBotManager::ParseBotDefinitions(FScriptScanner &sc)
{
	static const char *const keys[] = {"name", "aiming", "perfection", "reaction", "isp", "team", nullptr};
	int count = 0;
	bool gaveTeam = false;
	while (sc.GetString())
	{
		if (!sc.CurrentEquals("{")) sc.ScriptError("Unexpected token '%s'\n", sc.TokenText);
		auto *def = new FBotDefinition;
		// Every bot starts with these two settings; the pairs from its block are appended behind
		// them.
		def->info = "\\autoaim\\0\\movebob\\.25";
		bool gaveClass = false;
		// The definition joins the list only once its block is complete, so a script error thrown
		// halfway must free it here or it would leak.
		try
		{
			for (;;)
			{
				sc.MustGetString();
				if (sc.CurrentEquals("}")) break;
				switch (sc.FindInTable(keys))
				{
				case 0:
					sc.MustGetString();
					def->info += "\\name\\";
					def->info += sc.TokenText;
					// The name is kept twice: in the info text for the player slot, and here,
					// where requests, slot release and savegame loading compare it without regard
					// to case.
					def->name = sc.TokenText;
					break;
				case 1:
					sc.MustGetNumber();
					def->skill.aiming = sc.Number;
					break;
				case 2:
					sc.MustGetNumber();
					def->skill.perfection = sc.Number;
					break;
				case 3:
					sc.MustGetNumber();
					def->skill.reaction = sc.Number;
					break;
				case 4:
					sc.MustGetNumber();
					def->skill.isp = sc.Number;
					break;
				case 5:
				{
					sc.MustGetString();
					int team = 255;
					if (IsNumericTeam(sc.TokenText))
					{
						// The mask brings the number into one byte: -1 becomes 255, which is "no
						// team" already. Any number that is not a valid team also ends as 255.
						team = int(strtol(sc.TokenText, nullptr, 10)) & 255;
						if (!FTeam::IsValid(team)) team = 255;
					}
					else
					{
						// A team given by name is stored as its index in Teams; an unknown name
						// leaves 255.
						for (unsigned i = 0; i < Teams.Size(); i++)
						{
							if (Teams[i].mName.CompareNoCase(sc.TokenText) == 0)
							{
								team = int(i);
								break;
							}
						}
					}
					def->info.AppendFormat("\\team\\%d", team);
					gaveTeam = true;
					break;
				}
				default:
					// This has to be tested before the next MustGetString, which replaces the
					// token text with the value.
					if (sc.CurrentEquals("playerclass")) gaveClass = true;
					def->info += "\\";
					def->info += sc.TokenText;
					sc.MustGetString();
					def->info += "\\";
					def->info += sc.TokenText;
					break;
				}
			}
		}
		catch (...)
		{
			delete def;
			throw;
		}
		if (!gaveClass) def->info += "\\playerclass\\random";
		if (!gaveTeam) def->info += "\\team\\255";
		def->lastTeam = 255;
		// Definitions are pushed at the front, so the list runs opposite to the file: blocks A, B,
		// C give C, B, A, and A has position 2. RequestBot and TryAddBot both count positions from
		// this front.
		def->next = definitions;
		definitions = def;
		count++;
	}
	return count;
}

// Picks a definition, by name or at random when the name is null, and writes an add-bot net
// command. True means only that the command was written; the bot joins when TryAddBot executes it.
// The definition's state goes from 0 to 1 here, then to 2 on joining or back to 0 on failure.
bool FBotManager::RequestBot(const char *name)
{
	int position = 0;
	FBotDefinition *chosen = nullptr;
	if (name != nullptr)
	{
		for (FBotDefinition *d = definitions; d != nullptr; d = d->next, position++)
		{
			if (d->name.CompareNoCase(name) == 0)
			{
				chosen = d;
				break;
			}
		}
		if (chosen == nullptr)
		{
			Printf("couldn't find %s in %s\n", name, BotFileName);
			return false;
		}
		// An earlier request for this bot is still on its way, so a second one is refused without
		// a message.
		if (chosen->state == 1) return false;
		if (chosen->state == 2)
		{
			Printf("%s is already in the thick\n", name);
			return false;
		}
	}
	else
	{
		TDynArray<FBotDefinition *> free;
		for (FBotDefinition *d = definitions; d != nullptr; d = d->next)
			if (d->state == 0) free.Push(d);
		if (free.Size() == 0)
		{
			Printf("Couldn't spawn bot; no bot left in %s\n", BotFileName);
			return false;
		}
		// The draw is a byte, reduced to the number of free definitions: a draw of 13 with 5 free
		// picks index 3.
		chosen = free[unsigned(BotRandom(pr_botspawn)) % free.Size()];
		// The command carries the place in the whole list, not the place among the free ones, so
		// it is counted again from the head.
		for (FBotDefinition *d = definitions; d != chosen; d = d->next)
			position++;
	}
	FString info = chosen->info;
	const int color = *bot_next_color;
	if (color >= 0 && color <= 10) info += BotColors[color];
	// The team kept by ReleasePlayerSlot goes behind the definition's own team entry; 255 adds
	// nothing when it is no valid team.
	if (FTeam::IsValid(chosen->lastTeam)) info.AppendFormat("\\team\\%d\n", chosen->lastTeam);
	// The command byte, the position, the text with its terminator and the four skills. A
	// command the tic has no room for would be dropped on the way and the bot, marked as asked
	// for, could never be asked for again.
	if (!Net_CommandFits(2 + info.Length() + 1 + 4))
	{
		Printf("Net command %d dropped: one tic's commands may take at most %d bytes\n", NetAddBot,
		       NET_MAXTICCOMMANDBYTES);
		return false;
	}
	chosen->state = 1;
	// The order of these writes must match the reads in TryAddBot. An info text of 100 characters
	// makes 107 bytes: command, position, 100 characters, terminator and four skills.
	Net_WriteInt8(NetAddBot);
	Net_WriteInt8(position & 255);
	Net_WriteString(info.GetText());
	Net_WriteInt8(chosen->skill.aiming & 255);
	Net_WriteInt8(chosen->skill.perfection & 255);
	Net_WriteInt8(chosen->skill.reaction & 255);
	Net_WriteInt8(chosen->skill.isp & 255);
	return true;
}

// Executes one add-bot command. `stream` enters just behind the command byte and is moved past
// what was read. The info text and skills come from the command itself, so a node needs no
// matching bots.cfg to create the bot.
void FBotManager::TryAddBot(FLevelLocals *level, const uint8_t **stream, const uint8_t *end, int player)
{
	const uint8_t *p = *stream;
	// The reader never passes the command's bytes: a short command is read past and ignored.
	if (p >= end) return;
	const int position = *p++;
	const uint8_t *text = p;
	while (p < end && *p != 0)
		p++;
	// At least five bytes must remain from here: the text's terminator and the four skills. A text
	// without a terminator fails the same test.
	if (p >= end || end - p < 1 + 4)
	{
		*stream = end;
		return;
	}
	const FString info(reinterpret_cast<const char *>(text), size_t(p - text));
	p++;
	FBotSkill skill;
	skill.aiming = *p++;
	skill.perfection = *p++;
	skill.reaction = *p++;
	skill.isp = *p++;
	*stream = p;

	FBotDefinition *def = nullptr;
	// The position refers to the list of the node that asked, and other nodes may hold a different
	// list. Only that node looks up the definition and keeps its state.
	if (player == consoleplayer)
	{
		def = definitions;
		for (int i = 0; i < position && def != nullptr; i++)
			def = def->next;
	}
	if (level != nullptr && JoinBotPlayer(level, info.GetText(), skill))
	{
		botCount++;
		if (def != nullptr) def->state = 2;
	}
	else if (def != nullptr)
	{
		// The join failed, so the definition becomes free and can be asked for again.
		def->state = 0;
	}
}

// Puts a new bot into the lowest free player slot and starts it in the level. False, with nothing
// changed, when every slot is taken.
bool FBotManager::JoinBotPlayer(FLevelLocals *level, const char *info, const FBotSkill &skill)
{
	int playernum = 0;
	while (playernum < MAXPLAYERS && playeringame[playernum])
		playernum++;
	if (playernum == MAXPLAYERS)
	{
		Printf("The maximum of %d players/bots has been reached\n", MAXPLAYERS);
		return false;
	}
	UserInfo_ReadString(playernum, info, false);
	multiplayer = true;
	auto *bot = static_cast<DBot *>(level->NewThinker(RUNTIME_CLASS(DBot), STAT_BOT));
	// The reset comes before the player and the skill are set, the same order Bot_ResetOnRebirth
	// keeps.
	bot->ResetState();
	player_t &pl = players[playernum];
	pl.Bot = bot;
	bot->player = &pl;
	bot->skill = skill;
	playeringame[playernum] = true;
	// The slot enters as a new player without a body, and DoReborn below then works on that state.
	// The event handlers are told only after it has run.
	pl.playerstate = PST_ENTER;
	pl.mo = nullptr;
	if (G_IntCVar("teamplay") != 0)
	{
		const int team = UserInfoTeam(playernum);
		Printf("%s joined the %s team\n", pl.UserName.GetText(),
		       FTeam::IsValid(team) ? Teams[unsigned(team)].mName.GetText() : "");
	}
	else
	{
		Printf("%s joined the game\n", pl.UserName.GetText());
	}
	level->DoReborn(playernum);
	level->localEventManager.PlayerEntered(playernum, false);
	return true;
}

// Empties a bot's slot completely: body, definition, bot object, player record and user info. With
// keepTeam the bot's team is saved in its definition, so a later request brings it back on that
// team.
void FBotManager::ReleasePlayerSlot(int playernum, bool keepTeam)
{
	player_t &pl = players[playernum];
	if (AActor *body = AActor::Checked(pl.mo))
	{
		body->Destroy();
		pl.mo = nullptr;
	}
	// This must come before the record and the user info are reset below, because it reads the
	// bot's name and team from them.
	for (FBotDefinition *d = definitions; d != nullptr; d = d->next)
	{
		if (d->name.CompareNoCase(pl.UserName.GetText()) == 0)
		{
			d->state = 0;
			d->lastTeam = keepTeam ? UserInfoTeam(playernum) : 255;
			break;
		}
	}
	if (pl.Bot != nullptr)
	{
		if (!(pl.Bot->ObjectFlags & OF_Destroyed)) pl.Bot->Destroy();
		pl.Bot = nullptr;
	}
	// The record is destroyed and built anew in place, so the slot gets default values while its
	// address in `players` stays the same.
	pl.~player_t();
	new (&pl) player_t();
	// The next bot to take the slot gives only the keys its definition has: the colour, team,
	// skin and the rest of the bot that left must not stay with the slot.
	UserInfo_Of(playernum).Reset(playernum);
	playeringame[playernum] = false;
}

int FBotManager::ClaimSlotForSavedBot(const char *name, int preferred)
{
	// The preferred slot is used only when it is in range and free; otherwise the loop takes the
	// lowest free one. With slots 0 to 2 taken and 2 preferred, the result is 3.
	int slot = preferred >= 0 && preferred < MAXPLAYERS && !playeringame[preferred] ? preferred : -1;
	for (int j = 0; slot < 0 && j < MAXPLAYERS; j++)
		if (!playeringame[j]) slot = j;
	if (slot < 0) return -1;
	FString info;
	for (FBotDefinition *d = definitions; d != nullptr; d = d->next)
		if (d->name.CompareNoCase(name) == 0) info = d->info;
	// The stored name is added last, so a bot that bots.cfg no longer lists still has a name in
	// its user info.
	info.AppendFormat("\\name\\%s", name);
	UserInfo_ReadString(slot, info.GetText(), false);
	playeringame[slot] = true;
	multiplayer = true;
	return slot;
}

void FBotManager::AdoptLoadedBot(player_t *player)
{
	// The caller must pass a player whose Bot is set, as the pointer is used without a test.
	auto *bot = static_cast<DBot *>(player->Bot);
	bot->player = player;
	for (FBotDefinition *d = definitions; d != nullptr; d = d->next)
	{
		if (d->name.CompareNoCase(player->UserName.GetText()) == 0)
		{
			// Marked as playing, so that RequestBot does not add the same bot a second time.
			d->state = 2;
			break;
		}
	}
	botCount++;
}

void FBotManager::RemoveAllBots(FLevelLocals *level, bool fromList)
{
	for (int i = 0; i < MAXPLAYERS; i++)
	{
		DObject *bot = players[i].Bot;
		if (bot == nullptr || (bot->ObjectFlags & OF_Destroyed)) continue;
		AActor *body = AActor::Checked(players[i].mo);
		for (int j = 0; j < MAXPLAYERS; j++)
		{
			// Only players without a live bot are looked at. If one is watching through the
			// leaving bot's body, the view returns to that player's own body before this one is
			// destroyed.
			if (j == i || !playeringame[j]) continue;
			DObject *other = players[j].Bot;
			if (other != nullptr && !(other->ObjectFlags & OF_Destroyed)) continue;
			if (body != nullptr && players[j].camera == body)
			{
				players[j].camera = players[j].mo;
				if (j == consoleplayer) StatusBarService->CallAttachToPlayer(j);
			}
		}
		// The bot leaves as a player would: the mods' handlers and the map's disconnect scripts
		// hear of it while its body is still in the world.
		if (level != nullptr)
		{
			level->localEventManager.PlayerDisconnected(i);
			if (body != nullptr)
			{
				// The scripts it started must not go on with the world as their activator.
				LevelScriptService->StopScriptsOfActor(level, body);
				LevelScriptService->StartTypedScripts(level, LevelScript_Disconnect, body, true, i, true);
			}
		}
		// Removal through the kill-bots command (fromList true) also forgets the team; otherwise
		// the bot keeps it for its next request.
		ReleasePlayerSlot(i, !fromList);
	}
	// Without this the joining queue would go on asking for bots, since botCount falls below
	// wantedBots.
	if (fromList) wantedBots = 0;
	botCount = 0;
}

void FBotManager::Tick(FLevelLocals *level)
{
	// The page shows one tic's cost: this runs before the tic's thinkers, whose observation of
	// the items and missiles is what the support time and the item count measure.
	thinkTime = 0;
	supportTime = 0;
	itemsOffered = 0;
	// Only the arbitrator asks. Every node executes the resulting net command, so several nodes
	// asking would add several bots.
	if (demoplayback || gamestate != GameState_Level || consoleplayer != Net_Arbitrator) return;
	if (botCount < wantedBots && level->frozen == 0)
	{
		// Requests come 80 tics apart. With 3 wanted and none in, StartLevel sets the timer to
		// 320; the first request goes out at 240, and once that bot is in, the next at 160. A
		// failed request lowers wantedBots instead, which moves the mark down by the same 80.
		if (joinTimer == (wantedBots - botCount) * 80)
		{
			// A queue that ran past its names asks for nothing more.
			if (unsigned(spawnIndex) >= spawnNames.Size() ||
			    !RequestBot(spawnNames[unsigned(spawnIndex)].GetText()))
				wantedBots--;
			// The queue moves on even after a failed request, so one unknown name does not block
			// those behind it.
			spawnIndex++;
		}
		// The timer stands still while the level is frozen or enough bots are in.
		joinTimer--;
	}
}

void FBotManager::StartLevel()
{
	botCount = 0;
	spawnIndex = 0;
	// These point at actors of the level before, so they must not be carried into the new one.
	itemCursor = aimNode1 = aimNode2 = nullptr;
	// One extra step of 80 tics gives the level time before the first bot is requested.
	joinTimer = (wantedBots + 1) * 80;
	if (definitions == nullptr)
		ReadBotDefinitions();
	else
		for (FBotDefinition *d = definitions; d != nullptr; d = d->next)
			d->state = 0;
}

void FBotManager::RememberBotsForNextLevel()
{
	// The names are emptied even outside deathmatch, where no bot is remembered. The ones stored
	// below are player names, which RequestBot later looks up among the definitions.
	spawnNames.Clear();
	if (G_IntCVar("deathmatch") == 0) return;
	for (int i = 0; i < MAXPLAYERS; i++)
	{
		DObject *bot = players[i].Bot;
		if (bot != nullptr && !(bot->ObjectFlags & OF_Destroyed)) spawnNames.Push(players[i].UserName);
	}
	wantedBots = botCount;
}

void FBotManager::SuspendForTravel()
{
	// The bots' thinkers move to the travelling list for the level change; ResumeAfterTravel puts
	// them back on the bot list.
	for (int i = 0; i < MAXPLAYERS; i++)
		if (auto *bot = static_cast<DBot *>(players[i].Bot)) bot->ChangeStatNum(STAT_TRAVELLING);
}

void FBotManager::ResumeAfterTravel()
{
	for (int i = 0; i < MAXPLAYERS; i++)
		if (auto *bot = static_cast<DBot *>(players[i].Bot)) bot->ChangeStatNum(STAT_BOT);
}

bool FBotManager::IsFollowedByBot(player_t *player)
{
	if (player == nullptr || player->mo == nullptr) return false;
	for (int i = 0; i < MAXPLAYERS; i++)
	{
		auto *bot = static_cast<DBot *>(players[i].Bot);
		if (bot == nullptr || (bot->ObjectFlags & OF_Destroyed)) continue;
		// The body is compared, so a bot whose mate is an earlier body of this player does not
		// count.
		if (AActor::Checked(bot->mate) == player->mo) return true;
	}
	return false;
}

// ---- net commands, start-up and the rebirth hook ----

void Bot_ExecuteAddBot(const uint8_t **stream, const uint8_t *end, int player)
{
	BotManager().TryAddBot(CurrentLevel, stream, end, player);
}

void Bot_ExecuteKillBots()
{
	// Passing true ends the joining queue too, so the removed bots do not come back through it.
	BotManager().RemoveAllBots(CurrentLevel, true);
	Printf("Removed all bots\n");
}

// Must run before StartLevel, which works out the join timer from wantedBots.
void Bot_SetStartupNames(const TDynArray<FString> &names)
{
	FBotManager &m = BotManager();
	m.spawnNames = names;
	m.spawnIndex = 0;
	m.wantedBots = int(names.Size());
}

void Bot_ResetOnRebirth(player_t &player)
{
	auto *bot = static_cast<DBot *>(player.Bot);
	if (bot == nullptr || (bot->ObjectFlags & OF_Destroyed)) return;
	// The skill is saved across ResetState; without this a reborn bot would lose the values its
	// definition gave it.
	const FBotSkill skill = bot->skill;
	bot->ResetState();
	bot->skill = skill;
	bot->player = &player;
}

namespace
{
	void ObserveForBots(AActor *actor)
	{
		FBotManager &m = BotManager();
		// Without bots in the game, actors are not observed at all.
		if (m.botCount != 0) m.ObserveActor(actor);
	}

	// The dead player's bot waits before asking to be reborn, every bot forgets the body as its
	// enemy, and the dead player's killing spree and multi-kill are over. Playback does the same
	// as the recording did.
	void BotsSeePlayerDie(AActor *body, FNamedRNG &rng)
	{
		FBotManager &m = BotManager();
		if (m.botCount == 0) return;
		if (body->player != nullptr)
		{
			body->player->spreecount = 0;
			body->player->multicount = 0;
		}
		// The wait grows with the number of bots. With 3 bots it is 40 to 54: a draw of 20 gives 5
		// + 6 + 34 = 45.
		if (auto *bot = static_cast<DBot *>(body->player != nullptr ? body->player->Bot : nullptr);
		    bot != nullptr && !bot->IsDestroyed())
			bot->respawn = BotRandom(rng) % 15 + m.botCount * 2 + 34;
		for (int i = 0; i < MAXPLAYERS; i++)
		{
			auto *bot = static_cast<DBot *>(players[i].Bot);
			if (bot == nullptr || bot->IsDestroyed() || bot->enemy != body) continue;
			// The destination is dropped only when it is the dead body itself; a bot heading
			// elsewhere keeps its way.
			if (bot->dest == body) bot->dest = nullptr;
			bot->enemy = nullptr;
		}
	}
} // namespace

void Bot_InstallAnnouncer();

namespace
{
	// The bot's tic: nothing without a body or while the level is frozen.
	void ThinkBot(DBot *bot)
	{
		player_t *player = bot->player;
		FLevelLocals *level = bot->Level;
		if (player == nullptr || player->mo == nullptr || level == nullptr || level->frozen != 0) return;
		FBotManager &manager = BotManager();
		// Subtracting the start and adding the end leaves the time spent, summed over all bots of
		// the tic. Tick sets the sum back to zero.
		manager.thinkTime -= BotProfileClock();
		// Both flags are up only while the command is built, so other code can tell a bot's
		// thinking from the normal course of the tic.
		manager.thinking = true;
		level->BotsThinking = true;
		bot->BuildTicCommand();
		level->BotsThinking = false;
		manager.thinking = false;
		manager.thinkTime += BotProfileClock();
	}
} // namespace

void Bot_InstallHooks()
{
	Bot_InstallAnnouncer();
	DBot::ThinkHook = ThinkBot;
	BotObserveActorHook = ObserveForBots;
	BotPlayerDiedHook = BotsSeePlayerDie;
}

void Bot_MarkRoots()
{
	FBotManager &m = BotManager();
	// The manager is a plain C++ object the collector does not walk by itself, so the actors it
	// holds have to be marked here.
	GC::Mark(m.itemCursor);
	GC::Mark(m.aimNode1);
	GC::Mark(m.aimNode2);
}

// ---- console commands ----

CCMD(addbot)
{
	if (gamestate != GameState_Level)
	{
		Printf("Bots cannot be added when not in a game!\n");
		return;
	}
	if (!IsSettingsController())
	{
		Printf("Only setting controllers can add bots\n");
		return;
	}
	// The count includes the command's own name, so more than 2 means more than one bot name.
	if (argv.argc() > 2)
	{
		Printf("addbot [botname] : add a bot to the game\n");
		return;
	}
	// Without an argument the name is null, and RequestBot picks a free bot at random.
	BotManager().RequestBot(argv.argc() > 1 ? argv[1] : nullptr);
}

CCMD(removebots)
{
	if (!IsSettingsController())
	{
		Printf("Only setting controllers can remove bots\n");
		return;
	}
	// The bots are not removed here but when the command is executed, so that every node removes
	// them at the same point of the game.
	Net_WriteInt8(NetKillBots);
}

CCMD(listbots)
{
	int count = 0;
	// A bot that was requested but has not joined yet is listed without a mark.
	for (FBotDefinition *d = BotManager().definitions; d != nullptr; d = d->next, count++)
		Printf("%s%s\n", d->name.GetText(), d->state == 2 ? " (active)" : "");
	Printf("> %d bots\n", count);
}

CCMD(freeze)
{
	if (C_CheatsBlocked(true, false)) return;
	// Outside a net game there is no one else to ask, so the controller test applies only there.
	if (netgame && !IsSettingsController())
	{
		Printf("Only setting controllers can use freeze mode\n");
		return;
	}
	// Sent as a net command rather than applied here, so that all nodes act on it in the same tic.
	Net_WriteInt8(NetGenericCheat);
	Net_WriteInt8(37);
}

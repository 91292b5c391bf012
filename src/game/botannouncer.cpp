// The voice announcer of multiplayer games: its own frag, suicide, world-death and telefrag
// messages in place of the ordinary obituaries, and voice clips at the level start, at frags,
// at the end of a killing spree and at multi-kills, at most one clip every five tics.

#include "simulation/records/actor.h"
#include "simulation/actors/bothooks.h"
#include "game/bots.h"
#include "framework/console/cvars.h"
#include "simulation/actors/damage.h"
#include "game/gameflow.h"
#include "simulation/records/levellocals.h"
#include "framework/utility/random.h"
#include "game/netgame.h"
#include "simulation/records/player.h"
#include "framework/utility/printf.h"
#include "simulation/gamesound/soundstarts.h"
#include "framework/utility/stringtable.h"
#include "game/userinfo.h"

CVAR(Bool, cl_bbannounce, false, CVF_Archive, "the voice announcer of multiplayer games");

FNamedRNG pr_bbannounce("BBAnnounce");

namespace
{
	// Text and clip share one entry, so a single drawn index always prints the message that
	// belongs to the voice.
	struct FAnnouncement
	{
		const char *text, *clip;
	};

	// The third entry is reached only for gender 0, so a line meant for the other genders has to
	// stand among the first two.
	const FAnnouncement WorldDeaths[] = {
	    {"TXT_SELFOBIT1", "VO7.SFX"}, {"TXT_SELFOBIT2", "VO8.SFX"}, {"TXT_SELFOBIT3", "VO9.SFX"}};
	// Indexed by r & 3, so the table must keep four entries. The first two share a text and differ
	// in the clip alone.
	const FAnnouncement Suicides[] = {{"TXT_SELFOBIT5", "VO13.SFX"},
	                                  {"TXT_SELFOBIT5", "VO5.SFX"},
	                                  {"TXT_SELFOBIT4", "VO12.SFX"},
	                                  {"TXT_SELFOBIT6", "VO16.SFX"}};
	// There are 31 entries, and their order matters: the last is drawn only for a victim of gender
	// 0, because the other genders take the remainder by 30. New entries go before it, and both
	// divisors in AnnounceFrag change with the length.
	const FAnnouncement Frags[] = {{"TXT_OBITUARY1", "BONED.SFX"},     {"TXT_OBITUARY3", "CREAMED.SFX"},
	                               {"TXT_OBITUARY4", "DECIMAT.SFX"},   {"TXT_OBITUARY5", "DESTRO.SFX"},
	                               {"TXT_OBITUARY6", "DICED.SFX"},     {"TXT_OBITUARY7", "DISEMBO.SFX"},
	                               {"TXT_OBITUARY8", "FLATTE.SFX"},    {"TXT_OBITUARY9", "JUSTICE.SFX"},
	                               {"TXT_OBITUARY10", "MADNESS.SFX"},  {"TXT_OBITUARY11", "KILLED.SFX"},
	                               {"TXT_OBITUARY12", "MINCMEAT.SFX"}, {"TXT_OBITUARY13", "MASSACR.SFX"},
	                               {"TXT_OBITUARY14", "MUTILA.SFX"},   {"TXT_OBITUARY15", "REAMED.SFX"},
	                               {"TXT_OBITUARY16", "RIPPED.SFX"},   {"TXT_OBITUARY17", "SLAUGHT.SFX"},
	                               {"TXT_OBITUARY18", "SMASHED.SFX"},  {"TXT_OBITUARY19", "SODOMIZ.SFX"},
	                               {"TXT_OBITUARY20", "SPLATT.SFX"},   {"TXT_OBITUARY21", "SQUASH.SFX"},
	                               {"TXT_OBITUARY22", "THROTTL.SFX"},  {"TXT_OBITUARY23", "WASTED.SFX"},
	                               {"TXT_OBITUARY24", "VO10.SFX"},     {"TXT_OBITUARY28", "VO25.SFX"},
	                               {"TXT_OBITUARY26", "VO27.SFX"},     {"TXT_OBITUARY25", "VO28.SFX"},
	                               {"TXT_OBITUARY29", "VO35.SFX"},     {"TXT_OBITUARY30", "VO36.SFX"},
	                               {"TXT_OBITUARY31", "VO39.SFX"},     {"TXT_OBITUARY27", "VO41.SFX"},
	                               {"TXT_OBITUARY2", "CASTRA.SFX"}};
	// The divisor 7 in AnnounceTeleportFrag is the length of this table.
	const char *const TelefragClips[] = {"VO29.SFX", "VO34.SFX", "VO40.SFX", "VO42.SFX",
	                                     "VO43.SFX", "VO38.SFX", "VO14.SFX"};
	const char *const SpreeEndClips[] = {"VO17.SFX", "VO18.SFX", "VO37.SFX"};
	const char *const MultiKillClips[] = {"VO22.SFX", "VO23.SFX", "VO44.SFX"};

	// The level tic of the last clip; zero means that nothing holds back the next one.
	int32_t LastClipTime = 0;

	// Keeps the low byte, so results run from 0 to 255 and are never negative, which the
	// remainders and masks used as table indexes rely on.
	int Draw(FNamedRNG &rng)
	{
		return int(rng.GenRand32() & 0xff);
	}

	int LevelTime()
	{
		FLevelLocals *level = G_PrimaryLevel();
		return level != nullptr ? level->time : 0;
	}

	// The gender number of the player's user info (0 when it has none). Its text form is the
	// gender's name ("female"), which would read as 0 for every gender.
	int Gender(const player_t *player)
	{
		// The index comes from pointer subtraction, which has a meaning only for a record inside
		// the players array; a record elsewhere counts as gender 0.
		if (player == nullptr || player < players || player >= players + MAXPLAYERS) return 0;
		return UserInfo_Of(int(player - players)).GetGender();
	}

	// The text under the name, or the name itself when the string table has none; the codes
	// expand into a string of any length.
	void PrintAnnouncement(const char *name, AActor *victim, const char *killerName)
	{
		const char *text = GStringTable.FindString(name);
		if (text == nullptr) text = name;
		FString out;
		// The victim must have a player, which both callers check first. Gender and name are the
		// victim's; killerName may be null when no player did the killing.
		FormatGenderedMessage(text, out, Gender(victim->player), victim->player->UserName.GetText(),
		                      killerName);
		PrintfEx(1, "%s\n", out.GetText());
	}

	bool IsLocalView(AActor *actor)
	{
		return actor != nullptr && actor->CheckLocalView();
	}
} // namespace

void PlayAnnouncerVoice(const char *clip)
{
	const int time = LevelTime();
	// With the last clip at tic 100, calls up to tic 104 are dropped (104 - 4 = 100) and tic 105
	// plays. A clip that comes too early is lost, not queued.
	if (LastClipTime != 0 && LastClipTime >= time - 4) return;
	LastClipTime = time;
	// The sound engine's look-up gives no sound for a clip it does not define.
	S_SoundUnattached(2, 0, S_FindSound(clip), 1.0, 0);
}

bool AnnounceLevelStart()
{
	// Level time starts over on a new level, so a tic kept from the last one could lie ahead of
	// the clock and silence the announcer until time caught up.
	LastClipTime = 0;
	if (*cl_bbannounce && G_IntCVar("deathmatch") != 0)
		PlayAnnouncerVoice(Draw(pr_bbannounce) % 2 == 0 ? "VO1.SFX" : "VO2.SFX");
	return false;
}

bool AnnounceFrag(AActor *killer, AActor *victim)
{
	// Drawn ahead of the checks, so each call advances the generator once whether or not anything
	// is announced.
	const int r = Draw(pr_bbannounce);
	// False tells the caller that nothing was printed here; true means that this message was the
	// obituary.
	if (!*cl_bbannounce || G_IntCVar("deathmatch") == 0) return false;
	if (victim == nullptr || victim->player == nullptr) return false;
	bool playClip = IsLocalView(victim);
	const int gender = Gender(victim->player);
	const FAnnouncement *entry;
	FString killerName;
	if (killer == nullptr || killer->player == nullptr)
	{
		// With r = 5, gender 0 gets 5 % 3 = 2, the third entry, and the others get 5 & 1 = 1, the
		// second.
		entry = &WorldDeaths[gender == 0 ? r % 3 : r & 1];
	}
	else if (killer == victim)
	{
		entry = &Suicides[r & 3];
		killerName = victim->player->UserName;
	}
	else
	{
		// With r = 61, gender 0 gets 61 % 31 = 30, the last entry, and the others get 61 % 30 = 1.
		entry = &Frags[gender == 0 ? r % 31 : r % 30];
		killerName = killer->player->UserName;
		playClip = playClip || IsLocalView(killer);
	}
	// The name stays empty for a world death, and the formatter is then given null instead of an
	// empty name.
	PrintAnnouncement(entry->text, victim, killerName.IsEmpty() ? nullptr : killerName.GetText());
	// The text is printed on every call that gets this far, but the voice is kept for a machine
	// whose view is the victim's or the killer's.
	if (playClip) PlayAnnouncerVoice(entry->clip);
	return true;
}

bool AnnounceTeleportFrag(AActor *killer, AActor *victim)
{
	const int r = Draw(pr_bbannounce);
	// Tests multiplayer, not the deathmatch setting that AnnounceFrag asks for, so telefrags are
	// also announced in multiplayer games without deathmatch.
	if (!*cl_bbannounce || !multiplayer) return false;
	if (victim == nullptr || victim->player == nullptr) return false;
	const char *killerName =
	    killer != nullptr && killer->player != nullptr ? killer->player->UserName.GetText() : nullptr;
	PrintAnnouncement("OB_MPTELEFRAG", victim, killerName);
	if (IsLocalView(victim) || IsLocalView(killer)) PlayAnnouncerVoice(TelefragClips[r % 7]);
	return true;
}

bool AnnounceKillingSpree(AActor *)
{
	return false;
}

bool AnnounceSpreeEnded(AActor *victim)
{
	// The draw happens only where the victim is in local view, so it differs between machines. It
	// uses M_Random and leaves the sequence of pr_bbannounce alone.
	if (*cl_bbannounce && IsLocalView(victim)) PlayAnnouncerVoice(SpreeEndClips[Draw(M_Random) % 3]);
	return false;
}

bool AnnounceKillCombo(AActor *killer)
{
	if (*cl_bbannounce && IsLocalView(killer)) PlayAnnouncerVoice(MultiKillClips[Draw(M_Random) % 3]);
	return false;
}

void Bot_InstallAnnouncer()
{
	// The lambda passes on the result of the announcement it picks, so the caller of the hook
	// learns whether a message was printed.
	BotAnnounceObituaryHook = [](AActor *killer, AActor *victim, bool telefrag)
	{ return telefrag ? AnnounceTeleportFrag(killer, victim) : AnnounceFrag(killer, victim); };
	BotAnnounceSpreeEndedHook = AnnounceSpreeEnded;
	BotAnnounceKillComboHook = AnnounceKillCombo;
}

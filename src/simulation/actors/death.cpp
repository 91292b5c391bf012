// Death: AActor::Die turns a living actor into a corpse (kill and frag counting, sprees and
// multi-kills, the death special, the death state), player obituaries with the gendered message
// codes, and the `kill` and `remove` commands that queue their net commands.
#include <strings.h>

#include <algorithm>
#include <vector>

#include "simulation/actors/bothooks.h"
#include "simulation/records/actordeathservice.h"
#include "simulation/gamedata/actors/damagetypes.h"
#include "simulation/gamedata/dehacked/dehacked.h"
#include "simulation/actors/actorspawn.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "simulation/actors/damage.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/records/levelflowservice.h"
#include "simulation/records/levellocals.h"
#include "framework/utility/random.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "framework/console/output.h"
#include "simulation/records/player.h"
#include "simulation/actors/internal/playerfriendship.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/gamesessionservice.h"
#include "framework/utility/services/netcommandservice.h"
#include "framework/utility/stringtable.h"
#include "simulation/actors/thingspecials.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/utility/services/eventhandlerservice.h"
#include "simulation/records/dmflags.h"
#include "framework/utility/services/hudmessagerecord.h"
#include "framework/utility/services/statusbarservice.h"

// Runs an actor's death from the last hit to its death state, and prints and counts what follows
// from it. AActor deaths arrive at FActorDeath::Die, which guards against re-entry and hands the
// steps to Run; Run calls out to scripts, handlers and specials, so it tests IsDestroyed after
// several of them before touching the actor again. The health and gib limit read at the start of
// Run choose between normal and extreme death at its end. A player's death passes through
// CountFrags and then PlayerDied, which prints the obituary. The console commands kill nothing
// themselves: they write bytes to the net command stream.
CVAR(Bool, show_obituaries, true, CVF_Archive, "print a message when a player dies");
CVAR(Bool, cl_showsprees, true, CVF_Archive, "show killing sprees in deathmatch");
CVAR(Bool, cl_showmultikills, true, CVF_Archive, "show multiple kills in deathmatch");

namespace
{
	FNamedRNG pr_killmobj("ActorDie");
	FNamedRNG pr_botrespawn("BotRespawn");

	// A bit of the style that GetMorphStyle returns; Run tests it to spare the other form of a
	// morph that was undone by the death.
	constexpr int MRF_UNDOBYDEATHSAVES = 2048;
	// The longest gap between two kills of one chain, three seconds at 35 tics each.
	constexpr int MULTIKILL_TICS = 105;

	const FName NAME_DeathState("Death"), NAME_ExtremeType("Extreme"), NAME_IceType("Ice"),
	    NAME_MassacreType("Massacre"), NAME_GenericFreeze("GenericFreezeDeath"), NAME_MeleeType("Melee"),
	    NAME_RaiseState("Raise");

	// ACS kill scripts (type 17) run at once, with the dying actor as their activator.
	void StartKillScripts(AActor *self)
	{
		LevelScriptService->StartTypedScripts(self->Level, LevelScript_Kill, self, true, 0, true);
	}

	bool Deathmatch()
	{
		return GameRuleInt("deathmatch") != 0;
	}

	// A variable that does not exist counts as switched on.
	bool BoolCVarValue(FBoolCVar *var)
	{
		return var == nullptr || var->GetValue();
	}

	// A script virtual of `self` with no arguments beyond it, when the class has one.
	VMFunction *Hook(AActor *self, const char *name)
	{
		return ScriptVirtualOverride(self, FName(name));
	}

	// Passes the actor as the sole parameter and takes no result, so it fits just those functions
	// that need nothing beyond self.
	void CallNoArgs(AActor *self, VMFunction *func)
	{
		VMValue param(static_cast<const void *>(self));
		VMCall(func, &param, 1, nullptr, 0);
	}

	// Pointer arithmetic on the global array: the player must be an element of players, or the
	// index means nothing.
	int PlayerIndex(const player_t *player)
	{
		return int(player - players);
	}

	// The kill texts of deathmatch fade on the status bar, a spree's high and a multi-kill's
	// low, each replacing the last one of its kind.
	void ShowKillMessage(const char *name, AActor *victim, AActor *killer, bool multikill = false)
	{
		// The victim gives the gender for the pronouns. A victim or killer without a player is
		// formatted with an empty name, but neither pointer may be null.
		const char *text = GStringTable.GetString(name);
		FString out;
		FormatGenderedMessage(text, out, victim->player != nullptr ? PlayerGender(victim->player) : 0,
		                      victim->player != nullptr ? PlayerName(victim->player).GetText() : "",
		                      killer->player != nullptr ? PlayerName(killer->player).GetText() : "");
		FHudMessageRecord message;
		message.Kind = FHudMessageRecord::FadeOut;
		message.Text = out;
		message.Color = multikill ? 6 : 9;
		message.X = 1.5;
		message.Y = multikill ? 0.8 : 0.2;
		message.HoldTime = 3;
		message.FadeOutTime = 0.5;
		constexpr uint32_t idSpree = 0x5250534B, idMulti = 0x4C494B4D; // "KSPR", "MKIL"
		StatusBarService->AttachHudMessage(message, multikill ? idMulti : idSpree, 0);
	}

	// Looks up a state label of one to three names without accepting a partial match. The count
	// follows from the names that are not NAME_None, so Death with Extreme and None asks for two
	// names; c must not be given without b.
	FState *ExactState(AActor *actor, FName a, FName b = NAME_None, FName c = NAME_None)
	{
		const FName names[3] = {a, b, c};
		const int count = c != NAME_None ? 3 : (b != NAME_None ? 2 : 1);
		return actor->GetClass()->FindState(count, names, true);
	}

	bool IsPlayerPawnClass(const PClassInfo *cls)
	{
		// Looked up each time: a restart frees the classes and compiles new ones.
		static const FName name("PlayerPawn");
		PClassInfo *pawn = PClassInfo::FindClass(name);
		return pawn != nullptr && cls->IsDescendantOf(pawn);
	}

	// The frags of `killer`'s side: its own, or in team play its team's.
	int64_t FragTotal(AActor *killer)
	{
		// The actor must have a player here, since its fragcount is read directly.
		if (GameRuleInt("teamplay") == 0) return killer->player->fragcount;
		const int team = killer->GetTeam();
		int64_t total = 0;
		for (int i = 0; i < MAXPLAYERS; i++)
		{
			// Slots of players who are not in the game are skipped, so frags left in them do not
			// count for the team.
			if (!GameSessionService->PlayerInGame(i)) continue;
			if (PlayerTeam(&players[i]) == team) total += players[i].fragcount;
		}
		return total;
	}

	// Scores one player's death by a player, which may be the same one. Both actors must have a
	// player, which Run checks before the call. The counters are raised before the messages are
	// chosen, because the texts depend on the new values.
	void CountFrags(AActor *self, AActor *source)
	{
		player_t *killer = source->player;
		player_t *victim = self->player;
		// The per-victim table also counts suicides and killed teammates; just fragcount tells
		// them apart.
		killer->frags[PlayerIndex(victim)]++;
		const bool deathmatch = Deathmatch();
		if (killer == victim)
		{
			// A suicide costs a frag and leaves here, so it touches neither the spree and
			// multi-kill counters nor the frag limit.
			killer->fragcount--;
			if (deathmatch && victim->spreecount > 4 && BoolCVarValue(cl_showsprees))
				ShowKillMessage("SPREEKILLSELF", self, source);
			return;
		}
		if (deathmatch && (uint32_t(GameRuleInt("dmflags2")) & DF2_LOSEFRAG)) victim->fragcount--;
		if (source->isTeammate(self))
		{
			// Killing a teammate costs a frag and does not lengthen the spree.
			killer->fragcount--;
		}
		else
		{
			killer->fragcount++;
			killer->spreecount++;
		}
		// A killer that has another form linked to it is rewarded with the level 2 weapon power,
		// provided that class exists.
		if (AActor::Checked(source->alternative) != nullptr)
		{
			if (PClassInfo *level2 = PClassInfo::FindClass("PowerWeaponLevel2"))
				source->GiveInventoryType(level2);
		}
		if (deathmatch && BoolCVarValue(cl_showsprees))
		{
			static const char *const sprees[] = {"SPREE5", "SPREE10", "SPREE15", "SPREE20", "SPREE25"};
			const int count = killer->spreecount;
			// The milestones are 5, 10, 15, 20 and 25: a count of 15 gives index 15 / 5 - 1 = 2,
			// SPREE15, while 30 gives no text. The end of the victim's spree is told when the
			// killer reached no milestone with this kill, and not when the bot hook returns true.
			if (count % 5 == 0 && count >= 5 && count <= 25)
				ShowKillMessage(sprees[count / 5 - 1], self, source);
			else if (victim->spreecount >= 5 &&
			         !(BotAnnounceSpreeEndedHook != nullptr && BotAnnounceSpreeEndedHook(self)))
				ShowKillMessage("SPREEOVER", self, source);
		}
		FLevelLocals *level = self->Level;
		const int time = level != nullptr ? level->time : 0;
		killer->multicount++;
		// The count is raised first and falls back to 1 when the last kill is too old. With a last
		// kill at tic 1000, a kill at 1105 still belongs to the chain and one at 1106 starts a new
		// one. A lastkilltime of 0 skips the test.
		if (killer->lastkilltime > 0 && killer->lastkilltime < time - MULTIKILL_TICS) killer->multicount = 1;
		// The text belongs to whoever this screen shows, which need not be its own player.
		if (deathmatch && source->CheckLocalView() && BoolCVarValue(cl_showmultikills))
		{
			static const char *const multis[] = {"MULTI2", "MULTI3", "MULTI4", "MULTI5"};
			// Chains longer than five share the last text: a count of 2 gives index 0, and 7 is
			// cut to 5 and gives index 3, MULTI5.
			if (killer->multicount >= 2 &&
			    !(BotAnnounceKillComboHook != nullptr && BotAnnounceKillComboHook(source)))
				ShowKillMessage(multis[std::min<int>(killer->multicount, 5) - 2], self, source, true);
		}
		// Stored after the test above, which needs the time of the previous kill.
		killer->lastkilltime = time;
		const int fraglimit = GameRuleInt("fraglimit");
		// Tested after the frag was added, so the kill that reaches the limit ends the level. A
		// limit of 0 means none.
		if (deathmatch && fraglimit != 0 && FragTotal(source) >= fraglimit)
		{
			Printf("%s\n", GStringTable.GetString("TXT_FRAGLIMIT"));
			if (level != nullptr) LevelFlowService->ExitLevel(level, 0, false);
		}
	}

	// False when the death's listeners removed the body.
	bool PlayerDied(AActor *self, AActor *source, AActor *inflictor, int dmgflags, FName mod)
	{
		player_t *player = self->player;
		// The obituary comes before the listeners and scripts, which may remove the body it names.
		AActor::PrintObituary(self, inflictor, source, dmgflags, mod);
		FLevelLocals *level = self->Level;
		// The listeners hear of the death while the player is still standing and armed. A
		// voodoo doll's death is not its player's: they hear no player's number for it.
		EventHandlerService->PlayerDied(level,
		                                self == AActor::Checked(player->mo) ? PlayerIndex(player) : -1);
		LevelScriptService->StartTypedScripts(level, LevelScript_Death, self, true, 0, false);
		// Run stops on false, so the body gets no death state after it was destroyed.
		if (self->IsDestroyed()) return false;
		// 35 tics are one second of game time, counted from the level's clock.
		player->respawn_time = (level != nullptr ? level->time : 0) + 35;
		// A death without a source is booked like a suicide. With a player as source CountFrags
		// has already done the counting, so doing it here too would count it twice.
		if (source == nullptr)
		{
			player->frags[PlayerIndex(player)]++;
			player->fragcount--;
		}
		self->flags &= ~AF1_SOLID;
		player->playerstate = PST_DEAD;
		if (BotPlayerDiedHook != nullptr) BotPlayerDiedHook(self, pr_botrespawn);
		static const FName clsname("PlayerPawn"), dropname("DropWeapon");
		// The weapon belongs to the player's real pawn, so when a voodoo doll dies it is the pawn,
		// not the doll, that drops it.
		if (AActor *pawn = AActor::Checked(player->mo))
		{
			if (VMFunction *drop = PClassInfo::FindFunction(clsname, dropname)) CallNoArgs(pawn, drop);
		}
		// The map would go on showing a view that has ended.
		const int watcher = GameSessionService->ConsolePlayer();
		// Compares the camera of the player at this console, who may be watching someone else's
		// body; the range test keeps a bad index out of the array.
		if (watcher >= 0 && watcher < MAXPLAYERS && players[watcher].camera == self)
			StatusBarService->DeactivateAutomap();
		player->extralight = 0;
		return true;
	}

	// Picks the death state from the most specific label to the plainest and enters it. The health
	// passed in is the one Run read at the start, since scripts may have changed the actor's own
	// value by now.
	void EnterDeathState(AActor *self, AActor *inflictor, int gibhealth, int health)
	{
		// Extreme means health strictly below the gib limit: with a limit of -60, a health of -61
		// gibs and -60 does not. An inflictor with AF4_NOEXTREMEDEATH prevents it whatever the
		// health, and AF4_EXTREMEDEATH asks for it at any health.
		const bool extreme = inflictor == nullptr
		                         ? health < gibhealth
		                         : !(inflictor->flags4 & AF4_NOEXTREMEDEATH) &&
		                               (health < gibhealth || (inflictor->flags4 & AF4_EXTREMEDEATH));
		bool enteredExtreme = false;
		FState *state = nullptr;
		// A hit of the Extreme type asks for the extreme death even when it did not gib.
		const bool extremeType = self->DamageType == NAME_ExtremeType;
		// Cleared before the type is copied below, so that Extreme is handled as a wish for the
		// gib state and not as a damage type with a label of its own.
		if (extremeType) self->DamageType = NAME_None;
		const FName type = self->DamageType;
		// Finds the state for a damage type and, as a side effect, resets the actor's DamageType
		// when that type has no state. It works on the copy in type, so the reset does not disturb
		// its own later tests.
		auto typedLookup = [&]() -> FState *
		{
			if (FState *s = ExactState(self, NAME_DeathState, type)) return s;
			// Ice without a Death.Ice state may use the generic freeze, for players and monsters
			// alone and unless dehacked or the actor's flag forbids it.
			if (type == NAME_IceType && deh.NoAutofreeze == 0 && !(self->flags4 & AF4_NOICEDEATH) &&
			    (self->player != nullptr || (self->flags3 & AF3_ISMONSTER)))
			{
				if (FState *s = self->GetClass()->FindStateByString("GenericFreezeDeath", true)) return s;
				// An actor that could have frozen but has no generic freeze state goes on to the
				// plain death, without trying the extreme one.
				self->DamageType = NAME_None;
				return nullptr;
			}
			// Massacre is kept although it has no state, so code that runs in the death state can
			// still see it.
			if (type != NAME_MassacreType) self->DamageType = NAME_None;
			if (extreme)
			{
				if (FState *s = ExactState(self, NAME_DeathState, NAME_ExtremeType))
				{
					enteredExtreme = true;
					return s;
				}
			}
			return nullptr;
		};
		if (extreme)
		{
			if (type == NAME_None)
			{
				state = ExactState(self, NAME_DeathState, NAME_ExtremeType);
				enteredExtreme = state != nullptr;
			}
			else
			{
				// The order for a gibbing typed hit is Death.Extreme.type, then Death.type, then
				// Death.Extreme. For a type of Fire, an actor with both Death.Fire and
				// Death.Extreme therefore burns instead of gibbing.
				state = ExactState(self, NAME_DeathState, NAME_ExtremeType, type);
				enteredExtreme = state != nullptr;
				if (state == nullptr) state = typedLookup();
			}
		}
		else if (extremeType)
		{
			state = ExactState(self, NAME_DeathState, NAME_ExtremeType);
			enteredExtreme = state != nullptr;
		}
		else if (type != NAME_None)
		{
			state = typedLookup();
		}
		if (state == nullptr)
		{
			const FName death[1] = {NAME_DeathState};
			// The last resort is the plain Death label, looked up without demanding an exact
			// match.
			state = self->GetClass()->FindState(1, death, false);
		}
		if (state == nullptr)
		{
			// An actor with nothing to show for its death is removed, but one with a player is
			// left in place.
			if (self->player == nullptr) self->Destroy();
			return;
		}
		if (enteredExtreme)
		{
			// A forced gib may leave health above the limit, so it is pushed below: health -20
			// with a limit of -60 becomes -61. Health that is already lower stays. A player's body
			// carries a cheat flag for this instead.
			if (self->player == nullptr)
				self->health = std::min(self->health, gibhealth - 1);
			else
				self->player->cheats |= CF_EXTREMELYDEAD;
		}
		// When SetState reports failure the actor is left alone, tics included.
		if (!self->SetState(state)) return;
		if (self->tics > 1)
		{
			// Takes 0 to 3 tics off the first frame so that monsters killed together do not fall
			// in step. The result stays at least 1: 3 tics less 3 would be 0. Frames of one tic or
			// of endless length never get here.
			self->tics -= int(pr_killmobj.GenRand32() & 3);
			if (self->tics < 1) self->tics = 1;
		}
	}

	// Actors already inside Die: the death of a morphed actor's other form must not come back
	// to the one that started it.
	std::vector<AActor *> Dying;

	class FActorDeath : public FActorDeathService
	{
	public:
		void Die(AActor *self, AActor *source, AActor *inflictor, int dmgflags, FName mod) override
		{
			// A second death of the same actor while the first is still running is dropped.
			if (std::find(Dying.begin(), Dying.end(), self) != Dying.end()) return;
			Dying.push_back(self);
			Run(self, source, inflictor, dmgflags, mod);
			// Searched for again, because nested deaths may have grown the vector and made an
			// earlier iterator invalid.
			Dying.erase(std::find(Dying.begin(), Dying.end(), self));
		}

	private:
		static void Run(AActor *self, AActor *source, AActor *inflictor, int dmgflags, FName mod)
		{
			// Destroyed actors are treated as absent from the start, so the later steps need only
			// test for null.
			if (source != nullptr && source->IsDestroyed()) source = nullptr;
			if (inflictor != nullptr && inflictor->IsDestroyed()) inflictor = nullptr;
			// Both values are read before any script runs; the choice of gib or normal death for
			// this actor and its other form rests on them.
			const int health = self->health;
			const int gibhealth = self->GetGibHealth();

			// 2. A morphed actor takes its other form along.
			AActor *alt = AActor::Checked(self->alternative);
			if (alt != nullptr && !(self->flags & AF1_UNMORPHED))
			{
				if (VMFunction *morphed = Hook(self, "MorphedDeath"))
				{
					// The style is asked for before MorphedDeath, which may undo the morph;
					// without the function it stays 0.
					int style = 0;
					if (VMFunction *getstyle = Hook(self, "GetMorphStyle"))
					{
						VMValue param(static_cast<const void *>(self));
						VMReturn ret(&style);
						VMCall(getstyle, &param, 1, &ret, 1);
					}
					CallNoArgs(self, morphed);
					const bool linked = AActor::Checked(self->alternative) != nullptr;
					// The other form dies too in two cases: the link still stands and this actor
					// has no player, or the link is gone and the style does not say that undoing
					// the morph saves it. A form already marked as killed is not killed twice.
					if (!alt->IsDestroyed() && !(alt->flags6 & AF6_KILLED) &&
					    ((linked && self->player == nullptr) || (!linked && !(style & MRF_UNDOBYDEATHSAVES))))
					{
						const int altgib = alt->GetGibHealth();
						// The kind of death carries over, measured by the other form's own limit.
						// If this actor gibbed and the other has health 40 and limit -100, it is
						// set to -101; otherwise 40 becomes 0.
						alt->health =
						    health < gibhealth ? std::min(alt->health, altgib - 1) : std::min(alt->health, 0);
						// Copied before CallDie, so that the other form picks its death state by
						// the same damage type.
						alt->DamageTypeReceived = self->DamageTypeReceived;
						alt->DamageType = self->DamageType;
						alt->special1 = self->special1;
						alt->CallDie(source, inflictor, dmgflags, mod);
					}
				}
			}
			if (self->IsDestroyed()) return;

			// 3. Inventory hears of it.
			self->effects &= uint8_t(~AEF_RESPAWNINVUL);
			for (AActor *item = AActor::Checked(self->Inv); item != nullptr;)
			{
				// Read before the call, since OwnerDied may take the item out of the list or
				// destroy it.
				AActor *next = AActor::Checked(item->Inv);
				if (VMFunction *died = Hook(item, "OwnerDied")) CallNoArgs(item, died);
				item = next;
			}

			// 4. A missile only explodes.
			if (self->flags & AF1_MISSILE)
			{
				// Leaves before the flags, the counting and the death state, so a missile becomes
				// no corpse and counts as no kill.
				self->ExplodeMissile(nullptr, nullptr);
				return;
			}

			// 5. to 7. The handlers see the thing as it was hit: still shootable, not yet
			// counted, its special not yet fired.
			if (source != nullptr) self->target = source;
			EventHandlerService->WorldThingDied(self, inflictor);
			if (self->IsDestroyed()) return;
			// Players run no kill scripts here; PlayerDied starts the death scripts for them.
			// AF7_NOKILLSCRIPTS wins over both the actor's own flag and the game-wide setting.
			if (self->player == nullptr && !(self->flags7 & AF7_NOKILLSCRIPTS) &&
			    ((self->flags7 & AF7_USEKILLSCRIPTS) || gameinfo.forcekillscripts))
				StartKillScripts(self);
			self->flags &= ~(AF1_SHOOTABLE | AF1_FLOAT | AF1_SKULLFLY);
			if (!(self->flags4 & AF4_DONTFALL)) self->flags &= ~AF1_NOGRAVITY;
			self->flags |= AF1_DROPOFF;
			// A corpse is made of monsters, of player pawns and of anything with a Raise state,
			// unless AF6_DONTCORPSE forbids it.
			if (!(self->flags6 & AF6_DONTCORPSE) &&
			    ((self->flags3 & AF3_ISMONSTER) || ExactState(self, NAME_RaiseState) != nullptr ||
			     IsPlayerPawnClass(self->GetClass())))
				self->flags |= AF1_CORPSE;
			// The morph step above reads this flag on the other form to see whether it has died
			// already.
			self->flags6 |= AF6_KILLED;

			// 8. Height.
			if (VMFunction *height = Hook(self, "GetDeathHeight"))
			{
				// Starts from the present height, and the script's result replaces it.
				double result = self->Height;
				VMValue param(static_cast<const void *>(self));
				VMReturn ret(&result);
				VMCall(height, &param, 1, &ret, 1);
				self->Height = result;
			}

			// 9. The death special.
			if (self->special != 0 && (!(self->flags & AF1_SPECIAL) || (self->flags3 & AF3_ISMONSTER)) &&
			    !(self->activationtype & THINGSPEC_NoDeathSpecial))
				P_ActivateThingSpecial(self, source, true);
			// The special may have removed the actor, and the counting below reads its flags.
			if (self->IsDestroyed()) return;

			// 10, 11. Counting.
			const bool countsKill = (self->flags & AF1_COUNTKILL) && !(self->flags & AF1_FRIENDLY);
			FLevelLocals *level = self->Level;
			if (countsKill && level != nullptr) level->killed_monsters++;
			if (source != nullptr && source->player != nullptr)
			{
				if (countsKill) source->player->killcount++;
				// Frags are not counted for deaths at map time 0, before play has begun.
				if (self->player != nullptr && level != nullptr && level->maptime != 0)
					CountFrags(self, source);
			}
			else if (!GameSessionService->NetGame() && countsKill)
			{
				// Outside net games a monster that died by anything other than a player is still
				// credited to the first player, so the kill tally can keep up with
				// killed_monsters.
				players[0].killcount++;
			}

			// 12. A player's death.
			if (self->player != nullptr)
			{
				if (!PlayerDied(self, source, inflictor, dmgflags, mod)) return;
			}

			// 13. A morph's leftover form goes.
			if (self->flags & AF1_UNMORPHED)
			{
				self->Destroy();
				return;
			}

			// 14. The death state.
			EnterDeathState(self, inflictor, gibhealth, health);
		}
	};

	FActorDeath ActorDeath;
} // namespace

void Actors_InstallDeathService()
{
	ActorDeathService.Install(&ActorDeath);
}

// ---------------------------------------------------------------------------------------------
// Obituaries

namespace
{
	// The rows follow the gender 0 to 3 and the columns the codes %g, %h, %p, %s and %r.
	// FormatGenderedMessage indexes by position, so the order must not change.
	const char *const Pronouns[4][5] = {
	    {"he", "him", "his", "his", "he's"},
	    {"she", "her", "her", "hers", "she's"},
	    {"they", "them", "their", "theirs", "they're"},
	    // The possessive pronoun of "it" has no apostrophe.
	    {"it", "it", "its", "its", "it's"},
	};

	// The environment message of a means of death, null for none.
	const char *EnvironmentMessage(FName mod)
	{
		static const struct
		{
			const char *type, *message;
		} table[] = {{"Drowning", "$OB_WATER"},  {"Slime", "$OB_SLIME"}, {"Falling", "$OB_FALLING"},
		             {"Suicide", "$OB_SUICIDE"}, {"Exit", "$OB_EXIT"},   {"Crush", "$OB_CRUSH"},
		             {"Fire", "$OB_LAVA"}};
		// Messages returned here begin with "$", which PrintObituary resolves through the string
		// table.
		for (const auto &entry : table)
			if (mod == FName(entry.type)) return entry.message;
		return nullptr;
	}

	FString ScriptObituary(AActor *attacker, AActor *victim, AActor *inflictor, FName mod, bool playerattack)
	{
		static const FScriptHook hook("GetObituary");
		VMFunction *func = ScriptVirtualOverride(attacker, hook);
		if (func == nullptr) return FString();
		// The order is the parameter order of the script function, with the attacker as self. The
		// damage type travels as its name index and the bool as an int.
		VMValue params[5] = {VMValue(static_cast<const void *>(attacker)),
		                     VMValue(static_cast<const void *>(victim)),
		                     VMValue(static_cast<const void *>(inflictor)), VMValue(int(mod.GetIndex())),
		                     VMValue(int(playerattack))};
		FString result;
		VMReturn ret(&result);
		VMCall(func, params, 5, &ret, 1);
		return result;
	}

	FString DamageTypeObituary(FName mod)
	{
		return DamageTypeDefinition::GetObituary(mod);
	}
} // namespace

void FormatGenderedMessage(const char *text, FString &out, int gender, const char *victim, const char *killer)
{
	out = "";
	if (text == nullptr) return;
	gender = std::clamp(gender, 0, 3);
	for (const char *p = text; *p != 0; p++)
	{
		if (*p != '%')
		{
			out += *p;
			continue;
		}
		// At the end of the text this reads the terminating zero, which matches no code, so a
		// trailing "%" is written as it is.
		const char code = p[1];
		const char *insert = nullptr;
		switch (code)
		{
		case 'o':
			insert = victim;
			break;
		case 'k':
			insert = killer;
			break;
		case 'g':
			insert = Pronouns[gender][0];
			break;
		case 'h':
			insert = Pronouns[gender][1];
			break;
		case 'p':
			insert = Pronouns[gender][2];
			break;
		case 's':
			insert = Pronouns[gender][3];
			break;
		case 'r':
			insert = Pronouns[gender][4];
			break;
		default:
			break;
		}
		if (insert == nullptr)
		{
			// The "%" stays and the next character is read as plain text.
			out += '%';
			continue;
		}
		out += insert;
		// Steps over the code letter. The inserted name is not scanned again, so a player called
		// "%k" is printed literally.
		p++;
	}
}

// Chooses one message for a player's death. The string table, the attacker's script and the damage
// type are asked first, then the environment message, then the defaults; the text is formatted
// last.
void AActor::PrintObituary(AActor *victim, AActor *inflictor, AActor *attacker, int dmgflags, FName mod)
{
	// A voodoo doll is not its player's pawn, so its death prints nothing.
	if (victim == nullptr || victim->player == nullptr || Checked(victim->player->mo) != victim) return;
	if (!BoolCVarValue(show_obituaries)) return;
	if (inflictor != nullptr && inflictor->IsDestroyed()) inflictor = nullptr;
	if (attacker != nullptr && attacker->IsDestroyed()) attacker = nullptr;

	// The inflictor is a doll when its player's pawn is a different actor.
	const bool voodoo =
	    inflictor != nullptr && inflictor->player != nullptr && Checked(inflictor->player->mo) != inflictor;
	const char *envmessage = nullptr;
	if (voodoo)
	{
		mod = NAME_None;
		envmessage = "$OB_VOODOO";
	}
	if (envmessage == nullptr) envmessage = EnvironmentMessage(mod);
	// The voice announcer may speak for deaths by players and by the world.
	if (BotAnnounceObituaryHook != nullptr && (attacker == nullptr || attacker->player != nullptr))
	{
		static const FName telefrag("Telefrag");
		// When the hook returns true the announcer has dealt with the death and no text is
		// printed.
		if (BotAnnounceObituaryHook(attacker, victim, mod == telefrag)) return;
	}

	FString message;
	bool haveMessage = false;
	if (attacker != nullptr)
	{
		if (attacker == victim)
		{
			message = "$OB_KILLEDSELF";
			haveMessage = true;
		}
		else
		{
			FString name;
			// The most specific name wins: for an attacker of class DoomImp and type Melee,
			// Obituary_DoomImp_Melee is tried first, then Obituary_DoomImp, and then the
			// attacker's own script.
			name.Format("Obituary_%s_%s", attacker->GetClass()->TypeName.GetChars(), mod.GetChars());
			if (GStringTable.Exists(name.GetText()))
			{
				message = FString("$") + name;
				haveMessage = true;
			}
			else
			{
				name.Format("Obituary_%s", attacker->GetClass()->TypeName.GetChars());
				if (GStringTable.Exists(name.GetText()))
				{
					message = FString("$") + name;
					haveMessage = true;
				}
				else
				{
					message =
					    ScriptObituary(attacker, victim, inflictor, mod, (dmgflags & PlayerAttack) != 0);
					haveMessage = message.Length() > 0;
				}
			}
		}
	}
	else
	{
		message = voodoo ? FString("$OB_VOODOO") : DamageTypeObituary(mod);
		haveMessage = message.Length() > 0;
	}
	// The environment message fills in when nothing above gave a text, even if there was an
	// attacker.
	if (!haveMessage && envmessage != nullptr)
	{
		message = envmessage;
		haveMessage = true;
	}

	// Supplies both the class for the default strings and the name for %k. With a monster as
	// killer that is the victim, so %k then gives the victim's name.
	AActor *namer = attacker != nullptr && attacker->player != nullptr ? attacker : victim;
	const int gender = PlayerGender(victim->player);
	const char *text = nullptr;
	FString resolved;
	if (haveMessage)
	{
		// A leading "$" marks a string table key; anything else is the text itself. In that case
		// text points into message, which must stay alive and unchanged until the formatting
		// below.
		if (message[0] == '$')
			text = GStringTable.FindString(message.GetText() + 1, nullptr, gender);
		else
			text = message.GetText();
	}
	if (text == nullptr)
	{
		const char *clsname = namer->GetClass()->TypeName.GetChars();
		FString name;
		// Reached without a message or with a key the table does not know. Melee deaths try
		// DEFHITOB_ first, and OB_DEFAULT is the last choice.
		if (mod == NAME_MeleeType)
		{
			name.Format("DEFHITOB_%s", clsname);
			text = GStringTable.FindString(name.GetText(), nullptr, gender);
		}
		if (text == nullptr)
		{
			name.Format("DEFOB_%s", clsname);
			text = GStringTable.FindString(name.GetText(), nullptr, gender);
		}
		if (text == nullptr) text = GStringTable.FindString("OB_DEFAULT", nullptr, gender);
	}
	// An empty string in the table silences the obituary.
	if (text == nullptr || *text == 0) return;
	const FString killername = namer->player != nullptr ? PlayerName(namer->player) : FString();
	FString out;
	FormatGenderedMessage(text, out, gender, PlayerName(victim->player).GetText(), killername.GetText());
	PrintfEx(1, "%s\n", out.GetText());
}

// ---------------------------------------------------------------------------------------------
// Commands

namespace
{
	// The second byte of a NetGenericCheat command, telling which of the two massacres is meant.
	constexpr uint8_t CHEAT_MASSACRE = 19, CHEAT_MASSACRE2 = 53;

	// Writes the command byte, the characters of the name and a closing zero: a name of three
	// letters makes five bytes. The name is not checked against the known classes here.
	void SendClassCommand(ENetCommand id, const char *name)
	{
		std::vector<uint8_t> command;
		command.push_back(id);
		for (const char *c = name; *c != 0; c++)
			command.push_back(uint8_t(*c));
		command.push_back(0);
		NetCommandService->WriteCommand(command.data(), command.size());
		C_HideConsole();
	}
} // namespace

CCMD(kill)
{
	if (argv.argc() > 1)
	{
		// A true result means cheats are refused. Plain suicide, without an argument, does not
		// pass this test.
		if (GameSessionService->CheckCheatmode(true, false)) return;
		if (strcasecmp(argv[1], "monsters") == 0 || strcasecmp(argv[1], "baddies") == 0)
		{
			const uint8_t command[2] = {uint8_t(NetGenericCheat), strcasecmp(argv[1], "monsters") == 0
			                                                          ? CHEAT_MASSACRE
			                                                          : CHEAT_MASSACRE2};
			NetCommandService->WriteCommand(command, 2);
			C_HideConsole();
		}
		else
		{
			// Any other word is taken as a class name.
			SendClassCommand(NetKillClass, argv[1]);
		}
		return;
	}
	// The rule stops the suicide before anything is written to the net stream.
	if (uint32_t(GameRuleInt("dmflags2")) & DF2_DISALLOWSUICIDE) return;
	const uint8_t command = uint8_t(NetSuicide);
	NetCommandService->WriteCommand(&command, 1);
	C_HideConsole();
}

CCMD(remove)
{
	if (argv.argc() != 2)
	{
		Printf("Usage: remove <actor class name>\n");
		return;
	}
	if (GameSessionService->CheckCheatmode(true, false)) return;
	SendClassCommand(NetRemoveClass, argv[1]);
}

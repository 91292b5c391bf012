// The player think: the native steps of every player's tic, the hand-over to the pawn's script
// PlayerThink, and the natives that script calls, with falling damage and the freeze test.
#include "simulation/actors/playerthink.h"
#include "simulation/actors/actorscriptfields.h"
#include "simulation/actors/actorsound.h"

#include <cmath>

#include "simulation/records/actor.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "simulation/actors/actorsound.h"
#include "simulation/actors/conversationhooks.h"
#include "framework/utility/engineerrors.h"
#include "simulation/actors/ffloorqueries.h"
#include "simulation/gamedata/gamebaseclasses.h"
#include "simulation/records/levellocals.h"
#include "framework/utility/random.h"
#include "simulation/records/mapgeometry.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "simulation/records/dmflags.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/levelflags.h"
#include "simulation/records/player.h"
#include "simulation/actors/playerpawn.h"
#include "simulation/world/playsimservice.h"
#include "framework/utility/printf.h"
#include "simulation/gamesound/doomsoundengine.h"
#include "simulation/gamesound/soundstarts.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/world/sectorspecials.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmnatives.h"
#include "framework/music/musicplayer.h"

// The default is 1/256. The value is copied to the current level, and the level's air friction is
// worked out again from it; without a level the setting just keeps its value.
CUSTOM_CVAR(Float, sv_aircontrol, 0.00390625f, CVF_ServerInfo | CVF_NoInitCall,
            "how much a player can steer in the air")
{
	if (FLevelLocals *level = CurrentLevel)
	{
		level->aircontrol = double(float(self));
		level->UpdateAirFriction();
	}
}

namespace
{
	// Declared with the players' code; no native step draws from it.
	FNamedRNG pr_skullpop("SkullPop");

	// Serves both as the smallest turn worth applying and as the height tolerance of the floor
	// test.
	constexpr double AngleOffsetMinimum = 1.0 / 65536;

	int PlayerNumber(const player_t *player)
	{
		const ptrdiff_t n = player - players;
		return n >= 0 && n < MAXPLAYERS ? int(n) : -1;
	}

	// The floor height is taken at the body's own position, so slopes work. Over a floor at 64, a
	// body up to 1/65536 above 64 still counts as standing.
	bool BodyOnFloor(const AActor *body)
	{
		if (body->CurSector == nullptr) return false;
		return body->pos.Z <=
		       body->CurSector->floorplane.ZatPoint(body->pos.X, body->pos.Y) + AngleOffsetMinimum;
	}
} // namespace

// The tests run from the strongest to the most particular. The title level and the cheat flag need
// no body, and a body's own freezetics holds it even when it is exempt from the time freeze.
bool player_t::IsTotallyFrozen() const
{
	if (gamestate == GameState_TitleLevel) return true;
	if (cheats & CF_TOTALLYFROZEN) return true;
	const AActor *body = mo;
	if (body == nullptr) return false;
	if (body->freezetics > 0) return true;
	const FLevelLocals *level = body->Level;
	if ((body->flags5 & AF5_NOTIMEFREEZE) || level == nullptr || level->frozen == 0) return false;
	// In a time freeze, a body with no player record and one run by a live bot are both held,
	// whichever bit of `frozen` is set.
	if (body->player == nullptr || (body->player->Bot != nullptr && !body->player->Bot->IsDestroyed()))
		return true;
	// For a human player just the lowest bit counts: a value of 2 leaves the player free, a value
	// of 1 holds anyone whose timefreezer is 0.
	if (!(level->frozen & 1)) return false;
	return timefreezer == 0;
}

// Everything the script reads is brought up to date first: view turns, subtitle count, cheat
// flags, commands and previous bob. The pawn's PlayerThink runs last.
void P_PlayerThink(player_t *player)
{
	AActor *body = player->mo;
	// The message counts players from 1, so players[0] is reported as player 1. All that follows
	// relies on the body being there.
	if (body == nullptr) I_Error("No player %td start\n", player - players + 1);

	double *angles[3] = {&body->pitch, &body->angle, &body->roll};
	double *previous[3] = {&body->PrevPitch, &body->PrevAngle, &body->PrevRoll};
	for (int i = 0; i < 3; i++)
	{
		// The previous angle is set along with the current one, so the view jumps to the new angle
		// instead of being drawn turning towards it.
		if (std::fabs(player->AngleOffsetTargets[i]) >= AngleOffsetMinimum)
		{
			*angles[i] += player->AngleOffsetTargets[i];
			*previous[i] = *angles[i];
		}
		// Cleared even when too small to apply, so that tiny offsets do not add up over several
		// tics.
		player->AngleOffsetTargets[i] = 0;
	}
	if (player->SubtitleCounter > 0) player->SubtitleCounter--;
	// A live bot stops here in a time freeze, with its commands and cheat flags untouched. A human
	// player goes on to the script.
	if (body->Level != nullptr && body->Level->frozen != 0 && player->Bot != nullptr &&
	    !player->Bot->IsDestroyed())
		return;
	// Predicted tics are left out of the log because they are run again for real later.
	if (debugfile != nullptr && !(player->cheats & CF_PREDICTING))
		fprintf(debugfile, "tic %d for pl %d: (%f, %f, %f, %f) b:%02x p:%d y:%d f:%d s:%d u:%d\n", gametic,
		        int(player - players), body->pos.X, body->pos.Y, body->pos.Z, body->angle,
		        unsigned(player->cmd.ucmd.buttons), player->cmd.ucmd.pitch, player->cmd.ucmd.yaw,
		        player->cmd.ucmd.forwardmove, player->cmd.ucmd.sidemove, player->cmd.ucmd.upmove);

	// These flags last one tic: whatever sets them must do so again after this point.
	player->cheats &= ~uint32_t(CF_PERTICMASK);
	// The old buttons must be saved before the next line overwrites original_cmd, or both would
	// show the same tic.
	player->original_oldbuttons = player->original_cmd.buttons;
	player->original_cmd = player->cmd.ucmd;
	static const FName namePrevBob("prevBob");
	// Stored before the script runs, so the field holds the bob that the last think left behind.
	try
	{
		*static_cast<double *>(body->GetScriptVariable(namePrevBob, nullptr)) = player->bob;
	}
	catch (const CRecoverableError &)
	{
		// A pawn class without the field keeps no previous bob.
	}
	if (VMFunction *think = P_PawnVirtual(body, "PlayerThink"))
	{
		VMValue params[1] = {VMValue(static_cast<const void *>(body))};
		VMCall(think, params, 1, nullptr, 0);
	}
}

// MUSINFOtics runs down one step a call and the change comes on the call that finds 0. A start
// value of 2 gives 2, 1, 0, so the third call acts.
void P_CheckMusicChange(AActor *pawn)
{
	player_t *player = pawn->player;
	if (player == nullptr) return;
	AActor *changer = AActor::Checked(player->MUSINFOactor);
	if (player->MUSINFOtics < 0 || changer == nullptr) return;
	// The decrement happens even when 0 is found, which leaves -1 and keeps the change from
	// repeating.
	if (player->MUSINFOtics-- != 0) return;
	// Only the local player hears the change; the simulation goes on alike everywhere.
	if (PlayerNumber(player) == consoleplayer)
	{
		// Argument 0 picks the music: 0 asks for "*", any other number is looked up in the map's
		// MusicMap. A number missing there leaves the present music playing. Argument 1 goes along
		// as the order.
		const int number = changer->args[0];
		if (number == 0)
			S_ChangeMusic("*", 0, true, false);
		else if (pawn->Level != nullptr && pawn->Level->info != nullptr)
		{
			if (const FName *music = pawn->Level->info->MusicMap.CheckKey(number))
				S_ChangeMusic(music->GetChars(), changer->args[1], true, false);
		}
	}
	DebugPrintf(3, "MUSINFO change for player %d to %d\n", PlayerNumber(player), changer->args[0]);
}

namespace
{
	// A body whose other form is gone is no longer morphed: the dangling link is dropped.
	bool StillMorphed(AActor *pawn)
	{
		if (pawn->alternative != nullptr && pawn->alternative->IsDestroyed()) pawn->alternative = nullptr;
		return pawn->alternative != nullptr;
	}
} // namespace

// Applies the effects of 3D floors, then the sector, then the floor's terrain, and last decides on
// the falling scream. A pawn without a player gets none of these.
void P_CheckEnvironment(AActor *pawn)
{
	player_t *player = pawn->player;
	if (player == nullptr) return;
	PlayerOnSpecial3DFloor(player);
	PlayerInSpecialSector(player);
	// A body in the air over the flat is spared its terrain effect unless it is in water.
	if (pawn->CurSector != nullptr && (BodyOnFloor(pawn) || pawn->waterlevel != 0))
		PlayerOnSpecialFlat(player, pawn->CurSector->GetTerrain(0));

	static const FName nameMin("FallingScreamMinSpeed"), nameMax("FallingScreamMaxSpeed");
	const double *minspeed = static_cast<const double *>(pawn->GetScriptVariable(nameMin, nullptr));
	const double *maxspeed = static_cast<const double *>(pawn->GetScriptVariable(nameMax, nullptr));
	if (minspeed == nullptr || maxspeed == nullptr) return;
	// The two limits are positive speeds while falling makes Vel.Z negative. With limits of 35 and
	// 40, a fall at -37 screams and one at -45 does not.
	if (pawn->Vel.Z <= -*minspeed && pawn->Vel.Z >= -*maxspeed && pawn->waterlevel == 0)
	{
		if (StillMorphed(pawn)) return;
		const FSoundIndex scream(S_FindActorSound(pawn, "*falling"));
		// Without the check for a sound already playing, the scream would start afresh on every
		// tic of the fall.
		if (scream.ID > 0 && !ActorIsPlayingSound(pawn, CHAN_VOICE, scream))
			ActorStartSound(pawn, CHAN_VOICE, scream, 1, ATTN_NORM);
	}
}

void P_CheckUse(AActor *pawn)
{
	player_t *player = pawn->player;
	if (player == nullptr) return;
	// The flag lets a held button through once; it must be released before it acts again. Talking
	// to someone in front comes first, and lines are used just when nobody answers.
	if (player->cmd.ucmd.buttons & 0x2)
	{
		if (player->usedown) return;
		player->usedown = true;
		if (!pawn->TalkToFacing()) player->UseLines();
	}
	else
	{
		player->usedown = false;
	}
}

// Works from its arguments alone and changes nothing. The figure 1000000 marks a fall that is
// fatal outright, and P_FallingDamage tests for it.
int P_FallingDamageAmount(int mode, double velz, int health)
{
	const double speed = std::fabs(velz);
	int damage = 0;
	switch (mode)
	{
	case 0x10:
		if (speed <= 23) return 0;
		if (speed >= 63) return 1000000;
		{
			// At speed 30 the scaled value is about 20.87, its square a tenth of which is 43.55,
			// and less 24 this gives 19 damage.
			const double scaled = velz * 16 / 23;
			damage = int(std::trunc(scaled * scaled / 10 - 24));
		}
		// A fall slower than 39 leaves at least 1 health: at speed 35 the damage is 35, which a
		// body with 30 health takes as 29. A body already at 1 health gets no such mercy.
		if (velz > -39 && damage > health && health != 1) damage = health - 1;
		return damage;
	// Both mode bits together give a third, linear rule without an outright fatal speed: speed 30
	// gives 78.
	case 0x18:
		if (speed <= 20) return 0;
		return int(std::trunc(speed / 0.3814697265625));
	case 0x08:
		if (speed <= 19) return 0;
		if (speed >= 84) return 1000000;
		// Speed 40 gives (137.5 - 30) / 2 = 53.75, so 53. Just above 19 the formula falls below 1,
		// and the next line raises it to 1.
		damage = int(std::trunc((velz * velz * 0.0859375 - 30) * 0.5));
		return damage < 1 ? 1 : damage;
	default:
		return 0;
	}
}

// The falling damage in force: the deathmatch rules' two bits, or the level's own, which sit 15
// bits higher in its flag word.
static int FallingDamageMode(const FLevelLocals *level)
{
	// The shift by 15 below is right just as long as both pairs of flags keep this distance, so a
	// change to either breaks the build instead of the rule.
	static_assert(LEVEL_FALLDMG_ZD >> 15 == DF_OLDFALLDAMAGE && LEVEL_FALLDMG_HX >> 15 == DF_FALLDAMAGE);
	FBaseCVar *dmflags = FindConsoleVariable("dmflags");
	const int rules = dmflags != nullptr ? CVar_ToInt(dmflags->GetValueAs(CVAR_Int), CVAR_Int) : 0;
	const uint32_t levelbits = level != nullptr ? level->flags >> 15 : 0;
	// The two sources are merged, not ranked. If the level sets one bit and the rules the other,
	// the result is the combined mode 0x18.
	return int((levelbits | uint32_t(rules)) & (DF_OLDFALLDAMAGE | DF_FALLDAMAGE));
}

// Reads the fall speed from Vel.Z, so it must be called before the landing stops the body.
void P_FallingDamage(AActor *actor)
{
	const int mode = FallingDamageMode(actor->Level);
	if (mode == 0) return;
	// The exemption goes by the sector that gives the body its floor.
	if (actor->floorsector != nullptr && (actor->floorsector->Flags & SECF_NOFALLINGDAMAGE)) return;
	int damage = P_FallingDamageAmount(mode, actor->Vel.Z, actor->health);
	if (damage <= 0) return;
	if (player_t *player = actor->player)
	{
		// The landing sound and the alert that monsters hear come just with a fall that hurts.
		ActorStartSound(actor, CHAN_AUTO, "*land", 1, ATTN_NORM);
		actor->SoundAlert(actor, true, 0);
		static const FName nameBuddha("PowerBuddha");
		// Either cheat flag is enough; otherwise the inventory is searched for a PowerBuddha.
		const bool buddha = (player->cheats & (CF_GODMODE | CF_BUDDHA)) != 0 ||
		                    actor->FindInventory(PClassInfo::FindClass(nameBuddha), true) != nullptr;
		// One below the outright fatal figure, so the damage no longer counts as such a fall.
		if (damage >= 1000000 && buddha) damage = 999999;
	}
	static const FName nameFalling("Falling");
	// Both actor arguments are null: a fall has no inflictor and no attacker.
	actor->CallDamageMobj(nullptr, nullptr, damage, nameFalling, 0);
}

// The most particular sound of a death the player's sound class has: `name` for the kind of
// damage that killed, then `name` itself; 0 when the class has neither.
static int PlayerDeathSound(AActor *self, const char *name)
{
	if (self->player != nullptr && self->player->LastDamageType != NAME_None)
	{
		// For "*death" and the damage type Fire the name tried first is "*death-Fire".
		const FString typed = FString(name) + "-" + self->player->LastDamageType.GetChars();
		if (int id = S_FindActorSound(self, typed.GetText())) return id;
	}
	return S_FindActorSound(self, name);
}

// Goes from the most particular cry to the plainest, and each step runs just while no sound has
// been found.
static void A_PlayerScream(AActor *self)
{
	// A body without a player, or one whose class sets a DeathSound, skips the whole choice below.
	if (self->player == nullptr || self->DeathSound.ID > 0)
	{
		ActorStartSound(self, CHAN_VOICE,
		                self->DeathSound.ID > 0 ? self->DeathSound : FSoundIndex(S_FindSound("*death")), 1,
		                ATTN_NORM);
		return;
	}
	int channel = CHAN_VOICE;
	int sound = 0;
	// Depends on the speed at death and on falling damage being in force, not on the fall having
	// been the cause.
	if (FallingDamageMode(self->Level) != 0 && self->Vel.Z <= -39)
	{
		sound = S_FindActorSound(self, "*splat");
		channel = CHAN_BODY;
	}
	if (sound == 0 && self->special1 < 10) sound = PlayerDeathSound(self, "*wimpydeath");
	// At -60 health the order is "*crazydeath", "*xdeath", "*gibbed". At -100 or below,
	// "*crazydeath" is left out.
	if (sound == 0 && self->health <= -50)
	{
		if (self->health > -100) sound = PlayerDeathSound(self, "*crazydeath");
		if (sound == 0) sound = PlayerDeathSound(self, "*xdeath");
		if (sound == 0)
		{
			sound = PlayerDeathSound(self, "*gibbed");
			channel = CHAN_BODY;
		}
	}
	// Also catches the gibbed body for which none of the sounds above exist.
	if (sound == 0) sound = PlayerDeathSound(self, "*death");
	if (channel != CHAN_VOICE)
	{
		// The cry drowns the body's other sounds, but not its weapon's or its voice's.
		for (int other : {0, 3, 4, 5, 6, 7})
			S_StopActorSound(self, other);
	}
	ActorStartSound(self, channel, FSoundIndex(sound), 1, ATTN_NORM);
}

// Runs the squat hook, then the falling damage, then the grunt hook. Hooks and damage run script
// code that may destroy this body, so it is checked again after each.
void AActor::PlayerLandedOnThing(AActor *onmobj)
{
	static const FName nameSquat("PlayerSquatView"), nameGrunt("PlayerLandedMakeGruntSound");
	auto call = [this, onmobj](FName hook)
	{
		// The hook is called just when the look-up finds an override for this body.
		if (VMFunction *func = ScriptVirtualOverride(this, hook))
		{
			VMValue params[2] = {VMValue(static_cast<const void *>(this)),
			                     VMValue(static_cast<const void *>(onmobj))};
			VMCall(func, params, 2, nullptr, 0);
		}
	};
	call(nameSquat);
	// A predicted landing ends after the squat, so prediction deals no damage and makes no grunt.
	if (IsDestroyed() || (player != nullptr && (player->cheats & CF_PREDICTING))) return;
	P_FallingDamage(this);
	if (IsDestroyed()) return;
	call(nameGrunt);
}

// ---- the natives ----

namespace
{
	// Thin wrappers give the script natives their entry points, while native code can call the P_
	// functions directly.
	void PlayerPawn_CheckMusicChange(AActor *self)
	{
		P_CheckMusicChange(self);
	}
	void PlayerPawn_CheckEnvironment(AActor *self)
	{
		P_CheckEnvironment(self);
	}
	void PlayerPawn_CheckUse(AActor *self)
	{
		P_CheckUse(self);
	}
} // namespace

DEFINE_NATIVE_METHOD(APlayerPawn, CheckMusicChange, PlayerPawn_CheckMusicChange);
DEFINE_NATIVE_METHOD(APlayerPawn, CheckEnvironment, PlayerPawn_CheckEnvironment);
DEFINE_NATIVE_METHOD(APlayerPawn, CheckUse, PlayerPawn_CheckUse);
DEFINE_NATIVE_METHOD(AActor, A_PlayerScream, A_PlayerScream);

// What the pawn's script reads of its player.
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, mo);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, playerstate);
// Scripts see the inner ucmd under the plain name `cmd`, and `buttons` below names a part of that
// same command, so a write to one shows in the other.
DEFINE_NATIVE_FIELD_NAMED_X(_PlayerInfo, player_t, cmd.ucmd, cmd);
DEFINE_NATIVE_FIELD_NAMED_X(_PlayerInfo, player_t, cmd.ucmd.buttons, buttons);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, original_cmd);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, viewz);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, viewheight);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, deltaviewheight);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, bob);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, Vel);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, onground);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, health);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, cheats);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, MinPitch);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, MaxPitch);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, crouchfactor);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, crouchviewdelta);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, jumpTics);
// A value other than 0 lets this player move in a time freeze (see IsTotallyFrozen).
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, timefreezer);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, ReadyWeapon);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, PendingWeapon);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, refire);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, attackdown);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, oldbuttons);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, WeaponState);
// The level's copy, which the sv_aircontrol setting writes whenever it changes.
DEFINE_NATIVE_FIELD(FLevelLocals, aircontrol);

// Scripts address the command's fields by their own layout of the struct.
static_assert(sizeof(UserCmd) == 16 && offsetof(UserCmd, pitch) == 4 && offsetof(UserCmd, upmove) == 14);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, air_finished);
DEFINE_NATIVE_FIELD(FLevelLocals, airsupply);

// Who fights whom: teams of players and of the monsters designated to them, the friendship and
// hostility of FRIENDLY actors under the game mode, species from the class tree, and the test a
// monster search applies to each candidate target. Damage, death and the monster AI ask here.
#include "simulation/records/actor.h"
#include "simulation/actors/actorspawn.h"
#include "framework/console/cvars.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/levellocals.h"
#include "simulation/gamedata/mapinfo/skills.h"
#include "simulation/records/player.h"
#include "simulation/actors/internal/playerfriendship.h"
#include "simulation/actors/sight.h"

namespace
{
	// Marks the absence of a team. isTeammate rejects it explicitly, since two actors without a
	// team would otherwise compare as equal.
	constexpr int NO_TEAM = 255;

	bool Deathmatch()
	{
		return GameRuleInt("deathmatch") != 0;
	}

	bool Teamplay()
	{
		return GameRuleInt("teamplay") != 0;
	}

	// The pawn of player number `friendPlayer` - 1, null when there is none.
	AActor *FriendPawn(int friendPlayer)
	{
		// FriendPlayer numbers start at one: 1 means players[0], and 0 means no player.
		if (friendPlayer <= 0 || friendPlayer > MAXPLAYERS) return nullptr;
		return AActor::Checked(players[friendPlayer - 1].mo);
	}

	bool PawnsAreTeammates(int friendPlayerA, int friendPlayerB)
	{
		AActor *a = FriendPawn(friendPlayerA);
		// The second pawn may be null as well; isTeammate answers false for that.
		return a != nullptr && a->isTeammate(FriendPawn(friendPlayerB));
	}

	bool CountsAsKill(const AActor *actor)
	{
		return (actor->flags & AF1_COUNTKILL) && !(actor->flags & AF1_FRIENDLY);
	}
} // namespace

// A player's own team comes first, then the designated team, and only when that is unset the team
// of the player the actor is friendly to. The result can still be NO_TEAM.
int AActor::GetTeam()
{
	if (player != nullptr) return PlayerTeam(player);
	int team = DesignatedTeam;
	if (team == NO_TEAM && FriendPlayer != 0 && FriendPlayer <= MAXPLAYERS)
		team = PlayerTeam(&players[FriendPlayer - 1]);
	return team;
}

bool AActor::isTeammate(AActor *other)
{
	if (other == nullptr) return false;
	// Outside deathmatch two players are teammates when their FRIENDLY flags agree, whatever their
	// teams. Other pairs are teammates only under teamplay.
	if (!Deathmatch() && player != nullptr && other->player != nullptr)
		return (flags & AF1_FRIENDLY) == (other->flags & AF1_FRIENDLY);
	if (Teamplay())
	{
		const int team = GetTeam();
		return team != NO_TEAM && team == other->GetTeam();
	}
	return false;
}

// The answer is stored in Species, so the class tree is climbed once per actor. If monster class B
// derives from monster class A, and A's parent is not a monster, both get A. A class that is no
// monster by default gets its own name.
FName AActor::GetSpecies()
{
	if (Species != NAME_None) return Species;
	const PClassInfo *cls = GetClass();
	const auto isMonster = [](const PClassInfo *c) {
		// Reads the class defaults, not this actor's flags, so a flag changed during play does not
		// alter the species.
		return c->Defaults != nullptr &&
		       (reinterpret_cast<const AActor *>(c->Defaults)->flags3 & AF3_ISMONSTER);
	};
	if (isMonster(cls))
	{
		// The topmost ancestor reached through classes that are all monsters by default.
		while (cls->ParentClass != nullptr && cls->ParentClass->IsDescendantOf(RUNTIME_CLASS(AActor)) &&
		       isMonster(cls->ParentClass))
			cls = cls->ParentClass;
	}
	Species = cls->TypeName;
	return Species;
}

// Both sides need FRIENDLY. That is enough outside deathmatch; teamplay then asks for a shared
// team, directly or through the players they are friendly to.
bool AActor::isFriend(AActor *other)
{
	if (other == nullptr || !(flags & AF1_FRIENDLY) || !(other->flags & AF1_FRIENDLY)) return false;
	if (!Deathmatch()) return true;
	if (Teamplay())
		return isTeammate(other) || (FriendPlayer != 0 && other->FriendPlayer != 0 &&
		                             PawnsAreTeammates(FriendPlayer, other->FriendPlayer));
	// In deathmatch without teams, an actor with no friend player is a friend to every FRIENDLY
	// actor: 0 and 4 are friends, as are 4 and 4, while 2 and 5 go on to the teammate test.
	if (FriendPlayer == 0 || other->FriendPlayer == 0 || FriendPlayer == other->FriendPlayer) return true;
	return PawnsAreTeammates(FriendPlayer, other->FriendPlayer);
}

// Not the opposite of isFriend: two actors without FRIENDLY are neither friends nor hostile, so
// callers cannot swap one test for the negation of the other.
bool AActor::isHostile(AActor *other)
{
	if (other == nullptr) return false;
	const bool mine = (flags & AF1_FRIENDLY) != 0, theirs = (other->flags & AF1_FRIENDLY) != 0;
	if (!mine && !theirs) return false;
	if (mine != theirs) return true;
	if (!Deathmatch()) return false;
	if (Teamplay())
	{
		if (isTeammate(other)) return false;
		return !(FriendPlayer != 0 && other->FriendPlayer != 0 &&
		         PawnsAreTeammates(FriendPlayer, other->FriendPlayer));
	}
	// Without teams, hostility between two FRIENDLY actors needs two different friend players; a 0
	// on either side keeps the peace.
	return FriendPlayer != 0 && other->FriendPlayer != 0 && FriendPlayer != other->FriendPlayer &&
	       !PawnsAreTeammates(FriendPlayer, other->FriendPlayer);
}

bool AActor::IsAcceptableTarget(AActor *candidate)
{
	if (candidate == nullptr || candidate == this || candidate->IsDestroyed()) return false;
	if (candidate->player == nullptr && !(candidate->flags3 & AF3_ISMONSTER)) return false;
	if (!(candidate->flags & AF1_SHOOTABLE) || (candidate->flags2 & AF2_DORMANT) ||
	    (candidate->flags7 & AF7_NEVERTARGET))
		return false;

	// The actor on whose behalf the search runs. Summoned monsters take it from tracer, missiles
	// from target, and friendly actors from their player's pawn. If that actor is gone, or is the
	// candidate itself, the candidate is refused.
	AActor *master;
	if (flags5 & AF5_SUMMONEDMONSTER)
	{
		master = Checked(tracer);
		if (master == nullptr || master == candidate) return false;
	}
	else if (flags & AF1_MISSILE)
	{
		master = Checked(target);
		if (master == nullptr || master == candidate) return false;
	}
	else if ((flags & AF1_FRIENDLY) && FriendPlayer != 0)
	{
		master = FriendPawn(FriendPlayer);
		if (master == nullptr || master == candidate) return false;
	}
	else
	{
		master = this;
	}

	if (master->isFriend(candidate)) return false;
	// Spares monsters summoned by the same master, even where isFriend does not cover them.
	if ((candidate->flags5 & AF5_SUMMONEDMONSTER) && Checked(candidate->tracer) == master) return false;
	// Players of one cooperative game never hunt each other, bots of a local game included.
	if (multiplayer && !Deathmatch() && candidate->player != nullptr && master->player != nullptr)
		return false;
	// The master was asked above; this asks for the actor itself, whose FriendPlayer and team may
	// differ.
	if ((flags & AF1_FRIENDLY) && (candidate->flags & AF1_FRIENDLY) && isFriend(candidate)) return false;
	// Left until after the flag and friendship tests, so sight is checked only for candidates that
	// passed them.
	if (!CheckSight(this, candidate, 0)) return false;
	// The view tested is the master's: for a missile, that of the actor in its target field.
	if (flags3 & AF3_SCREENSEEKER) return master->CheckFov(candidate, 21.333333333333336);
	return true;
}

void AActor::CopyFriendliness(AActor *other, bool changeTarget, bool resetHealth)
{
	if (other == nullptr) return;
	// Leaves the monster count under the old flags and health and rejoins it at the end under the
	// new ones. A living counted monster made friendly takes a total of 10 to 9; one revived by
	// resetHealth adds 1 if it counts. Changes to flags or health must stay between the two steps.
	if (Level != nullptr && health > 0 && CountsAsKill(this)) Level->total_monsters--;
	TIDtoHate = other->TIDtoHate;
	LastLookActor = other->LastLookActor;
	LastLookPlayerNumber = other->LastLookPlayerNumber;
	// Just the listed bits are taken over; the rest of this actor's flags survive.
	flags = (flags & ~AF1_FRIENDLY) | (other->flags & AF1_FRIENDLY);
	constexpr uint32_t f3 = AF3_NOSIGHTCHECK | AF3_HUNTPLAYERS;
	constexpr uint32_t f4 = AF4_NOHATEPLAYERS | AF4_BOSSSPAWNED;
	flags3 = (flags3 & ~f3) | (other->flags3 & f3);
	flags4 = (flags4 & ~f4) | (other->flags4 & f4);
	FriendPlayer = other->FriendPlayer;
	DesignatedTeam = other->DesignatedTeam;
	if (changeTarget)
	{
		// If the other actor has no usable target, this one keeps its present target and
		// LastHeard.
		AActor *t = Checked(other->target);
		if (t != nullptr && !(t->flags3 & AF3_NOTARGET) && !(t->flags7 & AF7_NEVERTARGET))
		{
			target = t;
			LastHeard = t;
		}
	}
	if (resetHealth) health = SpawnHealth();
	if (Level != nullptr && health > 0 && CountsAsKill(this)) Level->total_monsters++;
}

bool AActor::CountsAsFast()
{
	// ALWAYSFAST wins when both flags are set; the skill decides only when neither is.
	if (flags5 & AF5_ALWAYSFAST) return true;
	if (flags5 & AF5_NEVERFAST) return false;
	return G_SkillPropertyInt(0) != 0;
}

bool AActor::IsAliveWithSeeState() const
{
	return health > 0 && SeeState != nullptr;
}

// A player's own copy of a user-info CVar, through the CVar hooks the game installs; null while
// the player's user info is not set up (the answer is then the local setting, nobody's own).
static FBaseCVar *PlayersOwnCVar(const player_t *player, const char *name)
{
	// The index comes from pointer subtraction, which is meaningful only inside the players array.
	if (player == nullptr || player < players || player >= players + MAXPLAYERS) return nullptr;
	const int pnum = int(player - players);
	FBaseCVar *var = GetCVar(pnum, name);
	return var != nullptr && var->PlayerNum == pnum ? var : nullptr;
}

int PlayerTeam(const player_t *player)
{
	const FBaseCVar *var = PlayersOwnCVar(player, "team");
	return var != nullptr ? var->GetValueAs(CVAR_Int).Int : NO_TEAM;
}

int PlayerGender(const player_t *player)
{
	const FBaseCVar *var = PlayersOwnCVar(player, "gender");
	const int gender = var != nullptr ? var->GetValueAs(CVAR_Int).Int : 0;
	// The value is a user setting, so anything outside 0 to 3 is read as 0.
	return gender >= 0 && gender <= 3 ? gender : 0;
}

bool PlayerFlyingViewBobs(const player_t *player)
{
	// Skips the ownership test of PlayersOwnCVar, so a variable that is not the player's own still
	// supplies the answer.
	if (player == nullptr || player < players || player >= players + MAXPLAYERS) return false;
	const FBaseCVar *var = GetCVar(int(player - players), "FViewBob");
	return var != nullptr && var->GetValueAs(CVAR_Bool).Bool;
}

FString PlayerName(const player_t *player)
{
	return player != nullptr ? player->UserName : FString();
}

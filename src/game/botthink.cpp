// What a bot decides each tic: its enemy and friend, dodging, fighting, following and roaming,
// when to fire and where to aim; the per-actor observation that feeds the bots, and the weapon
// hints of the BOTSUPP lumps.

#include <cmath>

#include "simulation/records/actor.h"
#include "simulation/records/actorflags.h"
#include "game/bots.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/detmath.h"
#include "framework/filesystem/filesystem.h"
#include "game/gameflow.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/mapgeometry.h"
#include "simulation/actors/monsterai.h"
#include "game/netgame.h"
#include "simulation/records/player.h"
#include "framework/utility/printf.h"
#include "simulation/actors/positioncheck.h"
#include "framework/utility/scanner.h"
#include "simulation/actors/sight.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/filesystem/textlumps.h"
#include "game/ticrunner.h"
#include "framework/utility/tmap.h"
#include "simulation/records/dmflags.h"

// Movement and firing draw from two separate generators, so an extra or missing draw in one kind
// of decision does not shift the other. Draws sit behind conditions, such as the one in
// DecideMovement that is skipped while strafe is still running, so reordering those tests changes
// later results.
FNamedRNG pr_botmove("BotMove");
FNamedRNG pr_botdofire("BotDoFire");

namespace
{
	constexpr double MonsterRange = 762.939453125;
	constexpr double MissileAvoidRange = 686.6455078125;
	constexpr double WorthLeavingFight = 534.0576171875;
	// A quarter of WorthLeavingFight: 534.0576171875 / 4. An item nearer than this is worth
	// leaving a fight for whatever its kind, provided CanWalkTo agrees.
	constexpr double QuarterWorth = 133.514404296875;
	constexpr double FriendFar = 457.763671875;
	constexpr double FriendNear = 228.8818359375;
	constexpr double FriendTooClose = 152.587890625;
	constexpr double DarkIgnored = 76.2939453125;
	// Used for two limits: the least distance at which AimExplosive considers a shot, and the
	// clear flight length that SimulateMissile has to reach.
	constexpr double SafeExplosive = 140;
	constexpr double CloseCombatRange = 256;
	constexpr int DarkLight = 50;

	// Keyed by the exact class name, so a weapon derived from a hinted one has no hint of its own.
	// FindBotWeaponHint returns pointers into this map; do not keep them across a reload.
	TMap<FName, FBotWeaponHint> WeaponHints;

	// Takes the field by reference and nulls it when the actor is destroyed, so later plain
	// comparisons such as dest == nullptr or dest == mate see a clean value. It says nothing about
	// health: a corpse still counts as live here.
	bool Live(AActor *&field)
	{
		if (field != nullptr && field->IsDestroyed()) field = nullptr;
		return field != nullptr;
	}

	bool ClassNamedInAncestry(PClassInfo *cls, const char *name)
	{
		// The second argument looks the name up without registering it. A name that does not exist
		// yet cannot belong to a class, hence the early false.
		const FName wanted(name, true);
		if (wanted == NAME_None) return false;
		for (PClassInfo *c = cls; c != nullptr; c = c->ParentClass)
			if (c->TypeName == wanted) return true;
		return false;
	}

	bool IsKind(AActor *actor, const char *name)
	{
		return actor != nullptr && ClassNamedInAncestry(actor->GetClass(), name);
	}

	// Leaves out untouched when the class has no such field, so callers preset it. The storage is
	// read as a 32-bit integer, so the name must belong to a field of that size.
	bool ScriptIntField(AActor *actor, FName name, int &out)
	{
		PSymbol *sym = actor->GetClass()->FindSymbol(name, true);
		if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PField))) return false;
		out = *static_cast<int32_t *>(actor->GetScriptVariable(name, nullptr));
		return true;
	}

	AActor *ScriptActorField(AActor *actor, FName name)
	{
		PSymbol *sym = actor->GetClass()->FindSymbol(name, true);
		if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PField))) return nullptr;
		return AActor::Checked(*static_cast<AActor **>(actor->GetScriptVariable(name, nullptr)));
	}

	// An item lacking either field counts as not full, so the bot still goes for it. With Amount
	// 200 and MaxAmount 200 it is full.
	bool IsFull(AActor *item)
	{
		int amount = 0, max = 0;
		if (!ScriptIntField(item, "Amount", amount) || !ScriptIntField(item, "MaxAmount", max)) return false;
		return amount >= max;
	}

	// A plain horizontal distance and not a square: callers divide it by a speed and compare it
	// with the ranges above. Height differences do not count.
	double Dist2(AActor *from, AActor *to)
	{
		return Distance2D(from, to);
	}

	// Normalizing the difference first handles the wrap at a full turn: 350 and 10 degrees are 20
	// apart, not 340.
	double AngularDistance(double a, double b)
	{
		return std::fabs(NormalizedAngle(a - b));
	}

	// A weapon without a hint counts as close combat. DecideFire relies on this: once this test
	// has failed, hint is known not to be null.
	bool CloseCombat(const FBotWeaponHint *hint)
	{
		return hint == nullptr || hint->combatDistance == 0;
	}

	// An actor without a sector gets 255, which is above DarkLight, so it is treated as well lit.
	int LightOf(AActor *actor)
	{
		return actor->CurSector != nullptr ? actor->CurSector->lightlevel : 255;
	}
} // namespace

// ---- weapon hints ----

void ParseBotWeaponInfo(FScriptScanner &sc)
{
	// An entry is a weapon class, a comma and a combat distance, then optional comma-separated
	// words, as in "SomeWeapon, 800, BOT_EXPLOSIVE, SomeMissile". A distance of 0 marks the weapon
	// as close combat.
	sc.SetCMode(true);
	while (sc.GetString())
	{
		PClassInfo *cls = PClassInfo::FindClass(sc.TokenText);
		// The rest of the entry dereferences cls, so it depends on ScriptError not returning.
		if (cls == nullptr || !ClassNamedInAncestry(cls, "Weapon"))
			sc.ScriptError("%s is not a weapon type", sc.TokenText);
		sc.MustGetStringName(",");
		sc.MustGetNumber();
		FBotWeaponHint hint;
		hint.combatDistance = sc.Number;
		while (sc.CheckString(","))
		{
			sc.MustGetString();
			if (sc.CurrentEquals("BOT_REACTION_SKILL_THING"))
				hint.flags |= BOT_REACTION_SKILL_THING;
			else if (sc.CurrentEquals("BOT_EXPLOSIVE"))
				hint.flags |= BOT_EXPLOSIVE;
			else if (sc.CurrentEquals("BOT_BFG"))
				hint.flags |= BOT_BFG;
			else
			{
				// A word that is not one of the flags is taken for the projectile class. If an
				// entry names several, the last one stays.
				PClassInfo *projectile = PClassInfo::FindClass(sc.TokenText);
				if (projectile == nullptr || !ClassNamedInAncestry(projectile, "Actor"))
					sc.ScriptError("Unknown token %s", sc.TokenText);
				hint.projectile = projectile;
			}
		}
		// A second entry for the same class replaces the first as a whole; flags and projectile
		// are not merged.
		WeaponHints.Insert(cls->TypeName, hint);
	}
}

void LoadBotWeaponInfo()
{
	WeaponHints.Clear();
	int lastLump = 0;
	int lump;
	// lastLump carries the search position from call to call, so the loop visits the BOTSUPP lumps
	// in turn and later ones override earlier ones.
	while ((lump = fileSystem.FindLump("BOTSUPP", &lastLump)) != -1)
	{
		FScriptScanner sc;
		OpenScannerLumpNum(sc, lump);
		ParseBotWeaponInfo(sc);
	}
	for (const char *name : {"PlasmaBall", "Ripper", "HornRodFX1"})
	{
		// The flag goes into the class defaults, where newly spawned actors get their flags from;
		// ObserveActor then reads it from the actor. Names that the running game does not define
		// are skipped.
		PClassInfo *cls = PClassInfo::FindClass(name);
		if (cls != nullptr && cls->Defaults != nullptr && ClassNamedInAncestry(cls, "Actor"))
			reinterpret_cast<AActor *>(cls->Defaults)->flags3 |= AF3_WARNBOT;
	}
}

const FBotWeaponHint *FindBotWeaponHint(PClassInfo *weaponClass)
{
	if (weaponClass == nullptr) return nullptr;
	return WeaponHints.CheckKey(weaponClass->TypeName);
}

const FBotWeaponHint *FindBotWeaponHint(const player_t *player)
{
	AActor *weapon = player != nullptr ? player->ReadyWeapon : nullptr;
	// A destroyed weapon counts as no weapon, and the null result makes the caller treat the bot
	// as a close combat fighter.
	if (weapon != nullptr && weapon->IsDestroyed()) weapon = nullptr;
	return weapon != nullptr ? FindBotWeaponHint(weapon->GetClass()) : nullptr;
}

// ---- observing actors ----

void FBotManager::ObserveActor(AActor *actor)
{
	// Subtracting the clock here and adding it at the end accumulates the elapsed time: 100 on
	// entry and 130 on exit add 30. The two flags raised next are lowered at the end as well, so a
	// return from inside the loop would upset all three.
	supportTime -= BotProfileClock();
	thinking = true;
	if (actor->Level != nullptr) actor->Level->BotsThinking = true;
	for (int i = 0; i < MAXPLAYERS; i++)
	{
		if (!playeringame[i]) continue;
		// A reference into the player table, so that a destroyed bot is cleared there and not just
		// in a local copy.
		DObject *&slot = players[i].Bot;
		if (slot == nullptr) continue;
		if (slot->IsDestroyed())
		{
			slot = nullptr;
			continue;
		}
		auto *bot = static_cast<DBot *>(slot);
		AActor *body = AActor::Checked(players[i].mo);
		if (body == nullptr) continue;
		if (actor->flags3 & AF3_ISMONSTER)
		{
			// A living monster controlled by a player becomes the enemy without a range or sight
			// test, but only if the bot has no enemy and they are not teammates. Otherwise a
			// monster in range and in sight replaces even a current enemy. Health is not tested
			// there; BuildTicCommand drops an enemy with none left before using it.
			if (actor->health >= 1 && !Live(bot->enemy) && actor->player != nullptr)
			{
				if (!actor->isTeammate(body)) bot->enemy = actor;
			}
			else if (Dist2(body, actor) < MonsterRange && CheckSight(body, actor, SF_SEEPASTBLOCKEVERYTHING))
			{
				bot->enemy = actor;
			}
		}
		else if (actor->flags & AF1_SPECIAL)
		{
			bot->ConsiderItem(actor);
			itemsOffered++;
		}
		else if (!Live(bot->missile) && (actor->flags3 & AF3_WARNBOT) && actor->target != body &&
		         bot->CanSeeWithin(actor, 90))
		{
			// A new missile is taken only when none is tracked. Since target holds the shooter,
			// the bot's own shots are left out. DecideMovement releases the missile later.
			bot->missile = actor;
		}
	}
	if (actor->Level != nullptr) actor->Level->BotsThinking = false;
	thinking = false;
	supportTime += BotProfileClock();
}

// Each early return rejects the item; reaching the end makes it the destination. The item in prev
// is refused so that the bot does not turn straight back to a place it has just left or given up.
void DBot::ConsiderItem(AActor *item)
{
	AActor *body = player->mo;
	if ((item->renderflags & ARF1_INVISIBLE) || (Live(prev) && prev == item)) return;
	const int dmflags = G_IntCVar("dmflags");
	const bool weaponsGiveAmmo =
	    (G_IntCVar("alwaysapplydmflags") != 0 || G_IntCVar("deathmatch") != 0) && !(dmflags & DF_WEAPONSTAY);
	PClassInfo *cls = item->GetClass();
	if (ClassNamedInAncestry(cls, "Weapon"))
	{
		// A weapon already carried is worth fetching only for its ammo: weapons must give ammo
		// under the current flags, and at least one of its two ammo items must exist and have
		// room.
		if (AActor *held = body->FindInventory(cls))
		{
			if (!weaponsGiveAmmo) return;
			AActor *ammo1 = ScriptActorField(held, "Ammo1");
			AActor *ammo2 = ScriptActorField(held, "Ammo2");
			if (!((ammo1 != nullptr && !IsFull(ammo1)) || (ammo2 != nullptr && !IsFull(ammo2)))) return;
		}
	}
	else if (PClassInfo *ammoBase = PClassInfo::FindClass("Ammo");
	         ammoBase != nullptr && cls->IsDescendantOf(ammoBase))
	{
		// Climbs to the class directly below Ammo, because that is the kind looked up in the
		// inventory. ClipBox, for instance, leads to Clip. For Ammo itself there is no such kind
		// and the fullness test is skipped.
		PClassInfo *kind = cls;
		while (kind != nullptr && kind->ParentClass != ammoBase && kind != ammoBase)
			kind = kind->ParentClass;
		if (kind != nullptr && kind != ammoBase)
		{
			AActor *held = body->FindInventory(kind);
			if (held != nullptr && IsFull(held)) return;
		}
	}
	else if (cls->TypeName == FName("Megasphere"))
	{
		// The healing limit is read from the defaults of the separate class MegasphereHealth, not
		// from the item itself. If that class is absent, the item is accepted.
		PClassInfo *mh = PClassInfo::FindClass("MegasphereHealth");
		if (mh != nullptr && mh->Defaults != nullptr)
		{
			int max = 0;
			if (ScriptIntField(reinterpret_cast<AActor *>(mh->Defaults), "MaxAmount", max) &&
			    body->health >= body->GetHealLimit(max))
				return;
		}
	}
	else if (ClassNamedInAncestry(cls, "Health"))
	{
		int max = 0;
		ScriptIntField(item, "MaxAmount", max);
		if (body->health >= body->GetHealLimit(max)) return;
	}
	// A pickup already being fetched is not swapped for another one; other destinations, such as a
	// followed player, give way.
	if (Live(dest) && (dest->flags & AF1_SPECIAL)) return;
	// Counted down once per BuildTicCommand. When it reaches 0, DecideMovement gives the
	// destination up and moves it to prev.
	roam = 140;
	prev = dest;
	dest = item;
}

// ---- the think ----

bool DBot::CanSeeWithin(AActor *other, double cone)
{
	AActor *body = player->mo;
	if (!CheckSight(body, other, SF_SEEPASTBLOCKEVERYTHING)) return false;
	if (cone >= 360) return true;
	if (cone == 0) return false;
	return AngularDistance(AngleTo(body, other), body->angle) <= cone / 2;
}

void DBot::BuildTicCommand()
{
	AActor *body = player->mo;
	const int D = dupfactor > 0 ? dupfactor : 1;
	const int playernum = int(player - players);
	// The command is written for the coming tic, and D game tics share one slot. With D at 2 and
	// gametic at 100, (100 + 1) / 2 selects command 50, wrapped by BACKUPTICS.
	UserCmd *cmd = &playercmds[playernum][((gametic + 1) / D) % BACKUPTICS].ucmd;
	*cmd = UserCmd();

	if (Live(enemy) && enemy->health <= 0) enemy = nullptr;
	if (body->health > 0)
	{
		if (G_IntCVar("teamplay") != 0 || G_IntCVar("deathmatch") == 0) mate = ChooseFriend();
		// The decisions below turn the body directly. The starting angles are kept so that the
		// turn can be expressed as a command afterwards.
		const double p0 = body->pitch, a0 = body->angle;
		UpdateEnemy();
		DecideMovement(cmd);
		TurnTowardsWantedAngle();
		// Converts degrees to 65536 units per turn. Cutting to 16 bits picks the short way round:
		// a difference of 270 degrees gives 49152, which reads as -16384, or 90 degrees back.
		// Dividing by D spreads the turn over the repeated tics.
		const int32_t yawUnits = int32_t(int64_t((body->angle - a0) * 182.04444885253906));
		const int16_t yaw = int16_t(int16_t(uint16_t(uint32_t(yawUnits) & 0xffff)) / D);
		int16_t pitchLow =
		    int16_t(uint16_t(uint32_t(int32_t(int64_t((p0 - body->pitch) * 182.04444885253906))) & 0xffff));
		// Keeps the pitch within the symmetric range of -32767 to 32767.
		if (pitchLow == -32768) pitchLow = -32767;
		const int16_t pitch = int16_t(pitchLow / D);
		cmd->yaw = yaw;
		cmd->pitch = pitch;
		// The body gets the start angle plus what the command can actually carry, not the exact
		// wanted turn. With D at 2, a turn of 1001 units becomes 500 per tic, so 1000 are applied.
		// Pitch has the opposite sign in the command, hence the subtraction.
		body->pitch = p0 - double(float(pitch * D) * float(360.0 / 65536));
		body->angle = a0 + double(float(yaw * D) * float(360.0 / 65536));
	}
	// Runs after the decisions, and for a dead body too. A counter set to 5 in this call therefore
	// leaves it as 4.
	for (int32_t *counter : {&active, &strafe, &react, &fight, &rocket, &roam})
		if (*counter != 0) (*counter)--;
	// The button that asks for a respawn is pressed only once the delay has run out and the body
	// is dead.
	if (respawn != 0)
		respawn--;
	else if (body->health <= 0)
		cmd->buttons |= 0x2;
}

void DBot::UpdateEnemy()
{
	AActor *body = player->mo;
	// Remembers a living, visible enemy, so that a search that finds nobody does not lose it.
	AActor *keep = nullptr;
	if (Live(enemy) && enemy->health > 0 && CheckSight(body, enemy, 0)) keep = enemy;
	// Deathmatch searches again at each call and may switch to a nearer player; elsewhere a search
	// happens only when there is no enemy. Having had one sets allround, which widens the next
	// search.
	if (G_IntCVar("deathmatch") != 0 || !Live(enemy))
	{
		allround = Live(enemy);
		enemy = FindNearestEnemy();
		if (enemy == nullptr) enemy = keep;
	}
	if (Live(enemy) && (enemy->health < 0 || !(enemy->flags & AF1_SHOOTABLE) || body->isFriend(enemy)))
		enemy = nullptr;
}

AActor *DBot::FindNearestEnemy()
{
	AActor *body = player->mo;
	if (G_IntCVar("deathmatch") == 0) return body->RoughMonsterSearch(20, false, false, 0);
	// The bot normally looks through 120 degrees, but all round when it had an enemy or has a
	// mate. allround is spent by this one search.
	const double cone = (allround || Live(mate)) ? 360 : 120;
	allround = false;
	AActor *best = nullptr;
	double bestDist = 3.4028234663852886e38;
	for (int i = 0; i < MAXPLAYERS; i++)
	{
		if (!playeringame[i]) continue;
		AActor *other = AActor::Checked(players[i].mo);
		if (other == nullptr) continue;
		if (other->isTeammate(body) || other->health <= 0 || other == body || !CanSeeWithin(other, cone))
			continue;
		const double d = Dist2(body, other);
		// A badly lit player is noticed only close by. With light 40 he is found at 60 units and
		// missed at 100; light 50 already counts as bright.
		if (!(d <= DarkIgnored || LightOf(other) >= DarkLight)) continue;
		if (d < bestDist)
		{
			bestDist = d;
			best = other;
		}
	}
	return best;
}

AActor *DBot::ChooseFriend()
{
	AActor *body = player->mo;
	// A living mate is kept without another search, even when out of sight.
	if (Live(mate) && mate->health > 0)
	{
		lastmate = mate;
		return mate;
	}
	mate = nullptr;
	if (!Live(lastmate) || lastmate->health <= 0) lastmate = nullptr;
	const bool dm = G_IntCVar("deathmatch") != 0;
	AActor *best = nullptr;
	double bestDist = 3.4028234663852886e38;
	for (int i = 0; i < MAXPLAYERS; i++)
	{
		if (!playeringame[i]) continue;
		AActor *other = AActor::Checked(players[i].mo);
		if (other == nullptr || other == body) continue;
		if (!(other->isTeammate(body) || !dm)) continue;
		if (other->health <= 0) continue;
		// In deathmatch a friend needs at least half the bot's health, in whole numbers: a bot
		// with 75 accepts 37. Outside deathmatch health above zero is enough, and team membership
		// is not required either.
		if (!(other->health >= body->health / 2 || !dm)) continue;
		if (BotManager().IsFollowedByBot(&players[i])) continue;
		if (!CheckSight(body, other, SF_IGNOREVISIBILITY)) continue;
		const double d = Dist2(body, other);
		if (d < bestDist)
		{
			bestDist = d;
			best = other;
		}
	}
	return best;
}

// The cases are tried in order of urgency: dodge a missile, fight a visible enemy, stay near the
// mate, otherwise roam. The roaming flag leads into the second half, which picks and follows a
// destination.
void DBot::DecideMovement(UserCmd *cmd)
{
	AActor *body = player->mo;
	const FBotWeaponHint *hint = FindBotWeaponHint(player);
	const bool hasWeapon = AActor::Checked(player->ReadyWeapon) != nullptr;
	// True if the body moved less than about 0.763 units since old was stored at the end of the
	// previous call; the limit is the square of that distance.
	auto stuck = [&]
	{
		const double dx = body->pos.X - old[0], dy = body->pos.Y - old[1];
		return dx * dx + dy * dy < 0.5820766091346741;
	};
	const double d = Live(dest) ? Dist2(body, dest) : 0;
	bool roaming = false;

	if (Live(missile) && (missile->Vel.X == 0 || missile->Vel.Y == 0 || !CanSeeWithin(missile, 90)))
	{
		sleft = !sleft;
		missile = nullptr;
	}

	if (Live(missile) && Dist2(body, missile) < MissileAvoidRange)
	{
		AimPitchAt(missile);
		angle = AngleTo(body, missile);
		cmd->sidemove = sleft ? -10240 : 10240;
		cmd->forwardmove = -12800;
		// A blocked dodge switches sides. Setting strafe to 5 prevents another switch until it has
		// counted down, or the bot would jitter in place.
		if (stuck() && strafe <= 0)
		{
			strafe = 5;
			sleft = !sleft;
		}
		if (Live(enemy) && CanSeeWithin(enemy, 60)) DecideFire(cmd);
	}
	else if (Live(enemy) && CheckSight(body, enemy, 0))
	{
		AimPitchAt(enemy);
		const bool closeCase = !hasWeapon || CloseCombat(hint);
		auto kindOf = [&](const char *name) { return IsKind(dest, name); };
		bool worth = false;
		if (Live(dest) && (dest->flags & AF1_SPECIAL))
		{
			// An example with skill.isp at 50: at health 40 a Medikit 300 units away is worth the
			// detour, at health 60 only one nearer than 133.5. Beyond 534 units nothing is, unless
			// the bot has no ranged weapon, in which case reachability alone decides.
			const bool a = (body->health < skill.isp &&
			                (kindOf("Medikit") || kindOf("Stimpack") || kindOf("Soulsphere") ||
			                 kindOf("Megasphere") || kindOf("CrystalVial"))) ||
			               kindOf("Invulnerability") || kindOf("Invisibility") || kindOf("Megasphere") ||
			               d < QuarterWorth || closeCase;
			const bool b = d < WorthLeavingFight || closeCase;
			worth = a && b && CanWalkTo(dest);
		}
		if (worth)
		{
			roaming = true;
		}
		else
		{
			dest = nullptr;
			if (closeCase) body->flags &= ~AF1_DROPOFF;
			const bool monster = (enemy->flags3 & AF3_ISMONSTER) != 0;
			// Keeps the fight alive for up to 70 calls after a player is out of sight, and the
			// roaming half uses that to chase.
			if (!monster) fight = 70;
			bool isStuck = false;
			if (strafe <= 0)
			{
				// The sideways direction flips when the bot is blocked, or at random about once in
				// thirty draws. isStuck is set in both cases and suppresses backing off below.
				if (stuck())
				{
					sleft = !sleft;
					isStuck = true;
					strafe = 5;
				}
				else if (BotRandom(pr_botmove) % 30 == 10)
				{
					sleft = !sleft;
					isStuck = true;
					strafe = 5;
				}
			}
			angle = AngleTo(body, enemy);
			// Without a hint the combat distance is 0, so the bot closes in. With 800 it advances
			// on an enemy at 900 units and backs away from one at 500, at half speed against
			// monsters.
			const int combat = hint != nullptr ? hint->combatDistance : 0;
			if (!hasWeapon || Dist2(body, enemy) > combat)
				cmd->forwardmove = monster ? 6400 : 12800;
			else if (!isStuck)
				cmd->forwardmove = monster ? -6400 : -12800;
			if (monster)
				cmd->sidemove = sleft ? -6144 : 6144;
			else
				cmd->sidemove = sleft ? -10240 : 10240;
			DecideFire(cmd);
		}
	}
	else if (Live(mate) && !Live(enemy) && (dest == nullptr || dest == mate))
	{
		AimPitchAt(mate);
		if (!CanWalkTo(mate))
		{
			// An unreachable mate who is also the destination is abandoned with a chance of 32 in
			// 256, so the bot does not give up at the first obstacle.
			if (dest == mate && BotRandom(pr_botmove) < 32) dest = nullptr;
			roaming = true;
		}
		else
		{
			angle = AngleTo(body, mate);
			// The distance bands leave a gap where the bot stands still: at 500 units it runs, at
			// 300 it walks, at 200 it stays and at 100 it backs away.
			const double m = Dist2(body, mate);
			if (m > FriendFar)
				cmd->forwardmove = 12800;
			else if (m > FriendNear)
				cmd->forwardmove = 6400;
			else if (m < FriendTooClose)
				cmd->forwardmove = -6400;
		}
	}
	else
	{
		// With nobody to fight, the next enemy met counts as a first sight again and brings back
		// the reaction delay in DecideFire.
		firstshot = true;
		roaming = true;
	}

	if (roaming)
	{
		if (Live(enemy) && CanSeeWithin(enemy, 90)) DecideFire(cmd);
		if (Live(dest) && !(dest->flags & AF1_SPECIAL) && dest->health < 0) dest = nullptr;
		if (!Live(dest))
		{
			if (fight != 0 && Live(enemy))
			{
				if (enemy->player == nullptr)
				{
					dest = enemy;
				}
				else
				{
					// The bot closes in on a player holding an explosive weapon, otherwise only if
					// a draw of 0 to 99 exceeds skill.isp. Without a ranged weapon of its own it
					// merely turns to face him.
					const FBotWeaponHint *theirs = FindBotWeaponHint(enemy->player);
					bool charge = theirs != nullptr && (theirs->flags & BOT_EXPLOSIVE);
					if (!charge) charge = BotRandom(pr_botmove) % 100 > skill.isp;
					if (charge && hint != nullptr && hint->combatDistance != 0)
						dest = enemy;
					else
						angle = AngleTo(body, enemy);
				}
			}
			else
			{
				// One draw settles the whole choice: below 128 an item, up to 178 the mate, above
				// that the mate only if visible, else the player in slot r & 7. With r at 181 and
				// no mate, that is slot 5.
				const int r = BotRandom(pr_botmove);
				FBotManager &m = BotManager();
				if (r < 128)
				{
					PClassInfo *inv = PClassInfo::FindClass("Inventory");
					if (inv != nullptr)
					{
						// The walk resumes at the cursor shared by the bots, then skips r & 63
						// further items, 6 for r at 70. A null from Next is answered by one more
						// call, so that reaching the end does not leave the bot without an item.
						FThinkerIterator it(body->Level, inv, MAX_STATNUM + 1,
						                    Live(m.itemCursor) ? m.itemCursor : nullptr);
						auto *item = static_cast<AActor *>(it.Next());
						if (item == nullptr) item = static_cast<AActor *>(it.Next());
						if (item != nullptr)
						{
							for (int n = r & 63; n > 0 && item != nullptr; n--)
								item = static_cast<AActor *>(it.Next());
							if (item == nullptr) item = static_cast<AActor *>(it.Next());
						}
						m.itemCursor = item;
						dest = item;
					}
				}
				else if (Live(mate) && (r <= 178 || CheckSight(body, mate, 0)))
				{
					dest = mate;
				}
				else
				{
					const int slot = r & 7;
					AActor *other = playeringame[slot] ? AActor::Checked(players[slot].mo) : nullptr;
					if (other != nullptr && other->health > 0) dest = other;
				}
			}
			if (Live(dest)) roam = 140;
		}
		if (Live(dest)) RoamTowardsDest(cmd);
	}

	if (roam == 0 && Live(dest))
	{
		// The abandoned destination goes to prev, which makes ConsiderItem refuse it for now.
		prev = dest;
		dest = nullptr;
	}
	// Restores the flag that close combat takes away. After a fight with a player that happens 36
	// calls after fight was last set to 70.
	if (fight <= 34) body->flags |= AF1_DROPOFF;
	old[0] = body->pos.X;
	old[1] = body->pos.Y;
}

void DBot::DecideFire(UserCmd *cmd)
{
	AActor *body = player->mo;
	if (!Live(enemy) || !(enemy->flags & AF1_SHOOTABLE) || enemy->health < 1) return;
	if (AActor::Checked(player->ReadyWeapon) == nullptr) return;
	const FBotWeaponHint *hint = FindBotWeaponHint(player);
	// A bot hurt by more than skill.isp holds its fire and will need its reaction time again. The
	// unsigned comparison makes a negative damagecount very large, so it holds fire as well.
	if (uint32_t(player->damagecount) > uint32_t(skill.isp))
	{
		firstshot = true;
		return;
	}
	// The delay in calls: with skill.reaction at 50 it is 51 divided by 3, 4 or 5, giving 17, 12
	// or 10. BuildTicCommand counts it down, and no shot is fired before it reaches 0.
	if (firstshot && !(hint != nullptr && (hint->flags & BOT_REACTION_SKILL_THING)))
		react = (101 - skill.reaction) / (BotRandom(pr_botdofire) % 3 + 3);
	firstshot = false;
	if (react != 0) return;

	const DVector2 ahead = Vec2To(enemy, body);
	const double ax = ahead.X + body->Vel.X - enemy->Vel.X, ay = ahead.Y + body->Vel.Y - enemy->Vel.Y;
	const double dist = det_sqrt(ax * ax + ay * ay);
	bool fire = false;
	if (CloseCombat(hint))
	{
		fire = dist <= CloseCombatRange;
	}
	else if (hint->flags & BOT_BFG)
	{
		// Drawn before the sight test, so the generator advances whether or not the enemy is in
		// view. A higher skill.reaction passes more often.
		const int r = BotRandom(pr_botdofire);
		fire = r % 200 <= skill.reaction && CanSeeWithin(enemy, 60);
	}
	else if (hint->projectile != nullptr)
	{
		bool noFire = true;
		if (hint->flags & BOT_EXPLOSIVE)
		{
			const double a = AimExplosive(enemy, cmd);
			if (a != 0)
			{
				angle = a;
				if (AngularDistance(a, body->angle) < 12)
				{
					rocket = 9;
					noFire = false;
				}
			}
		}
		const double speed = AActor::GetDefaultSpeed(hint->projectile);
		// A projectile that does not move leads nowhere: the bot aims straight at the enemy.
		if (speed > 0)
		{
			// Leads by twice the flight time. At 600 units and speed 20, t is 30, so an enemy
			// moving 5 units per tic is aimed at 300 units ahead of where he stands.
			const double t = Dist2(body, enemy) / speed;
			BotManager().PlaceAimNode(body->Level,
			                          DVector3(enemy->pos.X + 2 * t * enemy->Vel.X,
			                                   enemy->pos.Y + 2 * t * enemy->Vel.Y, enemy->pos.Z),
			                          1);
			if (Live(BotManager().aimNode1)) angle = AngleTo(body, BotManager().aimNode1);
		}
		else
		{
			angle = AngleTo(body, enemy);
		}
		// A successful explosive check can permit a shot outside the 60 degree view; its failure
		// does not forbid one inside it.
		fire = CanSeeWithin(enemy, 60) || !noFire;
	}
	else
	{
		angle = AngleTo(body, enemy);
		int penalty = 0;
		if (enemy->flags & AF1_SHADOW) penalty = BotRandom(pr_botdofire) % 25 + 10;
		if (LightOf(enemy) < DarkLight) penalty += BotRandom(pr_botdofire) % 40;
		penalty += player->damagecount;
		// The aim is deliberately off by m degrees. With skill.aiming at 60 and no penalty that is
		// 30 - 18 = 12 degrees; a penalty of 40 leaves 20 and makes it 24. It does not drop below
		// 1.
		int a = skill.aiming - penalty;
		if (a < 1) a = 1;
		double m = 30 - double(a) * 60 / 200;
		if (m <= 0) m = 1;
		angle += increase ? m : -m;
		// Once the body has nearly reached the offset angle, the offset changes sides, so the aim
		// sweeps back and forth across the enemy.
		if (AngularDistance(angle, body->angle) < 4) increase = !increase;
		fire = CanSeeWithin(enemy, 30);
	}
	if (fire) cmd->buttons |= 0x1;
}

// Returns the angle to fire along, or 0 for no shot. Node 2 stands where the bot will be in 5
// tics, node 1 where the target should be on impact. That predicted pair is tried first, then a
// direct shot from the present position.
double DBot::AimExplosive(AActor *target, UserCmd *cmd)
{
	AActor *body = player->mo;
	FBotManager &m = BotManager();
	m.PlaceAimNode(body->Level,
	               DVector3(body->pos.X + 5 * body->Vel.X, body->pos.Y + 5 * body->Vel.Y,
	                        body->pos.Z + body->Height / 2),
	               2);
	if (!Live(m.aimNode2)) return 0;
	const double dist = Dist2(m.aimNode2, target);
	if (dist < SafeExplosive) return 0;
	PClassInfo *rocketClass = PClassInfo::FindClass("Rocket");
	const double rocketSpeed = rocketClass != nullptr ? AActor::GetDefaultSpeed(rocketClass) : 0;
	// Without a moving "Rocket" there is no flight time to lead by.
	if (!(rocketSpeed > 0)) return 0;
	// At 399 units and speed 20, t is 20, and the target is led by 22 tics of its movement.
	const double t = (dist + 1) / rocketSpeed;
	m.PlaceAimNode(
	    body->Level,
	    DVector3(target->pos.X + (t + 2) * target->Vel.X, target->pos.Y + (t + 2) * target->Vel.Y, ONFLOORZ),
	    1);
	if (!Live(m.aimNode1)) return 0;
	FCheckPosition tm;
	// The order matters for cost: the simulated flight spawns an actor, so it comes last and runs
	// only if sight and position allow it.
	if (CheckSight(m.aimNode2, m.aimNode1, SF_IGNOREVISIBILITY) &&
	    FBotManager::CheckPositionNoPickup(body, DVector2(m.aimNode2->pos.X, m.aimNode2->pos.Y), tm) &&
	    m.SimulateMissile(m.aimNode2, m.aimNode1, cmd) >= SafeExplosive)
	{
		return AngleTo(m.aimNode2, m.aimNode1);
	}
	if (CheckSight(m.aimNode2, target, 0) && m.SimulateMissile(body, target, cmd) >= SafeExplosive)
		return AngleTo(body, target);
	return 0;
}

// Flies a probe from source towards target and returns how far it got, stopping at SafeExplosive.
// Callers compare the result with that limit, so 0 for a missing probe reads as a blocked path.
double FBotManager::SimulateMissile(AActor *source, AActor *target, UserCmd *cmd)
{
	PClassInfo *cls = PClassInfo::FindClass("MirrelTrace");
	if (cls == nullptr) return 0;
	AActor *probe =
	    AActor::Spawn(source->Level, cls, DVector3(source->pos.X, source->pos.Y, source->pos.Z + 32), false);
	if (probe == nullptr) return 0;
	if (probe->IsDestroyed()) return 0;
	probe->target = source;
	const DVector2 d = Vec2To(source, target);
	DVector3 v(d.X, d.Y, target->pos.Z - source->pos.Z);
	const double len = det_sqrt(v.X * v.X + v.Y * v.Y + v.Z * v.Z);
	// Scales the direction to the probe's speed: an offset of (300, 400, 0) at speed 10 becomes
	// (6, 8, 0).
	if (len > 0) v = DVector3(v.X / len * probe->Speed, v.Y / len * probe->Speed, v.Z / len * probe->Speed);
	probe->Vel = v;
	double dist = 0;
	// A probe that does not move would never leave its spot: its trace ends at once.
	if (probe->Speed > 0)
	{
		do
		{
			// Counts speed and not real movement, so the loop ends even if source and target
			// coincide. At speed 20 a clear path takes 7 steps to reach 140; a block found at the
			// third step returns 60.
			dist += probe->Speed;
			probe->SetOrigin(probe->pos.X + probe->Vel.X, probe->pos.Y + probe->Vel.Y,
			                 probe->pos.Z + probe->Vel.Z, true);
		} while (IsClearAhead(probe, probe->pos.X, probe->pos.Y, cmd) && dist < SafeExplosive);
	}
	probe->Destroy();
	return dist;
}

// Moves one of two markers shared by the bots, spawning it on first use. A position holds only
// until the next call for that marker, so read it at once. If the class is missing, the pointer
// stays null, which is why callers test it with Live.
void FBotManager::PlaceAimNode(FLevelLocals *level, const DVector3 &pos, int which)
{
	if (which != 1 && which != 2) return;
	AActor *&node = which == 1 ? aimNode1 : aimNode2;
	if (node != nullptr && !node->IsDestroyed())
	{
		node->SetOrigin(pos.X, pos.Y, pos.Z, false);
		return;
	}
	PClassInfo *cls = PClassInfo::FindClass("MirrelBodyNode");
	node = cls != nullptr ? AActor::Spawn(level, cls, pos, false) : nullptr;
}

// The script side of monster behaviour: sight and visibility, the target searches, the chase
// and face steps, resurrection and boss deaths, who is friend or foe, the time-freeze test and
// a blocked monster's use of the special lines it touched. The searches and steps are the
// monster AI's; isFrozen and CheckMonsterUseSpecials are computed here.
#include <cstddef>
#include <vector>

#include "simulation/scriptbindings/internal/actorparams.h"
#include "simulation/records/levellocals.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/records/mapgeometry.h"
#include "simulation/actors/monsterai.h"
#include "simulation/records/player.h"
#include "simulation/actors/positioncheck.h"
#include "simulation/records/activationflags.h"

// Scripts fill the look parameters as the struct LookExParams, whose fields the compiler lays
// out in declaration order at their natural alignment: the same layout as this record.
static_assert(offsetof(FLookParams, fov) == 0 && offsetof(FLookParams, minDist) == 8 &&
                  offsetof(FLookParams, maxDist) == 16 && offsetof(FLookParams, maxHearDist) == 24 &&
                  offsetof(FLookParams, flags) == 32 && offsetof(FLookParams, seeState) == 40,
              "LookExParams and FLookParams must agree");

namespace
{
	// The activation kinds of Line::Activate: used, and pushed.

	bool Actor_IsVisible(AActor *self, AActor *other, bool allaround, const FLookParams *params)
	{
		return self->IsVisible(OptionalActor(self, other), allaround, params);
	}

	bool Actor_LookForPlayers(AActor *self, bool allaround, const FLookParams *params)
	{
		return self->LookForPlayers(allaround, params);
	}

	bool Actor_LookForMonsters(AActor *self)
	{
		return self->LookForMonsters();
	}

	bool Actor_LookForTID(AActor *self, bool allaround, const FLookParams *params)
	{
		return self->LookForTID(allaround, params);
	}

	bool Actor_LookForEnemies(AActor *self, bool allaround, const FLookParams *params)
	{
		return self->LookForEnemies(allaround, params);
	}

	void Actor_SoundAlert(AActor *self, AActor *target, bool splash, double maxdist)
	{
		self->SoundAlert(OptionalActor(self, target), splash, maxdist);
	}

	void Actor_A_Face(AActor *self, AActor *other, double maxTurn, double maxPitch, double angleOffset,
	                  double pitchOffset, int flags, double zOffset)
	{
		self->A_Face(other, maxTurn, maxPitch, angleOffset, pitchOffset, flags, zOffset);
	}

	bool Actor_isFrozen(AActor *self)
	{
		if (self->freezetics != 0) return true;
		if (self->flags5 & AF5_NOTIMEFREEZE) return false;
		const int32_t frozen = self->Level != nullptr ? self->Level->frozen : 0;
		if (frozen == 0) return false;
		player_t *player = self->player;
		if (player == nullptr) return true;
		if (player->Bot != nullptr)
		{
			if (!player->Bot->IsDestroyed()) return true;
			player->Bot = nullptr;
		}
		return (frozen & 1) != 0 && player->timefreezer == 0;
	}

	// The lines are taken out of the list before any is used: an activation may run position
	// checks of its own, and the list is left empty whatever happened.
	int Actor_CheckMonsterUseSpecials(AActor *self, Line *blocking)
	{
		std::vector<FSpecHit> lines;
		lines.swap(CrossedSpecialLines.SpecHit());
		if (self->flags6 & AF6_NOTRIGGER) return 0;
		const Line *reference = blocking != nullptr ? blocking : self->BlockingLine;
		int result = 0;
		while (!lines.empty() && !self->IsDestroyed())
		{
			Line *line = lines.back().line;
			lines.pop_back();
			bool activated = false;
			if (self->flags4 & AF4_CANUSEWALLS) activated = line->Activate(self, 0, SPAC_Use);
			if (!activated && (self->flags2 & AF2_CANPUSHWALLS))
				activated = line->Activate(self, 0, SPAC_Push);
			if (activated) result |= line == reference ? 1 : 2;
		}
		return result;
	}
} // namespace

DEFINE_NATIVE_METHOD(AActor, IsVisible, Actor_IsVisible);
DEFINE_NATIVE_METHOD(AActor, LookForPlayers, Actor_LookForPlayers);
DEFINE_NATIVE_METHOD(AActor, LookForMonsters, Actor_LookForMonsters);
DEFINE_NATIVE_METHOD(AActor, LookForTID, Actor_LookForTID);
DEFINE_NATIVE_METHOD(AActor, LookForEnemies, Actor_LookForEnemies);
DEFINE_NATIVE_METHOD(AActor, SoundAlert, Actor_SoundAlert);
DEFINE_NATIVE_METHOD(AActor, A_Face, Actor_A_Face);
DEFINE_NATIVE_METHOD(AActor, isFrozen, Actor_isFrozen);
DEFINE_NATIVE_METHOD(AActor, CheckMonsterUseSpecials, Actor_CheckMonsterUseSpecials);

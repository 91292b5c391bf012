// Orientation and view offsets of actors, with a player's pitch limits and the interpolation
// bits its think consumes, and the tests the renderers make for the local view: the camera's
// field of view, local rendering, team and player-class visibility and the visible-angle window.
#include <algorithm>
#include <cmath>

#include "simulation/records/actor.h"
#include "simulation/actors/actorspawn.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "framework/utility/detmath.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/player.h"
#include "simulation/actors/portalqueries.h"
#include "simulation/actors/internal/playerfriendship.h"
#include "framework/utility/services/gamesessionservice.h"
#include "framework/utility/services/translationservice.h"

namespace
{
	constexpr int SETANGLE_CLAMP = 0x1, SETANGLE_INTERPOLATE = 0x2, SETANGLE_OFFSET = 0x4;
	constexpr int OFFSET_PITCH = 0, OFFSET_YAW = 1, OFFSET_ROLL = 2;
	constexpr double RadToDeg = 180.0 / 3.14159265358979323846;

	// value wrapped into [-180, 180) through 32-bit angle units.
	double NormalizedAngle(double value)
	{
		// Reading the unsigned angle as signed turns the upper half circle negative: 270 degrees
		// becomes -90, and 180 becomes -180.
		return double(int32_t(det_BinaryAngle(value * det_DegToBam))) * (360.0 / 4294967296.0);
	}

	// Null when the console player's index is out of range or that player is not in the game, so
	// every caller tests the result.
	player_t *LocalPlayer()
	{
		const int cp = GameSessionService->ConsolePlayer();
		if (cp < 0 || cp >= MAXPLAYERS || !GameSessionService->PlayerInGame(cp)) return nullptr;
		return &players[cp];
	}

	// The common step of the angle setters: `field` takes `value` directly, or for a player
	// asked for an offset, the player's pending offset `slot` takes the difference.
	void SetOrientation(AActor *actor, double &field, int slot, double value, int flags)
	{
		// An unchanged value leaves the player's flags and pending offsets as they were.
		if (value == field) return;
		player_t *player = actor->player;
		if (player == nullptr)
		{
			field = value;
			return;
		}
		// The field itself does not change here; only the wrapped difference is stored, which
		// takes the short way round. From 350 to 10 the difference of -340 becomes 20. This flag
		// wins over the interpolation flag.
		if (flags & SETANGLE_OFFSET)
		{
			player->cheats |= CF_ANGLEOFFSETS;
			player->AngleOffsetTargets[slot] = NormalizedAngle(value - field);
			return;
		}
		field = value;
		if (flags & SETANGLE_INTERPOLATE) player->cheats |= CF_INTERPVIEW;
	}

	// A player's own limits hold whatever the flags say; for other actors the clamp to 89 degrees
	// either way applies only on request.
	double ClampedPitch(const AActor *actor, double value, int flags)
	{
		if (actor->player != nullptr)
			return std::clamp(value, actor->player->MinPitch, actor->player->MaxPitch);
		if (flags & SETANGLE_CLAMP) return std::clamp(value, -89.0, 89.0);
		return value;
	}

	void SetViewOffset(AActor *actor, double &field, double value, int flags)
	{
		if (value == field) return;
		field = value;
		if (actor->player != nullptr && (flags & SETANGLE_INTERPOLATE))
			actor->player->cheats |= CF_INTERPVIEWANGLES;
	}

	int GroupOf(const AActor *actor)
	{
		return actor->CurSector != nullptr ? actor->CurSector->PortalGroup : 0;
	}
} // namespace

void AActor::SetAngle(double value, int flags)
{
	SetOrientation(this, angle, OFFSET_YAW, value, flags);
}

void AActor::SetPitch(double value, int flags)
{
	// The clamp comes before the comparison in SetOrientation, so pushing further against a limit
	// already reached counts as no change.
	SetOrientation(this, pitch, OFFSET_PITCH, ClampedPitch(this, value, flags), flags);
}

void AActor::SetRoll(double value, int flags)
{
	SetOrientation(this, roll, OFFSET_ROLL, value, flags);
}

void AActor::SetViewAngle(double value, int flags)
{
	SetViewOffset(this, viewangle, value, flags);
}

void AActor::SetViewPitch(double value, int flags)
{
	SetViewOffset(this, viewpitch, ClampedPitch(this, value, flags), flags);
}

void AActor::SetViewRoll(double value, int flags)
{
	SetViewOffset(this, viewroll, value, flags);
}

// Blends from the previous tic's value to the current one: 90 before and 80 now give 85 at a
// fraction of 0.5. A player's own value replaces the actor's, and CF_NOFOVINTERP returns it
// unblended.
double AActor::GetCameraFOV(double ticFrac)
{
	double fov = CameraFOV;
	if (player != nullptr)
	{
		fov = player->FOV;
		if (player->cheats & CF_NOFOVINTERP) return fov;
	}
	return fov * ticFrac + PrevFOV * (1 - ticFrac);
}

bool AActor::CheckLocalView()
{
	player_t *local = LocalPlayer();
	if (local == nullptr) return false;
	AActor *camera = Checked(local->camera);
	if (camera == nullptr) return false;
	if (camera == this) return true;
	// The local player's own body also counts while the view comes from an actor that is neither a
	// player nor a monster.
	return local->mo == this && camera->player == nullptr && !(camera->flags3 & AF3_ISMONSTER);
}

bool AActor::IsVisibleToPlayer()
{
	player_t *local = LocalPlayer();
	AActor *camera = local != nullptr ? Checked(local->camera) : nullptr;
	if (camera == nullptr) return true;
	if (nolocalrender) return false;
	static const FName nameTeamplay("teamplay");
	// The stored team is one higher than the real number, which leaves 0 free for no restriction:
	// a stored 1 means team 0.
	if (VisibleToTeam != 0 && GameRuleInt(nameTeamplay) != 0 && int(VisibleToTeam) - 1 != PlayerTeam(local))
		return false;
	const ActorInfo *info = GetClass()->GetActorInfo();
	// The class list is checked against the body of the player who owns the camera, not against
	// the local player; a camera without a player skips it.
	if (info != nullptr && info->VisibleToPlayerClass.Size() > 0 && camera->player != nullptr)
	{
		const AActor *body = camera->player->mo;
		if (body == nullptr) return false;
		for (PClassInfo *cls : info->VisibleToPlayerClass)
		{
			if (body->IsKindOf(cls)) return true;
		}
		return false;
	}
	return true;
}

bool AActor::IsInsideVisibleAngles(const DVector3 &viewpos, int viewgroup)
{
	if (!(renderflags & ARF1_MASKROTATION)) return true;
	player_t *local = LocalPlayer();
	if (local == nullptr || Checked(local->camera) == nullptr) return true;

	// The two ends may come in either order, but the span does not wrap: 170 and -170 cover
	// everything from -170 to 170.
	const double angleMin = std::min(VisibleStartAngle, VisibleEndAngle);
	const double angleMax = std::max(VisibleStartAngle, VisibleEndAngle);
	const double pitchMin = std::min(VisibleStartPitch, VisibleEndPitch);
	const double pitchMax = std::max(VisibleStartPitch, VisibleEndPitch);

	// The viewer is first shifted into the actor's portal group, since positions in different
	// groups cannot be compared directly.
	const DVector2 view =
	    DVector2(viewpos.X, viewpos.Y) + PortalDisplacement(Level, viewgroup, GroupOf(this));
	const DVector2 d = view - DVector2(pos.X, pos.Y);
	double a = det_atan2(d.Y, d.X) * RadToDeg;
	if (!(renderflags & ARF1_ABSMASKANGLE)) a = NormalizedAngle(a - angle);
	if (a < angleMin || a > angleMax) return false;

	// Negated because pitch grows downward: a viewer 100 units above and 100 away is at -45.
	double p = -det_atan2(viewpos.Z - pos.Z, det_sqrt(d.X * d.X + d.Y * d.Y)) * RadToDeg;
	if (!(renderflags & ARF1_ABSMASKPITCH)) p = NormalizedAngle(p - pitch);
	return p >= pitchMin && p <= pitchMax;
}

void AActor::SetShade(uint32_t rgb)
{
	const int index =
	    TranslationService->NearestPaletteIndex((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
	// The colour fills the low 24 bits and the palette index the top byte; a negative index is
	// replaced by 1.
	fillcolor = (rgb & 0xffffff) | (uint32_t(index < 0 ? 1 : index) << 24);
}

void AActor::A_SetTranslation(FName name)
{
	if (name == NAME_None)
	{
		Translation = reinterpret_cast<const AActor *>(GetClass()->Defaults)->Translation;
		return;
	}
	const int id = R_TranslationIDFromName(name);
	// A negative id leaves the present translation in place.
	if (id >= 0) Translation = FTranslationHandle(id);
}

// What weapon and item scripts do to a player's sprite layers: overlays made and cleared, their
// offsets, scale, rotation, pivot, flags, translation, alpha and render style, the flash of a
// weapon whose flash may lie outside its own states, and the weapon's extra buttons.
#include <cmath>
#include <cstdint>
#include <vector>

#include "simulation/records/actor.h"
#include "simulation/actors/actorangles.h"
#include "simulation/gamedata/actors/actionfunctions.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "framework/scriptruntime/objects/legacyrenderstyles.h"
#include "simulation/gamedata/actors/states.h"
#include "simulation/gamedata/gamebaseclasses.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "simulation/records/player.h"
#include "simulation/records/psprite.h"
#include "simulation/actors/psprites.h"
#include "framework/utility/services/translationservice.h"
#include "framework/scriptruntime/vm/vmnatives.h"

namespace
{
	// Bits scripts pass in the flags argument of the offset, scale, rotate and pivot natives. Each
	// native reads only some of them: OF_RELATIVE counts for layer offsets and the pivot, OF_ZEROY
	// for the scale alone, and the rotation ignores both keep bits.
	enum EOffsetFlags
	{
		OF_KEEPX = 0x1,
		OF_KEEPY = 0x2,
		OF_ADD = 0x4,
		OF_INTERPOLATE = 0x8,
		OF_RELATIVE = 0x10,
		OF_ZEROY = 0x20,
	};

	// A null info counts as not being in a layer, so a true result also means info may be
	// dereferenced; the callers read LayerIndex on the strength of that.
	bool FromLayer(const FStateParamInfo *info)
	{
		return info != nullptr && info->StateKind == STATE_Psprite;
	}

	// The layer most of the natives act on: only for a player's body running a layer state, a
	// layer number of 0 meaning the calling one.
	DPSprite *CallingLayerOr(AActor *self, const FStateParamInfo *info, int layer)
	{
		if (self->player == nullptr || !FromLayer(info)) return nullptr;
		// The result is null when the player has no such layer, so every caller tests it.
		return self->player->FindPSprite(layer == 0 ? info->LayerIndex : layer);
	}

	// (x, y) turned by the layer's rotation the way relative offsets are.
	void Rotate(const DPSprite *layer, double &x, double &y)
	{
		// Both results are worked out before either is stored, since ry still needs the old x. The
		// y axis is mirrored as well as turned: at rotation 0, c is 1 and s is 0, so (3, 5)
		// becomes (3, -5).
		const double c = AngleCos(layer->rotation), s = AngleSin(layer->rotation);
		const double rx = x * c + y * s, ry = x * s - y * c;
		x = rx;
		y = ry;
	}

	// The keep and add rules on a pair; true when anything was changed.
	bool ApplyPair(DVector2 &pair, double x, double y, int flags)
	{
		// With both axes kept there is nothing to write, and false tells the caller to leave the
		// interpolation state alone too.
		if ((flags & (OF_KEEPX | OF_KEEPY)) == (OF_KEEPX | OF_KEEPY)) return false;
		const bool add = (flags & OF_ADD) != 0;
		// A kept axis ignores its argument even when adding: (10, 20) given (5, 7) with OF_KEEPX
		// and OF_ADD becomes (10, 27).
		if (!(flags & OF_KEEPX)) pair.X = add ? pair.X + x : x;
		if (!(flags & OF_KEEPY)) pair.Y = add ? pair.Y + y : y;
		return true;
	}

	// Only ever switches InterpolateTic on; a plain set leaves an earlier mark in place.
	void MarkInterpolated(DPSprite *layer, int flags)
	{
		if (flags & (OF_ADD | OF_INTERPOLATE)) layer->InterpolateTic = true;
	}

	void SetOffset(DPSprite *layer, double x, double y, int flags)
	{
		// Tested before the rotation and the sum, because one NaN or infinity would spread to both
		// axes and stay in the layer for later additions.
		if (!std::isfinite(x) || !std::isfinite(y)) return;
		if (flags & OF_RELATIVE) Rotate(layer, x, y);
		DVector2 offset(layer->x, layer->y);
		if (!ApplyPair(offset, x, y, flags)) return;
		layer->x = offset.X;
		layer->y = offset.Y;
		// A plain set is a jump, so the layer's interpolation is reset; an added or interpolated
		// offset is a movement and keeps it.
		if (!(flags & (OF_ADD | OF_INTERPOLATE))) layer->ResetInterpolation();
	}

	// False means no layer was made, either for want of a player or because dontoverride found the
	// number taken. True does not tell whether the label led to a state.
	bool Actor_A_Overlay(AActor *self, AActor *stateowner, FStateParamInfo *, int layer, int label,
	                     bool dontoverride)
	{
		player_t *player = self->player;
		if (player == nullptr) return false;
		if (dontoverride && player->FindPSprite(layer) != nullptr) return false;
		// The label is looked up in the class that owns the running state, which may be a carried
		// item and not the player's body; that same actor is handed to the new layer.
		AActor *invoker = stateowner != nullptr ? stateowner : self;
		FState *state = PClassInfo::FindStateByLabelIndex(label, invoker->GetClass(), false);
		DPSprite *created = P_NewPSprite(player, invoker, layer);
		created->SetState(state);
		return true;
	}

	// Ends the layers numbered start to stop, both included, and returns how many it ended itself.
	int Actor_A_ClearOverlays(AActor *self, AActor *, FStateParamInfo *, int start, int stop, bool safety)
	{
		player_t *player = self->player;
		if (player == nullptr) return 0;
		if (start == 0 && stop == 0)
		{
			// Two zeros ask for the whole range, negative numbers included; with safety it ends
			// just below PSP_TARGETCENTER.
			start = INT32_MIN;
			stop = safety ? PSP_TARGETCENTER - 1 : INT32_MAX;
		}
		if (safety && stop >= PSP_TARGETCENTER) stop = PSP_TARGETCENTER - 1;
		// Taken first: each layer leaves the list as it goes, and an action could add others.
		std::vector<DPSprite *> doomed;
		for (DPSprite *layer = player->psprites; layer != nullptr; layer = layer->Next)
		{
			const int id = layer->ID;
			if (id < start || id > stop || id == 0) continue;
			// Safety also spares the weapon's own three layers, even when the caller's range names
			// them.
			if (safety && (id == PSP_STRIFEHANDS || id == PSP_WEAPON || id == PSP_FLASH)) continue;
			doomed.push_back(layer);
		}
		int count = 0;
		for (DPSprite *layer : doomed)
		{
			// Ending one layer may already have destroyed a later one in the list; that one is
			// skipped and not counted.
			if (layer->IsDestroyed()) continue;
			layer->SetState(nullptr);
			count++;
		}
		return count;
	}

	void Actor_A_OverlayOffset(AActor *self, AActor *, FStateParamInfo *info, int layer, double x, double y,
	                           int flags)
	{
		if (self->player == nullptr) return;
		// Only layer 0 needs a calling layer here. Unlike the natives that use CallingLayerOr, an
		// explicit number also works from a state run outside the layers.
		if (layer == 0 && !FromLayer(info)) return;
		if (DPSprite *found = self->player->FindPSprite(layer == 0 ? info->LayerIndex : layer))
			SetOffset(found, x, y, flags);
	}

	// Always moves PSP_WEAPON, whichever kind of state calls it.
	void Actor_A_WeaponOffset(AActor *self, AActor *, FStateParamInfo *, double x, double y, int flags)
	{
		if (self->player == nullptr) return;
		if (DPSprite *found = self->player->FindPSprite(PSP_WEAPON)) SetOffset(found, x, y, flags);
	}

	void Actor_A_OverlayVertexOffset(AActor *self, AActor *, FStateParamInfo *info, int layer, int index,
	                                 double x, double y, int flags)
	{
		DPSprite *found = CallingLayerOr(self, info, layer);
		// The index picks one of the four corners below, so anything outside 0 to 3 must stop
		// here.
		if (found == nullptr || index < 0 || index > 3 || !std::isfinite(x) || !std::isfinite(y)) return;
		DVector2 *corners[4] = {&found->Coord0, &found->Coord1, &found->Coord2, &found->Coord3};
		if (ApplyPair(*corners[index], x, y, flags)) MarkInterpolated(found, flags);
	}

	void Actor_A_OverlayScale(AActor *self, AActor *, FStateParamInfo *info, int layer, double wx, double wy,
	                          int flags)
	{
		DPSprite *found = CallingLayerOr(self, info, layer);
		if (found == nullptr || !std::isfinite(wx) || !std::isfinite(wy)) return;
		// A zero height scale means the same as the width: (2, 0) sets (2, 2). This holds for
		// additions too, so adding (0.5, 0) to (1, 1) gives (1.5, 1.5). OF_ZEROY makes the zero
		// literal.
		if (!(flags & OF_ZEROY) && wy == 0) wy = wx;
		if (ApplyPair(found->scale, wx, wy, flags)) MarkInterpolated(found, flags);
	}

	void Actor_A_OverlayRotate(AActor *self, AActor *, FStateParamInfo *info, int layer, double degrees,
	                           int flags)
	{
		DPSprite *found = CallingLayerOr(self, info, layer);
		if (found == nullptr || !std::isfinite(degrees)) return;
		// The angle is not wrapped: 350 plus 20 is stored as 370.
		found->rotation = (flags & OF_ADD) ? found->rotation + degrees : degrees;
		MarkInterpolated(found, flags);
	}

	void Actor_A_OverlayPivot(AActor *self, AActor *, FStateParamInfo *info, int layer, double wx, double wy,
	                          int flags)
	{
		DPSprite *found = CallingLayerOr(self, info, layer);
		if (found == nullptr || !std::isfinite(wx) || !std::isfinite(wy)) return;
		// Uses the rotation the layer has at this moment; a later A_OverlayRotate does not turn
		// the stored pivot again.
		if (flags & OF_RELATIVE) Rotate(found, wx, wy);
		if (ApplyPair(found->pivot, wx, wy, flags)) MarkInterpolated(found, flags);
	}

	void Actor_A_OverlayPivotAlign(AActor *self, AActor *, FStateParamInfo *info, int layer, int halign,
	                               int valign)
	{
		DPSprite *found = CallingLayerOr(self, info, layer);
		if (found == nullptr) return;
		// Each alignment is checked by itself, so passing -1 for one changes only the other.
		if (halign >= 0 && halign <= 2) found->HAlign = halign;
		if (valign >= 0 && valign <= 2) found->VAlign = valign;
	}

	void Actor_A_OverlayFlags(AActor *self, AActor *, FStateParamInfo *info, int layer, int flags, bool set)
	{
		DPSprite *found = CallingLayerOr(self, info, layer);
		if (found == nullptr) return;
		if (set)
		{
			found->Flags |= flags;
			return;
		}
		found->Flags &= ~flags;
		// Positions kept from before must not be blended once interpolation is switched off, so
		// they are reset with the flag.
		if (flags & PSPF_INTERPOLATE) found->ResetInterpolation();
	}

	void Actor_A_OverlayTranslation(AActor *self, AActor *, FStateParamInfo *info, int layer, FName name)
	{
		DPSprite *found = CallingLayerOr(self, info, layer);
		if (found == nullptr) return;
		if (name == NAME_None || name.GetChars()[0] == 0)
		{
			found->Translation = 0;
			return;
		}
		const int id = R_TranslationIDFromName(name);
		// A negative id means the name was not found, and the layer keeps the translation it had.
		if (id >= 0) found->Translation = uint32_t(id);
	}

	void Actor_A_OverlayAlpha(AActor *self, AActor *, FStateParamInfo *info, int layer, double alpha)
	{
		DPSprite *found = CallingLayerOr(self, info, layer);
		// Only NaN is refused, as it would pass through both comparisons below; infinities are
		// clamped to 0 or 1.
		if (found == nullptr || std::isnan(alpha)) return;
		found->alpha = alpha < 0 ? 0 : alpha > 1 ? 1 : alpha;
	}

	void Actor_A_OverlayRenderStyle(AActor *self, AActor *, FStateParamInfo *info, int layer, int style)
	{
		DPSprite *found = CallingLayerOr(self, info, layer);
		if (found == nullptr || style < 0 || style > 18) return;
		// DPSprite::GetRenderStyle looks at this style only while PSPF_RENDERSTYLE is set on the
		// layer, so a script has to set that flag as well.
		found->RenderStyle = LegacyRenderStyleTable[style];
	}

	// Returns 0 when there is no such layer, which a script cannot tell from a layer standing at
	// 0.
	double Actor_OverlayX(AActor *self, AActor *, FStateParamInfo *info, int layer)
	{
		const DPSprite *found = CallingLayerOr(self, info, layer);
		return found != nullptr ? found->x : 0;
	}

	double Actor_OverlayY(AActor *self, AActor *, FStateParamInfo *info, int layer)
	{
		const DPSprite *found = CallingLayerOr(self, info, layer);
		return found != nullptr ? found->y : 0;
	}

	double Actor_OverlayAlpha(AActor *self, AActor *, FStateParamInfo *info, int layer)
	{
		const DPSprite *found = CallingLayerOr(self, info, layer);
		return found != nullptr ? found->alpha : 0;
	}

	// 0 stands for a caller that is not running a layer state.
	int Actor_OverlayID(AActor *self, AActor *, FStateParamInfo *info)
	{
		return self->player != nullptr && FromLayer(info) ? info->LayerIndex : 0;
	}

	// The flash layer enters a weapon's flash, or the state `index` after it, looked for first
	// in the weapon's own classes and then among the states patches made.
	void PlayerInfo_SetSafeFlash(player_t *self, TNotNull<AActor, "weapon"> weapon, FState *flash, int index)
	{
		auto enter = [self](FState *state)
		{
			if (DPSprite *layer = self->GetPSprite(PSP_FLASH)) layer->SetState(state, true);
		};
		if (flash == nullptr)
		{
			// A null flash puts the flash layer into the null state, whatever the index.
			enter(nullptr);
			return;
		}
		// Climbs from the weapon's class towards Weapon, stopping before it, to find the class
		// whose state array holds the flash.
		for (PClassInfo *cls = weapon->GetClass(); cls != nullptr && cls != GameBaseClasses.Weapon;
		     cls = cls->ParentClass)
		{
			const ActorInfo *info = cls->GetActorInfo();
			if (info == nullptr || !info->OwnsState(flash)) continue;
			// A flash at position 3 with index 2 gives 5, accepted only if the class owns at least
			// 6 states. The sum is 64-bit so a large index cannot wrap back into range.
			const int64_t at = int64_t(flash - info->OwnedStates) + index;
			if (at >= 0 && at < info->NumOwnedStates)
			{
				enter(info->OwnedStates + at);
				return;
			}
			// The owner is found but the index leaves its states, so parent classes are not tried
			// and the patch numbers get their turn.
			break;
		}
		FState *chosen = flash;
		if (flash->DehIndex >= 0)
		{
			// A DehIndex of 90 with index 2 looks up 92. If the map has no such number, the flash
			// state itself is entered and the index is dropped.
			const int64_t number = int64_t(flash->DehIndex) + index;
			if (number >= INT32_MIN && number <= INT32_MAX)
			{
				if (FState **extra = DehExtraStateMap.CheckKey(int32_t(number))) chosen = *extra;
			}
		}
		enter(chosen);
	}

	// The zoom, reload and user buttons a ready weapon allows enter its state of that name.
	void PlayerPawn_CheckWeaponButtons(AActor *self)
	{
		player_t *player = self->player;
		if (player == nullptr) return;
		AActor *weapon = AActor::Checked(player->ReadyWeapon);
		if (weapon == nullptr) return;
		struct FButtonState
		{
			uint16_t Allowed;
			uint32_t Button;
			const char *Label;
		};
		// The order is the precedence: with Zoom and Reload both allowed and held, Zoom wins.
		static const FButtonState buttons[] = {
		    {WF_WEAPONZOOMOK, 0x80, "Zoom"}, {WF_WEAPONRELOADOK, 0x40, "Reload"},
		    {WF_USER1OK, 0x200000, "User1"}, {WF_USER2OK, 0x400000, "User2"},
		    {WF_USER3OK, 0x800000, "User3"}, {WF_USER4OK, 0x1000000, "User4"},
		};
		for (const FButtonState &b : buttons)
		{
			if (!(player->WeaponState & b.Allowed) || !(player->cmd.ucmd.buttons & b.Button)) continue;
			FState *state = weapon->GetClass()->FindStateByString(b.Label);
			// A weapon without a state of this name does not use up the call; the next button is
			// tried.
			if (state == nullptr) continue;
			if (DPSprite *layer = player->GetPSprite(PSP_WEAPON)) layer->SetState(state);
			return;
		}
	}
} // namespace

// These tie the names scripts call to the functions above. All but the last two belong to AActor,
// so their self is any actor and the player test inside each is needed.
DEFINE_NATIVE_METHOD(AActor, A_Overlay, Actor_A_Overlay);
DEFINE_NATIVE_METHOD(AActor, A_ClearOverlays, Actor_A_ClearOverlays);
DEFINE_NATIVE_METHOD(AActor, A_OverlayOffset, Actor_A_OverlayOffset);
DEFINE_NATIVE_METHOD(AActor, A_WeaponOffset, Actor_A_WeaponOffset);
DEFINE_NATIVE_METHOD(AActor, A_OverlayVertexOffset, Actor_A_OverlayVertexOffset);
DEFINE_NATIVE_METHOD(AActor, A_OverlayScale, Actor_A_OverlayScale);
DEFINE_NATIVE_METHOD(AActor, A_OverlayRotate, Actor_A_OverlayRotate);
DEFINE_NATIVE_METHOD(AActor, A_OverlayPivot, Actor_A_OverlayPivot);
DEFINE_NATIVE_METHOD(AActor, A_OverlayPivotAlign, Actor_A_OverlayPivotAlign);
DEFINE_NATIVE_METHOD(AActor, A_OverlayFlags, Actor_A_OverlayFlags);
DEFINE_NATIVE_METHOD(AActor, A_OverlayTranslation, Actor_A_OverlayTranslation);
DEFINE_NATIVE_METHOD(AActor, A_OverlayAlpha, Actor_A_OverlayAlpha);
DEFINE_NATIVE_METHOD(AActor, A_OverlayRenderStyle, Actor_A_OverlayRenderStyle);
DEFINE_NATIVE_METHOD(AActor, OverlayX, Actor_OverlayX);
DEFINE_NATIVE_METHOD(AActor, OverlayY, Actor_OverlayY);
DEFINE_NATIVE_METHOD(AActor, OverlayAlpha, Actor_OverlayAlpha);
DEFINE_NATIVE_METHOD(AActor, OverlayID, Actor_OverlayID);
DEFINE_NATIVE_METHOD(_PlayerInfo, SetSafeFlash, PlayerInfo_SetSafeFlash);
DEFINE_NATIVE_METHOD(APlayerPawn, CheckWeaponButtons, PlayerPawn_CheckWeaponButtons);

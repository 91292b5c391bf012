// The weapon bob the drawing code asks for: the pawn's script BobWeapon (or BobWeapon3D), then
// every carried item that overrides Inventory's ModifyBob (or ModifyBob3D) in chain order, and
// per layer the ready weapon's ModifyBobLayer (for a model, ModifyBobLayer3D and
// ModifyBobPivotLayer3D about its BobPivot3D); the lowering of a weapon layer by the weapon's
// YAdjust and the style and alpha it is drawn with; the layer flags scripts see by name.
#include "simulation/actors/weaponbob.h"

#include <algorithm>

#include "simulation/records/actor.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/objects/legacyrenderstyles.h"
#include "framework/textures/renderstyles.h"
#include "framework/utility/engineerrors.h"
#include "simulation/gamedata/gamebaseclasses.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "simulation/records/player.h"
#include "simulation/records/psprite.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmnatives.h"
#include "framework/utility/services/statusbarservice.h"

namespace
{
	// A virtual's index in a base class, looked up by name once per build of the virtual tables.
	struct FVirtualSlot
	{
		const char *Name;
		int Index = -1;
		uint32_t Generation = ~0u;

		int Get(PClassInfo *base)
		{
			if (Generation != PClassInfo::VirtualsGeneration)
			{
				Index = GetVirtualIndex(base, Name);
				Generation = PClassInfo::VirtualsGeneration;
			}
			return Index;
		}
	};

	FVirtualSlot SlotBobWeapon{"BobWeapon"}, SlotBobWeapon3D{"BobWeapon3D"}, SlotModifyBob{"ModifyBob"},
	    SlotModifyBob3D{"ModifyBob3D"}, SlotModifyBobLayer{"ModifyBobLayer"},
	    SlotModifyBobLayer3D{"ModifyBobLayer3D"}, SlotModifyBobPivotLayer3D{"ModifyBobPivotLayer3D"};

	VMFunction *Implementation(PClassInfo *cls, int index)
	{
		if (cls == nullptr || index < 0 || unsigned(index) >= cls->Virtuals.Size()) return nullptr;
		return cls->Virtuals[unsigned(index)];
	}

	// The body's implementation of a PlayerPawn virtual; null when the body is no pawn.
	VMFunction *PawnVirtual(AActor *body, FVirtualSlot &slot)
	{
		PClassInfo *pawn = GameBaseClasses.PlayerPawn;
		if (body == nullptr || pawn == nullptr || !body->GetClass()->IsDescendantOf(pawn)) return nullptr;
		return Implementation(body->GetClass(), slot.Get(pawn));
	}

	// Calls `call` with every item of the body's inventory whose class overrides the Inventory
	// virtual of `slot`; items keeping Inventory's own body are not asked.
	template <class Call> void ForEachOverridingItem(AActor *body, FVirtualSlot &slot, Call call)
	{
		PClassInfo *inventory = GameBaseClasses.Inventory;
		if (inventory == nullptr) return;
		const int index = slot.Get(inventory);
		VMFunction *base = Implementation(inventory, index);
		if (base == nullptr) return;
		int guard = 0;
		for (AActor *item = AActor::Checked(body->Inv); item != nullptr && guard < 100000;
		     item = AActor::Checked(item->Inv), guard++)
		{
			if (item->IsDestroyed()) continue;
			VMFunction *own = Implementation(item->GetClass(), index);
			if (own != nullptr && own != base) call(item, own);
		}
	}

	// The player's ready weapon when it is a Weapon, else null.
	AActor *ReadyWeaponOf(player_t *player)
	{
		AActor *weapon = player != nullptr ? AActor::Checked(player->ReadyWeapon) : nullptr;
		PClassInfo *base = GameBaseClasses.Weapon;
		if (weapon == nullptr || weapon->IsDestroyed() || base == nullptr ||
		    !weapon->GetClass()->IsDescendantOf(base))
			return nullptr;
		return weapon;
	}

	// The weapon's implementation of a Weapon virtual when its class overrides Weapon's own, else
	// null.
	VMFunction *WeaponOverride(AActor *weapon, FVirtualSlot &slot)
	{
		if (weapon == nullptr) return nullptr;
		PClassInfo *base = GameBaseClasses.Weapon;
		const int index = slot.Get(base);
		VMFunction *own = Implementation(weapon->GetClass(), index);
		return own == nullptr || own == Implementation(base, index) ? nullptr : own;
	}

	DVector3 SingleVector(const double v[3])
	{
		return DVector3(double(float(v[0])), double(float(v[1])), double(float(v[2])));
	}
} // namespace

DVector2 P_BobWeapon(player_t *player, double ticfrac)
{
	AActor *body = player != nullptr ? AActor::Checked(player->mo) : nullptr;
	VMFunction *bob = PawnVirtual(body, SlotBobWeapon);
	if (bob == nullptr) return DVector2(0, 0);
	double result[2] = {0, 0};
	{
		VMValue params[2] = {VMValue(static_cast<const void *>(body)), VMValue(ticfrac)};
		VMReturn ret(result);
		VMCall(bob, params, 2, &ret, 1);
	}
	ForEachOverridingItem(body, SlotModifyBob,
	                      [&](AActor *item, VMFunction *modify)
	                      {
		                      VMValue params[4] = {VMValue(static_cast<const void *>(item)),
		                                           VMValue(result[0]), VMValue(result[1]), VMValue(ticfrac)};
		                      double next[2] = {result[0], result[1]};
		                      VMReturn ret(next);
		                      VMCall(modify, params, 4, &ret, 1);
		                      result[0] = next[0];
		                      result[1] = next[1];
	                      });
	return DVector2(double(float(result[0])), double(float(result[1])));
}

void P_BobWeapon3D(player_t *player, double ticfrac, DVector3 &translation, DVector3 &rotation)
{
	translation = rotation = DVector3(0, 0, 0);
	AActor *body = player != nullptr ? AActor::Checked(player->mo) : nullptr;
	VMFunction *bob = PawnVirtual(body, SlotBobWeapon3D);
	if (bob == nullptr) return;
	double t[3] = {0, 0, 0}, r[3] = {0, 0, 0};
	{
		VMValue params[2] = {VMValue(static_cast<const void *>(body)), VMValue(ticfrac)};
		VMReturn ret[2] = {VMReturn(t), VMReturn(r)};
		VMCall(bob, params, 2, ret, 2);
	}
	ForEachOverridingItem(body, SlotModifyBob3D,
	                      [&](AActor *item, VMFunction *modify)
	                      {
		                      VMValue params[8] = {VMValue(static_cast<const void *>(item)),
		                                           VMValue(t[0]),
		                                           VMValue(t[1]),
		                                           VMValue(t[2]),
		                                           VMValue(r[0]),
		                                           VMValue(r[1]),
		                                           VMValue(r[2]),
		                                           VMValue(ticfrac)};
		                      double nt[3] = {t[0], t[1], t[2]}, nr[3] = {r[0], r[1], r[2]};
		                      VMReturn ret[2] = {VMReturn(nt), VMReturn(nr)};
		                      VMCall(modify, params, 8, ret, 2);
		                      for (int i = 0; i < 3; i++)
		                      {
			                      t[i] = nt[i];
			                      r[i] = nr[i];
		                      }
	                      });
	translation = DVector3(double(float(t[0])), double(float(t[1])), double(float(t[2])));
	rotation = DVector3(double(float(r[0])), double(float(r[1])), double(float(r[2])));
}

DVector2 P_ModifyBobLayer(player_t *player, const DVector2 &bob, int layer, double ticfrac)
{
	AActor *weapon = ReadyWeaponOf(player);
	VMFunction *own = WeaponOverride(weapon, SlotModifyBobLayer);
	if (own == nullptr) return bob;
	double result[2] = {bob.X, bob.Y};
	VMValue params[5] = {VMValue(static_cast<const void *>(weapon)), VMValue(bob.X), VMValue(bob.Y),
	                     VMValue(layer), VMValue(ticfrac)};
	VMReturn ret(result);
	VMCall(own, params, 5, &ret, 1);
	return DVector2(double(float(result[0])), double(float(result[1])));
}

void P_ModifyBobLayer3D(player_t *player, DVector3 &translation, DVector3 &rotation, int layer,
                        double ticfrac)
{
	AActor *weapon = ReadyWeaponOf(player);
	VMFunction *own = WeaponOverride(weapon, SlotModifyBobLayer3D);
	if (own == nullptr) return;
	VMValue params[9] = {VMValue(static_cast<const void *>(weapon)),
	                     VMValue(translation.X),
	                     VMValue(translation.Y),
	                     VMValue(translation.Z),
	                     VMValue(rotation.X),
	                     VMValue(rotation.Y),
	                     VMValue(rotation.Z),
	                     VMValue(layer),
	                     VMValue(ticfrac)};
	double t[3] = {translation.X, translation.Y, translation.Z}, r[3] = {rotation.X, rotation.Y, rotation.Z};
	VMReturn ret[2] = {VMReturn(t), VMReturn(r)};
	VMCall(own, params, 9, ret, 2);
	translation = SingleVector(t);
	rotation = SingleVector(r);
}

DVector3 P_ModifyBobPivotLayer3D(player_t *player, const DVector3 &pivot, int layer, double ticfrac)
{
	AActor *weapon = ReadyWeaponOf(player);
	VMFunction *own = WeaponOverride(weapon, SlotModifyBobPivotLayer3D);
	if (own == nullptr) return pivot;
	VMValue params[6] = {VMValue(static_cast<const void *>(weapon)),
	                     VMValue(pivot.X),
	                     VMValue(pivot.Y),
	                     VMValue(pivot.Z),
	                     VMValue(layer),
	                     VMValue(ticfrac)};
	double result[3] = {pivot.X, pivot.Y, pivot.Z};
	VMReturn ret(result);
	VMCall(own, params, 6, &ret, 1);
	return SingleVector(result);
}

DVector3 P_BobPivot3D(player_t *player)
{
	AActor *weapon = ReadyWeaponOf(player);
	if (weapon == nullptr) return DVector3(0, 0, 0);
	static const FName nameBobPivot3D("BobPivot3D");
	try
	{
		return SingleVector(static_cast<double *>(weapon->GetScriptVariable(nameBobPivot3D, nullptr)));
	}
	catch (const CRecoverableError &)
	{
		return DVector3(0, 0, 0);
	}
}

float DPSprite::GetYAdjust(bool fullscreen)
{
	AActor *caller = AActor::Checked(Caller);
	PClassInfo *weapon = GameBaseClasses.Weapon;
	if (caller == nullptr || weapon == nullptr || !caller->GetClass()->IsDescendantOf(weapon)) return 0;
	static const FName nameYAdjust("YAdjust");
	double adjust = 0;
	try
	{
		adjust = *static_cast<double *>(caller->GetScriptVariable(nameYAdjust, nullptr));
	}
	catch (const CRecoverableError &)
	{
		return 0;
	}
	if (adjust == 0) return 0;
	if (fullscreen) return float(adjust);
	// Beside the status bar the weapon sits lower by the share the bar's geometry gives.
	return float(adjust * StatusBarService->WeaponDisplacement());
}

DPSprite::FDrawStyle DPSprite::GetRenderStyle(FBlendStyle ownerStyle, double ownerAlpha) const
{
	// Style operation 1 adds; factor 1 is one, 0 zero; flag 0x1 takes the translucent-souls
	// alpha, 0x2 draws at full alpha, 0x4 and 0x8 colour the picture (stencils and shaded styles).
	FBlendStyle own = RenderStyle;
	CheckFuzz(ownerStyle);
	CheckFuzz(own);
	FBlendStyle style = ownerStyle;
	if (Flags & PSPF_RENDERSTYLE)
	{
		if (Flags & PSPF_FORCESTYLE)
			style = own;
		else if (ownerStyle.BlendOp == 1)
		{
			// An added body keeps what makes it a stencil or a shaded picture.
			style.BlendOp = own.BlendOp;
			style.SrcAlpha = own.SrcAlpha;
			style.DestAlpha = ownerStyle.DestAlpha == 1 ? ownerStyle.DestAlpha : own.DestAlpha;
			style.Flags = (ownerStyle.Flags & (0x4 | 0x8)) ? ownerStyle.Flags : own.Flags;
		}
	}
	double shown;
	if (Flags & PSPF_FORCEALPHA)
	{
		// Fuzz and shadow have an alpha of their own making.
		if (style.BlendOp == 4 || style.BlendOp == 8)
			shown = ownerAlpha;
		else
		{
			shown = alpha;
			style.Flags &= ~(0x1 | 0x2);
		}
	}
	else
		shown = (Flags & PSPF_ALPHA) && style.BlendOp == 1 ? ownerAlpha * alpha : ownerAlpha;
	// A copy that is to show through becomes translucent.
	if (style.BlendOp == 1 && style.SrcAlpha == 1 && style.DestAlpha == 0 && shown < 1)
	{
		style = LegacyRenderStyleTable[6];
		shown = alpha * ownerAlpha;
	}
	return {style, float(std::clamp(shown, 0.0, 1.0))};
}

namespace
{
	double PSprite_GetYAdjust(DPSprite *self, bool fullscreen)
	{
		return double(self->GetYAdjust(fullscreen));
	}
} // namespace

DEFINE_NATIVE_METHOD(DPSprite, GetYAdjust, PSprite_GetYAdjust);
DEFINE_NATIVE_FIELD_BIT(DPSprite, DPSprite, Flags, bAddWeapon, PSPF_ADDWEAPON);
DEFINE_NATIVE_FIELD_BIT(DPSprite, DPSprite, Flags, bAddBob, PSPF_ADDBOB);
DEFINE_NATIVE_FIELD_BIT(DPSprite, DPSprite, Flags, bPowDouble, PSPF_POWDOUBLE);
DEFINE_NATIVE_FIELD_BIT(DPSprite, DPSprite, Flags, bCVarFast, PSPF_CVARFAST);
DEFINE_NATIVE_FIELD_BIT(DPSprite, DPSprite, Flags, bFlip, PSPF_FLIP);
DEFINE_NATIVE_FIELD_BIT(DPSprite, DPSprite, Flags, bMirror, PSPF_MIRROR);
DEFINE_NATIVE_FIELD_BIT(DPSprite, DPSprite, Flags, bPlayerTranslated, PSPF_PLAYERTRANSLATED);
DEFINE_NATIVE_FIELD_BIT(DPSprite, DPSprite, Flags, bPivotPercent, PSPF_PIVOTPERCENT);
DEFINE_NATIVE_FIELD_BIT(DPSprite, DPSprite, Flags, bInterpolate, PSPF_INTERPOLATE);
DEFINE_NATIVE_FIELD(DPSprite, InterpolateTic);

// The weapon sprite layers' behaviour: finding and creating layers in the sorted list, the
// state machine of a layer with `sv_fastweapons`, the tic and the interpolation reset of every
// layer, the script natives, and the "psprites" statistics page.
#include <cstdint>
#include <vector>

#include "simulation/records/actor.h"
#include "simulation/gamedata/actors/actionfunctions.h"
#include "simulation/gamedata/actors/states.h"
#include "simulation/actors/actorstates.h"
#include "framework/console/cvars.h"
#include "framework/scriptruntime/objects/collector.h"
#include "simulation/gamedata/gamebaseclasses.h"
#include "framework/utility/services/gamesessionservice.h"
#include "simulation/actors/internal/actorrandom.h"
#include "framework/utility/random.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "simulation/records/player.h"
#include "framework/utility/printf.h"
#include "simulation/records/psprite.h"
#include "simulation/actors/psprites.h"
#include "framework/utility/stats.h"
#include "framework/scriptruntime/vm/vmnatives.h"

CVAR(Int, sv_fastweapons, 0, CVF_ServerInfo, "weapon states last one tic");

namespace
{
	bool IsKindOf(AActor *actor, PClassInfo *base)
	{
		return actor != nullptr && base != nullptr && !actor->IsDestroyed() &&
		       actor->GetClass()->IsDescendantOf(base);
	}

	// A weapon's layers are drawn at the weapon's own scale. Every look-up of a weapon layer asks
	// for it, so the field names are entered in the name table once.
	void TakeWeaponScale(DPSprite *layer, AActor *weapon)
	{
		static const FName scaleX("WeaponScaleX"), scaleY("WeaponScaleY");
		try
		{
			layer->baseScale.X = *static_cast<double *>(weapon->GetScriptVariable(scaleX, nullptr));
			layer->baseScale.Y = *static_cast<double *>(weapon->GetScriptVariable(scaleY, nullptr));
		}
		catch (const CRecoverableError &)
		{
		}
	}

	// A caller gone meanwhile counts as neither weapon nor pawn.
	bool CallerIsWeapon(const DPSprite *layer)
	{
		return IsKindOf(layer->Caller, GameBaseClasses.Weapon);
	}

	DPSprite *CreateLayer(player_t *owner, AActor *caller, int id)
	{
		auto *layer = new DPSprite;
		layer->Owner = owner;
		layer->Caller = caller;
		layer->ID = id;
		if (IsKindOf(caller, GameBaseClasses.Weapon)) TakeWeaponScale(layer, caller);
		DPSprite **link = &owner->psprites;
		for (int guard = 0; *link != nullptr && guard < 1 << 20; guard++)
		{
			if ((*link)->IsDestroyed())
			{
				*link = (*link)->Next;
				continue;
			}
			if ((*link)->ID >= id) break;
			link = &(*link)->Next;
		}
		layer->Next = *link;
		*link = layer;
		GC::WriteBarrier(layer);
		if (layer->Next != nullptr && layer->Next->ID == id && id != 0) layer->Next->Destroy();
		if (IsKindOf(caller, GameBaseClasses.Weapon) || IsKindOf(caller, GameBaseClasses.PlayerPawn))
			layer->Flags = PSPF_WEAPONDEFAULTS;
		return layer;
	}
} // namespace

DPSprite *P_NewPSprite(player_t *owner, AActor *caller, int id)
{
	return CreateLayer(owner, caller, id);
}

namespace
{
	int LayerTics(const FState *state)
	{
		int tics = state->Tics;
		if (state->TicRange != 0) tics += int(pr_statetics.GenRand32() % (uint32_t(state->TicRange) + 1));
		return tics;
	}

	// An action that sets a layer's state (A_WeaponReady entering Fire) runs the new state's
	// action inside its own. A state whose action is already running on its layer further out
	// would nest without end (a Fire state that begins with A_WeaponReady), and so would a long
	// enough chain of such calls: the layer then enters the state without running its action.
	constexpr int MAX_NESTED_LAYER_ACTIONS = 64;

	struct FRunningLayerAction
	{
		const DPSprite *Layer;
		const FState *State;
	};
	std::vector<FRunningLayerAction> RunningLayerActions;

	// Whether the state's action may run on the layer now; reports (once a state) why not.
	bool MayRunLayerAction(const DPSprite *layer, const FState *state)
	{
		for (const FRunningLayerAction &running : RunningLayerActions)
		{
			if (running.Layer != layer || running.State != state) continue;
			if (FirstReportOfZeroTicLoop(state))
				Printf("\x1c"
				       "GLayer state %s is entered again by its own action; the action does not run a "
				       "second time\n",
				       FState::GetPrintableName(state).GetText());
			return false;
		}
		if (RunningLayerActions.size() < MAX_NESTED_LAYER_ACTIONS) return true;
		if (FirstReportOfZeroTicLoop(state))
			Printf("\x1c"
			       "GLayer state %s is entered more than %d actions deep; its action does not run\n",
			       FState::GetPrintableName(state).GetText(), MAX_NESTED_LAYER_ACTIONS);
		return false;
	}

	// Popped however the action ends, a script abort included.
	class FRunningLayerActionMark
	{
	public:
		FRunningLayerActionMark(const DPSprite *layer, const FState *state)
		{
			RunningLayerActions.push_back({layer, state});
		}
		~FRunningLayerActionMark() { RunningLayerActions.pop_back(); }
		FRunningLayerActionMark(const FRunningLayerActionMark &) = delete;
		FRunningLayerActionMark &operator=(const FRunningLayerActionMark &) = delete;
	};
} // namespace

DPSprite *player_t::FindPSprite(int layer)
{
	if (layer == 0) return nullptr;
	DPSprite **link = &psprites;
	for (int guard = 0; *link != nullptr && guard < 1 << 20; guard++)
	{
		if ((*link)->IsDestroyed())
		{
			*link = (*link)->Next;
			continue;
		}
		if ((*link)->ID == layer) return *link;
		link = &(*link)->Next;
	}
	return nullptr;
}

DPSprite *player_t::GetPSprite(int layer)
{
	if (layer == 0) return nullptr;
	AActor *caller = nullptr;
	if (layer >= PSP_TARGETCENTER)
	{
		if (mo != nullptr) caller = mo->FindInventory(PClassInfo::FindClass(FName("PowerTargeter")), true);
	}
	else
	{
		caller = layer == PSP_STRIFEHANDS ? mo : AActor::Checked(ReadyWeapon);
	}
	if (caller == nullptr) return nullptr;
	DPSprite *found = FindPSprite(layer);
	if (found != nullptr)
	{
		// The weapon layer stays through a switch: the weapon now in hand brings its own scale.
		if (IsKindOf(caller, GameBaseClasses.Weapon)) TakeWeaponScale(found, caller);
		if (found->Caller == caller) return found;
		found->Caller = caller;
		GC::WriteBarrier(found, caller);
	}
	else
	{
		found = CreateLayer(this, caller, layer);
	}
	if (layer < PSP_TARGETCENTER)
	{
		found->Flags = PSPF_WEAPONDEFAULTS;
		if (layer == PSP_STRIFEHANDS)
		{
			found->CurState = nullptr;
			found->y = 32;
		}
	}
	else
	{
		found->Flags = PSPF_POWDOUBLE | PSPF_CVARFAST;
	}
	found->firstTic = true;
	return found;
}

void DPSprite::SetState(FState *state, bool pending)
{
	if (ID == PSP_WEAPON && Owner != nullptr) Owner->WeaponState &= uint16_t(WF_KEPTONNEWSTATE);
	processPending = pending;
	int chain = 0;
	for (;;)
	{
		if (state == nullptr)
		{
			Destroy();
			return;
		}
		FState *next = nullptr;
		for (;;)
		{
			if (!(state->UseFlags & (SUF_OVERLAY | SUF_WEAPON)))
			{
				Printf("\x1c"
				       "GState %s not flagged for use in overlays or weapons\n",
				       FState::GetPrintableName(state).GetText());
				CurState = nullptr;
				Destroy();
				return;
			}
			if (!(state->UseFlags & SUF_WEAPON) && CallerIsWeapon(this))
			{
				Printf("\x1c"
				       "GState %s not flagged for use in weapons\n",
				       FState::GetPrintableName(state).GetText());
				CurState = nullptr;
				Destroy();
				return;
			}
			CurState = state;
			if (state->sprite != 1)
			{
				if (!(state->StateFlags & STF_SAMEFRAME)) Frame = state->Frame;
				if (state->sprite != 2) Sprite = state->sprite;
			}
			Tics = LayerTics(state);
			if (Flags & PSPF_CVARFAST)
			{
				const int fast = *sv_fastweapons;
				if (fast == 2)
					Tics = ID == PSP_WEAPON ? (state->ActionFunc != nullptr ? 1 : 0) : 1;
				else if (fast == 3)
					Tics = LayerTics(state) != 0 ? 1 : 0;
				else if (fast != 0)
					Tics = 1;
			}
			if (ID != PSP_FLASH)
			{
				if (state->Misc1 != 0) x = oldx = state->Misc1;
				if (state->Misc2 != 0) y = oldy = state->Misc2;
			}
			if (++chain > MAX_ZERO_TIC_CHAIN)
			{
				if (FirstReportOfZeroTicLoop(state))
					Printf("\x1c"
					       "GLayer state %s chains more than %d zero-tic states; stopped there\n",
					       FState::GetPrintableName(state).GetText(), MAX_ZERO_TIC_CHAIN);
				Tics = -1;
				return;
			}
			next = nullptr;
			// Such an action runs on the player's body but reads the weapon's variables from it.
			if (Owner != nullptr && Owner->mo != nullptr && state->ActionFunc != nullptr &&
			    state->ActionFunc->Unsafe)
			{
				const VMFunction *func = state->ActionFunc;
				Printf("\x1c"
				       "GUnsafe state call in state %sd to %s which accesses user variables. The action "
				       "function has been removed from this state\n",
				       FState::GetPrintableName(state).GetText(),
				       func->PrintableName != nullptr ? func->PrintableName : func->Name.GetChars());
				state->ActionFunc = nullptr;
			}
			if (Owner != nullptr && Owner->mo != nullptr &&
			    (state->ActionFunc == nullptr || MayRunLayerAction(this, state)))
			{
				FStateParamInfo info{state, STATE_Psprite, ID};
				AActor *invoker = AActor::Checked(Caller);
				FRunningLayerActionMark running(this, state);
				if (state->CallActionFunction(Owner->mo, invoker, &info, &next))
				{
					if (IsDestroyed()) return;
					if (next != nullptr)
					{
						Tics = 0;
						state = next;
						continue;
					}
				}
			}
			break;
		}
		if (IsDestroyed()) return;
		if (CurState == nullptr)
		{
			Destroy();
			return;
		}
		if (Tics != 0) return;
		state = CurState->NextState;
	}
}

void DPSprite::Tick()
{
	// A layer whose state was entered this tic without the pending mark has had its tic.
	if (!processPending) return;
	if (Tics == -1) return;
	// A double firing speed power runs the layers that allow it two tics at a time.
	if ((Flags & PSPF_POWDOUBLE) && Tics > 1 && Owner != nullptr && Owner->mo != nullptr)
	{
		PClassInfo *power = PClassInfo::FindClass(FName("PowerDoubleFiringSpeed"));
		if (power != nullptr && Owner->mo->FindInventory(power, true) != nullptr) Tics--;
	}
	if (--Tics <= 0 && CurState != nullptr) SetState(CurState->NextState);
}

void P_ResetLayerInterpolation()
{
	for (int i = 0; i < MAXPLAYERS; i++)
	{
		if (!GameSessionService->PlayerInGame(i)) continue;
		for (DPSprite *layer = players[i].psprites; layer != nullptr; layer = layer->Next)
		{
			layer->ResetInterpolation();
			layer->processPending = true;
		}
	}
}

// ---- the statistics page ----

FString PSpritesStatText()
{
	FString text;
	for (int i = 0; i < MAXPLAYERS; i++)
	{
		if (!GameSessionService->PlayerInGame(i)) continue;
		text.AppendFormat("[psprites] player: %d | layers: ", i);
		for (DPSprite *layer = players[i].psprites; layer != nullptr; layer = layer->Next)
			text.AppendFormat("%d, ", layer->ID);
		text += "\n";
	}
	return text;
}

namespace
{
	class Stat_psprites : public FStat
	{
	public:
		Stat_psprites() : FStat("psprites") {}
		FString GetText() override { return PSpritesStatText(); }
	};
	Stat_psprites PSpritesPage;
} // namespace

// ---- natives ----

namespace
{
	DPSprite *PlayerInfo_FindPSprite(player_t *self, int layer)
	{
		return self->FindPSprite(layer);
	}
	DPSprite *PlayerInfo_GetPSprite(player_t *self, int layer)
	{
		return self->GetPSprite(layer);
	}
	void PlayerInfo_SetPSprite(player_t *self, int layer, FState *state, bool pending)
	{
		if (DPSprite *found = self->GetPSprite(layer)) found->SetState(state, pending);
	}
	void PSprite_SetState(DPSprite *self, FState *state, bool pending)
	{
		self->SetState(state, pending);
	}
	void PSprite_Tick(DPSprite *self)
	{
		self->Tick();
	}
} // namespace

DEFINE_NATIVE_METHOD(_PlayerInfo, FindPSprite, PlayerInfo_FindPSprite);
DEFINE_NATIVE_METHOD(_PlayerInfo, GetPSprite, PlayerInfo_GetPSprite);
DEFINE_NATIVE_METHOD(_PlayerInfo, SetPSprite, PlayerInfo_SetPSprite);
DEFINE_NATIVE_METHOD(DPSprite, SetState, PSprite_SetState);
DEFINE_NATIVE_METHOD(DPSprite, Tick, PSprite_Tick);

DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, psprites);
DEFINE_NATIVE_FIELD(DPSprite, Next);
DEFINE_NATIVE_FIELD(DPSprite, Caller);
DEFINE_NATIVE_FIELD(DPSprite, CurState);
DEFINE_NATIVE_FIELD(DPSprite, Tics);
DEFINE_NATIVE_FIELD(DPSprite, Sprite);
DEFINE_NATIVE_FIELD(DPSprite, Frame);
DEFINE_NATIVE_FIELD(DPSprite, baseScale);
DEFINE_NATIVE_FIELD(DPSprite, rotation);
DEFINE_NATIVE_FIELD(DPSprite, pivot);
DEFINE_NATIVE_FIELD(DPSprite, scale);
DEFINE_NATIVE_FIELD(DPSprite, alpha);
DEFINE_NATIVE_FIELD(DPSprite, ID);
DEFINE_NATIVE_FIELD(DPSprite, x);
DEFINE_NATIVE_FIELD(DPSprite, y);
DEFINE_NATIVE_FIELD(DPSprite, oldx);
DEFINE_NATIVE_FIELD(DPSprite, oldy);
DEFINE_NATIVE_FIELD(DPSprite, Flags);
DEFINE_NATIVE_FIELD(DPSprite, processPending);
DEFINE_NATIVE_FIELD(DPSprite, firstTic);

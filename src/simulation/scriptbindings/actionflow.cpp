// The state-flow actions of actor scripts: the random jump, the inventory state chains that an
// item's Use and Pickup states run for their owner, the tic setter of whatever state is running,
// the argument countdown, and the identity functions the DECORATE compiler wraps values in.
// Their named random sources are created here, at start-up, so savegames find them.
#include <vector>

#include "simulation/gamedata/actors/actionfunctions.h"
#include "simulation/scriptbindings/internal/actionsupport.h"
#include "simulation/records/actor.h"
#include "simulation/actors/damage.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/random.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "simulation/records/player.h"
#include "framework/utility/printf.h"
#include "simulation/records/psprite.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmerrors.h"

// Looked up rather than defined: the DECORATE compiler and script code draw under the same
// names, and one generator must stand behind each name whoever asks first.
FNamedRNG &pr_customjump = *FNamedRNG::FindOrCreate("CustomJump");
FNamedRNG &pr_teleport = *FNamedRNG::FindOrCreate("A_Teleport");
FNamedRNG &pr_burst = *FNamedRNG::FindOrCreate("Burst");
FNamedRNG &pr_spawndebris = *FNamedRNG::FindOrCreate("SpawnDebris");

namespace
{
	// Drawn only by script code under these names; they exist from the start so that a
	// savegame made before the first draw restores them too. The attack actions make their own.
	[[maybe_unused]] FNamedRNG *const ScriptOnlyGenerators[] = {
	    FNamedRNG::FindOrCreate("SpawnItemEx"),     FNamedRNG::FindOrCreate("ThrowGrenade"),
	    FNamedRNG::FindOrCreate("CustomWpPunch"),   FNamedRNG::FindOrCreate("CustomWpJump"),
	    FNamedRNG::FindOrCreate("CustomActorfire"),
	};

	FState *Actor_A_Jump(AActor *self, AActor *stateowner, FStateParamInfo *, int chance, int label)
	{
		// The label is looked up only for a jump taken: the look-up has no effect of its own.
		if (chance <= 255 && int(pr_customjump.GenRand32() & 255) >= chance) return nullptr;
		return ResolveActionLabel(self, stateowner, label);
	}

	void Actor_A_SetTics(AActor *self, AActor *, FStateParamInfo *info, int tics)
	{
		if (info == nullptr || info->StateKind == STATE_Actor)
		{
			self->tics = tics;
			return;
		}
		if (info->StateKind == STATE_Psprite && self->player != nullptr)
		{
			if (DPSprite *layer = self->player->FindPSprite(info->LayerIndex)) layer->Tics = tics;
		}
	}

	void Actor_A_CountdownArg(AActor *self, int argnum, int label)
	{
		FState *state = PClassInfo::FindStateByLabelIndex(label, self->GetClass(), false);
		if (argnum < 0 || argnum > 4) return;
		// Fires once, when the count passes from 0 to -1; further calls only count on down, and a
		// count at the lowest int stays there rather than wrap round and fire again.
		const int before = self->args[argnum];
		if (before != INT32_MIN) self->args[argnum] = before - 1;
		if (before != 0) return;
		if (self->flags & AF1_MISSILE)
			self->ExplodeMissile(nullptr, nullptr);
		else if (self->flags & AF1_SHOOTABLE)
			self->CallDamageMobj(nullptr, nullptr, self->health, NAME_None, Forced);
		else
		{
			const FName death(NAME_Death);
			if (state == nullptr) state = self->GetClass()->FindState(1, &death);
			self->SetState(state);
		}
	}

	int Actor_DecorateInt(AActor *, int value)
	{
		return value;
	}
	bool Actor_DecorateBool(AActor *, int value)
	{
		return value != 0;
	}
	double Actor_DecorateFloat(AActor *, double value)
	{
		return value;
	}

	// ---- inventory state chains ----

	// How deep chains may run inside one another: an item whose chain uses another item whose
	// chain uses the first would otherwise recurse until the machine stack runs out.
	constexpr int MaxChainDepth = 64;
	// A chain that never ends (states that loop through one another) stops after this many.
	constexpr int MaxChainStates = 10000;
	int ChainDepth = 0;

	// Puts the item's state and the nesting count back however the chain is left.
	struct FChainGuard
	{
		AActor *Item;
		FState *Saved;
		FChainGuard(AActor *item) : Item(item), Saved(item->curstate) { ++ChainDepth; }
		~FChainGuard()
		{
			--ChainDepth;
			Item->curstate = Saved;
		}
		FChainGuard(const FChainGuard &) = delete;
		FChainGuard &operator=(const FChainGuard &) = delete;
	};

	bool IsSuccessType(const PType *type)
	{
		return type == BuiltinSInt32 || type == BuiltinUInt32 || type == BuiltinBool;
	}

	// Runs one state's action for the chain; the next state the action chose lands in `next`.
	// The success value of a state without an action, or whose action reports none, is true.
	bool RunChainAction(AActor *item, AActor *actor, FState *state, FState **next)
	{
		VMFunction *func = state->ActionFunc;
		if (func->Unsafe)
		{
			Printf("\034GUnsafe state call in state %s to %s which accesses user variables. The action "
			       "function has been removed from this state\n",
			       FState::GetPrintableName(state).GetText(),
			       func->PrintableName != nullptr ? func->PrintableName : func->Name.GetChars());
			state->ActionFunc = nullptr;
			return false;
		}
		state->CheckActionCallerTypes(actor, item);

		FStateParamInfo info{state, STATE_StateChain, 1};
		// Each chain's arguments live in its own frame: an action that runs a nested chain must
		// not move the slots of the chain it was called from.
		VMValue local[16];
		std::vector<VMValue> more;
		const unsigned count = func->DefaultArgs.Size() > 0 ? func->DefaultArgs.Size() : func->ImplicitArgs;
		VMValue *params = local;
		if (count > 16)
		{
			more.resize(count);
			params = more.data();
		}
		for (unsigned i = 0; i < func->DefaultArgs.Size(); i++)
			params[i] = func->DefaultArgs[i];
		if (func->ImplicitArgs >= 1) params[0] = VMValue(actor);
		if (func->ImplicitArgs == 3 && count >= 3)
		{
			params[1] = VMValue(item);
			params[2] = VMValue(&info);
		}

		static const TDynArray<PType *> none;
		const TDynArray<PType *> &rets = func->Proto != nullptr ? func->Proto->ReturnTypes : none;
		int success = 1;
		VMReturn ret[2];
		int numret = 0;
		if (rets.Size() == 1 && rets[0] == BuiltinState)
		{
			ret[0] = VMReturn(reinterpret_cast<void **>(next));
			success = 0;
			numret = 1;
		}
		else if (rets.Size() == 1 && IsSuccessType(rets[0]))
		{
			ret[0] = VMReturn(&success);
			numret = 1;
		}
		else if (rets.Size() == 2 && rets[0] == BuiltinState && IsSuccessType(rets[1]))
		{
			ret[0] = VMReturn(reinterpret_cast<void **>(next));
			ret[1] = VMReturn(&success);
			numret = 2;
		}
		try
		{
			VMCall(func, params, int(count), ret, numret);
		}
		catch (CVMAbortException &err)
		{
			err.PrintMessageOnce();
			VMAbortTrace.AppendFormat("Called from state %s in inventory state chain in %s\n",
			                          FState::GetPrintableName(state).GetText(),
			                          item->GetClass()->GetTypeName());
			throw;
		}
		return success != 0;
	}

	bool CustomInventory_CallStateChain(AActor *self, AActor *actor, FState *state)
	{
		if (ChainDepth >= MaxChainDepth)
		{
			ThrowAbortException(X_OTHER, "Inventory state chains nested more than %d deep in %s",
			                    MaxChainDepth, self->GetClass()->GetTypeName());
		}
		FChainGuard guard(self);
		bool result = false;
		for (int run = 0; state != nullptr && run < MaxChainStates; run++)
		{
			if (!(state->UseFlags & SUF_ITEM))
			{
				Printf("\034GState %s not flagged for use in CustomInventory state chains.\n",
				       FState::GetPrintableName(state).GetText());
				return false;
			}
			self->curstate = state;
			FState *next = nullptr;
			bool success = false;
			if (state->ActionFunc != nullptr) success = RunChainAction(self, actor, state, &next);
			if (next != nullptr)
			{
				state = next;
				continue;
			}
			result |= success;
			if (state->NextState == state) return false;
			state = state->NextState;
		}
		return result;
	}
} // namespace

DEFINE_NATIVE_METHOD(AActor, A_Jump, Actor_A_Jump);
DEFINE_NATIVE_METHOD(AActor, A_SetTics, Actor_A_SetTics);
DEFINE_NATIVE_METHOD(AActor, A_CountdownArg, Actor_A_CountdownArg);
DEFINE_NATIVE_METHOD(AActor, __decorate_internal_int__, Actor_DecorateInt);
DEFINE_NATIVE_METHOD(AActor, __decorate_internal_bool__, Actor_DecorateBool);
DEFINE_NATIVE_METHOD(AActor, __decorate_internal_float__, Actor_DecorateFloat);
DEFINE_NATIVE_METHOD(ACustomInventory, CallStateChain, CustomInventory_CallStateChain);

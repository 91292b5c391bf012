// Code-pointer wrappers: an MBF or MBF21 code pointer takes its parameters from the state (the two
// misc values, or up to eight per-frame arguments), while the engine function it stands for takes
// typed parameters. For every such state a small script function is built that calls the engine
// function with the state's values as constants, and it becomes the state's action function.
#include <cstdio>

#include "simulation/gamedata/actors/actionfunctions.h"
#include "simulation/records/actor.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "simulation/gamedata/dehacked/dehinternal.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/programargs.h"
#include "framework/utility/printf.h"
#include "framework/scriptruntime/vm/jitservice.h"
#include "framework/scriptruntime/vm/vmops.h"
#include "simulation/gamedata/actors/states.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vmbuilder.h"

namespace
{
	// Turns each pending pair of state and slot into a small bytecode function and installs it as
	// the state's ActionFunc. Deh_BuildPendingWrappers hands every entry to
	// Deh_BuildCodePointerFunction, which finds the engine function by slot, forwards the implicit
	// parameters, lets AddSlotArgs append the slot's constants, then emits the call and the
	// return. FWrapperArgs carries the emitter, the state and its argument record between those
	// steps. The constants are read while the wrapper is built, so misc values and arguments must
	// be final before the pending list is processed.
	constexpr int SLOT_JUMP = 6;
	constexpr int LAST_SLOT = 32;

	// The parameters one slot adds after the implicit ones.
	class FWrapperArgs
	{
	public:
		FWrapperArgs(FunctionCallEmitter &emitter, const FState *state, const DehArgs &args)
		    : Emitter(emitter), State(state), Args(args)
		{
		}

		// Arguments count from 1 and mask bits from 0, so argument 3 is tested with 1u << 2; n
		// must be at least 1 or the shift is undefined.
		bool Given(int n) const { return (Args.mask & (1u << (n - 1))) != 0; }
		int Value(int n) const { return int32_t(uint32_t(uint64_t(Args.args[n - 1]))); }
		static double Fixed(int v) { return v / 65536.; }

		void Int(int v) { Emitter.AddParameterIntConst(v); }
		void Float(double v) { Emitter.AddParameterFloatConst(v); }
		void Pointer(const void *p) { Emitter.AddParameterPointerConst(const_cast<void *>(p)); }
		void IntArg(int n, int def) { Int(Given(n) ? Value(n) : def); }
		// Only a given value is 16.16 fixed point (98304 becomes 1.5); the default is already a
		// plain number and is not scaled.
		void FixedArg(int n, double def) { Float(Given(n) ? Fixed(Value(n)) : def); }
		// Sounds are numbered from 1 in the arguments, so 1 looks up index 0; an absent argument
		// passes 0 without a lookup.
		void SoundArg(int n) { Int(Given(n) ? Deh_FindSound(Value(n) - 1, false) : 0); }
		void ThingArg(int n) { Pointer(Deh_FindInfoClass(Value(n) - 1, true)); }
		// Frame numbers go to the lookup unchanged, unlike thing and sound numbers, which are
		// lowered by one.
		void FrameArg(int n) { Pointer(Deh_FindState(Value(n), false)); }

		// "Too many args" when the mask reaches `limit` (given as the first mask value that is too
		// many); the call is built anyway.
		void Limit(unsigned limit, const char *name) const
		{
			// With two parameters the limit is 4: argument 3 alone sets mask value 4, so one
			// surplus argument is enough to warn.
			if (Args.mask >= limit) Printf("Too many args for %s\n", name);
		}

		FunctionCallEmitter &Emitter;
		const FState *State;
		// Held by reference, so the record must outlive this object.
		const DehArgs &Args;
	};

	// The emitter appends parameters in call order, so each case must follow the engine function's
	// parameter list in order and type. Slots 0 to 7 read the misc values, the later ones the
	// argument record.
	void AddSlotArgs(int slot, FWrapperArgs &a)
	{
		const int m1 = a.State->Misc1;
		const int m2 = a.State->Misc2;
		switch (slot)
		{
		case 0: // the mancubus's mushroom of fat shots
			a.Pointer(PClassInfo::FindClass("FatShot"));
			a.Int(0);
			a.Int(1);
			// Both misc values are 16.16 fixed point with 0 meaning the default: 131072 gives 2.0,
			// 0 gives 4.0 here.
			a.Float(m1 != 0 ? m1 / 65536. : 4.0);
			a.Float(m2 != 0 ? m2 / 65536. : 0.5);
			break;
		case 1:
		{
			PClassInfo *cls = Deh_FindInfoClass(m1 - 1, true);
			if (cls == nullptr) ThrowRecoverableError("No class found for dehackednum %d!\n", m1);
			a.Pointer(cls);
			a.Float(0.0);
			a.Float(m2);
			a.Int(0);
			a.Int(0);
			break;
		}
		case 2:
			a.Float(m1);
			break;
		case 3:
			a.Float(m1);
			a.Int(0);
			a.Int(0);
			break;
		case 4:
			a.Int(m1);
			a.Int(Deh_FindSound(m2 - 1, true));
			a.Int(0);
			a.Int(0);
			a.Int(1);
			break;
		case 5:
			a.Int(Deh_FindSound(m1 - 1, false));
			a.Int(4);
			a.Float(1.0);
			a.Int(0);
			a.Float(m2 != 0 ? 0.0 : 1.0);
			a.Int(0);
			a.Float(0.0);
			break;
		case SLOT_JUMP:
		{
			a.Int(m2);
			FState *target = Deh_FindState(m1, true);
			// The parameter is an integer, so the state pointer is registered in StateLabels and
			// its number is passed; 0 stands for no target.
			a.Int(target != nullptr ? StateLabels.AddPointer(target) : 0);
			break;
		}
		case 7:
			a.Int(m1);
			a.Int(m2);
			break;
		case 8:
			a.Limit(256, "A_SpawnObject");
			a.ThingArg(1);
			for (int n = 2; n <= 8; n++)
				a.FixedArg(n, 0);
			break;
		case 9:
		case 21:
			a.Limit(32, slot == 9 ? "A_MonsterProjectile" : "A_WeaponProjectile");
			a.ThingArg(1);
			for (int n = 2; n <= 5; n++)
				a.FixedArg(n, 0);
			break;
		case 10:
			a.Limit(32, "A_MonsterBulletAttack");
			a.FixedArg(1, 0);
			a.FixedArg(2, 0);
			a.IntArg(3, 1);
			a.IntArg(4, 3);
			a.IntArg(5, 5);
			break;
		case 11:
			a.Limit(16, "A_MonsterMeleeAttack");
			a.IntArg(1, 3);
			a.IntArg(2, 8);
			a.SoundArg(3);
			a.FixedArg(4, 0);
			break;
		case 12:
			a.Limit(4, "A_RadiusDamage");
			a.IntArg(1, 0);
			a.IntArg(2, 0);
			break;
		case 13:
			a.Limit(4, "A_HealChase");
			a.FrameArg(1);
			a.SoundArg(2);
			break;
		case 14:
			a.Limit(4, "A_SeekTracer");
			a.FixedArg(1, 0);
			a.FixedArg(2, 0);
			break;
		case 15:
			a.Limit(4, "A_FindTracer");
			a.FixedArg(1, 0);
			a.IntArg(2, 10);
			break;
		case 16:
			a.Limit(4, "A_JumpIfHealthBelow");
			a.FrameArg(1);
			a.IntArg(2, 0);
			break;
		case 17:
		case 18:
		case 19:
		case 20:
			a.Limit(4, "A_JumpIf..");
			a.FrameArg(1);
			a.FixedArg(2, 0);
			break;
		case 22:
			a.Limit(32, "A_WeaponBulletAttack");
			a.FixedArg(1, 0);
			a.FixedArg(2, 0);
			a.IntArg(3, 1);
			a.IntArg(4, 5);
			a.IntArg(5, 3);
			break;
		case 23:
			a.Limit(32, "A_WeaponMeleeAttack");
			a.IntArg(1, 2);
			a.IntArg(2, 10);
			a.FixedArg(3, 1.0);
			a.SoundArg(4);
			a.FixedArg(5, 0);
			break;
		case 24:
			a.Limit(4, "A_WeaponSound");
			a.SoundArg(1);
			a.IntArg(2, 0);
			break;
		case 25:
		case 27:
		case 28:
		case 29:
			a.Limit(4, "A_WeaponJump");
			a.FrameArg(1);
			a.IntArg(2, 0);
			break;
		case 26:
			a.Limit(2, "A_ConsumeAmmo");
			a.IntArg(1, 0);
			break;
		case 30:
			a.Limit(8, "A_JumpIfFlagsSet");
			a.FrameArg(1);
			a.IntArg(2, 0);
			a.IntArg(3, 0);
			break;
		default: // 31, 32
			a.Limit(4, "A_...Flags");
			a.IntArg(1, 0);
			a.IntArg(2, 0);
			break;
		}
	}
} // namespace

void Deh_BuildCodePointerFunction(FState *state, int slot, VMDisassemblyDumper &dumper, FILE *jitdump)
{
	if (slot < 0 || unsigned(slot) >= DehData.Aliases.Size()) return;
	PFunction *func = Deh_FindCodePointer(DehData.Aliases[unsigned(slot)].engine);
	// Every early return leaves the state's present action function in place.
	if (func == nullptr || func->Variants.Size() == 0 || func->Variants[0].Implementation == nullptr) return;
	// Without this test a higher slot would land in the default case of AddSlotArgs and get two
	// integer parameters.
	if (slot > LAST_SLOT)
	{
		Printf("Unmanaged dehacked codepointer alias num %i\n", slot);
		return;
	}
	PClassInfo *actor = GetActorBaseClass();
	if (actor == nullptr || actor->VMType == nullptr) return;
	static const DehArgs none;
	const DehArgs *found = DehTables.StateArgs.CheckKey(state);
	const DehArgs &args = found != nullptr ? *found : none;

	const int implicit = func->GetImplicitArgs();
	// Only the jump slot hands a state back, so only it has a return type; this must agree with
	// the return emitted below.
	PFunction *wrapper = CreateAnonymousFunction(actor->VMType, slot == SLOT_JUMP ? BuiltinState : nullptr,
	                                             implicit == 3 ? SUF_ACTOR | SUF_WEAPON : SUF_ACTOR);

	VMFunctionBuilder build(implicit);
	// The wrapper's own parameters take the first address registers, in order.
	for (int i = 0; i < implicit; i++)
		ExpEmit(&build, REGT_POINTER);
	FunctionCallEmitter emitter(func->Variants[0].Implementation);
	// Register i holds the wrapper's own parameter i, so this forwards them in order. It has to
	// precede AddSlotArgs, because the constants follow them in the call.
	for (int i = 0; i < implicit; i++)
		emitter.AddParameterPointer(i, false);
	FWrapperArgs a(emitter, state, args);
	AddSlotArgs(slot, a);
	if (slot == SLOT_JUMP)
	{
		// The return must be declared before EmitCall, which then yields the register that OP_RET
		// passes on.
		emitter.AddReturn(REGT_POINTER);
		ExpEmit result = emitter.EmitCall(&build);
		build.Emit(OP_RET, RET_FINAL, result.ParamFlags(), result.RegIndex);
	}
	else
	{
		emitter.EmitCall(&build);
		build.Emit(OP_RET, RET_FINAL, REGT_NIL, 0);
	}

	const FString name = FString::MakeFormatted("Dehacked.%s.%d.%d", func->SymbolName.GetChars(),
	                                            int(state->Misc1), int(state->Misc2));
	auto *sfunc = new VMScriptFunction(func->SymbolName);
	// The local string dies with this call, so the function gets a copy from the class data
	// allocator.
	const char *printable = ClassDataAllocator.CopyString(name.GetText());
	sfunc->QualifiedName = printable;
	sfunc->PrintableName = printable;
	sfunc->ImplicitArgs = uint8_t(implicit);
	build.MakeFunction(sfunc);
	sfunc->NumArgRegs = uint8_t(implicit);
	FuncVariant &variant = wrapper->Variants[0];
	variant.Implementation = sfunc;
	// Prototype and argument flags come from the anonymous function's variant and must be in place
	// before InitParamRegTypes works out the parameter registers.
	sfunc->Proto = variant.Proto;
	sfunc->ArgFlags = variant.ArgFlags;
	sfunc->InitParamRegTypes();
	// The state is changed only here, after everything that can throw while gathering parameters.
	state->ActionFunc = sfunc;

	dumper.Write(sfunc, name);
	if (jitdump != nullptr) JitService->DumpFunction(jitdump, sfunc);
}

void Deh_BuildPendingWrappers()
{
	if (DehTables.PendingPointers.Size() == 0) return;
	VMDisassemblyDumper dumper(true);
	// Append mode keeps earlier dumps. If the file cannot be opened the pointer is null and the
	// wrappers are built without a dump.
	FILE *jitdump = ProgramArgs.FindOption("-dumpjit") != 0 ? fopen("dumpjit.txt", "a") : nullptr;
	for (const DehPendingPointer &p : DehTables.PendingPointers)
	{
		try
		{
			Deh_BuildCodePointerFunction(p.state, p.slot, dumper, jitdump);
		}
		catch (const CRecoverableError &err)
		{
			// The state keeps the function it had; the other wrappers are still built.
			Printf("%s", err.what());
		}
		dumper.Flush();
	}
	if (jitdump != nullptr) fclose(jitdump);
}

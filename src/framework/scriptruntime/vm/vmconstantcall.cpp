/*
 * Matches a built function's ops one by one against a single fixed shape and condenses a match
 * into a record; the first op that does not fit ends the attempt with null. The runner trusts that
 * record and repeats none of the range or type checks, so any form newly accepted by the matcher
 * needs handling in the runner too. Argument slots keep the order of the parameter ops throughout.
 */
#include "framework/scriptruntime/vm/vmconstantcall.h"

#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/scriptruntime/vm/vmops.h"

const VMConstantNativeCall *VMFindConstantNativeCall(VMScriptFunction *func)
{
	if (func == nullptr || func->Code == nullptr || func->ExtraSpace > 0 || func->RegTypes == nullptr)
		return nullptr;
	const VMOP *pc = func->Code;
	const VMOP *end = func->Code + func->CodeSize;
	VMConstantNativeCall call;
	int count = 0;
	for (; pc < end && (pc->op == OP_PARAM || pc->op == OP_PARAMI); pc++)
	{
		// Args and Source have MaxArgs entries, so a 25th parameter op gives up here instead of
		// writing past them.
		if (count >= VMConstantNativeCall::MaxArgs) return nullptr;
		VMValue value;
		int8_t source = -1;
		if (pc->op == OP_PARAMI)
		{
			value.i = pc->i24;
		}
		else
		{
			const int b = pc->i16u;
			switch (pc->a)
			{
			case REGT_NIL:
				value.a = nullptr;
				break;
			case REGT_INT | REGT_KONST:
				if (b >= func->NumKonstD) return nullptr;
				value.i = func->IntConstants[b];
				break;
			case REGT_FLOAT | REGT_KONST:
				if (b >= func->NumKonstF) return nullptr;
				value.f = func->FloatConstants[b];
				break;
			case REGT_STRING | REGT_KONST:
				// The constant pool lives as long as the function.
				if (b >= func->NumKonstS) return nullptr;
				value.sp = &func->StringConstants[b];
				break;
			case REGT_POINTER | REGT_KONST:
				if (b >= func->NumKonstA) return nullptr;
				value.a = func->AddressConstants[b];
				break;
			case REGT_POINTER:
			{
				// Only a register that still holds the caller's own pointer argument: the
				// function's first arguments, all pointers, fill the first pointer registers.
				if (b >= func->ImplicitArgs || b >= func->NumArgRegs) return nullptr;
				// Register b is argument b only while every argument before it is a pointer too.
				// With arguments pointer, int, pointer, the last one sits in pointer register 1
				// but is argument 2; b = 1 fails here at i = 1.
				for (int i = 0; i <= b; i++)
					if (func->RegTypes[i] != REGT_POINTER) return nullptr;
				source = int8_t(b);
				break;
			}
			default:
				return nullptr;
			}
		}
		call.Args[count] = value;
		call.Source[count] = source;
		count++;
	}
	// The loop may have stopped at the end of the code, so that is tested before the op is read.
	if (pc >= end || pc->op != OP_CALL_K || pc->a >= func->NumKonstA) return nullptr;
	auto *target = static_cast<VMFunction *>(func->AddressConstants[pc->a]);
	// The call must take exactly the parameters gathered above, and its result count must fit
	// ResultTypes.
	if (target == nullptr || !(target->VarFlags & VARF_Native) || pc->b != count || pc->c > MAX_RETURNS)
		return nullptr;
	call.CallPC = pc;
	call.NumResults = pc->c;
	const VMOP *results = pc + 1;
	// Leaves room for the RESULTs and the RET: with CodeSize 4 and the call at 1, one RESULT at 2
	// puts the RET at 3, which still fits.
	if (results + call.NumResults >= end) return nullptr;
	for (int i = 0; i < call.NumResults; i++)
	{
		if (results[i].op != OP_RESULT) return nullptr;
		const int type = results[i].b;
		if (type != REGT_INT && type != REGT_FLOAT && type != REGT_POINTER) return nullptr;
		call.ResultTypes[i] = uint8_t(type);
	}
	const VMOP *ret = results + call.NumResults;
	if (ret->op != OP_RET || ret->a != RET_FINAL) return nullptr;
	if (ret->b == REGT_NIL)
	{
		call.ReturnsResult = false;
	}
	else
	{
		// Register type and number must both match the first RESULT; a RET of any other register
		// is refused.
		if (call.NumResults == 0 || ret->b != results[0].b || ret->c != results[0].c) return nullptr;
		call.ReturnsResult = true;
	}
	call.Target = static_cast<VMNativeFunction *>(target);
	call.Caller = func;
	call.NumArgs = uint8_t(count);
	return new (ClassDataAllocator.Alloc(sizeof(VMConstantNativeCall))) VMConstantNativeCall(call);
}

int VMRunConstantNativeCall(const VMConstantNativeCall &call, const VMValue *args, VMReturn *ret, int numret)
{
	VMValue params[VMConstantNativeCall::MaxArgs];
	for (int i = 0; i < call.NumArgs; i++)
		params[i] = call.Source[i] < 0 ? call.Args[i] : args[call.Source[i]];
	VMValue results[MAX_RETURNS];
	// Raw storage, so no VMReturn is constructed; only the first NumResults entries are filled in
	// and passed on.
	alignas(VMReturn) unsigned char space[sizeof(VMReturn) * MAX_RETURNS];
	auto *returns = reinterpret_cast<VMReturn *>(space);
	for (int i = 0; i < call.NumResults; i++)
	{
		returns[i].Location = &results[i];
		returns[i].RegType = call.ResultTypes[i];
	}
	VMCalls[0]++;
	try
	{
		call.Target->NativeRoutine(params, call.NumArgs, returns, call.NumResults);
	}
	catch (CVMAbortException &err)
	{
		// The trace runs from the inside out, the native before its caller, and the rethrow lets
		// outer handlers see the same exception.
		err.PrintMessageOnce();
		VMScriptFunction *caller = call.Caller;
		VMAbortTrace.AppendFormat("Called from %s\n", call.Target->PrintableName);
		VMAbortTrace.AppendFormat("Called from %s at %s, line %d\n", caller->PrintableName,
		                          caller->SourceFile.GetText(), caller->PCToLine(call.CallPC));
		throw;
	}
	// The native has run by now, so its effects stand even when nobody takes the result.
	if (!call.ReturnsResult || numret <= 0) return 0;
	switch (call.ResultTypes[0])
	{
	case REGT_INT:
		ret[0].SetInt(results[0].i);
		break;
	case REGT_FLOAT:
		ret[0].SetFloat(results[0].f);
		break;
	// Only REGT_POINTER gets here, as the matcher admits just three result types.
	default:
		ret[0].SetPointer(results[0].a);
		break;
	}
	return 1;
}

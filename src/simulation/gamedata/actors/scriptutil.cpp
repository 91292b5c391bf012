// The native side of the ScriptUtil calls: one argument stack shared by nested calls and a cache
// of the functions already found.
#include "simulation/gamedata/actors/scriptutil.h"

#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"

// Slots of calls still running lie below those of the newest one, so code that pushes here must
// note the size first and cut back to exactly that size.
TDynArray<VMValue> ScriptUtil::ArgumentStack;
TMap<FName, VMFunction *> ScriptUtil::FunctionCache;

void ScriptUtil::BuildParameters(va_list args)
{
	for (;;)
	{
		switch (va_arg(args, int32_t))
		{
		case End:
			return;
		case Int:
			ArgumentStack.Push(VMValue(va_arg(args, int32_t)));
			break;
		case Object:
		case Pointer:
		case ClassPointer:
			ArgumentStack.Push(VMValue(va_arg(args, void *)));
			break;
		case Float:
			ArgumentStack.Push(VMValue(va_arg(args, double)));
			break;
		default:
			break;
		}
	}
}

// A failed look-up throws before the insert, so a missing name is never cached and is searched
// again on the next call.
void ScriptUtil::RunFunction(FName function, unsigned firstarg, VMReturn &result)
{
	VMFunction **cached = FunctionCache.CheckKey(function);
	VMFunction *func = cached != nullptr ? *cached : nullptr;
	if (func == nullptr)
	{
		func = PClassInfo::FindFunction(NAME_ScriptUtil, function);
		if (func == nullptr)
			ThrowRecoverableError("Call to undefined function ScriptUtil.%s", function.GetChars());
		FunctionCache.Insert(function, func);
	}
	// With no arguments `firstarg` equals the stack size and indexes no slot, hence the null
	// pointer.
	const unsigned count = ArgumentStack.Size() - firstarg;
	VMCall(func, count > 0 ? &ArgumentStack[firstarg] : nullptr, int(count), &result, 1);
}

int ScriptUtil::Exec(FName function, ...)
{
	// If two slots are in use, base is 2: this call's arguments start at slot 2, and both exits
	// shrink the stack to 2 again.
	const unsigned base = ArgumentStack.Size();
	int value = 0;
	try
	{
		va_list args;
		va_start(args, function);
		BuildParameters(args);
		va_end(args);
		VMReturn result(&value);
		RunFunction(function, base, result);
	}
	catch (...)
	{
		ArgumentStack.Resize(base);
		throw;
	}
	ArgumentStack.Resize(base);
	return value;
}

void ScriptUtil::Clear()
{
	ArgumentStack.Clear();
	FunctionCache.Clear();
}

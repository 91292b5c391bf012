// Native code calling the game operations that live in KScript: the static functions of the
// script class "ScriptUtil", looked up by name, fed a tagged argument list and answering one
// integer. The level script interpreters use it for inventory, weapons and ammunition.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "framework/utility/name.h"
#include "framework/utility/dynarray.h"
#include "framework/utility/tmap.h"
#include "framework/scriptruntime/vm/vm.h"

class ScriptUtil
{
public:
	// The tags of Exec's argument list; each but End is followed by its value.
	enum EArgTag : int32_t
	{
		End = 0,         // no value: ends the list
		Int = 1,         // int
		Object = 2,      // an object pointer (an actor, ...)
		Float = 3,       // double
		Pointer = 4,     // any pointer-sized value
		ClassPointer = 5 // a class descriptor
	};

	// Calls ScriptUtil.<function> with the tagged values that follow, ended by End, and returns
	// its integer result (0 when the function returns nothing). A missing function is the
	// recoverable error "Call to undefined function ScriptUtil.%s"; whatever the function throws
	// passes through. Calls may nest: each removes exactly the slots it pushed.
	static int Exec(FName function, ...);
	// Pushes the tagged values of `args` onto the argument stack; an unknown tag is skipped
	// without taking a value.
	static void BuildParameters(va_list args);
	// Runs the function with the slots from `firstarg` to the top of the stack.
	static void RunFunction(FName function, unsigned firstarg, VMReturn &result);
	// Forgets the resolved functions and the pushed slots. Called when the game shuts down for a
	// restart: the script functions are compiled anew and the cached ones would be stale.
	static void Clear();

	// What the calls share; exposed for the tests that check that nested calls restore it.
	static TDynArray<VMValue> ArgumentStack;
	static TMap<FName, VMFunction *> FunctionCache;
};

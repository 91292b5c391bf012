// Built-in 210: a static function of a KScript class, named by two strings, called with the
// script's remaining values converted to its parameter types, and its first result made an ACS
// value again.
#include <cmath>
#include <vector>

#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/utility/engineerrors.h"
#include "simulation/gamesound/soundstarts.h"
#include "simulation/levelscripts/acsgame.h"
#include "simulation/levelscripts/acsscript.h"
#include "simulation/levelscripts/acsstrings.h"
#include "simulation/records/actor.h"

// Checks run in order: class, function, static, parameter types and count. Each failure throws
// before the target is called, so a bad call has no partial effect. The two name strings take up
// args[0] and args[1], so fewer than two values gives 0 without a lookup.
int32_t ScriptCallFromACS(DLevelScript *script, AActor *activator, int argCount, const int32_t *args)
{
	if (argCount < 2) return 0;
	const char *clsText = ACS_StringText(script, args[0]);
	const char *funcText = ACS_StringText(script, args[1]);
	// Both texts go into name lookups and the %s of the error messages, so a string number that
	// resolves to nothing becomes an empty text.
	if (clsText == nullptr) clsText = "";
	if (funcText == nullptr) funcText = "";
	PClassInfo *cls = PClassInfo::FindClass(FName(clsText, true));
	if (cls == nullptr)
		ThrowRecoverableError("ACS call to unknown class in script function %s.%s", clsText, funcText);
	PSymbol *sym = cls->FindSymbol(FName(funcText, true), true);
	if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PFunction)) ||
	    static_cast<PFunction *>(sym)->Variants.Size() == 0)
		ThrowRecoverableError("ACS call to unknown script function %s.%s", clsText, funcText);
	const PFunction::Variant &variant = static_cast<PFunction *>(sym)->Variants[0];
	if (variant.Flags & VARF_Method)
		ThrowRecoverableError("ACS call to non-static script function %s.%s", clsText, funcText);
	const PPrototype *proto = variant.Proto;
	const TDynArray<PType *> &params = proto->ArgumentTypes;

	TDynArray<VMValue> values;
	// The texts of string parameters live here until the call returns.
	std::vector<FString> texts;
	// values holds pointers into texts, so the vector must not reallocate while strings are added.
	// At most argCount - 2 are, which this capacity covers.
	texts.reserve(size_t(argCount));
	unsigned p = 0;
	// A leading writable AActor pointer is filled with the activator, which may be null, and uses
	// up none of the script's values. With parameters (Actor, int), args[2] therefore goes to the
	// int. Any other object pointer is left to the loop, which rejects it as an invalid type.
	if (params.Size() > 0 && params[0]->isObjectPointer())
	{
		const PObjectPointer *pointer = static_cast<const PObjectPointer *>(params[0]);
		if (!pointer->ReadOnly && pointer->PointedClass() == RUNTIME_CLASS(AActor))
		{
			values.Push(VMValue(static_cast<void *>(activator)));
			p = 1;
		}
	}
	// i walks the script's values and p the parameters; they differ by one more when the activator
	// was pushed.
	for (int i = 2; i < argCount; i++, p++)
	{
		if (p >= params.Size())
			ThrowRecoverableError("Too many parameters in call to %s.%s", clsText, funcText);
		PType *type = params[p];
		const int32_t v = args[i];
		if (type == BuiltinSInt32 || type == BuiltinColor)
			values.Push(VMValue(int(v)));
		else if (type == BuiltinBool)
			values.Push(VMValue(v != 0 ? 1 : 0));
		else if (type == BuiltinFloat64)
			values.Push(VMValue(v / 65536.0));
		else if (type == BuiltinName)
		{
			const char *text = ACS_StringText(script, v);
			values.Push(VMValue(FName(text != nullptr ? text : "").GetIndex()));
		}
		else if (type == BuiltinString)
		{
			const char *text = ACS_StringText(script, v);
			texts.emplace_back(text != nullptr ? text : "");
			values.Push(VMValue(&texts.back()));
		}
		else if (type == BuiltinSound)
		{
			const char *text = ACS_StringText(script, v);
			values.Push(VMValue(text != nullptr && *text != 0 ? S_FindSound(text) : 0));
		}
		else
			ThrowRecoverableError("Invalid type %s in call to %s.%s", type->DescriptiveName(), clsText,
			                      funcText);
	}
	// p is now the first parameter without a value. If it is not optional the call is refused;
	// otherwise it and those after it are left to VMCallWithDefaultArgs.
	if (p < params.Size() && (p >= variant.ArgFlags.Size() || !(variant.ArgFlags[p] & VARF_Optional)))
		ThrowRecoverableError("Insufficient parameters in call to %s.%s", clsText, funcText);

	if (proto->ReturnTypes.Size() == 0)
	{
		VMCallWithDefaultArgs(variant.Implementation, values, nullptr, 0);
		return 0;
	}
	// Only the first result is fetched, and its type picks the storage that VMReturn points at.
	PType *rtype = proto->ReturnTypes[0];
	if (rtype == BuiltinSInt32 || rtype == BuiltinBool || rtype == BuiltinColor || rtype == BuiltinName ||
	    rtype == BuiltinSound)
	{
		int result = 0;
		VMReturn ret(&result);
		VMCallWithDefaultArgs(variant.Implementation, values, &ret, 1);
		// The result is a name index, which means nothing to a script, so its text is added to the
		// global string pool and that string's number returned.
		if (rtype == BuiltinName) return GlobalACSStrings.AddString(FName(ENamedName(result)).GetChars());
		if (rtype == BuiltinSound)
		{
			const char *name = result > 0 ? S_SoundName(result) : nullptr;
			return GlobalACSStrings.AddString(name != nullptr ? name : "");
		}
		return result;
	}
	if (rtype == BuiltinFloat64)
	{
		double result = 0;
		VMReturn ret(&result);
		VMCallWithDefaultArgs(variant.Implementation, values, &ret, 1);
		// Back to 16.16, rounded to the nearest step: 1.5 gives 98304.
		return int32_t(int64_t(std::llround(result * 65536.0)));
	}
	if (rtype == BuiltinString)
	{
		FString result;
		VMReturn ret(&result);
		VMCallWithDefaultArgs(variant.Implementation, values, &ret, 1);
		return GlobalACSStrings.AddString(result);
	}
	// A first result of any other type has no ACS form: the function still runs, but the script
	// gets 0.
	VMCallWithDefaultArgs(variant.Implementation, values, nullptr, 0);
	return 0;
}

// The engine-library natives: lumps (_Wads), CVars (_CVar), key bindings (FKeyBindings), option
// menu commands, console output (_Console), sound and timing switches (_System), translations,
// DObject.FindFunction and the service-class registry. The natives are thin; the work is done by
// the lump directory, the CVar system and the executor directly, and by later subsystems through
// their service interfaces.
#include "enginenatives.h"

#include <cstring>
#include <strings.h>

#include "bindingservice.h"
#include "c_cvars.h"
#include "c_dispatch.h"
#include "compilerservice.h"
#include "dobject.h"
#include "collector.h"
#include "dobjtype.h"
#include "engineerrors.h"
#include "filesystem.h"
#include "i_time.h"
#include "output.h"
#include "printf.h"
#include "services/menuservice.h"
#include "services/soundservice.h"
#include "services/translationservice.h"
#include "symbols.h"
#include "vmformat.h"
#include "vmnatives.h"

KSMapI32_Obj AllServices;
DEFINE_NATIVE_GLOBAL(AllServices);

namespace
{
	// ---- the service map's information record: made before main, released at exit ----

	struct FServiceMapLifetime
	{
		FServiceMapLifetime()
		{
			AllServices.Info = new KSMapInfo;
			AllServices.Info->AddRef();
			AllServices.Info->Map = &AllServices;
		}
		~FServiceMapLifetime()
		{
			AllServices.Info->Map = nullptr;
			AllServices.Info->Release();
			AllServices.Info = nullptr;
		}
	} ServiceMapLifetime;

	void MarkServices()
	{
		TMapIterator<int32_t, DObject *> it(AllServices);
		TMapIterator<int32_t, DObject *>::Pair *pair;
		while (it.Next(pair))
		{
			GC::Mark(pair->Value);
		}
	}

	// ---- guards ----

	// Engine CVars change only from menu code; a mod's own CVars from anywhere. Path CVars never.
	void CheckCVarChange(FBaseCVar *var)
	{
		if (!(var->GetFlags() & CVF_Mod) && MenuService->MenuCodeDepth() == 0)
		{
			ThrowAbortException(X_OTHER, "Attempt to change CVAR '%s' outside of menu code", var->GetName());
		}
		if (C_CVarIsUserOnly(var))
		{
			ThrowAbortException(X_OTHER,
			                    "Attempt to change CVAR '%s', which names a file or path, from script code",
			                    var->GetName());
		}
	}

	// A per-player copy of a script-handled CVar passes the value through the handler of the
	// global CVar it designates first.
	void SetCVarValue(FBaseCVar *var, UCVarValue value, ECVarType type)
	{
		if ((var->GetFlags() & CVF_ScriptHandledCopy) && var->GetExtraData() != nullptr)
		{
			FBaseCVar *real = static_cast<FBaseCVar *>(var->GetExtraData());
			const ECVarType realtype = real->GetRealType();
			const UCVarValue filtered = real->FilterNewValue(value, type);
			// Only a script handler hands back a text of its own (allocated with new[]); any other
			// CVar may give back the very text it was given, which is not ours to free.
			const bool owned = realtype == CVAR_String && (real->GetFlags() & CVF_ScriptHandled) &&
			                   filtered.String != nullptr &&
			                   !(type == CVAR_String && filtered.String == value.String);
			try
			{
				var->SetValue(filtered, realtype);
			}
			catch (...)
			{
				if (owned) delete[] filtered.String;
				throw;
			}
			if (owned) delete[] filtered.String;
			return;
		}
		var->SetValue(value, type);
	}

	// Where the calling script code came from: the newest script frame is the caller's.
	bool CallerIsBaseArchive()
	{
		VMFrame *frame = VMGetThreadFrameStack()->TopFrame();
		if (frame == nullptr || frame->Func == nullptr)
		{
			return true; // engine code calling in directly
		}
		return ScriptCompilerService->IsBaseArchiveFunction(frame->Func);
	}

	TDynArray<int> &IntArray(void *array)
	{
		return *static_cast<TDynArray<int> *>(array);
	}
} // namespace

// ---- services ----

void InitServiceClasses()
{
	PClassInfo *service = PClassInfo::FindClass(FName("Service"));
	if (service != nullptr)
	{
		for (PClassInfo *cls : PClassInfo::AllClasses)
		{
			if (cls != service && cls->IsDescendantOf(service))
			{
				DObject *obj = cls->CreateNew();
				obj->ObjectFlags |= OF_Transient;
				AllServices.Insert(cls->TypeName.GetIndex(), obj);
			}
		}
	}
	GC::AddMarkerFunc(MarkServices);
}

void ClearServiceClasses()
{
	AllServices.Clear();
}

// ---- _Wads ----

DEFINE_NATIVE_FUNCTION(_Wads, GetNumLumps)
{
	NATIVE_RETURN_INT(fileSystem.NumEntries);
}

DEFINE_NATIVE_FUNCTION(_Wads, CheckNumForName)
{
	NATIVE_PARAM_PROLOGUE;
	NATIVE_PARAM_STRING(name);
	NATIVE_PARAM_INT(ns);
	NATIVE_PARAM_INT(wadnum);
	NATIVE_PARAM_BOOL(exact);
	NATIVE_RETURN_INT(fileSystem.CheckNumForNameInFile(name.GetText(), ns, wadnum, exact));
}

DEFINE_NATIVE_FUNCTION(_Wads, CheckNumForFullName)
{
	NATIVE_PARAM_PROLOGUE;
	NATIVE_PARAM_STRING(name);
	NATIVE_RETURN_INT(fileSystem.CheckNumForFullName(name.GetText(), false, 0, false));
}

// The cursor FindLump advances stays here: scripts pass the next start themselves.
DEFINE_NATIVE_FUNCTION(_Wads, FindLump)
{
	NATIVE_PARAM_PROLOGUE;
	NATIVE_PARAM_STRING(name);
	NATIVE_PARAM_INT(start);
	NATIVE_PARAM_BOOL(anyns);
	NATIVE_RETURN_INT(fileSystem.ValidLump(start) ? fileSystem.FindLump(name.GetText(), &start, anyns) : -1);
}

DEFINE_NATIVE_FUNCTION(_Wads, FindLumpFullName)
{
	NATIVE_PARAM_PROLOGUE;
	NATIVE_PARAM_STRING(name);
	NATIVE_PARAM_INT(start);
	NATIVE_PARAM_BOOL(noext);
	NATIVE_RETURN_INT(fileSystem.ValidLump(start) ? fileSystem.FindLumpFullName(name.GetText(), &start, noext)
	                                              : -1);
}

DEFINE_NATIVE_FUNCTION(_Wads, GetLumpName)
{
	NATIVE_PARAM_PROLOGUE;
	NATIVE_PARAM_INT(lump);
	NATIVE_RETURN_STRING(fileSystem.ValidLump(lump) ? fileSystem.GetLumpName(lump) : "");
}

DEFINE_NATIVE_FUNCTION(_Wads, GetLumpFullName)
{
	NATIVE_PARAM_PROLOGUE;
	NATIVE_PARAM_INT(lump);
	NATIVE_RETURN_STRING(fileSystem.ValidLump(lump) ? fileSystem.GetLumpFullName(lump, true) : "");
}

DEFINE_NATIVE_FUNCTION(_Wads, GetLumpNamespace)
{
	NATIVE_PARAM_PROLOGUE;
	NATIVE_PARAM_INT(lump);
	NATIVE_RETURN_INT(fileSystem.GetLumpNamespace(lump));
}

// NUL bytes stay: the string has exactly the lump's length.
DEFINE_NATIVE_FUNCTION(_Wads, ReadLump)
{
	NATIVE_PARAM_PROLOGUE;
	NATIVE_PARAM_INT(lump);
	NATIVE_RETURN_STRING(ReadLumpAsString(lump, false));
}

DEFINE_NATIVE_FUNCTION(_Wads, GetLumpLength)
{
	NATIVE_PARAM_PROLOGUE;
	NATIVE_PARAM_INT(lump);
	NATIVE_RETURN_INT(fileSystem.GetLumpLength(lump));
}

// ---- _CVar ----

DEFINE_NATIVE_FUNCTION(_CVar, FindCVar)
{
	NATIVE_PARAM_PROLOGUE;
	NATIVE_PARAM_NAME(name);
	NATIVE_RETURN_POINTER(FindConsoleVariable(name.GetChars()));
}

DEFINE_NATIVE_FUNCTION(_CVar, GetInt)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(FBaseCVar);
	NATIVE_RETURN_INT(self->GetValueAs(CVAR_Int).Int);
}

DEFINE_NATIVE_FUNCTION(_CVar, GetFloat)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(FBaseCVar);
	NATIVE_RETURN_FLOAT(double(self->GetValueAs(CVAR_Float).Float));
}

DEFINE_NATIVE_FUNCTION(_CVar, GetString)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(FBaseCVar);
	NATIVE_RETURN_STRING(self->GetValueAs(CVAR_String).String);
}

DEFINE_NATIVE_FUNCTION(_CVar, GetRealType)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(FBaseCVar);
	NATIVE_RETURN_INT(self->GetRealType());
}

DEFINE_NATIVE_FUNCTION(_CVar, SetInt)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(FBaseCVar);
	CheckCVarChange(self);
	NATIVE_PARAM_INT(value);
	UCVarValue v;
	v.Int = value;
	SetCVarValue(self, v, CVAR_Int);
	return 0;
}

DEFINE_NATIVE_FUNCTION(_CVar, SetFloat)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(FBaseCVar);
	CheckCVarChange(self);
	NATIVE_PARAM_FLOAT(value);
	UCVarValue v;
	v.Float = float(value);
	SetCVarValue(self, v, CVAR_Float);
	return 0;
}

DEFINE_NATIVE_FUNCTION(_CVar, SetString)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(FBaseCVar);
	CheckCVarChange(self);
	NATIVE_PARAM_STRING(value);
	UCVarValue v;
	v.String = value.GetText();
	SetCVarValue(self, v, CVAR_String);
	return 0;
}

DEFINE_NATIVE_FUNCTION(_CVar, ResetToDefault)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(FBaseCVar);
	CheckCVarChange(self);
	self->ResetToDefault();
	return 0;
}

// ---- FKeyBindings ----

DEFINE_NATIVE_FUNCTION(FKeyBindings, SetBind)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(void);
	NATIVE_PARAM_INT(key);
	NATIVE_PARAM_STRING(command);
	if (MenuService->MenuCodeDepth() == 0)
	{
		ThrowFatalError("Attempt to change key bindings outside of menu code to '%s'", command.GetText());
	}
	if (unsigned(key) < 452)
	{
		BindingService->SetBind(self, key, command.GetText(), true);
	}
	return 0;
}

// A key outside the table has no command.
DEFINE_NATIVE_FUNCTION(FKeyBindings, GetBinding)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(void);
	NATIVE_PARAM_INT(key);
	FString command;
	if (unsigned(key) < 452)
	{
		command = BindingService->GetBinding(self, key);
	}
	NATIVE_RETURN_STRING(command);
}

DEFINE_NATIVE_FUNCTION(FKeyBindings, UnbindACommand)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(void);
	NATIVE_PARAM_STRING(command);
	if (MenuService->MenuCodeDepth() == 0)
	{
		ThrowFatalError("Attempt to unbind key bindings for '%s' outside of menu code", command.GetText());
	}
	BindingService->UnbindACommand(self, command.GetText(), true);
	return 0;
}

DEFINE_NATIVE_FUNCTION(FKeyBindings, GetKeysForCommand)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(void);
	NATIVE_PARAM_STRING(command);
	int first = 0, second = 0;
	BindingService->GetKeysForCommand(self, command.GetText(), &first, &second);
	if (numret > 0) ret[0].SetInt(first);
	if (numret > 1) ret[1].SetInt(second);
	return numret < 2 ? numret : 2;
}

DEFINE_NATIVE_FUNCTION(FKeyBindings, GetAllKeysForCommand)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(void);
	NATIVE_PARAM_POINTER_NOT_NULL(keys, void);
	NATIVE_PARAM_STRING(command);
	TDynArray<int> found;
	BindingService->GetAllKeysForCommand(self, found, command.GetText());
	IntArray(keys) = std::move(found);
	return 0;
}

DEFINE_NATIVE_FUNCTION(FKeyBindings, NameKeys)
{
	NATIVE_PARAM_PROLOGUE;
	NATIVE_PARAM_INT(key1);
	NATIVE_PARAM_INT(key2);
	NATIVE_RETURN_STRING(BindingService->NameKeys(key1, key2));
}

DEFINE_NATIVE_FUNCTION(FKeyBindings, NameAllKeys)
{
	NATIVE_PARAM_PROLOGUE;
	NATIVE_PARAM_POINTER_NOT_NULL(keys, void);
	NATIVE_PARAM_BOOL(colored);
	NATIVE_RETURN_STRING(BindingService->NameAllKeys(IntArray(keys), colored));
}

// ---- option menu commands ----

// The text runs, and anything of it that waits runs later, in the unsafe state chosen here:
// the executor attaches the state to every command it queues. Script code from outside the base
// archive cannot ask for the safe state.
DEFINE_NATIVE_FUNCTION(DOptionMenuItemCommand, DoCommand)
{
	NATIVE_PARAM_PROLOGUE;
	NATIVE_PARAM_STRING(command);
	NATIVE_PARAM_BOOL(unsafe);
	if (MenuService->MenuCodeDepth() == 0)
	{
		ThrowFatalError("Attempt to execute CCMD '%s' outside of menu code", command.GetText());
	}
	const bool state = unsafe || !CallerIsBaseArchive();
	const FString text = command; // the command may change the script's string
	FUnsafeContextGuard guard(state);
	QueueCommandString(text.GetText());
	return 0;
}

// ---- _Console ----

DEFINE_NATIVE_FUNCTION(_Console, HideConsole)
{
	C_HideConsole();
	return 0;
}

DEFINE_NATIVE_FUNCTION(_Console, Printf)
{
	const FString text = FormatString(param, numparam, 0);
	Printf("%s\n", text.GetText());
	return 0;
}

DEFINE_NATIVE_FUNCTION(_Console, PrintfEx)
{
	NATIVE_PARAM_PROLOGUE;
	NATIVE_PARAM_INT(printlevel);
	const FString text = FormatString(param, numparam, 1);
	PrintfEx(printlevel, "%s\n", text.GetText());
	return 0;
}

// Formatted whatever the developer level, so a bad format aborts in every configuration.
DEFINE_NATIVE_FUNCTION(_Console, DebugPrintf)
{
	NATIVE_PARAM_PROLOGUE;
	NATIVE_PARAM_INT(level);
	const FString text = FormatString(param, numparam, 1);
	DebugPrintf(level, "%s\n", text.GetText());
	return 0;
}

// ---- _System ----

static void SysStopAllSounds()
{
	SoundService->StopAllSounds();
}

static int SysPlayMusic(const FString &name, int order, bool looping)
{
	return SoundService->ChangeMusic(name.GetText(), order, looping, true);
}

static void SysStopMusic()
{
	SoundService->StopMusic(true);
}

static int SysSoundEnabled()
{
	return SoundService->SoundEnabled();
}

static int SysMusicEnabled()
{
	return SoundService->MusicEnabled();
}

static double SysGetTimeFrac()
{
	return I_TicFraction(GameTicRate);
}

DEFINE_NATIVE_FUNCTION_DIRECT(_System, StopAllSounds, SysStopAllSounds)
{
	SysStopAllSounds();
	return 0;
}

DEFINE_NATIVE_FUNCTION_DIRECT(_System, PlayMusic, SysPlayMusic)
{
	NATIVE_PARAM_PROLOGUE;
	NATIVE_PARAM_STRING(name);
	NATIVE_PARAM_INT(order);
	NATIVE_PARAM_BOOL(looping);
	NATIVE_RETURN_BOOL(SysPlayMusic(name, order, looping));
}

DEFINE_NATIVE_FUNCTION_DIRECT(_System, StopMusic, SysStopMusic)
{
	SysStopMusic();
	return 0;
}

DEFINE_NATIVE_FUNCTION_DIRECT(_System, SoundEnabled, SysSoundEnabled)
{
	NATIVE_RETURN_BOOL(SysSoundEnabled());
}

DEFINE_NATIVE_FUNCTION_DIRECT(_System, MusicEnabled, SysMusicEnabled)
{
	NATIVE_RETURN_BOOL(SysMusicEnabled());
}

DEFINE_NATIVE_FUNCTION_DIRECT(_System, GetTimeFrac, SysGetTimeFrac)
{
	NATIVE_RETURN_FLOAT(SysGetTimeFrac());
}

// ---- translations and functions ----

// The number is not masked: scripts have relied on passing a full id through.
static int TranslationMakeID(int group, int number)
{
	return ((group & 255) << 16) | number;
}

static int TranslationGetID(int name)
{
	return R_TranslationIDFromName(ENamedName(name));
}

// Virtual and action functions cannot be called through a plain function pointer.
static PFunction *FindClassMethod(PClassInfo *cls, int name)
{
	if (cls == nullptr)
	{
		return nullptr;
	}
	PSymbol *sym = cls->FindSymbol(ENamedName(name), true);
	if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PFunction)))
	{
		return nullptr;
	}
	auto func = static_cast<PFunction *>(sym);
	if (func->Variants.Size() == 0 || (func->Variants[0].Flags & (VARF_Virtual | VARF_Action)) != 0)
	{
		return nullptr;
	}
	return func;
}

DEFINE_NATIVE_FUNCTION_DIRECT(_Translation, MakeID, TranslationMakeID)
{
	NATIVE_PARAM_PROLOGUE;
	NATIVE_PARAM_INT(group);
	NATIVE_PARAM_INT(number);
	NATIVE_RETURN_INT(TranslationMakeID(group, number));
}

DEFINE_NATIVE_FUNCTION_DIRECT(_Translation, GetID, TranslationGetID)
{
	NATIVE_PARAM_PROLOGUE;
	NATIVE_PARAM_INT(name);
	NATIVE_RETURN_INT(TranslationGetID(name));
}

DEFINE_NATIVE_FUNCTION_DIRECT(DObject, BuiltinFindTranslation, TranslationGetID)
{
	NATIVE_PARAM_PROLOGUE;
	NATIVE_PARAM_INT(name);
	NATIVE_RETURN_INT(TranslationGetID(name));
}

DEFINE_NATIVE_FUNCTION_DIRECT(DObject, FindFunction, FindClassMethod)
{
	NATIVE_PARAM_PROLOGUE;
	NATIVE_PARAM_POINTER(cls, PClassInfo);
	NATIVE_PARAM_INT(name);
	NATIVE_RETURN_POINTER(FindClassMethod(cls, name));
}

bool FNullScriptCompilerService::IsBaseArchiveFunction(VMScriptFunction *func)
{
	if (func == nullptr || func->SourceFile.IsEmpty())
	{
		return false;
	}
	const int lump = fileSystem.CheckNumForFullName(func->SourceFile.GetText());
	return lump >= 0 && fileSystem.GetLumpFileIndex(lump) == 0;
}

// The engine-library natives: lumps (_Wads), CVars (_CVar), key bindings (FKeyBindings), option
// menu commands, console output (_Console), sound and timing switches (_System), the wall clock
// (_SystemTime), translations, DObject.FindFunction and the service-class registry. The natives
// are thin; the work is done by the lump directory, the CVar system and the executor directly,
// and by later subsystems through their service interfaces.
#include "framework/scriptruntime/vm/enginenatives.h"

#include <cstring>
#include <strings.h>

#include "framework/console/bindings.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/scriptruntime/objects/compilerservice.h"
#include "framework/scriptruntime/objects/dobject.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "framework/filesystem/filesystem.h"
#include "framework/utility/systemclock.h"
#include "framework/console/output.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/menuservice.h"
#include "framework/utility/services/soundservice.h"
#include "framework/utility/services/translationservice.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/vm/internal/vmformat.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "framework/utility/services/musicservice.h"
#include "framework/utility/stats.h"

KSMapI32_Obj AllServices;
DEFINE_NATIVE_GLOBAL(AllServices);
DEFINE_NATIVE_GLOBAL_NAMED(PClassInfo::AllClasses, AllClasses);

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
		if (!(var->GetFlags() & CVF_Mod) && MenuService->MenuCallDepth() == 0)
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

static int Wads_GetNumLumps()
{
	return fileSystem.NumEntries;
}

static int Wads_CheckNumForName(const FString &name, int ns, int wadnum, bool exact)
{
	return fileSystem.CheckNumForNameInFile(name.GetText(), ns, wadnum, exact);
}

static int Wads_CheckNumForFullName(const FString &name)
{
	return fileSystem.CheckNumForFullName(name.GetText(), false, 0, false);
}

// The cursor FindLump advances stays here: scripts pass the next start themselves. Any
// namespace but the global one's 0 searches them all, as older scripts passed true for it.
static int Wads_FindLump(const FString &name, int start, int ns)
{
	return fileSystem.ValidLump(start) ? fileSystem.FindLump(name.GetText(), &start, ns != 0) : -1;
}

static int Wads_FindLumpFullName(const FString &name, int start, bool noext)
{
	return fileSystem.ValidLump(start) ? fileSystem.FindLumpFullName(name.GetText(), &start, noext) : -1;
}

static FString Wads_GetLumpName(int lump)
{
	return fileSystem.ValidLump(lump) ? fileSystem.GetLumpName(lump) : "";
}

static FString Wads_GetLumpFullName(int lump)
{
	return fileSystem.ValidLump(lump) ? fileSystem.GetLumpFullName(lump, true) : "";
}

static int Wads_GetLumpNamespace(int lump)
{
	return fileSystem.GetLumpNamespace(lump);
}

// NUL bytes stay: the string has exactly the lump's length.
static FString Wads_ReadLump(int lump)
{
	return ReadLumpAsString(lump, false);
}

static int Wads_GetLumpLength(int lump)
{
	return fileSystem.GetLumpLength(lump);
}

DEFINE_NATIVE_STATIC_VM_ONLY(_Wads, GetNumLumps, Wads_GetNumLumps);
DEFINE_NATIVE_STATIC_VM_ONLY(_Wads, CheckNumForName, Wads_CheckNumForName);
DEFINE_NATIVE_STATIC_VM_ONLY(_Wads, CheckNumForFullName, Wads_CheckNumForFullName);
DEFINE_NATIVE_STATIC_VM_ONLY(_Wads, FindLump, Wads_FindLump);
DEFINE_NATIVE_STATIC_VM_ONLY(_Wads, FindLumpFullName, Wads_FindLumpFullName);
DEFINE_NATIVE_STATIC_VM_ONLY(_Wads, GetLumpName, Wads_GetLumpName);
DEFINE_NATIVE_STATIC_VM_ONLY(_Wads, GetLumpFullName, Wads_GetLumpFullName);
DEFINE_NATIVE_STATIC_VM_ONLY(_Wads, GetLumpNamespace, Wads_GetLumpNamespace);
DEFINE_NATIVE_STATIC_VM_ONLY(_Wads, ReadLump, Wads_ReadLump);
DEFINE_NATIVE_STATIC_VM_ONLY(_Wads, GetLumpLength, Wads_GetLumpLength);

// ---- _CVar ----

static FBaseCVar *CVar_FindCVar(FName name)
{
	return FindConsoleVariable(name.GetChars());
}

static int CVar_GetInt(FBaseCVar *self)
{
	return self->GetValueAs(CVAR_Int).Int;
}

static double CVar_GetFloat(FBaseCVar *self)
{
	return double(self->GetValueAs(CVAR_Float).Float);
}

static FString CVar_GetString(FBaseCVar *self)
{
	return self->GetValueAs(CVAR_String).String;
}

static int CVar_GetRealType(FBaseCVar *self)
{
	return self->GetRealType();
}

static void CVar_SetInt(FBaseCVar *self, int value)
{
	CheckCVarChange(self);
	UCVarValue v;
	v.Int = value;
	SetCVarValue(self, v, CVAR_Int);
}

static void CVar_SetFloat(FBaseCVar *self, double value)
{
	CheckCVarChange(self);
	UCVarValue v;
	v.Float = float(value);
	SetCVarValue(self, v, CVAR_Float);
}

static void CVar_SetString(FBaseCVar *self, const FString &value)
{
	CheckCVarChange(self);
	UCVarValue v;
	v.String = value.GetText();
	SetCVarValue(self, v, CVAR_String);
}

static void CVar_ResetToDefault(FBaseCVar *self)
{
	CheckCVarChange(self);
	self->ResetToDefault();
}

DEFINE_NATIVE_STATIC_VM_ONLY(_CVar, FindCVar, CVar_FindCVar);
DEFINE_NATIVE_METHOD_VM_ONLY(_CVar, GetInt, CVar_GetInt);
DEFINE_NATIVE_METHOD_VM_ONLY(_CVar, GetFloat, CVar_GetFloat);
DEFINE_NATIVE_METHOD_VM_ONLY(_CVar, GetString, CVar_GetString);
DEFINE_NATIVE_METHOD_VM_ONLY(_CVar, GetRealType, CVar_GetRealType);
DEFINE_NATIVE_METHOD_VM_ONLY(_CVar, SetInt, CVar_SetInt);
DEFINE_NATIVE_METHOD_VM_ONLY(_CVar, SetFloat, CVar_SetFloat);
DEFINE_NATIVE_METHOD_VM_ONLY(_CVar, SetString, CVar_SetString);
DEFINE_NATIVE_METHOD_VM_ONLY(_CVar, ResetToDefault, CVar_ResetToDefault);

// ---- FKeyBindings ----

static void Bindings_SetBind(void *self, int key, const FString &command)
{
	if (MenuService->MenuCallDepth() == 0)
	{
		ThrowFatalError("Attempt to change key bindings outside of menu code to '%s'", command.GetText());
	}
	if (unsigned(key) < 452)
	{
		C_ScriptBindingTable(self)->SetBind(key, command.GetText(), true);
	}
}

// A key outside the table has no command.
static FString Bindings_GetBinding(void *self, int key)
{
	FString command;
	if (unsigned(key) < 452)
	{
		command = C_ScriptBindingTable(self)->GetBinding(key);
	}
	return command;
}

static void Bindings_UnbindACommand(void *self, const FString &command)
{
	if (MenuService->MenuCallDepth() == 0)
	{
		ThrowFatalError("Attempt to unbind key bindings for '%s' outside of menu code", command.GetText());
	}
	C_ScriptBindingTable(self)->UnbindACommand(command.GetText());
}

static void Bindings_GetKeysForCommand(void *self, const FString &command, TNativeResult<int> first,
                                       TNativeResult<int> second)
{
	C_ScriptBindingTable(self)->GetKeysForCommand(command.GetText(), &*first, &*second);
}

static void Bindings_GetAllKeysForCommand(void *self, TNotNull<TDynArray<int>, "keys"> keys,
                                          const FString &command)
{
	*keys = C_ScriptBindingTable(self)->GetAllKeysForCommand(command.GetText());
}

static FString Bindings_NameKeys(int key1, int key2)
{
	return NameKeys(key1, key2);
}

static FString Bindings_NameAllKeys(TNotNull<TDynArray<int>, "keys"> keys, bool colored)
{
	return NameAllKeys(*keys, colored);
}

DEFINE_NATIVE_METHOD_VM_ONLY(FKeyBindings, SetBind, Bindings_SetBind);
DEFINE_NATIVE_METHOD_VM_ONLY(FKeyBindings, GetBinding, Bindings_GetBinding);
DEFINE_NATIVE_METHOD_VM_ONLY(FKeyBindings, UnbindACommand, Bindings_UnbindACommand);
DEFINE_NATIVE_METHOD_VM_ONLY(FKeyBindings, GetKeysForCommand, Bindings_GetKeysForCommand);
DEFINE_NATIVE_METHOD_VM_ONLY(FKeyBindings, GetAllKeysForCommand, Bindings_GetAllKeysForCommand);
DEFINE_NATIVE_STATIC_VM_ONLY(FKeyBindings, NameKeys, Bindings_NameKeys);
DEFINE_NATIVE_STATIC_VM_ONLY(FKeyBindings, NameAllKeys, Bindings_NameAllKeys);

// ---- option menu commands ----

// The text runs, and anything of it that waits runs later, in the unsafe state chosen here:
// the executor attaches the state to every command it queues. Script code from outside the base
// archive cannot ask for the safe state.
static void OptionMenuItemCommand_DoCommand(const FString &command, bool unsafe)
{
	// Refused as a script abort: a fatal error cannot leave a native call and would end the
	// program.
	if (MenuService->MenuCallDepth() == 0)
	{
		ThrowAbortException(X_OTHER, "Attempt to execute CCMD '%s' outside of menu code", command.GetText());
	}
	const bool state = unsafe || !CallerIsBaseArchive();
	const FString text = command; // the command may change the script's string
	FUnsafeContextGuard guard(state);
	QueueCommandString(text.GetText());
}

DEFINE_NATIVE_STATIC_VM_ONLY(DOptionMenuItemCommand, DoCommand, OptionMenuItemCommand_DoCommand);

// ---- _Console ----

static void Console_HideConsole()
{
	C_HideConsole();
}

static void Console_Printf(FNativeVarArgs args)
{
	const FString text = FormatString(args.Params, args.Count, args.First);
	Printf("%s\n", text.GetText());
}

static void Console_PrintfEx(int printlevel, FNativeVarArgs args)
{
	const FString text = FormatString(args.Params, args.Count, args.First);
	PrintfEx(printlevel, "%s\n", text.GetText());
}

// Formatted whatever the developer level, so a bad format aborts in every configuration.
static void Console_DebugPrintf(int level, FNativeVarArgs args)
{
	const FString text = FormatString(args.Params, args.Count, args.First);
	DebugPrintf(level, "%s\n", text.GetText());
}

DEFINE_NATIVE_STATIC_VM_ONLY(_Console, HideConsole, Console_HideConsole);
DEFINE_NATIVE_STATIC_VM_ONLY(_Console, Printf, Console_Printf);
DEFINE_NATIVE_STATIC_VM_ONLY(_Console, PrintfEx, Console_PrintfEx);
DEFINE_NATIVE_STATIC_VM_ONLY(_Console, DebugPrintf, Console_DebugPrintf);

// ---- _System ----

static void SysStopAllSounds()
{
	SoundService->StopAllSounds();
}

static bool SysPlayMusic(const FString &name, int order, bool looping)
{
	return MusicService->ChangeMusic(name.GetText(), order, looping, true);
}

static void SysStopMusic()
{
	MusicService->StopMusic(true);
}

static bool SysSoundEnabled()
{
	return SoundService->SoundEnabled();
}

static bool SysMusicEnabled()
{
	return MusicService->MusicEnabled();
}

static double SysGetTimeFrac()
{
	return I_TicFraction(GameTicRate);
}

DEFINE_NATIVE_STATIC(_System, StopAllSounds, SysStopAllSounds);
DEFINE_NATIVE_STATIC(_System, PlayMusic, SysPlayMusic);
DEFINE_NATIVE_STATIC(_System, StopMusic, SysStopMusic);
DEFINE_NATIVE_STATIC(_System, SoundEnabled, SysSoundEnabled);
DEFINE_NATIVE_STATIC(_System, MusicEnabled, SysMusicEnabled);
DEFINE_NATIVE_STATIC(_System, GetTimeFrac, SysGetTimeFrac);

// ---- _SystemTime ----

static FString SystemTimeFormat(const FString &format, int timestamp)
{
	return SystemTime_Format(format.GetText(), timestamp);
}

DEFINE_NATIVE_STATIC(_SystemTime, Now, SystemTime_Now);
DEFINE_NATIVE_STATIC(_SystemTime, Format, SystemTimeFormat);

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

DEFINE_NATIVE_STATIC(_Translation, MakeID, TranslationMakeID);
DEFINE_NATIVE_STATIC(_Translation, GetID, TranslationGetID);
DEFINE_NATIVE_STATIC(DObject, BuiltinFindTranslation, TranslationGetID);
DEFINE_NATIVE_STATIC(DObject, FindFunction, FindClassMethod);

namespace
{
	// "archive:" as the lump paths of a resource file begin; empty for a file without lumps.
	FString MountPrefix(int file)
	{
		const int lump = fileSystem.GetFirstLumpOfFile(file);
		if (lump < 0 || fileSystem.GetLumpCountOfFile(file) <= 0) return FString();
		const FString path = fileSystem.GetLumpFullPath(lump);
		return path.Left(path.Length() - strlen(fileSystem.GetLumpFullName(lump)));
	}
} // namespace

// The compiler names a function's source by its lump's full path, "archive:lump", the archive
// by its file name alone. The base archive is the directory's first file. A source is trusted
// only when it names a lump of that file and no other loaded file shares the file's name: a mod
// named after the base archive must not pass for it.
bool FNullScriptCompilerService::IsBaseArchiveFunction(VMScriptFunction *func)
{
	if (func == nullptr || func->SourceFile.IsEmpty())
	{
		return false;
	}
	const FString base = MountPrefix(0);
	const char *source = func->SourceFile.GetText();
	if (base.IsEmpty() || strncmp(source, base.GetText(), base.Length()) != 0)
	{
		// A source recorded without its archive: the newest lump of that name decides.
		const int lump = fileSystem.CheckNumForFullName(source);
		return lump >= 0 && fileSystem.GetLumpFileIndex(lump) == 0;
	}
	for (int file = 1; fileSystem.GetResourceFileName(file) != nullptr; file++)
	{
		if (MountPrefix(file) == base) return false;
	}
	return fileSystem.CheckNumForFullNameInFile(source + base.Length(), 0) >= 0;
}

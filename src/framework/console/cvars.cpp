// The CVar core: FBaseCVar's construction and setting rules (no-set lock, latch queue, server
// forwarding, callbacks, archive text), the registry by name, the walk over the declaration
// records, archiving, info strings, backups and listing. Typed classes are in cvarconversions.cpp,
// the console commands on CVars in cvarcommands.cpp.
#include "framework/console/cvars.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unordered_set>

#include "framework/console/dispatch.h"
#include "framework/console/tabcomplete.h"
#include "framework/utility/configfile.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/paths.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/gamesessionservice.h"
#include "framework/utility/stringtable.h"
#include "framework/utility/tmap.h"

using FCVarMap = TMap<FName, FBaseCVar *>;

// Made on first use, whichever unit gets there first, and released at exit.
static FCVarMap *CVarMap;

static void ReleaseCVarMap()
{
	delete CVarMap;
	CVarMap = nullptr;
}

static FCVarMap &Registry()
{
	if (CVarMap == nullptr)
	{
		CVarMap = new FCVarMap;
		atexit(ReleaseCVarMap);
	}
	return *CVarMap;
}

static const FCVarHooks *CVarHooks;
static bool CallbacksEnabled;
static bool NoSetLocked;

struct FLatchedValue
{
	FBaseCVar *Variable;
	UCVarValue Value;
	FString Text; // the private copy behind Value.String for a string change
	ECVarType Type;
	uint8_t Unsafe;
};
static TDynArray<FLatchedValue> LatchQueue;
// The queue C_ApplyLatchedCVars is working through, so that a CVar deleted meanwhile drops out.
static TDynArray<FLatchedValue> *ApplyingQueue;

struct FCVarBackup
{
	FString Name;
	FString Value;
};
static TDynArray<FCVarBackup> CVarBackups;

// Declared CVars that a same-named CVar of another type replaced in the registry: the engine code
// that declared them still holds their pointer, so they live on, detached, until the final purge.
static TDynArray<FBaseCVar *> RetiredCVars;

static const char *SafeText(const char *text)
{
	return text != nullptr ? text : "";
}

// Every CVar in the registry, in the map's order; bulk operations work on this copy because
// callbacks and deletions may change the map while they run.
static TDynArray<FBaseCVar *> AllCVars()
{
	TDynArray<FBaseCVar *> list;
	if (CVarMap == nullptr) return list;
	TMapIterator<FName, FBaseCVar *> it(*CVarMap);
	FCVarMap::Pair *pair;
	while (it.Next(pair))
	{
		list.Push(pair->Value);
	}
	return list;
}

static void SortByName(TDynArray<FBaseCVar *> &list)
{
	std::sort(list.begin(), list.end(),
	          [](FBaseCVar *a, FBaseCVar *b) { return strcmp(a->GetName(), b->GetName()) < 0; });
}

// ---- declaration records ----

// The CVars that a record's pointer variable was ever given: only they need the records
// searched when they go, which every CVar's destruction at exit did (some 800 records each).
// Never freed, since CVars are destroyed among the static objects too.
static std::unordered_set<const FBaseCVar *> &DeclaredTargets()
{
	static auto *targets = new std::unordered_set<const FBaseCVar *>;
	return *targets;
}

// Stores a created CVar into a record's pointer variable, typed as the record declares it.
static void StoreTarget(const FCVarDecl *decl, FBaseCVar *var)
{
	if (var != nullptr) DeclaredTargets().insert(var);
	switch (decl->Type)
	{
	case CVAR_Bool:
		*static_cast<FBoolCVar **>(decl->Target) = static_cast<FBoolCVar *>(var);
		break;
	case CVAR_Int:
		*static_cast<FIntCVar **>(decl->Target) = static_cast<FIntCVar *>(var);
		break;
	case CVAR_Float:
		*static_cast<FFloatCVar **>(decl->Target) = static_cast<FFloatCVar *>(var);
		break;
	case CVAR_String:
		*static_cast<FStringCVar **>(decl->Target) = static_cast<FStringCVar *>(var);
		break;
	case CVAR_Color:
		*static_cast<FColorCVar **>(decl->Target) = static_cast<FColorCVar *>(var);
		break;
	case CVAR_Flag:
		*static_cast<FFlagCVar **>(decl->Target) = static_cast<FFlagCVar *>(var);
		break;
	case CVAR_Mask:
		*static_cast<FMaskCVar **>(decl->Target) = static_cast<FMaskCVar *>(var);
		break;
	default:
		break;
	}
}

// The object a record's pointer variable holds, or null.
static FBaseCVar *LoadTarget(const FCVarDecl *decl)
{
	switch (decl->Type)
	{
	case CVAR_Bool:
		return *static_cast<FBoolCVar **>(decl->Target);
	case CVAR_Int:
		return *static_cast<FIntCVar **>(decl->Target);
	case CVAR_Float:
		return *static_cast<FFloatCVar **>(decl->Target);
	case CVAR_String:
		return *static_cast<FStringCVar **>(decl->Target);
	case CVAR_Color:
		return *static_cast<FColorCVar **>(decl->Target);
	case CVAR_Flag:
		return *static_cast<FFlagCVar **>(decl->Target);
	case CVAR_Mask:
		return *static_cast<FMaskCVar **>(decl->Target);
	default:
		return nullptr;
	}
}

void RegisterDeclaredCVars()
{
	AutoSegs::CVarDecl.ForEach<FCVarDecl>(
	    [](FCVarDecl *decl)
	    {
		    FBaseCVar *var;
		    const char *descr = decl->Description;
		    switch (decl->Type)
		    {
		    case CVAR_Bool:
			    var = new FBoolCVar(decl->Name, decl->Default.Bool != 0, decl->Flags, decl->Callback, descr);
			    break;
		    case CVAR_Int:
			    var = new FIntCVar(decl->Name, decl->Default.Int, decl->Flags, decl->Callback, descr);
			    break;
		    case CVAR_Float:
			    var = new FFloatCVar(decl->Name, decl->Flags, decl->Callback, descr, decl->Default.Float);
			    break;
		    case CVAR_String:
			    var = new FStringCVar(decl->Name, decl->Default.String, decl->Flags, decl->Callback, descr);
			    break;
		    case CVAR_Color:
			    var = new FColorCVar(decl->Name, decl->Default.Int, decl->Flags, decl->Callback, descr);
			    break;
		    default:
			    return;
		    }
		    StoreTarget(decl, var);
	    });
	// Flag and mask CVars alias int CVars that the first pass has made.
	AutoSegs::CVarDecl.ForEach<FCVarDecl>(
	    [](FCVarDecl *decl)
	    {
		    if (decl->Type != CVAR_Flag && decl->Type != CVAR_Mask) return;
		    FIntCVar *intvar = *static_cast<FIntCVar **>(decl->Default.Pointer);
		    if (intvar == nullptr) return;
		    FBaseCVar *var;
		    if (decl->Type == CVAR_Flag)
			    var = new FFlagCVar(decl->Name, *intvar, decl->Flags, decl->Description);
		    else
			    var = new FMaskCVar(decl->Name, *intvar, decl->Flags, decl->Description);
		    StoreTarget(decl, var);
	    });
}

// ---- FBaseCVar ----

FBaseCVar::FBaseCVar(const char *name, uint32_t flags, FCVarCallback callback, const char *description)
    : Description(SafeText(description)), Callback(callback)
{
	bool named = name != nullptr && *name != 0;
	if (named && (flags & CVF_ServerInfo) && strlen(name) > MAX_SERVER_CVAR_NAME)
	{
		ThrowFatalError("Name of the server console variable \"%s\" is too long.\n"
		                "Its length should not exceed %zu characters.\n",
		                name, MAX_SERVER_CVAR_NAME);
	}
	FBaseCVar *old = nullptr;
	if (named)
	{
		FName fname(name);
		FBaseCVar **slot = Registry().CheckKey(fname);
		old = slot != nullptr ? *slot : nullptr;
		// The replaced CVar leaves its completion entry behind (it is no longer the registered
		// one), so the name is counted once for both.
		if (old == nullptr) AddCompletionName(name);
		Name = name;
		Registry().Insert(fname, this);
	}
	if (old != nullptr)
	{
		Replaced = old;
		Flags = flags;
	}
	else
	{
		Flags = flags | CVF_IsDefault;
	}
}

void FBaseCVar::TakeOverReplaced()
{
	FBaseCVar *old = Replaced;
	if (old == nullptr) return;
	Replaced = nullptr;
	ECVarType type;
	UCVarValue value = old->GetValueNative(&type);
	ForceSet(value, type);

	// Engine code may hold the old object through its declared pointer. A record of the new
	// object's type follows it over; one of another type keeps the old object alive, detached.
	bool keep = false;
	AutoSegs::CVarDecl.ForEach<FCVarDecl>(
	    [&](FCVarDecl *decl)
	    {
		    if (LoadTarget(decl) != old) return;
		    if (decl->Type == uint32_t(GetRealType()))
			    StoreTarget(decl, this);
		    else
			    keep = true;
	    });
	if (keep)
		RetiredCVars.Push(old);
	else
		delete old;
}

FBaseCVar::~FBaseCVar()
{
	if (!Name.IsEmpty() && CVarMap != nullptr)
	{
		FName fname(Name.GetText(), true);
		FBaseCVar **slot = CVarMap->CheckKey(fname);
		if (slot != nullptr && *slot == this)
		{
			CVarMap->Remove(fname);
			RemoveCompletionName(Name.GetText());
		}
	}
	for (unsigned i = LatchQueue.Size(); i-- > 0;)
	{
		if (LatchQueue[i].Variable == this) LatchQueue.Delete(i);
	}
	if (ApplyingQueue != nullptr)
	{
		for (FLatchedValue &entry : *ApplyingQueue)
		{
			if (entry.Variable == this) entry.Variable = nullptr;
		}
	}
	if (DeclaredTargets().erase(this) != 0)
		AutoSegs::CVarDecl.ForEach<FCVarDecl>(
		    [&](FCVarDecl *decl)
		    {
			    if (LoadTarget(decl) == this) StoreTarget(decl, nullptr);
		    });
}

const char *FBaseCVar::GetValueText(int) const
{
	return GetValueAs(CVAR_String).String;
}

const char *FBaseCVar::GetDefaultText(int) const
{
	return GetDefaultAs(CVAR_String).String;
}

UCVarValue FBaseCVar::FilterNewValue(UCVarValue value, ECVarType)
{
	return value;
}

void FBaseCVar::InstantiateHandler() {}

void FBaseCVar::MarkHandler() {}

void FBaseCVar::RunCallback()
{
	if (Callback == nullptr || InCallback) return;
	InCallback = (Flags & CVF_NoReentrantCallback) ? 1 : 0;
	try
	{
		Callback(*this);
	}
	catch (...)
	{
		// A callback that throws (a script handler's error) must not leave the CVar silenced.
		InCallback = 0;
		throw;
	}
	InCallback = 0;
}

void FBaseCVar::SetValue(UCVarValue value, ECVarType type)
{
	if ((Flags & CVF_NoSet) && NoSetLocked) return;
	if (Flags & CVF_Latch)
	{
		if (CVarHooks == nullptr)
		{
			ForceSet(value, type);
			return;
		}
		if (CVarHooks->LatchWait != nullptr && CVarHooks->LatchWait(this, value, type))
		{
			FLatchedValue &entry =
			    LatchQueue[LatchQueue.Push(FLatchedValue{this, value, FString(), type, 0})];
			if (type == CVAR_String)
			{
				entry.Text = SafeText(value.String);
				entry.Value.String = entry.Text.GetText();
			}
			entry.Unsafe = (Flags & CVF_UnsafeSet) ? 1 : 0;
			Flags &= ~CVF_UnsafeSet;
			return;
		}
	}
	if ((Flags & CVF_ServerInfo) && CVarHooks != nullptr && CVarHooks->ServerInfoSet != nullptr)
	{
		if (CVarHooks->ServerInfoSet(this, value, type)) return;
	}
	ForceSet(value, type);
}

void FBaseCVar::ForceSet(UCVarValue value, ECVarType type, bool noUserInfoBroadcast)
{
	SetValueFrom(value, type);
	if ((Flags & CVF_UserInfo) && !noUserInfoBroadcast && !(Flags & CVF_Hidden) && CVarHooks != nullptr &&
	    CVarHooks->UserInfoChanged != nullptr)
	{
		CVarHooks->UserInfoChanged(this);
	}
	if (CallbacksEnabled) RunCallback();
	// Recorded for every CVar, archived or not, so that "archivecvar" on a CVar changed before
	// has its last safely set value to write.
	if (!(Flags & CVF_UnsafeSet))
	{
		ArchivedText = GetValueAs(CVAR_String).String;
		ArchivedTextSet = true;
	}
	Flags &= ~(CVF_IsDefault | CVF_UnsafeSet);
}

bool C_CVarIsUserOnly(const FBaseCVar *var)
{
	if (var == nullptr) return false;
	if (var->GetFlags() & CVF_UserOnly) return true;
	if ((var->GetFlags() & CVF_Mod) || var->GetRealType() != CVAR_String) return false;
	static const char *const words[] = {"dir",      "path", "file",      "config",
	                                    "patchset", "bank", "soundfont", "iwad"};
	FString name = var->GetName();
	name.ToLower();
	for (const char *word : words)
	{
		if (strstr(name.GetText(), word) != nullptr) return true;
	}
	return false;
}

// Text from game data or script code may run console commands, but it never points the engine
// at a file: the change is refused, and said so.
static bool RefusedFromUnsafeSource(FBaseCVar *var)
{
	if (!UnsafeContext || !C_CVarIsUserOnly(var)) return false;
	Printf("%s can only be set by the user.\n", var->GetName());
	return true;
}

// Marks the coming change as unsafe when the executor runs text from an unsafe source.
static void ApplyUnsafeSetRule(FBaseCVar *var)
{
	if (UnsafeContext && !(var->GetFlags() & CVF_Mod)) var->SetFlags(var->GetFlags() | CVF_UnsafeSet);
}

// The mark must not outlive the change it was made for: a change that was ignored or taken over
// by the network would otherwise keep the next safe change out of the configuration.
static void ClearUnsafeMark(FBaseCVar *var)
{
	var->SetFlags(var->GetFlags() & ~CVF_UnsafeSet);
}

bool C_CVarCheatBlocked(FBaseCVar *var)
{
	return (var->GetFlags() & CVF_Cheat) && GameSessionService->CheckCheatmode(true, false);
}

void FBaseCVar::SetFromConsole(const char *text)
{
	if (C_CVarCheatBlocked(this) || RefusedFromUnsafeSource(this)) return;
	ApplyUnsafeSetRule(this);
	SetValue(text);
	ClearUnsafeMark(this);
	if (Flags & CVF_NoSet)
		Printf("%s is write protected.\n", GetName());
	else if (Flags & CVF_Latch)
		Printf("%s will be changed for next game.\n", GetName());
}

void C_ToggleCVar(FBaseCVar *var)
{
	if (C_CVarCheatBlocked(var) || RefusedFromUnsafeSource(var)) return;
	ApplyUnsafeSetRule(var);
	UCVarValue v;
	v.Pointer = nullptr;
	v.Bool = !var->GetValueAs(CVAR_Bool).Bool;
	var->SetValue(v, CVAR_Bool);
	ClearUnsafeMark(var);
	Printf("\"%s\" = \"%s\"\n", var->GetName(), v.Bool ? "true" : "false");
}

void FBaseCVar::ResetToDefault()
{
	if (Flags & CVF_IsDefault) return;
	ECVarType type;
	UCVarValue value = GetDefaultNative(&type);
	SetValue(value, type);
	Flags |= CVF_IsDefault;
}

// ---- registry ----

static FBaseCVar *FindByName(FName fname, const char *text, size_t length)
{
	// Index 0 is both "None" and "not in the name table".
	if (fname.GetIndex() == 0 && !(length == 4 && strncasecmp(text, "none", 4) == 0)) return nullptr;
	if (CVarMap == nullptr) return nullptr;
	FBaseCVar **slot = CVarMap->CheckKey(fname);
	return slot != nullptr ? *slot : nullptr;
}

FBaseCVar *FindConsoleVariable(const char *name)
{
	if (name == nullptr) return nullptr;
	return FindByName(FName(name, true), name, strlen(name));
}

FBaseCVar *FindConsoleVariableN(const char *name, size_t length)
{
	if (name == nullptr) return nullptr;
	return FindByName(FName(name, length, true), name, strnlen(name, length));
}

FBaseCVar *FindConsoleVariable(FName name)
{
	if (CVarMap == nullptr) return nullptr;
	FBaseCVar **slot = CVarMap->CheckKey(name);
	return slot != nullptr ? *slot : nullptr;
}

FBaseCVar *GetCVar(int playernum, const char *name)
{
	FBaseCVar *var = FindConsoleVariable(name);
	if (var == nullptr || (var->GetFlags() & CVF_Hidden)) return nullptr;
	if (!(var->GetFlags() & CVF_UserInfo)) return var;
	if (CVarHooks != nullptr && CVarHooks->GetUserCVar != nullptr)
		return CVarHooks->GetUserCVar(playernum, name);
	return var;
}

FBaseCVar *C_SetCVarFromString(const char *name, const char *text)
{
	FBaseCVar *var = FindConsoleVariable(name);
	if (var != nullptr) var->SetValue(text);
	return var;
}

FBaseCVar *C_CreateCVar(const char *name, ECVarType type, uint32_t flags)
{
	flags |= CVF_Created;
	switch (type)
	{
	case CVAR_Bool:
		return new FBoolCVar(name, false, flags);
	case CVAR_Int:
		return new FIntCVar(name, 0, flags);
	case CVAR_Float:
		return new FFloatCVar(name, flags, nullptr, nullptr, 0.0f);
	case CVAR_String:
		return new FStringCVar(name, nullptr, flags);
	case CVAR_Color:
		return new FColorCVar(name, 0, flags);
	default:
		return nullptr;
	}
}

TDynArray<FBaseCVar *> C_GatherCVars(uint32_t mask)
{
	TDynArray<FBaseCVar *> list;
	for (FBaseCVar *var : AllCVars())
	{
		if ((var->GetFlags() & mask) && !(var->GetFlags() & CVF_Hidden)) list.Push(var);
	}
	SortByName(list);
	return list;
}

int C_CountCVars()
{
	return CVarMap != nullptr ? int(CVarMap->CountUsed()) : 0;
}

// ---- module state ----

void C_InstallCVarHooks(const FCVarHooks *hooks)
{
	CVarHooks = hooks;
}

const FCVarHooks *C_GetCVarHooks()
{
	return CVarHooks;
}

void C_DisableCVarCallbacks()
{
	CallbacksEnabled = false;
}

bool C_CVarCallbacksEnabled()
{
	return CallbacksEnabled;
}

void C_RunCVarCallbacks()
{
	CallbacksEnabled = true;
	for (FBaseCVar *var : AllCVars())
	{
		if (!(var->Flags & CVF_NoInitCall)) var->RunCallback();
	}
}

void C_ForbidNoSetCVars()
{
	NoSetLocked = true;
}

void C_AllowNoSetCVars()
{
	NoSetLocked = false;
}

void C_DeleteCVars(uint32_t mask)
{
	for (FBaseCVar *var : AllCVars())
	{
		if (var->GetFlags() & mask) delete var;
	}
}

void C_DeleteAllCVars()
{
	for (FBaseCVar *var : AllCVars())
	{
		delete var;
	}
	for (FBaseCVar *var : RetiredCVars)
	{
		delete var;
	}
	RetiredCVars.Clear();
}

void C_ApplyLatchedCVars()
{
	// Changes latched by the callbacks below wait for the next game.
	TDynArray<FLatchedValue> queue(std::move(LatchQueue));
	struct FApplyingGuard
	{
		explicit FApplyingGuard(TDynArray<FLatchedValue> *q) { ApplyingQueue = q; }
		~FApplyingGuard() { ApplyingQueue = nullptr; }
	} guard(&queue);
	for (FLatchedValue &entry : queue)
	{
		FBaseCVar *var = entry.Variable;
		if (var == nullptr) continue;
		// The latch and server bits come back afterwards; the rest is as the change left it, so
		// that a CVar changed this way no longer counts as holding its default.
		uint32_t saved = var->Flags & (CVF_Latch | CVF_ServerInfo);
		var->Flags &= ~(CVF_Latch | CVF_ServerInfo);
		if (entry.Unsafe) var->Flags |= CVF_UnsafeSet;
		var->SetValue(entry.Value, entry.Type);
		if (entry.Variable == nullptr) continue; // a callback deleted it
		var->Flags = (var->Flags & ~(CVF_Latch | CVF_ServerInfo | CVF_UnsafeSet)) | saved;
	}
}

int C_CountLatchedCVars()
{
	return int(LatchQueue.Size());
}

// ---- configuration file ----

void C_ArchiveCVars(FConfigFile *config, uint32_t filter)
{
	TDynArray<FBaseCVar *> list;
	for (FBaseCVar *var : AllCVars())
	{
		if ((var->GetFlags() & 0x43507) == filter) list.Push(var);
	}
	SortByName(list);
	for (FBaseCVar *var : list)
	{
		// A CVar changed only from unsafe contexts has no safe value of its own: its default is
		// what the user last chose.
		FString text;
		if (var->IsDefault())
			text = var->GetValueAs(CVAR_String).String;
		else if (var->HasArchivedText())
			text = var->GetArchivedText();
		else
			text = var->GetDefaultAs(CVAR_String).String;
		config->SetValue(var->GetName(), text.GetText());
	}
}

void C_ResetArchivedCVars()
{
	for (FBaseCVar *var : AllCVars())
	{
		if (var->GetFlags() & CVF_Archive)
		{
			ECVarType type;
			UCVarValue value = var->GetDefaultNative(&type);
			var->SetValue(value, type);
		}
	}
}

// ---- info strings ----

FString C_BuildCVarInfoString(uint32_t mask, bool compact)
{
	FString info;
	if (!compact)
	{
		for (FBaseCVar *var : AllCVars())
		{
			uint32_t flags = var->GetFlags();
			if ((flags & mask) && !(flags & (CVF_NotSaved | CVF_Hidden)))
			{
				info += '\\';
				info += var->GetName();
				info += '\\';
				info += var->GetValueAs(CVAR_String).String;
			}
		}
	}
	else
	{
		info.Format("\\\\%ux", mask);
		TDynArray<FBaseCVar *> list = C_GatherCVars(mask);
		for (unsigned i = list.Size(); i-- > 0;)
		{
			info += '\\';
			info += list[i]->GetValueAs(CVAR_String).String;
		}
	}
	return info;
}

void C_WriteCVarValue(uint8_t **stream, uint32_t mask, bool compact)
{
	FString info = C_BuildCVarInfoString(mask, compact);
	memcpy(*stream, info.GetText(), info.Length() + 1);
	*stream += info.Length() + 1;
}

// Values from a demo or a network peer are not the user's: only server and user settings take
// them, and they never reach the configuration file.
static void SetOutsideValue(FBaseCVar *var, const char *text, bool force)
{
	if (!(var->GetFlags() & (CVF_ServerInfo | CVF_UserInfo))) return;
	if (!(var->GetFlags() & CVF_Mod)) var->SetFlags(var->GetFlags() | CVF_UnsafeSet);
	UCVarValue v;
	v.String = text;
	if (force)
		var->ForceSet(v, CVAR_String);
	else
		var->SetValue(v, CVAR_String);
	ClearUnsafeMark(var);
}

void C_ReadCVarInfo(uint8_t **stream)
{
	const char *text = reinterpret_cast<const char *>(*stream);
	if (text[0] != '\\') return;
	size_t total = strlen(text);
	const char *end = text + total;

	if (text[1] == '\\')
	{
		// The mask is written in decimal and read back the same way.
		const char *p = text + 2;
		const char *sep = strchr(p, '\\');
		uint32_t mask = uint32_t(
		    strtoul(FString(p, sep != nullptr ? size_t(sep - p) : strlen(p)).GetText(), nullptr, 10));
		if (sep != nullptr)
		{
			TDynArray<FBaseCVar *> list = C_GatherCVars(mask);
			p = sep + 1;
			for (unsigned i = list.Size(); i-- > 0;)
			{
				const char *next = strchr(p, '\\');
				FString value(p, next != nullptr ? size_t(next - p) : size_t(end - p));
				SetOutsideValue(list[i], value.GetText(), true);
				if (next == nullptr) break;
				p = next + 1;
			}
		}
	}
	else
	{
		const char *p = text + 1;
		while (p < end)
		{
			const char *sep = strchr(p, '\\');
			if (sep == nullptr) break;
			FString name(p, size_t(sep - p));
			const char *value = sep + 1;
			const char *next = strchr(value, '\\');
			FString valueText(value, next != nullptr ? size_t(next - value) : size_t(end - value));
			FBaseCVar *var = FindConsoleVariable(name.GetText());
			if (var != nullptr) SetOutsideValue(var, valueText.GetText(), false);
			if (next == nullptr) break;
			p = next + 1;
		}
	}
	*stream += total + 1;
}

// ---- backups ----

void C_BackupCVars()
{
	CVarBackups.Clear();
	for (FBaseCVar *var : AllCVars())
	{
		uint32_t flags = var->GetFlags();
		if ((flags & (CVF_ServerInfo | CVF_DemoSave)) && !(flags & CVF_Latch))
		{
			CVarBackups.Push(
			    FCVarBackup{FString(var->GetName()), FString(var->GetValueAs(CVAR_String).String)});
		}
	}
}

void C_RestoreCVars()
{
	for (const FCVarBackup &backup : CVarBackups)
	{
		FBaseCVar *var = FindConsoleVariable(backup.Name.GetText());
		if (var != nullptr) var->SetValue(backup.Value.GetText());
	}
	CVarBackups.Clear();
}

void C_ForgetCVarBackup()
{
	CVarBackups.Clear();
}

// ---- listing ----

// The description as shown: a leading '$' makes the rest a string-table key (an unknown key
// shows as itself).
static FString ShownDescription(const FBaseCVar *var)
{
	const char *descr = var->GetDescription();
	if (descr[0] == '$') return FString(GStringTable.GetString(descr + 1));
	return FString(descr);
}

void C_ListCVars(const char *filter, int mode)
{
	int count = 0;
	FString pattern;
	if (mode == 2 && filter != nullptr) pattern = FString::MakeFormatted("*%s*", filter);

	for (FBaseCVar *var : AllCVars())
	{
		uint32_t flags = var->GetFlags();
		if (mode == 1)
		{
			if (flags & CVF_Unsettable) continue;
			Printf("%s : %s\n", var->GetName(), var->GetValueText(-1));
			count++;
			continue;
		}
		if (mode == 0)
		{
			if (!MatchWildcard(filter, var->GetName())) continue;
		}
		else if (filter != nullptr)
		{
			bool found = MatchWildcard(pattern.GetText(), var->GetName()) ||
			             MatchWildcard(pattern.GetText(), var->GetDescription()) ||
			             (var->GetDescription()[0] == '$' &&
			              MatchWildcard(pattern.GetText(), ShownDescription(var).GetText()));
			if (!found) continue;
		}
		char letters[6] = {
		    (flags & CVF_Archive) ? 'A' : ' ',
		    (flags & CVF_UserInfo)     ? 'U'
		    : (flags & CVF_ServerInfo) ? 'S'
		    : (flags & CVF_Created)    ? 'C'
		                               : ' ',
		    (flags & CVF_NoSet)        ? '-'
		    : (flags & CVF_Latch)      ? 'L'
		    : (flags & CVF_Unsettable) ? '*'
		                               : ' ',
		    (flags & CVF_Mod) ? 'M' : ' ',
		    (flags & CVF_Hidden) ? 'X' : ' ',
		    0,
		};
		Printf("%s %s = %s", letters, var->GetName(), var->GetValueText(-1));
		FString descr;
		if (mode == 2) descr = ShownDescription(var);
		if (!descr.IsEmpty())
			Printf(" // \"%s\"\n", descr.GetText());
		else
			Printf("\n");
		count++;
	}
	Printf("%d cvars\n", count);
}

void C_ListCVarsWithoutDescription()
{
	for (FBaseCVar *var : AllCVars())
	{
		if (var->GetDescription()[0] == 0) Printf("%s\n", var->GetName());
	}
}

// ---- colours ----

void C_RefreshColorCVars()
{
	for (FBaseCVar *var : AllCVars())
	{
		if (var->GetRealType() == CVAR_Color) var->SetValueFrom(var->GetValueAs(CVAR_Int), CVAR_Int);
	}
}

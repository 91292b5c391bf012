// Console variables: the FBaseCVar base with its flag word, the typed classes (bool, int, float,
// string, colour, and flag/mask aliases of an int CVar), the registry that finds them by name, the
// declaration records that start-up turns into objects, archiving, info strings and backups.
// The command layer (dispatch.h) sets and shows CVars; the game side installs FCVarHooks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "framework/utility/autosegs.h"
#include "framework/utility/fstring.h"
#include "framework/utility/name.h"
#include "framework/utility/dynarray.h"

class FConfigFile;
class FBaseCVar;
class FIntCVar;

// Value type codes; a value always travels beside one of these.
enum ECVarType : uint32_t
{
	CVAR_Bool = 0,
	CVAR_Int = 1,
	CVAR_Float = 2,
	CVAR_String = 3,
	CVAR_Color = 4, // 0xRRGGBB, carried in Int
	CVAR_Flag = 5,  // one bit of an int CVar
	CVAR_Mask = 6,  // a bit field of an int CVar
};

// One 8-byte value slot. Bool is a byte and is passed on as given (a bool may carry 2);
// String points at zero-terminated text owned by whoever handed it over.
union UCVarValue
{
	uint8_t Bool;
	int32_t Int;
	float Float;
	const char *String;
	void *Pointer; // only in declaration records of flag and mask CVars
};
static_assert(sizeof(UCVarValue) == 8);

enum : uint32_t
{
	CVF_Archive = 0x1,
	CVF_UserInfo = 0x2,
	CVF_ServerInfo = 0x4,
	CVF_NoSet = 0x8,
	CVF_Latch = 0x10,
	CVF_Unsettable = 0x20,
	CVF_DemoSave = 0x40,
	CVF_IsDefault = 0x80,
	CVF_Created = 0x100,
	CVF_NoInitCall = 0x200,
	CVF_GlobalConfig = 0x400,
	CVF_NotSaved = 0x1000,
	CVF_Mod = 0x2000,
	CVF_Hidden = 0x4000,
	CVF_Cheat = 0x8000,
	CVF_UnsafeSet = 0x10000,
	CVF_NoReentrantCallback = 0x20000,
	CVF_ConfigOnly = 0x40000,
	CVF_ScriptHandled = 0x80000,
	CVF_ScriptHandledCopy = 0x100000,
	// The value names a file or a folder the engine reads or rewrites: only the user sets it (console,
	// command line, configuration), never a mod's default overrides, its declarations or script code.
	CVF_UserOnly = 0x200000,
};

// Longest name a server CVar may have (network packets carry it).
constexpr size_t MAX_SERVER_CVAR_NAME = 63;

using FCVarCallback = void (*)(FBaseCVar &var);

class FBaseCVar
{
public:
	FBaseCVar(const char *name, uint32_t flags, FCVarCallback callback, const char *description);
	FBaseCVar(const FBaseCVar &) = delete;
	FBaseCVar &operator=(const FBaseCVar &) = delete;
	virtual ~FBaseCVar();

	virtual ECVarType GetRealType() const = 0;
	// Texts below point into the CVar itself or into one shared conversion buffer: they are
	// valid until the next conversion that formats a number. Copy one before asking for another.
	virtual const char *GetValueText(int precision) const;
	virtual UCVarValue GetValueAs(ECVarType type) const = 0; // type 0-3
	virtual UCVarValue GetValueNative(ECVarType *type) const = 0;
	virtual const char *GetDefaultText(int precision) const;
	virtual UCVarValue GetDefaultAs(ECVarType type) const = 0;
	virtual UCVarValue GetDefaultNative(ECVarType *type) const = 0;
	// A new default; a CVar that holds its default also takes it as its value.
	virtual void SetDefaultFrom(UCVarValue value, ECVarType type) = 0;
	virtual UCVarValue FilterNewValue(UCVarValue value, ECVarType type);
	// Converts and stores the value: no callback, no flags, no archive text.
	virtual void SetValueFrom(UCVarValue value, ECVarType type) = 0;
	virtual void InstantiateHandler();
	virtual void MarkHandler();

	// The setter for everyone: honours no-set locking, latching and server forwarding.
	void SetValue(UCVarValue value, ECVarType type);
	void SetValue(const char *text)
	{
		UCVarValue v;
		v.String = text;
		SetValue(v, CVAR_String);
	}
	// Stores without latch or network checks, runs the callback, records the archive text.
	void ForceSet(UCVarValue value, ECVarType type, bool noUserInfoBroadcast = false);
	// The console's path ("set", or a command word naming a CVar): cheat check, unsafe-set rule,
	// SetValue, then the write-protected / next-game notice.
	void SetFromConsole(const char *text);
	void ResetToDefault();

	const char *GetName() const { return Name.GetText(); }
	const char *GetDescription() const { return Description.GetText(); }
	uint32_t GetFlags() const { return Flags; }
	void SetFlags(uint32_t flags) { Flags = flags; }
	bool IsDefault() const { return (Flags & CVF_IsDefault) != 0; }
	// The last value set from a safe context, as the configuration file gets it; empty and
	// HasArchivedText false while there is none.
	const char *GetArchivedText() const { return ArchivedText.GetText(); }
	bool HasArchivedText() const { return ArchivedTextSet; }
	void SetCallback(FCVarCallback callback) { Callback = callback; }
	FCVarCallback GetCallback() const { return Callback; }
	void SetExtraData(void *data) { ExtraData = data; }
	void *GetExtraData() const { return ExtraData; }

	// Set by the user-info code on per-player copies (which have no name).
	int32_t PlayerNum = -1;
	FName NameId;

protected:
	FString Name;
	FString ArchivedText;
	FString Description;
	uint32_t Flags = 0;
	uint8_t InCallback = 0;
	FCVarCallback Callback = nullptr;
	void *ExtraData = nullptr;

	// Set by the base constructor when a same-named CVar was replaced; the typed constructor
	// takes its value over once the new object's type is in place, then deletes it.
	FBaseCVar *Replaced = nullptr;
	void TakeOverReplaced();

	bool ArchivedTextSet = false;

	friend void C_RunCVarCallbacks();
	friend void C_ApplyLatchedCVars();
	void RunCallback();
};

class FBoolCVar : public FBaseCVar
{
public:
	FBoolCVar(const char *name, bool def, uint32_t flags, FCVarCallback callback = nullptr,
	          const char *description = nullptr);

	ECVarType GetRealType() const override;
	UCVarValue GetValueAs(ECVarType type) const override;
	UCVarValue GetValueNative(ECVarType *type) const override;
	UCVarValue GetDefaultAs(ECVarType type) const override;
	UCVarValue GetDefaultNative(ECVarType *type) const override;
	void SetDefaultFrom(UCVarValue value, ECVarType type) override;
	void SetValueFrom(UCVarValue value, ECVarType type) override;

	bool GetValue() const { return Value != 0; }
	// Where the value is stored, for compiled script code that reads it in place.
	const void *GetValueAddress() const { return &Value; }
	bool GetDefault() const { return Default != 0; }
	operator bool() const { return Value != 0; }
	FBoolCVar &operator=(bool value);

protected:
	uint8_t Value = 0;
	uint8_t Default = 0;
};

class FIntCVar : public FBaseCVar
{
public:
	FIntCVar(const char *name, int def, uint32_t flags, FCVarCallback callback = nullptr,
	         const char *description = nullptr);

	ECVarType GetRealType() const override;
	UCVarValue GetValueAs(ECVarType type) const override;
	UCVarValue GetValueNative(ECVarType *type) const override;
	UCVarValue GetDefaultAs(ECVarType type) const override;
	UCVarValue GetDefaultNative(ECVarType *type) const override;
	void SetDefaultFrom(UCVarValue value, ECVarType type) override;
	void SetValueFrom(UCVarValue value, ECVarType type) override;

	int GetValue() const { return Value; }
	// Where the value is stored, for compiled script code that reads it in place.
	const void *GetValueAddress() const { return &Value; }
	int GetDefault() const { return Default; }
	operator int() const { return Value; }
	FIntCVar &operator=(int value);

protected:
	// For subclasses, which take a replaced CVar's value over themselves once their type is set.
	FIntCVar(const char *name, int def, uint32_t flags, FCVarCallback callback, const char *description,
	         bool subclass);

	int32_t Value = 0;
	int32_t Default = 0;
};

class FFloatCVar : public FBaseCVar
{
public:
	FFloatCVar(const char *name, uint32_t flags, FCVarCallback callback, const char *description, float def);

	ECVarType GetRealType() const override;
	const char *GetValueText(int precision) const override;
	UCVarValue GetValueAs(ECVarType type) const override;
	UCVarValue GetValueNative(ECVarType *type) const override;
	const char *GetDefaultText(int precision) const override;
	UCVarValue GetDefaultAs(ECVarType type) const override;
	UCVarValue GetDefaultNative(ECVarType *type) const override;
	void SetDefaultFrom(UCVarValue value, ECVarType type) override;
	void SetValueFrom(UCVarValue value, ECVarType type) override;

	float GetValue() const { return Value; }
	// Where the value is stored, for compiled script code that reads it in place.
	const void *GetValueAddress() const { return &Value; }
	float GetDefault() const { return Default; }
	operator float() const { return Value; }
	FFloatCVar &operator=(float value);

protected:
	float Value = 0;
	float Default = 0;
};

class FStringCVar : public FBaseCVar
{
public:
	FStringCVar(const char *name, const char *def, uint32_t flags, FCVarCallback callback = nullptr,
	            const char *description = nullptr);

	ECVarType GetRealType() const override;
	const char *GetValueText(int precision) const override;
	UCVarValue GetValueAs(ECVarType type) const override;
	UCVarValue GetValueNative(ECVarType *type) const override;
	const char *GetDefaultText(int precision) const override;
	UCVarValue GetDefaultAs(ECVarType type) const override;
	UCVarValue GetDefaultNative(ECVarType *type) const override;
	void SetDefaultFrom(UCVarValue value, ECVarType type) override;
	void SetValueFrom(UCVarValue value, ECVarType type) override;

	const FString &GetValue() const { return Value; }
	// Where the value is stored, for compiled script code that reads it in place.
	const void *GetValueAddress() const { return &Value; }
	const char *GetText() const { return Value.GetText(); }
	const FString &GetDefault() const { return Default; }
	operator const char *() const { return Value.GetText(); }
	FStringCVar &operator=(const char *value);

protected:
	FString Value;
	FString Default;
};

// Values are colours 0xRRGGBB; as text they read and write "rr gg bb".
class FColorCVar : public FIntCVar
{
public:
	FColorCVar(const char *name, int def, uint32_t flags, FCVarCallback callback = nullptr,
	           const char *description = nullptr);

	ECVarType GetRealType() const override;
	const char *GetValueText(int precision) const override;
	UCVarValue GetValueAs(ECVarType type) const override;
	const char *GetDefaultText(int precision) const override;
	UCVarValue GetDefaultAs(ECVarType type) const override;
	void SetDefaultFrom(UCVarValue value, ECVarType type) override;
	void SetValueFrom(UCVarValue value, ECVarType type) override;

	uint32_t GetColor() const { return uint32_t(Value); }
};

// One bit of an int CVar under a name of its own; stores nothing itself.
class FFlagCVar : public FBaseCVar
{
public:
	FFlagCVar(const char *name, FIntCVar &realvar, uint32_t bit, const char *description = nullptr);

	ECVarType GetRealType() const override;
	UCVarValue GetValueAs(ECVarType type) const override;
	UCVarValue GetValueNative(ECVarType *type) const override;
	UCVarValue GetDefaultAs(ECVarType type) const override;
	UCVarValue GetDefaultNative(ECVarType *type) const override;
	void SetDefaultFrom(UCVarValue value, ECVarType type) override;
	void SetValueFrom(UCVarValue value, ECVarType type) override;

	bool GetValue() const;
	operator bool() const { return GetValue(); }
	FFlagCVar &operator=(bool value);
	FIntCVar *GetIntVar() const { return IntVar; }
	uint32_t GetBit() const { return Bit; }
	int GetBitNumber() const { return BitNumber; }

protected:
	FIntCVar *IntVar;
	uint32_t Bit;
	int32_t BitNumber;
};

// A bit field of an int CVar, read and written shifted down to bit 0; stores nothing itself.
class FMaskCVar : public FBaseCVar
{
public:
	FMaskCVar(const char *name, FIntCVar &realvar, uint32_t mask, const char *description = nullptr);

	ECVarType GetRealType() const override;
	UCVarValue GetValueAs(ECVarType type) const override;
	UCVarValue GetValueNative(ECVarType *type) const override;
	UCVarValue GetDefaultAs(ECVarType type) const override;
	UCVarValue GetDefaultNative(ECVarType *type) const override;
	void SetDefaultFrom(UCVarValue value, ECVarType type) override;
	void SetValueFrom(UCVarValue value, ECVarType type) override;

	int GetValue() const;
	operator int() const { return GetValue(); }
	FMaskCVar &operator=(int value);
	FIntCVar *GetIntVar() const { return IntVar; }
	uint32_t GetMask() const { return Mask; }

protected:
	FIntCVar *IntVar;
	uint32_t Mask;
	int32_t Shift;
};

// Conversions between value types, one table for the whole engine. Requests for types other than
// bool, int, float and string give 0. Texts come from the shared conversion buffer.
bool CVar_ToBool(UCVarValue value, ECVarType type);
int CVar_ToInt(UCVarValue value, ECVarType type);
float CVar_ToFloat(UCVarValue value, ECVarType type);
const char *CVar_ToString(UCVarValue value, ECVarType type);
UCVarValue CVar_FromString(const char *text, ECVarType type);
// Colour from a colour name or a colour text ("#rgb", "#rrggbb", "rrggbb", "rr gg bb").
int CVar_ColorFromString(const char *text);

// Reaches the network, per-player user information and the game state; installed by the engine
// start. Any entry may be null, and so may the whole table: the step that needs it is skipped.
struct FCVarHooks
{
	// A user-info CVar changed: broadcast its new value.
	void (*UserInfoChanged)(FBaseCVar *var) = nullptr;
	// A server CVar is being set; true when the network takes the change over (or refused it).
	bool (*ServerInfoSet)(FBaseCVar *var, UCVarValue value, ECVarType type) = nullptr;
	// The same for one bit (0-31) of a server flag word; quiet suppresses a refusal message.
	bool (*ServerBitSet)(FIntCVar *var, int32_t bitnum, bool bitval, bool quiet) = nullptr;
	// A player's copy of a user-info CVar, or null.
	FBaseCVar *(*GetUserCVar)(int32_t player, const char *name) = nullptr;
	// True when a latched change must wait for the next game.
	bool (*LatchWait)(FBaseCVar *var, UCVarValue value, ECVarType type) = nullptr;
};
// The table must outlive every later CVar change; null uninstalls it.
void C_InstallCVarHooks(const FCVarHooks *hooks);
const FCVarHooks *C_GetCVarHooks();

// True when only the user may set the CVar: it carries CVF_UserOnly, or it is an engine string CVar
// whose name says it holds a file, a folder or a configuration to load (a mod's own CVars are not
// the engine's to load anything from). DEFCVARS, CVARINFO, script setters and console text from an
// unsafe source all ask this before they touch a CVar.
bool C_CVarIsUserOnly(const FBaseCVar *var);

// Registry.
FBaseCVar *FindConsoleVariable(const char *name);
FBaseCVar *FindConsoleVariableN(const char *name, size_t length);
// By a name already in the name table: the look-up of code that asks for the same CVar often.
FBaseCVar *FindConsoleVariable(FName name);
FBaseCVar *GetCVar(int playernum, const char *name);
FBaseCVar *C_SetCVarFromString(const char *name, const char *text);
// A run-time CVar of type 0-4 (default 0, false, 0.0 or ""); flags get CVF_Created. Null name
// makes an unregistered per-player copy. Other types give null.
FBaseCVar *C_CreateCVar(const char *name, ECVarType type, uint32_t flags);
// Every CVar having any bit of mask and not hidden, sorted by name.
TDynArray<FBaseCVar *> C_GatherCVars(uint32_t mask);
// Number of CVars in the registry.
int C_CountCVars();

// Start-up and lifetime.
void RegisterDeclaredCVars();
void C_DisableCVarCallbacks();
void C_RunCVarCallbacks();
bool C_CVarCallbacksEnabled();
void C_ForbidNoSetCVars();
// Lifts the no-set lock again (for a restart, and for tests).
void C_AllowNoSetCVars();
void C_DeleteCVars(uint32_t mask);
void C_DeleteAllCVars();
void C_ApplyLatchedCVars();
// Number of changes waiting in the latch queue.
int C_CountLatchedCVars();

// Configuration file: every CVar whose (flags AND 0x43507) equals filter, into the current section.
void C_ArchiveCVars(FConfigFile *config, uint32_t filter);
void C_ResetArchivedCVars();

// Info strings for network start and demos.
FString C_BuildCVarInfoString(uint32_t mask, bool compact);
void C_WriteCVarValue(uint8_t **stream, uint32_t mask, bool compact);
void C_ReadCVarInfo(uint8_t **stream);

// Server settings around demos and network games.
void C_BackupCVars();
void C_RestoreCVars();
void C_ForgetCVarBackup();

// The "cvarlist" family: mode 0 by name pattern, 1 plain "name : value", 2 search in
// names and descriptions.
void C_ListCVars(const char *filter, int mode);
void C_ListCVarsWithoutDescription();

// The console's changes beyond SetFromConsole: true when the cheat gate (the game session's
// CheckCheatmode; without a game no check) refuses a change of a CVF_Cheat CVar, having printed
// why; and the "toggle" command's whole action.
bool C_CVarCheatBlocked(FBaseCVar *var);
void C_ToggleCVar(FBaseCVar *var);

// Called by the display set-up once the video device exists.
void C_RefreshColorCVars();

// Static declaration records: one per declared CVar, found through the "vreg" section.
struct FCVarDecl
{
	void *Target;   // address of the F*CVar pointer variable that receives the object
	uint32_t Type;  // ECVarType
	uint32_t Flags; // flag bits; for flag and mask CVars the bit or the mask
	const char *Name;
	UCVarValue Default; // for flag and mask CVars: the address of the FIntCVar pointer variable
	const char *Description;
	FCVarCallback Callback;
};

#define TX_CVARDEF_Bool(d)                                                                                   \
	UCVarValue                                                                                               \
	{                                                                                                        \
		.Bool = uint8_t((d) ? 1 : 0)                                                                         \
	}
#define TX_CVARDEF_Int(d)                                                                                    \
	UCVarValue                                                                                               \
	{                                                                                                        \
		.Int = int32_t(d)                                                                                    \
	}
#define TX_CVARDEF_Float(d)                                                                                  \
	UCVarValue                                                                                               \
	{                                                                                                        \
		.Float = float(d)                                                                                    \
	}
#define TX_CVARDEF_String(d)                                                                                 \
	UCVarValue                                                                                               \
	{                                                                                                        \
		.String = (d)                                                                                        \
	}
#define TX_CVARDEF_Color(d)                                                                                  \
	UCVarValue                                                                                               \
	{                                                                                                        \
		.Int = int32_t(d)                                                                                    \
	}

// A declared CVar is a pointer variable named after the CVar (`FIntCVar *developer`), filled by
// RegisterDeclaredCVars before anything else runs. Use it as *name or name->...
#define CVAR(type, name, def, flags, descr)                                                                  \
	F##type##CVar *name;                                                                                     \
	static FCVarDecl cvardecl_##name = {&name, CVAR_##type, uint32_t(flags), #name, TX_CVARDEF_##type(def),  \
	                                    descr, nullptr};                                                     \
	TX_REGISTER_IN(vreg, &cvardecl_##name)

// A CVar with a change callback; the body follows the macro and sees the CVar as `self`:
//   CUSTOM_CVAR(Int, msg, 0, CVF_Archive, "...") { MessageLevel = self; }
#define CUSTOM_CVAR(type, name, def, flags, descr)                                                           \
	static void cvarfunc_##name(F##type##CVar &self);                                                        \
	static void cvarthunk_##name(FBaseCVar &var)                                                             \
	{                                                                                                        \
		cvarfunc_##name(static_cast<F##type##CVar &>(var));                                                  \
	}                                                                                                        \
	F##type##CVar *name;                                                                                     \
	static FCVarDecl cvardecl_##name = {                                                                     \
	    &name, CVAR_##type, uint32_t(flags), #name, TX_CVARDEF_##type(def), descr, cvarthunk_##name};        \
	TX_REGISTER_IN(vreg, &cvardecl_##name);                                                                  \
	static void cvarfunc_##name([[maybe_unused]] F##type##CVar &self)

// One bit / one bit field of a declared int CVar under a name of its own.
#define FLAG_CVAR(name, intvar, bit, descr)                                                                  \
	static_assert((bit) != 0 && ((bit) & ((bit)-1)) == 0, "a flag CVar names one bit");                      \
	static_assert(std::is_same_v<decltype(intvar), FIntCVar *>, "a flag CVar aliases an Int CVar");          \
	FFlagCVar *name;                                                                                         \
	static FCVarDecl cvardecl_##name = {                                                                     \
	    &name, CVAR_Flag, uint32_t(bit), #name, UCVarValue{.Pointer = &intvar}, descr, nullptr};             \
	TX_REGISTER_IN(vreg, &cvardecl_##name)

#define MASK_CVAR(name, intvar, mask, descr)                                                                 \
	static_assert((mask) != 0, "a mask CVar needs a mask");                                                  \
	static_assert(std::is_same_v<decltype(intvar), FIntCVar *>, "a mask CVar aliases an Int CVar");          \
	FMaskCVar *name;                                                                                         \
	static FCVarDecl cvardecl_##name = {                                                                     \
	    &name, CVAR_Mask, uint32_t(mask), #name, UCVarValue{.Pointer = &intvar}, descr, nullptr};            \
	TX_REGISTER_IN(vreg, &cvardecl_##name)

#define EXTERN_CVAR(type, name) extern F##type##CVar *name

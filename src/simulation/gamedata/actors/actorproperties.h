// The built-in actor properties: the registration records their handlers place in the "greg"
// section, the parameter slots a front end fills from a record's pattern, the per-class
// definition bag and the drop-item and player lists the handlers fill. DECORATE and the KScript
// default blocks find a record by name, read the values by its pattern and call its handler.
#pragma once

#include <cstdint>

#include "simulation/gamedata/actors/actorinfo.h"
#include "framework/utility/autosegs.h"
#include "framework/utility/fstring.h"
#include "framework/utility/name.h"
#include "framework/utility/sourcelocation.h"
#include "framework/utility/dynarray.h"

class AActor;
class PClassInfo;
struct FDefinitionBag;
class PropertyParams;
struct PNamespace;

// The signature every handler has: the class's defaults object, its descriptor, the front end's
// bag and the filled slots. A handler may throw CRecoverableError; the front end reports the text
// at the property and goes on with the next one.
using PropHandler = void (*)(AActor *defaults, PClassInfo *info, FDefinitionBag &bag, PropertyParams &params);

enum EPropertyCategory
{
	PROPCAT_Property = 0,
	PROPCAT_Info = 1, // DECORATE only; the KScript reader treats these records as not found
};

struct PropertyRecord
{
	const char *name;    // "health"-style for Actor, else prefix "." name ("player.face")
	const char *params;  // the parameter pattern
	const char *clsname; // the definition's class must be this class or derive from it
	PropHandler Handler;
	int category;
};

// One 8-byte parameter slot.
union FPropParam
{
	intptr_t i;
	double d;
	const char *s;
	void *exp; // a DECORATE damage expression (pattern letter X)
};
static_assert(sizeof(FPropParam) == 8);

// The slots handed to a handler: slot 0 is the number of value slots filled, the values follow in
// pattern order. The front ends push; handlers read with the accessors (1-based like the slots).
class PropertyParams
{
public:
	PropertyParams() { Reset(); }
	void Reset()
	{
		Slots.Clear();
		Slots.Push(FPropParam{0});
	}
	void PushInt(intptr_t v) { Push(FPropParam{.i = v}); }
	void PushFloat(double v) { Push(FPropParam{.d = v}); }
	void PushString(const char *v) { Push(FPropParam{.s = v}); }
	void PushPointer(void *v) { Push(FPropParam{.exp = v}); }
	void PushEmpty() { Push(FPropParam{.i = 0}); }

	int Count() const { return int(Slots[0].i); }
	int Int(int slot) const { return int(Slots[slot].i); }
	double Float(int slot) const { return Slots[slot].d; }
	// Null for an empty slot (an optional leading string that was not given).
	const char *String(int slot) const { return Slots[slot].s; }
	void *Pointer(int slot) const { return Slots[slot].exp; }

private:
	void Push(FPropParam p)
	{
		Slots.Push(p);
		Slots[0].i++;
	}
	TDynArray<FPropParam> Slots;
};

// Defines a handler and its registration record: the handler's body follows the macro.
#define TX_PROPERTY_HANDLER(func, name, pattern, owner, category)                                            \
	static void func(AActor *, PClassInfo *, FDefinitionBag &, PropertyParams &);                            \
	static PropertyRecord func##_Record = {name, pattern, owner, func, category};                            \
	TX_REGISTER_IN(greg, &func##_Record);                                                                    \
	static void func([[maybe_unused]] AActor *defaults, [[maybe_unused]] PClassInfo *info,                   \
	                 [[maybe_unused]] FDefinitionBag &bag, [[maybe_unused]] PropertyParams &params)
#define TX_ACTOR_PROPERTY(func, name, pattern, owner)                                                        \
	TX_PROPERTY_HANDLER(func, name, pattern, owner, PROPCAT_Property)
#define TX_ACTOR_INFO_PROPERTY(func, name, pattern)                                                          \
	TX_PROPERTY_HANDLER(func, name, pattern, "Actor", PROPCAT_Info)

// The per-class context of the front ends while a class's defaults are read.
struct FDefinitionBag
{
	PNamespace *Namespace = nullptr; // the symbols DECORATE expressions of the definition see
	PClassInfo *Info = nullptr;
	bool DropItemSet = false;  // the first drop item of this definition started a new list
	bool StateSet = false;     // states were defined
	bool fromDecorate = false; // a DECORATE definition (clear for KScript)
	int CurrentState = 0;
	int Lumpnum = -1;
	FDropItem *DropItemList = nullptr; // newest first
	FStateDefinitions statedef;
	FSourceLocation ScriptPosition; // where messages of the handlers point
};

// A player class's colour set (the "player.colorset" properties).
struct FPlayerColorSet
{
	struct ExtraRange
	{
		uint8_t RangeStart, RangeEnd;
		uint8_t FirstColor, LastColor;
	};
	FName Name;
	int Lump = -1; // a translation lump, -1 none
	uint8_t FirstColor = 0, LastColor = 0;
	uint8_t RepresentativeColor = 0;
	uint8_t NumExtraRanges = 0;
	ExtraRange Extra[6] = {};
};

struct PlayerColorSetEntry
{
	PClassInfo *Class;
	int SetNumber;
	FPlayerColorSet Set; // an all-zero set (name none) removes the number from the class
};

struct PainFlashEntry
{
	uint32_t Color; // alpha in the top byte
	FName Type;
	PClassInfo *Class;
};

// Filled by the player properties, consumed when the player classes are set up.
extern TDynArray<PlayerColorSetEntry> ColorSets;
extern TDynArray<PainFlashEntry> PainFlashes;

// ---- the record table ----

// Gathers the records of the registration section once (a restart keeps the array), sorts them
// by name ignoring case and checks that every pattern is well formed and every name unique; a bad
// record is a fatal error naming it. Returns the number of records.
int InitActorProperties();
// The record of that name (case-insensitive), or null. Gathers the table first when needed.
PropertyRecord *FindProperty(const char *name);
// The sorted records.
const TDynArray<PropertyRecord *> &ActorPropertyRecords();
// The problem of a pattern ("" when it is well formed).
FString CheckPropertyPattern(const char *pattern);

// ---- applying a property to a class ----

// One parsed value of a property statement: a number or a text.
struct FPropertyValue
{
	enum EKind
	{
		Number,
		Text,
	};
	EKind Kind = Number;
	double Float = 0; // the value; integer letters truncate it
	FString String;

	static FPropertyValue Of(double v) { return {Number, v, FString()}; }
	static FPropertyValue Of(const char *s) { return {Text, 0, FString(s)}; }
};

enum class EPropertyResult
{
	Applied,
	Unknown,    // no built-in record (the caller may go on to script properties)
	WrongClass, // the class does not derive from the record's class
	Error,      // the values did not fit the pattern, or the handler threw
};

struct FPropertyOutcome
{
	EPropertyResult Result;
	FString Message; // the message text for every result but Applied
};

// The one entry point of the KScript default blocks: finds the record (a category-1 record only
// for a DECORATE bag), checks the class, reads the values by the record's pattern into the shared
// parameter slots the way KScript gives them, and calls the handler. Messages of the handlers'
// warnings go through the bag's script position.
FPropertyOutcome ApplyActorProperty(const char *name, AActor *defaults, PClassInfo *info, FDefinitionBag &bag,
                                    const TDynArray<FPropertyValue> &values);

// The two halves of ApplyActorProperty for a front end that finds the record itself: whether the
// class derives from the record's class, and the pattern walk over the values that ends in the
// handler's call (results Applied or Error).
bool PropertyFitsClass(const PropertyRecord *rec, const PClassInfo *info);
FPropertyOutcome DispatchPropertyValues(const PropertyRecord *rec, AActor *defaults, PClassInfo *info,
                                        FDefinitionBag &bag, const TDynArray<FPropertyValue> &values);
// Calls the record's handler on filled slots: Applied, or Error with the text of the recoverable
// error the handler raised. Both front ends end a property here.
FPropertyOutcome CallPropertyHandler(const PropertyRecord *rec, AActor *defaults, PClassInfo *info,
                                     FDefinitionBag &bag, PropertyParams &params);

// ---- helpers the handlers and the front ends share ----

// None for no text, empty text or "none"; else the class of that name, made as a placeholder under
// `base` when unknown (marked optional when asked). Throws "%s does not inherit from %s\n" for a
// class outside `base`.
PClassInfo *FindClassTentative(const char *name, PClassInfo *base, bool optional = false);
// Index of the first case-insensitively equal string of a null-terminated list, or -1.
int FindStringInList(const char *text, const char *const *list);

// The typed CVar classes and the one conversion table between value types that they all share.
// The base class, the registry and the setting rules (latch, server, callbacks) are cvars.cpp;
// colour names come through the texture service (services/textureservice.h).
#include "framework/console/cvars.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "framework/utility/services/textureservice.h"

// Every formatted conversion lands here; a returned text is valid until the next one.
static char CVarTextBuffer[40];

static const char TrueText[] = "true";
static const char FalseText[] = "false";

// The text's number as strtoll with base 0 reads it, cut to 32 bits.
static int32_t TextNumber(const char *text)
{
	// Base 0 takes the radix from the prefix: "0x10" gives 16, "010" gives 8, and "12abc" stops at
	// 12. Text without a leading number gives 0. The unsigned casts keep the low 32 bits, so
	// "4294967295" becomes -1.
	return int32_t(uint32_t(uint64_t(strtoll(text, nullptr, 0))));
}

// Float to int, truncating toward zero; out-of-range values saturate instead of being undefined.
static int32_t FloatToInt(float f)
{
	// NaN compares false with everything, so it would slip past both range checks below and reach
	// the undefined cast.
	if (std::isnan(f)) return 0;
	// The limit is written as 2^31 because a float holds it exactly; INT32_MAX would round up to
	// it. The largest float below it, 2147483520, still casts normally.
	if (f >= 2147483648.0f) return INT32_MAX;
	if (f <= -2147483648.0f) return INT32_MIN;
	return int32_t(f);
}

static const char *SafeText(const char *text)
{
	return text != nullptr ? text : "";
}

bool CVar_ToBool(UCVarValue value, ECVarType type)
{
	switch (type)
	{
	case CVAR_Bool:
		return value.Bool != 0;
	case CVAR_Int:
	case CVAR_Color:
		return value.Int != 0;
	case CVAR_Float:
		return value.Float != 0.0f;
	case CVAR_String:
	{
		const char *text = SafeText(value.String);
		if (strcasecmp(text, "true") == 0) return true;
		if (strcasecmp(text, "false") == 0) return false;
		// Any other text counts by its number, so "2" is true while "yes" and the empty text are
		// false.
		return TextNumber(text) != 0;
	}
	// Flag and mask CVars hand their values over as CVAR_Bool and CVAR_Int, so their own type
	// codes need no case in this table.
	default:
		return false;
	}
}

int CVar_ToInt(UCVarValue value, ECVarType type)
{
	switch (type)
	{
	case CVAR_Bool:
		// The stored byte is passed on unnormalised: a Bool of 2 reads as 2.
		return value.Bool;
	case CVAR_Int:
	case CVAR_Color:
		return value.Int;
	case CVAR_Float:
		return FloatToInt(value.Float);
	case CVAR_String:
	{
		const char *text = SafeText(value.String);
		if (strcasecmp(text, "true") == 0) return 1;
		if (strcasecmp(text, "false") == 0) return 0;
		return TextNumber(text);
	}
	default:
		return 0;
	}
}

float CVar_ToFloat(UCVarValue value, ECVarType type)
{
	switch (type)
	{
	case CVAR_Bool:
		return float(value.Bool);
	case CVAR_Int:
	case CVAR_Color:
		// A float has 24 bits of precision, so large integers round: 16777217 becomes 16777216.
		return float(value.Int);
	case CVAR_Float:
		return value.Float;
	case CVAR_String:
		return float(strtod(SafeText(value.String), nullptr));
	default:
		return 0;
	}
}

const char *CVar_ToString(UCVarValue value, ECVarType type)
{
	switch (type)
	{
	case CVAR_Bool:
		// The words are static, so a bool conversion leaves the shared buffer, and any text still
		// held in it, untouched.
		return value.Bool ? TrueText : FalseText;
	case CVAR_Int:
	case CVAR_Color:
		// A colour is printed here as one decimal number; FColorCVar catches string requests
		// itself to get the hex form.
		snprintf(CVarTextBuffer, sizeof(CVarTextBuffer), "%i", value.Int);
		return CVarTextBuffer;
	case CVAR_Float:
		// "%g" keeps six significant digits, so 0.1f reads "0.1" and 1234567 reads "1.23457e+06".
		snprintf(CVarTextBuffer, sizeof(CVarTextBuffer), "%g", double(value.Float));
		return CVarTextBuffer;
	case CVAR_String:
		// The caller's own pointer comes back, not a copy, so the result lives only as long as the
		// text passed in.
		return SafeText(value.String);
	default:
		return "";
	}
}

// Parses through the same converters as stored strings, so both agree on a text's meaning. A
// string result borrows `text`, null included, and types without a case, CVAR_Color among them,
// come back as a cleared union.
UCVarValue CVar_FromString(const char *text, ECVarType type)
{
	UCVarValue in, out;
	in.String = text;
	out.Pointer = nullptr;
	switch (type)
	{
	case CVAR_Bool:
		out.Bool = CVar_ToBool(in, CVAR_String);
		break;
	case CVAR_Int:
		out.Int = CVar_ToInt(in, CVAR_String);
		break;
	case CVAR_Float:
		out.Float = CVar_ToFloat(in, CVAR_String);
		break;
	case CVAR_String:
		out.String = text;
		break;
	default:
		break;
	}
	return out;
}

// The value of `value` (of type `from`) as type `to`, for the GetValueAs family.
static UCVarValue Convert(UCVarValue value, ECVarType from, ECVarType to)
{
	UCVarValue out;
	out.Pointer = nullptr;
	switch (to)
	{
	case CVAR_Bool:
		// Bool to bool copies the byte as it is; from other types the result is 0 or 1.
		out.Bool = from == CVAR_Bool ? value.Bool : uint8_t(CVar_ToBool(value, from));
		break;
	case CVAR_Int:
		out.Int = CVar_ToInt(value, from);
		break;
	case CVAR_Float:
		out.Float = CVar_ToFloat(value, from);
		break;
	case CVAR_String:
		out.String = CVar_ToString(value, from);
		break;
	default:
		break;
	}
	return out;
}

// Union values with the bytes the member does not use cleared, so that a wider read of
// them finds zeros rather than stack leftovers.
static UCVarValue BoolValue(uint8_t b)
{
	UCVarValue v;
	v.Pointer = nullptr;
	v.Bool = b;
	return v;
}

static UCVarValue IntValue(int32_t i)
{
	UCVarValue v;
	v.Pointer = nullptr;
	v.Int = i;
	return v;
}

static UCVarValue FloatValue(float f)
{
	UCVarValue v;
	v.Pointer = nullptr;
	v.Float = f;
	return v;
}

// No clearing is needed here, since the pointer member itself is what the other helpers use to
// clear the union.
static UCVarValue StringValue(const char *text)
{
	UCVarValue v;
	v.String = text;
	return v;
}

// The native forms answer the value as it is stored, with its type.
static UCVarValue Native(UCVarValue value, ECVarType kind, ECVarType *type)
{
	*type = kind;
	return value;
}

// A CVar still at its default follows a new default, and stays marked as being at it.
static void FollowDefault(FBaseCVar &var, UCVarValue value, ECVarType type)
{
	// Without this test a new default would overwrite a value that had been set deliberately.
	if (var.GetFlags() & CVF_IsDefault)
	{
		// SetValue applies the usual rules and callback, and ForceSet at its end clears
		// CVF_IsDefault, which is why the next line puts the mark back. With value and default at
		// 5, a new default of 8 moves both to 8, still marked as default.
		var.SetValue(value, type);
		var.SetFlags(var.GetFlags() | CVF_IsDefault);
	}
}

// ---- colours ----

int CVar_ColorFromString(const char *text)
{
	return V_ColorFromString(SafeText(text));
}

static const char *ColorText(int color)
{
	// Takes the colour as 0xRRGGBB: 0xff8000 gives "ff 80 00". Bits above the low 24 are dropped.
	snprintf(CVarTextBuffer, sizeof(CVarTextBuffer), "%02x %02x %02x", (color >> 16) & 255,
	         (color >> 8) & 255, color & 255);
	return CVarTextBuffer;
}

// ---- bool ----

FBoolCVar::FBoolCVar(const char *name, bool def, uint32_t flags, FCVarCallback callback,
                     const char *description)
    : FBaseCVar(name, flags, callback, description)
{
	Default = def;
	// The base constructor sets CVF_IsDefault only if no CVar of this name was registered before.
	// Otherwise Value stays unset here until TakeOverReplaced copies the old value in.
	if (Flags & CVF_IsDefault) Value = def;
	// This has to run in the derived constructor: it calls GetRealType and SetValueFrom, which do
	// not reach the derived overrides while the base is being constructed. It also deletes or
	// retires the old object.
	TakeOverReplaced();
}

ECVarType FBoolCVar::GetRealType() const
{
	return CVAR_Bool;
}

UCVarValue FBoolCVar::GetValueAs(ECVarType type) const
{
	return Convert(BoolValue(Value), CVAR_Bool, type);
}

UCVarValue FBoolCVar::GetValueNative(ECVarType *type) const
{
	return Native(BoolValue(Value), CVAR_Bool, type);
}

UCVarValue FBoolCVar::GetDefaultAs(ECVarType type) const
{
	return Convert(BoolValue(Default), CVAR_Bool, type);
}

UCVarValue FBoolCVar::GetDefaultNative(ECVarType *type) const
{
	return Native(BoolValue(Default), CVAR_Bool, type);
}

void FBoolCVar::SetDefaultFrom(UCVarValue value, ECVarType type)
{
	// Default is stored before FollowDefault runs, so a callback triggered by the value change
	// already sees the new default.
	Default = type == CVAR_Bool ? value.Bool : uint8_t(CVar_ToBool(value, type));
	FollowDefault(*this, value, type);
}

void FBoolCVar::SetValueFrom(UCVarValue value, ECVarType type)
{
	Value = type == CVAR_Bool ? value.Bool : uint8_t(CVar_ToBool(value, type));
}

FBoolCVar &FBoolCVar::operator=(bool value)
{
	// Assignment goes through SetValue, so the no-set lock, the latch queue and the server hook
	// apply; Value may be unchanged when this returns.
	SetValue(BoolValue(value), CVAR_Bool);
	return *this;
}

// ---- int ----

FIntCVar::FIntCVar(const char *name, int def, uint32_t flags, FCVarCallback callback, const char *description)
    : FBaseCVar(name, flags, callback, description)
{
	Default = def;
	if (Flags & CVF_IsDefault) Value = def;
	TakeOverReplaced();
}

// For FColorCVar; the unnamed bool only selects this overload, which leaves out TakeOverReplaced.
// Called from here, that step would still see an int CVar, read a carried-over colour text as a
// plain number and compare declaration records with CVAR_Int.
FIntCVar::FIntCVar(const char *name, int def, uint32_t flags, FCVarCallback callback, const char *description,
                   bool)
    : FBaseCVar(name, flags, callback, description)
{
	Default = def;
	if (Flags & CVF_IsDefault) Value = def;
}

ECVarType FIntCVar::GetRealType() const
{
	return CVAR_Int;
}

UCVarValue FIntCVar::GetValueAs(ECVarType type) const
{
	return Convert(IntValue(Value), CVAR_Int, type);
}

UCVarValue FIntCVar::GetValueNative(ECVarType *type) const
{
	return Native(IntValue(Value), CVAR_Int, type);
}

UCVarValue FIntCVar::GetDefaultAs(ECVarType type) const
{
	return Convert(IntValue(Default), CVAR_Int, type);
}

UCVarValue FIntCVar::GetDefaultNative(ECVarType *type) const
{
	return Native(IntValue(Default), CVAR_Int, type);
}

void FIntCVar::SetDefaultFrom(UCVarValue value, ECVarType type)
{
	// Text and float inputs are accepted too: "0x1F" stores 31 and 2.9 stores 2.
	Default = CVar_ToInt(value, type);
	FollowDefault(*this, value, type);
}

void FIntCVar::SetValueFrom(UCVarValue value, ECVarType type)
{
	Value = CVar_ToInt(value, type);
}

FIntCVar &FIntCVar::operator=(int value)
{
	SetValue(IntValue(value), CVAR_Int);
	return *this;
}

// ---- float ----

FFloatCVar::FFloatCVar(const char *name, uint32_t flags, FCVarCallback callback, const char *description,
                       float def)
    : FBaseCVar(name, flags, callback, description)
{
	Default = def;
	if (Flags & CVF_IsDefault) Value = def;
	TakeOverReplaced();
}

ECVarType FFloatCVar::GetRealType() const
{
	return CVAR_Float;
}

static const char *FloatText(float f, int precision)
{
	// A negative precision means the usual six digits. More digits expose the float's real value:
	// with 9, 0.1f prints as "0.100000001". Output longer than the buffer is cut by snprintf.
	snprintf(CVarTextBuffer, sizeof(CVarTextBuffer), "%.*g", precision < 0 ? 6 : precision, double(f));
	return CVarTextBuffer;
}

// The result sits in the shared buffer, so printing the value and the default in one call needs a
// copy of the first.
const char *FFloatCVar::GetValueText(int precision) const
{
	return FloatText(Value, precision);
}

const char *FFloatCVar::GetDefaultText(int precision) const
{
	return FloatText(Default, precision);
}

UCVarValue FFloatCVar::GetValueAs(ECVarType type) const
{
	return Convert(FloatValue(Value), CVAR_Float, type);
}

UCVarValue FFloatCVar::GetValueNative(ECVarType *type) const
{
	return Native(FloatValue(Value), CVAR_Float, type);
}

UCVarValue FFloatCVar::GetDefaultAs(ECVarType type) const
{
	return Convert(FloatValue(Default), CVAR_Float, type);
}

UCVarValue FFloatCVar::GetDefaultNative(ECVarType *type) const
{
	return Native(FloatValue(Default), CVAR_Float, type);
}

void FFloatCVar::SetDefaultFrom(UCVarValue value, ECVarType type)
{
	Default = CVar_ToFloat(value, type);
	FollowDefault(*this, value, type);
}

void FFloatCVar::SetValueFrom(UCVarValue value, ECVarType type)
{
	Value = CVar_ToFloat(value, type);
}

FFloatCVar &FFloatCVar::operator=(float value)
{
	SetValue(FloatValue(value), CVAR_Float);
	return *this;
}

// ---- string ----

FStringCVar::FStringCVar(const char *name, const char *def, uint32_t flags, FCVarCallback callback,
                         const char *description)
    : FBaseCVar(name, flags, callback, description)
{
	// A null default is stored as empty text, which is how "set" can create a variable without
	// giving one.
	Default = SafeText(def);
	if (Flags & CVF_IsDefault) Value = Default;
	TakeOverReplaced();
}

ECVarType FStringCVar::GetRealType() const
{
	return CVAR_String;
}

// Precision has no meaning for text. The pointer refers to the CVar's own string rather than the
// shared buffer, so later number formatting does not disturb it.
const char *FStringCVar::GetValueText(int) const
{
	return Value.GetText();
}

const char *FStringCVar::GetDefaultText(int) const
{
	return Default.GetText();
}

UCVarValue FStringCVar::GetValueAs(ECVarType type) const
{
	return Convert(StringValue(Value.GetText()), CVAR_String, type);
}

UCVarValue FStringCVar::GetValueNative(ECVarType *type) const
{
	return Native(StringValue(Value.GetText()), CVAR_String, type);
}

UCVarValue FStringCVar::GetDefaultAs(ECVarType type) const
{
	return Convert(StringValue(Default.GetText()), CVAR_String, type);
}

UCVarValue FStringCVar::GetDefaultNative(ECVarType *type) const
{
	return Native(StringValue(Default.GetText()), CVAR_String, type);
}

// The text a string CVar stores for a value of any type.
static const char *StringOf(UCVarValue value, ECVarType type)
{
	// Relies on the order of ECVarType: codes above CVAR_Color get this fixed text instead of a
	// conversion.
	if (type > CVAR_Color) return "<huh?>";
	return CVar_ToString(value, type);
}

void FStringCVar::SetDefaultFrom(UCVarValue value, ECVarType type)
{
	Default = StringOf(value, type);
	FollowDefault(*this, value, type);
}

void FStringCVar::SetValueFrom(UCVarValue value, ECVarType type)
{
	// FString copies before releasing, so a text from this CVar itself is safe here.
	Value = StringOf(value, type);
}

FStringCVar &FStringCVar::operator=(const char *value)
{
	SetValue(value);
	return *this;
}

// ---- colour ----

FColorCVar::FColorCVar(const char *name, int def, uint32_t flags, FCVarCallback callback,
                       const char *description)
    : FIntCVar(name, def, flags, callback, description, true)
{
	// The object is a colour CVar by now, so a replaced CVar's text is parsed as a colour and the
	// record check sees CVAR_Color.
	TakeOverReplaced();
}

ECVarType FColorCVar::GetRealType() const
{
	return CVAR_Color;
}

const char *FColorCVar::GetValueText(int) const
{
	return ColorText(Value);
}

const char *FColorCVar::GetDefaultText(int) const
{
	return ColorText(Default);
}

UCVarValue FColorCVar::GetValueAs(ECVarType type) const
{
	// Only strings differ from an int CVar: 0xff8000 must read "ff 80 00", where the shared table
	// would give "16744448".
	if (type == CVAR_String)
	{
		return StringValue(ColorText(Value));
	}
	return FIntCVar::GetValueAs(type);
}

UCVarValue FColorCVar::GetDefaultAs(ECVarType type) const
{
	if (type == CVAR_String)
	{
		return StringValue(ColorText(Default));
	}
	return FIntCVar::GetDefaultAs(type);
}

static int ColorOf(UCVarValue value, ECVarType type)
{
	// Text goes to the texture service, which also knows colour names. Other types are taken as an
	// already packed colour, which is how C_RefreshColorCVars can pass the stored number back in.
	if (type == CVAR_String) return CVar_ColorFromString(value.String);
	return CVar_ToInt(value, type);
}

void FColorCVar::SetDefaultFrom(UCVarValue value, ECVarType type)
{
	Default = ColorOf(value, type);
	FollowDefault(*this, value, type);
}

void FColorCVar::SetValueFrom(UCVarValue value, ECVarType type)
{
	Value = ColorOf(value, type);
}

// ---- flag ----

FFlagCVar::FFlagCVar(const char *name, FIntCVar &realvar, uint32_t bit, const char *description)
    : FBaseCVar(name, 0, nullptr, description), IntVar(&realvar), Bit(bit)
{
	int number = 0;
	// Counts the shifts that bring the bit down to 1: for 8 the steps are 4, 2, 1, giving number
	// 3. The loop uses up the parameter, while the member Bit keeps its copy.
	while (bit > 1)
	{
		bit >>= 1;
		number++;
	}
	BitNumber = number;
	// The value lives in the int CVar, so the base's mark says nothing about it; left set, it
	// would make ResetToDefault return early even when the bit differs from its default.
	Flags &= ~CVF_IsDefault;
	// A replaced CVar's value is written straight into the int's bit, so IntVar, Bit and BitNumber
	// must be set before this.
	TakeOverReplaced();
}

ECVarType FFlagCVar::GetRealType() const
{
	return CVAR_Flag;
}

bool FFlagCVar::GetValue() const
{
	// The unsigned cast keeps the test well defined for bit 31 as well.
	return (uint32_t(IntVar->GetValue()) & Bit) != 0;
}

UCVarValue FFlagCVar::GetValueAs(ECVarType type) const
{
	return Convert(BoolValue(GetValue()), CVAR_Bool, type);
}

UCVarValue FFlagCVar::GetValueNative(ECVarType *type) const
{
	// Reports CVAR_Bool, not the CVAR_Flag of GetRealType, so that the receiver can feed the pair
	// to the conversion table.
	return Native(BoolValue(GetValue()), CVAR_Bool, type);
}

UCVarValue FFlagCVar::GetDefaultAs(ECVarType type) const
{
	return Convert(BoolValue((uint32_t(IntVar->GetDefault()) & Bit) != 0), CVAR_Bool, type);
}

UCVarValue FFlagCVar::GetDefaultNative(ECVarType *type) const
{
	return Native(BoolValue((uint32_t(IntVar->GetDefault()) & Bit) != 0), CVAR_Bool, type);
}

void FFlagCVar::SetDefaultFrom(UCVarValue value, ECVarType type)
{
	uint32_t def = uint32_t(IntVar->GetDefault());
	// Only this bit of the int's default changes: from 5, setting bit 2 gives 7 and clearing bit 4
	// gives 1. The int then follows its new default if it was still at the old one.
	def = CVar_ToBool(value, type) ? def | Bit : def & ~Bit;
	IntVar->SetDefaultFrom(IntValue(int32_t(def)), CVAR_Int);
}

void FFlagCVar::SetValueFrom(UCVarValue value, ECVarType type)
{
	bool b = CVar_ToBool(value, type);
	const FCVarHooks *hooks = C_GetCVarHooks();
	if ((IntVar->GetFlags() & CVF_ServerInfo) && hooks != nullptr && hooks->ServerBitSet != nullptr)
	{
		// True means the hook has dealt with the change, so nothing is set locally; on false the
		// ordinary path below sets the int.
		if (hooks->ServerBitSet(IntVar, BitNumber, b, false)) return;
	}
	uint32_t current = uint32_t(IntVar->GetValue());
	// Setting the whole int through SetValue applies its own lock, latch and callback, and keeps
	// the neighbouring bits as they are.
	IntVar->SetValue(IntValue(int32_t(b ? current | Bit : current & ~Bit)), CVAR_Int);
}

FFlagCVar &FFlagCVar::operator=(bool value)
{
	SetValue(BoolValue(value), CVAR_Bool);
	return *this;
}

// ---- mask ----

FMaskCVar::FMaskCVar(const char *name, FIntCVar &realvar, uint32_t mask, const char *description)
    : FBaseCVar(name, 0, nullptr, description), IntVar(&realvar), Mask(mask)
{
	int shift = 0;
	// Finds the lowest set bit: mask 0x70 gives shift 4. The bound ends the search at 31 for a
	// zero mask and keeps the shift below the width of the type.
	while (shift < 31 && (mask & (1u << shift)) == 0)
		shift++;
	Shift = shift;
	Flags &= ~CVF_IsDefault;
	TakeOverReplaced();
}

ECVarType FMaskCVar::GetRealType() const
{
	return CVAR_Mask;
}

int FMaskCVar::GetValue() const
{
	// With mask 0x70 an int of 0x53 gives 0x50, shifted down to 5. Shifting unsigned keeps a field
	// that includes bit 31 from being sign-extended.
	return int((uint32_t(IntVar->GetValue()) & Mask) >> Shift);
}

UCVarValue FMaskCVar::GetValueAs(ECVarType type) const
{
	return Convert(IntValue(GetValue()), CVAR_Int, type);
}

UCVarValue FMaskCVar::GetValueNative(ECVarType *type) const
{
	return Native(IntValue(GetValue()), CVAR_Int, type);
}

UCVarValue FMaskCVar::GetDefaultAs(ECVarType type) const
{
	return Convert(IntValue(int((uint32_t(IntVar->GetDefault()) & Mask) >> Shift)), CVAR_Int, type);
}

UCVarValue FMaskCVar::GetDefaultNative(ECVarType *type) const
{
	return Native(IntValue(int((uint32_t(IntVar->GetDefault()) & Mask) >> Shift)), CVAR_Int, type);
}

void FMaskCVar::SetDefaultFrom(UCVarValue value, ECVarType type)
{
	// The mask cuts off what does not fit: with 0x70, a value of 9 becomes 0x90, then 0x10, and
	// reads back as 1; -1 fills the field and reads back as 7.
	uint32_t field = (uint32_t(CVar_ToInt(value, type)) << Shift) & Mask;
	// Bits outside the mask come from the int's present default, so other aliases of the same int
	// keep theirs.
	IntVar->SetDefaultFrom(IntValue(int32_t((uint32_t(IntVar->GetDefault()) & ~Mask) | field)), CVAR_Int);
}

void FMaskCVar::SetValueFrom(UCVarValue value, ECVarType type)
{
	uint32_t field = (uint32_t(CVar_ToInt(value, type)) << Shift) & Mask;
	const FCVarHooks *hooks = C_GetCVarHooks();
	if ((IntVar->GetFlags() & CVF_ServerInfo) && hooks != nullptr && hooks->ServerBitSet != nullptr)
	{
		// One question per bit of the field; each answer decides whether the next one is quiet.
		bool answer = false, asked = false, allTaken = true;
		for (int i = 0; i < 32; i++)
		{
			if ((Mask & (1u << i)) == 0) continue;
			// The last argument is false for the first bit and true afterwards, because a false
			// answer ends the loop. With mask 0x70 and value 5, bits 4, 5 and 6 are asked with
			// true, false and true.
			answer = hooks->ServerBitSet(IntVar, i, (field & (1u << i)) != 0, asked ? answer : false);
			asked = true;
			if (!answer)
			{
				// One refusal sends the whole field down the local path below, including bits the
				// hook has already accepted.
				allTaken = false;
				break;
			}
		}
		// A zero mask asks nothing and returns here as well; it has no bits to change.
		if (allTaken) return;
	}
	// The int is read again after the hook calls, so the bits outside the mask are its current
	// ones.
	IntVar->SetValue(IntValue(int32_t(field | (uint32_t(IntVar->GetValue()) & ~Mask))), CVAR_Int);
}

FMaskCVar &FMaskCVar::operator=(int value)
{
	SetValue(IntValue(value), CVAR_Int);
	return *this;
}

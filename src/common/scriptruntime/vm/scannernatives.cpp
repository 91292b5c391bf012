// The natives of the script class ScriptScanner: each forwards to the tokenizer embedded in the
// object (scanner.h), which also raises every parsing error with the script's name and line. The
// class and the six tokenizer fields that scripts read directly are registered here too.
#include "scannernatives.h"

#include "textlumps.h"
#include "vmformat.h"
#include "vmnatives.h"

// Two layers sit over one tokenizer, the wrapped member of the object: a static Scan function that
// takes self first and can be called directly by compiled code, and a VM wrapper that unpacks the
// argument slots and then calls that same Scan function, so both routes behave alike. ScriptError
// and ScriptMessage are variadic and exist as VM wrappers alone. Nothing is stored at file level:
// mode, position, symbols and current token live in the object, so a call acts on what earlier
// calls on it left behind. Saved positions and block ends are held by the caller and passed back
// in.
IMPLEMENT_CLASS(DScriptScanner, false, false)

DEFINE_NATIVE_FIELD_NAMED_X(AScriptScanner, DScriptScanner, wrapped.Number, Number);
// The third argument is the path inside the C++ object and the last one the name that scripts see.
// Renaming a tokenizer field therefore touches only the path; changing the last argument breaks
// scripts.
DEFINE_NATIVE_FIELD_NAMED_X(AScriptScanner, DScriptScanner, wrapped.Float, Float);
DEFINE_NATIVE_FIELD_NAMED_X(AScriptScanner, DScriptScanner, wrapped.Line, Line);
DEFINE_NATIVE_FIELD_NAMED_X(AScriptScanner, DScriptScanner, wrapped.End, End);
DEFINE_NATIVE_FIELD_NAMED_X(AScriptScanner, DScriptScanner, wrapped.ParseError, ParseError);
DEFINE_NATIVE_FIELD_NAMED_X(AScriptScanner, DScriptScanner, wrapped.Crossed, Crossed);

// ---- direct-call forms (self first) ----

static void ScanOpenLumpNum(DScriptScanner *self, int lump)
{
	// A free function that takes the tokenizer does the opening here, where OpenString is a method
	// of it. The lump number is handed on as it came, with no range check at this level.
	OpenScannerLumpNum(self->wrapped, lump);
}

// A copy of its own: whatever the script does to its string afterwards, the scanner reads what
// it was given.
static void ScanOpenString(DScriptScanner *self, const FString &name, const FString &text)
{
	// The copy is made from pointer and length, so text holding NUL bytes is taken whole; from the
	// pointer alone it would end at the first one. The name does travel as a plain C string and
	// ends there.
	self->wrapped.OpenString(name.GetText(), FString(text.GetText(), text.Length()));
}

static void ScanClose(DScriptScanner *self)
{
	self->wrapped.Close();
}
static void ScanSetCMode(DScriptScanner *self, bool on)
{
	self->wrapped.SetCMode(on);
}
static void ScanSetEscape(DScriptScanner *self, bool on)
{
	self->wrapped.SetEscape(on);
}
static void ScanSetNoOctals(DScriptScanner *self, bool on)
{
	self->wrapped.SetNoOctals(on);
}
static void ScanSetNoFatalErrors(DScriptScanner *self, bool on)
{
	self->wrapped.SetNoFatalErrors(on);
}
static void ScanSetPrependMessage(DScriptScanner *self, const FString &text)
{
	self->wrapped.SetPrependMessage(text);
}
// Writes through pos without testing it. The VM wrapper turns null away beforehand, while a direct
// caller has to bring a valid pointer itself.
static void ScanSavePos(DScriptScanner *self, FScannerPosition *pos)
{
	*pos = self->wrapped.SavePos();
}
static void ScanRestorePos(DScriptScanner *self, FScannerPosition *pos)
{
	// Save, read ahead, restore is how a script looks ahead by more than one token. Nothing here
	// ties the position to the text it was taken from, so both calls must be made on the same
	// scanner with the same text open.
	self->wrapped.RestorePos(*pos);
}
static void ScanUnGet(DScriptScanner *self)
{
	self->wrapped.UnGet();
}
static int ScanGetMessageLine(DScriptScanner *self)
{
	return self->wrapped.GetMessageLine();
}
// The token text is not among the registered fields, so this call is how scripts obtain it. It
// only copies the current text into the caller's string and does not read a new token.
static void ScanGetStringContents(DScriptScanner *self, FString *result)
{
	*result = self->wrapped.TokenText;
}
// The lower-case i is required: the wrapper macro forms this name by putting Scan directly before
// the script's method name, isText.
static int ScanisText(DScriptScanner *self)
{
	return self->wrapped.isText();
}
static void ScanAddSymbol(DScriptScanner *self, const FString &name, int value)
{
	self->wrapped.AddSymbol(name.GetText(), value);
}
// The parameter type decides what AddSymbol receives, which is why int, unsigned and double each
// have a function. 3000000000 passed through the int form would arrive as -1294967296; here it
// stays 3000000000.
static void ScanAddSymbolUnsigned(DScriptScanner *self, const FString &name, unsigned value)
{
	self->wrapped.AddSymbol(name.GetText(), value);
}
static void ScanAddSymbolFloat(DScriptScanner *self, const FString &name, double value)
{
	self->wrapped.AddSymbol(name.GetText(), value);
}
// The queries return int to direct callers, and their VM wrappers turn that into a script bool.
// The result only tells whether the read succeeded; the value itself is picked up from the
// registered fields or GetStringContents.
static int ScanGetString(DScriptScanner *self)
{
	return self->wrapped.GetString();
}
// Plain numbers only: symbols are never evaluated here.
static int ScanGetNumber(DScriptScanner *self)
{
	return self->wrapped.GetNumber(false);
}
// Here the script decides whether symbols are evaluated, whereas ScanGetNumber fixes that choice
// to false.
static int ScanGetFloat(DScriptScanner *self, bool evaluate)
{
	return self->wrapped.GetFloat(evaluate);
}
static int ScanCheckString(DScriptScanner *self, const FString &text)
{
	return self->wrapped.CheckString(text.GetText());
}
static int ScanCheckNumber(DScriptScanner *self, bool evaluate)
{
	return self->wrapped.CheckNumber(evaluate);
}
static int ScanCheckFloat(DScriptScanner *self, bool evaluate)
{
	return self->wrapped.CheckFloat(evaluate);
}
static int ScanCheckBoolToken(DScriptScanner *self)
{
	return self->wrapped.CheckBoolToken();
}
// Both flags are bools, so exchanging them still compiles. The order allowfloat, evaluate has to
// stay the same here, in ScanMustGetValue, in both wrappers and in the script declarations.
static int ScanCheckValue(DScriptScanner *self, bool allowfloat, bool evaluate)
{
	return self->wrapped.CheckValue(allowfloat, evaluate);
}
static void ScanMustGetString(DScriptScanner *self)
{
	self->wrapped.MustGetString();
}
// Counterpart of ScanCheckString for text that has to be there. The check form answers with a
// result, so the script can try an alternative; this one has no result, and a mismatch becomes a
// parsing error in the tokenizer.
static void ScanMustGetStringName(DScriptScanner *self, const FString &text)
{
	self->wrapped.MustGetStringName(text.GetText());
}
static void ScanMustGetNumber(DScriptScanner *self, bool evaluate)
{
	self->wrapped.MustGetNumber(evaluate);
}
static void ScanMustGetFloat(DScriptScanner *self, bool evaluate)
{
	self->wrapped.MustGetFloat(evaluate);
}
static void ScanMustGetValue(DScriptScanner *self, bool allowfloat, bool evaluate)
{
	self->wrapped.MustGetValue(allowfloat, evaluate);
}
static void ScanMustGetBoolToken(DScriptScanner *self)
{
	self->wrapped.MustGetBoolToken();
}
static void ScanSkipToEndOfBlock(DScriptScanner *self)
{
	self->wrapped.SkipToEndOfBlock();
}
// Goes in a pair with ScanFoundEndBrace: the tokenizer gets the pointer so that it can fill in
// where the block ends, and the script hands that value back with each end test. Nested blocks
// need one FScannerPosition per level, or the inner call replaces the outer end.
static void ScanStartBraces(DScriptScanner *self, FScannerPosition *blockend)
{
	self->wrapped.StartBraces(blockend);
}
static int ScanFoundEndBrace(DScriptScanner *self, FScannerPosition *blockend)
{
	// Passes the position itself, not the pointer, so blockend must be non-null and already filled
	// by ScanStartBraces.
	return self->wrapped.FoundEndBrace(*blockend);
}

// ---- VM wrappers ----

// A method with no arguments and no result.
#define SCANNER_VOID_NATIVE(name)                                                                            \
	DEFINE_NATIVE_FUNCTION_DIRECT(DScriptScanner, name, Scan##name)                                          \
	{                                                                                                        \
		NATIVE_PARAM_SELF_PROLOGUE(DScriptScanner);                                                          \
		Scan##name(self);                                                                                    \
		return 0;                                                                                            \
	}
// A method with one bool argument and no result.
#define SCANNER_BOOL_SETTER(name)                                                                            \
	DEFINE_NATIVE_FUNCTION_DIRECT(DScriptScanner, name, Scan##name)                                          \
	{                                                                                                        \
		NATIVE_PARAM_SELF_PROLOGUE(DScriptScanner);                                                          \
		NATIVE_PARAM_BOOL(on);                                                                               \
		Scan##name(self, on);                                                                                \
		return 0;                                                                                            \
	}
// A method with no arguments and a bool result.
#define SCANNER_BOOL_QUERY(name)                                                                             \
	DEFINE_NATIVE_FUNCTION_DIRECT(DScriptScanner, name, Scan##name)                                          \
	{                                                                                                        \
		NATIVE_PARAM_SELF_PROLOGUE(DScriptScanner);                                                          \
		NATIVE_RETURN_BOOL(Scan##name(self));                                                                \
	}
// A method taking the evaluate flag and returning a bool.
#define SCANNER_EVAL_QUERY(name)                                                                             \
	DEFINE_NATIVE_FUNCTION_DIRECT(DScriptScanner, name, Scan##name)                                          \
	{                                                                                                        \
		NATIVE_PARAM_SELF_PROLOGUE(DScriptScanner);                                                          \
		NATIVE_PARAM_BOOL(evaluate);                                                                         \
		NATIVE_RETURN_BOOL(Scan##name(self, evaluate));                                                      \
	}
// A method taking the evaluate flag, without a result.
#define SCANNER_EVAL_VOID(name)                                                                              \
	DEFINE_NATIVE_FUNCTION_DIRECT(DScriptScanner, name, Scan##name)                                          \
	{                                                                                                        \
		NATIVE_PARAM_SELF_PROLOGUE(DScriptScanner);                                                          \
		NATIVE_PARAM_BOOL(evaluate);                                                                         \
		Scan##name(self, evaluate);                                                                          \
		return 0;                                                                                            \
	}

// The parameter macros carry no slot number, so their order is the order of the script's
// arguments, with self first. Swapping two lines reads the wrong slots. The 0 returned at the end
// is the number of results written.
DEFINE_NATIVE_FUNCTION_DIRECT(DScriptScanner, OpenLumpNum, ScanOpenLumpNum)
{
	NATIVE_PARAM_SELF_PROLOGUE(DScriptScanner);
	NATIVE_PARAM_INT(lump);
	ScanOpenLumpNum(self, lump);
	return 0;
}

DEFINE_NATIVE_FUNCTION_DIRECT(DScriptScanner, OpenString, ScanOpenString)
{
	NATIVE_PARAM_SELF_PROLOGUE(DScriptScanner);
	NATIVE_PARAM_STRING(name);
	NATIVE_PARAM_STRING(text);
	ScanOpenString(self, name, text);
	return 0;
}

// The macros paste the name twice: Close registers the script method Close and calls ScanClose. A
// new line in this list needs a Scan function of exactly that name and with the matching
// parameters.
SCANNER_VOID_NATIVE(Close)
SCANNER_BOOL_SETTER(SetCMode)
SCANNER_BOOL_SETTER(SetEscape)
SCANNER_BOOL_SETTER(SetNoOctals)
SCANNER_BOOL_SETTER(SetNoFatalErrors)

DEFINE_NATIVE_FUNCTION_DIRECT(DScriptScanner, SetPrependMessage, ScanSetPrependMessage)
{
	NATIVE_PARAM_SELF_PROLOGUE(DScriptScanner);
	NATIVE_PARAM_STRING(text);
	ScanSetPrependMessage(self, text);
	return 0;
}

DEFINE_NATIVE_FUNCTION_DIRECT(DScriptScanner, SavePos, ScanSavePos)
{
	NATIVE_PARAM_SELF_PROLOGUE(DScriptScanner);
	// The null test has to happen before the call, since ScanSavePos writes through the pointer.
	// RestorePos, StartBraces and FoundEndBrace take their positions by the same macro.
	NATIVE_PARAM_POINTER_NOT_NULL(pos, FScannerPosition);
	ScanSavePos(self, pos);
	return 0;
}

DEFINE_NATIVE_FUNCTION_DIRECT(DScriptScanner, RestorePos, ScanRestorePos)
{
	NATIVE_PARAM_SELF_PROLOGUE(DScriptScanner);
	NATIVE_PARAM_POINTER_NOT_NULL(pos, FScannerPosition);
	ScanRestorePos(self, pos);
	return 0;
}

SCANNER_VOID_NATIVE(UnGet)

DEFINE_NATIVE_FUNCTION_DIRECT(DScriptScanner, GetMessageLine, ScanGetMessageLine)
{
	NATIVE_PARAM_SELF_PROLOGUE(DScriptScanner);
	NATIVE_RETURN_INT(ScanGetMessageLine(self));
}

DEFINE_NATIVE_FUNCTION_DIRECT(DScriptScanner, GetStringContents, ScanGetStringContents)
{
	NATIVE_PARAM_SELF_PROLOGUE(DScriptScanner);
	// Must be a constructed string, because ScanGetStringContents assigns to its target and does
	// not build one in raw memory.
	FString text;
	ScanGetStringContents(self, &text);
	NATIVE_RETURN_STRING(text);
}

SCANNER_BOOL_QUERY(isText)

DEFINE_NATIVE_FUNCTION_DIRECT(DScriptScanner, AddSymbol, ScanAddSymbol)
{
	NATIVE_PARAM_SELF_PROLOGUE(DScriptScanner);
	NATIVE_PARAM_STRING(name);
	NATIVE_PARAM_INT(value);
	ScanAddSymbol(self, name, value);
	return 0;
}

DEFINE_NATIVE_FUNCTION_DIRECT(DScriptScanner, AddSymbolUnsigned, ScanAddSymbolUnsigned)
{
	NATIVE_PARAM_SELF_PROLOGUE(DScriptScanner);
	NATIVE_PARAM_STRING(name);
	NATIVE_PARAM_UINT(value);
	ScanAddSymbolUnsigned(self, name, value);
	return 0;
}

DEFINE_NATIVE_FUNCTION_DIRECT(DScriptScanner, AddSymbolFloat, ScanAddSymbolFloat)
{
	NATIVE_PARAM_SELF_PROLOGUE(DScriptScanner);
	NATIVE_PARAM_STRING(name);
	NATIVE_PARAM_FLOAT(value);
	ScanAddSymbolFloat(self, name, value);
	return 0;
}

// GetNumber fits the form without arguments because its flag is fixed in ScanGetNumber; GetFloat
// needs the form that reads evaluate from the slots.
SCANNER_BOOL_QUERY(GetString)
SCANNER_BOOL_QUERY(GetNumber)
SCANNER_EVAL_QUERY(GetFloat)

DEFINE_NATIVE_FUNCTION_DIRECT(DScriptScanner, CheckString, ScanCheckString)
{
	NATIVE_PARAM_SELF_PROLOGUE(DScriptScanner);
	NATIVE_PARAM_STRING(text);
	NATIVE_RETURN_BOOL(ScanCheckString(self, text));
}

SCANNER_EVAL_QUERY(CheckNumber)
SCANNER_EVAL_QUERY(CheckFloat)
SCANNER_BOOL_QUERY(CheckBoolToken)

DEFINE_NATIVE_FUNCTION_DIRECT(DScriptScanner, CheckValue, ScanCheckValue)
{
	NATIVE_PARAM_SELF_PROLOGUE(DScriptScanner);
	NATIVE_PARAM_BOOL(allowfloat);
	NATIVE_PARAM_BOOL(evaluate);
	NATIVE_RETURN_BOOL(ScanCheckValue(self, allowfloat, evaluate));
}

SCANNER_VOID_NATIVE(MustGetString)

DEFINE_NATIVE_FUNCTION_DIRECT(DScriptScanner, MustGetStringName, ScanMustGetStringName)
{
	NATIVE_PARAM_SELF_PROLOGUE(DScriptScanner);
	NATIVE_PARAM_STRING(text);
	ScanMustGetStringName(self, text);
	return 0;
}

SCANNER_EVAL_VOID(MustGetNumber)
SCANNER_EVAL_VOID(MustGetFloat)

DEFINE_NATIVE_FUNCTION_DIRECT(DScriptScanner, MustGetValue, ScanMustGetValue)
{
	NATIVE_PARAM_SELF_PROLOGUE(DScriptScanner);
	NATIVE_PARAM_BOOL(allowfloat);
	NATIVE_PARAM_BOOL(evaluate);
	ScanMustGetValue(self, allowfloat, evaluate);
	return 0;
}

SCANNER_VOID_NATIVE(MustGetBoolToken)
SCANNER_VOID_NATIVE(SkipToEndOfBlock)

DEFINE_NATIVE_FUNCTION_DIRECT(DScriptScanner, StartBraces, ScanStartBraces)
{
	NATIVE_PARAM_SELF_PROLOGUE(DScriptScanner);
	NATIVE_PARAM_POINTER_NOT_NULL(blockend, FScannerPosition);
	ScanStartBraces(self, blockend);
	return 0;
}

DEFINE_NATIVE_FUNCTION_DIRECT(DScriptScanner, FoundEndBrace, ScanFoundEndBrace)
{
	NATIVE_PARAM_SELF_PROLOGUE(DScriptScanner);
	NATIVE_PARAM_POINTER_NOT_NULL(blockend, FScannerPosition);
	NATIVE_RETURN_BOOL(ScanFoundEndBrace(self, blockend));
}

// The formatted text goes to the tokenizer as the argument of "%s", so a "%" that survived the
// script's own formatting is never read as a format a second time.
DEFINE_NATIVE_FUNCTION(DScriptScanner, ScriptError)
{
	NATIVE_PARAM_SELF_PROLOGUE(DScriptScanner);
	// Slot 0 holds self, so formatting starts at slot 1: the format string is there and its
	// arguments follow.
	const FString message = FormatString(param, numparam, 1);
	self->wrapped.ScriptError("%s", message.GetText());
	return 0;
}

// Has no direct-call form, like ScriptError: a variadic call has no fixed C++ parameter list, so
// the formatter works from the slots and their count.
DEFINE_NATIVE_FUNCTION(DScriptScanner, ScriptMessage)
{
	NATIVE_PARAM_SELF_PROLOGUE(DScriptScanner);
	const FString message = FormatString(param, numparam, 1);
	self->wrapped.ScriptMessage("%s", message.GetText());
	return 0;
}

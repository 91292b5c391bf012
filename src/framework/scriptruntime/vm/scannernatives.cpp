// The natives of the script class ScriptScanner: each forwards to the tokenizer embedded in the
// object (scanner.h), which also raises every parsing error with the script's name and line. The
// class and the six tokenizer fields that scripts read directly are registered here too.
#include "framework/scriptruntime/vm/scannernatives.h"

#include "framework/filesystem/filesystem.h"
#include "framework/filesystem/textlumps.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/scriptruntime/vm/internal/vmformat.h"
#include "framework/scriptruntime/vm/nativebinder.h"

// Each native acts on the one tokenizer held by value inside the script object, so the open text,
// read position, modes, symbols and last token carry over from call to call. A script opens a lump
// or a string, sets the modes it wants and then pulls tokens; outcomes come back as return values
// or through the fields registered below. Get and Check calls report with a bool, while the
// MustGet calls return nothing and leave failure to the tokenizer's own errors. The registrations
// at the end tie each script name to its function.
IMPLEMENT_CLASS(DScriptScanner, false, false)

DEFINE_NATIVE_FIELD_NAMED_X(AScriptScanner, DScriptScanner, wrapped.Number, Number);
// The third argument is the member's path inside the object and the fourth the name scripts use,
// so a read goes straight to the tokenizer's storage with no native call in between.
DEFINE_NATIVE_FIELD_NAMED_X(AScriptScanner, DScriptScanner, wrapped.Float, Float);
DEFINE_NATIVE_FIELD_NAMED_X(AScriptScanner, DScriptScanner, wrapped.Line, Line);
DEFINE_NATIVE_FIELD_NAMED_X(AScriptScanner, DScriptScanner, wrapped.End, End);
DEFINE_NATIVE_FIELD_NAMED_X(AScriptScanner, DScriptScanner, wrapped.ParseError, ParseError);
DEFINE_NATIVE_FIELD_NAMED_X(AScriptScanner, DScriptScanner, wrapped.Crossed, Crossed);

// ---- direct-call forms (self first) ----

// The lump number is the script's: one the directory does not hold aborts the script, where the
// file system would throw an error no script caller can catch.
static void ScanOpenLumpNum(DScriptScanner *self, int lump)
{
	// The sign is tested first, so the cast only sees non-negative numbers. With 100 entries, lump
	// 99 passes and lump 100 aborts. The abort comes before the tokenizer is touched, so whatever
	// it had open is still there.
	if (lump < 0 || unsigned(lump) >= fileSystem.NumEntries)
		ThrowAbortException(X_ARRAY_OUT_OF_BOUNDS, "Lump %d does not exist", lump);
	OpenScannerLumpNum(self->wrapped, lump);
}

// A copy of its own: whatever the script does to its string afterwards, the scanner reads what
// it was given.
static void ScanOpenString(DScriptScanner *self, const FString &name, const FString &text)
{
	// Giving the length along with the pointer builds the copy from Length() bytes, so a NUL byte
	// inside the text does not cut it short. The name goes over as a plain C string.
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
// The position is copied into a struct that belongs to the script, so a script can hold several at
// once. TNotNull in the signature is what rules out a null reference; the body dereferences
// without a test of its own.
static void ScanSavePos(DScriptScanner *self, TNotNull<FScannerPosition, "pos"> pos)
{
	*pos = self->wrapped.SavePos();
}
// Expects a struct that an earlier SavePos on this scanner has filled in; it is only read here, so
// the same position can be restored more than once.
static void ScanRestorePos(DScriptScanner *self, TNotNull<FScannerPosition, "pos"> pos)
{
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
// Copies out the text of the current token without advancing the tokenizer, so a script may call
// it repeatedly after one GetString.
static void ScanGetStringContents(DScriptScanner *self, TNativeResult<FString> result)
{
	*result = self->wrapped.TokenText;
}
static bool ScanisText(DScriptScanner *self)
{
	return self->wrapped.isText();
}
// The three AddSymbol natives differ only in the type of value, and that type selects the
// tokenizer's AddSymbol overload. Changing a parameter type here therefore changes how the symbol
// is stored.
static void ScanAddSymbol(DScriptScanner *self, const FString &name, int value)
{
	self->wrapped.AddSymbol(name.GetText(), value);
}
static void ScanAddSymbolUnsigned(DScriptScanner *self, const FString &name, unsigned value)
{
	// Because value is still unsigned here, 4000000000 arrives as itself; through the signed form
	// the same bits would be -294967296.
	self->wrapped.AddSymbol(name.GetText(), value);
}
static void ScanAddSymbolFloat(DScriptScanner *self, const FString &name, double value)
{
	self->wrapped.AddSymbol(name.GetText(), value);
}
static bool ScanGetString(DScriptScanner *self)
{
	return self->wrapped.GetString();
}
// Plain numbers only: symbols are never evaluated here.
static bool ScanGetNumber(DScriptScanner *self)
{
	// The fixed false is the difference from GetFloat, CheckNumber and MustGetNumber, where the
	// script chooses evaluate itself.
	return self->wrapped.GetNumber(false);
}
// evaluate is passed on unchanged and decides whether symbols, such as those added with AddSymbol,
// may be used in place of a literal number.
static bool ScanGetFloat(DScriptScanner *self, bool evaluate)
{
	return self->wrapped.GetFloat(evaluate);
}
// The Check natives answer whether the next token fits, so a script can branch on the result and
// try something else; the MustGet natives are for input that has no alternative.
static bool ScanCheckString(DScriptScanner *self, const FString &text)
{
	return self->wrapped.CheckString(text.GetText());
}
static bool ScanCheckNumber(DScriptScanner *self, bool evaluate)
{
	return self->wrapped.CheckNumber(evaluate);
}
static bool ScanCheckFloat(DScriptScanner *self, bool evaluate)
{
	return self->wrapped.CheckFloat(evaluate);
}
static bool ScanCheckBoolToken(DScriptScanner *self)
{
	return self->wrapped.CheckBoolToken();
}
// Both flags are bools, so swapping them would compile without complaint: allowfloat comes first
// and evaluate second, here and in MustGetValue.
static bool ScanCheckValue(DScriptScanner *self, bool allowfloat, bool evaluate)
{
	return self->wrapped.CheckValue(allowfloat, evaluate);
}
// There is no result to test: when no token is left, the tokenizer raises the error itself. The
// same holds for the other MustGet natives.
static void ScanMustGetString(DScriptScanner *self)
{
	self->wrapped.MustGetString();
}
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
// Starts a braced block. The tokenizer gets the pointer rather than the value, so it can write the
// block's end position into the script's struct, which must then stay unchanged until the block
// has been read.
static void ScanStartBraces(DScriptScanner *self, TNotNull<FScannerPosition, "blockend"> blockend)
{
	self->wrapped.StartBraces(blockend);
}
// Meant as the condition of the loop that reads a block: it takes the struct StartBraces filled in
// and tells whether that end has been reached. Nested blocks each need a struct of their own.
static bool ScanFoundEndBrace(DScriptScanner *self, TNotNull<FScannerPosition, "blockend"> blockend)
{
	return self->wrapped.FoundEndBrace(*blockend);
}

// The formatted text goes to the tokenizer as the argument of "%s", so a "%" that survived the
// script's own formatting is never read as a format a second time.
static void ScanScriptError(DScriptScanner *self, FNativeVarArgs args)
{
	// Formatting is finished before the tokenizer is called, so a bad format fails here and no
	// half-built message is reported.
	const FString message = FormatString(args.Params, args.Count, args.First);
	// A script's "100%%" has become "100%" by now; used as the format itself, its lone "%" would
	// start a conversion with no argument behind it. The named local keeps the text alive for as
	// long as the tokenizer reads it.
	self->wrapped.ScriptError("%s", message.GetText());
}

// Takes the same route as ScanScriptError and differs only in the tokenizer function that receives
// the text.
static void ScanScriptMessage(DScriptScanner *self, FNativeVarArgs args)
{
	const FString message = FormatString(args.Params, args.Count, args.First);
	self->wrapped.ScriptMessage("%s", message.GetText());
}

// ---- registration ----

DEFINE_NATIVE_METHOD(DScriptScanner, OpenLumpNum, ScanOpenLumpNum);
// The second argument is the name scripts call and the third the function above. The C++ function
// can be renamed freely as long as this line follows; changing the second argument breaks the
// scripts that use it.
DEFINE_NATIVE_METHOD(DScriptScanner, OpenString, ScanOpenString);
DEFINE_NATIVE_METHOD(DScriptScanner, Close, ScanClose);
DEFINE_NATIVE_METHOD(DScriptScanner, SetCMode, ScanSetCMode);
DEFINE_NATIVE_METHOD(DScriptScanner, SetEscape, ScanSetEscape);
DEFINE_NATIVE_METHOD(DScriptScanner, SetNoOctals, ScanSetNoOctals);
DEFINE_NATIVE_METHOD(DScriptScanner, SetNoFatalErrors, ScanSetNoFatalErrors);
DEFINE_NATIVE_METHOD(DScriptScanner, SetPrependMessage, ScanSetPrependMessage);
DEFINE_NATIVE_METHOD(DScriptScanner, SavePos, ScanSavePos);
DEFINE_NATIVE_METHOD(DScriptScanner, RestorePos, ScanRestorePos);
DEFINE_NATIVE_METHOD(DScriptScanner, UnGet, ScanUnGet);
DEFINE_NATIVE_METHOD(DScriptScanner, GetMessageLine, ScanGetMessageLine);
DEFINE_NATIVE_METHOD(DScriptScanner, GetStringContents, ScanGetStringContents);
DEFINE_NATIVE_METHOD(DScriptScanner, isText, ScanisText);
DEFINE_NATIVE_METHOD(DScriptScanner, AddSymbol, ScanAddSymbol);
DEFINE_NATIVE_METHOD(DScriptScanner, AddSymbolUnsigned, ScanAddSymbolUnsigned);
DEFINE_NATIVE_METHOD(DScriptScanner, AddSymbolFloat, ScanAddSymbolFloat);
DEFINE_NATIVE_METHOD(DScriptScanner, GetString, ScanGetString);
DEFINE_NATIVE_METHOD(DScriptScanner, GetNumber, ScanGetNumber);
DEFINE_NATIVE_METHOD(DScriptScanner, GetFloat, ScanGetFloat);
DEFINE_NATIVE_METHOD(DScriptScanner, CheckString, ScanCheckString);
DEFINE_NATIVE_METHOD(DScriptScanner, CheckNumber, ScanCheckNumber);
DEFINE_NATIVE_METHOD(DScriptScanner, CheckFloat, ScanCheckFloat);
DEFINE_NATIVE_METHOD(DScriptScanner, CheckBoolToken, ScanCheckBoolToken);
DEFINE_NATIVE_METHOD(DScriptScanner, CheckValue, ScanCheckValue);
DEFINE_NATIVE_METHOD(DScriptScanner, MustGetString, ScanMustGetString);
DEFINE_NATIVE_METHOD(DScriptScanner, MustGetStringName, ScanMustGetStringName);
DEFINE_NATIVE_METHOD(DScriptScanner, MustGetNumber, ScanMustGetNumber);
DEFINE_NATIVE_METHOD(DScriptScanner, MustGetFloat, ScanMustGetFloat);
DEFINE_NATIVE_METHOD(DScriptScanner, MustGetValue, ScanMustGetValue);
DEFINE_NATIVE_METHOD(DScriptScanner, MustGetBoolToken, ScanMustGetBoolToken);
DEFINE_NATIVE_METHOD(DScriptScanner, SkipToEndOfBlock, ScanSkipToEndOfBlock);
DEFINE_NATIVE_METHOD(DScriptScanner, StartBraces, ScanStartBraces);
DEFINE_NATIVE_METHOD(DScriptScanner, FoundEndBrace, ScanFoundEndBrace);
// The two variadic natives get their arguments as the VM's parameter array with a count, not as a
// fixed C++ parameter list, and are registered for calls through the VM only.
DEFINE_NATIVE_METHOD_VM_ONLY(DScriptScanner, ScriptError, ScanScriptError);
DEFINE_NATIVE_METHOD_VM_ONLY(DScriptScanner, ScriptMessage, ScanScriptMessage);

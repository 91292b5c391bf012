// The natives of the script String type (FStringStruct), StringTable.Localize and the script
// abort DObject.ThrowAbortException. Each is declared once, by its direct-call function (String
// results through a trailing result pointer); the binder makes the VM wrapper.
// The formatting natives share FormatString (vmformat.cpp); FString does the text work.

#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/utility/paths.h"
#include "framework/utility/stringtable.h"
#include "framework/utility/dynarray.h"
#include "framework/utility/utf8.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/scriptruntime/vm/internal/vmformat.h"
#include "framework/scriptruntime/vm/nativebinder.h"

namespace
{
	// Indexes count bytes, not characters, and the length itself is outside: "abc" accepts 0 to 2,
	// and an empty string accepts nothing. The sign test comes before the cast, so a negative
	// index is never compared as a huge unsigned one.
	bool InRange(const FString &s, int index)
	{
		return index >= 0 && size_t(index) < s.Length();
	}
} // namespace

// ---- direct-call forms ----

static int String_ByteAt(FString *self, int index)
{
	// The cast to unsigned char gives 0 to 255, so byte 0xE9 reads as 233. An index out of range
	// gives 0, which a script cannot tell from a real NUL byte.
	return InRange(*self, index) ? int((unsigned char)(*self)[index]) : 0;
}

static int String_CharCodeAt(FString *self, int index)
{
	// Unlike ByteAt, the byte is read as signed: 0xE9 comes back as -23, while ASCII gives the
	// same number in both.
	return InRange(*self, index) ? int((signed char)(*self)[index]) : 0;
}

static void String_CharAt(FString *self, int index, TNativeResult<FString> result)
{
	// Yields one byte as a string, so a character of several UTF-8 bytes comes out in pieces. A
	// NUL byte gives the empty string, just as an index out of range does.
	if (InRange(*self, index) && (*self)[index] != 0)
		*result = FString((*self)[index]);
	else
		*result = FString();
}

static int String_CodePointCount(FString *self)
{
	// Counts characters where ByteAt and CharAt count bytes: a two-byte "é" is one code point but
	// has two valid indexes.
	return int(self->CodePointCount());
}

static int String_GetNextCodePoint(FString *self, int position, TNativeResult<int> next)
{
	// FString moves the position it is given, so a local copy is passed. The call must come before
	// the store to next, which hands the script the position to continue from while the code point
	// is the return value.
	int pos = position;
	int c = self->GetNextCodePoint(pos);
	*next = pos;
	return c;
}

static int String_CharUpper(int codepoint)
{
	// The range test keeps the table index within 0 to 65535. Anything else, negative numbers
	// included, is returned as it came: 128512 stays 128512.
	return codepoint >= 0 && codepoint < 65536 ? UpperCaseMap[codepoint] : codepoint;
}

static int String_CharLower(int codepoint)
{
	return codepoint >= 0 && codepoint < 65536 ? LowerCaseMap[codepoint] : codepoint;
}

// ToUpper and ToLower change the script's string in place; MakeUpper and MakeLower hand the
// converted text back as a result.
static void String_ToUpper(FString *self)
{
	self->ToUpper();
}

static void String_ToLower(FString *self)
{
	self->ToLower();
}

static void String_MakeUpper(FString *self, TNativeResult<FString> result)
{
	*result = self->MakeUpper();
}

static void String_MakeLower(FString *self, TNativeResult<FString> result)
{
	*result = self->MakeLower();
}

// The length is unsigned, so a script's -1 arrives as 4294967295, a very long length and not a
// negative one. Mid, Truncate and Remove take their numbers the same way.
static void String_Left(FString *self, unsigned length, TNativeResult<FString> result)
{
	*result = self->Left(length);
}

static void String_Mid(FString *self, unsigned position, unsigned length, TNativeResult<FString> result)
{
	*result = self->Mid(position, length);
}

static void String_Truncate(FString *self, unsigned length)
{
	self->Truncate(length);
}

static void String_Remove(FString *self, unsigned index, unsigned count)
{
	self->Remove(index, count);
}

static void String_DeleteLastCharacter(FString *self)
{
	// Removes a whole code point, so a multi-byte character is not left cut in the middle, as
	// dropping one byte would do.
	self->RemoveLastCodePoint();
}

static void String_AppendCharacter(FString *self, int codepoint)
{
	// 0 would append a NUL byte: scripts mean "no character" by it.
	if (codepoint > 0) self->AppendCodePoint(codepoint);
}

static int String_IndexOf(FString *self, const FString &substring, int start)
{
	// The position is a byte index narrowed to int; a result of -1 survives the cast as -1.
	return int(self->IndexOf(substring, start));
}

static int String_LastIndexOf(FString *self, const FString &substring, int end)
{
	// A negative end means the whole string: the limit is compared unsigned.
	return int(self->LastIndexOf(substring, long(unsigned(end))));
}

static int String_RightIndexOf(FString *self, const FString &substring, int end)
{
	// end keeps its sign here, whereas LastIndexOf turns it unsigned first, so a negative end does
	// not take the same path in the two functions.
	return int(self->RightIndexOf(substring, end));
}

static void String_Replace(FString *self, const FString &pattern, const FString &replacement)
{
	self->Substitute(pattern, replacement);
}

static void String_StripLeft(FString *self, const FString &characters)
{
	// An empty set would leave nothing to strip, so it selects the overload without arguments,
	// which uses FString's default characters. The other two strip natives follow the same rule.
	if (characters.IsEmpty())
		self->StripLeft();
	else
		self->StripLeft(characters);
}

static void String_StripRight(FString *self, const FString &characters)
{
	if (characters.IsEmpty())
		self->StripRight();
	else
		self->StripRight(characters);
}

static void String_StripLeftRight(FString *self, const FString &characters)
{
	if (characters.IsEmpty())
		self->StripLeftRight();
	else
		self->StripLeftRight(characters);
}

// Returns what UnescapeString makes of the text and only reads self. The length goes along with
// the pointer, so the text need not end at its first NUL byte.
static void String_Filter(FString *self, TNativeResult<FString> result)
{
	*result = UnescapeString(self->GetText(), self->Length());
}

// The pieces go into an array the script supplies, not into a result; mode is handed to
// FString::Split unchanged.
static void String_Split(FString *self, TDynArray<FString> *tokens, const FString &delimiter, int mode)
{
	// An empty delimiter gives the whole text as one piece (FString::Split), so the loop ends.
	self->Split(*tokens, delimiter, mode);
}

static int String_ToInt(FString *self, int base)
{
	// Parses in 64 bits and keeps the low 32, so "4294967295" gives -1 and "2147483648" gives
	// -2147483648 rather than stopping at the largest int. Text after the digits is ignored
	// ("12abc" gives 12), no digits give 0, and base 0 lets the prefix choose between decimal,
	// octal and hexadecimal.
	return int(uint32_t(strtoll(self->GetText(), nullptr, base)));
}

static double String_ToDouble(FString *self)
{
	// Reads the longest numeric prefix, so "1.5x" gives 1.5 and text that does not start with a
	// number gives 0.
	return strtod(self->GetText(), nullptr);
}

static void StringTable_Localize(const FString &text, bool prefixed, TNativeResult<FString> result)
{
	// Without the prefix rule the whole text is the key, and a key that is not in the table comes
	// back unchanged. Only a null result counts as missing.
	if (!prefixed)
	{
		const char *found = GStringTable.FindString(text.GetText());
		*result = found != nullptr ? FString(found) : text;
		return;
	}
	// Text without the "$" is taken as literal and never looked up, even if the table has an entry
	// of that name. Empty text has just its terminator here and returns the same way.
	if (text[0] != '$')
	{
		*result = text;
		return;
	}
	// The key starts after the "$", and the fallback drops it too: an unknown "$TITLE" shows as
	// "TITLE".
	const char *found = GStringTable.FindString(text.GetText() + 1);
	*result = found != nullptr ? FString(found) : text.Mid(1);
}

// Format(format, ...): static and variadic.
static void String_Format(FNativeVarArgs args, TNativeResult<FString> result)
{
	*result = FormatString(args.Params, args.Count, args.First);
}

// self.AppendFormat(format, ...): the formatted text is appended only once it is complete, so
// a format error leaves self as it was.
static void String_AppendFormat(FString *self, FNativeVarArgs args)
{
	// The separate string also lets self appear among its own arguments, since self is not changed
	// until they have all been read.
	FString text = FormatString(args.Params, args.Count, args.First);
	*self += text;
}

// Object.ThrowAbortException(format, ...): the formatted text is the whole message.
static void Object_ThrowAbortException(FNativeVarArgs args)
{
	FString message = FormatString(args.Params, args.Count, args.First);
	// The finished text is passed as an argument, not as the format: a script's "50%% done" is
	// "50% done" by now, and its "% d" would otherwise be read as a conversion.
	ThrowAbortException(X_OTHER, "%s", message.GetText());
}

// ---- registration ----

DEFINE_NATIVE_METHOD(FStringStruct, ByteAt, String_ByteAt);
DEFINE_NATIVE_METHOD(FStringStruct, CharCodeAt, String_CharCodeAt);
DEFINE_NATIVE_METHOD(FStringStruct, CharAt, String_CharAt);
DEFINE_NATIVE_METHOD(FStringStruct, CodePointCount, String_CodePointCount);
DEFINE_NATIVE_METHOD(FStringStruct, GetNextCodePoint, String_GetNextCodePoint);
// CharUpper and CharLower work on a bare code point, so they are registered as statics and take no
// self.
DEFINE_NATIVE_STATIC(FStringStruct, CharUpper, String_CharUpper);
DEFINE_NATIVE_STATIC(FStringStruct, CharLower, String_CharLower);
DEFINE_NATIVE_METHOD(FStringStruct, ToUpper, String_ToUpper);
DEFINE_NATIVE_METHOD(FStringStruct, ToLower, String_ToLower);
DEFINE_NATIVE_METHOD(FStringStruct, MakeUpper, String_MakeUpper);
DEFINE_NATIVE_METHOD(FStringStruct, MakeLower, String_MakeLower);
DEFINE_NATIVE_METHOD(FStringStruct, Left, String_Left);
DEFINE_NATIVE_METHOD(FStringStruct, Mid, String_Mid);
DEFINE_NATIVE_METHOD(FStringStruct, Truncate, String_Truncate);
DEFINE_NATIVE_METHOD(FStringStruct, Remove, String_Remove);
DEFINE_NATIVE_METHOD_VM_ONLY(FStringStruct, DeleteLastCharacter, String_DeleteLastCharacter);
DEFINE_NATIVE_METHOD_VM_ONLY(FStringStruct, AppendCharacter, String_AppendCharacter);
DEFINE_NATIVE_METHOD(FStringStruct, IndexOf, String_IndexOf);
DEFINE_NATIVE_METHOD(FStringStruct, LastIndexOf, String_LastIndexOf);
DEFINE_NATIVE_METHOD(FStringStruct, RightIndexOf, String_RightIndexOf);
DEFINE_NATIVE_METHOD(FStringStruct, Replace, String_Replace);
// A second script name for the same function: a change to String_Replace affects scripts using
// either one.
DEFINE_NATIVE_METHOD(FStringStruct, Substitute, String_Replace);
DEFINE_NATIVE_METHOD(FStringStruct, StripLeft, String_StripLeft);
DEFINE_NATIVE_METHOD(FStringStruct, StripRight, String_StripRight);
DEFINE_NATIVE_METHOD(FStringStruct, StripLeftRight, String_StripLeftRight);
DEFINE_NATIVE_METHOD(FStringStruct, Filter, String_Filter);
DEFINE_NATIVE_METHOD(FStringStruct, Split, String_Split);
DEFINE_NATIVE_METHOD(FStringStruct, ToInt, String_ToInt);
DEFINE_NATIVE_METHOD(FStringStruct, ToDouble, String_ToDouble);
DEFINE_NATIVE_STATIC_VM_ONLY(FStringStruct, Format, String_Format);
DEFINE_NATIVE_METHOD_VM_ONLY(FStringStruct, AppendFormat, String_AppendFormat);
DEFINE_NATIVE_STATIC(FStringTable, Localize, StringTable_Localize);
// Registered on DObject, not on the string type, and static: the function receives no self, only
// the format and its arguments.
DEFINE_NATIVE_STATIC_VM_ONLY(DObject, ThrowAbortException, Object_ThrowAbortException);

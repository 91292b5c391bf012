// The natives of the script String type (FStringStruct), StringTable.Localize and the script
// abort DObject.ThrowAbortException. Each is a VM wrapper plus, where compiled code may skip the
// argument slots, a direct-call function (String results through a trailing result pointer).
// The formatting natives share FormatString (vmformat.cpp); FString does the text work.

#include <cstdlib>
#include <cstring>
#include <string>

#include "paths.h"
#include "stringtable.h"
#include "tarray.h"
#include "utf8.h"
#include "vmerrors.h"
#include "vmformat.h"
#include "vmnatives.h"

namespace
{
	// Valid indices run from 0 to Length() - 1: for "abc" 0, 1 and 2 pass while 3 and -1 fail, and
	// an empty string has none. Indices count bytes, not code points. The sign is tested before
	// the cast, which would turn a negative index into a huge one.
	bool InRange(const FString &s, int index)
	{
		return index >= 0 && size_t(index) < s.Length();
	}
} // namespace

// ---- direct-call forms ----

static int String_ByteAt(FString *self, int index)
{
	// The cast through unsigned char keeps the result within 0 to 255: byte 0xE9 gives 233. An
	// index out of range gives 0, which looks the same as a real NUL byte.
	return InRange(*self, index) ? int((unsigned char)(*self)[index]) : 0;
}

static int String_CharCodeAt(FString *self, int index)
{
	// Same lookup as ByteAt but sign-extended, so byte 0xE9 gives -23. Naming signed char keeps
	// that result the same on platforms where plain char is unsigned.
	return InRange(*self, index) ? int((signed char)(*self)[index]) : 0;
}

static void String_CharAt(FString *self, int index, FString *result)
{
	// A NUL byte is treated like an index out of range, and both give an empty string. One byte is
	// returned, so inside a multi-byte UTF-8 character the result is just a fragment of it.
	if (InRange(*self, index) && (*self)[index] != 0)
		*result = FString((*self)[index]);
	else
		*result = FString();
}

static int String_CodePointCount(FString *self)
{
	return int(self->CodePointCount());
}

static int String_GetNextCodePoint(FString *self, int position, int *next)
{
	// FString moves pos past the code point it reads, and that new position goes out through next.
	// A script walks a string by passing it back as the following position. next may be null when
	// only the code point is wanted.
	int pos = position;
	int c = self->GetNextCodePoint(pos);
	if (next != nullptr) *next = pos;
	return c;
}

static int String_CharUpper(int codepoint)
{
	// The table is indexed only for 0 to 65535. Anything else, such as -1 or 0x1F600, comes back
	// unchanged; without the test it would index the table with an unchecked value.
	return codepoint >= 0 && codepoint < 65536 ? UpperCaseMap[codepoint] : codepoint;
}

static int String_CharLower(int codepoint)
{
	return codepoint >= 0 && codepoint < 65536 ? LowerCaseMap[codepoint] : codepoint;
}

// Changes the string in place, whereas MakeUpper leaves self alone and hands back a new string.
// ToLower and MakeLower differ in the same way.
static void String_ToUpper(FString *self)
{
	self->ToUpper();
}

static void String_ToLower(FString *self)
{
	self->ToLower();
}

static void String_MakeUpper(FString *self, FString *result)
{
	*result = self->MakeUpper();
}

static void String_MakeLower(FString *self, FString *result)
{
	*result = self->MakeLower();
}

// Lengths and positions are unsigned, so a script's -1 arrives as 4294967295 and not as a negative
// number.
static void String_Left(FString *self, unsigned length, FString *result)
{
	*result = self->Left(length);
}

static void String_Mid(FString *self, unsigned position, unsigned length, FString *result)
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
	// Takes off a whole code point, so a multi-byte character at the end does not leave stray
	// bytes behind.
	self->RemoveLastCodePoint();
}

// Negative values are dropped along with 0, and self then stays as it was.
static void String_AppendCharacter(FString *self, int codepoint)
{
	// 0 would append a NUL byte: scripts mean "no character" by it.
	if (codepoint > 0) self->AppendCodePoint(codepoint);
}

static int String_IndexOf(FString *self, const FString &substring, int start)
{
	return int(self->IndexOf(substring, start));
}

static int String_LastIndexOf(FString *self, const FString &substring, int end)
{
	// A negative end means the whole string: the limit is compared unsigned.
	return int(self->LastIndexOf(substring, long(unsigned(end))));
}

// Unlike in LastIndexOf, end keeps its sign here, so a negative value reaches FString as negative.
static int String_RightIndexOf(FString *self, const FString &substring, int end)
{
	return int(self->RightIndexOf(substring, end));
}

static void String_Replace(FString *self, const FString &pattern, const FString &replacement)
{
	self->Substitute(pattern, replacement);
}

static void String_StripLeft(FString *self, const FString &characters)
{
	// An empty set means the default characters of the overload without arguments, not "strip
	// nothing". StripRight and StripLeftRight follow the same rule.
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

// self is left untouched; the unescaped text is a new string. The length goes along with the
// pointer, so a NUL byte does not cut the input short.
static void String_Filter(FString *self, FString *result)
{
	*result = UnescapeString(self->GetText(), self->Length());
}

static void String_Split(FString *self, TDynArray<FString> *tokens, const FString &delimiter, int mode)
{
	// An empty delimiter gives the whole text as one piece (FString::Split), so the loop ends.
	self->Split(*tokens, delimiter, mode);
}

static int String_ToInt(FString *self, int base)
{
	// Parsing in 64 bits and then keeping the low 32 lets unsigned values through: "4294967295"
	// gives -1 and "ff" in base 16 gives 255. Reading stops at the first character that does not
	// fit, so "12abc" gives 12, and text without digits gives 0. Base 0 takes the base from a 0x
	// or 0 prefix.
	return int(uint32_t(strtoll(self->GetText(), nullptr, base)));
}

static double String_ToDouble(FString *self)
{
	// Converts the longest numeric start of the text: "1.5x" gives 1.5, and text that does not
	// start with a number gives 0.
	return strtod(self->GetText(), nullptr);
}

static void StringTable_Localize(const FString &text, bool prefixed, FString *result)
{
	if (!prefixed)
	{
		// Without the prefix rule the whole text is the key, and a key that is not found is
		// returned itself, so the user sees the key and not an empty string.
		const char *found = GStringTable.FindString(text.GetText());
		*result = found != nullptr ? FString(found) : text;
		return;
	}
	// With the prefix rule, only text starting with '$' is looked up; other text is taken as
	// already readable and returned as is.
	if (text[0] != '$')
	{
		*result = text;
		return;
	}
	// The '$' is not part of the key: "$HELLO" looks up "HELLO", and if that is not found the
	// result is "HELLO" without the sign.
	const char *found = GStringTable.FindString(text.GetText() + 1);
	*result = found != nullptr ? FString(found) : text.Mid(1);
}

// ---- VM wrappers ----

DEFINE_NATIVE_FUNCTION_DIRECT(FStringStruct, ByteAt, String_ByteAt)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(FString);
	NATIVE_PARAM_INT(index);
	NATIVE_RETURN_INT(String_ByteAt(self, index));
}

DEFINE_NATIVE_FUNCTION_DIRECT(FStringStruct, CharCodeAt, String_CharCodeAt)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(FString);
	NATIVE_PARAM_INT(index);
	NATIVE_RETURN_INT(String_CharCodeAt(self, index));
}

DEFINE_NATIVE_FUNCTION_DIRECT(FStringStruct, CharAt, String_CharAt)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(FString);
	NATIVE_PARAM_INT(index);
	FString result;
	String_CharAt(self, index, &result);
	NATIVE_RETURN_STRING(result);
}

DEFINE_NATIVE_FUNCTION_DIRECT(FStringStruct, CodePointCount, String_CodePointCount)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(FString);
	NATIVE_RETURN_INT(String_CodePointCount(self));
}

DEFINE_NATIVE_FUNCTION_DIRECT(FStringStruct, GetNextCodePoint, String_GetNextCodePoint)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(FString);
	NATIVE_PARAM_INT(position);
	int next;
	int c = String_GetNextCodePoint(self, position, &next);
	// The caller may ask for fewer results than the two on offer, so each slot is written only if
	// it exists. The returned count matches: 0, 1 or 2 for those requests, and 2 for anything
	// larger.
	if (numret > 0) ret[0].SetInt(c);
	if (numret > 1) ret[1].SetInt(next);
	return numret < 2 ? numret : 2;
}

DEFINE_NATIVE_FUNCTION_DIRECT(FStringStruct, CharUpper, String_CharUpper)
{
	NATIVE_PARAM_PROLOGUE;
	NATIVE_PARAM_INT(codepoint);
	NATIVE_RETURN_INT(String_CharUpper(codepoint));
}

DEFINE_NATIVE_FUNCTION_DIRECT(FStringStruct, CharLower, String_CharLower)
{
	NATIVE_PARAM_PROLOGUE;
	NATIVE_PARAM_INT(codepoint);
	NATIVE_RETURN_INT(String_CharLower(codepoint));
}

DEFINE_NATIVE_FUNCTION_DIRECT(FStringStruct, ToUpper, String_ToUpper)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(FString);
	String_ToUpper(self);
	return 0;
}

DEFINE_NATIVE_FUNCTION_DIRECT(FStringStruct, ToLower, String_ToLower)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(FString);
	String_ToLower(self);
	return 0;
}

DEFINE_NATIVE_FUNCTION_DIRECT(FStringStruct, MakeUpper, String_MakeUpper)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(FString);
	// Calls FString itself and not String_MakeUpper, as the wrappers of MakeLower, Left, Mid and
	// Filter do with theirs. A change in behaviour has to be made in both the wrapper and the
	// direct function, or the two routes drift apart.
	NATIVE_RETURN_STRING(self->MakeUpper());
}

DEFINE_NATIVE_FUNCTION_DIRECT(FStringStruct, MakeLower, String_MakeLower)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(FString);
	NATIVE_RETURN_STRING(self->MakeLower());
}

DEFINE_NATIVE_FUNCTION_DIRECT(FStringStruct, Left, String_Left)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(FString);
	NATIVE_PARAM_UINT(length);
	NATIVE_RETURN_STRING(self->Left(length));
}

DEFINE_NATIVE_FUNCTION_DIRECT(FStringStruct, Mid, String_Mid)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(FString);
	NATIVE_PARAM_UINT(position);
	NATIVE_PARAM_UINT(length);
	NATIVE_RETURN_STRING(self->Mid(position, length));
}

DEFINE_NATIVE_FUNCTION_DIRECT(FStringStruct, Truncate, String_Truncate)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(FString);
	NATIVE_PARAM_UINT(length);
	String_Truncate(self, length);
	return 0;
}

DEFINE_NATIVE_FUNCTION_DIRECT(FStringStruct, Remove, String_Remove)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(FString);
	NATIVE_PARAM_UINT(index);
	NATIVE_PARAM_UINT(count);
	String_Remove(self, index, count);
	return 0;
}

// Registered without a direct-call form, so scripts reach String_DeleteLastCharacter only through
// the argument slots. AppendCharacter is set up the same way.
DEFINE_NATIVE_FUNCTION(FStringStruct, DeleteLastCharacter)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(FString);
	String_DeleteLastCharacter(self);
	return 0;
}

DEFINE_NATIVE_FUNCTION(FStringStruct, AppendCharacter)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(FString);
	NATIVE_PARAM_INT(codepoint);
	String_AppendCharacter(self, codepoint);
	return 0;
}

DEFINE_NATIVE_FUNCTION_DIRECT(FStringStruct, IndexOf, String_IndexOf)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(FString);
	NATIVE_PARAM_STRING(substring);
	NATIVE_PARAM_INT(start);
	NATIVE_RETURN_INT(String_IndexOf(self, substring, start));
}

DEFINE_NATIVE_FUNCTION_DIRECT(FStringStruct, LastIndexOf, String_LastIndexOf)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(FString);
	NATIVE_PARAM_STRING(substring);
	NATIVE_PARAM_INT(end);
	NATIVE_RETURN_INT(String_LastIndexOf(self, substring, end));
}

DEFINE_NATIVE_FUNCTION_DIRECT(FStringStruct, RightIndexOf, String_RightIndexOf)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(FString);
	NATIVE_PARAM_STRING(substring);
	NATIVE_PARAM_INT(end);
	NATIVE_RETURN_INT(String_RightIndexOf(self, substring, end));
}

DEFINE_NATIVE_FUNCTION_DIRECT(FStringStruct, Replace, String_Replace)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(FString);
	NATIVE_PARAM_STRING(pattern);
	NATIVE_PARAM_STRING(replacement);
	String_Replace(self, pattern, replacement);
	return 0;
}

// A second script name for Replace: both share String_Replace, so a change there affects both.
DEFINE_NATIVE_FUNCTION_DIRECT(FStringStruct, Substitute, String_Replace)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(FString);
	NATIVE_PARAM_STRING(pattern);
	NATIVE_PARAM_STRING(replacement);
	String_Replace(self, pattern, replacement);
	return 0;
}

DEFINE_NATIVE_FUNCTION_DIRECT(FStringStruct, StripLeft, String_StripLeft)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(FString);
	NATIVE_PARAM_STRING(characters);
	String_StripLeft(self, characters);
	return 0;
}

DEFINE_NATIVE_FUNCTION_DIRECT(FStringStruct, StripRight, String_StripRight)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(FString);
	NATIVE_PARAM_STRING(characters);
	String_StripRight(self, characters);
	return 0;
}

DEFINE_NATIVE_FUNCTION_DIRECT(FStringStruct, StripLeftRight, String_StripLeftRight)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(FString);
	NATIVE_PARAM_STRING(characters);
	String_StripLeftRight(self, characters);
	return 0;
}

DEFINE_NATIVE_FUNCTION_DIRECT(FStringStruct, Filter, String_Filter)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(FString);
	NATIVE_RETURN_STRING(UnescapeString(self->GetText(), self->Length()));
}

DEFINE_NATIVE_FUNCTION_DIRECT(FStringStruct, Split, String_Split)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(FString);
	NATIVE_PARAM_POINTER(tokens, TDynArray<FString>);
	NATIVE_PARAM_STRING(delimiter);
	NATIVE_PARAM_INT(mode);
	String_Split(self, tokens, delimiter, mode);
	return 0;
}

DEFINE_NATIVE_FUNCTION_DIRECT(FStringStruct, ToInt, String_ToInt)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(FString);
	NATIVE_PARAM_INT(base);
	NATIVE_RETURN_INT(String_ToInt(self, base));
}

DEFINE_NATIVE_FUNCTION_DIRECT(FStringStruct, ToDouble, String_ToDouble)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(FString);
	NATIVE_RETURN_FLOAT(String_ToDouble(self));
}

// Format(format, ...): static and variadic.
DEFINE_NATIVE_FUNCTION(FStringStruct, Format)
{
	// There is no self, so the format string is in slot 0 and formatting starts there.
	NATIVE_RETURN_STRING(FormatString(param, numparam, 0));
}

// self.AppendFormat(format, ...): the formatted text is appended only once it is complete, so
// a format error leaves self as it was.
DEFINE_NATIVE_FUNCTION(FStringStruct, AppendFormat)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(FString);
	// Starts at 1 because slot 0 is self. The text is a separate string, so self may also be an
	// argument: with s as "ab", s.AppendFormat("%s", s) gives "abab".
	FString text = FormatString(param, numparam, 1);
	*self += text;
	return 0;
}

DEFINE_NATIVE_FUNCTION_DIRECT(FStringTable, Localize, StringTable_Localize)
{
	// The plain prologue reads no self, so text is the first slot; the lookup goes to the global
	// GStringTable.
	NATIVE_PARAM_PROLOGUE;
	NATIVE_PARAM_STRING(text);
	NATIVE_PARAM_BOOL(prefixed);
	FString result;
	StringTable_Localize(text, prefixed, &result);
	NATIVE_RETURN_STRING(result);
}

// Object.ThrowAbortException(format, ...): the formatted text is the whole message.
DEFINE_NATIVE_FUNCTION(DObject, ThrowAbortException)
{
	FString message = FormatString(param, numparam, 0);
	// The message is passed as an argument of "%s", so a "%" in it is not read as a format again.
	// No result count follows, since the call leaves by throwing.
	ThrowAbortException(X_OTHER, "%s", message.GetText());
}

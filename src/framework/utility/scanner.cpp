// The script scanner object: opening texts, the read cycle with push-back and saved positions,
// the number and value conversions, symbols, brace blocks and error reporting. The grammars a
// read applies are in scannergrammars.cpp; lump opening is with the file system (textlumps.cpp there).
#include "framework/utility/scanner.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <strings.h>

#include "framework/utility/engineerrors.h"
#include "framework/utility/files.h"
#include "framework/utility/paths.h"
#include "framework/utility/printf.h"

namespace
{
	const char *const TokenNames[] = {
#define xx(kind, text) text,
#include "framework/utility/scannertokens.h"
#undef xx
	};
	static_assert(sizeof(TokenNames) / sizeof(TokenNames[0]) == TK_LastToken - TK_Identifier);

	// Truncation toward zero that stays defined for values no integer can hold.
	int64_t TruncateToInt64(double value)
	{
		if (std::isnan(value)) return 0;
		if (value >= 9223372036854775807.0) return INT64_MAX;
		if (value <= -9223372036854775808.0) return INT64_MIN;
		return (int64_t)value;
	}

	int32_t TruncateToInt32(double value)
	{
		if (std::isnan(value)) return 0;
		if (value >= 2147483647.0) return INT32_MAX;
		if (value <= -2147483648.0) return INT32_MIN;
		return (int32_t)value;
	}
} // namespace

// ---- construction and opening ----

FScriptScanner::FScriptScanner(FScannerSymbolTable *symbols)
    : ActiveSymbols(symbols != nullptr ? symbols : &SymbolTable), TokenText(ShortBuffer)
{
	ShortBuffer[0] = 0;
}

bool FScriptScanner::OpenFile(const char *path)
{
	Close();
	FileReader reader;
	if (path == nullptr || !reader.OpenFile(path, 0, -1, false))
	{
		return false;
	}
	int64_t length = reader.GetLength();
	FileData data = reader.Read(length > 0 ? size_t(length) : 0);
	if (data.empty() && length > 0)
	{
		return false;
	}
	SourceText = FString(static_cast<const char *>(data.data()), data.size());
	SourceName = path;
	LumpIndex = -1;
	BeginScript();
	return true;
}

void FScriptScanner::OpenMem(const char *name, const char *buffer, size_t length)
{
	Close();
	SourceText = buffer != nullptr ? FString(buffer, length) : FString();
	SourceName = name != nullptr ? name : "";
	LumpIndex = -1;
	BeginScript();
}

void FScriptScanner::OpenString(const char *name, const FString &text, int lumpIndex)
{
	Close();
	// Shared, not copied: the only write BeginScript may make goes through LockBuffer.
	SourceText = text;
	SourceName = name != nullptr ? name : "";
	LumpIndex = lumpIndex;
	BeginScript();
}

void FScriptScanner::Close()
{
	IsOpen = false;
	SourceText = FString();
	LongBuffer = FString();
	ShortBuffer[0] = 0;
	TokenText = ShortBuffer;
	TokenLength = 0;
	ReadPos = TextEnd = nullptr;
	LastStartPos = nullptr;
}

void FScriptScanner::BeginScript()
{
	size_t length = SourceText.Length();
	if (length > 3 && memcmp(SourceText.GetText(), "\xEF\xBB\xBF", 3) == 0)
	{
		SourceText = FString(SourceText.GetText() + 3, length - 3);
		length -= 3;
	}
	// A guaranteed final line feed lets every scanning loop stop on it, and the string's own
	// terminator after it makes one byte of look-ahead always safe.
	if (length == 0)
	{
		SourceText = "\n";
	}
	else if (SourceText[length - 1] == 0)
	{
		char *text = SourceText.LockBuffer();
		text[length - 1] = '\n';
		SourceText.UnlockBuffer();
	}
	else if (SourceText[length - 1] != '\n')
	{
		SourceText += '\n';
	}

	ReadPos = SourceText.GetText();
	TextEnd = ReadPos + SourceText.Length();
	ShortBuffer[0] = 0;
	TokenText = ShortBuffer;
	TokenLength = 0;
	Line = 1;
	End = ParseError = PushedBack = false;
	LastWasToken = false;
	LastStartPos = nullptr;
	LastStartLine = 1;
	CMode = false;
	StateWords = 0;
	StateOptionKeywords = false;
	Escape = true;
	LongBuffer = FString();
	IsOpen = true;
}

void FScriptScanner::RequireOpen() const
{
	if (!IsOpen)
	{
		NotOpenError();
	}
}

void FScriptScanner::NotOpenError() const
{
	ThrowRecoverableError("SC_ call before SC_Open().");
}

// ---- the read cycle ----

namespace
{
	bool AllDecimalDigits(const char *text, int length)
	{
		for (int i = 0; i < length; i++)
		{
			if (text[i] < '0' || text[i] > '9') return false;
		}
		return true;
	}

	// A float constant as strtod reads it. Plain "digits.digits" with at most 15 significant
	// digits is exact as one division of two exactly representable doubles, which IEEE rounds
	// correctly, so the result is the same bits strtod gives; anything else goes to strtod.
	[[gnu::noinline]] double ParseFloatConstant(const char *text)
	{
		static constexpr double powers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
		                                    1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
		uint64_t mantissa = 0;
		int digits = 0, fraction = 0;
		bool point = false;
		const char *p = text;
		for (;; p++)
		{
			if (*p >= '0' && *p <= '9')
			{
				mantissa = mantissa * 10 + uint64_t(*p - '0');
				digits++;
				fraction += point;
			}
			else if (*p == '.' && !point)
				point = true;
			else
				break;
		}
		if (digits == 0 || digits > 15 || (*p != 0 && *p != 'f' && *p != 'F') || (*p != 0 && p[1] != 0))
		{
			return strtod(text, nullptr);
		}
		return double(mantissa) / powers[fraction];
	}
} // namespace

bool FScriptScanner::ScanNext(bool tokens, bool *fresh)
{
	ParseError = false;
	RequireOpen();
	*fresh = false;
	if (PushedBack)
	{
		PushedBack = false;
		if (!tokens || LastWasToken)
		{
			return true;
		}
		// A string was pushed back and a token is wanted: scan the same text again. Nothing
		// to go back to when UnGet came before the first read.
		if (LastStartPos != nullptr)
		{
			ReadPos = LastStartPos;
			Line = LastStartLine;
		}
	}
	Crossed = false;
	if (ReadPos >= TextEnd)
	{
		End = true;
		return false;
	}
	LastStartPos = ReadPos;
	LastStartLine = Line;

	bool found;
	if (tokens)
	{
		found = StateWords != 0 ? LexStateToken() : LexToken();
	}
	else
	{
		found = CMode ? LexCodeString() : LexPlainString();
	}
	if (!found)
	{
		return false;
	}
	LastWasToken = tokens;
	*fresh = true;
	return true;
}

bool FScriptScanner::GetString()
{
	bool fresh;
	return ScanNext(false, &fresh);
}

bool FScriptScanner::GetToken(bool evaluate)
{
	bool fresh;
	if (!ScanNext(true, &fresh))
	{
		return false;
	}
	EvaluateToken(evaluate, fresh);
	return true;
}

void FScriptScanner::EvaluateToken(bool evaluate, bool fresh)
{
	if (fresh)
	{
		ScannedKind = TokenKind;
	}
	else
	{
		// Handed out again: start from the scanned kind, so that a symbol applied by the first
		// read is not taken for a number written in the text.
		TokenKind = ScannedKind;
	}

	switch (TokenKind)
	{
	case TK_IntConst:
		ConvertIntConstant();
		break;

	case TK_FloatConst:
		Float = ParseFloatConstant(TokenText);
		break;

	case TK_StringConst:
		if (fresh)
		{
			// By the scanned length: a zero byte written inside the quotes is part of the text.
			if (TokenText == ShortBuffer)
			{
				TokenLength = int32_t(UnescapeInPlace(ShortBuffer, size_t(TokenLength)));
			}
			else
			{
				char *text = LongBuffer.LockBuffer();
				size_t length = UnescapeInPlace(text, size_t(TokenLength));
				LongBuffer.UnlockBuffer();
				LongBuffer.Truncate(length);
				TokenText = const_cast<char *>(LongBuffer.GetText());
				TokenLength = int32_t(length);
			}
		}
		break;

	case TK_Identifier:
		if (evaluate && ActiveSymbols->CountUsed() > 0)
		{
			const FScannerSymbol *symbol = ActiveSymbols->CheckKey(FName(TokenText));
			if (symbol != nullptr)
			{
				TokenKind = symbol->Kind;
				Number64 = symbol->Number;
				Number = int32_t(uint32_t(uint64_t(symbol->Number)));
				Float = symbol->Float;
			}
		}
		break;

	default:
		break;
	}
}

// Kept out of EvaluateToken, which runs for every token and stays small enough to inline.
void FScriptScanner::ConvertIntConstant()
{
	int n = TokenLength;
	bool isUnsigned = (n >= 1 && (TokenText[n - 1] == 'u' || TokenText[n - 1] == 'U')) ||
	                  (n >= 2 && (TokenText[n - 2] == 'u' || TokenText[n - 2] == 'U'));
	if (isUnsigned)
	{
		TokenKind = TK_UIntConst;
		uint64_t value = strtoull(TokenText, nullptr, 0);
		Number64 = int64_t(value);
		Number = int32_t(uint32_t(value));
		Float = double(uint32_t(value));
	}
	else if (n >= 1 && n <= 18 && (TokenText[0] != '0' || n == 1) && AllDecimalDigits(TokenText, n))
	{
		// Most constants are short decimals: no need for strtoll's base and overflow handling.
		int64_t value = 0;
		for (int i = 0; i < n; i++)
			value = value * 10 + (TokenText[i] - '0');
		Number64 = value;
		Number = int32_t(uint32_t(uint64_t(Number64)));
		Float = double(Number);
	}
	else
	{
		Number64 = ParseInteger(TokenText, nullptr, 0);
		Number = int32_t(uint32_t(uint64_t(Number64)));
		Float = double(Number);
	}
}

int64_t FScriptScanner::ParseInteger(const char *text, char **end, int base) const
{
	if (NoOctals && base == 0 && text[0] == '0' && text[1] != 'x' && text[1] != 'X')
	{
		base = 10;
	}
	return strtoll(text, end, base);
}

void FScriptScanner::UnGet()
{
	PushedBack = true;
	PushedBackLine = LastStartLine;
}

// ---- the "must" and "check" variants ----

void FScriptScanner::MustGetString()
{
	if (!GetString())
	{
		ScriptError("Missing string (unexpected end of file).");
	}
}

void FScriptScanner::MustGetNextToken(bool evaluate)
{
	if (!GetToken(evaluate))
	{
		ScriptError("Missing token (unexpected end of file).");
	}
}

void FScriptScanner::MustGetToken(int kind, bool evaluate)
{
	MustGetNextToken(evaluate);
	RequireToken(kind);
}

int FScriptScanner::MustGetSignedIntConst()
{
	const bool negative = CheckToken('-');
	MustGetToken(TK_IntConst);
	if (!negative) return Number;
	return Number == INT_MIN ? INT_MIN : -Number;
}

void FScriptScanner::RequireToken(int kind)
{
	if (TokenKind != kind)
	{
		FString wanted = DescribeToken(kind);
		FString got = DescribeToken(TokenKind, TokenText);
		ScriptError("Expected %s but got %s instead.", wanted.GetText(), got.GetText());
	}
}

bool FScriptScanner::CheckToken(int kind, bool evaluate)
{
	if (!GetToken(evaluate))
	{
		return false;
	}
	if (TokenKind == kind)
	{
		return true;
	}
	UnGet();
	return false;
}

bool FScriptScanner::CheckString(const char *text)
{
	if (!GetString())
	{
		return false;
	}
	if (CurrentEquals(text))
	{
		return true;
	}
	UnGet();
	return false;
}

void FScriptScanner::MustGetStringName(const char *text)
{
	MustGetString();
	if (!CurrentEquals(text))
	{
		ScriptError("Expected '%s', got '%s'.", text, TokenText);
	}
}

bool FScriptScanner::CurrentEquals(const char *text) const
{
	return text != nullptr && strcasecmp(TokenText, text) == 0;
}

int FScriptScanner::FindInTable(const char *const *table, size_t stride) const
{
	// A stride below one pointer would never move on to the next entry.
	stride &= ~size_t(7);
	if (stride < sizeof(char *))
	{
		stride = sizeof(char *);
	}
	if (table == nullptr)
	{
		return -1;
	}
	int index = 0;
	for (const char *entry = reinterpret_cast<const char *>(table);; entry += stride, index++)
	{
		const char *text = *reinterpret_cast<const char *const *>(entry);
		if (text == nullptr)
		{
			break;
		}
		if (strcasecmp(text, TokenText) == 0)
		{
			return index;
		}
	}
	return -1;
}

int FScriptScanner::MustFindInTable(const char *const *table, size_t stride)
{
	int index = FindInTable(table, stride);
	if (index == -1)
	{
		ScriptError("Unknown keyword '%s'", TokenText);
	}
	return index;
}

// ---- numbers ----

// The shared steps of the number readers. A token that is a whole integer sets the number
// fields from itself.
static bool TakeInteger(FScriptScanner &sc)
{
	char *end;
	sc.Number64 = sc.ParseInteger(sc.TokenText, &end, 0);
	sc.Number = int32_t(uint32_t(uint64_t(sc.Number64)));
	if (end == sc.TokenText + sc.TokenLength)
	{
		sc.Float = sc.Number;
		return true;
	}
	return false;
}

// When evaluating, a token naming an integer symbol stands for the symbol's value.
static bool TakeIntSymbol(FScriptScanner &sc, bool evaluate)
{
	if (evaluate && sc.ActiveSymbols->CountUsed() > 0)
	{
		const FScannerSymbol *symbol = sc.ActiveSymbols->CheckKey(FName(sc.TokenText));
		if (symbol != nullptr && symbol->Kind == TK_IntConst)
		{
			sc.Number64 = symbol->Number;
			sc.Number = int32_t(uint32_t(uint64_t(symbol->Number)));
			sc.Float = symbol->Float;
			return true;
		}
	}
	return false;
}

bool FScriptScanner::GetNumber(bool evaluate)
{
	if (!GetString())
	{
		return false;
	}
	if (strcmp(TokenText, "MAXINT") == 0)
	{
		Number = INT32_MAX;
		Float = INT32_MAX;
		return true;
	}
	if (TakeInteger(*this))
	{
		return true;
	}
	if (TakeIntSymbol(*this, evaluate))
	{
		return true;
	}
	ScriptError("SC_GetNumber: Bad numeric constant \"%s\".", TokenText);
	return false;
}

void FScriptScanner::MustGetNumber(bool evaluate)
{
	if (!GetNumber(evaluate))
	{
		ScriptError("Missing integer (unexpected end of file).");
	}
}

bool FScriptScanner::CheckNumber(bool evaluate)
{
	if (!GetString())
	{
		return false;
	}
	if (TokenLength == 0)
	{
		UnGet();
		return false;
	}
	if (strcmp(TokenText, "MAXINT") == 0)
	{
		Number = INT32_MAX;
		Number64 = INT64_MAX;
		Float = INT32_MAX;
		return true;
	}
	if (TakeInteger(*this))
	{
		return true;
	}
	if (TakeIntSymbol(*this, evaluate))
	{
		return true;
	}
	UnGet();
	return false;
}

bool FScriptScanner::GetFloat(bool evaluate)
{
	if (!GetString())
	{
		return false;
	}
	char *end;
	Float = strtod(TokenText, &end);
	if (end == TokenText + TokenLength)
	{
		Number = TruncateToInt32(Float);
		return true;
	}
	if (TakeIntSymbol(*this, evaluate))
	{
		return true;
	}
	ScriptError("SC_GetFloat: Bad numeric constant \"%s\".", TokenText);
	return false;
}

void FScriptScanner::MustGetFloat(bool evaluate)
{
	if (!GetFloat(evaluate))
	{
		ScriptError("Missing floating-point number (unexpected end of file).");
	}
}

bool FScriptScanner::CheckFloat(bool evaluate)
{
	if (!GetString())
	{
		return false;
	}
	if (TokenLength == 0)
	{
		UnGet();
		return false;
	}
	char *end;
	Float = strtod(TokenText, &end);
	if (end == TokenText + TokenLength)
	{
		return true;
	}
	if (TakeIntSymbol(*this, evaluate))
	{
		return true;
	}
	UnGet();
	return false;
}

bool FScriptScanner::CheckBoolToken()
{
	if (!GetToken(false))
	{
		return false;
	}
	if (TokenKind == TK_True)
	{
		Number = 1;
		Float = 1.0;
		return true;
	}
	UnGet();
	GetToken(false);
	if (TokenKind == TK_False)
	{
		Number = 0;
		Float = 0.0;
		return true;
	}
	UnGet();
	return false;
}

void FScriptScanner::MustGetBoolToken()
{
	if (!CheckBoolToken())
	{
		ScriptError("Expected true or false");
	}
}

void FScriptScanner::Negate()
{
	// Through unsigned arithmetic, so that the most negative value wraps instead of overflowing.
	Number = int32_t(0u - uint32_t(Number));
	Number64 = int64_t(0ull - uint64_t(Number64));
	Float = -Float;
}

bool FScriptScanner::ScanValue(bool allowfloat, bool evaluate)
{
	if (!GetToken(evaluate))
	{
		return false;
	}
	bool negative = false;
	if (TokenKind == '+' || TokenKind == '-')
	{
		negative = TokenKind == '-';
		if (!GetToken(evaluate))
		{
			return false;
		}
		if (TokenKind == TK_FloatConst)
		{
			if (!allowfloat)
			{
				return false;
			}
			if (negative) Negate();
			return true;
		}
		if (TokenKind == TK_IntConst)
		{
			if (negative) Negate();
			return true;
		}
	}
	else if (TokenKind == TK_FloatConst)
	{
		return allowfloat;
	}
	else if (TokenKind == TK_IntConst)
	{
		return true;
	}

	FName name(TokenText, true);
	const double *value = name != NAME_None ? NamedConstants.CheckKey(name) : nullptr;
	if (value == nullptr)
	{
		return false;
	}
	double v = *value;
	if (!allowfloat && v != std::trunc(v))
	{
		return false;
	}
	Number64 = TruncateToInt64(v);
	Float = v;
	Number = int32_t(uint32_t(uint64_t(Number64)));
	if (negative) Negate();
	return true;
}

bool FScriptScanner::CheckValue(bool allowfloat, bool evaluate)
{
	FScannerPosition start = SavePos();
	if (ScanValue(allowfloat, evaluate))
	{
		return true;
	}
	RestorePos(start);
	return false;
}

void FScriptScanner::MustGetValue(bool allowfloat, bool evaluate)
{
	if (!ScanValue(allowfloat, evaluate))
	{
		ScriptError(allowfloat ? "Numeric constant expected" : "Integer constant expected");
	}
}

// ---- positions and blocks ----

FScannerPosition FScriptScanner::SavePos() const
{
	if (End)
	{
		return {nullptr, Line};
	}
	// While a string is pushed back the position to come back to is where it began, or the
	// restore would lose it.
	if (PushedBack && LastStartPos != nullptr)
	{
		return {LastStartPos, LastStartLine};
	}
	return {ReadPos, Line};
}

bool FScriptScanner::RestorePos(const FScannerPosition &pos)
{
	if (pos.Position != nullptr)
	{
		ReadPos = pos.Position;
		Line = pos.Line;
		End = false;
	}
	else
	{
		// The saved scanner was at the end: the next read must not find text there.
		ReadPos = TextEnd;
		End = true;
	}
	PushedBack = LastWasToken = Crossed = false;
	return End;
}

int FScriptScanner::StartBraces(FScannerPosition *endpos)
{
	if (!GetString())
	{
		ScriptError("'{' expected");
		return -1;
	}
	if (strcmp(TokenText, "{") != 0)
	{
		UnGet();
		ScriptError("'{' expected");
		return -1;
	}
	FScannerPosition start = SavePos();
	SkipToEndOfBlock();
	*endpos = (End || ReadPos >= TextEnd) && ParseError ? FScannerPosition{nullptr, Line} : SavePos();
	RestorePos(start);
	return 0;
}

bool FScriptScanner::FoundEndBrace(const FScannerPosition &endpos) const
{
	// At the end of the text every block is over, whatever was saved; reporting otherwise would
	// keep a caller that reads on at the end looping for ever.
	if (End || ReadPos >= TextEnd)
	{
		return true;
	}
	return endpos.Position != nullptr && ReadPos >= endpos.Position;
}

void FScriptScanner::SkipToEndOfBlock()
{
	int depth = 0;
	for (;;)
	{
		if (!GetString())
		{
			ScriptError("Missing string (unexpected end of file).");
			return;
		}
		if (strcmp(TokenText, "{") == 0)
		{
			depth++;
		}
		else if (strcmp(TokenText, "}") == 0)
		{
			if (depth == 0)
			{
				return;
			}
			depth--;
		}
	}
}

bool FScriptScanner::isText() const
{
	const unsigned char *p = reinterpret_cast<const unsigned char *>(SourceText.GetText());
	const unsigned char *end = p + SourceText.Length();
	for (; p < end; p++)
	{
		unsigned char c = *p;
		if (c != '\t' && c != '\n' && c != '\r' && (c < 0x20 || c > 0x7F))
		{
			return false;
		}
	}
	return true;
}

// ---- reporting ----

void FScriptScanner::ReportError(bool raise, const FString &message)
{
	ParseError = true;
	int line = GetMessageLine();
	if (raise)
	{
		ThrowRecoverableError("%sScript error, \"%s\" line %d:\n%s\n", PrependMessage.GetText(),
		                      SourceName.GetText(), line, message.GetText());
	}
	Printf("\x1cG%sScript error, \"%s\"\x1cG line %d:\n\x1cG%s\n", PrependMessage.GetText(),
	       SourceName.GetText(), line, message.GetText());
}

namespace
{
	FString FormatScriptMessage(const char *format, va_list args) __attribute__((format(printf, 1, 0)));
	FString FormatScriptMessage(const char *format, va_list args)
	{
		FString message;
		if (format == nullptr)
		{
			message = "Bad syntax.";
		}
		else
		{
			message.VFormat(format, args);
		}
		return message;
	}
} // namespace

void FScriptScanner::ScriptError(const char *format, ...)
{
	va_list args;
	va_start(args, format);
	FString message = FormatScriptMessage(format, args);
	va_end(args);
	ReportError(!NoFatalErrors, message);
}

void FScriptScanner::ScriptMessage(const char *format, ...)
{
	va_list args;
	va_start(args, format);
	FString message = FormatScriptMessage(format, args);
	va_end(args);
	ReportError(false, message);
}

void FScriptScanner::ScriptWarning(int line, const char *format, ...)
{
	va_list args;
	va_start(args, format);
	FString message = FormatScriptMessage(format, args);
	va_end(args);
	Printf("\x1cI%sScript warning, \"%s\"\x1cI line %d:\n\x1cI%s\n", PrependMessage.GetText(),
	       SourceName.GetText(), line, message.GetText());
}

FString FScriptScanner::DescribeToken(int kind, const char *text)
{
	FString result;
	if (kind >= 33 && kind <= 255)
	{
		result.Format("'%c'", kind);
	}
	else if (kind >= TK_Identifier && kind < TK_LastToken)
	{
		result = TokenNames[kind - TK_Identifier];
		if (text != nullptr && kind <= TK_FloatConst)
		{
			result.AppendFormat(kind == TK_StringConst ? " \"%s\"" : " '%s'", text);
		}
	}
	else
	{
		result.Format("Unknown(%d)", kind);
	}
	return result;
}

// ---- symbols ----

void FScriptScanner::AddSymbol(const char *name, int value)
{
	ActiveSymbols->Insert(FName(name), FScannerSymbol{TK_IntConst, value, double(value)});
}

void FScriptScanner::AddSymbol(const char *name, unsigned value)
{
	ActiveSymbols->Insert(FName(name), FScannerSymbol{TK_UIntConst, int64_t(uint64_t(value)), double(value)});
}

void FScriptScanner::AddSymbol(const char *name, double value)
{
	ActiveSymbols->Insert(FName(name), FScannerSymbol{TK_FloatConst, TruncateToInt64(value), value});
}

// ---- version numbers ----

void ParseVersionNumber(FVersionNumber &version, const char *text)
{
	// A part without digits leaves its field as it was ("4.x" keeps the minor number).
	auto convert = [](const char *from, char **end, auto &field, auto widen)
	{
		unsigned long value = strtoul(from, end, 10);
		if (*end != from)
		{
			field = widen(value > 65535 ? 65535 : value);
		}
	};
	auto plain = [](unsigned long v) { return uint16_t(v); };
	char *end;
	convert(text, &end, version.major, plain);
	if (*end == 0)
	{
		version.minor = 0;
		version.revision = 0;
		return;
	}
	if (*end != '.')
	{
		version.major = 65535;
		return;
	}
	convert(end + 1, &end, version.minor, plain);
	if (*end == 0)
	{
		version.revision = 0;
		return;
	}
	if (*end != '.')
	{
		version.major = 65535;
		return;
	}
	// Widened through a signed 16-bit value: revisions from 32768 up read as numbers near 2^32,
	// and compare above every smaller revision.
	convert(end + 1, &end, version.revision,
	        [](unsigned long v) { return uint32_t(int32_t(int16_t(uint16_t(v)))); });
	if (*end != 0)
	{
		version.major = 65535;
	}
}

bool CompareVersionNumbers(const FVersionNumber &a, const FVersionNumber &b)
{
	if (a.major != b.major) return a.major > b.major;
	if (a.minor != b.minor) return a.minor > b.minor;
	return a.revision >= b.revision;
}

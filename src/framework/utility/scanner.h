// FScriptScanner, the one tokenizer behind every text-lump parser: it reads a whole text into
// memory and hands it out as strings (plain or code-like words) or as tokens (scannergrammars.cpp holds
// the grammars). Opening a lump by name or number reads through the lump directory, so those
// members are defined with the file system (filesystem/textlumps.cpp); everything else is here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/utility/fstring.h"
#include "framework/utility/name.h"
#include "framework/utility/tmap.h"

// Token kinds: a punctuation character is its own kind; the named kinds run from 257 to 410.
enum ETokenKind
{
	TK_BeforeNamed_ = 256,
#define xx(kind, text) kind,
#include "framework/utility/scannertokens.h"
#undef xx
	TK_LastToken
};
static_assert(TK_Identifier == 257 && TK_Action == 293 && TK_Null == 377 && TK_StaticConst == 410);

// A symbol's value: Kind is TK_IntConst, TK_UIntConst or TK_FloatConst.
struct FScannerSymbol
{
	int32_t Kind;
	int64_t Number;
	double Float;
};

// A saved read position; Position is null when the scanner was at the end of the text.
struct FScannerPosition
{
	const char *Position;
	int32_t Line;
};

struct FVersionNumber
{
	uint16_t major;
	uint16_t minor;
	uint32_t revision;
};

// Fills a version from "major[.minor[.revision]]"; anything malformed sets major to 65535.
void ParseVersionNumber(FVersionNumber &version, const char *text);
// True when a is at least b.
bool CompareVersionNumbers(const FVersionNumber &a, const FVersionNumber &b);

using FScannerSymbolTable = TMap<FName, FScannerSymbol>;

class FScriptScanner
{
public:
	// An external symbol table is borrowed and must outlive the scanner.
	explicit FScriptScanner(FScannerSymbolTable *symbols = nullptr);
	FScriptScanner(const FScriptScanner &) = delete;
	FScriptScanner &operator=(const FScriptScanner &) = delete;
	~FScriptScanner() = default;

	// ---- opening (every open first closes what was open) ----
	// Lumps are opened through the lump directory, which this library cannot see:
	// OpenScannerLump and OpenScannerLumpNum (filesystem/textlumps.h) read the lump and hand its
	// text over here with its number.
	bool OpenFile(const char *path);
	void OpenMem(const char *name, const char *buffer, size_t length);
	void OpenString(const char *name, const FString &text, int lumpIndex = -1);
	void Close();

	void SetCMode(bool on) { CMode = on; }
	void SetEscape(bool on) { Escape = on; }
	void SetStateParsing(bool on)
	{
		StateOptionKeywords = on;
		StateWords = on ? 2 : 0;
	}
	void SetNoOctals(bool on) { NoOctals = on; }
	void SetNoFatalErrors(bool on) { NoFatalErrors = on; }
	void SetPrependMessage(const FString &message) { PrependMessage = message; }

	// ---- reading ----
	bool GetString();
	bool GetToken(bool evaluate = false);
	void MustGetString();
	void MustGetNextToken(bool evaluate = false);
	void MustGetToken(int kind, bool evaluate = false);
	void RequireToken(int kind);
	bool CheckToken(int kind, bool evaluate = false);
	// An integer constant after an optional '-' token, as the C grammar reads "-5"; "-2147483648"
	// is the lowest int, not a negation that overflows.
	int MustGetSignedIntConst();
	bool CheckString(const char *text);
	void MustGetStringName(const char *text);
	bool GetNumber(bool evaluate = false);
	void MustGetNumber(bool evaluate = false);
	bool CheckNumber(bool evaluate = false);
	bool GetFloat(bool evaluate = false);
	void MustGetFloat(bool evaluate = false);
	bool CheckFloat(bool evaluate = false);
	bool CheckBoolToken();
	void MustGetBoolToken();
	bool ScanValue(bool allowfloat, bool evaluate = false);
	bool CheckValue(bool allowfloat, bool evaluate = false);
	void MustGetValue(bool allowfloat, bool evaluate = false);
	void UnGet();

	bool CurrentEquals(const char *text) const;
	// Index of the first entry equal to the current string ignoring case in a table of string
	// pointers `stride` bytes apart that ends with a null pointer; -1 when absent.
	int FindInTable(const char *const *table, size_t stride = sizeof(char *)) const;
	int MustFindInTable(const char *const *table, size_t stride = sizeof(char *));
	int GetMessageLine() const { return PushedBack ? PushedBackLine : Line; }

	FScannerPosition SavePos() const;
	bool RestorePos(const FScannerPosition &pos);
	int StartBraces(FScannerPosition *endpos);
	bool FoundEndBrace(const FScannerPosition &endpos) const;
	void SkipToEndOfBlock();
	bool isText() const;

	// ---- reporting ----
	// Raises CRecoverableError with the script name and line, or prints the message in red
	// when NoFatalErrors is set. A null format stands for "Bad syntax.".
	void ScriptError(const char *format, ...) __attribute__((format(printf, 2, 3)));
	void ScriptMessage(const char *format, ...) __attribute__((format(printf, 2, 3)));
	// Prints a warning at a line of the script; the read goes on and ParseError stays as it was.
	void ScriptWarning(int line, const char *format, ...) __attribute__((format(printf, 3, 4)));
	static FString DescribeToken(int kind, const char *text = nullptr);

	// ---- symbols ----
	void AddSymbol(const char *name, int value);
	void AddSymbol(const char *name, unsigned value);
	void AddSymbol(const char *name, double value);
	int64_t ParseInteger(const char *text, char **end, int base) const;

	// ---- state (the script class exposes ParseError, Crossed, End, Number, Float and Line) ----
	FScannerSymbolTable SymbolTable;
	FScannerSymbolTable *ActiveSymbols;
	char *TokenText;
	int32_t TokenLength = 0;
	int32_t TokenKind = 0;
	int32_t Number = 0;
	int64_t Number64 = 0;
	double Float = 0;
	int32_t Line = 0;
	bool End = false;
	bool ParseError = false;
	bool Crossed = false;
	int32_t LumpIndex = -1;
	FString SourceName;
	TMap<FName, double> NamedConstants;
	bool IsOpen = false;
	FString SourceText;
	const char *ReadPos = nullptr;
	const char *TextEnd = nullptr;
	char ShortBuffer[128];
	FString LongBuffer;
	bool PushedBack = false;
	int32_t PushedBackLine = 0;
	bool LastWasToken = false;
	const char *LastStartPos = nullptr;
	int32_t LastStartLine = 1;
	bool CMode = false;
	bool NoOctals = false;
	bool NoFatalErrors = false;
	uint8_t StateWords = 0;
	bool StateOptionKeywords = false;
	bool Escape = true;
	FVersionNumber LanguageVersion = {0, 0, 0};
	FString PrependMessage;

private:
	// The kind the lexer gave the current token before symbols were applied, so that a token
	// handed out again after UnGet is evaluated from what was scanned.
	int32_t ScannedKind = 0;

	void BeginScript();
	void RequireOpen() const;
	[[noreturn]] void NotOpenError() const;
	bool ScanNext(bool tokens, bool *fresh);
	void EvaluateToken(bool evaluate, bool fresh);
	[[gnu::noinline]] void ConvertIntConstant();
	void Negate();
	void ReportError(bool raise, const FString &message);

	// ---- the grammars (scannergrammars.cpp); each finds the next string or token, or returns false
	// when only whitespace and comments are left ----
	bool LexToken();
	bool LexStateToken();
	bool LexPlainString();
	bool LexCodeString();
	bool LexQuotedString(const char *p, bool codelike);
	bool LexStringConstant(const char *p, int kind);
	// Skips whitespace, line feeds, comments and region markers; returns the first byte of the
	// next string or token, or null when the text holds no more.
	template <int Mode> const char *SkipSpace(const char *p);
	void SetToken(const char *start, size_t length, int kind);
	void SetSourceToken(const char *start, size_t length, int kind);
	void UnexpectedCharacter(char c);
};

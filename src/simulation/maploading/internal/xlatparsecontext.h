// The token reader and include handling of the translator language, shaped as a reusable
// context for table-driven parsers: the lump stack, the symbols, the error printer.
#pragma once

#include <cstdint>

#include "framework/utility/fstring.h"
#include "framework/utility/dynarray.h"
#include "framework/utility/tmap.h"

struct FLineTranslator;

enum EXlatToken
{
	XTK_EOF = 0,
	XTK_NUM,
	XTK_NAME,   // a word that is no keyword, symbol or special
	XTK_STRING, // only valid after include
	XTK_FLOAT,  // accepted by no rule
	XTK_INCLUDE,
	XTK_DEFINE,
	XTK_ARG2,
	XTK_ARG3,
	XTK_ARG4,
	XTK_ARG5,
	XTK_BITMASK,
	XTK_CLEAR,
	XTK_ENUM,
	XTK_FLAGS,
	XTK_LINEFLAG,
	XTK_TAG,
	XTK_MAXLINESPECIAL,
	XTK_NOBITMASK,
	XTK_SECTOR,
	XTK_OR,
	XTK_OREQ,
	XTK_XOR,
	XTK_AND,
	XTK_MINUS,
	XTK_PLUS,
	XTK_MUL,
	XTK_DIV,
	XTK_MOD,
	XTK_LPAREN,
	XTK_RPAREN,
	XTK_LBRACE,
	XTK_RBRACE,
	XTK_LBRACKET,
	XTK_RBRACKET,
	XTK_COMMA,
	XTK_EQUALS,
	XTK_COLON,
	XTK_SEMICOLON,
	XTK_LSHEQ,
	XTK_RSHEQ,
};

struct FParseToken
{
	int32_t value = 0;
	FString text; // a name or a string
};

struct FParseSymbol
{
	int32_t value;
	char name[80];
};

class FParseContext
{
public:
	static constexpr int MAX_NAME = 79;
	// Includes deeper than this are refused: a lump including itself would otherwise recurse
	// until the stack ran out.
	static constexpr int MAX_INCLUDE_DEPTH = 16;

	virtual ~FParseContext() = default;
	// Whether `word` is a keyword of the language; its token code goes to `token`.
	virtual bool FindToken(const char *word, int *token) = 0;

	// Opens a lump (full name, else short name) on the lump stack. The first lump opened makes
	// the reader start: tokens of included lumps follow where the include stood.
	bool ParseTextLump(const char *lumpname);
	// Makes a text the current source, as ParseTextLump does with a lump's.
	void PushSource(const char *name, FString text);
	// The next token of the current text, 0 at its end; `cursor` moves past it.
	int NextToken(const char *&cursor, FParseToken &value);
	void DefineSymbol(const char *name, int32_t value);
	// The first symbol of that name (case-sensitive), or null.
	const FParseSymbol *FindSymbol(const char *name) const;
	void ReportError(const char *message);

	// The next token of the whole input: lumps, includes and their ends resolved. 0 at the end.
	int Fetch(FParseToken &value);

	TDynArray<FParseSymbol> symbols;
	int SourceLine = 0;
	FString SourceFile;
	int32_t EnumVal = 0;

protected:
	struct Source
	{
		FString lumpname;
		FString text;
		size_t pos;
		int savedLine;
		FString savedFile;
	};
	TDynArray<Source> sources;
	// Symbol name to its place in `symbols`: every word of a translator is looked up, and a
	// walk of the symbols made a lump of many definitions quadratic.
	TMap<FString, unsigned> SymbolIndex;
	void PopSource();
};

// The translator language's context: its keywords, the line type being declared (for the
// division message of folded arguments) and the translator being filled.
class XlatParseContext : public FParseContext
{
public:
	explicit XlatParseContext(FLineTranslator *xlat) : Translator(xlat) {}
	bool FindToken(const char *word, int *token) override;

	int DefinedLineType = -1;
	FLineTranslator *Translator;
};

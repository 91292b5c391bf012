// What the generated KScript parser's reduce actions work with: the token value, the small
// records some non-terminals carry, and the parse context whose helpers build syntax nodes.
// Only the parser (kscriptgrammar.y) and its driver (kscriptparse.cpp) include this.
#pragma once

#include <cstdint>
#include <string>

#include "framework/utility/printf.h"
#include "framework/utility/sourcelocation.h"
#include "framework/compiler/syntaxtree.h"
#include "framework/utility/dynarray.h"
#include "framework/scriptruntime/objects/types.h"

// The value a terminal carries: one 8-byte value chosen by the terminal and its source line.
struct KScriptToken
{
	union
	{
		int32_t Int;     // integer and unsigned constants; the name index of names and keywords
		double Float;    // float constants
		FString *String; // string constants, pooled in the tree
	};
	int32_t Line;
};

struct ClassQuals
{
	uint32_t Flags;
	IdentifierNode *Replaced;
	IdentifierNode *Sealed;
	ScriptVersion Version;
};

struct StructQuals
{
	uint32_t Flags;
	ScriptVersion Version;
};

struct TypeCodeValue
{
	uint32_t Code;
	int32_t Line;
};

struct FlagValue
{
	uint32_t Flags;
	int32_t Line;
};

struct KeywordValue
{
	int32_t Terminal;
	int32_t Line;
};

struct TextValue
{
	FString *Text;
	int32_t Line;
};

struct DeclaratorRest
{
	VarNameNode *Names;
	FuncParamDeclNode *Params;
	CompoundStmtNode *Body;
	int32_t FuncName;
	uint32_t ConstFlag;
	int32_t Line;
};

struct StateOptions
{
	SyntaxNode *Offsets;
	SyntaxNode *Lights;
	uint8_t Options;
};

// One parse of a base lump and its includes.
class KScriptParseContext
{
public:
	explicit KScriptParseContext(SyntaxTree *tree) : Tree(tree) {}

	SyntaxTree *Tree;
	bool ParseFailed = false;
	// Set when the parser's stack overflowed: the driver stops reading the current lump.
	bool StackOverflowed = false;
	// Where state mode was last switched on.
	const FScriptScanner *StateModeScanner = nullptr;
	const char *StateModePos = nullptr;
	TDynArray<FString> PendingIncludes;
	TDynArray<FSourceLocation> PendingIncludeLocations;
	// The run of adjacent string literals being joined, and its text so far.
	SyntaxNode *JoiningString = nullptr;
	std::string JoinedText;

	// ---- reports ----
	void ReportSyntaxError(int terminal, const int *expected, int count);
	void ReportStackOverflow();
	// A counted error through the current scanner (or the console when no lump is open).
	void ReportError(const char *format, ...) __attribute__((format(printf, 2, 3)));
	int MessageLine() const;
	void StateModeOn();
	void AddInclude(SyntaxNode *stringNode);

	// ---- node building ----
	template <class T> T *Make(uint32_t kind, int line)
	{
		T *node = Tree->New<T>(kind);
		node->Line = line;
		return node;
	}
	IdentifierNode *MakeIdentifier(FName name, int line);
	SyntaxNode *AppendDotted(SyntaxNode *list, FName name);
	// Appends to a list whose head must exist. A head left out after a reported error lets the
	// item start the list; without a report the engine stops.
	SyntaxNode *StrictAppend(SyntaxNode *list, SyntaxNode *item);
	SyntaxNode *MakeEnum(FName name, uint32_t baseType, SyntaxNode *items, int line, int closeLine);
	SyntaxNode *MakeGoto(IdentifierNode *qualifier, SyntaxNode *label, SyntaxNode *offset, int line);
	FString *NameText(const KScriptToken &word);
	SyntaxNode *MakeString(FString *text, int line);
	// A run of adjacent literals: JoinString gathers each one's text in JoinedText, and
	// EndString interns the whole run once it ends, so the run costs its length, not its square.
	SyntaxNode *JoinString(SyntaxNode *sequence, FString *text);
	SyntaxNode *EndString(SyntaxNode *sequence);
	SyntaxNode *MakeFlagStmt(SyntaxNode *name, bool set);
	SyntaxNode *MakePropertyStmt(SyntaxNode *name, SyntaxNode *values);
	SyntaxNode *MakeDeclaration(SyntaxNode *flags, SyntaxNode *types, const DeclaratorRest &rest);
	DeclFlagsNode *AddDeclFlag(SyntaxNode *flags, uint32_t bit, int line);
	SyntaxNode *MakeParam(const FlagValue &quals, SyntaxNode *type, FName name, SyntaxNode *value,
	                      uint32_t extra);
	SyntaxNode *MakeFuncPtrParam(const FlagValue &quals, SyntaxNode *type, uint32_t extra);
	SyntaxNode *MakeStaticArray(SyntaxNode *type, FName name, SyntaxNode *values);
	SyntaxNode *MakeBasicType(uint32_t code, SyntaxNode *name, bool readOnly, int line);
	SyntaxNode *MakeExprId(FName name, int line);
	SyntaxNode *MakeVector(SyntaxNode *x, SyntaxNode *y, SyntaxNode *z, SyntaxNode *w);
	SyntaxNode *MakeBinary(uint32_t op, SyntaxNode *left, SyntaxNode *right);
	SyntaxNode *MakeBinary(uint32_t op, SyntaxNode *left, SyntaxNode *right, int line);
	SyntaxNode *MakeUnary(uint32_t op, SyntaxNode *operand);
	SyntaxNode *MakeNegate(SyntaxNode *operand);
	SyntaxNode *MakePlus(SyntaxNode *operand);
	SyntaxNode *AppendArgument(SyntaxNode *list, SyntaxNode *item, int commaLine);
	SyntaxNode *MakeConstant(PType *type, uint64_t value, int line);
	SyntaxNode *MakeFloatConstant(double value, int line);
	SyntaxNode *MakeLoop(const KeywordValue &keyword, SyntaxNode *condition, SyntaxNode *body, int testAtEnd,
	                     int line);
	SyntaxNode *MakeVarInit(const KScriptToken &name, SyntaxNode *dims, SyntaxNode *init, bool isArray);
};

// The line of a node that recovery must not have lost; raises "Fatal parse error" otherwise.
int LineOf(const SyntaxNode *node);

inline SyntaxNode *TolerantAppend(SyntaxNode *list, SyntaxNode *item)
{
	return AppendRing(list, item);
}

inline FName TokenName(const KScriptToken &token)
{
	return NameFromIndex(token.Int);
}

ScriptVersion TokenVersion(const KScriptToken &token);

inline IdentifierNode *AsIdentifier(SyntaxNode *node)
{
	return static_cast<IdentifierNode *>(node);
}
inline TypeNode *AsType(SyntaxNode *node)
{
	return static_cast<TypeNode *>(node);
}
inline ExpressionNode *AsExpr(SyntaxNode *node)
{
	return static_cast<ExpressionNode *>(node);
}
inline FuncParmNode *AsParm(SyntaxNode *node)
{
	return static_cast<FuncParmNode *>(node);
}

// The generated parser's entry points (kscriptgrammar.y).
void *KScriptParserAlloc(void *(*allocate)(size_t));
void KScriptParser(void *parser, int terminal, KScriptToken token, KScriptParseContext *ctx);
void KScriptParserFree(void *parser, void (*release)(void *));

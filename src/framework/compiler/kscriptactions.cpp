// The node-building helpers of the KScript parser's reduce actions and the parser's reports.
#include "framework/compiler/internal/kscriptactions.h"

#include <cstdarg>

#include "framework/utility/engineerrors.h"
#include "kscriptgrammar.h"

// Besides giving the line, this is the null guard of the node builders: a null node throws a
// recoverable error here before it is dereferenced. MakeNegate and MakePlus call it for that check
// alone and drop the result.
int LineOf(const SyntaxNode *node)
{
	if (node == nullptr) ThrowRecoverableError("Fatal parse error");
	return node->Line;
}

ScriptVersion TokenVersion(const KScriptToken &token)
{
	// Starting from zeroes means that any part ParseVersionNumber does not fill in reads as 0,
	// since its result is not looked at here.
	ScriptVersion version = {0, 0, 0};
	ParseVersionNumber(version, token.String != nullptr ? token.String->GetText() : "");
	return version;
}

FString KScript_TerminalName(int terminal);

// Builds one message from the offending terminal and the acceptable ones. With two expected
// terminals A and B the second line reads "Expecting A or B"; with a count of 0 it stays blank.
void KScriptParseContext::ReportSyntaxError(int terminal, const int *expected, int count)
{
	FString unexpected = "Unexpected ";
	unexpected += KScript_TerminalName(terminal).GetText();
	FString expecting;
	for (int i = 0; i < count; i++)
	{
		expecting += i == 0 ? "Expecting " : " or ";
		expecting += KScript_TerminalName(expected[i]).GetText();
	}
	if (Tree->Scanner != nullptr)
	{
		Tree->Scanner->ScriptMessage("%s\n%s\n", unexpected.GetText(), expecting.GetText());
	}
	else
	{
		// Past the last lump no scanner is left to name a position.
		Printf("Script error: %s\n%s\n", unexpected.GetText(), expecting.GetText());
	}
	// StrictAppend reads this count to tell a list left empty by a reported mistake from a broken
	// tree, so a report must always raise it.
	ScriptErrorCount++;
}

void KScriptParseContext::ReportStackOverflow()
{
	StackOverflowed = true;
	ReportError("Code nested too deeply: the parser's stack is full.\n");
}

void KScriptParseContext::ReportError(const char *format, ...)
{
	va_list args;
	va_start(args, format);
	FString text;
	// The text is formatted once here and then passed on through "%s", so a percent sign that came
	// in with an argument is not taken for a format directive.
	text.VFormat(format, args);
	va_end(args);
	if (Tree->Scanner != nullptr)
		Tree->Scanner->ScriptMessage("%s", text.GetText());
	else
		Printf("Script error: %s", text.GetText());
	ScriptErrorCount++;
}

int KScriptParseContext::MessageLine() const
{
	return Tree->Scanner != nullptr ? Tree->Scanner->GetMessageLine() : 0;
}

// Does nothing without a scanner or when called twice at one read position. Once the scanner has
// moved, or another scanner has taken its place, the mode is armed again and the new pair is
// remembered.
void KScriptParseContext::StateModeOn()
{
	FScriptScanner *sc = Tree->Scanner;
	if (sc == nullptr) return;
	// State mode may hand out empty words that do not move the scanner ("/;"); re-arming it at
	// the position where it was armed last would let error recovery and the scanner hand the
	// same tokens back and forth for ever.
	if (sc == StateModeScanner && sc->ReadPos == StateModePos) return;
	StateModeScanner = sc;
	StateModePos = sc->ReadPos;
	sc->SetStateParsing(true);
}

IdentifierNode *KScriptParseContext::MakeIdentifier(FName name, int line)
{
	auto *id = Make<IdentifierNode>(NK_Identifier, line);
	id->Name = name;
	return id;
}

SyntaxNode *KScriptParseContext::AppendDotted(SyntaxNode *list, FName name)
{
	// Each appended part takes the line of the list's head. Reading it first also makes a null
	// list throw before anything is built.
	int line = LineOf(list);
	list->AppendSibling(MakeIdentifier(name, line));
	return list;
}

// Callers must keep the returned pointer: it is the old head when there was a list, but the item
// itself when the list was null.
SyntaxNode *KScriptParseContext::StrictAppend(SyntaxNode *list, SyntaxNode *item)
{
	if (list == nullptr)
	{
		// A member or item the script got wrong was reported and left out, and its list starts
		// again with the next one. Without such a report the tree itself is broken and the
		// engine stops.
		if (ScriptErrorCount == 0) ThrowFatalError("Internal script compiler error. Execution aborted.");
		return item;
	}
	list->AppendSibling(item);
	return list;
}

// Fills in the values the script left out, then chains the enum, its items and a closing
// terminator node. For A, B = 5, C, D = X, E the integer literals give A = 0 and C = 6, while E
// becomes the expression D + 1 because X is not a constant node. An enum without items is returned
// alone, with no terminator.
SyntaxNode *KScriptParseContext::MakeEnum(FName name, uint32_t baseType, SyntaxNode *items, int line,
                                          int closeLine)
{
	auto *e = Make<EnumNode>(NK_Enum, line);
	e->Name = name;
	e->BaseType = baseType;
	e->FirstElement = static_cast<ConstantDefNode *>(items);
	if (items == nullptr) return e;

	ConstantDefNode *prev = nullptr;
	SyntaxNode *node = items;
	// Siblings form a ring, so the walk ends when it is back at the first item. A value filled in
	// on one pass is read through prev on the next, which is how A, B, C count 0, 1, 2.
	do
	{
		auto *c = static_cast<ConstantDefNode *>(node);
		if (c->Kind == NK_ConstantDef && c->ValueExpr == nullptr)
		{
			if (prev == nullptr)
			{
				c->ValueExpr = MakeConstant(BuiltinSInt32, 0, c->Line);
			}
			else
			{
				auto *pv = static_cast<ExprConstNode *>(prev->ValueExpr);
				PType *type = pv != nullptr && pv->Kind == NK_ExprConst ? pv->ResultType : nullptr;
				if (type != nullptr && (type->Flags & TypeFlag_Int) && !(type->Flags & TypeFlag_IntLike))
				{
					// The sum is done unsigned so that it wraps instead of overflowing: 2147483647
					// is followed by the bits of -2147483648. The previous item's type carries
					// over.
					c->ValueExpr = MakeConstant(type, uint32_t(pv->IntValue) + 1u, c->Line);
				}
				else
				{
					// The previous value is not a plain integer constant yet, so the addition is
					// left in the tree, referring to the previous item by name.
					SyntaxNode *left = MakeExprId(prev->Name, c->Line);
					SyntaxNode *one = MakeConstant(BuiltinSInt32, 1, line);
					c->ValueExpr = MakeBinary(PEX_Add, left, one);
				}
			}
		}
		prev = c;
		node = node->Next;
	} while (node != items);

	// The terminator is added only after the loop, which casts each node in the ring to
	// ConstantDefNode.
	items->AppendSibling(Make<EnumTermNode>(NK_EnumTerm, closeLine));
	e->AppendSibling(items);
	return e;
}

SyntaxNode *KScriptParseContext::MakeGoto(IdentifierNode *qualifier, SyntaxNode *label, SyntaxNode *offset,
                                          int line)
{
	auto *g = Make<StateGotoNode>(NK_StateGoto, line);
	g->Qualifier = qualifier;
	g->TargetLabel = AsIdentifier(label);
	g->OffsetExpr = offset;
	return g;
}

FString *KScriptParseContext::NameText(const KScriptToken &word)
{
	return Tree->Strings.Intern(TokenName(word).GetChars());
}

SyntaxNode *KScriptParseContext::MakeString(FString *text, int line)
{
	auto *c = Make<ExprConstNode>(NK_ExprConst, line);
	c->Op = PEX_Constant;
	c->ResultType = BuiltinString;
	c->StringValue = text;
	return c;
}

// Collects adjacent string pieces in one buffer instead of interning every partial result. For
// "ab" "cd" "ef" the first call copies "ab" and adds "cd", the second adds "ef", and the node
// itself still holds "ab" until EndString. There is one buffer, so a sequence must be ended before
// another starts joining.
SyntaxNode *KScriptParseContext::JoinString(SyntaxNode *sequence, FString *text)
{
	if (sequence != JoiningString)
	{
		const FString *first = static_cast<ExprConstNode *>(sequence)->StringValue;
		JoiningString = sequence;
		JoinedText.assign(first->GetText(), first->Length());
	}
	JoinedText.append(text->GetText(), text->Length());
	return sequence;
}

SyntaxNode *KScriptParseContext::EndString(SyntaxNode *sequence)
{
	// A literal of a single piece never reached JoinString, so it does not match and keeps the
	// text it was made with. Null passes through as well.
	if (sequence != nullptr && sequence == JoiningString)
	{
		static_cast<ExprConstNode *>(sequence)->StringValue =
		    Tree->Strings.Intern(JoinedText.data(), JoinedText.size());
		// Forgetting the node makes the next JoinString start afresh from its own first piece.
		JoiningString = nullptr;
		JoinedText.clear();
		JoinedText.shrink_to_fit();
	}
	return sequence;
}

SyntaxNode *KScriptParseContext::MakeFlagStmt(SyntaxNode *name, bool set)
{
	auto *f = Make<FlagStmtNode>(NK_FlagStmt, LineOf(name));
	f->FlagName = AsIdentifier(name);
	f->SetFlag = set;
	return f;
}

SyntaxNode *KScriptParseContext::MakePropertyStmt(SyntaxNode *name, SyntaxNode *values)
{
	auto *p = Make<PropertyStmtNode>(NK_PropertyStmt, LineOf(name));
	p->PropertyName = AsIdentifier(name);
	p->Values = values;
	return p;
}

// A nonzero FuncName selects a function, otherwise a variable declaration is built. The void and
// single-type checks apply to variables only. The flags node is not linked in; its fields are
// copied over.
SyntaxNode *KScriptParseContext::MakeDeclaration(SyntaxNode *flagnode, SyntaxNode *types,
                                                 const DeclaratorRest &rest)
{
	auto *flags = static_cast<DeclFlagsNode *>(flagnode);
	if (rest.FuncName != 0)
	{
		auto *f = Make<FuncDeclaratorNode>(NK_FuncDeclarator, rest.Line);
		f->DeclType = AsType(types);
		f->Params = rest.Params;
		f->FuncName = NameFromIndex(rest.FuncName);
		f->FuncBody = rest.Body;
		f->Flags = rest.ConstFlag;
		if (flags != nullptr)
		{
			// Flags stand ahead of the type, so the declaration is reported at the line where they
			// begin.
			f->Line = flags->Line;
			// The bits are merged, not assigned, because Flags already holds the const flag taken
			// from the declarator.
			f->Flags |= flags->FlagBits;
			f->RequiredVersion = flags->RequiredVersion;
			f->ActionScopes = flags->ActionScopes;
			f->DeprecationText = flags->DeprecationText;
		}
		return f;
	}
	if (rest.Names == nullptr) return nullptr;
	// Both are counted: a declaration that is dropped must keep the lump from compiling.
	if (types == nullptr)
	{
		ReportError("Variables may not be of type void.\n");
		return nullptr;
	}
	// A lone node in a sibling ring points to itself, so any other Next means that more than one
	// type was given.
	if (types->Next != types)
	{
		ReportError("Variables may be of only one type.\n");
		return nullptr;
	}
	auto *v = Make<VarDeclaratorNode>(NK_VarDeclarator, types->Line);
	v->DeclType = AsType(types);
	v->Names = rest.Names;
	if (flags != nullptr)
	{
		v->Line = flags->Line;
		v->Flags = flags->FlagBits;
		v->RequiredVersion = flags->RequiredVersion;
		v->DeprecationText = flags->DeprecationText;
	}
	return v;
}

// The first flag creates the node and fixes its line; later ones only add bits, so 1 and then 4
// give 5. Callers must keep the returned pointer.
DeclFlagsNode *KScriptParseContext::AddDeclFlag(SyntaxNode *flagnode, uint32_t bit, int line)
{
	auto *flags = static_cast<DeclFlagsNode *>(flagnode);
	if (flags == nullptr) flags = Make<DeclFlagsNode>(NK_DeclFlags, line);
	flags->FlagBits |= bit;
	return flags;
}

SyntaxNode *KScriptParseContext::MakeParam(const FlagValue &quals, SyntaxNode *type, FName name,
                                           SyntaxNode *value, uint32_t extra)
{
	auto *p = Make<FuncParamDeclNode>(NK_FuncParamDecl, quals.Line != 0 ? quals.Line : LineOf(type));
	p->ParamType = AsType(type);
	p->DefaultValue = value;
	p->ParamName = name;
	p->ParamFlags = quals.Flags | extra;
	return p;
}

SyntaxNode *KScriptParseContext::MakeFuncPtrParam(const FlagValue &quals, SyntaxNode *type, uint32_t extra)
{
	auto *p = Make<FuncPtrParamDeclNode>(NK_FuncPtrParamDecl, quals.Line != 0 ? quals.Line : LineOf(type));
	p->ParamType = AsType(type);
	p->ParamFlags = quals.Flags | extra;
	return p;
}

SyntaxNode *KScriptParseContext::MakeStaticArray(SyntaxNode *type, FName name, SyntaxNode *values)
{
	auto *a = Make<StaticArrayNode>(NK_StaticArray, LineOf(type));
	a->ElementType = AsType(type);
	a->ArrayName = name;
	a->Values = values;
	return a;
}

SyntaxNode *KScriptParseContext::MakeBasicType(uint32_t code, SyntaxNode *name, bool readOnly, int line)
{
	auto *t = Make<BasicTypeNode>(NK_BasicType, line);
	t->Code = code;
	t->UserTypeName = AsIdentifier(name);
	t->IsReadOnly = readOnly;
	return t;
}

SyntaxNode *KScriptParseContext::MakeExprId(FName name, int line)
{
	auto *e = Make<ExprIdNode>(NK_ExprId, line);
	e->Op = PEX_Identifier;
	e->Name = name;
	return e;
}

SyntaxNode *KScriptParseContext::MakeVector(SyntaxNode *x, SyntaxNode *y, SyntaxNode *z, SyntaxNode *w)
{
	auto *v = Make<VectorValueNode>(NK_VectorValue, LineOf(x));
	v->Op = PEX_Vector;
	// The last component present decides the size: x and y alone give a two-part vector, z makes
	// it three and w four.
	v->ResultType = w != nullptr ? BuiltinVector4 : z != nullptr ? BuiltinVector3 : BuiltinVector2;
	v->XComp = AsExpr(x);
	v->YComp = AsExpr(y);
	v->ZComp = AsExpr(z);
	v->WComp = AsExpr(w);
	return v;
}

SyntaxNode *KScriptParseContext::MakeBinary(uint32_t op, SyntaxNode *left, SyntaxNode *right)
{
	return MakeBinary(op, left, right, LineOf(left));
}

SyntaxNode *KScriptParseContext::MakeBinary(uint32_t op, SyntaxNode *left, SyntaxNode *right, int line)
{
	// The line is passed in here, so no LineOf call has checked the left operand yet.
	if (left == nullptr) ThrowRecoverableError("Fatal parse error");
	auto *b = Make<ExprBinaryNode>(NK_ExprBinary, line);
	b->Op = op;
	b->Left = AsExpr(left);
	b->Right = AsExpr(right);
	return b;
}

SyntaxNode *KScriptParseContext::MakeUnary(uint32_t op, SyntaxNode *operand)
{
	auto *u = Make<ExprUnaryNode>(NK_ExprUnary, LineOf(operand));
	u->Op = op;
	u->Operand = AsExpr(operand);
	return u;
}

namespace
{
	// Integer or float constants made by the parser fold their sign at once.
	enum class ConstKind
	{
		None,
		Int,
		Float
	};

	// The node must not be null; both callers check that first. Types flagged both Int and IntLike
	// are left out, so their sign stays an operator in the tree.
	ConstKind FoldableConstant(const SyntaxNode *node)
	{
		if (node->Kind != NK_ExprConst) return ConstKind::None;
		const PType *type = static_cast<const ExprConstNode *>(node)->ResultType;
		if (type == nullptr) return ConstKind::None;
		if ((type->Flags & TypeFlag_Int) && !(type->Flags & TypeFlag_IntLike)) return ConstKind::Int;
		if (type->Flags & TypeFlag_Float) return ConstKind::Float;
		return ConstKind::None;
	}
} // namespace

SyntaxNode *KScriptParseContext::MakeNegate(SyntaxNode *operand)
{
	LineOf(operand);
	auto *c = static_cast<ExprConstNode *>(operand);
	switch (FoldableConstant(operand))
	{
	case ConstKind::Int:
		// Subtracting as unsigned avoids signed overflow: 5 becomes -5, and the bits of 2147483648
		// map to themselves, which read as -2147483648. The node is changed in place and reused.
		c->IntValue = int32_t(0u - uint32_t(c->IntValue));
		return c;
	case ConstKind::Float:
		c->FloatValue = -c->FloatValue;
		return c;
	default:
		return MakeUnary(PEX_Negate, operand);
	}
}

SyntaxNode *KScriptParseContext::MakePlus(SyntaxNode *operand)
{
	LineOf(operand);
	if (FoldableConstant(operand) != ConstKind::None) return operand;
	return MakeUnary(PEX_Plus, operand);
}

// Keeps argument positions when one is left empty by putting a placeholder at the comma's line.
// With both sides null the list gets two placeholders; with only the item null, one follows the
// existing arguments.
SyntaxNode *KScriptParseContext::AppendArgument(SyntaxNode *list, SyntaxNode *item, int commaLine)
{
	if (list == nullptr) list = Make<FuncParmNode>(NK_FuncParm, commaLine);
	if (item == nullptr) item = Make<FuncParmNode>(NK_FuncParm, commaLine);
	list->AppendSibling(item);
	return list;
}

SyntaxNode *KScriptParseContext::MakeConstant(PType *type, uint64_t value, int line)
{
	auto *c = Make<ExprConstNode>(NK_ExprConst, line);
	c->Op = PEX_Constant;
	c->ResultType = type;
	// Only the low 32 bits are kept, so 4294967295 is stored as -1; the type tells how to read
	// them.
	c->IntValue = int32_t(uint32_t(value));
	return c;
}

SyntaxNode *KScriptParseContext::MakeFloatConstant(double value, int line)
{
	auto *c = Make<ExprConstNode>(NK_ExprConst, line);
	c->Op = PEX_Constant;
	c->ResultType = BuiltinFloat64;
	c->FloatValue = value;
	return c;
}

SyntaxNode *KScriptParseContext::MakeLoop(const KeywordValue &keyword, SyntaxNode *condition,
                                          SyntaxNode *body, int testAtEnd, int line)
{
	// The loop node has only a "run while true" form, so every keyword but while gets its
	// condition negated: a stop test of x > 3 is stored as !(x > 3).
	if (keyword.Terminal != KST_WHILE) condition = MakeUnary(PEX_Not, condition);
	auto *loop = Make<IterationStmtNode>(NK_IterationStmt, line);
	loop->Condition = AsExpr(condition);
	loop->LoopBody = body;
	loop->TestAtEnd = testAtEnd;
	return loop;
}

SyntaxNode *KScriptParseContext::MakeVarInit(const KScriptToken &name, SyntaxNode *dims, SyntaxNode *init,
                                             bool isArray)
{
	auto *v = Make<VarInitNode>(NK_VarInit, name.Line);
	v->Name = TokenName(name);
	v->ArrayDims = dims;
	v->InitValues = init;
	// The caller says whether this is an array initializer; it is not worked out from dims or
	// init, which are stored unchecked.
	v->IsArrayInit = isArray;
	return v;
}

// The KScript syntax tree: plain node records in one arena per tree, linked into circular sibling
// rings. The parser (kscriptparser.y) builds it, the dump (syntaxdump.cpp) prints it, the copy
// (syntaxcopy.cpp) duplicates subtrees for mixins and the semantic pass reads and annotates it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "framework/utility/fstring.h"
#include "framework/utility/memarena.h"
#include "framework/utility/name.h"
#include "framework/utility/scanner.h"

class PType;
class PSymbol;

// The name of a name-table index kept as a plain integer (token values, name constants). FName
// takes indices only as predefined-name enumerators, and an index past them is no valid one.
inline FName NameFromIndex(int32_t index)
{
	static_assert(std::is_trivially_copyable_v<FName> && sizeof(FName) == sizeof(int32_t));
	FName name;
	memcpy(static_cast<void *>(&name), &index, sizeof(index));
	return name;
}

// {major, minor, revision}, ordered component by component.
using ScriptVersion = FVersionNumber;

enum NodeKind : uint32_t
{
	NK_Identifier,
	NK_Class,
	NK_Struct,
	NK_Enum,
	NK_EnumTerm,
	NK_States,
	NK_StatePart,
	NK_StateLabel,
	NK_StateStop,
	NK_StateWait,
	NK_StateFail,
	NK_StateLoop,
	NK_StateGoto,
	NK_StateLine,
	NK_VarName,
	NK_VarInit,
	NK_Type,
	NK_BasicType,
	NK_MapType,
	NK_MapIteratorType,
	NK_DynArrayType,
	NK_FuncPtrParamDecl,
	NK_FuncPtrType,
	NK_ClassType,
	NK_Expression,
	NK_ExprId,
	NK_ExprTypeRef,
	NK_ExprConst,
	NK_ExprFuncCall,
	NK_ExprMemberAccess,
	NK_ExprUnary,
	NK_ExprBinary,
	NK_ExprTernary,
	NK_FuncParm,
	NK_Statement,
	NK_CompoundStmt,
	NK_ContinueStmt,
	NK_BreakStmt,
	NK_ReturnStmt,
	NK_ExpressionStmt,
	NK_IterationStmt,
	NK_IfStmt,
	NK_SwitchStmt,
	NK_CaseStmt,
	NK_AssignStmt,
	NK_AssignStmtDecl,
	NK_LocalVarStmt,
	NK_FuncParamDecl,
	NK_ConstantDef,
	NK_Declarator,
	NK_VarDeclarator,
	NK_FuncDeclarator,
	NK_Default,
	NK_FlagStmt,
	NK_PropertyStmt,
	NK_VectorValue,
	NK_DeclFlags,
	NK_ExprClassCast,
	NK_ExprFuncPtrCast,
	NK_StaticArray,
	NK_Property,
	NK_FlagDef,
	NK_MixinDef,
	NK_MixinStmt,
	NK_ArrayIterationStmt,
	NK_MapIterationStmt,
	NK_BlockIterationStmt,
	NK_CastIterationStmt,
	NK_NumKinds
};
static_assert(NK_CastIterationStmt == 67);

// Expression operator codes; OperatorTokens maps each to the scanner token the expression tree uses.
enum ExprOperator : uint32_t
{
	PEX_None,
	PEX_Identifier,
	PEX_Super,
	PEX_Null,
	PEX_Constant,
	PEX_Call,
	PEX_Index,
	PEX_Member,
	PEX_ClassCast,
	PEX_FunctionCast,
	PEX_TypeRef,
	PEX_Vector,
	PEX_PostIncrement,
	PEX_PostDecrement,
	PEX_PreIncrement,
	PEX_PreDecrement,
	PEX_Negate,
	PEX_Plus,
	PEX_BitNot,
	PEX_Not,
	PEX_SizeOf,
	PEX_AlignOf,
	PEX_Add,
	PEX_Subtract,
	PEX_Multiply,
	PEX_Divide,
	PEX_Modulus,
	PEX_Power,
	PEX_Cross,
	PEX_Dot,
	PEX_ShiftLeft,
	PEX_ShiftRight,
	PEX_ShiftRightUnsigned,
	PEX_Concat,
	PEX_Less,
	PEX_LessEqual,
	PEX_Greater,
	PEX_GreaterEqual,
	PEX_ThreeWay,
	PEX_Is,
	PEX_Equal,
	PEX_NotEqual,
	PEX_ApproxEqual,
	PEX_BitAnd,
	PEX_BitOr,
	PEX_BitXor,
	PEX_And,
	PEX_Or,
	PEX_Assign,
	PEX_AddAssign,
	PEX_SubtractAssign,
	PEX_MultiplyAssign,
	PEX_DivideAssign,
	PEX_ModulusAssign,
	PEX_ShiftLeftAssign,
	PEX_ShiftRightAssign,
	PEX_ShiftRightUnsignedAssign,
	PEX_BitAndAssign,
	PEX_BitOrAssign,
	PEX_BitXorAssign,
	PEX_Scope,
	PEX_Conditional,
	PEX_Coerce,
	PEX_NumOps
};
static_assert(PEX_Coerce == 62);

// The scanner token of each operator code; a compound assignment has its arithmetic token.
extern const int32_t OperatorTokens[PEX_NumOps];

enum BasicTypeCode : uint32_t
{
	BT_SInt8,
	BT_UInt8,
	BT_SInt16,
	BT_UInt16,
	BT_SInt32,
	BT_UInt32,
	BT_IntAuto,
	BT_Bool,
	BT_Float64,
	BT_FloatAuto,
	BT_String,
	BT_Vector2,
	BT_Vector3,
	BT_Vector4,
	BT_Name,
	BT_Color,
	BT_State,
	BT_Sound,
	BT_UserType,
	BT_NativeType,
	BT_Let,
	BT_NumCodes
};

enum DeclFlagBit : uint32_t
{
	DF_Native = 0x1,
	DF_Static = 0x2,
	DF_Private = 0x4,
	DF_Protected = 0x8,
	DF_Latent = 0x10,
	DF_Final = 0x20,
	DF_Meta = 0x40,
	DF_Action = 0x80,
	DF_Deprecated = 0x100,
	DF_ReadOnly = 0x200,
	DF_FuncConst = 0x400,
	DF_Abstract = 0x800,
	DF_Extension = 0x1000,
	DF_Virtual = 0x2000,
	DF_Override = 0x4000,
	DF_Transient = 0x8000,
	DF_VarArg = 0x10000,
	DF_UI = 0x20000,
	DF_Play = 0x40000,
	DF_ClearScope = 0x80000,
	DF_VirtualScope = 0x100000,
	DF_Version = 0x200000,
	DF_Internal = 0x400000,
	DF_Sealed = 0x800000,
};

// The qualifier words of bits 0x1 to 0x100000 in bit order, as messages list them.
extern const char *const DeclFlagNames[21];

enum ParamFlagBit : uint32_t
{
	PF_In = 1,
	PF_Out = 2,
	PF_Optional = 4,
};

enum StateLineOption : uint8_t
{
	SLO_Bright = 1,
	SLO_Fast = 2,
	SLO_Slow = 4,
	SLO_NoDelay = 8,
	SLO_CanRaise = 16,
};

// ---- the node head and the rings ----

// Where nodes come from. Every distinct pair of script name and lump number that nodes are made
// from gets one small number for the whole run, so that the node head carries 16 bits instead of
// a pointer and a lump number: a large mod's trees hold millions of nodes. Number 0 is no source
// (no name, lump -1), which is also what a zero-filled head reads as.
struct SyntaxSourceTable
{
	// The number of the pair, added when new. No name and lump -1 is 0; so is every pair past
	// the 65,535 the head can number, which then reads as made outside any lump.
	static uint16_t Find(const char *name, int32_t lump);
	// The pooled name of a number (null for 0), its lump number (-1 for 0) and the name as an FName.
	static FString *Name(uint16_t source);
	static int32_t Lump(uint16_t source);
	static FName NameAsFName(uint16_t source);
};

// The head's `FileName` and `LumpIndex` share the source number and read as the pooled name
// pointer and the lump number.
struct NodeFileName
{
	uint16_t Source;
	operator FString *() const { return SyntaxSourceTable::Name(Source); }
	FString *operator->() const { return SyntaxSourceTable::Name(Source); }
	// Names the node after another script, keeping its lump number.
	NodeFileName &operator=(const FString *name);
};

struct NodeLumpIndex
{
	uint16_t Source;
	operator int32_t() const { return SyntaxSourceTable::Lump(Source); }
};

struct SyntaxNode
{
	SyntaxNode *Next;
	SyntaxNode *Prev;
	int32_t Line;
	union
	{
		NodeFileName FileName;
		NodeLumpIndex LumpIndex;
	};
	uint8_t Kind; // NodeKind

	// Declared so that the records extending the head may use its tail padding (a plain
	// aggregate's padding stays unused): an expression's operator code takes the last byte.
	SyntaxNode() = default;

	// Splices ring `other` (may be null) after this ring's last node; this node stays first.
	void AppendSibling(SyntaxNode *other)
	{
		if (other == nullptr) return;
		SyntaxNode *mylast = Prev;
		SyntaxNode *otherlast = other->Prev;
		mylast->Next = other;
		other->Prev = mylast;
		Prev = otherlast;
		otherlast->Next = this;
	}
};

// Appends ring b to ring a, either of which may be empty; returns the first node of the result.
inline SyntaxNode *AppendRing(SyntaxNode *a, SyntaxNode *b)
{
	if (a == nullptr) return b;
	a->AppendSibling(b);
	return a;
}

// ---- declarations ----

struct IdentifierNode : SyntaxNode
{
	FName Name;
};

struct NamedDeclNode : SyntaxNode
{
	FName Name;
	PSymbol *DeclSymbol;
};

struct StructNode : NamedDeclNode
{
	uint32_t QualifierFlags;
	SyntaxNode *Members;
	PType *CompiledType;
	ScriptVersion RequiredVersion;
};

struct ClassNode : StructNode
{
	IdentifierNode *BaseClass;
	IdentifierNode *ReplacedClass;
	IdentifierNode *SealedTo;
};

struct ConstantDefNode;

struct EnumNode : NamedDeclNode
{
	uint32_t BaseType; // BasicTypeCode
	ConstantDefNode *FirstElement;
};

struct EnumTermNode : SyntaxNode
{
};

struct ConstantDefNode : NamedDeclNode
{
	SyntaxNode *ValueExpr;
	PSymbol *ConstSymbol;
	EnumNode *OwnerEnum;
};

struct MixinDefNode : NamedDeclNode
{
	SyntaxNode *Members;
	int32_t MixinKind;
};

struct MixinStmtNode : SyntaxNode
{
	FName MixinName;
};

struct PropertyNode : NamedDeclNode
{
	IdentifierNode *FieldNames;
};

struct FlagDefNode : NamedDeclNode
{
	FName FieldName;
	int32_t BitSpec;
};

struct TypeNode;

struct StaticArrayNode : SyntaxNode
{
	TypeNode *ElementType;
	FName ArrayName;
	SyntaxNode *Values;
};

struct DefaultNode : SyntaxNode
{
	SyntaxNode *Statements;
};

// Small fields come first in the records below, where they fill the head's last byte or the
// padding their base leaves.
struct FlagStmtNode : SyntaxNode
{
	bool SetFlag;
	IdentifierNode *FlagName;
};

struct PropertyStmtNode : SyntaxNode
{
	IdentifierNode *PropertyName;
	SyntaxNode *Values;
};

// ---- states ----

struct StatesNode : SyntaxNode
{
	SyntaxNode *Parts;
	IdentifierNode *ScopeNames;
};

struct StatePartNode : SyntaxNode
{
};

struct StateLabelNode : StatePartNode
{
	FName LabelName;
};

struct StateStopNode : StatePartNode
{
};

struct StateWaitNode : StatePartNode
{
};

struct StateFailNode : StatePartNode
{
};

struct StateLoopNode : StatePartNode
{
};

struct StateGotoNode : StatePartNode
{
	IdentifierNode *Qualifier;
	IdentifierNode *TargetLabel;
	SyntaxNode *OffsetExpr;
};

struct StateLineNode : StatePartNode
{
	uint8_t Options; // StateLineOption bits
	FString *SpriteText;
	FString *FrameText;
	SyntaxNode *DurationExpr;
	SyntaxNode *OffsetPair;
	SyntaxNode *LightNames;
	SyntaxNode *ActionCall;
};

// ---- types ----

struct TypeNode : SyntaxNode
{
	SyntaxNode *ArrayDims;
};

struct BasicTypeNode : TypeNode
{
	uint32_t Code; // BasicTypeCode
	bool IsReadOnly;
	IdentifierNode *UserTypeName;
};

struct MapTypeNode : TypeNode
{
	TypeNode *KeyType;
	TypeNode *ValueType;
};

struct MapIteratorTypeNode : TypeNode
{
	TypeNode *KeyType;
	TypeNode *ValueType;
};

struct DynArrayTypeNode : TypeNode
{
	TypeNode *ElementType;
};

struct FuncPtrParamDeclNode : SyntaxNode
{
	TypeNode *ParamType;
	uint32_t ParamFlags; // ParamFlagBit
};

struct FuncPtrTypeNode : TypeNode
{
	TypeNode *ReturnTypes;
	FuncPtrParamDeclNode *ParamTypes;
	int32_t ScopeFlags;
};

struct ClassTypeNode : TypeNode
{
	IdentifierNode *RestrictTo;
};

// ---- declarators and qualifiers ----

struct CompoundStmtNode;

struct DeclaratorNode : SyntaxNode
{
	TypeNode *DeclType;
	uint32_t Flags; // DeclFlagBit
	ScriptVersion RequiredVersion;
};

struct VarNameNode;

struct VarDeclaratorNode : DeclaratorNode
{
	VarNameNode *Names;
	FString *DeprecationText;
};

struct FuncParamDeclNode;

struct FuncDeclaratorNode : DeclaratorNode
{
	FName FuncName;
	FuncParamDeclNode *Params;
	CompoundStmtNode *FuncBody;
	IdentifierNode *ActionScopes;
	FString *DeprecationText;
};

struct DeclFlagsNode : SyntaxNode
{
	IdentifierNode *ActionScopes;
	FString *DeprecationText;
	ScriptVersion RequiredVersion;
	uint32_t FlagBits; // DeclFlagBit
};

struct FuncParamDeclNode : SyntaxNode
{
	TypeNode *ParamType;
	SyntaxNode *DefaultValue;
	FName ParamName;
	uint32_t ParamFlags; // ParamFlagBit
};

struct VarNameNode : SyntaxNode
{
	FName Name;
	SyntaxNode *ArrayDims;
};

struct VarInitNode : VarNameNode
{
	SyntaxNode *InitValues;
	bool IsArrayInit;
};

// ---- expressions ----

struct ExpressionNode : SyntaxNode
{
	uint8_t Op; // ExprOperator
	PType *ResultType;
};

struct ExprIdNode : ExpressionNode
{
	FName Name;
};

struct ExprTypeRefNode : ExpressionNode
{
	PType *ReferencedType;
};

// The value is read by ResultType: strings, integers (also names and bools), floats, or 0.
struct ExprConstNode : ExpressionNode
{
	union
	{
		FString *StringValue;
		int32_t IntValue;
		double FloatValue;
		uint64_t RawValue;
	};
};

struct FuncParmNode;

struct ExprFuncCallNode : ExpressionNode
{
	ExpressionNode *Callee;
	FuncParmNode *Arguments;
};

struct ExprMemberAccessNode : ExpressionNode
{
	ExpressionNode *Object;
	FName MemberName;
};

struct ExprUnaryNode : ExpressionNode
{
	ExpressionNode *Operand;
};

struct ExprBinaryNode : ExpressionNode
{
	ExpressionNode *Left;
	ExpressionNode *Right;
};

struct ExprTernaryNode : ExpressionNode
{
	ExpressionNode *Condition;
	ExpressionNode *ThenValue;
	ExpressionNode *ElseValue;
};

struct VectorValueNode : ExpressionNode
{
	ExpressionNode *XComp;
	ExpressionNode *YComp;
	ExpressionNode *ZComp;
	ExpressionNode *WComp;
};

struct ExprClassCastNode : ExpressionNode
{
	FName ClassName;
	FuncParmNode *Arguments;
};

struct ExprFuncPtrCastNode : ExpressionNode
{
	FuncPtrTypeNode *TargetType;
	ExpressionNode *Operand;
};

struct FuncParmNode : SyntaxNode
{
	ExpressionNode *ArgValue;
	FName ArgLabel;
};

// ---- statements ----

struct StatementNode : SyntaxNode
{
};

struct CompoundStmtNode : StatementNode
{
	SyntaxNode *Statements;
};

struct ContinueStmtNode : StatementNode
{
};

struct BreakStmtNode : StatementNode
{
};

struct ReturnStmtNode : StatementNode
{
	SyntaxNode *ReturnValues;
};

struct ExpressionStmtNode : StatementNode
{
	ExpressionNode *Expr;
};

struct IterationStmtNode : StatementNode
{
	ExpressionNode *Condition;
	SyntaxNode *LoopBody;
	ExpressionStmtNode *StepExprs;
	int32_t TestAtEnd;
};

struct IfStmtNode : StatementNode
{
	ExpressionNode *Condition;
	SyntaxNode *ThenBranch;
	SyntaxNode *ElseBranch;
};

struct SwitchStmtNode : StatementNode
{
	ExpressionNode *Selector;
	SyntaxNode *Body;
};

struct CaseStmtNode : StatementNode
{
	ExpressionNode *CaseValue;
};

struct AssignStmtNode : StatementNode
{
	SyntaxNode *Targets;
	ExpressionNode *Source;
	int32_t AssignOp;
};

struct AssignStmtDeclNode : StatementNode
{
	IdentifierNode *Targets;
	ExpressionNode *Source;
	int32_t AssignOp;
};

struct LocalVarStmtNode : StatementNode
{
	TypeNode *VarType;
	VarInitNode *Variables;
};

struct ArrayIterationStmtNode : StatementNode
{
	VarNameNode *ElementVar;
	ExpressionNode *Collection;
	SyntaxNode *LoopBody;
};

struct MapIterationStmtNode : StatementNode
{
	VarNameNode *KeyVar;
	VarNameNode *ValueVar;
	ExpressionNode *Collection;
	SyntaxNode *LoopBody;
};

struct BlockIterationStmtNode : StatementNode
{
	VarNameNode *FirstVar;
	VarNameNode *SecondVar;
	VarNameNode *ThirdVar;
	ExpressionNode *Collection;
	SyntaxNode *LoopBody;
};

struct CastIterationStmtNode : StatementNode
{
	VarNameNode *CastTypeName;
	VarNameNode *ElementVar;
	ExpressionNode *Collection;
	SyntaxNode *LoopBody;
};

// ---- the tree ----

// One per base KSCRIPT lump and the lumps it includes. Nodes and pooled strings live exactly as
// long as the tree.
class SyntaxTree
{
public:
	SyntaxTree() : NodeArena(NodeBlockSize) {}
	SyntaxTree(const SyntaxTree &) = delete;
	SyntaxTree &operator=(const SyntaxTree &) = delete;

	FStringArena Strings;
	FMemoryArena NodeArena;
	SyntaxNode *TopNode = nullptr;
	ScriptVersion LanguageVersion = {2, 3, 0};
	int32_t BaseFileIndex = -1;
	FScriptScanner *Scanner = nullptr;

	// A zeroed node of `size` bytes, a ring of one, named after the scanner's lump (no file and
	// lump -1 outside parsing).
	SyntaxNode *NewNode(size_t size, uint32_t kind);
	// As NewNode, with the position of `basis` when one is given.
	SyntaxNode *NewNodeAt(size_t size, uint32_t kind, const SyntaxNode *basis);

	// A deep copy of the node (and with copySiblings of its whole ring) in this tree's arena;
	// nodes reached twice in one request share one copy. Null for a null node.
	SyntaxNode *CopyNode(const SyntaxNode *node, bool copySiblings);

	template <class T> T *New(uint32_t kind) { return static_cast<T *>(NewNode(sizeof(T), kind)); }

	// Nodes are carved out of arena allocations that double up to a quarter megabyte, so that
	// making a node is a pointer bump and the arena's block search (linear in its blocks) runs
	// rarely; the cap bounds the unused end of the last one.
	static constexpr size_t NodeBlockSize = 10240;
	static constexpr size_t FirstNodeChunk = NodeBlockSize - 48;
	static constexpr size_t LargestNodeChunk = 1 << 18;
	char *ChunkPos = nullptr;
	char *ChunkEnd = nullptr;
	size_t ChunkSize = 0;
	// Whether the arena's newest block still has the half block it adds to a large request.
	bool SpareInTopBlock = false;
	void TakeNodeChunk(size_t size);
	// The source number of the scanner's lump, looked up once per scanner.
	const FScriptScanner *NamedScanner = nullptr;
	uint16_t ScannerSource = 0;
	template <class T> T *NewAt(uint32_t kind, const SyntaxNode *basis)
	{
		return static_cast<T *>(NewNodeAt(sizeof(T), kind, basis));
	}
};

static_assert(sizeof(SyntaxNode) == 24 && sizeof(ExpressionNode) == 32 && sizeof(FlagStmtNode) == 32 &&
              sizeof(StateLineNode) == 72 && sizeof(FuncDeclaratorNode) == 80);
static_assert(NK_NumKinds <= 256 && PEX_NumOps <= 256, "kinds and operator codes fit their bytes");

// The record size of each kind, for code that copies nodes generically; 0 past the last kind.
size_t SyntaxNodeSize(uint32_t kind);

// Node creation for the KScript syntax tree and the fixed tables its codes index.
#include "syntaxtree.h"

#include <cstring>

// Creates syntax nodes in arena chunks and maps numeric codes to tokens, keywords and node sizes
// through tables read by position. NewNode carves out a zeroed node and stamps it with its kind
// and the current scanner's file; NewNodeAt builds on it and takes the position from another node.
// Each table has to keep the order of the codes that index it: an entry added in the middle shifts
// the meaning of all that follow.
const int32_t OperatorTokens[PEX_NumOps] = {
    TK_None,     TK_Identifier, TK_Super,   TK_Null,    TK_Const,  '(',        TK_Array,      '.', TK_Class,
    TK_Function, TK_Class,      TK_Vector2, TK_Incr,    TK_Decr,   TK_Incr,    TK_Decr,       '-', '+',
    '~',         '!',           TK_SizeOf,  TK_AlignOf, '+',       '-',        '*',           '/', '%',
    TK_MulMul,   TK_Cross,      TK_Dot,     TK_LShift,  TK_RShift, TK_URShift, TK_DotDot,     '<', TK_Leq,
    '>',         TK_Geq,        TK_LtGtEq,  TK_Is,      TK_Eq,     TK_Neq,     TK_ApproxEq,   '&', '|',
    '^',         TK_AndAnd,     TK_OrOr,    '=',        '+',       '-',        '*',           '/', '%',
    TK_LShift,   TK_RShift,     TK_URShift, '&',        '|',       '^',        TK_ColonColon, '?', TK_Coerce,
};

const char *const DeclFlagNames[21] = {
    "native",   "static",     "private",  "protected", "latent",   "final",      "meta",
    "action",   "deprecated", "readonly", "const",     "abstract", "extend",     "virtual",
    "override", "transient",  "vararg",   "ui",        "play",     "clearscope", "virtualscope",
};

// `size` is that of the whole derived node. No constructor runs, so a node type must be valid as
// zeroed bytes: pointers start null and Line stays 0 until someone sets it.
SyntaxNode *SyntaxTree::NewNode(size_t size, uint32_t kind)
{
	// Rounding up to a multiple of 8 keeps the next node in the chunk aligned: 41 becomes 48, and
	// 48 stays.
	size = (size + 7) & ~size_t(7);
	if (size > size_t(ChunkEnd - ChunkPos))
	{
		ChunkSize = ChunkSize == 0                     ? FirstNodeChunk
		            : ChunkSize * 2 > LargestNodeChunk ? LargestNodeChunk
		                                               : ChunkSize * 2;
		// A node too big for the planned chunk gets one of exactly its own size; the next growth
		// step is again held to LargestNodeChunk.
		if (ChunkSize < size) ChunkSize = size;
		ChunkPos = static_cast<char *>(NodeArena.Alloc(ChunkSize));
		ChunkEnd = ChunkPos + ChunkSize;
	}
	auto *node = reinterpret_cast<SyntaxNode *>(ChunkPos);
	ChunkPos += size;
	memset(static_cast<void *>(node), 0, size);
	// A new node is a ring of one. Code that walks siblings until it is back at the first relies
	// on Next never being null.
	node->Next = node->Prev = node;
	node->Kind = kind;
	node->LumpIndex = -1;
	if (Scanner != nullptr)
	{
		// The source name is interned once per change of scanner, not once per node.
		if (NamedScanner != Scanner)
		{
			NamedScanner = Scanner;
			ScannerName = Strings.Intern(Scanner->SourceName);
		}
		node->FileName = ScannerName;
		node->LumpIndex = Scanner->LumpIndex;
	}
	return node;
}

SyntaxNode *SyntaxTree::NewNodeAt(size_t size, uint32_t kind, const SyntaxNode *basis)
{
	SyntaxNode *node = NewNode(size, kind);
	if (basis != nullptr)
	{
		node->FileName = basis->FileName;
		node->LumpIndex = basis->LumpIndex;
		node->Line = basis->Line;
	}
	return node;
}

size_t SyntaxNodeSize(uint32_t kind)
{
	// The bound is explicit, so an entry left out at the end would compile as size 0, and one left
	// out earlier would give later kinds the wrong size.
	static const size_t sizes[NK_NumKinds] = {
	    sizeof(IdentifierNode),
	    sizeof(ClassNode),
	    sizeof(StructNode),
	    sizeof(EnumNode),
	    sizeof(EnumTermNode),
	    sizeof(StatesNode),
	    sizeof(StatePartNode),
	    sizeof(StateLabelNode),
	    sizeof(StateStopNode),
	    sizeof(StateWaitNode),
	    sizeof(StateFailNode),
	    sizeof(StateLoopNode),
	    sizeof(StateGotoNode),
	    sizeof(StateLineNode),
	    sizeof(VarNameNode),
	    sizeof(VarInitNode),
	    sizeof(TypeNode),
	    sizeof(BasicTypeNode),
	    sizeof(MapTypeNode),
	    sizeof(MapIteratorTypeNode),
	    sizeof(DynArrayTypeNode),
	    sizeof(FuncPtrParamDeclNode),
	    sizeof(FuncPtrTypeNode),
	    sizeof(ClassTypeNode),
	    sizeof(ExpressionNode),
	    sizeof(ExprIdNode),
	    sizeof(ExprTypeRefNode),
	    sizeof(ExprConstNode),
	    sizeof(ExprFuncCallNode),
	    sizeof(ExprMemberAccessNode),
	    sizeof(ExprUnaryNode),
	    sizeof(ExprBinaryNode),
	    sizeof(ExprTernaryNode),
	    sizeof(FuncParmNode),
	    sizeof(StatementNode),
	    sizeof(CompoundStmtNode),
	    sizeof(ContinueStmtNode),
	    sizeof(BreakStmtNode),
	    sizeof(ReturnStmtNode),
	    sizeof(ExpressionStmtNode),
	    sizeof(IterationStmtNode),
	    sizeof(IfStmtNode),
	    sizeof(SwitchStmtNode),
	    sizeof(CaseStmtNode),
	    sizeof(AssignStmtNode),
	    sizeof(AssignStmtDeclNode),
	    sizeof(LocalVarStmtNode),
	    sizeof(FuncParamDeclNode),
	    sizeof(ConstantDefNode),
	    sizeof(DeclaratorNode),
	    sizeof(VarDeclaratorNode),
	    sizeof(FuncDeclaratorNode),
	    sizeof(DefaultNode),
	    sizeof(FlagStmtNode),
	    sizeof(PropertyStmtNode),
	    sizeof(VectorValueNode),
	    sizeof(DeclFlagsNode),
	    sizeof(ExprClassCastNode),
	    sizeof(ExprFuncPtrCastNode),
	    sizeof(StaticArrayNode),
	    sizeof(PropertyNode),
	    sizeof(FlagDefNode),
	    sizeof(MixinDefNode),
	    sizeof(MixinStmtNode),
	    sizeof(ArrayIterationStmtNode),
	    sizeof(MapIterationStmtNode),
	    sizeof(BlockIterationStmtNode),
	    sizeof(CastIterationStmtNode),
	};
	// An unknown kind gives 0, which no real node has, so callers can tell it apart.
	return kind < NK_NumKinds ? sizes[kind] : 0;
}

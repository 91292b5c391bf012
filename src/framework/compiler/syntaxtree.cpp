// Node creation for the KScript syntax tree and the fixed tables its codes index.
#include "framework/compiler/syntaxtree.h"

#include <cstring>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

// Indexed by operator code, so the order must follow the PEX_ values. It cannot be searched
// backwards by token: the increment and decrement tokens appear twice, and the minus sign stands
// for three different operators.
const int32_t OperatorTokens[PEX_NumOps] = {
    TK_None,     TK_Identifier, TK_Super,   TK_Null,    TK_Const,  '(',        TK_Array,      '.', TK_Class,
    TK_Function, TK_Class,      TK_Vector2, TK_Incr,    TK_Decr,   TK_Incr,    TK_Decr,       '-', '+',
    '~',         '!',           TK_SizeOf,  TK_AlignOf, '+',       '-',        '*',           '/', '%',
    TK_MulMul,   TK_Cross,      TK_Dot,     TK_LShift,  TK_RShift, TK_URShift, TK_DotDot,     '<', TK_Leq,
    '>',         TK_Geq,        TK_LtGtEq,  TK_Is,      TK_Eq,     TK_Neq,     TK_ApproxEq,   '&', '|',
    '^',         TK_AndAnd,     TK_OrOr,    '=',        '+',       '-',        '*',           '/', '%',
    TK_LShift,   TK_RShift,     TK_URShift, '&',        '|',       '^',        TK_ColonColon, '?', TK_Coerce,
};

// A name's position is its meaning, from native at 0 to virtualscope at 20, so new names cannot be
// inserted in between.
const char *const DeclFlagNames[21] = {
    "native",   "static",     "private",  "protected", "latent",   "final",      "meta",
    "action",   "deprecated", "readonly", "const",     "abstract", "extend",     "virtual",
    "override", "transient",  "vararg",   "ui",        "play",     "clearscope", "virtualscope",
};

namespace
{
	struct SourceEntry
	{
		FString Name;
		int32_t Lump;
		bool HasName; // a node may be told it has no name but keep its lump
	};

	// Lives for the whole run and is never destroyed: nodes of trees that static objects hold
	// may still be read while the program exits.
	struct SourceRegistry
	{
		// Number n is Entries[n - 1]; a deque keeps the names in place as it grows. Names holds
		// the same texts as FNames, which every converted node's position reads.
		std::deque<SourceEntry> Entries;
		// Grows in step with Entries, so one source number indexes both.
		std::vector<FName> Names;
		std::unordered_map<std::string, uint16_t> Numbers; // keyed by lump number and name
	};

	// Created on first use, so static objects that build nodes before main starts already find it
	// ready.
	SourceRegistry &Sources()
	{
		static SourceRegistry *registry = new SourceRegistry;
		return *registry;
	}
} // namespace

// Returns the number of a name and lump pair, registering it the first time. Equal pairs share a
// number, and zero stands for no source.
uint16_t SyntaxSourceTable::Find(const char *name, int32_t lump)
{
	if (name == nullptr && lump == -1) return 0;
	SourceRegistry &reg = Sources();
	// The first character keeps a missing name apart from an empty one. The lump follows as a
	// fixed number of raw bytes, so the name starts at the same offset in each key and two pairs
	// cannot run together.
	std::string key(1, name != nullptr ? 'n' : '-');
	key.append(reinterpret_cast<const char *>(&lump), sizeof(lump));
	if (name != nullptr) key += name;
	auto found = reg.Numbers.find(key);
	if (found != reg.Numbers.end()) return found->second;
	// Numbers must fit 16 bits and zero is taken, which leaves 1 to 65535. Once they are used up,
	// new pairs get zero while known ones are still found above.
	if (reg.Entries.size() >= 0xFFFF) return 0;
	reg.Entries.push_back({FString(name != nullptr ? name : ""), lump, name != nullptr});
	reg.Names.push_back(FName(name));
	// Taken after the push, so the first entry becomes number 1.
	auto number = uint16_t(reg.Entries.size());
	reg.Numbers.emplace(std::move(key), number);
	return number;
}

// Expects zero or a number that Find returned. Null means either no source or an entry registered
// without a name, whose lump can still be read.
FString *SyntaxSourceTable::Name(uint16_t source)
{
	if (source == 0) return nullptr;
	SourceEntry &entry = Sources().Entries[source - 1u];
	return entry.HasName ? &entry.Name : nullptr;
}

int32_t SyntaxSourceTable::Lump(uint16_t source)
{
	// The -1 mirrors Find, which turns a null name with lump -1 back into zero.
	return source == 0 ? -1 : Sources().Entries[source - 1u].Lump;
}

FName SyntaxSourceTable::NameAsFName(uint16_t source)
{
	return source == 0 ? FName(NAME_None) : Sources().Names[source - 1u];
}

NodeFileName &NodeFileName::operator=(const FString *name)
{
	// Entries are shared between nodes, so a rename looks up another number and leaves the entry
	// alone. The lump is kept: setting null on a node from lump 7 gives the nameless entry for
	// lump 7.
	Source =
	    SyntaxSourceTable::Find(name != nullptr ? name->GetText() : nullptr, SyntaxSourceTable::Lump(Source));
	return *this;
}

// The arena gives a request larger than its block size a block of its own with half a block to
// spare; that spare is taken as the next chunk, so no block keeps unused room behind the nodes.
void SyntaxTree::TakeNodeChunk(size_t size)
{
	constexpr size_t spare = NodeBlockSize / 2;
	if (SpareInTopBlock && size <= spare)
	{
		// Cleared at once because the spare half can be handed out only once. A request too large
		// for it skips this branch and gets a new chunk below.
		SpareInTopBlock = false;
		ChunkPos = static_cast<char *>(NodeArena.Alloc(spare));
		ChunkEnd = ChunkPos + spare;
		return;
	}
	// Starts at FirstNodeChunk and doubles up to LargestNodeChunk, so small trees take little
	// memory and large ones need few requests. What was left of the previous chunk is given up.
	ChunkSize = ChunkSize == 0                     ? FirstNodeChunk
	            : ChunkSize * 2 > LargestNodeChunk ? LargestNodeChunk
	                                               : ChunkSize * 2;
	// A single record larger than the planned chunk must still fit.
	if (ChunkSize < size) ChunkSize = size;
	ChunkPos = static_cast<char *>(NodeArena.Alloc(ChunkSize));
	ChunkEnd = ChunkPos + ChunkSize;
	SpareInTopBlock = ChunkSize + 48 > NodeBlockSize;
}

SyntaxNode *SyntaxTree::NewNode(size_t size, uint32_t kind)
{
	// Rounds up to a multiple of 8, so 41 becomes 48 and 40 stays, which keeps the following node
	// aligned.
	size = (size + 7) & ~size_t(7);
	if (size > size_t(ChunkEnd - ChunkPos)) TakeNodeChunk(size);
	auto *node = reinterpret_cast<SyntaxNode *>(ChunkPos);
	ChunkPos += size;
	// No constructor runs for a node. Its fields start as zero bytes, so a node type must accept
	// that as its initial state.
	memset(static_cast<void *>(node), 0, size);
	// A lone node is a ring of one. Code that walks or joins siblings relies on these links never
	// being null.
	node->Next = node->Prev = node;
	node->Kind = uint8_t(kind);
	if (Scanner != nullptr)
	{
		// Find builds a key and searches a map, so its result is kept until a different scanner
		// object is in use.
		if (NamedScanner != Scanner)
		{
			NamedScanner = Scanner;
			ScannerSource = SyntaxSourceTable::Find(Scanner->SourceName.GetText(), Scanner->LumpIndex);
		}
		node->FileName.Source = ScannerSource;
	}
	return node;
}

SyntaxNode *SyntaxTree::NewNodeAt(size_t size, uint32_t kind, const SyntaxNode *basis)
{
	SyntaxNode *node = NewNode(size, kind);
	if (basis != nullptr)
	{
		// Replaces the scanner's file with that of the basis and sets the line, which NewNode
		// leaves at zero.
		node->FileName.Source = basis->FileName.Source;
		node->Line = basis->Line;
	}
	return node;
}

size_t SyntaxNodeSize(uint32_t kind)
{
	// Must follow the order of the NK_ kinds. CopyInto copies exactly this many bytes, so too
	// small a size would lose the last fields and too large a one would read past the record.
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
	// Zero marks an unknown kind, and CopyInto then leaves the node out.
	return kind < NK_NumKinds ? sizes[kind] : 0;
}

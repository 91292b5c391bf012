// KCCCompiler, the KScript semantic pass: sorts one syntax tree's declarations into work records,
// expands mixins and runs the phases that make classes, structs, constants, fields and functions
// in the type system. kcccompiler.cpp has the frame and the collection, kcctypes.cpp the class and
// struct types and the type resolution, kccfields.cpp the fields.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "framework/utility/name.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/compiler/syntaxtree.h"
#include "framework/utility/dynarray.h"
#include "framework/utility/tmap.h"

class FSourceLocation;
class FxCompoundStatement;
class FxExpression;
class FxExpressionList;
class PClassInfo;
class PContainerType;
class PType;

// The source position of a syntax node, for expression nodes made from it.
FSourceLocation NodePosition(const SyntaxNode *node);

struct StructEntry
{
	virtual ~StructEntry() = default;

	PSymbolTable MemberNames;
	StructNode *Definition = nullptr;
	ClassNode *EnclosingClassNode = nullptr;
	PClassInfo *EnclosingClass = nullptr;
	PSymbolTreeNode *NameSymbol = nullptr;
	TDynArray<EnumNode *> EnumList;
	TDynArray<ConstantDefNode *> ConstantList;
	TDynArray<VarDeclaratorNode *> FieldList;
	TDynArray<FuncDeclaratorNode *> FunctionList;
	TDynArray<StaticArrayNode *> StaticArrayList;
	TDynArray<FlagDefNode *> StructFlagDefList;
};

struct ClassEntry : StructEntry
{
	ClassNode *ClassDefinition = nullptr;
	TDynArray<DefaultNode *> DefaultList;
	TDynArray<StatesNode *> StateList;
	TDynArray<PropertyNode *> PropertyList;
	TDynArray<FlagDefNode *> FlagDefList;
};

struct MixinEntry
{
	MixinDefNode *Definition = nullptr;
	PSymbolTreeNode *NameSymbol = nullptr;
};

// The language version as the type system stores it.
inline VersionInfo ToVersionInfo(const ScriptVersion &v)
{
	return VersionInfo{v.major, v.minor, v.revision};
}

// True when `v` is at least major.minor.revision.
inline bool VersionAtLeast(const ScriptVersion &v, uint16_t major, uint16_t minor, uint32_t revision = 0)
{
	return !(ToVersionInfo(v) < VersionInfo{major, minor, revision});
}

// A folded constant with its type: Int for integers, Float for floats, Text for strings.
struct ConstValue
{
	PType *Type = nullptr;
	int Int = 0;
	double Float = 0;
	FString Text;
};

// The value of a resolved constant node; false when the node is no constant.
bool ConstantOfNode(FxExpression *node, ConstValue &out);

// The name components of a type node joined with "." (a.b.c).
FString QualifiedNameText(const TypeNode *type);
// Maps, map iterators, dynamic arrays and structs other than the vectors and quaternions.
bool PassesByReference(PType *type);

class KCCCompiler;
// Makes the compiler of one lump: the core compiler, or a game's compiler over it.
using KCCCompilerFactory = KCCCompiler *(*)(SyntaxTree &tree, PSymbolTable *declaredNames,
                                            PSymbolTable *fileNamespace, int sourceLump,
                                            const ScriptVersion &version);

// Parses and compiles every KSCRIPT lump in lump order, each with the lumps it includes and a
// compiler of its own from `make` (the core compiler when null). Warnings add up over the lumps: a
// lump compiled with warnings prints "%d warnings while compiling %s" with the running total; the
// first lump whose compile has errors raises "%d errors, %d warnings while compiling %s". Returns
// the number of lumps compiled. The native tables must be built first.
int KScript_CompileAllLumps(KCCCompilerFactory make = nullptr);

// Prints every registered native function that no script declares, those of types no script
// declares included; returns how many there are.
int ReportUndeclaredNatives();

class KCCCompiler
{
public:
	KCCCompiler(SyntaxTree &tree, PSymbolTable *declaredNames, PSymbolTable *fileNamespace, int sourceLump,
	            const ScriptVersion &version);
	virtual ~KCCCompiler();
	KCCCompiler(const KCCCompiler &) = delete;
	KCCCompiler &operator=(const KCCCompiler &) = delete;

	virtual int Compile();
	// The number of implicit arguments of an allowed `action` function, or negative.
	virtual int CheckActionKeyword(FuncDeclaratorNode *func, uint32_t &funcflags, int useflags,
	                               StructEntry *entry);
	// True when the class's metadata size was set here.
	virtual bool PrepareClass(PClassInfo *cls);
	virtual void SetImplicitArgs(TDynArray<PType *> *args, TDynArray<uint32_t> *argflags,
	                             TDynArray<FName> *argnames, PContainerType *cls, uint32_t funcflags,
	                             int useflags);
	virtual void InitDefaults();
	// The game a class of that name belongs to when the game's own classes are not defined here
	// ("Strife"), so that an unknown base class says which game it assumed; null for none.
	virtual const char *GameOfMissingClass(FName) const { return nullptr; }

	void Error(const SyntaxNode *node, const char *format, ...) __attribute__((format(printf, 3, 4)));
	void Warn(const SyntaxNode *node, const char *format, ...) __attribute__((format(printf, 3, 4)));

	PSymbolTreeNode *DeclareName(FName name, SyntaxNode *node, PSymbolTable *table, bool searchparents);
	void AddMixin(MixinDefNode *definition, PSymbolTreeNode *symbol);
	MixinDefNode *LookupMixin(MixinStmtNode *statement, int kind);
	void CollectStruct(StructNode *node, PSymbolTreeNode *symbol, ClassNode *enclosing);
	void CollectClass(ClassNode *node, PSymbolTreeNode *symbol);

	// Class and struct types (kcctypes.cpp).
	void CreateClassTypes();
	void CreateStructTypes();

	// Type resolution (kcctypes.cpp).
	PType *DetermineType(PType *outer, SyntaxNode *decl, FName name, TypeNode *type, bool allowArrays,
	                     bool forMember);
	PType *ResolveNamedType(TypeNode *type, IdentifierNode *component, PSymbolTable *table, bool native);
	PType *ApplyArrayDimensions(PType *base, SyntaxNode *decl, SyntaxNode *dims, PContainerType *scope,
	                            bool &nosize);

	// Fields (kccfields.cpp).
	void CompileAllFields();
	TDynArray<StructEntry *> OrderStructs();
	void PlaceStructInOrder(TDynArray<StructEntry *> &result, StructEntry *entry);
	bool LayOutFields(PContainerType *container, TDynArray<VarDeclaratorNode *> &fields, PSymbolTable *table,
	                  bool isStruct, bool hasNativeChildren);
	static FString QualifierText(uint32_t flags);

	// Constants and enumerators (kccconstants.cpp).
	void CompileAllConstants();
	void PublishConstant(ConstantDefNode *def, PSymbolTable *target);
	void CompileConstantArrays(StructEntry *entry);
	// Folds a constant expression: literals, published constant names, negation, arithmetic.
	bool FoldConstantNode(SyntaxNode *node, PContainerType *scope, ConstValue &out);
	// Converts and resolves a class-level expression (a constant, a default, an initializer) in
	// the scope of `owner`, cast to `castTo` when one is given. Quiet: a result that is not a
	// constant is dropped (null) with every message it raised, so that it can be tried again
	// once more names are published; otherwise the messages stand and the result is returned.
	FxExpression *ResolveInClassScope(SyntaxNode *node, PContainerType *owner, PType *castTo, bool quiet);
	// The integer value of a constant expression in a class's scope, as the definition readers take
	// their numbers: a float is truncated with the usual warning, and anything that does not fold is
	// "Expression is not constant" and 0.
	int IntConstFromNode(SyntaxNode *node, PContainerType *scope);

	// Function declarations (kccfunctions.cpp).
	void InitFunctions();
	void CompileFunction(StructEntry *entry, FuncDeclaratorNode *func, bool forClass);

	// Conversion into expression trees (kccconvert.cpp).
	FxExpression *ConvertCompoundAssignment(ExprBinaryNode *node, int tok, FxExpression *destination,
	                                        FxExpression *source);
	// A node the conversion cannot handle abandons the whole compile with a recoverable error,
	// raised once the outermost node's tree is freed.
	FxExpression *ConvertNode(SyntaxNode *node);
	FxExpression *ConvertNested(SyntaxNode *node);
	FxExpression *ConvertBody(PContainerType *owner, SyntaxNode *body);
	void ConvertStatements(FxCompoundStatement *compound, SyntaxNode *first);
	FxExpression *ConvertConstant(ExprConstNode *node);

	// Conversion of statements (kccconvertstmt.cpp).
	FxExpression *ConvertStatement(SyntaxNode *node);
	FxExpression *ConvertLocalVariables(LocalVarStmtNode *node);
	// The body of an if branch or a loop; a bare declaration gets a block of its own, so that
	// its name ends with the body.
	FxExpression *ConvertScopedStatement(SyntaxNode *statement, SyntaxNode *body);
	// Converts every node of the ring, in order, into `list`.
	void ConvertRing(FxExpressionList &list, SyntaxNode *first);

	// True when the sources come from the engine's own base archive.
	bool FromBaseArchive() const;

	TDynArray<ConstantDefNode *> NamespaceConstants;
	TDynArray<StructEntry *> StructEntries;
	TDynArray<ClassEntry *> ClassEntries;
	TDynArray<MixinEntry *> MixinEntries;
	ScriptVersion LanguageVersion;
	PContainerType *BodyClass = nullptr;
	PSymbolTable *DeclaredNames;
	PSymbolTable *FileNamespace;
	SyntaxTree *Tree;
	int SourceLump;

private:
	void Report(const SyntaxNode *node, bool error, const char *format, va_list args);
	void ExpandMixins(ClassNode *node, bool &failed);
	bool CollectMember(StructEntry *entry, SyntaxNode *member, EnumNode *&currentEnum,
	                   TDynArray<FlagDefNode *> &flagDefs);
	void MakePlaceholderClass(ClassEntry *entry, PClassInfo *parent);
	void PublishClass(ClassEntry *entry);
	// False, with the parent's name, while the parent's record is still waiting to be created.
	bool TryCreateClass(ClassEntry *entry, const TMap<FName, bool> &pendingNames, FName &waitFor);
};

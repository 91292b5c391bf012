// The code buffer the script compiler emits a function into (VMFunctionBuilder, with its
// register pools, constant pools and line table), the call emitter that writes one call sequence
// through it, the build queue that turns every queued body into a VMScriptFunction, and the
// -dumpdisasm listing writer. The interpreters run what this produces; vmdisasm.cpp prints it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "framework/utility/fstring.h"
#include "framework/utility/memarena.h"
#include "framework/utility/name.h"
#include "framework/utility/sourcelocation.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/utility/dynarray.h"
#include "framework/utility/tmap.h"
#include "framework/scriptruntime/vm/vm.h"

class VMFunctionBuilder;
class PFunction;
class PFunctionPointer;
class PPrototype;
class PSymbolTable;
class PType;

// ---------------------------------------------------------------------------------------------
// The script compiler's side of the seam. The compiler proper builds expression trees out of
// FxExpression subclasses; the builder, the call emitter and the build queue only need the few
// operations declared here.
// ---------------------------------------------------------------------------------------------

// Descriptor of an emitted value: where it lives and how it may be reused.
struct ExpEmit
{
	// The no-value descriptor: register 0, register type 128 (no value), one register.
	ExpEmit()
	    : RegIndex(0), RegClass(REGT_NIL), RegSpan(1), Constant(false), Pinned(false), EndsInReturn(false),
	      AddressWanted(false)
	{
	}
	// Describes an existing register or constant-pool entry without allocating anything.
	ExpEmit(int reg, int type, bool konst = false, bool pinned = false)
	    : RegIndex(uint16_t(reg)), RegClass(uint8_t(type)), RegSpan(1), Constant(konst), Pinned(pinned),
	      EndsInReturn(false), AddressWanted(false)
	{
	}
	// Allocates `count` consecutive registers of bank `type` from the builder. A bank with no
	// room raises "Register limit exceeded", so a register number never wraps.
	ExpEmit(VMFunctionBuilder *build, int type, int count = 1);

	// Gives the registers back unless the value is a constant or pinned.
	void Free(VMFunctionBuilder *build);
	// Marks the registers as used again unless the value is a constant or pinned.
	void Reuse(VMFunctionBuilder *build);
	// The operand-type byte of PARAM/RESULT/RET: the register type, +0x20 for the address of a
	// pinned register, +4 for a constant, else the multi-register flags for 2, 3 or 4 registers.
	int ParamFlags() const;

	uint16_t RegIndex;
	uint8_t RegClass;
	uint8_t RegSpan;
	bool Constant;
	bool Pinned;
	bool EndsInReturn;
	bool AddressWanted;
};

// The kind id of every expression node class, so that nodes are told apart without run-time
// type information. A subclass that keeps its base's kind shares the value; the gaps belong to
// no class and the numbering is fixed (the game-side node classes use 3, 43, 62, 63, 64 and 90).
enum class ExprKind : int32_t
{
	Identifier = 1,
	MemberIdentifier = 2,
	ClassDefaults = 3,
	Constant = 4,
	BoolCast = 5,
	IntCast = 6,
	FloatCast = 7,
	NameCast = 8,
	StringCast = 9,
	ColorCast = 10,
	SoundCast = 11,
	TranslationCast = 12,
	TypeCast = 13,
	PlusSign = 14,
	MinusSign = 15,
	UnaryNotBitwise = 16,
	UnaryNotBoolean = 17,
	SizeAlign = 18,
	PreIncrDecr = 19,
	PostIncrDecr = 20,
	Assign = 21,
	AssignSelf = 22,
	Binary = 23,
	BinaryLogical = 24,
	DotCross = 25,
	Conditional = 26,
	Abs = 27,
	ATan2 = 28,
	ATan2Vec = 29,
	New = 30,
	MinMax = 31,
	Random = 32,
	RandomPick = 33,
	Random2 = 35,
	ClassMember = 36,
	StructMember = 37,
	LocalVariable = 38,
	Self = 39,
	ArrayElement = 40,
	FunctionCall = 41,
	MemberFunctionCall = 42,
	ActionSpecialCall = 43,
	FlopFunctionCall = 44,
	VMFunctionCall = 45,
	Sequence = 46,
	IfStatement = 48,
	WhileLoop = 50,
	DoWhileLoop = 51,
	ForLoop = 52,
	ForEachLoop = 53,
	TwoArgForEachLoop = 54,
	ThreeArgForEachLoop = 55,
	TypedForEachLoop = 56,
	JumpStatement = 57,
	ReturnStatement = 58,
	ClassTypeCast = 59,
	ClassPtrCast = 60,
	FunctionPtrCast = 61,
	StateByIndex = 62,
	RuntimeStateIndex = 63,
	MultiNameState = 64,
	Nop = 66,
	LocalVariableDeclaration = 67,
	SwitchStatement = 68,
	CaseStatement = 69,
	VectorValue = 70,
	VectorBuiltin = 72,
	TypeCheck = 73,
	DynamicCast = 74,
	GlobalVariable = 75,
	Super = 76,
	StackVariable = 77,
	MultiAssign = 78,
	MultiAssignDecl = 79,
	StaticArray = 80,
	StaticArrayVariable = 81,
	CVar = 82,
	NamedNode = 83,
	GetClass = 84,
	GetParentClass = 85,
	GetClassName = 86,
	IsAbstract = 87,
	StrLen = 88,
	ColorLiteral = 89,
	GetDefaultByType = 90,
	FontCast = 91,
	LocalArrayDeclaration = 92,
	OutVarDereference = 93,
	ToVector = 94,
};

// The value in registers: a constant is loaded into a fresh register of its type (instructions
// that read registers cannot take a pool index), anything else is returned as it is.
ExpEmit EmitLoadConstant(VMFunctionBuilder *build, const ExpEmit &value);
// The lk opcode that loads a constant of that register type.
int LoadConstantOp(int regtype);

class FxCompoundStatement;
class FxExpression;
class FxLocalVariableDeclaration;
class FxLoopStatement;
class PContainerType;
class PSymbol;

// What the compiler knows while it resolves one function body or one class-level expression.
// The loop, switch and compound statements save and restore the first three fields around
// their own resolution, so that they always describe the innermost construct.
class FxCompileContext
{
public:
	// A function body, as the build queue resolves it.
	FxCompileContext(PSymbolTable *globals, PFunction *func, PPrototype *retproto, bool fromDecorate,
	                 int stateIndex, int stateCount, int lump, const VersionInfo &version);
	// Class scope: constants, defaults and other class-level expressions.
	FxCompileContext(PSymbolTable *globals, PContainerType *owner, bool fromDecorate,
	                 const VersionInfo &version);
	~FxCompileContext();
	FxCompileContext(const FxCompileContext &) = delete;
	FxCompileContext &operator=(const FxCompileContext &) = delete;

	// The symbol in the owner type's table or its parents', with the table it was found in.
	PSymbol *FindInClass(FName name, PSymbolTable *&symt);
	// The same in the type of the compiled function's self argument.
	PSymbol *FindInSelfClass(FName name, PSymbolTable *&symt);
	PSymbol *FindGlobal(FName name);
	// The local of that name in the current block chain, innermost first, then the argument of
	// that name (script compiler).
	FxLocalVariableDeclaration *FindLocalVariable(FName name);
	// Whether a variable with these flags may be written by this code; internal fields are
	// writable only from their own resource file.
	bool CheckWritable(int flags, int fileno) const;
	// Merges the return types of one return statement into ReturnPrototype (script compiler).
	void CheckReturn(PPrototype *proto, const FSourceLocation &pos);

	FxExpression *BreakTarget = nullptr;
	FxLoopStatement *InnermostLoop = nullptr;
	FxCompoundStatement *CurrentBlock = nullptr;
	// The return types of the compiled function; null while the return statements still
	// decide them.
	PPrototype *ReturnPrototype;
	PFunction *CompiledFunction;
	PContainerType *OwnerClass;
	bool IsDecorate;
	int32_t ActionStateIndex;
	int32_t ActionStateCount;
	int32_t SourceLump;
	// Set when self was used in an ambiguous context; the build queue copies it into the function.
	bool SelfAmbiguous = false;
	// The declarations of the function's named arguments, owned by the context.
	TDynArray<FxLocalVariableDeclaration *> ArgumentDeclarations;
	PSymbolTable *GlobalSymbols;
	VersionInfo LanguageVersion;
	// "KScript version %d.%d.%d" (to be filled in by messages) from 2.3 on, else "DECORATE".
	FString VersionText;

private:
	void SetVersionText();
};

// The code-position lists of a condition: placeholder jumps to patch once the target is known.
using FxJumpList = TDynArray<size_t>;

// One node of a compiled expression tree. Nodes live in the compiler's node arena: deleting one
// runs its destructor and returns no memory; FFunctionBuildQueue::Build releases the arena. A
// node owns its children: its destructor deletes each of them, and a parent that hands a child
// on as its own replacement clears its pointer first.
class FxExpression
{
public:
	FxExpression(ExprKind kind, const FSourceLocation &pos) : Position(pos), Kind(kind) {}
	virtual ~FxExpression() = default;

	static void *operator new(size_t size);
	static void operator delete(void *) {}

	// The node that takes this one's place: itself, a replacement, or null after an error was
	// reported (this node and its children are then gone).
	virtual FxExpression *Resolve(FxCompileContext &ctx);
	virtual bool IsConstant() const;
	// Whether the node can give its address; `writable` (may be null) receives whether the
	// address may be written through.
	virtual bool TakeAddress(FxCompileContext &ctx, bool *writable);
	virtual PPrototype *GetReturnPrototype();
	// A body that only calls another function can be that function; null otherwise.
	virtual VMFunction *DirectCallTarget(PFunction *callingfunc, const VersionInfo &ver);
	// Whether every path through the statement ends in a return.
	virtual bool AlwaysReturns();
	// The bit of a bool bit-field member; -1 for anything else.
	virtual int GetBitIndex();
	virtual ExpEmit Emit(VMFunctionBuilder *build);
	// Code that jumps when the value is false (when it is true with `invert`); the jumps to
	// patch join `no`. Conditions that jump both ways also fill `yes`.
	virtual void EmitConditionJumps(VMFunctionBuilder *build, bool invert, FxJumpList &yes, FxJumpList &no);
	// Emits the node as a statement, its value discarded.
	void EmitStatement(VMFunctionBuilder *build);

	FSourceLocation Position;
	PType *ResultType = nullptr; // the type of the value, once resolved
	bool Resolved = false;
	// Cleared on expressions used as statements, whose value nobody reads.
	bool ResultNeeded = true;
	const ExprKind Kind;
};

// A function argument or local variable. The build queue declares the arguments of every body
// so that they take the first registers of each bank, in argument order. Float-component vector
// types are held in their double forms, so every component of a register variable is one register.
class FxLocalVariableDeclaration : public FxExpression
{
public:
	FxLocalVariableDeclaration(PType *type, FName name, FxExpression *initval, int flags,
	                           const FSourceLocation &pos)
	    : FxLocalVariableDeclaration(ExprKind::LocalVariableDeclaration, type, name, initval, flags, pos)
	{
	}
	~FxLocalVariableDeclaration() override;

	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;
	// Releases the variable at the end of its block: its registers, or its struct's destructor.
	void CloseScope(VMFunctionBuilder *build);
	void SetRegister(const ExpEmit &emit) { Register = emit.RegIndex; }

	FName VariableName;
	FxExpression *Initializer;
	int32_t VariableFlags;
	uint8_t RegisterCount;
	FxExpression *ClearCall = nullptr; // owned
	int32_t StackOffset = -1;
	int32_t Register = -1;

protected:
	// For the array declarations, which are locals of kinds of their own.
	FxLocalVariableDeclaration(ExprKind kind, PType *type, FName name, FxExpression *initval, int flags,
	                           const FSourceLocation &pos);
};

// Converts a local's initializer (or a returned value) to the variable's (the return) type;
// installed by the script compiler, whose conversion nodes do the work. Without it the value is
// only resolved. Given the automatic type, it settles a resolved `let` initializer's own type:
// a function name becomes a pointer of the function's type.
extern FxExpression *(*LocalInitializerCastHook)(FxExpression *init, PType *type, FxCompileContext &ctx);
// The resolved call of Clear on a dynamic-array local's storage, which empties it each time the
// declaration runs; installed by the script compiler, whose call nodes build it. Null after an
// error.
extern FxExpression *(*DynArrayClearCallHook)(FxLocalVariableDeclaration *local, FxCompileContext &ctx);

// Statements in order, with no scope of their own.
class FxSequence : public FxExpression
{
public:
	explicit FxSequence(const FSourceLocation &pos) : FxSequence(ExprKind::Sequence, pos) {}
	~FxSequence() override;

	void Add(FxExpression *statement)
	{
		if (statement != nullptr) statement->ResultNeeded = false;
		Statements.Push(statement);
	}
	FxExpression *Resolve(FxCompileContext &ctx) override;
	bool AlwaysReturns() override;
	VMFunction *DirectCallTarget(PFunction *callingfunc, const VersionInfo &ver) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;
	// The resolution shared by sequences and blocks: every statement is resolved, also after an
	// earlier one failed, so that each reports its own errors.
	FxExpression *ResolveStatements(FxCompileContext &ctx);

	TDynArray<FxExpression *> Statements;

protected:
	FxSequence(ExprKind kind, const FSourceLocation &pos) : FxExpression(kind, pos) {}
};

// A block in braces: the scope of the locals declared directly in it.
class FxCompoundStatement : public FxSequence
{
public:
	explicit FxCompoundStatement(const FSourceLocation &pos) : FxSequence(ExprKind::Sequence, pos) {}

	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;
	bool CheckLocalVariable(FName name) const;
	// The declaration of that name in this block or the blocks enclosing it, innermost first.
	FxLocalVariableDeclaration *FindLocalVariable(FName name) const;

	// Records a declaration resolved in this block; the first of a name is the one found.
	void AddLocalVariable(FxLocalVariableDeclaration *local);
	// The block's own declaration of that name, or null: by hash once the block has more than a
	// few, since a block may declare thousands and each declaration and use asks.
	FxLocalVariableDeclaration *OwnLocalVariable(FName name) const;

	TDynArray<FxLocalVariableDeclaration *> LocalVariables; // not owned, in order of declaration
	// Made only for a block with many locals: a node the arena drops without its destructor (a
	// body compiled but never built) then holds no allocation of its own.
	std::unique_ptr<TMap<FName, FxLocalVariableDeclaration *>> LocalNames;
	FxCompoundStatement *Enclosing = nullptr;
};

// Calls the destructor of a struct local whose storage is in the frame's extra space.
void EmitStructLocalDestructor(VMFunctionBuilder *build, FxLocalVariableDeclaration *local);

// A return of zero, one or several values (a function may declare several return types).
class FxReturnStatement : public FxExpression
{
public:
	// One value, or none when `value` is null.
	FxReturnStatement(FxExpression *value, const FSourceLocation &pos);
	// Takes the values over; `values` is left empty.
	FxReturnStatement(TDynArray<FxExpression *> &values, const FSourceLocation &pos);
	~FxReturnStatement() override;

	FxExpression *Resolve(FxCompileContext &ctx) override;
	bool AlwaysReturns() override { return true; }
	VMFunction *DirectCallTarget(PFunction *callingfunc, const VersionInfo &ver) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;

	TDynArray<FxExpression *> Values; // owned
};

// The compiler's node arena: every expression node and local declaration, 65536-byte blocks.
extern FMemoryArena FxAlloc;

// ---------------------------------------------------------------------------------------------
// Function builder
// ---------------------------------------------------------------------------------------------

// Allocation state of one register bank of 256 registers.
class VMRegisterPool
{
public:
	VMRegisterPool();

	// First register of `count` (1 to 32) free consecutive registers, now allocated; -1 when no
	// such run is free or the count is out of range.
	int Get(int count);
	void Return(int reg, int count);
	// Takes a register that is free again (handed out before); false when it is in use.
	bool Reuse(int reg);
	// Whether the register has been given back at least once (its contents may be stale).
	bool IsDirty(int reg) const;
	int GetMostUsed() const { return MostUsed; }

	uint32_t Used[8];
	uint32_t Returned[8];
	int MostUsed;
};

// Key of the float constant map: hashed by its bit pattern (high word xor low word) but compared
// by value, so 0.0 and -0.0 share an entry and a NaN never matches.
struct VMFloatConstantKey
{
	double Value;
};

template <> struct THashTraits<VMFloatConstantKey>
{
	static uint32_t Hash(const VMFloatConstantKey &key);
	static bool Equal(const VMFloatConstantKey &a, const VMFloatConstantKey &b) { return a.Value == b.Value; }
};

class VMFunctionBuilder
{
public:
	explicit VMFunctionBuilder(int numimplicits);
	~VMFunctionBuilder();
	VMFunctionBuilder(const VMFunctionBuilder &) = delete;
	VMFunctionBuilder &operator=(const VMFunctionBuilder &) = delete;

	// Copies the code, the pools and the line table into the function and sets its register
	// counts and frame size. A bank that used all 256 registers cannot be described by the
	// function's 8-bit counts and raises "Register limit exceeded".
	void MakeFunction(VMScriptFunction *func);

	// Each returns the instruction's position (its index in Code). An operand above 255 is moved
	// into a register when the opcode has a register form for it; otherwise, and for any operand
	// above 32767, "Register limit exceeded" is raised.
	size_t Emit(int opcode, int opa, int opb, int opc);
	size_t EmitBC(int opcode, int opa, int opbc);
	size_t EmitABC(int opcode, int opabc);
	size_t EmitLoadInt(int regnum, int value);
	size_t EmitRetInt(int retnum, bool final, int value);

	void Backpatch(size_t addr, size_t target);
	void BackpatchToHere(size_t addr);
	void BackpatchList(const TDynArray<size_t> &addrs, size_t target);
	void BackpatchListToHere(const TDynArray<size_t> &addrs);

	// The next instruction's position.
	size_t GetAddress() const { return Code.Size(); }

	void BeginStatement(FxExpression *stmt);
	void EndStatement();

	// Pool indexes; equal values share one entry.
	unsigned GetConstantInt(int val);
	unsigned GetConstantFloat(double val);
	unsigned GetConstantAddress(void *ptr);
	unsigned GetConstantString(FString str);

	// `count` consecutive new entries (a constant array); returns the first index.
	unsigned AllocConstantsInt(unsigned count, int *values);
	unsigned AllocConstantsFloat(unsigned count, double *values);
	unsigned AllocConstantsAddress(unsigned count, void **ptrs);
	unsigned AllocConstantsString(unsigned count, FString *ptrs);

	// The int pool's entry, 0 past its end.
	int GetConstantIntValue(unsigned index) const;

	void CopyIntConstants(int *dest);
	void CopyFloatConstants(double *dest);
	void CopyAddressConstants(void **dest);
	void CopyStringConstants(FString *dest);

	void ParamChange(int delta);

	VMRegisterPool Registers[4];
	int NumImplicits;
	ExpEmit FramePointer;
	// Struct locals constructed and not yet destroyed, in construction order; a return destroys
	// them newest first.
	TDynArray<FxLocalVariableDeclaration *> LiveStructLocals;
	TDynArray<VMLineEntry> LineEntries;
	TDynArray<FxExpression *> StatementStack;

	TDynArray<int> IntConstantList;
	TDynArray<double> FloatConstantList;
	TDynArray<void *> AddressConstantList;
	TDynArray<FString> StringConstantList;

	TMap<int, int> IntConstantMap;
	TMap<VMFloatConstantKey, int> FloatConstantMap;
	TMap<void *, int> AddressConstantMap;
	TMap<FString, int> StringConstantMap;

	int MaxParam;
	int ActiveParam;

	TDynArray<uint32_t> Code;
};

// ---------------------------------------------------------------------------------------------
// Call emitter
// ---------------------------------------------------------------------------------------------

// Collects the arguments of one call as deferred steps, so that every argument value is
// computed before the PARAM sequence starts, then writes PARAMs, the call and the RESULTs.
class FunctionCallEmitter
{
public:
	explicit FunctionCallEmitter(VMFunction *func);
	explicit FunctionCallEmitter(PFunctionPointer *func);
	~FunctionCallEmitter();
	FunctionCallEmitter(const FunctionCallEmitter &) = delete;
	FunctionCallEmitter &operator=(const FunctionCallEmitter &) = delete;

	// A virtual call (known target) or the register holding the function-pointer value.
	void SetVirtualSelf(int virtreg) { VirtualSelfReg = virtreg; }

	void AddParameter(VMFunctionBuilder *build, FxExpression *operand);
	void AddParameter(ExpEmit &emitted, bool reference);
	void AddParameterPointer(int index, bool konst);
	void AddParameterPointerConst(void *konst);
	void AddParameterIntConst(int konst);
	void AddParameterFloatConst(double konst);
	void AddParameterStringConst(const FString &konst);

	void AddReturn(int regtype, int regcount = 1) { ReturnSlots.Push({regtype, regcount}); }
	void AddReturnSlot(int regtype, int regcount = 1) { AddReturn(regtype, regcount); }

	// Emits the call. Results go into `ret` when given; otherwise the last one is returned
	// (the empty value when the call wants none).
	ExpEmit EmitCall(VMFunctionBuilder *build, TDynArray<ExpEmit> *ret = nullptr);

	unsigned Count() const { return NumParamSlots; }

	std::vector<std::function<int(VMFunctionBuilder *)>> Emitters;
	TDynArray<std::pair<int, int>> ReturnSlots;
	TDynArray<uint8_t> VarargTypes;
	unsigned NumParamSlots = 0;
	VMFunction *Target = nullptr;
	PFunctionPointer *PointerType = nullptr;
	int VirtualSelfReg = -1;
	bool IsVararg = false;
};

// ---------------------------------------------------------------------------------------------
// Build queue
// ---------------------------------------------------------------------------------------------

class FFunctionBuildQueue
{
public:
	// Queues a body for building once every class is known; returns its function object (or,
	// for a body that only calls another function, that function, queuing nothing).
	VMFunction *AddFunction(PSymbolTable *curglobals, const VersionInfo &ver, PFunction *func,
	                        FxExpression *code, const FString &name, bool fromdecorate, int currentstate,
	                        int statecnt, int lumpnum);
	// Builds every queued body, writes the -dumpdisasm listing, empties the queue.
	void Build();
	// Of the errors the last Build counted, those in bodies written in KScript (the others were
	// DECORATE's), so that the load names the language it failed in.
	int KScriptBodyErrors = 0;
	// Frees every queued body unbuilt and empties the queue: a load refused before the build
	// leaves nothing behind.
	void Discard();
	// The JIT listing ("dumpjit.txt") of every queued function, or only of those from mods.
	void DumpJit(bool dumpall);

	struct Item
	{
		PFunction *Func = nullptr;
		FxExpression *Code = nullptr;
		PPrototype *Proto = nullptr;
		VMScriptFunction *Function = nullptr;
		PSymbolTable *CurGlobals = nullptr;
		FString PrintableName;
		int StateIndex = 0;
		int StateCount = 0;
		int Lump = 0;
		VersionInfo Version = {0, 0, 0};
		bool FromDecorate = false;
	};

	TDynArray<Item> mItems;
};

extern FFunctionBuildQueue FunctionBuildList;

// ---------------------------------------------------------------------------------------------
// Disassembly
// ---------------------------------------------------------------------------------------------

// The -dumpdisasm writer: open while the option is given, filtered by its (lower-cased) value;
// closing it writes the code and data totals.
class VMDisassemblyDumper
{
public:
	explicit VMDisassemblyDumper(bool append);
	~VMDisassemblyDumper();
	VMDisassemblyDumper(const VMDisassemblyDumper &) = delete;
	VMDisassemblyDumper &operator=(const VMDisassemblyDumper &) = delete;

	void Write(VMScriptFunction *sfunc, const FString &fname);
	void Flush();

	FILE *dump = nullptr;
	FString namefilter;
	int codesize = 0;
	int datasize = 0;
};

// Listing of one function under a title (namelen bytes of name).
void DumpFunctionDisassembly(FILE *out, VMScriptFunction *func, const char *name, int namelen);
void DumpConstants(FILE *out, VMScriptFunction *func);
// `code` is the function's own code when func is given; without a function constants print by
// their pool index.
void DumpInstructions(FILE *out, const VMOP *code, int count, VMScriptFunction *func);
// Writes one operand (preceded by "," when column > 0); returns the characters written.
int DumpOperand(FILE *out, int column, uint32_t value, int kind, int shift, VMScriptFunction *func);
// printf to the file, or to the console at the default level when out is null.
int DisasmPrintf(FILE *out, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// The code buffer the script compiler emits a function into (VMFunctionBuilder, with its
// register pools, constant pools and line table), the call emitter that writes one call sequence
// through it, the build queue that turns every queued body into a VMScriptFunction, and the
// -dumpdisasm listing writer. The interpreters run what this produces; vmdisasm.cpp prints it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

#include "fstring.h"
#include "memarena.h"
#include "name.h"
#include "sourcelocation.h"
#include "symbols.h"
#include "tarray.h"
#include "tmap.h"
#include "vm.h"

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
	// The empty value: register type 128 (no value), one register.
	ExpEmit() : RegNum(0), RegType(128), RegCount(1), Konst(false), Fixed(false), Final(false), Target(false) {}
	ExpEmit(int reg, int type, bool konst = false, bool fixed = false)
		: RegNum(uint16_t(reg)), RegType(uint8_t(type)), RegCount(1), Konst(konst), Fixed(fixed), Final(false),
		  Target(false)
	{
	}
	// Allocates `count` consecutive registers of bank `type` from the builder. A bank with no
	// room raises "Register limit exceeded", so a register number never wraps.
	ExpEmit(VMFunctionBuilder *build, int type, int count = 1);

	// Gives the registers back unless the value is a constant or fixed.
	void Free(VMFunctionBuilder *build);
	// The operand-type byte of PARAM/RESULT/RET: the register type, +4 for a constant, +0x20 for
	// address-of, and the vector flags for 2, 3 or 4 float registers.
	int ParamFlags() const;

	uint16_t RegNum;
	uint8_t RegType;
	uint8_t RegCount;
	bool Konst;
	bool Fixed;
	bool Final;
	bool Target;
};

class FxLocalVariableDeclaration;

// What the compiler knows while it resolves one function body.
class FxCompileContext
{
public:
	FxCompileContext(PSymbolTable *curGlobals, PFunction *func, PPrototype *retval, bool fromDecorate, int stateIndex,
					 int stateCount, int lump, const VersionInfo &version)
		: CurGlobals(curGlobals), Function(func), ReturnProto(retval), FromDecorate(fromDecorate),
		  StateIndex(stateIndex), StateCount(stateCount), Lump(lump), Version(version)
	{
	}

	PSymbolTable *CurGlobals;
	PFunction *Function;
	// The prototype the body's returns must match; when none was given, the first return of the
	// body sets it. Null when no return type could be determined.
	PPrototype *ReturnProto;
	bool FromDecorate;
	int StateIndex;
	int StateCount;
	int Lump;
	VersionInfo Version;
	TDynArray<FxLocalVariableDeclaration *> FunctionArgs;
	// Set when "Self pointer used in ambiguous context; VM execution may abort!" was reported.
	uint8_t Unsafe = 0;
};

// One node of a compiled expression tree. Nodes live in the compiler's node arena: deleting one
// runs its destructor and returns no memory; FFunctionBuildQueue::Build releases the arena.
class FxExpression
{
public:
	explicit FxExpression(const FSourceLocation &pos) : ScriptPosition(pos) {}
	virtual ~FxExpression() = default;

	static void *operator new(size_t size);
	static void operator delete(void *) {}

	// The resolved expression, or null after an error was reported (this node is then gone).
	virtual FxExpression *Resolve(FxCompileContext &ctx);
	// A body that only calls another function can be that function; null otherwise.
	virtual VMFunction *GetDirectFunction(PFunction *callingfunc, const VersionInfo &ver);
	// Whether every path through the statement ends in a return.
	virtual bool CheckReturn();
	virtual ExpEmit Emit(VMFunctionBuilder *build);

	FSourceLocation ScriptPosition;
	PType *ValueType = nullptr; // the type of the value, once resolved
};

// A function argument or local variable. The build queue declares the arguments of every body
// so that they take the first registers of each bank, in argument order.
class FxLocalVariableDeclaration : public FxExpression
{
public:
	FxLocalVariableDeclaration(PType *type, FName name, FxExpression *initval, int flags, const FSourceLocation &pos)
		: FxExpression(pos), Name(name), Init(initval), VarFlags(flags)
	{
		ValueType = type;
	}
	~FxLocalVariableDeclaration() override;

	FName Name;
	FxExpression *Init;
	int VarFlags;
	int RegCount = 1;
	int RegNum = -1;
};

// A statement list, emitted in order.
class FxCompoundStatement : public FxExpression
{
public:
	explicit FxCompoundStatement(const FSourceLocation &pos) : FxExpression(pos) {}
	~FxCompoundStatement() override;

	void Add(FxExpression *statement) { Statements.Push(statement); }
	FxExpression *Resolve(FxCompileContext &ctx) override;
	bool CheckReturn() override;
	ExpEmit Emit(VMFunctionBuilder *build) override;

	TDynArray<FxExpression *> Statements;
};

// A return; without a value it returns nothing.
class FxReturnStatement : public FxExpression
{
public:
	FxReturnStatement(FxExpression *value, const FSourceLocation &pos) : FxExpression(pos), Value(value) {}
	~FxReturnStatement() override;

	FxExpression *Resolve(FxCompileContext &ctx) override;
	bool CheckReturn() override { return true; }
	ExpEmit Emit(VMFunctionBuilder *build) override;

	FxExpression *Value;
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

template<>
struct THashTraits<VMFloatConstantKey>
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
	TDynArray<FxLocalVariableDeclaration *> ConstructedLocals;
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

	void AddReturn(int regtype, int regcount = 1) { ReturnSlots.Push({ regtype, regcount }); }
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
	VMFunction *AddFunction(PSymbolTable *curglobals, const VersionInfo &ver, PFunction *func, FxExpression *code,
							const FString &name, bool fromdecorate, int currentstate, int statecnt, int lumpnum);
	// Builds every queued body, writes the -dumpdisasm listing, empties the queue.
	void Build();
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
		VersionInfo Version = { 0, 0, 0 };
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

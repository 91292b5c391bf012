// VMFunctionBuilder: register allocation, instruction emission with the move of oversized
// constant operands into registers, the four deduplicated constant pools, jumps and the line
// table, and the final copy into a VMScriptFunction. The call emitter and the build queue
// (vmcallemit.cpp) drive it on behalf of the script compiler.
#include "framework/scriptruntime/vm/vmbuilder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "framework/utility/engineerrors.h"
#include "framework/filesystem/filesystem.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vmops.h"

// ---------------------------------------------------------------------------------------------
// Constant-operand table: which operand of an opcode may name a constant-pool entry, the
// opcode's all-register form and the bank the constant is loaded into when its index does not
// fit the operand's byte.
// ---------------------------------------------------------------------------------------------

namespace
{
	// Bit values rather than 0, 1, 2, so that Emit can test its operand index i against a row with
	// 1 << i: A is index 0, B is 1, C is 2.
	enum
	{
		KOP_A = 1,
		KOP_B = 2,
		KOP_C = 4,
	};

	// One row of the table. Konst is the opcode whose Operand is a pool index, Reg the opcode that
	// reads a register in that place, and RegType the bank the constant is loaded into. RegType
	// also selects the load instruction.
	struct KonstOperand
	{
		uint8_t Konst;
		uint8_t Reg;
		uint8_t Operand;
		uint8_t RegType;
	};

	// Each opcode appears at most once in the Konst column, and no Reg opcode appears there. Emit
	// relies on this: after one operand has been moved to a register, the new opcode has no row,
	// so a second oversized operand is refused.
	constexpr KonstOperand KonstOperandTable[] = {
	    {OP_LB, OP_LB_R, KOP_C, REGT_INT},
	    {OP_LH, OP_LH_R, KOP_C, REGT_INT},
	    {OP_LW, OP_LW_R, KOP_C, REGT_INT},
	    {OP_LBU, OP_LBU_R, KOP_C, REGT_INT},
	    {OP_LHU, OP_LHU_R, KOP_C, REGT_INT},
	    {OP_LSP, OP_LSP_R, KOP_C, REGT_INT},
	    {OP_LDP, OP_LDP_R, KOP_C, REGT_INT},
	    {OP_LS, OP_LS_R, KOP_C, REGT_INT},
	    {OP_LO, OP_LO_R, KOP_C, REGT_INT},
	    {OP_LP, OP_LP_R, KOP_C, REGT_INT},
	    {OP_LV2, OP_LV2_R, KOP_C, REGT_INT},
	    {OP_LV3, OP_LV3_R, KOP_C, REGT_INT},
	    {OP_LV4, OP_LV4_R, KOP_C, REGT_INT},
	    {OP_LCS, OP_LCS_R, KOP_C, REGT_INT},
	    {OP_LFV2, OP_LFV2_R, KOP_C, REGT_INT},
	    {OP_LFV3, OP_LFV3_R, KOP_C, REGT_INT},
	    {OP_LFV4, OP_LFV4_R, KOP_C, REGT_INT},

	    {OP_SB, OP_SB_R, KOP_C, REGT_INT},
	    {OP_SH, OP_SH_R, KOP_C, REGT_INT},
	    {OP_SW, OP_SW_R, KOP_C, REGT_INT},
	    {OP_SSP, OP_SSP_R, KOP_C, REGT_INT},
	    {OP_SDP, OP_SDP_R, KOP_C, REGT_INT},
	    {OP_SS, OP_SS_R, KOP_C, REGT_INT},
	    {OP_SP, OP_SP_R, KOP_C, REGT_INT},
	    {OP_SO, OP_SO_R, KOP_C, REGT_INT},
	    {OP_SV2, OP_SV2_R, KOP_C, REGT_INT},
	    {OP_SV3, OP_SV3_R, KOP_C, REGT_INT},
	    {OP_SV4, OP_SV4_R, KOP_C, REGT_INT},
	    {OP_SFV2, OP_SFV2_R, KOP_C, REGT_INT},
	    {OP_SFV3, OP_SFV3_R, KOP_C, REGT_INT},
	    {OP_SFV4, OP_SFV4_R, KOP_C, REGT_INT},

	    {OP_CALL_K, OP_CALL, KOP_A, REGT_POINTER},

	    {OP_SLL_KR, OP_SLL_RR, KOP_B, REGT_INT},
	    {OP_SRL_KR, OP_SRL_RR, KOP_B, REGT_INT},
	    {OP_SRA_KR, OP_SRA_RR, KOP_B, REGT_INT},

	    {OP_ADD_RK, OP_ADD_RR, KOP_C, REGT_INT},
	    {OP_SUB_RK, OP_SUB_RR, KOP_C, REGT_INT},
	    {OP_MUL_RK, OP_MUL_RR, KOP_C, REGT_INT},
	    {OP_DIV_RK, OP_DIV_RR, KOP_C, REGT_INT},
	    {OP_DIVU_RK, OP_DIVU_RR, KOP_C, REGT_INT},
	    {OP_MOD_RK, OP_MOD_RR, KOP_C, REGT_INT},
	    {OP_MODU_RK, OP_MODU_RR, KOP_C, REGT_INT},
	    {OP_AND_RK, OP_AND_RR, KOP_C, REGT_INT},
	    {OP_OR_RK, OP_OR_RR, KOP_C, REGT_INT},
	    {OP_XOR_RK, OP_XOR_RR, KOP_C, REGT_INT},
	    {OP_MIN_RK, OP_MIN_RR, KOP_C, REGT_INT},
	    {OP_MAX_RK, OP_MAX_RR, KOP_C, REGT_INT},
	    {OP_MINU_RK, OP_MINU_RR, KOP_C, REGT_INT},
	    {OP_MAXU_RK, OP_MAXU_RR, KOP_C, REGT_INT},

	    {OP_SUB_KR, OP_SUB_RR, KOP_B, REGT_INT},
	    {OP_DIV_KR, OP_DIV_RR, KOP_B, REGT_INT},
	    {OP_DIVU_KR, OP_DIVU_RR, KOP_B, REGT_INT},
	    {OP_MOD_KR, OP_MOD_RR, KOP_B, REGT_INT},
	    {OP_MODU_KR, OP_MODU_RR, KOP_B, REGT_INT},

	    {OP_EQ_K, OP_EQ_R, KOP_C, REGT_INT},
	    {OP_LT_RK, OP_LT_RR, KOP_C, REGT_INT},
	    {OP_LT_KR, OP_LT_RR, KOP_B, REGT_INT},
	    {OP_LE_RK, OP_LE_RR, KOP_C, REGT_INT},
	    {OP_LE_KR, OP_LE_RR, KOP_B, REGT_INT},
	    {OP_LTU_RK, OP_LTU_RR, KOP_C, REGT_INT},
	    {OP_LTU_KR, OP_LTU_RR, KOP_B, REGT_INT},
	    {OP_LEU_RK, OP_LEU_RR, KOP_C, REGT_INT},
	    {OP_LEU_KR, OP_LEU_RR, KOP_B, REGT_INT},

	    {OP_ADDF_RK, OP_ADDF_RR, KOP_C, REGT_FLOAT},
	    {OP_SUBF_RK, OP_SUBF_RR, KOP_C, REGT_FLOAT},
	    {OP_SUBF_KR, OP_SUBF_RR, KOP_B, REGT_FLOAT},
	    {OP_MULF_RK, OP_MULF_RR, KOP_C, REGT_FLOAT},
	    {OP_DIVF_RK, OP_DIVF_RR, KOP_C, REGT_FLOAT},
	    {OP_DIVF_KR, OP_DIVF_RR, KOP_B, REGT_FLOAT},
	    {OP_MODF_RK, OP_MODF_RR, KOP_C, REGT_FLOAT},
	    {OP_MODF_KR, OP_MODF_RR, KOP_B, REGT_FLOAT},
	    {OP_POWF_RK, OP_POWF_RR, KOP_C, REGT_FLOAT},
	    {OP_POWF_KR, OP_POWF_RR, KOP_B, REGT_FLOAT},
	    {OP_MINF_RK, OP_MINF_RR, KOP_C, REGT_FLOAT},
	    {OP_MAXF_RK, OP_MAXF_RR, KOP_C, REGT_FLOAT},

	    {OP_EQF_K, OP_EQF_R, KOP_C, REGT_FLOAT},
	    {OP_LTF_RK, OP_LTF_RR, KOP_C, REGT_FLOAT},
	    {OP_LTF_KR, OP_LTF_RR, KOP_B, REGT_FLOAT},
	    {OP_LEF_RK, OP_LEF_RR, KOP_C, REGT_FLOAT},
	    {OP_LEF_KR, OP_LEF_RR, KOP_B, REGT_FLOAT},

	    {OP_MULVF2_RK, OP_MULVF2_RR, KOP_C, REGT_FLOAT},
	    {OP_DIVVF2_RK, OP_DIVVF2_RR, KOP_C, REGT_FLOAT},
	    {OP_MULVF3_RK, OP_MULVF3_RR, KOP_C, REGT_FLOAT},
	    {OP_DIVVF3_RK, OP_DIVVF3_RR, KOP_C, REGT_FLOAT},
	    {OP_MULVF4_RK, OP_MULVF4_RR, KOP_C, REGT_FLOAT},
	    {OP_DIVVF4_RK, OP_DIVVF4_RR, KOP_C, REGT_FLOAT},

	    {OP_ADDA_RK, OP_ADDA_RR, KOP_C, REGT_INT},
	    {OP_EQA_K, OP_EQA_R, KOP_C, REGT_POINTER},
	};
	// Pins the row count, so that a row added or dropped by accident stops the build. Change the
	// number together with the table.
	static_assert(sizeof(KonstOperandTable) / sizeof(KonstOperandTable[0]) == 88);

	// Linear search, which is cheap enough because Emit asks for a row just when an operand
	// exceeds 255. Null means that the opcode has no operand that can be moved to a register.
	const KonstOperand *FindKonstOperand(int op)
	{
		for (const KonstOperand &row : KonstOperandTable)
		{
			if (row.Konst == op) return &row;
		}
		return nullptr;
	}

	// Indexed by register type, in the order int, float, string, pointer.
	constexpr int LoadKonstOps[4] = {OP_LK, OP_LKF, OP_LKS, OP_LKP};
} // namespace

// Hashes the bit pattern instead of the numeric value by folding the high word onto the low one.
// 0.0 gives 0 and -0.0 gives 0x80000000, so the two hash differently although they compare equal
// as doubles.
uint32_t THashTraits<VMFloatConstantKey>::Hash(const VMFloatConstantKey &key)
{
	uint64_t bits;
	memcpy(&bits, &key.Value, sizeof(bits));
	return uint32_t(bits >> 32) ^ uint32_t(bits);
}

// ---------------------------------------------------------------------------------------------
// The base of the compiler's expression nodes: what a node does unless it says otherwise.
// ---------------------------------------------------------------------------------------------

FMemoryArena FxAlloc(65536);

// Nodes take their storage from the FxAlloc arena instead of the general heap.
void *FxExpression::operator new(size_t size)
{
	return FxAlloc.Alloc(size);
}

// A node without analysis of its own is just marked resolved. Overrides may hand back another
// node, so callers continue with the returned pointer.
FxExpression *FxExpression::Resolve(FxCompileContext &)
{
	Resolved = true;
	return this;
}

bool FxExpression::IsConstant() const
{
	return false;
}

// By default a node has no address. writable may be null; when given, it is set even on failure,
// so the caller does not read an unset flag.
bool FxExpression::TakeAddress(FxCompileContext &, bool *writable)
{
	if (writable != nullptr) *writable = false;
	return false;
}

// The prototype a return of this node's value would have: one result, or none when the type is
// missing or void. The argument list is left empty.
PPrototype *FxExpression::GetReturnPrototype()
{
	TDynArray<PType *> rets, args;
	if (ResultType != nullptr && ResultType != BuiltinVoid)
	{
		rets.Push(ResultType);
	}
	return NewPrototype(rets, args);
}

VMFunction *FxExpression::DirectCallTarget(PFunction *, const VersionInfo &)
{
	return nullptr;
}

bool FxExpression::AlwaysReturns()
{
	return false;
}

// -1 stands for a node that does not name a single bit; 0 could not, being a valid bit number.
int FxExpression::GetBitIndex()
{
	return -1;
}

// Reached when a node type without an Emit of its own gets as far as code generation. It reports
// the error and returns an empty descriptor, so compilation can go on to find further errors.
ExpEmit FxExpression::Emit(VMFunctionBuilder *)
{
	Position.Report(MSG_Error, "Unemitted expression found");
	return ExpEmit();
}

// Emits the value, a compare with zero and a jump that is added to the no list for the caller to
// patch. The other outcome falls through, which is why the first jump list stays unused here.
void FxExpression::EmitConditionJumps(VMFunctionBuilder *build, bool invert, FxJumpList &, FxJumpList &no)
{
	ExpEmit value = Emit(build);
	if (value.Constant)
	{
		Position.Report(MSG_Warning, "Conditional expression is constant");
		// The compare instructions below read a register; a pool index used as one would test
		// whatever that register holds. The constant goes through a register of its own.
		value = EmitLoadConstant(build, value);
	}
	// The compare asks whether the value is zero, the reverse of the condition. So the plain case
	// expects 1 (zero means the condition failed, take the jump) and the inverted case expects 0.
	const int check = invert ? 0 : 1;
	switch (value.RegClass)
	{
	case REGT_INT:
		build->Emit(OP_EQ_K, check, value.RegIndex, build->GetConstantInt(0));
		break;
	case REGT_FLOAT:
		build->Emit(OP_EQF_K, check, value.RegIndex, build->GetConstantFloat(0));
		break;
	case REGT_STRING:
	{
		// A string counts as true when it is not empty, so its length goes into a temporary int
		// register and that is compared with zero.
		ExpEmit length(build, REGT_INT);
		build->Emit(OP_LENS, length.RegIndex, value.RegIndex, 0);
		build->Emit(OP_EQ_K, check, length.RegIndex, build->GetConstantInt(0));
		length.Free(build);
		break;
	}
	case REGT_POINTER:
		build->Emit(OP_EQA_K, check, value.RegIndex, build->GetConstantAddress(nullptr));
		break;
	default:
		break;
	}
	// The offset 0 is a placeholder, overwritten by Backpatch once the target is known. The jump
	// must directly follow the compare, since the two work as a pair.
	no.Push(build->Emit(OP_JMP, 0, 0, 0));
	value.Free(build);
}

int LoadConstantOp(int regtype)
{
	// The mask drops flag bits such as REGT_KONST, so a type with flags still gives an index from
	// 0 to 3.
	static constexpr int loadops[4] = {OP_LK, OP_LKF, OP_LKS, OP_LKP};
	return loadops[regtype & REGT_TYPE];
}

// Turns a pool constant into a value in a newly allocated register, which the caller must free. A
// value that already is in a register, or whose class has no bank, comes back unchanged.
ExpEmit EmitLoadConstant(VMFunctionBuilder *build, const ExpEmit &value)
{
	if (!value.Constant || value.RegClass > REGT_TYPE)
	{
		return value;
	}
	ExpEmit loaded(build, value.RegClass);
	build->EmitBC(LoadConstantOp(value.RegClass), loaded.RegIndex, value.RegIndex);
	return loaded;
}

// ---------------------------------------------------------------------------------------------
// The compile context
// ---------------------------------------------------------------------------------------------

FxCompileContext::FxCompileContext(PSymbolTable *globals, PFunction *func, PPrototype *retproto,
                                   bool fromDecorate, int stateIndex, int stateCount, int lump,
                                   const VersionInfo &version)
    : ReturnPrototype(retproto), CompiledFunction(func),
      OwnerClass(func != nullptr ? func->OwningClass : nullptr), IsDecorate(fromDecorate),
      ActionStateIndex(stateIndex), ActionStateCount(stateCount), SourceLump(lump), GlobalSymbols(globals),
      LanguageVersion(version)
{
	SetVersionText();
}

FxCompileContext::FxCompileContext(PSymbolTable *globals, PContainerType *owner, bool fromDecorate,
                                   const VersionInfo &version)
    : ReturnPrototype(nullptr), CompiledFunction(nullptr), OwnerClass(owner), IsDecorate(fromDecorate),
      ActionStateIndex(-1), ActionStateCount(0), SourceLump(-1), GlobalSymbols(globals),
      LanguageVersion(version)
{
	SetVersionText();
}

FxCompileContext::~FxCompileContext()
{
	// The context owns the argument declarations and deletes them when it goes away, so pointers
	// to them must not outlive it.
	for (FxLocalVariableDeclaration *local : ArgumentDeclarations)
	{
		delete local;
	}
}

// Versions below 2.3.0 share one fixed text and 2.3.0 itself already gets the numbered form. Both
// constructors call this after LanguageVersion is set.
void FxCompileContext::SetVersionText()
{
	if (!(LanguageVersion < VersionInfo{2, 3, 0}))
	{
		VersionText.Format("KScript version %d.%d.%d", LanguageVersion.major, LanguageVersion.minor,
		                   LanguageVersion.revision);
	}
	else
	{
		VersionText = "DECORATE";
	}
}

// Looks the name up from the owner class. Without an owner the result is null and symt keeps the
// value it had, so callers check the result before using symt.
PSymbol *FxCompileContext::FindInClass(FName name, PSymbolTable *&symt)
{
	return OwnerClass != nullptr ? OwnerClass->Symbols.FindSymbolInTable(name, symt) : nullptr;
}

// Searches the class of self as declared by the function's first variant, which is held separately
// from OwnerClass. Outside a function, or for one without a self class, nothing is found.
PSymbol *FxCompileContext::FindInSelfClass(FName name, PSymbolTable *&symt)
{
	if (CompiledFunction == nullptr || CompiledFunction->Variants.Size() == 0)
	{
		return nullptr;
	}
	PContainerType *selftype = CompiledFunction->Variants[0].SelfClass;
	return selftype != nullptr ? selftype->Symbols.FindSymbolInTable(name, symt) : nullptr;
}

PSymbol *FxCompileContext::FindGlobal(FName name)
{
	return GlobalSymbols != nullptr ? GlobalSymbols->FindSymbol(name, true) : nullptr;
}

// Decides whether a field with these flags may be assigned. A field that is not read-only passes
// at once, and a read-only one without the internal flag fails at once; just the combination of
// both needs the file comparison.
bool FxCompileContext::CheckWritable(int flags, int fileno) const
{
	if (!(flags & VARF_ReadOnly)) return true;
	// Fields marked for internal access stay writable from the resource file that declared them.
	constexpr int internalAccess = 0x4000;
	if (!(flags & internalAccess)) return false;
	return fileSystem.GetLumpFileIndex(SourceLump) == fileno;
}

// ---------------------------------------------------------------------------------------------
// ExpEmit: the compiler's value descriptor, as far as register handling goes.
// ---------------------------------------------------------------------------------------------

ExpEmit::ExpEmit(VMFunctionBuilder *build, int type, int count)
    : RegIndex(0), RegClass(uint8_t(type)), RegSpan(uint8_t(count)), Constant(false), Pinned(false),
      EndsInReturn(false), AddressWanted(false)
{
	// Takes count neighbouring registers, so a three-part vector occupies RegIndex to RegIndex +
	// 2. The descriptor has no destructor doing the release here: the holder calls Free when the
	// value is no longer needed.
	int reg = build->Registers[type & REGT_TYPE].Get(count);
	if (reg < 0)
	{
		ThrowRecoverableError("Register limit exceeded");
	}
	RegIndex = uint16_t(reg);
}

// Pinned registers, constants and classes without a bank have nothing to give back. RegIndex is
// left as it is, so Emit can still read it after freeing its temporary.
void ExpEmit::Free(VMFunctionBuilder *build)
{
	if (!Pinned && !Constant && RegClass <= REGT_TYPE)
	{
		build->Registers[RegClass].Return(RegIndex, RegSpan);
	}
}

// Marks the register at RegIndex as used again after a Free, for example so that a result can take
// over the place of an operand.
void ExpEmit::Reuse(VMFunctionBuilder *build)
{
	if (!Pinned && !Constant && RegClass <= REGT_TYPE)
	{
		build->Registers[RegClass].Reuse(RegIndex);
	}
}

// Builds the type byte that describes this value as an argument. The address flag needs a pinned
// register, because a temporary's register may soon hold something else. A float vector in three
// registers gives REGT_FLOAT | REGT_MULTIREG3, while a constant carries REGT_KONST and no span
// flag.
int ExpEmit::ParamFlags() const
{
	int flags = RegClass;
	if (Pinned && AddressWanted) flags |= REGT_ADDROF;
	if (Constant)
	{
		flags |= REGT_KONST;
	}
	else if (RegSpan == 2)
	{
		flags |= REGT_MULTIREG2;
	}
	else if (RegSpan == 3)
	{
		flags |= REGT_MULTIREG3;
	}
	else if (RegSpan == 4)
	{
		flags |= REGT_MULTIREG4;
	}
	return flags;
}

// ---------------------------------------------------------------------------------------------
// Register pools
// ---------------------------------------------------------------------------------------------

VMRegisterPool::VMRegisterPool()
{
	memset(Used, 0, sizeof(Used));
	memset(Returned, 0, sizeof(Returned));
	MostUsed = 0;
}

// First-fit search for count consecutive free registers in a bitmap of 8 words of 32 bits. Returns
// the lowest index of the run, or -1 when no run is free or count is outside 1 to 32.
int VMRegisterPool::Get(int count)
{
	if (count < 1 || count > 32)
	{
		return -1;
	}
	// A shift by 32 would be undefined for a 32-bit value, hence the separate case.
	const uint32_t mask = count == 32 ? ~0u : (1u << count) - 1;

	for (int i = 0; i < 8; ++i)
	{
		const uint32_t word = Used[i];
		// The used registers at the bottom are skipped at once (a full word is skipped whole).
		for (int b = std::countr_one(word); b < 32; ++b)
		{
			if (((word >> b) & mask) != 0)
			{
				continue;
			}
			if (b + count <= 32)
			{
				Used[i] |= mask << b;
				// MostUsed is a high-water mark, the highest register ever taken plus one. It does
				// not drop on Return, because the frame needs room for the register at any point
				// of the code.
				MostUsed = std::max(MostUsed, i * 32 + b + count);
				return i * 32 + b;
			}
			// The run continues into the next word.
			if (i == 7)
			{
				// Word 7 is the last one, so a run cannot continue past register 255.
				return -1;
			}
			// The bits that did not fit. For count 3 at b 31 the mask is 7: bit 31 goes into this
			// word and 7 >> 1 = 3 covers registers 32 and 33. Here b is at least 1, so the shift
			// stays below 32.
			const uint32_t himask = mask >> (32 - b);
			if ((Used[i + 1] & himask) == 0)
			{
				Used[i] |= mask << b;
				Used[i + 1] |= himask;
				MostUsed = std::max(MostUsed, i * 32 + b + count);
				return i * 32 + b;
			}
			// A later start in this word would need even more of the next word's low bits, so it
			// would fail too; the search moves on to the next word.
			break;
		}
	}
	return -1;
}

// Frees the registers and records in Returned that they once held a value. That record is kept
// when Get hands the register out again.
void VMRegisterPool::Return(int reg, int count)
{
	// Registers outside the bank are ignored rather than spilling past the bitmaps.
	for (int r = std::max(reg, 0); r < reg + count && r < 256; ++r)
	{
		const uint32_t bit = 1u << (r & 31);
		Used[r >> 5] &= ~bit;
		Returned[r >> 5] |= bit;
	}
}

// Claims one specific register and returns false when it is already taken or outside the bank.
// MostUsed is not raised, so the register must be one that Get has handed out before.
bool VMRegisterPool::Reuse(int reg)
{
	if (reg < 0 || reg > 255)
	{
		return false;
	}
	const uint32_t bit = 1u << (reg & 31);
	if (Used[reg >> 5] & bit)
	{
		return false;
	}
	Used[reg >> 5] |= bit;
	return true;
}

// True when the register was given back at least once and so may still hold an old value. Frames
// start zeroed, so a register that is not dirty has no leftover from an earlier owner.
bool VMRegisterPool::IsDirty(int reg) const
{
	return reg >= 0 && reg < 256 && (Returned[reg >> 5] & (1u << (reg & 31))) != 0;
}

// ---------------------------------------------------------------------------------------------
// The builder
// ---------------------------------------------------------------------------------------------

VMFunctionBuilder::VMFunctionBuilder(int numimplicits)
    : NumImplicits(numimplicits), MaxParam(0), ActiveParam(0)
{
}

VMFunctionBuilder::~VMFunctionBuilder() = default;

// Copies the finished code and tables into func. All limits are checked before AllocCode, so a
// function that is too large fails before anything is allocated for it. ExtraSpace must already be
// final, because it enters the frame size.
void VMFunctionBuilder::MakeFunction(VMScriptFunction *func)
{
	for (const VMRegisterPool &pool : Registers)
	{
		// A count of 256 would wrap to 0 in the function's byte-sized register counts and the
		// frame would be laid out too small for the code.
		if (pool.MostUsed > 255)
		{
			ThrowRecoverableError("Register limit exceeded");
		}
	}
	// Pool indexes and the argument-slot count are 16-bit fields of the instructions and of the
	// function; beyond that they would silently name the wrong constant.
	if (MaxParam > 65535 || IntConstantList.Size() > 65535 || FloatConstantList.Size() > 65535 ||
	    StringConstantList.Size() > 65535 || AddressConstantList.Size() > 65535)
	{
		ThrowRecoverableError("Register limit exceeded");
	}

	func->AllocCode(Code.Size(), IntConstantList.Size(), FloatConstantList.Size(), StringConstantList.Size(),
	                AddressConstantList.Size(), LineEntries.Size());

	if (Code.Size() > 0)
	{
		memcpy(func->Code, Code.Data(), Code.Size() * sizeof(VMOP));
	}
	if (LineEntries.Size() > 0)
	{
		memcpy(func->LineTable, LineEntries.Data(), LineEntries.Size() * sizeof(VMLineEntry));
	}
	if (IntConstantList.Size() > 0) CopyIntConstants(func->IntConstants);
	if (FloatConstantList.Size() > 0) CopyFloatConstants(func->FloatConstants);
	if (AddressConstantList.Size() > 0) CopyAddressConstants(func->AddressConstants);
	if (StringConstantList.Size() > 0) CopyStringConstants(func->StringConstants);

	// The narrowing casts lose nothing, since every count was checked against its field's range
	// above.
	func->NumRegD = uint8_t(Registers[REGT_INT].MostUsed);
	func->NumRegF = uint8_t(Registers[REGT_FLOAT].MostUsed);
	func->NumRegS = uint8_t(Registers[REGT_STRING].MostUsed);
	func->NumRegA = uint8_t(Registers[REGT_POINTER].MostUsed);
	func->MaxParam = uint16_t(MaxParam);

	// Same layout as VMFrame: a 32-byte header, 8 bytes for each argument slot and float, string
	// or address register, 4 for each int. With 2 slots, 1 float, 3 addresses and 5 ints that is
	// 32 + 48 + 20 = 100.
	int framesize = 32 + 8 * (MaxParam + func->NumRegF + func->NumRegS + func->NumRegA) + 4 * func->NumRegD;
	if (func->ExtraSpace != 0)
	{
		// The extra area starts on a 16-byte boundary: 100 becomes 112, and 24 extra bytes make
		// the frame 136.
		framesize = ((framesize + 15) & ~15) + func->ExtraSpace;
	}
	func->FrameSize = uint32_t(framesize);
}

// Appends one instruction and returns its index, not that of a constant load placed before it.
// ADD_RK with constant 300 in C becomes a load of constant 300 into a temporary int register,
// followed by ADD_RR reading that register.
size_t VMFunctionBuilder::Emit(int opcode, int opa, int opb, int opc)
{
	int *operands[3] = {&opa, &opb, &opc};
	for (int i = 0; i < 3; ++i)
	{
		int &value = *operands[i];
		if (value <= 255)
		{
			continue;
		}
		const KonstOperand *row = FindKonstOperand(opcode);
		// Just the operand named in the row may exceed a byte. A register number that large, or a
		// pool index above 32767, ends the compilation of the function.
		if (row == nullptr || row->Operand != (1 << i) || value > 32767)
		{
			ThrowRecoverableError("Register limit exceeded");
		}
		// The temporary is only read by the instruction being emitted, so it goes back at once.
		ExpEmit temp(this, row->RegType);
		EmitBC(LoadKonstOps[row->RegType], temp.RegIndex, value);
		temp.Free(this);
		value = temp.RegIndex;
		opcode = row->Reg;
	}
	if (opcode == OP_CALL || opcode == OP_CALL_K)
	{
		// The call consumes the opb argument slots pushed before it. This holds for both forms, as
		// CALL_K may have turned into CALL above.
		ParamChange(-opb);
	}
	Code.Push(VMEncode(opcode, opa, opb, opc).word);
	return Code.Size() - 1;
}

size_t VMFunctionBuilder::EmitBC(int opcode, int opa, int opbc)
{
	// Arguments must be emitted through here or EmitABC, because Emit does not count an OP_PARAM.
	// A value that spans several registers counts as that many slots.
	if (opcode == OP_PARAM)
	{
		ParamChange(RegTypeRegisterCount(opa));
	}
	Code.Push(VMEncodeBC(opcode, opa, opbc).word);
	return Code.Size() - 1;
}

size_t VMFunctionBuilder::EmitABC(int opcode, int opabc)
{
	if (opcode == OP_PARAMI)
	{
		ParamChange(1);
	}
	Code.Push(VMEncodeABC(opcode, opabc).word);
	return Code.Size() - 1;
}

// Values from -32768 to 32767 travel inside the instruction; anything else, such as 40000, takes a
// slot in the int pool.
size_t VMFunctionBuilder::EmitLoadInt(int regnum, int value)
{
	if (value >= -32768 && value <= 32767)
	{
		return EmitBC(OP_LI, regnum, value);
	}
	return EmitBC(OP_LK, regnum, GetConstantInt(value));
}

// Returns an int constant as result number retnum, choosing between immediate and pool by the same
// range as EmitLoadInt. The final flag shares operand A with the result number.
size_t VMFunctionBuilder::EmitRetInt(int retnum, bool final, int value)
{
	const int a = retnum | (final ? RET_FINAL : 0);
	if (value >= -32768 && value <= 32767)
	{
		return EmitBC(OP_RETI, a, value);
	}
	return Emit(OP_RET, a, REGT_INT | REGT_KONST, GetConstantInt(value));
}

// Tracks the slots in use and their peak, which sizes the frame's argument area. For f(a, g(b, c))
// the pushes reach 3, the call of g drops the count to 1, and MaxParam stays 3.
void VMFunctionBuilder::ParamChange(int delta)
{
	ActiveParam += delta;
	MaxParam = std::max(MaxParam, ActiveParam);
}

// ---- jumps ----

void VMFunctionBuilder::Backpatch(size_t addr, size_t target)
{
	// Offsets count from the instruction after the jump: from 10 to 15 is 4, and from 10 back to 5
	// is -6. The whole word is rewritten, so addr must be the index of a jump.
	const int offset = int(target) - int(addr) - 1;
	Code[addr] = VMEncodeABC(OP_JMP, offset).word;
}

void VMFunctionBuilder::BackpatchToHere(size_t addr)
{
	Backpatch(addr, GetAddress());
}

void VMFunctionBuilder::BackpatchList(const TDynArray<size_t> &addrs, size_t target)
{
	for (size_t addr : addrs)
	{
		Backpatch(addr, target);
	}
}

void VMFunctionBuilder::BackpatchListToHere(const TDynArray<size_t> &addrs)
{
	BackpatchList(addrs, GetAddress());
}

// ---- line table ----

void VMFunctionBuilder::BeginStatement(FxExpression *stmt)
{
	const size_t pos = GetAddress();
	// A statement that emitted nothing leaves no entry behind.
	while (LineEntries.Size() > 0 && LineEntries.Last().InstructionIndex == uint16_t(pos))
	{
		LineEntries.Pop();
	}
	const uint16_t line = uint16_t(stmt->Position.Line);
	// Neighbouring statements on the same source line share one entry, which stays valid until the
	// next entry's instruction.
	if (LineEntries.Size() == 0 || LineEntries.Last().LineNumber != line)
	{
		LineEntries.Push({uint16_t(pos), line});
	}
	// The pointer is kept until the matching EndStatement, so the node must live that long and the
	// two calls must be paired.
	StatementStack.Push(stmt);
}

void VMFunctionBuilder::EndStatement()
{
	const size_t pos = GetAddress();
	while (LineEntries.Size() > 0 && LineEntries.Last().InstructionIndex == uint16_t(pos))
	{
		LineEntries.Pop();
	}
	StatementStack.Pop();
	if (StatementStack.Size() > 0)
	{
		LineEntries.Push({uint16_t(pos), uint16_t(StatementStack.Last()->Position.Line)});
	}
}

// ---- constants ----

// Each register type keeps its constants in a list (the order the function will hold them in)
// and a map from value to index, so that a value asked for twice is stored once.
template <class Value, class Key>
static unsigned FindOrAddConstant(TDynArray<Value> &list, TMap<Key, int> &map, const Value &val)
{
	if (int *found = map.CheckKey(Key{val}))
	{
		return unsigned(*found);
	}
	// Push returns the new element's index, which is also the constant's index in the finished
	// function, since the Copy functions keep the list's order.
	const unsigned index = list.Push(val);
	map.Insert(Key{val}, int(index));
	return index;
}

// A block always takes fresh slots, even for values already present: the code addresses its
// members relative to the first. A repeated value's map entry moves to the newest slot.
template <class Value, class Key>
static unsigned AddConstantBlock(TDynArray<Value> &list, TMap<Key, int> &map, unsigned count,
                                 const Value *values)
{
	// With 5 and 7 in the pool, a block {7, 7} starts at 2 and the map then gives 3 for 7. The old
	// slot 1 remains valid for code that already refers to it.
	const unsigned first = list.Size();
	for (unsigned i = 0; i < count; ++i)
	{
		list.Push(values[i]);
		map.Insert(Key{values[i]}, int(first + i));
	}
	return first;
}

unsigned VMFunctionBuilder::GetConstantInt(int val)
{
	return FindOrAddConstant(IntConstantList, IntConstantMap, val);
}

unsigned VMFunctionBuilder::GetConstantFloat(double val)
{
	return FindOrAddConstant(FloatConstantList, FloatConstantMap, val);
}

// Keyed by the pointer itself, so two equal objects at different addresses get two slots. The pool
// does not own what it points at.
unsigned VMFunctionBuilder::GetConstantAddress(void *ptr)
{
	return FindOrAddConstant(AddressConstantList, AddressConstantMap, ptr);
}

unsigned VMFunctionBuilder::GetConstantString(FString str)
{
	return FindOrAddConstant(StringConstantList, StringConstantMap, str);
}

unsigned VMFunctionBuilder::AllocConstantsInt(unsigned count, int *values)
{
	return AddConstantBlock(IntConstantList, IntConstantMap, count, values);
}

unsigned VMFunctionBuilder::AllocConstantsFloat(unsigned count, double *values)
{
	return AddConstantBlock(FloatConstantList, FloatConstantMap, count, values);
}

unsigned VMFunctionBuilder::AllocConstantsAddress(unsigned count, void **ptrs)
{
	return AddConstantBlock(AddressConstantList, AddressConstantMap, count, ptrs);
}

unsigned VMFunctionBuilder::AllocConstantsString(unsigned count, FString *ptrs)
{
	return AddConstantBlock(StringConstantList, StringConstantMap, count, ptrs);
}

// An index past the end reads as 0, which a caller cannot tell from a stored 0.
int VMFunctionBuilder::GetConstantIntValue(unsigned index) const
{
	return index < IntConstantList.Size() ? IntConstantList[index] : 0;
}

// dest must have room for the entire list; MakeFunction passes the pool that AllocCode sized from
// the same count.
void VMFunctionBuilder::CopyIntConstants(int *dest)
{
	memcpy(dest, IntConstantList.Data(), IntConstantList.Size() * sizeof(int));
}

void VMFunctionBuilder::CopyFloatConstants(double *dest)
{
	memcpy(dest, FloatConstantList.Data(), FloatConstantList.Size() * sizeof(double));
}

void VMFunctionBuilder::CopyAddressConstants(void **dest)
{
	memcpy(dest, AddressConstantList.Data(), AddressConstantList.Size() * sizeof(void *));
}

// Strings are assigned one by one, because a raw byte copy would bypass FString's own handling of
// its buffer. The targets must already be constructed, as AllocCode leaves them.
void VMFunctionBuilder::CopyStringConstants(FString *dest)
{
	for (unsigned i = 0; i < StringConstantList.Size(); ++i)
	{
		dest[i] = StringConstantList[i];
	}
}

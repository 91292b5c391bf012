// The emitters of the JIT's opcode families: loads and stores, moves, casts, control flow and
// returns, strings, integer, float and vector arithmetic, compares and pointers. Each computes
// exactly what the interpreter's handler computes; what needs the engine calls a VMJit_ helper.

#include <cmath>

#include "framework/jit/jitcompiler.h"
#include "framework/jit/jithelpers.h"
#include "framework/scriptruntime/vm/vmconvert.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/utility/engineerrors.h"

using namespace asmjit;

namespace
{
	// Embeds a host address in the generated code as a 64-bit immediate, so whatever p points at
	// must stay at that address for as long as the code can run.
	Imm Address(const void *p)
	{
		return imm(uint64_t(uintptr_t(p)));
	}
	// Turns a helper's typed function pointer into the untyped address that Call takes. The
	// signature handed over beside it isn't checked against F, so each FuncSignatureT has to match
	// its helper by hand.
	template <typename F> const void *Fn(F *f)
	{
		return reinterpret_cast<const void *>(f);
	}
	constexpr CallConvId Host = CallConvId::kHost;
} // namespace

// The constant's value is copied into the instruction while compiling, so changing konstd
// afterwards has no effect on code that already exists.
x86::Gp VMJitCompiler::KonstD(int index)
{
	Gp t = TempDword();
	cc.mov(t, konstd[index]);
	return t;
}

// Unlike KonstD, this bakes in the address of the table entry and reads the double when the code
// runs. The table therefore has to outlive the code and must not be reallocated.
x86::Xmm VMJitCompiler::KonstF(int index)
{
	Gp p = TempPtr();
	Xmm x = TempXmmSd();
	cc.mov(p, Address(&konstf[index]));
	cc.movsd(x, x86::qword_ptr(p));
	return x;
}

// The immediate is the stored pointer itself, not the address of its slot in konsta, so the
// running code reads no table.
x86::Gp VMJitCompiler::KonstA(int index)
{
	Gp p = TempPtr();
	cc.mov(p, Address(konsta[index]));
	return p;
}

// Yields the address of the string object in the constant table, because the string helpers take
// strings by address. That is also how the regS registers are passed to them.
x86::Gp VMJitCompiler::StringKonstAddress(int index)
{
	Gp p = TempPtr();
	cc.mov(p, Address(&konsts[index]));
	return p;
}

// Skips the instruction after the compare, continuing at index + 2, when test differs from the
// masked check bit. The comparison is for exact equality, so test must hold either 0 or the value
// of CMP_CHECK itself; another nonzero value would count as a mismatch.
void VMJitCompiler::EmitCompareJump(Gp test)
{
	cc.cmp(test, pc->a & CMP_CHECK);
	cc.jne(LabelOf(CurrentIndex() + 2));
}

// Writes count consecutive float registers as doubles 8 bytes apart, so area needs 8 * count
// bytes. Each round offsets a fresh copy of the operand, since addOffset changes the one it is
// called on and the steps would otherwise add up.
void VMJitCompiler::SpillVector(Mem area, int first, int count)
{
	for (int i = 0; i < count; i++)
	{
		Mem m = area;
		m.addOffset(8 * i);
		cc.movsd(m, regF[first + i]);
	}
}

// The inverse of SpillVector, with the same 8-byte layout. It overwrites the registers from first
// onwards, so their old values must already have been used.
void VMJitCompiler::LoadVector(Mem area, int first, int count)
{
	for (int i = 0; i < count; i++)
	{
		Mem m = area;
		m.addOffset(8 * i);
		cc.movsd(regF[first + i], m);
	}
}

// ---- loads ----

void VMJitCompiler::EmitLoad(int op)
{
	// The constant loads index their tables with the unsigned 16-bit operand, while LI takes the
	// signed one as its value and can so load negative numbers.
	const int a = pc->a, B = pc->b, C = pc->c, BC = pc->i16u, BCs = pc->i16;
	switch (op)
	{
	case OP_LI:
		cc.mov(regD[a], BCs);
		return;
	case OP_LK:
		cc.mov(regD[a], konstd[BC]);
		return;
	case OP_LKF:
	{
		Gp p = TempPtr();
		cc.mov(p, Address(&konstf[BC]));
		cc.movsd(regF[a], x86::qword_ptr(p));
		return;
	}
	case OP_LKS:
	{
		Gp source = StringKonstAddress(BC);
		InvokeNode *call = Call(Fn(&VMJit_AssignString), FuncSignatureT<void, void *, const void *>(Host));
		call->setArg(0, regS[a]);
		call->setArg(1, source);
		return;
	}
	case OP_LKP:
		cc.mov(regA[a], Address(konsta[BC]));
		return;
	case OP_LK_R:
	case OP_LKF_R:
	case OP_LKS_R:
	case OP_LKP_R:
	{
		// The register is sign-extended because addressing uses all 64 bits. C is folded into the
		// base while compiling: with C = 10 and d[B] = 3 the code reads entry 13. The scale is a
		// shift, 2 for 4-byte integers and 3 for 8-byte doubles and pointers.
		Gp index = TempQword();
		cc.movsxd(index, regD[B]);
		Gp base = TempPtr();
		if (op == OP_LK_R)
		{
			cc.mov(base, Address(konstd + C));
			cc.mov(regD[a], x86::dword_ptr(base, index, 2));
		}
		else if (op == OP_LKF_R)
		{
			cc.mov(base, Address(konstf + C));
			cc.movsd(regF[a], x86::qword_ptr(base, index, 3));
		}
		else if (op == OP_LKP_R)
		{
			cc.mov(base, Address(konsta + C));
			cc.mov(regA[a], x86::qword_ptr(base, index, 3));
		}
		else
		{
			// The scale of 3 in the lea below multiplies the index by 8, which is right only while
			// a string object is exactly 8 bytes.
			static_assert(sizeof(FString) == 8);
			cc.mov(base, Address(konsts + C));
			cc.lea(base, x86::ptr(base, index, 3));
			InvokeNode *call =
			    Call(Fn(&VMJit_AssignString), FuncSignatureT<void, void *, const void *>(Host));
			call->setArg(0, regS[a]);
			call->setArg(1, base);
		}
		return;
	}
	case OP_LFP:
		if (sfunc->ExtraSpace <= 0) Decline("LFP without extra space");
		// vmframe has to be set up before its address can be used; the extra space lies at a fixed
		// offset inside that frame.
		EnsureVMFrame();
		cc.lea(regA[a], x86::ptr(vmframe, OffsetExtra));
		return;
	case OP_META:
	case OP_CLSS:
	{
		// The check comes before the call, so a null object raises the script's read error and
		// isn't handed to the helper.
		EmitNullCheck(B, X_READ_NIL);
		Gp result = ResultPtr();
		InvokeNode *call = Call(op == OP_META ? Fn(&VMJit_ObjectMeta) : Fn(&VMJit_ObjectClass),
		                        FuncSignatureT<void *, void *>(Host));
		call->setArg(0, regA[B]);
		call->setRet(0, result);
		cc.mov(regA[a], result);
		return;
	}
	case OP_LBIT:
	{
		EmitNullCheck(B, X_READ_NIL);
		// The result is normalised to 0 or 1: a byte of 0x0A tested with mask 0x08 gives 1, not 8.
		// setne writes just the low byte, so the movzx is needed to clear the rest of the
		// destination.
		Gp t = TempDword();
		cc.movzx(t, x86::byte_ptr(regA[B]));
		cc.test(t, C);
		cc.setne(t.r8());
		cc.movzx(regD[a], t.r8());
		return;
	}
	default:
		break;
	}

	// Base a[B], offset kd[C] (the even opcode of a pair) or d[C] (the _R one).
	const bool reg = ((op - OP_LB) & 1) != 0;
	// From here on op is reduced to the constant-offset member of its pair and reg remembers the
	// form. This relies on the load opcodes from OP_LB onwards alternating strictly between the
	// two forms; an opcode inserted singly would swap the meaning of those after it.
	const int base = op - (reg ? 1 : 0);
	// Tests the base register alone, before any offset is added, since a null base plus an offset
	// would no longer look null.
	EmitNullCheck(B, X_READ_NIL);
	Mem m;
	if (reg)
	{
		Gp index = TempQword();
		// Sign extension lets a negative offset reach below the base. Zero extension would turn -4
		// into an address almost 4 GB above it.
		cc.movsxd(index, regD[C]);
		m = x86::ptr(regA[B], index);
	}
	else
	{
		m = x86::ptr(regA[B], konstd[C]);
	}
	// Derives an operand for one component without changing m. The explicit size matters for movsx
	// and movzx, where the register alone doesn't tell whether a byte or a word is to be read.
	auto at = [&](int offset, int size)
	{
		Mem r = m;
		r.addOffset(offset);
		r.setSize(uint32_t(size));
		return r;
	};
	switch (base)
	{
	case OP_LB:
		cc.movsx(regD[a], at(0, 1));
		break;
	case OP_LH:
		cc.movsx(regD[a], at(0, 2));
		break;
	case OP_LW:
		cc.mov(regD[a], at(0, 4));
		break;
	case OP_LBU:
		cc.movzx(regD[a], at(0, 1));
		break;
	case OP_LHU:
		cc.movzx(regD[a], at(0, 2));
		break;
	case OP_LSP:
		// Float registers hold doubles, so a single in memory is widened when loaded; EmitStore
		// narrows it again.
		cc.cvtss2sd(regF[a], at(0, 4));
		break;
	case OP_LDP:
		cc.movsd(regF[a], at(0, 8));
		break;
	case OP_LS:
	case OP_LCS:
	case OP_LO:
	{
		Gp p = TempPtr();
		// The helpers below work on the address of the field, not on its contents, so the address
		// is computed first.
		cc.lea(p, m);
		if (base == OP_LO)
		{
			// Object references are not loaded directly: the barrier helper gets the address of
			// the field and its answer is what reaches the register. A plain LP skips this.
			Gp result = ResultPtr();
			InvokeNode *call = Call(Fn(&VMJit_ReadBarrier), FuncSignatureT<void *, void *>(Host));
			call->setArg(0, p);
			call->setRet(0, result);
			cc.mov(regA[a], result);
		}
		else
		{
			InvokeNode *call = Call(base == OP_LS ? Fn(&VMJit_AssignString) : Fn(&VMJit_LoadCString),
			                        FuncSignatureT<void, void *, const void *>(Host));
			call->setArg(0, regS[a]);
			call->setArg(1, p);
		}
		break;
	}
	case OP_LP:
		cc.mov(regA[a], at(0, 8));
		break;
	case OP_LV2:
	case OP_LV3:
	case OP_LV4:
		// Opcodes come in pairs, so each vector size is two further on: LV3 gives 2 + 2 / 2 = 3
		// components and LV4 gives 2 + 4 / 2 = 4.
		for (int i = 0; i < 2 + (base - OP_LV2) / 2; i++)
			cc.movsd(regF[a + i], at(8 * i, 8));
		break;
	case OP_LFV2:
	case OP_LFV3:
	case OP_LFV4:
		// The same count as for LV2 to LV4, but the components are 4-byte singles in memory and
		// each is widened to a double.
		for (int i = 0; i < 2 + (base - OP_LFV2) / 2; i++)
			cc.cvtss2sd(regF[a + i], at(4 * i, 4));
		break;
	default:
		Decline(VMOpcodeNames[op]);
	}
}

// ---- stores ----

void VMJitCompiler::EmitStore(int op)
{
	const int a = pc->a, B = pc->b, C = pc->c;
	if (op == OP_SBIT)
	{
		// In stores a is the base pointer and B the value, the reverse of the loads, and a null
		// base is reported as a write.
		EmitNullCheck(a, X_WRITE_NIL);
		Label clear = cc.newLabel(), done = cc.newLabel();
		Gp t = TempDword();
		// The whole byte is read, one mask is set or cleared and the byte is written back, so its
		// other bits survive. Any nonzero d[B] counts as set.
		cc.movzx(t, x86::byte_ptr(regA[a]));
		cc.test(regD[B], regD[B]);
		cc.jz(clear);
		cc.or_(t, C);
		cc.jmp(done);
		cc.bind(clear);
		// The complement is cut to eight bits: a mask of 0x04 gives 0xfb, which clears that bit
		// and keeps the other seven.
		cc.and_(t, ~C & 0xff);
		cc.bind(done);
		cc.mov(x86::byte_ptr(regA[a]), t.r8());
		return;
	}
	// The store opcodes must alternate between constant and register offset in the same way as the
	// loads, counted from OP_SB.
	const bool reg = ((op - OP_SB) & 1) != 0;
	const int base = op - (reg ? 1 : 0);
	EmitNullCheck(a, X_WRITE_NIL);
	Mem m;
	if (reg)
	{
		Gp index = TempQword();
		cc.movsxd(index, regD[C]);
		m = x86::ptr(regA[a], index);
	}
	else
	{
		m = x86::ptr(regA[a], konstd[C]);
	}
	auto at = [&](int offset, int size)
	{
		Mem r = m;
		r.addOffset(offset);
		r.setSize(uint32_t(size));
		return r;
	};
	switch (base)
	{
	case OP_SB:
		cc.mov(at(0, 1), regD[B].r8());
		break;
	case OP_SH:
		cc.mov(at(0, 2), regD[B].r16());
		break;
	case OP_SW:
		cc.mov(at(0, 4), regD[B]);
		break;
	case OP_SSP:
	{
		Xmm t = TempXmmSs();
		// Narrowed in a scratch register, so the script's own register keeps its full double
		// precision after the store.
		cc.cvtsd2ss(t, regF[B]);
		cc.movss(at(0, 4), t);
		break;
	}
	case OP_SDP:
		cc.movsd(at(0, 8), regF[B]);
		break;
	case OP_SS:
	case OP_SO:
	{
		// Strings and objects are stored by a helper that receives the field's address and the new
		// value. The value comes from the string bank for SS and from the pointer bank for SO.
		Gp p = TempPtr();
		cc.lea(p, m);
		InvokeNode *call = Call(base == OP_SS ? Fn(&VMJit_AssignString) : Fn(&VMJit_StoreObject),
		                        FuncSignatureT<void, void *, void *>(Host));
		call->setArg(0, p);
		call->setArg(1, base == OP_SS ? regS[B] : regA[B]);
		break;
	}
	case OP_SP:
		cc.mov(at(0, 8), regA[B]);
		break;
	case OP_SV2:
	case OP_SV3:
	case OP_SV4:
		// Steps of two opcodes per size, as in the vector loads: SV4 gives 2 + 4 / 2 = 4 doubles,
		// 8 bytes apart.
		for (int i = 0; i < 2 + (base - OP_SV2) / 2; i++)
			cc.movsd(at(8 * i, 8), regF[B + i]);
		break;
	case OP_SFV2:
	case OP_SFV3:
	case OP_SFV4:
		for (int i = 0; i < 2 + (base - OP_SFV2) / 2; i++)
		{
			Xmm t = TempXmmSs();
			cc.cvtsd2ss(t, regF[B + i]);
			cc.movss(at(4 * i, 4), t);
		}
		break;
	default:
		Decline(VMOpcodeNames[op]);
	}
}

// ---- moves ----

void VMJitCompiler::EmitMove(int op)
{
	const int a = pc->a, B = pc->b;
	switch (op)
	{
	case OP_MOVE:
		cc.mov(regD[a], regD[B]);
		break;
	case OP_MOVEF:
		cc.movsd(regF[a], regF[B]);
		break;
	case OP_MOVES:
	{
		InvokeNode *call = Call(Fn(&VMJit_AssignString), FuncSignatureT<void, void *, const void *>(Host));
		call->setArg(0, regS[a]);
		call->setArg(1, regS[B]);
		break;
	}
	case OP_MOVEA:
		cc.mov(regA[a], regA[B]);
		break;
	default:
	{
		// All components are read before any is written: the runs may overlap.
		const int n = op - OP_MOVEV2 + 2;
		Xmm t[4];
		for (int i = 0; i < n; i++)
		{
			t[i] = TempXmmSd();
			cc.movsd(t[i], regF[B + i]);
		}
		// With MOVEV2 from f[4] to f[5], writing f[5] at once would destroy the second component
		// before it had been read and f[4] would end up in both places.
		for (int i = 0; i < n; i++)
			cc.movsd(regF[a + i], t[i]);
		break;
	}
	}
}

// ---- casts ----

void VMJitCompiler::EmitCast(int op)
{
	const int a = pc->a, B = pc->b, C = pc->c;
	if (op == OP_CAST)
	{
		if (C == CAST_I2F)
		{
			Xmm t = TempXmmSd();
			// cvtsi2sd replaces just the low half of its destination, so clearing the register
			// first cuts the dependence on whatever it held before.
			cc.xorpd(t, t);
			cc.cvtsi2sd(t, regD[B]);
			cc.movsd(regF[a], t);
			return;
		}
		// Both conversions to integer go through helpers, since out-of-range and NaN inputs must
		// give the interpreter's answers and not those of the bare machine instruction.
		if (C == CAST_F2I || C == CAST_F2U)
		{
			Gp result = ResultDword();
			InvokeNode *call = Call(C == CAST_F2I ? Fn(&VMJit_DoubleToInt) : Fn(&VMJit_DoubleToUInt),
			                        FuncSignatureT<int, double>(Host));
			call->setArg(0, regF[B]);
			call->setRet(0, result);
			cc.mov(regD[a], result);
			return;
		}
		// The source bank and the destination bank of each kind.
		enum
		{
			D,
			F,
			S,
			A,
			None
		};
		// None equals 4, which the loop over the four banks never reaches. count applies to float
		// sources alone and says how many consecutive registers make up the value.
		int src = None, dst = None, count = 1;
		switch (C)
		{
		case CAST_U2F:
			src = D, dst = F;
			break;
		case CAST_I2S:
		case CAST_U2S:
		case CAST_N2S:
		case CAST_Co2S:
		case CAST_So2S:
		case CAST_SID2S:
		case CAST_TID2S:
			src = D, dst = S;
			break;
		case CAST_F2S:
			src = F, dst = S;
			break;
		case CAST_V22S:
			src = F, dst = S, count = 2;
			break;
		case CAST_V32S:
			src = F, dst = S, count = 3;
			break;
		case CAST_V42S:
			src = F, dst = S, count = 4;
			break;
		case CAST_P2S:
			src = A, dst = S;
			break;
		case CAST_S2I:
		case CAST_S2N:
		case CAST_S2Co:
		case CAST_S2So:
			src = S, dst = D;
			break;
		case CAST_S2F:
			src = S, dst = F;
			break;
		default:
			ThrowRecoverableError("Unknown OP_CAST type\n");
		}
		// One scratch area serves both directions: the input sits at offset 0, needs at most 32
		// bytes for four doubles, and so stays clear of the output at offset 64.
		Mem area = ScratchArea();
		Mem in = area, out = area;
		out.addOffset(64);
		Gp inAddr = TempPtr(), outAddr = TempPtr();
		cc.lea(inAddr, in);
		cc.lea(outAddr, out);
		// The helper reads its input through memory, so integer, float and pointer sources are
		// spilled here. A string source needs nothing, because its register already holds the
		// string's address.
		if (src == D)
			cc.mov(x86::dword_ptr(inAddr), regD[B]);
		else if (src == F)
			SpillVector(in, B, count);
		else if (src == A)
			cc.mov(x86::qword_ptr(inAddr), regA[B]);
		Gp banks[4];
		// The index k is the enum value of a bank, so the order D, F, S, A is also the order of
		// the helper's pointer arguments. I2S, for example, passes inAddr, null, regS[a], null.
		// Reordering the enum would hand the helper the wrong banks.
		for (int k = 0; k < 4; k++)
		{
			if (k == src)
				banks[k] = src == S ? regS[B] : inAddr;
			else if (k == dst)
				banks[k] = dst == S ? regS[a] : outAddr;
			else
			{
				banks[k] = TempPtr();
				cc.xor_(banks[k], banks[k]);
			}
		}
		InvokeNode *call =
		    Call(Fn(&VMJit_Cast), FuncSignatureT<void, int, void *, void *, void *, void *>(Host));
		call->setArg(0, imm(C));
		for (int k = 0; k < 4; k++)
			call->setArg(size_t(k + 1), banks[k]);
		// An integer or float result is fetched from the output slot after the call. A string
		// result was written straight into regS[a] and needs no copy.
		if (dst == D)
			cc.mov(regD[a], x86::dword_ptr(outAddr));
		else if (dst == F)
			cc.movsd(regF[a], x86::qword_ptr(outAddr));
		return;
	}
	if (op == OP_CASTB)
	{
		Gp t = TempDword();
		if (C == CASTB_I)
		{
			// The clearing has to come before the test, because xor changes the flags, and it is
			// needed because setne fills the low byte alone.
			cc.xor_(t, t);
			cc.test(regD[B], regD[B]);
			cc.setne(t.r8());
		}
		else if (C == CASTB_F)
		{
			// NaN is not equal to zero: "not equal" or "unordered".
			Xmm zero = TempXmmSd();
			Gp u = TempDword();
			cc.xorpd(zero, zero);
			cc.xor_(t, t);
			cc.xor_(u, u);
			cc.ucomisd(regF[B], zero);
			cc.setne(t.r8());
			cc.setp(u.r8());
			cc.or_(t, u);
		}
		else if (C == CASTB_A)
		{
			cc.xor_(t, t);
			cc.test(regA[B], regA[B]);
			cc.setne(t.r8());
		}
		else
		{
			InvokeNode *call = Call(Fn(&VMJit_StringIsNotEmpty), FuncSignatureT<int, const void *>(Host));
			call->setArg(0, regS[B]);
			call->setRet(0, t);
		}
		cc.mov(regD[a], t);
		return;
	}
	// The dynamic casts.
	Gp target = (op == OP_DYNCAST_K || op == OP_DYNCASTC_K) ? KonstA(C) : regA[C];
	Gp result = ResultPtr();
	InvokeNode *call =
	    Call((op == OP_DYNCAST_R || op == OP_DYNCAST_K) ? Fn(&VMJit_DynCast) : Fn(&VMJit_DynCastClass),
	         FuncSignatureT<void *, void *, void *>(Host));
	call->setArg(0, regA[B]);
	call->setArg(1, target);
	call->setRet(0, result);
	cc.mov(regA[a], result);
}

// ---- jumps, checks ----

void VMJitCompiler::EmitBound(Gp size)
{
	const int a = pc->a;
	Label stub = cc.newLabel();
	// Remembering the cursor puts the stub out of line: its nodes are added after this point, then
	// setCursor makes all later code go in before them. The normal path so falls through without
	// jumping over the report call.
	BaseNode *cursor = cc.cursor();
	cc.bind(stub);
	InvokeNode *call = Call(Fn(&VMJit_ReportBounds), FuncSignatureT<void, int, int, void *, int>(Host));
	call->setArg(0, regD[a]);
	call->setArg(1, size);
	call->setArg(2, Address(sfunc));
	call->setArg(3, imm(currentLine));
	cc.setCursor(cursor);
	// Too large unsigned, or (for a negative size) not below it signed: the interpreter's test.
	cc.cmp(regD[a], size);
	// Both jumps use the flags of the one cmp. Index -1 with size 10 is huge when unsigned and
	// leaves by jae; index 5 with size -1 passes jae, since 5 is below 0xffffffff, and leaves by
	// jge.
	cc.jae(stub);
	cc.jge(stub);
	// Ties the stub's label to the current script line, since the stub ends up away from the code
	// of that line.
	VMJitLineRecord record;
	record.Line = currentLine;
	record.Label = stub;
	LineInfo.push_back(record);
}

void VMJitCompiler::EmitControl(int op)
{
	const int a = pc->a, B = pc->b, C = pc->c, BC = pc->i16u;
	const int i = CurrentIndex();
	switch (op)
	{
	case OP_TEST:
		// On a mismatch control skips the instruction at i + 1 and goes on at i + 2; on a match it
		// runs into that instruction.
		cc.cmp(regD[a], BC);
		cc.jne(LabelOf(i + 2));
		break;
	case OP_TESTN:
		// The operand is unsigned, so TESTN covers negative values by negating it here: an operand
		// of 5 tests for -5.
		cc.cmp(regD[a], -BC);
		cc.jne(LabelOf(i + 2));
		break;
	case OP_JMP:
		// Jump offsets count from the instruction after the jump: at index 10 an offset of -4
		// leads to 7.
		cc.jmp(LabelOf(i + 1 + pc->i24));
		break;
	case OP_IJMP:
	{
		// The table's JMPs follow; an index past them aborts instead of running wild.
		Gp t = TempDword();
		cc.mov(t, regD[a]);
		// The table is the run of JMPs after the IJMP (BC, when set, says how long it is).
		const int count = pc->i16 > 0 ? int(pc->i16) : sfunc->CodeSize;
		// Becomes a chain of compares, one per table entry, that jumps directly to where the
		// entry's JMP leads. For an IJMP at 10, entry 2 is at 13; if its offset is 5, the target
		// is 19. The loop ends at the first instruction that isn't a JMP or at the end of the
		// code, and a negative index matches no entry.
		for (int k = 0; k < count && i + 1 + k < sfunc->CodeSize; k++)
		{
			const VMOP &entry = sfunc->Code[i + 1 + k];
			if (entry.op != OP_JMP) break;
			cc.cmp(t, k);
			cc.je(LabelOf(i + 1 + k + entry.i24 + 1));
		}
		EmitAbortCall(X_OTHER);
		break;
	}
	case OP_SCOPE:
	{
		EmitNullCheck(a, X_READ_NIL);
		Gp f = KonstA(C);
		InvokeNode *call =
		    Call(Fn(&VMJit_CheckScope), FuncSignatureT<void, void *, void *, int, void *, int>(Host));
		call->setArg(0, regA[a]);
		call->setArg(1, f);
		call->setArg(2, imm(B));
		call->setArg(3, Address(sfunc));
		call->setArg(4, imm(currentLine));
		break;
	}
	case OP_THROW:
		EmitAbortCall(BC);
		break;
	case OP_BOUND:
	{
		// EmitBound takes its size in a register, because the stub also passes it to the report
		// helper.
		Gp size = TempDword();
		cc.mov(size, BC);
		EmitBound(size);
		break;
	}
	case OP_BOUND_K:
		EmitBound(KonstD(BC));
		break;
	case OP_BOUND_R:
		EmitBound(regD[B]);
		break;
	case OP_NULLCHECK:
		// The interpreter reports a null here as a write.
		EmitNullCheck(a, X_WRITE_NIL);
		break;
	default:
		Decline(VMOpcodeNames[op]);
	}
}

void VMJitCompiler::EmitReturn(int op)
{
	const int a = pc->a, B = pc->b, C = pc->c;
	// A return without a value reports zero results. Each way out of the function pops the frame
	// first.
	if (op == OP_RET && B == REGT_NIL)
	{
		EmitPopFrame();
		Gp zero = TempDword();
		cc.xor_(zero, zero);
		cc.ret(zero);
		return;
	}
	// a packs two things: the number of the result slot and the flag that says whether this return
	// ends the function.
	const int slot = a & ~RET_FINAL;
	Gp n = TempDword();
	Gp p = TempPtr();
	Label skip = cc.newLabel();
	cc.mov(n, slot);
	// The caller may ask for fewer results than the script returns. Slot 1 with room for one
	// result gives 1 >= 1 and the store is skipped, so argRet isn't read past its end.
	cc.cmp(n, argNumRet);
	cc.jge(skip);
	// Loads the destination address from the slot's VMReturn, which relies on that pointer being
	// the first field of the structure.
	cc.mov(p, x86::qword_ptr(argRet, int(sizeof(VMReturn)) * slot));
	if (op == OP_RETI)
	{
		cc.mov(x86::dword_ptr(p), int(pc->i16));
	}
	else
	{
		const bool konst = (B & REGT_KONST) != 0;
		switch (B & REGT_TYPE)
		{
		case REGT_INT:
			if (konst)
				cc.mov(x86::dword_ptr(p), konstd[C]);
			else
				cc.mov(x86::dword_ptr(p), regD[C]);
			break;
		case REGT_POINTER:
			if (konst)
				cc.mov(x86::qword_ptr(p), KonstA(C));
			else
				cc.mov(x86::qword_ptr(p), regA[C]);
			break;
		case REGT_FLOAT:
		{
			const int count = RegTypeRegisterCount(B);
			for (int k = 0; k < count; k++)
			{
				if (konst)
				{
					// x86 can't store a full 64-bit immediate to memory, so the constant's bit
					// pattern goes through a general register. memcpy takes the bits unchanged,
					// including those of a NaN.
					Gp bits = TempQword();
					uint64_t value;
					memcpy(&value, &konstf[C + k], 8);
					cc.mov(bits, imm(value));
					cc.mov(x86::qword_ptr(p, 8 * k), bits);
				}
				else
				{
					cc.movsd(x86::qword_ptr(p, 8 * k), regF[C + k]);
				}
			}
			break;
		}
		default:
		{
			// For a string the helper gets the address of the VMReturn entry itself, not the
			// destination pointer loaded into p.
			Gp desc = TempPtr();
			cc.lea(desc, x86::ptr(argRet, int(sizeof(VMReturn)) * slot));
			Gp value = konst ? StringKonstAddress(C) : regS[C];
			InvokeNode *call =
			    Call(Fn(&VMJit_SetReturnString), FuncSignatureT<void, void *, const void *>(Host));
			call->setArg(0, desc);
			call->setArg(1, value);
			break;
		}
		}
	}
	if (a & RET_FINAL)
	{
		// The function answers with the number of results: after storing slot 2 that is 3. If the
		// slot was skipped, the answer is argNumRet, the number the caller had room for.
		cc.add(n, 1);
		EmitPopFrame();
		cc.ret(n);
		cc.bind(skip);
		EmitPopFrame();
		cc.ret(argNumRet);
	}
	else
	{
		// A return that isn't final goes on with the next instruction, whether or not its value
		// was stored.
		cc.bind(skip);
	}
}

// ---- strings ----

void VMJitCompiler::EmitString(int op)
{
	const int a = pc->a, B = pc->b, C = pc->c;
	if (op == OP_CONCAT)
	{
		InvokeNode *call =
		    Call(Fn(&VMJit_Concat), FuncSignatureT<void, void *, const void *, const void *>(Host));
		call->setArg(0, regS[a]);
		call->setArg(1, regS[B]);
		call->setArg(2, regS[C]);
	}
	else if (op == OP_LENS)
	{
		Gp result = ResultDword();
		InvokeNode *call = Call(Fn(&VMJit_StringLength), FuncSignatureT<int, const void *>(Host));
		call->setArg(0, regS[B]);
		call->setRet(0, result);
		cc.mov(regD[a], result);
	}
	else
	{
		// Each operand has its own flag in a, so either side, or both, can come from the constant
		// table.
		Gp b = (a & CMP_BK) ? StringKonstAddress(B) : regS[B];
		Gp c = (a & CMP_CK) ? StringKonstAddress(C) : regS[C];
		Gp result = ResultDword();
		InvokeNode *call =
		    Call(Fn(&VMJit_CompareStrings), FuncSignatureT<int, const void *, const void *, int>(Host));
		call->setArg(0, b);
		call->setArg(1, c);
		// The helper gets the whole of a, which holds the kind of comparison along with the flags.
		// Its result then goes to EmitCompareJump and so must use the same values as the check
		// bit.
		call->setArg(2, imm(a));
		call->setRet(0, result);
		EmitCompareJump(result);
	}
}

// ---- integer arithmetic ----

void VMJitCompiler::EmitInt(int op)
{
	const int a = pc->a, B = pc->b, C = pc->c;
	// Operand kinds by opcode: RR, RK (C a constant), KR (B a constant), RI (C an immediate).
	auto left = [&](bool konst) -> Gp
	{
		if (!konst) return regD[B];
		return KonstD(B);
	};
	// Expects the three forms of a shift as consecutive opcodes: register by register at rr,
	// immediate count at rr + 1, and constant value by register count as the remaining one.
	auto shift = [&](int rr, auto emit)
	{
		Gp t = TempDword();
		if (op == rr)
		{
			Gp y = SourceRegD(C, a);
			cc.mov(t, regD[B]);
			emit(t, y);
		}
		else if (op == rr + 1)
		{
			cc.mov(t, regD[B]);
			// Limits the immediate count to 0 to 31, so 33 shifts by 1. For a count in a register
			// the processor applies the same mask to 32-bit shifts.
			emit(t, imm(C & 31));
		}
		else
		{
			Gp y = regD[C];
			cc.mov(t, konstd[B]);
			emit(t, y);
		}
		cc.mov(regD[a], t);
	};
	switch (op)
	{
	case OP_SLL_RR:
	case OP_SLL_RI:
	case OP_SLL_KR:
		shift(OP_SLL_RR, [&](Gp t, auto y) { cc.shl(t, y); });
		return;
	case OP_SRL_RR:
	case OP_SRL_RI:
	case OP_SRL_KR:
		shift(OP_SRL_RR, [&](Gp t, auto y) { cc.shr(t, y); });
		return;
	case OP_SRA_RR:
	case OP_SRA_RI:
	case OP_SRA_KR:
		shift(OP_SRA_RR, [&](Gp t, auto y) { cc.sar(t, y); });
		return;
	case OP_ABS:
	{
		Gp t = TempDword();
		cc.mov(t, regD[B]);
		// Negates first and takes the original back if it wasn't negative. The minimum integer has
		// no positive counterpart: its negation is itself, and that is the result.
		cc.neg(t);
		cc.test(regD[B], regD[B]);
		cc.cmovns(t, regD[B]);
		cc.mov(regD[a], t);
		return;
	}
	case OP_NEG:
	case OP_NOT:
	{
		Gp t = TempDword();
		cc.mov(t, regD[B]);
		if (op == OP_NEG)
			cc.neg(t);
		else
			cc.not_(t);
		cc.mov(regD[a], t);
		return;
	}
	case OP_ADDI:
	{
		Gp t = TempDword();
		cc.mov(t, regD[B]);
		cc.add(t, int(VM_SBYTE(C)));
		cc.mov(regD[a], t);
		return;
	}
	default:
		break;
	}

	// Opcodes listed in neither group below have both operands in registers. A new constant form
	// must be added here, or its constant index would be used as a register number.
	bool konstB = false, konstC = false;
	switch (op)
	{
	case OP_SUB_KR:
	case OP_DIV_KR:
	case OP_DIVU_KR:
	case OP_MOD_KR:
	case OP_MODU_KR:
		konstB = true;
		break;
	case OP_ADD_RK:
	case OP_SUB_RK:
	case OP_MUL_RK:
	case OP_DIV_RK:
	case OP_DIVU_RK:
	case OP_MOD_RK:
	case OP_MODU_RK:
	case OP_AND_RK:
	case OP_OR_RK:
	case OP_XOR_RK:
	case OP_MIN_RK:
	case OP_MAX_RK:
	case OP_MINU_RK:
	case OP_MAXU_RK:
		konstC = true;
		break;
	default:
		break;
	}
	Gp x = left(konstB);
	Gp y = konstC ? KonstD(C) : regD[C];

	switch (op)
	{
	case OP_DIV_RR:
	case OP_DIV_RK:
	case OP_DIV_KR:
	case OP_MOD_RR:
	case OP_MOD_RK:
	case OP_MOD_KR:
	case OP_DIVU_RR:
	case OP_DIVU_RK:
	case OP_DIVU_KR:
	case OP_MODU_RR:
	case OP_MODU_RK:
	case OP_MODU_KR:
	{
		// Both tests read the operation from the opcode's position, so they depend on the order of
		// the DIV, DIVU, MOD and MODU groups in the opcode list.
		const bool isdiv = op <= OP_DIVU_KR && (op <= OP_DIV_KR || op >= OP_DIVU_RR);
		const bool isunsigned = (op >= OP_DIVU_RR && op <= OP_DIVU_KR) || op >= OP_MODU_RR;
		Gp lo = TempDword(), hi = TempDword();
		Label done = cc.newLabel();
		// Sets the zero flag for the throw stub jump that follows, so no flag-changing instruction
		// may come between the two.
		cc.test(y, y);
		JumpToThrowStub(X_DIVISION_BY_ZERO);
		if (!isunsigned)
		{
			// The minimum value by -1 does not fit: the interpreter's answers, without idiv's trap.
			Label plain = cc.newLabel();
			cc.cmp(y, -1);
			cc.jne(plain);
			if (isdiv)
			{
				// Dividing by -1 is a negation, which is right for every x and simply wraps for
				// the minimum: -2147483648 stays as it is. The remainder by -1 is zero.
				cc.mov(lo, x);
				cc.neg(lo);
			}
			else
			{
				cc.xor_(lo, lo);
			}
			cc.jmp(done);
			cc.bind(plain);
			cc.mov(lo, x);
			// idiv divides the 64-bit pair hi:lo, so hi must carry the sign of lo. It leaves the
			// quotient in lo and the remainder in hi.
			cc.cdq(hi, lo);
			cc.idiv(hi, lo, y);
			if (!isdiv) cc.mov(lo, hi);
		}
		else
		{
			cc.mov(lo, x);
			// The unsigned division needs a zero upper half in place of the sign.
			cc.xor_(hi, hi);
			cc.div(hi, lo, y);
			if (!isdiv) cc.mov(lo, hi);
		}
		cc.bind(done);
		cc.mov(regD[a], lo);
		return;
	}
	default:
		break;
	}

	Gp t = TempDword();
	// The work is done in a scratch register because the destination may also be the right
	// operand. For d1 = d2 - d1 with d2 = 10 and d1 = 3, t takes 10 and then 7; copying d2 into d1
	// first would give 0.
	cc.mov(t, x);
	switch (op)
	{
	case OP_ADD_RR:
	case OP_ADD_RK:
		cc.add(t, y);
		break;
	case OP_SUB_RR:
	case OP_SUB_RK:
	case OP_SUB_KR:
		cc.sub(t, y);
		break;
	case OP_MUL_RR:
	case OP_MUL_RK:
		cc.imul(t, y);
		break;
	case OP_AND_RR:
	case OP_AND_RK:
		cc.and_(t, y);
		break;
	case OP_OR_RR:
	case OP_OR_RK:
		cc.or_(t, y);
		break;
	case OP_XOR_RR:
	case OP_XOR_RK:
		cc.xor_(t, y);
		break;
	case OP_MIN_RR:
	case OP_MIN_RK:
		// The signed and unsigned variants differ in the condition of the move alone. For
		// 0xffffffff and 1, MIN sees -1 and keeps it, while MINU sees the largest value and takes
		// 1.
		cc.cmp(t, y);
		cc.cmovge(t, y);
		break;
	case OP_MAX_RR:
	case OP_MAX_RK:
		cc.cmp(t, y);
		cc.cmovle(t, y);
		break;
	case OP_MINU_RR:
	case OP_MINU_RK:
		cc.cmp(t, y);
		cc.cmovae(t, y);
		break;
	case OP_MAXU_RR:
	case OP_MAXU_RK:
		cc.cmp(t, y);
		cc.cmovbe(t, y);
		break;
	default:
		Decline(VMOpcodeNames[op]);
	}
	cc.mov(regD[a], t);
}

void VMJitCompiler::EmitIntCompare(int op)
{
	const int B = pc->b, C = pc->c;
	const bool check = (pc->a & CMP_CHECK) != 0;
	Gp x, y;
	bool konstY = false;
	switch (op)
	{
	case OP_EQ_K:
	case OP_LT_RK:
	case OP_LE_RK:
	case OP_LTU_RK:
	case OP_LEU_RK:
		x = regD[B];
		konstY = true;
		break;
	case OP_LT_KR:
	case OP_LE_KR:
	case OP_LTU_KR:
	case OP_LEU_KR:
		x = KonstD(B);
		y = regD[C];
		break;
	default:
		x = regD[B];
		y = regD[C];
		break;
	}
	// A constant on the right fits into cmp as an immediate. One on the left must be loaded into a
	// register first, because cmp takes no immediate as its first operand.
	if (konstY)
		cc.cmp(x, konstd[C]);
	else
		cc.cmp(x, y);
	// Past the JMP when the test differs from the check bit.
	Label next = LabelOf(CurrentIndex() + 2);
	switch (op)
	{
	case OP_EQ_R:
	case OP_EQ_K:
		// With the check bit set the jump is taken when the test is false, otherwise when it is
		// true. For LT that means jge or jl; the unsigned tests use the above and below
		// conditions.
		check ? cc.jne(next) : cc.je(next);
		break;
	case OP_LT_RR:
	case OP_LT_RK:
	case OP_LT_KR:
		check ? cc.jge(next) : cc.jl(next);
		break;
	case OP_LE_RR:
	case OP_LE_RK:
	case OP_LE_KR:
		check ? cc.jg(next) : cc.jle(next);
		break;
	case OP_LTU_RR:
	case OP_LTU_RK:
	case OP_LTU_KR:
		check ? cc.jae(next) : cc.jb(next);
		break;
	default:
		check ? cc.ja(next) : cc.jbe(next);
		break;
	}
}

// ---- float arithmetic ----

void VMJitCompiler::EmitFloat(int op)
{
	const int a = pc->a, B = pc->b, C = pc->c;
	if (op == OP_FLOP)
	{
		bool known;
		// Called while compiling just to learn whether C names a known function; the value
		// computed for 0.0 is dropped. An unknown one so fails here and not when the script runs.
		VMConvertFlop(C, 0.0, known);
		if (!known) ThrowRecoverableError("Unknown OP_FLOP subfunction");
		Xmm result = ResultXmmSd();
		InvokeNode *call = Call(Fn(&VMJit_Flop), FuncSignatureT<double, int, double>(Host));
		call->setArg(0, imm(C));
		call->setArg(1, regF[B]);
		call->setRet(0, result);
		cc.movsd(regF[a], result);
		return;
	}
	bool konstB = false, konstC = false;
	switch (op)
	{
	case OP_SUBF_KR:
	case OP_DIVF_KR:
	case OP_MODF_KR:
	case OP_POWF_KR:
		konstB = true;
		break;
	case OP_ADDF_RK:
	case OP_SUBF_RK:
	case OP_MULF_RK:
	case OP_DIVF_RK:
	case OP_MODF_RK:
	case OP_POWF_RK:
	case OP_MINF_RK:
	case OP_MAXF_RK:
		konstC = true;
		break;
	default:
		break;
	}
	Xmm x = konstB ? KonstF(B) : regF[B];
	Xmm y = konstC ? KonstF(C) : regF[C];
	// Covers division and modulo in all their forms, which must lie next to each other in the
	// opcode list. The check looks at y before either operation is emitted.
	if (op >= OP_DIVF_RR && op <= OP_MODF_KR)
	{
		// Zero and minus zero abort; NaN does not (it is unordered, not equal).
		Label ok = cc.newLabel();
		Xmm zero = TempXmmSd();
		cc.xorpd(zero, zero);
		cc.ucomisd(y, zero);
		// ucomisd also sets the zero flag for an unordered result, so a NaN divisor has to leave
		// by the parity flag before the throw stub jump looks at the zero flag.
		cc.jp(ok);
		JumpToThrowStub(X_DIVISION_BY_ZERO);
		cc.bind(ok);
	}
	if ((op >= OP_MODF_RR && op <= OP_POWF_KR) || op == OP_ATAN2)
	{
		// ATAN2 is picked out first by name; the rest are told apart by position, with the MODF
		// opcodes before the POWF ones.
		const void *target = op == OP_ATAN2     ? Fn(&VMJit_Atan2Degrees)
		                     : op <= OP_MODF_KR ? Fn(&VMJit_FloatMod)
		                                        : Fn(&VMJit_Pow);
		Xmm result = ResultXmmSd();
		InvokeNode *call = Call(target, FuncSignatureT<double, double, double>(Host));
		call->setArg(0, x);
		call->setArg(1, y);
		call->setRet(0, result);
		cc.movsd(regF[a], result);
		return;
	}
	Xmm t = TempXmmSd();
	cc.movsd(t, x);
	switch (op)
	{
	case OP_ADDF_RR:
	case OP_ADDF_RK:
		cc.addsd(t, y);
		break;
	case OP_SUBF_RR:
	case OP_SUBF_RK:
	case OP_SUBF_KR:
		cc.subsd(t, y);
		break;
	case OP_MULF_RR:
	case OP_MULF_RK:
		cc.mulsd(t, y);
		break;
	case OP_DIVF_RR:
	case OP_DIVF_RK:
	case OP_DIVF_KR:
		cc.divsd(t, y);
		break;
	case OP_MINF_RR:
	case OP_MINF_RK:
		// minsd answers its second operand unless the first is below it: x < y ? x : y.
		cc.minsd(t, y);
		break;
	case OP_MAXF_RR:
	case OP_MAXF_RK:
		// The mirror of minsd: x > y ? x : y. If either operand is NaN the answer is y, so
		// swapping the operands would change results.
		cc.maxsd(t, y);
		break;
	default:
		Decline(VMOpcodeNames[op]);
	}
	cc.movsd(regF[a], t);
}

void VMJitCompiler::EmitFloatCompare(int op)
{
	const int a = pc->a, B = pc->b, C = pc->c;
	const bool check = (a & CMP_CHECK) != 0;
	const bool konstB = op == OP_LTF_KR || op == OP_LEF_KR;
	const bool konstC = op == OP_EQF_K || op == OP_LTF_RK || op == OP_LEF_RK;
	Xmm x = konstB ? KonstF(B) : regF[B];
	Xmm y = konstC ? KonstF(C) : regF[C];
	Label next = LabelOf(CurrentIndex() + 2);
	if (a & CMP_APPROX)
	{
		// The approximate form exists for equality alone; an ordering compare that carries the
		// flag stops the compilation with an error.
		if (op != OP_EQF_R && op != OP_EQF_K)
		{
			ThrowRecoverableError("CMP_APPROX not implemented for %s.\n", VMOpcodeNames[op]);
		}
		Gp result = ResultDword();
		InvokeNode *call = Call(Fn(&VMJit_ApproxCompare), FuncSignatureT<int, int, double, double>(Host));
		call->setArg(0, imm(0));
		call->setArg(1, x);
		call->setArg(2, y);
		call->setRet(0, result);
		EmitCompareJump(result);
		return;
	}
	if (op == OP_EQF_R || op == OP_EQF_K)
	{
		cc.ucomisd(x, y);
		if (check)
		{
			// Not equal, or unordered: the test failed.
			cc.jne(next);
			cc.jp(next);
		}
		else
		{
			Label no = cc.newLabel();
			// An unordered result sets the zero flag too, so je by itself would treat NaN as
			// equal. With the check bit clear, NaN has to run on into the next instruction.
			cc.jp(no);
			cc.je(next);
			cc.bind(no);
		}
		return;
	}
	// y > x (ja) is x < y; y >= x (jae) is x <= y; both false when unordered.
	cc.ucomisd(y, x);
	// Any opcode outside the LTF range is taken as LEF here, since the equality opcodes have
	// returned above.
	const bool lt = op >= OP_LTF_RR && op <= OP_LTF_KR;
	if (lt)
		check ? cc.jbe(next) : cc.ja(next);
	else
		check ? cc.jb(next) : cc.jae(next);
}

// ---- vectors ----

void VMJitCompiler::EmitVector(int op)
{
	const int a = pc->a, B = pc->b, C = pc->c;
	auto size = [](int o)
	{
		// The size is read from the opcode's range, so each family must stay unbroken from its NEG
		// to its EQ_K entry.
		if (o >= OP_NEGV2 && o <= OP_EQV2_K) return 2;
		if (o >= OP_NEGV3 && o <= OP_EQV3_K) return 3;
		return 4;
	};
	if (op == OP_EQV2_K || op == OP_EQV3_K || op == OP_EQV4_K)
	{
		ThrowRecoverableError("EQV%d_K is not used.", size(op));
	}
	if (op == OP_MULQQ_RR || op == OP_MULQV3_RR || op == OP_CROSSV_RR)
	{
		// Through memory: the operands are copied out before the result is written back.
		Mem area = ScratchArea();
		Mem q = area, v = area, out = area;
		// Three parts of 32 bytes, each with room for four doubles: the left operand at 0, the
		// right one at 32 and the result at 64.
		v.addOffset(32);
		out.addOffset(64);
		const int nb = op == OP_CROSSV_RR ? 3 : 4;
		const int nc = op == OP_MULQQ_RR ? 4 : 3;
		SpillVector(q, B, nb);
		SpillVector(v, C, nc);
		if (op == OP_CROSSV_RR)
		{
			// by * cz - bz * cy, bz * cx - bx * cz, bx * cy - by * cx, in the interpreter's order.
			static const int terms[3][4] = {{1, 2, 2, 1}, {2, 0, 0, 2}, {0, 1, 1, 0}};
			// Each row lists the component indexes q, v, q, v. For (1, 0, 0) and (0, 1, 0), row 2
			// computes 1 * 1 - 0 * 0 = 1, which gives (0, 0, 1).
			for (int k = 0; k < 3; k++)
			{
				Xmm l = TempXmmSd(), r = TempXmmSd();
				Mem m1 = q, m2 = v, m3 = q, m4 = v, o = out;
				m1.addOffset(8 * terms[k][0]);
				m2.addOffset(8 * terms[k][1]);
				m3.addOffset(8 * terms[k][2]);
				m4.addOffset(8 * terms[k][3]);
				o.addOffset(8 * k);
				cc.movsd(l, m1);
				cc.mulsd(l, m2);
				cc.movsd(r, m3);
				cc.mulsd(r, m4);
				cc.subsd(l, r);
				cc.movsd(o, l);
			}
			LoadVector(out, a, 3);
			return;
		}
		Gp pq = TempPtr(), pv = TempPtr(), po = TempPtr();
		cc.lea(pq, q);
		cc.lea(pv, v);
		cc.lea(po, out);
		InvokeNode *call = Call(op == OP_MULQQ_RR ? Fn(&VMJit_QuatMul) : Fn(&VMJit_QuatRotate),
		                        FuncSignatureT<void, void *, const void *, const void *>(Host));
		call->setArg(0, po);
		call->setArg(1, pq);
		call->setArg(2, pv);
		LoadVector(out, a, op == OP_MULQQ_RR ? 4 : 3);
		return;
	}
	const int n = size(op);
	const int rel = op - (n == 2 ? OP_NEGV2 : n == 3 ? OP_NEGV3 : OP_NEGV4);
	// The families share one order of forms; vec3 has CROSSV after DOTV.
	enum Form
	{
		Neg,
		Add,
		Sub,
		Dot,
		MulR,
		MulK,
		DivR,
		DivK,
		Len,
		EqR,
		EqK
	};
	int form = rel;
	// Shifts the vec3 opcodes after DOTV down by one so that they line up with Form. CROSSV itself
	// has been handled above and doesn't get here.
	if (n == 3 && rel > Dot) form = rel - 1;
	Xmm t[4];
	switch (form)
	{
	case Neg:
	case Add:
	case Sub:
	case MulR:
	case MulK:
	case DivR:
	case DivK:
	{
		Xmm scalar;
		if (form == MulK || form == DivK)
			scalar = KonstF(C);
		else if (form == MulR || form == DivR)
		{
			scalar = TempXmmSd();
			// The copy keeps the scalar intact when its register is among the destinations, since
			// the loop below writes each component before the next one is computed.
			cc.movsd(scalar, regF[C]);
		}
		if (form != Neg && form != Add && form != Sub)
		{
			// The interpreter writes each component as it goes, after reading the scalar once.
			for (int i = 0; i < n; i++)
			{
				Xmm r = TempXmmSd();
				cc.movsd(r, regF[B + i]);
				if (form == MulR || form == MulK)
					cc.mulsd(r, scalar);
				else
					cc.divsd(r, scalar);
				cc.movsd(regF[a + i], r);
			}
			return;
		}
		for (int i = 0; i < n; i++)
		{
			t[i] = TempXmmSd();
			if (form == Neg)
			{
				// -x flips the sign bit only, as the interpreter's negation does. The component is
				// read into a scratch register first: after a call it may live in a stack slot,
				// which the xmm-to-general move cannot read.
				Gp bits = TempQword();
				cc.movsd(t[i], regF[B + i]);
				cc.movq(bits, t[i]);
				// Flipping bit 63 turns 0.0 into -0.0, which subtracting from zero would not do.
				cc.btc(bits, 63);
				cc.movq(t[i], bits);
				continue;
			}
			cc.movsd(t[i], regF[B + i]);
			if (form == Add)
				cc.addsd(t[i], regF[C + i]);
			else if (form == Sub)
				cc.subsd(t[i], regF[C + i]);
			else if (form == MulR || form == MulK)
				cc.mulsd(t[i], scalar);
			else
				cc.divsd(t[i], scalar);
		}
		// Written back after all components are done, so a destination that overlaps an operand
		// can't affect components still to be read.
		for (int i = 0; i < n; i++)
			cc.movsd(regF[a + i], t[i]);
		return;
	}
	case Dot:
	case Len:
	{
		// The length is the root of the vector's dot product with itself, so both forms share the
		// sum: (3, 4) gives 9 + 16 = 25 and then 5. The terms are added from the first on, and
		// another order could round differently.
		const int second = form == Dot ? C : B;
		Xmm sum = TempXmmSd(), term = TempXmmSd();
		cc.movsd(sum, regF[B]);
		cc.mulsd(sum, regF[second]);
		for (int i = 1; i < n; i++)
		{
			cc.movsd(term, regF[B + i]);
			cc.mulsd(term, regF[second + i]);
			cc.addsd(sum, term);
		}
		if (form == Len)
		{
			Xmm result = ResultXmmSd();
			InvokeNode *call = Call(Fn(&VMJit_Sqrt), FuncSignatureT<double, double>(Host));
			call->setArg(0, sum);
			call->setRet(0, result);
			cc.movsd(regF[a], result);
		}
		else
		{
			cc.movsd(regF[a], sum);
		}
		return;
	}
	case EqR:
	{
		Gp test = TempDword();
		if (a & CMP_APPROX)
		{
			Gp one = TempDword();
			// Starts as equal, and each component's answer is and-ed in, so one mismatch settles
			// the result. All components are compared even so.
			cc.mov(test, 1);
			for (int i = 0; i < n; i++)
			{
				InvokeNode *call =
				    Call(Fn(&VMJit_ApproxCompare), FuncSignatureT<int, int, double, double>(Host));
				call->setArg(0, imm(0));
				call->setArg(1, regF[B + i]);
				call->setArg(2, regF[C + i]);
				call->setRet(0, one);
				cc.and_(test, one);
			}
		}
		else
		{
			Gp eq = TempDword(), ordered = TempDword();
			cc.mov(test, 1);
			for (int i = 0; i < n; i++)
			{
				// Cleared before the compare, as xor would destroy its flags. For a NaN sete gives
				// 1, and it is setnp's 0 that makes the vectors unequal.
				cc.xor_(eq, eq);
				cc.xor_(ordered, ordered);
				cc.ucomisd(regF[B + i], regF[C + i]);
				cc.sete(eq.r8());
				cc.setnp(ordered.r8());
				cc.and_(test, eq);
				cc.and_(test, ordered);
			}
		}
		EmitCompareJump(test);
		return;
	}
	default:
		Decline(VMOpcodeNames[op]);
	}
}

// ---- pointers ----

void VMJitCompiler::EmitPointer(int op)
{
	const int a = pc->a, B = pc->b, C = pc->c;
	switch (op)
	{
	case OP_ADDA_RR:
	case OP_ADDA_RK:
	{
		// A null pointer stays null whatever the offset.
		Label isnull = cc.newLabel();
		Gp t = TempPtr();
		cc.mov(t, regA[B]);
		cc.test(t, t);
		cc.jz(isnull);
		if (op == OP_ADDA_RR)
		{
			Gp off = TempQword();
			// Widened with its sign, so a negative offset moves the pointer back.
			cc.movsxd(off, regD[C]);
			cc.add(t, off);
		}
		else
		{
			cc.add(t, konstd[C]);
		}
		cc.bind(isnull);
		cc.mov(regA[a], t);
		return;
	}
	case OP_SUBA:
	{
		Gp t = TempPtr();
		cc.mov(t, regA[B]);
		cc.sub(t, regA[C]);
		// Keeps the low 32 bits of the byte difference, as the destination is an integer register:
		// 0x1010 - 0x1000 gives 16.
		cc.mov(regD[a], t.r32());
		return;
	}
	case OP_EQA_R:
	case OP_EQA_K:
	{
		const bool check = (pc->a & CMP_CHECK) != 0;
		Gp y = op == OP_EQA_R ? regA[C] : KonstA(C);
		// Pointers are compared over their full 64 bits, and the check bit picks the jump over the
		// next instruction as in EmitIntCompare.
		cc.cmp(regA[B], y);
		Label next = LabelOf(CurrentIndex() + 2);
		check ? cc.jne(next) : cc.je(next);
		return;
	}
	default:
		ThrowFatalError("JIT error: Unknown VM opcode %d\n", op);
	}
}

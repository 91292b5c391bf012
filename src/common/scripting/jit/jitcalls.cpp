// Calls from compiled code: the parameter instructions are collected and stored into the frame's
// argument slots at the call, which goes through the callee's entry pointer with the VM's
// script-entry signature; results and registers passed by address travel through the frame.

#include <cstddef>

#include "common/scripting/jit/jitcompiler.h"
#include "common/scripting/jit/jithelpers.h"
#include "common/scriptruntime/vm/vmerrors.h"
#include "common/utility/engineerrors.h"

using namespace asmjit;

namespace
{
	// The float registers a float passed by address stands for: up to a quaternion's four.
	constexpr int AddressedFloats = 4;
} // namespace

void VMJitCompiler::EmitCall(int op)
{
	if (op == OP_PARAM && (pc->a & REGT_MULTIREG) && (pc->a & REGT_ADDROF) &&
	    (pc->a & REGT_TYPE) == REGT_FLOAT)
	{
		// The interpreter refuses the address of a vector when it reaches the instruction.
		Call(reinterpret_cast<const void *>(&VMJit_ThrowVectorAddress),
		     FuncSignatureT<void>(CallConvId::kHost));
		return;
	}
	if (op == OP_PARAM || op == OP_PARAMI)
	{
		EmitParam();
		return;
	}
	if (op == OP_VTBL)
	{
		// Looked up where it stands, as the interpreter does: parameters may follow it.
		Gp result = ResultPtr();
		InvokeNode *lookup = Call(reinterpret_cast<const void *>(&VMJit_VirtualFunction),
		                          FuncSignatureT<void *, void *, int, void *, int>(CallConvId::kHost));
		lookup->setArg(0, regA[pc->b]);
		lookup->setArg(1, imm(int(pc->c)));
		lookup->setArg(2, imm(uint64_t(uintptr_t(sfunc))));
		lookup->setArg(3, imm(currentLine));
		lookup->setRet(0, result);
		cc.mov(regA[pc->a], result);
		return;
	}
	if (op == OP_RESULT)
	{
		return;
	}
	const int a = pc->a;
	if (op == OP_CALL_K)
	{
		VMFunction *target = static_cast<VMFunction *>(konsta[a]);
		if (target == nullptr)
		{
			// A null function constant aborts like the interpreter's call of it.
			EmitAbortCall(X_READ_NIL);
			pc += pc->c;
			return;
		}
		Gp f = TempPtr();
		cc.mov(f, imm(uint64_t(uintptr_t(target))));
		EmitVMCall(f, target);
	}
	else
	{
		EmitVMCall(Gp(), nullptr);
	}
}

x86::Mem VMJitCompiler::FrameRegister(int type, int r)
{
	switch (type & REGT_TYPE)
	{
	case REGT_STRING:
		return x86::ptr(vmframe, OffsetS + int(sizeof(FString)) * r);
	case REGT_POINTER:
		return x86::ptr(vmframe, OffsetA + 8 * r);
	case REGT_FLOAT:
		return x86::ptr(vmframe, OffsetF + 8 * r);
	default:
		return x86::ptr(vmframe, OffsetD + 4 * r);
	}
}

void VMJitCompiler::EmitParam()
{
	EnsureVMFrame();
	const int first = ParamSlots;
	int slots = 0;
	auto slot = [&](int size)
	{
		Mem m = x86::ptr(vmframe, OffsetParams + 8 * (first + slots));
		m.setSize(uint32_t(size));
		return m;
	};
	if (first >= sfunc->MaxParam)
		ThrowRecoverableError("OP_PARAM beyond the function's %d argument slots\n", int(sfunc->MaxParam));
	if (pc->op == OP_PARAMI)
	{
		cc.mov(slot(4), pc->i24);
		ParamOpcodes.push_back({pc, 1});
		ParamSlots++;
		return;
	}
	const int type = pc->a, bc = pc->i16u;
	int count = 1;
	switch (type)
	{
	case REGT_INT:
		cc.mov(slot(4), regD[bc]);
		break;
	case REGT_FLOAT:
		cc.movsd(slot(8), regF[bc]);
		break;
	case REGT_STRING:
	case REGT_STRING | REGT_ADDROF:
		cc.mov(slot(8), regS[bc]);
		break;
	case REGT_POINTER:
		cc.mov(slot(8), regA[bc]);
		break;
	case REGT_INT | REGT_KONST:
		cc.mov(slot(4), konstd[bc]);
		break;
	case REGT_FLOAT | REGT_KONST:
	{
		Xmm x = KonstF(bc);
		cc.movsd(slot(8), x);
		break;
	}
	case REGT_STRING | REGT_KONST:
		cc.mov(slot(8), StringKonstAddress(bc));
		break;
	case REGT_POINTER | REGT_KONST:
		cc.mov(slot(8), KonstA(bc));
		break;
	case REGT_FLOAT | REGT_MULTIREG2:
	case REGT_FLOAT | REGT_MULTIREG3:
	case REGT_FLOAT | REGT_MULTIREG4:
	{
		count = (type & REGT_MULTIREG2) ? 2 : (type & REGT_MULTIREG3) ? 3 : 4;
		if (first + count > sfunc->MaxParam)
			ThrowRecoverableError("OP_PARAM beyond the function's %d argument slots\n", int(sfunc->MaxParam));
		for (slots = 0; slots < count; slots++)
			cc.movsd(slot(8), regF[bc + slots]);
		slots = 0;
		break;
	}
	case REGT_INT | REGT_ADDROF:
	{
		Gp p = TempPtr();
		cc.lea(p, FrameRegister(REGT_INT, bc));
		cc.mov(x86::dword_ptr(p), regD[bc]);
		cc.mov(slot(8), p);
		break;
	}
	case REGT_FLOAT | REGT_ADDROF:
	{
		// The callee may read a whole quaternion or 4-vector through the address (a method of
		// a Quat takes its self so), so all four registers go to the frame, as many as exist.
		Gp p = TempPtr();
		cc.lea(p, FrameRegister(REGT_FLOAT, bc));
		for (int k = 0; k < AddressedFloats && bc + k < sfunc->NumRegF; k++)
			cc.movsd(x86::qword_ptr(p, 8 * k), regF[bc + k]);
		cc.mov(slot(8), p);
		break;
	}
	case REGT_POINTER | REGT_ADDROF:
	{
		Gp p = TempPtr();
		cc.lea(p, FrameRegister(REGT_POINTER, bc));
		cc.mov(x86::qword_ptr(p), regA[bc]);
		cc.mov(slot(8), p);
		break;
	}
	case REGT_NIL:
	{
		Gp zero = TempPtr();
		cc.xor_(zero, zero);
		cc.mov(slot(8), zero);
		break;
	}
	default:
		ThrowRecoverableError("Unknown REGT value passed to EmitPARAM\n");
	}
	ParamOpcodes.push_back({pc, count});
	ParamSlots += count;
}

void VMJitCompiler::EmitVMCall(Gp funcReg, VMFunction *known)
{
	const int B = pc->b, C = pc->c;
	if (C > MAX_RETURNS)
	{
		ThrowRecoverableError("OP_CALL with %d results is not supported (at most %d)\n", C, MAX_RETURNS);
	}
	EnsureVMFrame();

	// The call takes the last B argument slots stored.
	int taken = 0;
	size_t first = ParamOpcodes.size();
	while (taken < B && first > 0)
		taken += ParamOpcodes[--first].Slots;
	if (taken != B)
	{
		ThrowRecoverableError(
		    "OP_CALL parameter count does not match the number of preceding OP_PARAM instructions");
	}
	const std::vector<PendingParam> taking(ParamOpcodes.begin() + long(first), ParamOpcodes.end());
	ParamOpcodes.resize(first);
	ParamSlots -= B;
	const int base = ParamSlots;

	if (!funcReg.isValid())
	{
		funcReg = regA[pc->a];
		EmitNullCheck(pc->a, X_READ_NIL);
	}

	// Result descriptors. Each result register is written to its frame slot first, so that a
	// callee returning fewer results leaves it as it was, as in the interpreter.
	Gp returns = C > 0 ? CallReturnsArea() : Gp();
	for (int i = 0; i < C; i++)
	{
		const VMOP &result = pc[1 + i];
		if (pc + 1 + i >= sfunc->Code + sfunc->CodeSize || result.op != OP_RESULT)
			ThrowRecoverableError("Expected OP_RESULT to follow OP_CALL\n");
		const int type = result.b, r = result.c;
		if (type & REGT_KONST) ThrowRecoverableError("OP_RESULT with REGT_KONST is not allowed\n");
		Gp p = TempPtr();
		cc.lea(p, FrameRegister(type, r));
		switch (type & REGT_TYPE)
		{
		case REGT_INT:
			cc.mov(x86::dword_ptr(p), regD[r]);
			break;
		case REGT_POINTER:
			cc.mov(x86::qword_ptr(p), regA[r]);
			break;
		case REGT_FLOAT:
		{
			const int n = (type & REGT_MULTIREG4)   ? 4
			              : (type & REGT_MULTIREG3) ? 3
			              : (type & REGT_MULTIREG2) ? 2
			                                        : 1;
			for (int k = 0; k < n; k++)
				cc.movsd(x86::qword_ptr(p, 8 * k), regF[r + k]);
			break;
		}
		default:
			break;
		}
		cc.mov(x86::qword_ptr(returns, int(sizeof(VMReturn)) * i), p);
		cc.mov(x86::byte_ptr(returns, int(sizeof(VMReturn)) * i + 8), type);
	}

	Gp params = TempPtr();
	cc.lea(params, x86::ptr(vmframe, OffsetParams + 8 * base));
	if (C == 0)
	{
		returns = TempPtr();
		cc.xor_(returns, returns);
	}
	InvokeNode *call;
	cc.invoke(&call, uint64_t(uintptr_t(&VMJit_CallFunction)),
	          FuncSignatureT<int, void *, void *, int, void *, int, void *, int>(CallConvId::kHost));
	call->setArg(0, funcReg);
	call->setArg(1, params);
	call->setArg(2, imm(B));
	call->setArg(3, returns);
	call->setArg(4, imm(C));
	call->setArg(5, imm(uint64_t(uintptr_t(sfunc))));
	call->setArg(6, imm(currentLine));
	call->setRet(0, ResultDword());
	cc.comment(known != nullptr && known->PrintableName != nullptr ? known->PrintableName : "VMCall");

	// Registers passed by address come back from the frame.
	for (const PendingParam &pending : taking)
	{
		const VMOP *param = pending.Op;
		if (param->op == OP_PARAMI || !(param->a & REGT_ADDROF)) continue;
		const int bc = param->i16u;
		switch (param->a & REGT_TYPE)
		{
		case REGT_INT:
			cc.mov(regD[bc], x86::dword_ptr(vmframe, OffsetD + 4 * bc));
			break;
		case REGT_POINTER:
			cc.mov(regA[bc], x86::qword_ptr(vmframe, OffsetA + 8 * bc));
			break;
		case REGT_FLOAT:
			for (int k = 0; k < AddressedFloats && bc + k < sfunc->NumRegF; k++)
				cc.movsd(regF[bc + k], x86::qword_ptr(vmframe, OffsetF + 8 * (bc + k)));
			break;
		default:
			break;
		}
	}
	for (int i = 0; i < C; i++)
	{
		const VMOP &result = pc[1 + i];
		const int type = result.b, r = result.c;
		switch (type & REGT_TYPE)
		{
		case REGT_INT:
			cc.mov(regD[r], x86::dword_ptr(vmframe, OffsetD + 4 * r));
			break;
		case REGT_POINTER:
			cc.mov(regA[r], x86::qword_ptr(vmframe, OffsetA + 8 * r));
			break;
		case REGT_FLOAT:
		{
			const int n = (type & REGT_MULTIREG4)   ? 4
			              : (type & REGT_MULTIREG3) ? 3
			              : (type & REGT_MULTIREG2) ? 2
			                                        : 1;
			for (int k = 0; k < n; k++)
				cc.movsd(regF[r + k], x86::qword_ptr(vmframe, OffsetF + 8 * (r + k)));
			break;
		}
		default:
			break;
		}
	}
	pc += C;
}

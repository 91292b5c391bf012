// Calls from compiled code: the parameter instructions are collected and stored into the frame's
// argument slots at the call, which goes through the callee's entry pointer with the VM's
// script-entry signature; results and registers passed by address travel through the frame.

#include <cstddef>
#include <map>
#include <string>

#include "framework/jit/jitcompiler.h"
#include "framework/jit/jithelpers.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/vm/vmnatives.h"
#include "framework/utility/engineerrors.h"

using namespace asmjit;

namespace
{
	// The float registers a float passed by address stands for: up to a quaternion's four.
	constexpr int AddressedFloats = 4;

	// The machine argument types of each direct-call signature met so far, by its key: the
	// signatures asmjit is given point into these arrays, which live until the program ends.
	std::map<std::string, std::vector<TypeId>> SignatureCache;

	// The native records by their function, made again when the table is; a hit is checked, so
	// a function made after the map (or at a freed one's address) is never matched wrongly.
	// Null when compiled code must call the native through its VM entry.
	const AFuncDesc *DirectRecordOf(VMFunction *native)
	{
		static std::map<const VMFunction *, const AFuncDesc *> byFunction;
		static const AFuncDesc *madeFrom = nullptr;
		static unsigned madeSize = 0;
		auto lookUp = [&]() -> const AFuncDesc *
		{
			auto it = byFunction.find(native);
			return it != byFunction.end() && it->second->VMPointer != nullptr &&
			               *it->second->VMPointer == native
			           ? it->second
			           : nullptr;
		};
		const AFuncDesc *desc = lookUp();
		if (desc == nullptr &&
		    (madeFrom != NativeFunctionTable.Data() || madeSize != NativeFunctionTable.Size()))
		{
			byFunction.clear();
			for (const AFuncDesc &entry : NativeFunctionTable)
				if (entry.VMPointer != nullptr && *entry.VMPointer != nullptr)
					byFunction[*entry.VMPointer] = &entry;
			madeFrom = NativeFunctionTable.Data();
			madeSize = NativeFunctionTable.Size();
			desc = lookUp();
		}
		return desc != nullptr && desc->DirectSignature != nullptr && desc->MachineEntry != nullptr &&
		               desc->DirectNative == static_cast<VMNativeFunction *>(native)->DirectCall
		           ? desc
		           : nullptr;
	}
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
		SetImmArg(lookup, 1, int32_t(pc->c));
		SetImmArg(lookup, 2, sfunc);
		SetImmArg(lookup, 3, currentLine);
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
		if (EmitDirectCall(target))
		{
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
		count = RegTypeRegisterCount(type);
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
			const int n = RegTypeRegisterCount(type);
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
	SetImmArg(call, 2, B);
	call->setArg(3, returns);
	SetImmArg(call, 4, C);
	SetImmArg(call, 5, sfunc);
	SetImmArg(call, 6, currentLine);
	call->setRet(0, ResultDword());
	Comment(known != nullptr && known->PrintableName != nullptr ? known->PrintableName : "VMCall");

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
		LoadResultFromFrame(pc[1 + i].b, pc[1 + i].c);
	pc += C;
}

void VMJitCompiler::LoadResultFromFrame(int type, int r)
{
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
		const int n = RegTypeRegisterCount(type);
		for (int k = 0; k < n; k++)
			cc.movsd(regF[r + k], x86::qword_ptr(vmframe, OffsetF + 8 * (r + k)));
		break;
	}
	default:
		break;
	}
}

bool VMJitCompiler::EmitDirectCall(VMFunction *target)
{
	if (!(target->VarFlags & VARF_Native)) return false;
	auto native = static_cast<VMNativeFunction *>(target);
	if (native->DirectCall == nullptr) return false;
	const AFuncDesc *record = DirectRecordOf(target);
	if (record == nullptr) return false;
	const char *expected = record->DirectSignature;
	const int B = pc->b, C = pc->c;
	if (C > MAX_RETURNS) return false;

	// The parameters this call takes, and the key their slots and the results make.
	int taken = 0;
	size_t first = ParamOpcodes.size();
	while (taken < B && first > 0)
		taken += ParamOpcodes[--first].Slots;
	if (taken != B) return false;
	std::string key(1, expected[0] == 'M' ? 'M' : 'S');
	std::vector<TypeId> types;
	std::vector<int> stringArgs;
	for (size_t k = first; k < ParamOpcodes.size(); k++)
	{
		const VMOP *param = ParamOpcodes[k].Op;
		const int type = param->op == OP_PARAMI ? int(REGT_INT) : int(param->a);
		switch (type)
		{
		case REGT_INT:
		case REGT_INT | REGT_KONST:
			key += 'i';
			types.push_back(TypeId::kInt32);
			break;
		case REGT_FLOAT:
		case REGT_FLOAT | REGT_KONST:
		case REGT_FLOAT | REGT_MULTIREG2:
		case REGT_FLOAT | REGT_MULTIREG3:
		case REGT_FLOAT | REGT_MULTIREG4:
			for (int n = 0; n < ParamOpcodes[k].Slots; n++)
			{
				key += 'f';
				types.push_back(TypeId::kFloat64);
			}
			break;
		case REGT_STRING:
			stringArgs.push_back(param->i16u);
			[[fallthrough]];
		case REGT_STRING | REGT_KONST:
			key += 's';
			types.push_back(TypeId::kIntPtr);
			break;
		case REGT_POINTER:
		case REGT_POINTER | REGT_KONST:
		case REGT_NIL:
			key += 'v';
			types.push_back(TypeId::kIntPtr);
			break;
		default:
			// Addresses of registers go through the frame, as the VM entry takes them.
			return false;
		}
	}
	key += ':';
	TypeId retType = TypeId::kVoid;
	for (int i = 0; i < C; i++)
	{
		const VMOP &result = pc[1 + i];
		if (pc + 1 + i >= sfunc->Code + sfunc->CodeSize || result.op != OP_RESULT) return false;
		const int type = result.b;
		if (i == 0 && (type == REGT_INT || type == REGT_FLOAT || type == REGT_POINTER))
		{
			key += type == REGT_INT ? "ri" : type == REGT_FLOAT ? "rf" : "rv";
			retType = type == REGT_INT     ? TypeId::kInt32
			          : type == REGT_FLOAT ? TypeId::kFloat64
			                               : TypeId::kIntPtr;
			continue;
		}
		switch (type)
		{
		case REGT_INT:
			key += 'i';
			break;
		case REGT_FLOAT:
			key += 'f';
			break;
		case REGT_FLOAT | REGT_MULTIREG2:
			key += '2';
			break;
		case REGT_FLOAT | REGT_MULTIREG3:
			key += '3';
			break;
		case REGT_STRING:
			// The native writes the string while it may still read its arguments: a string
			// argument in the same register must be read before, as the wrapper's copy does.
			for (int r : stringArgs)
				if (r == result.c) return false;
			key += 's';
			break;
		case REGT_POINTER:
			key += 'v';
			break;
		default:
			return false;
		}
		types.push_back(TypeId::kIntPtr);
	}
	if (key != expected || (expected[0] == 'M' && B == 0)) return false;
	// The code generator passes at most this many machine arguments; the VM entry takes any.
	if (types.size() > Globals::kMaxFuncArgs) return false;

	EnsureVMFrame();
	ParamOpcodes.resize(first);
	ParamSlots -= B;
	const int base = ParamSlots;
	hasDirectCalls = true;

	auto cached = SignatureCache.try_emplace(key, types).first;
	FuncSignature signature;
	signature.init(CallConvId::kHost, FuncSignature::kNoVarArgs, retType, cached->second.data(),
	               uint32_t(cached->second.size()));

	// The arguments are what the parameter instructions stored into their slots, where they
	// stood: a register may change between a parameter and its call.
	std::vector<Operand> args;
	int slot = 0;
	for (size_t k = 0; k < size_t(B); k++)
	{
		Mem at = x86::ptr(vmframe, OffsetParams + 8 * (base + slot));
		if (types[k] == TypeId::kInt32)
		{
			Gp v = TempDword();
			at.setSize(4);
			cc.mov(v, at);
			args.push_back(v);
		}
		else if (types[k] == TypeId::kFloat64)
		{
			Xmm v = TempXmmSd();
			at.setSize(8);
			cc.movsd(v, at);
			args.push_back(v);
		}
		else
		{
			Gp v = TempPtr();
			at.setSize(8);
			cc.mov(v, at);
			args.push_back(v);
		}
		slot++;
	}
	if (expected[0] == 'M')
	{
		// The wrapper refuses a null self before the call.
		const Gp self = args[0].as<Gp>();
		cc.test(self, self);
		JumpToStub(reinterpret_cast<const void *>(&VMJit_ThrowNullSelf), uint64_t(uintptr_t(target)), true);
	}
	// Out results: each starts as the wrapper's own result value does, zero or empty.
	for (int i = 0; i < C; i++)
	{
		const VMOP &result = pc[1 + i];
		const int type = result.b, r = result.c;
		if (i == 0 && retType != TypeId::kVoid) continue;
		Gp p = TempPtr();
		if ((type & REGT_TYPE) == REGT_STRING)
		{
			cc.mov(p, regS[r]);
			InvokeNode *clear = Call(reinterpret_cast<const void *>(&VMJit_ClearString),
			                         FuncSignatureT<void, void *>(CallConvId::kHost));
			clear->setArg(0, p);
		}
		else
		{
			cc.lea(p, FrameRegister(type, r));
			const int n = RegTypeRegisterCount(type);
			Gp zero = TempQword();
			cc.xor_(zero.r32(), zero.r32());
			if ((type & REGT_TYPE) == REGT_INT)
				cc.mov(x86::dword_ptr(p), zero.r32());
			else
				for (int c = 0; c < n; c++)
					cc.mov(x86::qword_ptr(p, 8 * c), zero);
		}
		args.push_back(p);
	}

	const Gp site = TempPtr();
	cc.mov(site, imm(uint64_t(uintptr_t(VMJit_NewDirectSite(target, sfunc, currentLine)))));
	cc.mov(x86::qword_ptr(argSite), site);
	InvokeNode *call;
	cc.invoke(&call, uint64_t(uintptr_t(record->MachineEntry)), signature);
	for (size_t k = 0; k < args.size(); k++)
	{
		if (args[k].isReg()) call->setArg(k, args[k].as<BaseReg>());
	}
	Gp retGp;
	Xmm retXmm;
	if (retType == TypeId::kInt32)
	{
		retGp = ResultDword();
		call->setRet(0, retGp);
	}
	else if (retType == TypeId::kIntPtr)
	{
		retGp = ResultPtr();
		call->setRet(0, retGp);
	}
	else if (retType == TypeId::kFloat64)
	{
		retXmm = ResultXmmSd();
		call->setRet(0, retXmm);
	}
	Comment(native->PrintableName != nullptr ? native->PrintableName : "direct native");
	cc.mov(x86::qword_ptr(argSite), imm(0));

	for (int i = 0; i < C; i++)
	{
		const VMOP &result = pc[1 + i];
		const int type = result.b, r = result.c;
		if (i == 0 && retType != TypeId::kVoid)
		{
			if (retType == TypeId::kFloat64)
				cc.movsd(regF[r], retXmm);
			else if (retType == TypeId::kInt32)
				cc.mov(regD[r], retGp);
			else
				cc.mov(regA[r], retGp);
			continue;
		}
		LoadResultFromFrame(type, r);
	}
	return true;
}

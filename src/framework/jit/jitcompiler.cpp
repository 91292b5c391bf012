// The compile driver (one pass over the bytecode, labels bound at the instructions' insertion
// points, line records resolved after finalisation) and the register and frame model every
// emitter shares: VM registers as named virtual registers, pooled temporaries, simple and full
// frames, out-of-line abort stubs.

#include "framework/jit/jitcompiler.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "framework/jit/jithelpers.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/utility/engineerrors.h"

using namespace asmjit;

// The emitted code reads VMFrameStack's first field (the newest block) and the block's second
// field (its newest frame) to find the frame that VMJit_AllocFrame pushed.
static_assert(offsetof(VMFrameStack::BlockHeader, LastFrame) == 8);
static_assert(VMFrame::HeaderSize == 32);

void ThrowingErrorHandler::handleError(Error err, const char *message, BaseEmitter *)
{
	throw AsmJitException(err, message);
}

VMJitCompiler::VMJitCompiler(CodeHolder *code, VMScriptFunction *func)
    : VMJitCompiler(code, func, code->logger() != nullptr)
{
}

VMJitCompiler::VMJitCompiler(CodeHolder *code, VMScriptFunction *func, bool annotate)
    : cc(code), Code(code), sfunc(func), annotate(annotate)
{
}

x86::Reg VMJitCompiler::TakeTemp(TempPool &pool)
{
	if (pool.Count == int(pool.Regs.size()))
	{
		const char *name = pool.Prefix;
		const int index = pool.Count;
		switch (pool.Kind)
		{
		case 0:
			pool.Regs.push_back(NewInt32("%s%d", name, index));
			break;
		case 1:
			pool.Regs.push_back(NewInt64("%s%d", name, index));
			break;
		case 2:
			pool.Regs.push_back(NewIntPtr("%s%d", name, index));
			break;
		case 3:
			pool.Regs.push_back(NewXmmSd("%s%d", name, index));
			break;
		case 4:
			pool.Regs.push_back(NewXmmSs("%s%d", name, index));
			break;
		default:
			pool.Regs.push_back(NewXmmPd("%s%d", name, index));
			break;
		}
	}
	return pool.Regs[pool.Count++];
}

void VMJitCompiler::ResetTemps()
{
	for (TempPool *pool : {&PoolDword, &PoolQword, &PoolPtr, &PoolXmmSd, &PoolXmmSs, &PoolXmmPd,
	                       &PoolResultDword, &PoolResultPtr, &PoolResultXmmSd})
	{
		pool->Count = 0;
	}
}

x86::Gp VMJitCompiler::SourceRegD(int src, int dst)
{
	if (src != dst) return regD[src];
	Gp t = TempDword();
	cc.mov(t, regD[src]);
	return t;
}

x86::Gp VMJitCompiler::SourceRegA(int src, int dst)
{
	if (src != dst) return regA[src];
	Gp t = TempPtr();
	cc.mov(t, regA[src]);
	return t;
}

x86::Xmm VMJitCompiler::SourceRegF(int src, int dst)
{
	if (src != dst) return regF[src];
	Xmm t = TempXmmSd();
	cc.movsd(t, regF[src]);
	return t;
}

InvokeNode *VMJitCompiler::Call(const void *target, const FuncSignature &sig)
{
	InvokeNode *node;
	cc.invoke(&node, uint64_t(uintptr_t(target)), sig);
	return node;
}

void VMJitCompiler::JumpToThrowStub(int reason)
{
	JumpToStub(reinterpret_cast<const void *>(&VMJit_ThrowAbort), uint64_t(uint32_t(reason)), false);
}

void VMJitCompiler::JumpToStub(const void *helper, uint64_t first, bool firstIsPointer)
{
	size_t index = 0;
	while (index < throwStubs.size() &&
	       !(throwStubs[index].Helper == helper && throwStubs[index].First == first &&
	         throwStubs[index].Line == currentLine))
		index++;
	if (index == throwStubs.size()) throwStubs.push_back({helper, first, firstIsPointer, currentLine});
	// A JZ the allocator does not see: only the stub, which needs no register, is behind it, and
	// the moves the allocator may put between the test and it leave the flags as they are.
	static const uint8_t jz[6] = {0x0F, 0x84, 0, 0, 0, 0};
	Comment("jz to the abort stub");
	cc.embed(jz, sizeof(jz));
	const Label after = cc.newLabel();
	cc.bind(after);
	stubJumps.push_back({after, index});
}

void VMJitCompiler::AssembleThrowStubs()
{
	if (throwStubs.empty()) return;
	FuncDetail detail;
	detail.init(FuncSignatureT<void, void *, void *, int>(CallConvId::kHost), Environment::host());
	for (uint32_t i = 0; i < 3; i++)
	{
		if (!detail.arg(i).isReg())
			throw AsmJitException(kErrorInvalidState, "abort stub arguments on the stack");
	}
	if (detail.callConv().spillZoneSize() != 0)
		throw AsmJitException(kErrorInvalidState, "abort stub calls need a spill zone");
	const x86::Gp first = x86::gpq(detail.arg(0).regId()), caller = x86::gpq(detail.arg(1).regId()),
	              line = x86::gpd(detail.arg(2).regId());
	// The stubs call from the body's stack (the return address, the pushes and the adjustment
	// below the caller's aligned one), which must be aligned as at any call.
	const FuncFrame &frame = func->frame();
	const uint32_t pushed = 8 * uint32_t(Support::popcnt(frame.savedRegs(RegGroup::kGp)));
	if (!frame.hasDynamicAlignment() && (8 + pushed + frame.stackAdjustment()) % 16 != 0)
		throw AsmJitException(kErrorInvalidState, "abort stubs on an unaligned stack");
	x86::Assembler a(Code);
	std::vector<size_t> offsets;
	for (const ThrowStub &stub : throwStubs)
	{
		const Label label = a.newLabel();
		a.bind(label);
		offsets.push_back(a.offset());
		VMJitLineRecord record;
		record.Line = stub.Line;
		record.Label = label;
		LineInfo.push_back(record);
		if (stub.FirstIsPointer)
			a.mov(first, imm(stub.First));
		else
			a.mov(first.r32(), imm(uint32_t(stub.First)));
		a.mov(caller, imm(uint64_t(uintptr_t(sfunc))));
		a.mov(line, imm(stub.Line));
		a.call(imm(uint64_t(uintptr_t(stub.Helper))));
	}
	// Each check's JZ is in its long form (0F 84 rel32), its displacement still zero.
	uint8_t *text = Code->textSection()->buffer().data();
	for (const StubJump &jump : stubJumps)
	{
		if (!Code->isLabelBound(jump.After)) throw AsmJitException(kErrorInvalidState, "a check was dropped");
		const size_t end = size_t(Code->labelOffset(jump.After));
		int32_t displacement = -1;
		if (end >= 6) memcpy(&displacement, text + end - 4, 4);
		if (end < 6 || text[end - 6] != 0x0F || text[end - 5] != 0x84 || displacement != 0)
			throw AsmJitException(kErrorInvalidState, "a check's jump is not a long JZ");
		displacement = int32_t(int64_t(offsets[jump.Stub]) - int64_t(end));
		memcpy(text + end - 4, &displacement, 4);
	}
}

void VMJitCompiler::EmitNullCheck(int a, int reason)
{
	cc.test(regA[a], regA[a]);
	JumpToThrowStub(reason);
}

void VMJitCompiler::EmitAbortCall(int reason)
{
	InvokeNode *call = Call(reinterpret_cast<const void *>(&VMJit_ThrowAbort),
	                        FuncSignatureT<void, int, void *, int>(CallConvId::kHost));
	SetImmArg(call, 0, reason);
	SetImmArg(call, 1, sfunc);
	SetImmArg(call, 2, currentLine);
}

// Given as an immediate, a call's argument got a register of the code generator's own making,
// one for each call; with an abort stub for each division or null check, the register allocation
// grew with the square of the function's length (8,000 divisions took 10 s to compile). A shared
// register set just before the call lives only up to it.
void VMJitCompiler::SetImmArg(InvokeNode *call, int index, int32_t value)
{
	SetSharedArg(call, index, imm(value), false);
}

void VMJitCompiler::SetImmArg(InvokeNode *call, int index, const void *pointer)
{
	SetSharedArg(call, index, imm(uint64_t(uintptr_t(pointer))), true);
}

void VMJitCompiler::SetSharedArg(InvokeNode *call, int index, const Imm &value, bool pointer)
{
	Gp &reg = immArgs[index & 7][pointer ? 1 : 0];
	if (!reg.isValid()) reg = pointer ? NewIntPtr("immPtr%d", index) : NewInt32("immArg%d", index);
	BaseNode *cursor = cc.setCursor(call->prev());
	cc.mov(reg, value);
	cc.setCursor(cursor);
	call->setArg(uint32_t(index), reg);
}

void VMJitCompiler::EnsureVMFrame()
{
	if (vmframeReady) return;
	BaseNode *cursor = cc.cursor();
	cc.setCursor(simpleFrameCursor);
	Mem area = cc.newStack(std::max<uint32_t>(16, uint32_t(OffsetExtra)), 16, Name("vmstack"));
	vmframe = NewIntPtr("vmframe");
	cc.lea(vmframe, area);
	// The cursor was before the new nodes; code emitted since then stays after them.
	cc.setCursor(cursor == simpleFrameCursor ? cc.cursor() : cursor);
	vmframeReady = true;
}

x86::Gp VMJitCompiler::CallReturnsArea()
{
	if (callReturnsCreated) return callReturns;
	BaseNode *cursor = cc.cursor();
	cc.setCursor(functionStartCursor);
	Mem area = cc.newStack(sizeof(VMReturn) * MAX_RETURNS, 8, Name("stackalloc"));
	callReturns = NewIntPtr("callReturns");
	cc.lea(callReturns, area);
	cc.setCursor(cursor == functionStartCursor ? cc.cursor() : cursor);
	callReturnsCreated = true;
	return callReturns;
}

x86::Mem VMJitCompiler::ScratchArea()
{
	if (!scratchCreated)
	{
		scratch = cc.newStack(128, 16, Name("tmpDVector4"));
		scratchCreated = true;
	}
	return scratch;
}

void VMJitCompiler::EmitPopFrame()
{
	// A full frame is pushed and popped by VMJit_RunFullFrame around the compiled body, so that
	// it is popped when an exception passes too; the body has nothing to do.
}

Label VMJitCompiler::LabelOf(int index)
{
	VMJitLabelEntry &entry = labels[size_t(index)];
	if (!entry.Created)
	{
		entry.Label = cc.newLabel();
		entry.Created = true;
	}
	return entry.Label;
}

void VMJitCompiler::Decline(const char *what)
{
	FString text;
	text.Format("%s is not compiled yet", what);
	throw VMJitDeclined(text);
}

void VMJitCompiler::Setup()
{
	ResetTemps();
	if (annotate)
	{
		const char *name = sfunc->PrintableName != nullptr ? sfunc->PrintableName : sfunc->Name.GetChars();
		const std::string rule(55, '=');
		cc.comment("");
		cc.comment(rule.c_str());
		FString title;
		title.Format("Function: %s", name);
		cc.comment(title.GetText());
		cc.comment(rule.c_str());
		cc.comment("");
	}

	argFunc = NewIntPtr("func");
	argArgs = NewIntPtr("args");
	argNumArgs = NewInt32("numargs");
	argRet = NewIntPtr("ret");
	argNumRet = NewInt32("numret");
	argSite = NewIntPtr("directSite");
	// The sixth argument is read only by bodies with direct native calls, which are always entered
	// through a helper that passes it.
	func = cc.addFunc(FuncSignatureT<int, void *, void *, int, void *, int, void *>(CallConvId::kHost));
	// A frame pointer lets debuggers, profilers and the crash report walk through compiled code.
	func->frame().setPreservedFP();
	func->setArg(0, argFunc);
	func->setArg(1, argArgs);
	func->setArg(2, argNumArgs);
	func->setArg(3, argRet);
	func->setArg(4, argNumRet);
	func->setArg(5, argSite);
	functionStartCursor = cc.cursor();

	konstd = sfunc->IntConstants;
	konstf = sfunc->FloatConstants;
	konsts = sfunc->StringConstants;
	konsta = sfunc->AddressConstants;

	labels.assign(size_t(sfunc->CodeSize), VMJitLabelEntry());

	regD.Regs.assign(size_t(sfunc->NumRegD), Gp());
	regF.Regs.assign(size_t(sfunc->NumRegF), Xmm());
	regS.Regs.assign(size_t(sfunc->NumRegS), Gp());
	regA.Regs.assign(size_t(sfunc->NumRegA), Gp());

	{
		// Counted in memory: a load, an add and a store were two more instructions and a register
		// for the allocator in every function.
		Gp counter = TempPtr();
		cc.mov(counter, imm(uint64_t(uintptr_t(&VMCalls[0]))));
		cc.add(x86::dword_ptr(counter), 1);
	}

	OffsetParams = VMFrame::HeaderSize;
	OffsetF = OffsetParams + 8 * sfunc->MaxParam;
	OffsetS = OffsetF + 8 * sfunc->NumRegF;
	OffsetA = OffsetS + int(sizeof(FString)) * sfunc->NumRegS;
	OffsetD = OffsetA + 8 * sfunc->NumRegA;
	OffsetExtra = (OffsetD + 4 * sfunc->NumRegD + 15) & ~15;

	fullFrame = sfunc->SpecialInits.Size() > 0 || sfunc->NumRegS > 0 || sfunc->ExtraSpace > 0;
	if (fullFrame)
		SetupFullVMFrame();
	else
		SetupSimpleFrame();
	registerInitCursor = cc.cursor();
}

void VMJitCompiler::MakeRegister(RegisterBankKind bank, int index)
{
	BaseNode *cursor = cc.setCursor(registerInitCursor);
	// A simple frame's register starts at zero, as in a new interpreter frame, unless the caller
	// passed its argument (the interpreter's copy stops at the count it was given).
	auto argument = [&](const std::vector<int> &slots, auto load)
	{
		const int s = slots[size_t(index)];
		if (s < 0) return;
		Label skip = cc.newLabel();
		cc.cmp(argNumArgs, s);
		cc.jle(skip);
		load(8 * s);
		cc.bind(skip);
	};
	switch (bank)
	{
	case BankD:
	{
		Gp r = NewInt32("regD%d", index);
		regD.Regs[size_t(index)] = r;
		if (fullFrame)
		{
			cc.mov(r, x86::dword_ptr(vmframe, OffsetD + 4 * index));
			break;
		}
		cc.xor_(r, r);
		argument(argSlotD, [&](int offset) { cc.mov(r, x86::dword_ptr(argArgs, offset)); });
		break;
	}
	case BankF:
	{
		Xmm r = NewXmmSd("regF%d", index);
		regF.Regs[size_t(index)] = r;
		if (fullFrame)
		{
			cc.movsd(r, x86::qword_ptr(vmframe, OffsetF + 8 * index));
			break;
		}
		cc.xorpd(r, r);
		argument(argSlotF, [&](int offset) { cc.movsd(r, x86::qword_ptr(argArgs, offset)); });
		break;
	}
	case BankS:
	{
		// String registers always make a full frame.
		Gp r = NewIntPtr("regS%d", index);
		regS.Regs[size_t(index)] = r;
		cc.lea(r, x86::ptr(vmframe, OffsetS + int(sizeof(FString)) * index));
		break;
	}
	case BankA:
	{
		Gp r = NewIntPtr("regA%d", index);
		regA.Regs[size_t(index)] = r;
		if (fullFrame)
		{
			cc.mov(r, x86::qword_ptr(vmframe, OffsetA + 8 * index));
			break;
		}
		cc.xor_(r, r);
		argument(argSlotA, [&](int offset) { cc.mov(r, x86::qword_ptr(argArgs, offset)); });
		break;
	}
	}
	BaseNode *last = cc.cursor();
	cc.setCursor(cursor == registerInitCursor ? last : cursor);
	registerInitCursor = last;
}

void VMJitCompiler::SetupFullVMFrame()
{
	// The body of a full-frame function is entered from VMJit_RunFullFrame with the frame stack
	// in place of the arguments (which it copied into the new frame already).
	stack = argArgs;
	vmframe = NewIntPtr("vmframe");
	cc.mov(vmframe, x86::ptr(stack));
	cc.mov(vmframe, x86::ptr(vmframe, 8));
	vmframeReady = true;
	// Each register the code uses is loaded from the frame at the start (see MakeRegister).
}

void VMJitCompiler::SetupSimpleFrame()
{
	simpleFrameCursor = cc.cursor();
	// Which register each argument slot fills; the register gets it when the code first uses it
	// (see MakeRegister).
	argSlotD.assign(size_t(sfunc->NumRegD), -1);
	argSlotF.assign(size_t(sfunc->NumRegF), -1);
	argSlotA.assign(size_t(sfunc->NumRegA), -1);
	const uint8_t *types = sfunc->RegTypes;
	if (types == nullptr) return;
	// Every argument has its register: a function whose counts say otherwise was built wrongly,
	// and its code would read registers that do not exist.
	auto next = [&](int &used, int count, const char *kind)
	{
		if (used >= count)
			ThrowFatalError("JIT: inconsistent number of %s for function %s", kind,
			                sfunc->PrintableName != nullptr ? sfunc->PrintableName : sfunc->Name.GetChars());
		return size_t(used++);
	};
	int d = 0, f = 0, a = 0;
	for (int s = 0; s < sfunc->NumArgRegs; s++)
	{
		switch (types[s])
		{
		case REGT_INT:
			argSlotD[next(d, sfunc->NumRegD, "integer registers")] = s;
			break;
		case REGT_FLOAT:
			argSlotF[next(f, sfunc->NumRegF, "floating point registers")] = s;
			break;
		case REGT_STRING:
			// String registers always make a full frame.
			break;
		default:
			argSlotA[next(a, sfunc->NumRegA, "address registers")] = s;
			break;
		}
	}
}

void VMJitCompiler::BindLabels()
{
	BaseNode *end = cc.cursor();
	for (VMJitLabelEntry &entry : labels)
	{
		if (entry.Created)
		{
			cc.setCursor(entry.InsertionPoint);
			cc.bind(entry.Label);
		}
	}
	cc.setCursor(cc.lastNode() != nullptr ? cc.lastNode() : end);
}

FuncNode *VMJitCompiler::GenerateCode()
{
	Setup();
	pc = sfunc->Code;
	const VMOP *end = sfunc->Code + sfunc->CodeSize;
	int lastLine = -1;
	while (pc < end)
	{
		op = pc->op;
		currentLine = sfunc->PCToLine(pc);
		if (currentLine != lastLine || LineInfo.empty())
		{
			VMJitLineRecord record;
			record.Line = currentLine;
			record.Label = cc.newLabel();
			cc.bind(record.Label);
			LineInfo.push_back(record);
		}
		if (annotate && op != OP_PARAM && op != OP_PARAMI && op != OP_VTBL)
		{
			FString text;
			text.Format("; line %d: %02x%02x%02x%02x %s", currentLine, pc->op, pc->a, pc->b, pc->c,
			            op < NUM_OPS ? VMOpcodeNames[op] : "?");
			cc.comment("");
			cc.comment(text.GetText());
		}
		labels[size_t(CurrentIndex())].InsertionPoint = cc.cursor();
		ResetTemps();
		EmitOpcode();
		pc++;
		lastLine = currentLine;
	}
	// The stubs call from the body's stack, which needs the alignment of a frame that calls.
	if (!stubJumps.empty()) func->frame().setFuncCalls();
	BindLabels();
	cc.endFunc();
	cc.finalize();
	AssembleThrowStubs();

	for (VMJitLineRecord &record : LineInfo)
	{
		record.NativeOffset =
		    Code->isLabelBound(record.Label) ? int64_t(Code->labelOffsetFromBase(record.Label)) : 0;
	}
	std::stable_sort(LineInfo.begin(), LineInfo.end(),
	                 [](const VMJitLineRecord &x, const VMJitLineRecord &y)
	                 { return x.NativeOffset < y.NativeOffset; });
	return func;
}

void VMJitCompiler::EmitOpcode()
{
	if (op >= NUM_OPS)
	{
		ThrowFatalError("JIT error: Unknown VM opcode %d\n", op);
	}
	if (op == OP_NOP)
	{
		cc.nop();
	}
	else if (op >= OP_LI && op <= OP_LBIT)
	{
		EmitLoad(op);
	}
	else if (op >= OP_SB && op <= OP_SBIT)
	{
		EmitStore(op);
	}
	else if (op >= OP_MOVE && op <= OP_MOVEV4)
	{
		EmitMove(op);
	}
	else if (op >= OP_CAST && op <= OP_DYNCASTC_K)
	{
		EmitCast(op);
	}
	else if (op == OP_PARAM || op == OP_PARAMI || op == OP_CALL || op == OP_CALL_K || op == OP_VTBL ||
	         op == OP_RESULT)
	{
		EmitCall(op);
	}
	else if (op == OP_RET || op == OP_RETI)
	{
		EmitReturn(op);
	}
	else if ((op >= OP_TEST && op <= OP_IJMP) || op == OP_SCOPE || (op >= OP_THROW && op <= OP_BOUND_R) ||
	         op == OP_NULLCHECK)
	{
		EmitControl(op);
	}
	else if (op >= OP_CONCAT && op <= OP_CMPS)
	{
		EmitString(op);
	}
	else if (op >= OP_SLL_RR && op <= OP_NOT)
	{
		EmitInt(op);
	}
	else if (op >= OP_EQ_R && op <= OP_LEU_KR)
	{
		EmitIntCompare(op);
	}
	else if (op >= OP_ADDF_RR && op <= OP_FLOP)
	{
		EmitFloat(op);
	}
	else if (op >= OP_EQF_R && op <= OP_LEF_KR)
	{
		EmitFloatCompare(op);
	}
	else if (op >= OP_NEGV2 && op <= OP_MULQV3_RR)
	{
		EmitVector(op);
	}
	else
	{
		EmitPointer(op);
	}
}

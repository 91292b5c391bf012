// The opcode handlers of the interpreter, written once and compiled twice by vmexec.cpp: with
// VMEXEC_CHECKED set to 1 as VMExec_Checked (every operand verified first) and with 0 as
// VMExec_Unchecked. No include guard: each inclusion produces one engine.

#ifndef VMEXEC_CLASS
#error "vmexec_body.h is included by vmexec.cpp only"
#endif

#if VMEXEC_CHECKED
// A failed check passes the text of the expression, the file and the line to VMAssertFail. The
// result is an expression of type void in both engines, so a handler reads the same in either.
#define VMCHECK(expr) ((expr) ? (void)0 : VMAssertFail(#expr, __FILE__, __LINE__, __PRETTY_FUNCTION__))
#else
// The expression is dropped without being evaluated, so nothing a handler depends on may happen
// inside a VMCHECK. An increment or assignment written there would take place in one engine and
// not in the other.
#define VMCHECK(expr) ((void)0)
#endif

// The cast to unsigned lets one comparison cover both ends: register -1 becomes 4294967295 and
// fails like any index that is too large. The macros name `f` directly, so they work only where
// the running frame is in scope under that name.
#define ASSERTD(x) VMCHECK((unsigned)(x) < f->NumRegD)
#define ASSERTF(x) VMCHECK((unsigned)(x) < f->NumRegF)
#define ASSERTS(x) VMCHECK((unsigned)(x) < f->NumRegS)
#define ASSERTA(x) VMCHECK((unsigned)(x) < f->NumRegA)
// Constants are checked against the pools of `sfunc`, the function being run. Code outside the
// main loop that uses these checks needs a local of that name, as SetReturn has.
#define ASSERTKD(x) VMCHECK(sfunc != NULL && (unsigned)(x) < sfunc->NumKonstD)
#define ASSERTKF(x) VMCHECK(sfunc != NULL && (unsigned)(x) < sfunc->NumKonstF)
#define ASSERTKS(x) VMCHECK(sfunc != NULL && (unsigned)(x) < sfunc->NumKonstS)
#define ASSERTKA(x) VMCHECK(sfunc != NULL && (unsigned)(x) < sfunc->NumKonstA)

// Operand fields of the current instruction. A is kept in a local, read by the dispatch.
#define B (pc[0].b)
// These names read through pc each time they are used. A handler has to take its operands before
// it moves pc, and setting pc to another instruction makes them read that one, which the return
// path uses to look at the caller's CALL.
#define C (pc[0].c)
#define Cs (VM_SBYTE(pc[0].c))
#define BC (pc[0].i16u)
#define BCs (pc[0].i16)
#define ABCs (pc[0].i24)

// Threaded dispatch: every handler fetches its successor and jumps there itself.
#define DISPATCH()                                                                                           \
	do                                                                                                       \
	{                                                                                                        \
		a = pc->a;                                                                                           \
		goto *ops[pc->op];                                                                                   \
	} while (0)
// Steps to the following instruction and jumps to its handler. A is loaded into the local before
// the jump, so a handler finds `a` ready and reads the other fields on demand. A handler that has
// set pc itself uses DISPATCH instead.
#define NEXTOP()                                                                                             \
	do                                                                                                       \
	{                                                                                                        \
		pc++;                                                                                                \
		a = pc->a;                                                                                           \
		goto *ops[pc->op];                                                                                   \
	} while (0)
// Opens a handler by defining its label. The jump table below takes the address of the label of
// each listed opcode, so an opcode without a handler does not compile.
#define OP(x) L_##x:

// Compare instructions are followed by a JMP that is executed when the result equals bit 0 of A.
#define CMPJMP(test)                                                                                         \
	do                                                                                                       \
	{                                                                                                        \
		if (bool(test) == bool(a & CMP_CHECK))                                                               \
		{                                                                                                    \
			VMCHECK(pc[1].op == OP_JMP);                                                                     \
			pc += 2 + pc[1].i24;                                                                             \
		}                                                                                                    \
		else                                                                                                 \
		{                                                                                                    \
			pc += 2;                                                                                         \
		}                                                                                                    \
		DISPATCH();                                                                                          \
	} while (0)

// The engine entry's work on a known stack: count the call, push and fill the frame, run, pop.
static inline int VMEXEC_ENTER(VMFrameStack *stack, VMScriptFunction *func, VMValue *params, int numparams,
                               VMReturn *ret, int numret);

// Entry for callers that hold nothing but the function: it looks up the frame stack of the current
// thread and goes on to VMEXEC_ENTER. The address of this method also serves as a mark: the call
// handlers compare a function's EntryPoint with it to recognise script functions of the same
// engine.
int VMEXEC_CLASS::Exec(VMFunction *func, VMValue *params, int numparams, VMReturn *ret, int numret)
{
	return VMEXEC_ENTER(VMGetThreadFrameStack(), static_cast<VMScriptFunction *>(func), params, numparams,
	                    ret, numret);
}

static inline int VMEXEC_ENTER(VMFrameStack *stack, VMScriptFunction *func, VMValue *params, int numparams,
                               VMReturn *ret, int numret)
{
	VMCalls[0]++;
	// The frame has to be on the stack before the arguments are copied, since they go into its
	// registers, and before the loop starts, since ExecScriptFunc takes the function to run from
	// the top frame.
	VMFrame *newf = stack->AllocFrame(func);
	int result;
	try
	{
		// Copying a string argument can fail for want of memory; the frame is popped then too.
		VMCopyParamsToFrame(params, newf, numparams);
		result = VMEXEC_CLASS::ExecScriptFunc(stack, ret, numret);
	}
	catch (...)
	{
		// Exactly one frame is left to pop here. ExecScriptFunc pops the frames of its inline
		// calls before it lets an exception out and leaves the one it was started with.
		stack->PopFrame();
		throw;
	}
	stack->PopFrame();
	return result;
}

// Performs the casts that the CAST handler does not do in place. The conversion itself is shared
// with the other users of VMConvertCast; what is added here is the check, in the checked engine,
// that a exists in the destination bank and b in the source bank.
void VMEXEC_CLASS::DoCast(const VMRegisters &reg, const VMFrame *f, int a, int b, int cast)
{
#if VMEXEC_CHECKED
	switch (cast)
	{
	case CAST_I2F:
	case CAST_U2F:
		VMCHECK((unsigned)(a) < f->NumRegF);
		VMCHECK((unsigned)(b) < f->NumRegD);
		break;
	case CAST_I2S:
	case CAST_U2S:
	case CAST_N2S:
	case CAST_Co2S:
	case CAST_So2S:
	case CAST_SID2S:
	case CAST_TID2S:
		VMCHECK((unsigned)(a) < f->NumRegS);
		VMCHECK((unsigned)(b) < f->NumRegD);
		break;
	case CAST_F2I:
	case CAST_F2U:
		VMCHECK((unsigned)(a) < f->NumRegD);
		VMCHECK((unsigned)(b) < f->NumRegF);
		break;
	case CAST_F2S:
		VMCHECK((unsigned)(a) < f->NumRegS);
		VMCHECK((unsigned)(b) < f->NumRegF);
		break;
	case CAST_P2S:
		VMCHECK((unsigned)(a) < f->NumRegS);
		VMCHECK((unsigned)(b) < f->NumRegA);
		break;
	case CAST_S2I:
	case CAST_S2N:
	case CAST_S2Co:
	case CAST_S2So:
		VMCHECK((unsigned)(a) < f->NumRegD);
		VMCHECK((unsigned)(b) < f->NumRegS);
		break;
	case CAST_S2F:
		VMCHECK((unsigned)(a) < f->NumRegF);
		VMCHECK((unsigned)(b) < f->NumRegS);
		break;
	case CAST_V22S:
		VMCHECK((unsigned)(a) < f->NumRegS);
		// A vector is read from consecutive float registers starting at b, so the last of them is
		// the one to test: two components need b + 1, three b + 2 and four b + 3.
		VMCHECK((unsigned)(b + 1) < f->NumRegF);
		break;
	case CAST_V32S:
		VMCHECK((unsigned)(a) < f->NumRegS);
		VMCHECK((unsigned)(b + 2) < f->NumRegF);
		break;
	case CAST_V42S:
		VMCHECK((unsigned)(a) < f->NumRegS);
		VMCHECK((unsigned)(b + 3) < f->NumRegF);
		break;
	// A kind without a case fails the check. In the unchecked engine it reaches VMConvertCast,
	// which writes nothing for a kind it does not know, and the destination keeps its old value.
	default:
		VMCHECK(0);
		break;
	}
#else
	(void)f;
#endif
	VMConvertCast(reg, a, b, cast);
}

// Applies a float function that the FLOP handler does not do in place. An unknown number fails the
// check in the checked engine; in the unchecked one the result is the 0.0 that VMConvertFlop
// returns.
double VMEXEC_CLASS::DoFLOP(int flop, double v)
{
	bool known;
	double r = VMConvertFlop(flop, v, known);
	if (!known)
	{
		VMCHECK(0);
	}
	return r;
}

// Turns the RESULT instructions behind a CALL into result records. Each record holds the address
// of a register of the calling frame, so the callee's RET writes straight into the caller's bank
// and nothing is copied afterwards. It must run while the banks are still the caller's, with
// `retval` at the first RESULT.
void VMEXEC_CLASS::FillReturns(const VMRegisters &reg, VMFrame *f, VMReturn *returns, const VMOP *retval,
                               int numret)
{
	for (int i = 0; i < numret; ++i, ++retval)
	{
		// The CALL's C states how many results follow it; a count that does not match the code
		// would read other instructions as register descriptions.
		VMCHECK(retval->op == OP_RESULT);
		int type = retval->b;
		int regnum = retval->c;
		VMCHECK(!(type & REGT_KONST));
		VMReturn &ret = returns[i];
		// Kept so that SetReturn can compare the type the caller asked for with the type the
		// callee delivers.
		ret.RegType = VM_UBYTE(type);
		switch (type & REGT_TYPE)
		{
		case REGT_INT:
			VMCHECK((unsigned)(regnum) < f->NumRegD);
			ret.Location = &reg.d[regnum];
			break;
		case REGT_FLOAT:
			// Vector results occupy neighbouring registers and the last one has to exist: three
			// components starting at f5 need f7.
			if (type & REGT_MULTIREG4)
			{
				VMCHECK((unsigned)(regnum + 3) < f->NumRegF);
			}
			else if (type & REGT_MULTIREG3)
			{
				VMCHECK((unsigned)(regnum + 2) < f->NumRegF);
			}
			else if (type & REGT_MULTIREG2)
			{
				VMCHECK((unsigned)(regnum + 1) < f->NumRegF);
			}
			else
			{
				VMCHECK((unsigned)(regnum) < f->NumRegF);
			}
			ret.Location = &reg.f[regnum];
			break;
		case REGT_STRING:
			VMCHECK((unsigned)(regnum) < f->NumRegS);
			ret.Location = &reg.s[regnum];
			break;
		default:
			// Whatever is neither int, float nor string has to be a plain pointer, without vector
			// or other flags.
			VMCHECK(type == REGT_POINTER);
			VMCHECK((unsigned)(regnum) < f->NumRegA);
			ret.Location = &reg.a[regnum];
			break;
		}
	}
	(void)f;
}

// Stores one result of the running function through the caller's record. `regnum` names a register
// of the callee or, with REGT_KONST, an entry of its constant pool. Both frames exist while this
// runs, since the callee's frame is popped only after its final return.
void VMEXEC_CLASS::SetReturn(const VMRegisters &reg, VMFrame *f, VMReturn *ret, VM_UBYTE regtype, int regnum)
{
	const VMScriptFunction *func = f->Func;
	VMCHECK(func != NULL && !(func->VarFlags & VARF_Native));
	// The constant flag tells where the value comes from and not what it is, so it is left out of
	// the comparison with the type the caller expects.
	VMCHECK((regtype & ~REGT_KONST) == ret->RegType);
	// The checks of constant indices refer to the function as `sfunc`.
	const VMScriptFunction *sfunc = func;
	(void)sfunc;
	switch (regtype & REGT_TYPE)
	{
	case REGT_INT:
		VMCHECK(!(regtype & REGT_MULTIREG));
		if (regtype & REGT_KONST)
		{
			ASSERTKD(regnum);
			*static_cast<int32_t *>(ret->Location) = func->IntConstants[regnum];
		}
		else
		{
			ASSERTD(regnum);
			*static_cast<int32_t *>(ret->Location) = reg.d[regnum];
		}
		break;
	case REGT_FLOAT:
	{
		int count = RegTypeRegisterCount(regtype);
		const double *src;
		if (regtype & REGT_KONST)
		{
			// Tests the last component of the vector; for a single float count is 1 and this is
			// regnum itself.
			ASSERTKF(regnum + count - 1);
			src = &func->FloatConstants[regnum];
		}
		else
		{
			ASSERTF(regnum + count - 1);
			src = &reg.f[regnum];
		}
		double *out = static_cast<double *>(ret->Location);
		for (int i = 0; i < count; i++)
		{
			out[i] = src[i];
		}
		break;
	}
	case REGT_STRING:
		VMCHECK(!(regtype & REGT_MULTIREG));
		if (regtype & REGT_KONST)
		{
			ASSERTKS(regnum);
			*static_cast<FString *>(ret->Location) = func->StringConstants[regnum];
		}
		else
		{
			ASSERTS(regnum);
			*static_cast<FString *>(ret->Location) = reg.s[regnum];
		}
		break;
	default:
		VMCHECK(!(regtype & REGT_MULTIREG));
		if (regtype & REGT_KONST)
		{
			ASSERTKA(regnum);
			*static_cast<void **>(ret->Location) = func->AddressConstants[regnum];
		}
		else
		{
			ASSERTA(regnum);
			*static_cast<void **>(ret->Location) = reg.a[regnum];
		}
		break;
	}
}

// Runs the top frame's function, along with any script calls it can continue inline, until the
// bottom function returns. The result is the number of values returned. The frame it was started
// with stays on the stack for VMEXEC_ENTER to pop, both on return and on an exception.
int VMEXEC_CLASS::ExecScriptFunc(VMFrameStack *stack, VMReturn *ret, int numret)
{
	VMFrame *f = stack->TopFrame();
	VMScriptFunction *sfunc = f->Func;
	VMCHECK(!(f->Func->VarFlags & VARF_Native) && "Only script functions should ever reach VMExec");

	// The running function's register banks; a call to or a return from a script function of
	// this engine switches them to the other frame. The constant pools and the argument area are
	// reached through the function and the frame instead of being held too: every call and return
	// would have to reload and keep four more pointers, and the handlers that use them are few.
	double *reg_f = f->GetRegF();
	FString *reg_s = f->GetRegS();
	void **reg_a = f->GetRegA();
	int32_t *reg_d = f->GetRegD();
#define konstd (sfunc->IntConstants)
#define konstf (sfunc->FloatConstants)
#define konsts (sfunc->StringConstants)
#define konsta (sfunc->AddressConstants)
#define reg_param (f->GetParam())
	// The banks as the cast and result routines take them, made where they are called.
#define REGS (VMRegisters{reg_d, reg_f, reg_s, reg_a})

	// Calls to script functions of this same engine continue in this loop instead of recursing
	// through the engine entry, as most script calls are: the frame is pushed and popped the same
	// way, but the C++ call, the register set-up and the exception region are not paid per call.
	// One record per such call keeps the caller's place, its own result slots, its frame and
	// banks, and the result records of the call. Chains deeper than the records recurse, then
	// continue inline again. The banks come back from the record on return rather than being
	// worked out again from the popped frame's parent: that is a chain of dependent loads the
	// caller's next instruction would wait on.
	struct FInlineCall
	{
		const VMOP *pc;     // the caller's CALL
		const VMOP *resume; // the caller's instruction after the CALL and its RESULTs
		VMReturn *ret;      // the caller's own result slots
		int numret;
		VMFrame *f;
		VMScriptFunction *sfunc;
		double *reg_f;
		FString *reg_s;
		void **reg_a;
		int32_t *reg_d;
		// The callee writes its results through these records until it returns, so they live in
		// the call's own record and not in a block of the CALL handler, which has been left by
		// then.
		alignas(VMReturn) unsigned char returnspace[sizeof(VMReturn) * MAX_RETURNS];
	};
	// The records are part of this function's C++ stack frame, so a larger depth makes each
	// recursion of the loop cost more stack.
	FInlineCall calls[VMInlineCallDepth];
	FInlineCall *top = calls; // the next free record: calls itself while no inline call is open
	// An exception leaving the loop uncounts every call it passes, inline or not, at once.
	const int callDepthAtEntry = VMCallDepth;
	int numret1; // the result count of the call returning, checked against its CALL

	// Indexed by the opcode byte, so its order has to be that of VM_OPCODE_LIST. The entries after
	// the list fill the table up to 256: with too few of them the rest would be null and a stray
	// opcode would jump to address zero, and with too many the initialiser does not compile.
	// Adding an opcode therefore means removing one filler.
	static const void *const ops[256] = {
#define xx(op, name, mode) &&L_##op,
	    VM_OPCODE_LIST(xx)
#undef xx
	        && L_BAD,
	    &&L_BAD,
	    &&L_BAD,
	    &&L_BAD,
	    &&L_BAD,
	    &&L_BAD,
	    &&L_BAD,
	    &&L_BAD,
	    &&L_BAD,
	    &&L_BAD,
	    &&L_BAD,
	    &&L_BAD,
	    &&L_BAD,
	    &&L_BAD,
	};

	const VMOP *pc = sfunc->Code;
	int a;
	// Set by CALL and CALL_K before both go to do_call. It is declared out here because the jumps
	// between handlers may not pass an initialised variable of an enclosing block.
	VMFunction *callee;

	try
	{
		DISPATCH();

	// A final return: leave the loop, or go back to the inline caller and finish its CALL.
	func_return:
		// With no inline call open, the function that returns is the one this loop was started
		// for. numret1 goes back to the C++ caller, which pops the frame.
		if (top == calls)
		{
			return numret1;
		}
		top--;
		// Counterpart of the VMEnterScriptCall made when the record was filled. On an exception
		// this line is not reached, and the handlers at the end restore the depth in one step.
		VMLeaveScriptCall();
		{
			// The frame is the callee's, pushed by AllocFrame above its caller's frame: when it has
			// nothing to destroy and is not its block's first, popping it is two stores.
			VMFrameStack::BlockHeader *const block = stack->Blocks;
			// f and sfunc still belong to the callee, so the test and the popping have to come
			// before both are restored from the record. The short way below touches only the
			// header of the current block; a frame that opened its block goes through PopFrame.
			if (sfunc->FrameNeedsInit || reinterpret_cast<char *>(f) == block->FirstFrame())
			{
				VMFrame *const parent = stack->PopFrame();
				VMCHECK(parent == top->f);
				(void)parent;
			}
			else
			{
				VMCHECK(block->LastFrame == f && f->Parent == top->f);
				block->LastFrame = top->f;
				block->FreeSpace = reinterpret_cast<char *>(f);
			}
		}
		f = top->f;
		sfunc = top->sfunc;
		reg_f = top->reg_f;
		reg_s = top->reg_s;
		reg_a = top->reg_a;
		reg_d = top->reg_d;
		ret = top->ret;
		numret = top->numret;
#if VMEXEC_CHECKED
		// Points pc at the caller's CALL for a moment so that C reads the result count of that
		// instruction.
		pc = top->pc;
		VMCHECK(numret1 == C && "Number of parameters returned differs from what was expected by the caller");
#endif
		(void)numret1;
		// `resume` is already the next instruction to run, past the CALL and its RESULTs, so it is
		// dispatched without a further step.
		pc = top->resume;
		DISPATCH();

	L_BAD:
		// Opcode bytes without an instruction arrive here. The checked engine reports them; the
		// unchecked one passes over them as if they were NOP.
		VMCHECK(0 && "unknown opcode");
		NEXTOP();

		OP(NOP)
		NEXTOP();

		// ---- constants and frame addresses ----
		OP(LI)
		ASSERTD(a);
		// The value is the signed 16-bit field itself, from -32768 to 32767. Other integers come
		// from the constant pool through LK.
		reg_d[a] = BCs;
		NEXTOP();
		OP(LK)
		ASSERTD(a);
		ASSERTKD(BC);
		// The unsigned 16-bit index reaches the first 65536 entries of the pool.
		reg_d[a] = konstd[BC];
		NEXTOP();
		OP(LKF)
		ASSERTF(a);
		ASSERTKF(BC);
		reg_f[a] = konstf[BC];
		NEXTOP();
		OP(LKS)
		ASSERTS(a);
		ASSERTKS(BC);
		reg_s[a] = konsts[BC];
		NEXTOP();
		OP(LKP)
		ASSERTA(a);
		ASSERTKA(BC);
		reg_a[a] = konsta[BC];
		NEXTOP();
		OP(LK_R)
		ASSERTD(a);
		ASSERTD(B);
		ASSERTKD(reg_d[B] + C);
		// The pool index is the sum of a register and C, which makes a run of constants usable as
		// an array: with d[B] = 3 and C = 10 the value is entry 13. The register comes from the
		// script at run time, and the sum is tested in the checked engine only. The three handlers
		// below work alike on the other pools.
		reg_d[a] = konstd[reg_d[B] + C];
		NEXTOP();
		OP(LKF_R)
		ASSERTF(a);
		ASSERTD(B);
		ASSERTKF(reg_d[B] + C);
		reg_f[a] = konstf[reg_d[B] + C];
		NEXTOP();
		OP(LKS_R)
		ASSERTS(a);
		ASSERTD(B);
		ASSERTKS(reg_d[B] + C);
		reg_s[a] = konsts[reg_d[B] + C];
		NEXTOP();
		OP(LKP_R)
		ASSERTA(a);
		ASSERTD(B);
		ASSERTKA(reg_d[B] + C);
		reg_a[a] = konsta[reg_d[B] + C];
		NEXTOP();
		OP(LFP)
		ASSERTA(a);
		VMCHECK(sfunc->ExtraSpace > 0);
		// Gives the address of the frame's extra space, memory that belongs to this call. The
		// address is valid until the frame is popped.
		reg_a[a] = f->GetExtra();
		NEXTOP();
		OP(META)
		ASSERTA(a);
		ASSERTA(B);
		// Reading the class of a null object would touch address zero, so the script is aborted
		// with the read reason instead. The check is present in both engines, as a null object is
		// a mistake of the script and not of the compiled code.
		if (reg_a[B] == nullptr)
		{
			VMThrowRead();
		}
		reg_a[a] = VMObjectClass(static_cast<DObject *>(reg_a[B]))->Meta;
		NEXTOP();
		OP(CLSS)
		ASSERTA(a);
		ASSERTA(B);
		if (reg_a[B] == nullptr)
		{
			VMThrowRead();
		}
		reg_a[a] = VMObjectClass(static_cast<DObject *>(reg_a[B]));
		NEXTOP();

		// ---- loads: base a[B], offset kd[C] or d[C] ----
#define LOADOP(NAME, CHKA, ...)                                                                              \
	OP(NAME)                                                                                                 \
	CHKA;                                                                                                    \
	ASSERTA(B);                                                                                              \
	ASSERTKD(C);                                                                                             \
	{                                                                                                        \
		char *ptr = static_cast<char *>(reg_a[B]);                                                           \
		if (ptr == nullptr)                                                                                  \
		{                                                                                                    \
			VMThrowRead();                                                                                   \
		}                                                                                                    \
		ptr += konstd[C];                                                                                    \
		__VA_ARGS__;                                                                                         \
	}                                                                                                        \
	NEXTOP();                                                                                                \
	OP(NAME##_R)                                                                                             \
	CHKA;                                                                                                    \
	ASSERTA(B);                                                                                              \
	ASSERTD(C);                                                                                              \
	{                                                                                                        \
		char *ptr = static_cast<char *>(reg_a[B]);                                                           \
		if (ptr == nullptr)                                                                                  \
		{                                                                                                    \
			VMThrowRead();                                                                                   \
		}                                                                                                    \
		ptr += reg_d[C];                                                                                     \
		__VA_ARGS__;                                                                                         \
	}                                                                                                        \
	NEXTOP();

		// The base is tested before the offset is added, since null plus an offset would no longer
		// look like null. Narrow integers are widened by the type they are read as: the byte 0xff
		// gives -1 with LB and 255 with LBU. LO passes object pointers through VMReadBarrier while
		// LP takes the pointer as it is. LCS turns a null text into an empty string.
		LOADOP(LB, ASSERTD(a), reg_d[a] = *reinterpret_cast<int8_t *>(ptr))
		LOADOP(LH, ASSERTD(a), reg_d[a] = *reinterpret_cast<int16_t *>(ptr))
		LOADOP(LW, ASSERTD(a), reg_d[a] = *reinterpret_cast<int32_t *>(ptr))
		LOADOP(LBU, ASSERTD(a), reg_d[a] = *reinterpret_cast<uint8_t *>(ptr))
		LOADOP(LHU, ASSERTD(a), reg_d[a] = *reinterpret_cast<uint16_t *>(ptr))
		LOADOP(LSP, ASSERTF(a), reg_f[a] = *reinterpret_cast<float *>(ptr))
		LOADOP(LDP, ASSERTF(a), reg_f[a] = *reinterpret_cast<double *>(ptr))
		LOADOP(LS, ASSERTS(a), reg_s[a] = *reinterpret_cast<FString *>(ptr))
		LOADOP(LO, ASSERTA(a), reg_a[a] = VMReadBarrier(reinterpret_cast<DObject **>(ptr)))
		LOADOP(LP, ASSERTA(a), reg_a[a] = *reinterpret_cast<void **>(ptr))
		LOADOP(LV2, ASSERTF(a + 1), const double *v = reinterpret_cast<double *>(ptr); reg_f[a] = v[0];
		       reg_f[a + 1] = v[1])
		LOADOP(LV3, ASSERTF(a + 2), const double *v = reinterpret_cast<double *>(ptr); reg_f[a] = v[0];
		       reg_f[a + 1] = v[1]; reg_f[a + 2] = v[2])
		LOADOP(LV4, ASSERTF(a + 3), const double *v = reinterpret_cast<double *>(ptr); reg_f[a] = v[0];
		       reg_f[a + 1] = v[1]; reg_f[a + 2] = v[2]; reg_f[a + 3] = v[3])
		LOADOP(LCS, ASSERTS(a), const char *text = *reinterpret_cast<const char **>(ptr);
		       reg_s[a] = text != nullptr ? text : "")
		LOADOP(LFV2, ASSERTF(a + 1), const float *v = reinterpret_cast<float *>(ptr); reg_f[a] = v[0];
		       reg_f[a + 1] = v[1])
		LOADOP(LFV3, ASSERTF(a + 2), const float *v = reinterpret_cast<float *>(ptr); reg_f[a] = v[0];
		       reg_f[a + 1] = v[1]; reg_f[a + 2] = v[2])
		LOADOP(LFV4, ASSERTF(a + 3), const float *v = reinterpret_cast<float *>(ptr); reg_f[a] = v[0];
		       reg_f[a + 1] = v[1]; reg_f[a + 2] = v[2]; reg_f[a + 3] = v[3])
#undef LOADOP

		OP(LBIT)
		ASSERTD(a);
		ASSERTA(B);
		// A[B] is the address of the byte itself, with no offset operand, because C is taken up by
		// the bit mask.
		if (reg_a[B] == nullptr)
		{
			VMThrowRead();
		}
		// C is a mask and not a bit number, and the comparison reduces the result to 0 or 1: the
		// byte 0x05 with mask 4 gives 1, not 4.
		reg_d[a] = (*static_cast<VM_UBYTE *>(reg_a[B]) & C) != 0;
		NEXTOP();

		// ---- stores: base a[A], value register B, offset kd[C] or d[C] ----
#define STOREOP(NAME, CHKB, ...)                                                                             \
	OP(NAME)                                                                                                 \
	ASSERTA(a);                                                                                              \
	CHKB;                                                                                                    \
	ASSERTKD(C);                                                                                             \
	{                                                                                                        \
		char *ptr = static_cast<char *>(reg_a[a]);                                                           \
		if (ptr == nullptr)                                                                                  \
		{                                                                                                    \
			VMThrowWrite();                                                                                  \
		}                                                                                                    \
		ptr += konstd[C];                                                                                    \
		__VA_ARGS__;                                                                                         \
	}                                                                                                        \
	NEXTOP();                                                                                                \
	OP(NAME##_R)                                                                                             \
	ASSERTA(a);                                                                                              \
	CHKB;                                                                                                    \
	ASSERTD(C);                                                                                              \
	{                                                                                                        \
		char *ptr = static_cast<char *>(reg_a[a]);                                                           \
		if (ptr == nullptr)                                                                                  \
		{                                                                                                    \
			VMThrowWrite();                                                                                  \
		}                                                                                                    \
		ptr += reg_d[C];                                                                                     \
		__VA_ARGS__;                                                                                         \
	}                                                                                                        \
	NEXTOP();

		// Stores need no signed and unsigned variants, because only the low bits are kept: 300
		// stored by SB leaves 44. Floats stored by SSP and the SFV forms are rounded to single
		// precision. SO hands object pointers to VMStoreObject, while SP writes the bare pointer,
		// so the two may not be exchanged for fields that hold objects.
		STOREOP(SB, ASSERTD(B), *reinterpret_cast<uint8_t *>(ptr) = uint8_t(reg_d[B]))
		STOREOP(SH, ASSERTD(B), *reinterpret_cast<uint16_t *>(ptr) = uint16_t(reg_d[B]))
		STOREOP(SW, ASSERTD(B), *reinterpret_cast<int32_t *>(ptr) = reg_d[B])
		STOREOP(SSP, ASSERTF(B), *reinterpret_cast<float *>(ptr) = float(reg_f[B]))
		STOREOP(SDP, ASSERTF(B), *reinterpret_cast<double *>(ptr) = reg_f[B])
		STOREOP(SS, ASSERTS(B), *reinterpret_cast<FString *>(ptr) = reg_s[B])
		STOREOP(SP, ASSERTA(B), *reinterpret_cast<void **>(ptr) = reg_a[B])
		STOREOP(SO, ASSERTA(B),
		        VMStoreObject(reinterpret_cast<DObject **>(ptr), static_cast<DObject *>(reg_a[B])))
		STOREOP(SV2, ASSERTF(B + 1), double *v = reinterpret_cast<double *>(ptr); v[0] = reg_f[B];
		        v[1] = reg_f[B + 1])
		STOREOP(SV3, ASSERTF(B + 2), double *v = reinterpret_cast<double *>(ptr); v[0] = reg_f[B];
		        v[1] = reg_f[B + 1]; v[2] = reg_f[B + 2])
		STOREOP(SV4, ASSERTF(B + 3), double *v = reinterpret_cast<double *>(ptr); v[0] = reg_f[B];
		        v[1] = reg_f[B + 1]; v[2] = reg_f[B + 2]; v[3] = reg_f[B + 3])
		STOREOP(SFV2, ASSERTF(B + 1), float *v = reinterpret_cast<float *>(ptr); v[0] = float(reg_f[B]);
		        v[1] = float(reg_f[B + 1]))
		STOREOP(SFV3, ASSERTF(B + 2), float *v = reinterpret_cast<float *>(ptr); v[0] = float(reg_f[B]);
		        v[1] = float(reg_f[B + 1]); v[2] = float(reg_f[B + 2]))
		STOREOP(SFV4, ASSERTF(B + 3), float *v = reinterpret_cast<float *>(ptr); v[0] = float(reg_f[B]);
		        v[1] = float(reg_f[B + 1]); v[2] = float(reg_f[B + 2]); v[3] = float(reg_f[B + 3]))
#undef STOREOP

		OP(SBIT)
		ASSERTA(a);
		ASSERTD(B);
		if (reg_a[a] == nullptr)
		{
			VMThrowWrite();
		}
		// Any value but 0 sets the bits of the mask, and 0 clears them; the other bits of the byte
		// keep their state.
		if (reg_d[B])
		{
			*static_cast<VM_UBYTE *>(reg_a[a]) |= C;
		}
		else
		{
			*static_cast<VM_UBYTE *>(reg_a[a]) &= ~C;
		}
		NEXTOP();

		// ---- moves ----
		OP(MOVE)
		ASSERTD(a);
		ASSERTD(B);
		reg_d[a] = reg_d[B];
		NEXTOP();
		OP(MOVEF)
		ASSERTF(a);
		ASSERTF(B);
		reg_f[a] = reg_f[B];
		NEXTOP();
		OP(MOVES)
		ASSERTS(a);
		ASSERTS(B);
		// An FString assignment and not a copy of bytes, so the string previously held by the
		// destination is released properly.
		reg_s[a] = reg_s[B];
		NEXTOP();
		OP(MOVEA)
		ASSERTA(a);
		ASSERTA(B);
		reg_a[a] = reg_a[B];
		NEXTOP();
		OP(MOVEV2)
		{
			ASSERTF(a + 1);
			ASSERTF(B + 1);
			// Both components are read before either is written, because the ranges may overlap.
			// Moving f1,f2 = 1,2 to f2 has to give f2,f3 = 1,2; copying one by one would overwrite
			// f2 first and give 1,1. The longer vector moves do the same.
			const double x = reg_f[B], y = reg_f[B + 1];
			reg_f[a] = x;
			reg_f[a + 1] = y;
			NEXTOP();
		}
		OP(MOVEV3)
		{
			ASSERTF(a + 2);
			ASSERTF(B + 2);
			const double x = reg_f[B], y = reg_f[B + 1], z = reg_f[B + 2];
			reg_f[a] = x;
			reg_f[a + 1] = y;
			reg_f[a + 2] = z;
			NEXTOP();
		}
		OP(MOVEV4)
		{
			ASSERTF(a + 3);
			ASSERTF(B + 3);
			const double x = reg_f[B], y = reg_f[B + 1], z = reg_f[B + 2], w = reg_f[B + 3];
			reg_f[a] = x;
			reg_f[a + 1] = y;
			reg_f[a + 2] = z;
			reg_f[a + 3] = w;
			NEXTOP();
		}

		// ---- casts ----
		OP(CAST)
		if (C == CAST_I2F)
		{
			ASSERTF(a);
			ASSERTD(B);
			reg_f[a] = double(reg_d[B]);
		}
		else if (C == CAST_F2I)
		{
			ASSERTD(a);
			ASSERTF(B);
			// The helper defines the results a plain C++ conversion leaves undefined: -2.7 gives
			// -2, while 1e10 and NaN give INT32_MIN.
			reg_d[a] = VMDoubleToInt(reg_f[B]);
		}
		else
		{
			// The remaining kinds, among them all that involve strings, go through the shared
			// conversion. Int to float and float to int are done above without that call.
			DoCast(REGS, f, a, B, C);
		}
		NEXTOP();
		OP(CASTB)
		ASSERTD(a);
		if (C == CASTB_I)
		{
			ASSERTD(B);
			reg_d[a] = reg_d[B] != 0;
		}
		else if (C == CASTB_F)
		{
			ASSERTF(B);
			// Minus zero compares equal to zero and gives 0; NaN compares unequal to everything
			// and gives 1.
			reg_d[a] = reg_f[B] != 0.0;
		}
		else if (C == CASTB_A)
		{
			ASSERTA(B);
			reg_d[a] = reg_a[B] != nullptr;
		}
		else
		{
			// Strings take what is left of the kinds: any C that is not one of the three above is
			// handled here, and a string is true when it is not empty.
			ASSERTS(B);
			reg_d[a] = reg_s[B].Length() != 0;
		}
		NEXTOP();
		OP(DYNCAST_R)
		ASSERTA(a);
		ASSERTA(B);
		ASSERTA(C);
		// The class to test against comes from an address register here and from the constant pool
		// in the _K form. The object operand is handed over as it is, null included.
		reg_a[a] = VMDynCast(reg_a[B], static_cast<PClassInfo *>(reg_a[C]));
		NEXTOP();
		OP(DYNCAST_K)
		ASSERTA(a);
		ASSERTA(B);
		ASSERTKA(C);
		reg_a[a] = VMDynCast(reg_a[B], static_cast<PClassInfo *>(konsta[C]));
		NEXTOP();
		OP(DYNCASTC_R)
		ASSERTA(a);
		ASSERTA(B);
		ASSERTA(C);
		reg_a[a] = VMDynCastClass(reg_a[B], static_cast<PClassInfo *>(reg_a[C]));
		NEXTOP();
		OP(DYNCASTC_K)
		ASSERTA(a);
		ASSERTA(B);
		ASSERTKA(C);
		reg_a[a] = VMDynCastClass(reg_a[B], static_cast<PClassInfo *>(konsta[C]));
		NEXTOP();

		// ---- control flow ----
		OP(TEST)
		ASSERTD(a);
		// On a match the next instruction runs, and otherwise it is skipped: pc moves once here
		// and once in NEXTOP. BC is unsigned, so this form compares with 0 to 65535, and TESTN
		// covers the negative values.
		if (reg_d[a] != int32_t(BC))
		{
			pc++;
		}
		NEXTOP();
		OP(TESTN)
		ASSERTD(a);
		// The sum is zero exactly when the register holds minus BC: -5 and 5 add up to 0 in
		// unsigned 32-bit arithmetic. Working unsigned keeps the wrap-around defined.
		if (uint32_t(reg_d[a]) + uint32_t(BC) != 0)
		{
			pc++;
		}
		NEXTOP();
		OP(JMP)
		pc += 1 + ABCs;
		// Offsets count from the instruction after the jump, so 0 simply goes on and -1 would jump
		// to itself.
		DISPATCH();
		OP(IJMP)
		ASSERTD(a);
		// A jump table: the instruction is followed by a row of JMPs and the register picks one, 0
		// the first and 2 the third. The chosen JMP is carried out right here, which saves a
		// dispatch. The register has to lie inside the row; the checked engine tests only that a
		// JMP was hit.
		pc += 1 + reg_d[a];
		VMCHECK(pc[0].op == OP_JMP);
		pc += 1 + pc[0].i24;
		DISPATCH();

		// ---- calls ----
		OP(PARAMI)
		VMCHECK(f->NumParam < sfunc->MaxParam);
		// Arguments pile up in the frame's parameter area, with NumParam as the next free slot,
		// until a CALL takes them. The immediate is a signed 24-bit number.
		reg_param[f->NumParam++].i = ABCs;
		NEXTOP();
		OP(PARAM)
		{
			const int b = BC;
			// Points at the next free slot before the checks below have confirmed that it exists;
			// nothing is written through it until they have.
			VMValue *param = &reg_param[f->NumParam];
			if (a == REGT_INT)
			{
				// The most common argument, ahead of the table jump.
				VMCHECK(f->NumParam < sfunc->MaxParam);
				VMCHECK(b < f->NumRegD);
				param->i = reg_d[b];
				f->NumParam++;
				NEXTOP();
			}
			// A is the type of the argument and b its register or constant number. Each case fills
			// as many slots as the argument has components and advances NumParam by that many,
			// because CALL counts slots and not arguments.
			switch (a)
			{
			case REGT_NIL:
				VMCHECK(f->NumParam < sfunc->MaxParam);
				param->a = nullptr;
				f->NumParam++;
				break;
			case REGT_INT:
				VMCHECK(f->NumParam < sfunc->MaxParam);
				VMCHECK(b < f->NumRegD);
				param->i = reg_d[b];
				f->NumParam++;
				break;
			case REGT_INT | REGT_ADDROF:
				VMCHECK(f->NumParam < sfunc->MaxParam);
				VMCHECK(b < f->NumRegD);
				// With REGT_ADDROF the callee gets the address of the caller's register and can
				// change it there. The caller's frame outlives the call, so the address holds for
				// as long as the callee runs.
				param->a = &reg_d[b];
				f->NumParam++;
				break;
			case REGT_INT | REGT_KONST:
				VMCHECK(f->NumParam < sfunc->MaxParam);
				VMCHECK(b < sfunc->NumKonstD);
				param->i = konstd[b];
				f->NumParam++;
				break;
			case REGT_STRING:
				VMCHECK(f->NumParam < sfunc->MaxParam);
				VMCHECK(b < f->NumRegS);
				// Strings are passed as a pointer to the register and not copied at this point.
				// The register must keep its value until the call has taken its arguments.
				param->sp = &reg_s[b];
				f->NumParam++;
				break;
			case REGT_STRING | REGT_ADDROF:
				VMCHECK(f->NumParam < sfunc->MaxParam);
				VMCHECK(b < f->NumRegS);
				param->a = &reg_s[b];
				f->NumParam++;
				break;
			case REGT_STRING | REGT_KONST:
				VMCHECK(f->NumParam < sfunc->MaxParam);
				VMCHECK(b < sfunc->NumKonstS);
				param->sp = &konsts[b];
				f->NumParam++;
				break;
			case REGT_POINTER:
				VMCHECK(f->NumParam < sfunc->MaxParam);
				VMCHECK(b < f->NumRegA);
				param->a = reg_a[b];
				f->NumParam++;
				break;
			case REGT_POINTER | REGT_ADDROF:
				VMCHECK(f->NumParam < sfunc->MaxParam);
				VMCHECK(b < f->NumRegA);
				param->a = &reg_a[b];
				f->NumParam++;
				break;
			case REGT_POINTER | REGT_KONST:
				VMCHECK(f->NumParam < sfunc->MaxParam);
				VMCHECK(b < sfunc->NumKonstA);
				param->a = konsta[b];
				f->NumParam++;
				break;
			case REGT_FLOAT:
				VMCHECK(f->NumParam < sfunc->MaxParam);
				VMCHECK(b < f->NumRegF);
				param->f = reg_f[b];
				f->NumParam++;
				break;
			case REGT_FLOAT | REGT_MULTIREG2:
				// Two slots are needed, so NumParam + 1 has to lie within MaxParam as well: with
				// MaxParam 4 the last possible start is slot 2. The forms with three and four
				// components extend the test accordingly.
				VMCHECK(f->NumParam < sfunc->MaxParam - 1);
				VMCHECK(b < f->NumRegF - 1);
				param[0].f = reg_f[b];
				param[1].f = reg_f[b + 1];
				f->NumParam += 2;
				break;
			case REGT_FLOAT | REGT_MULTIREG3:
				VMCHECK(f->NumParam < sfunc->MaxParam - 2);
				VMCHECK(b < f->NumRegF - 2);
				param[0].f = reg_f[b];
				param[1].f = reg_f[b + 1];
				param[2].f = reg_f[b + 2];
				f->NumParam += 3;
				break;
			case REGT_FLOAT | REGT_MULTIREG4:
				VMCHECK(f->NumParam < sfunc->MaxParam - 3);
				VMCHECK(b < f->NumRegF - 3);
				param[0].f = reg_f[b];
				param[1].f = reg_f[b + 1];
				param[2].f = reg_f[b + 2];
				param[3].f = reg_f[b + 3];
				f->NumParam += 4;
				break;
			case REGT_FLOAT | REGT_MULTIREG2 | REGT_ADDROF:
			case REGT_FLOAT | REGT_MULTIREG3 | REGT_ADDROF:
			case REGT_FLOAT | REGT_MULTIREG4 | REGT_ADDROF:
				ThrowRecoverableError("REGT_ADDROF not implemented for vectors\n");
			case REGT_FLOAT | REGT_ADDROF:
				VMCHECK(f->NumParam < sfunc->MaxParam);
				VMCHECK(b < f->NumRegF);
				param->a = &reg_f[b];
				f->NumParam++;
				break;
			case REGT_FLOAT | REGT_KONST:
				VMCHECK(f->NumParam < sfunc->MaxParam);
				VMCHECK(b < sfunc->NumKonstF);
				param->f = konstf[b];
				f->NumParam++;
				break;
			default:
				VMCHECK(0);
				f->NumParam++;
				break;
			}
			NEXTOP();
		}
		OP(CALL_K)
		ASSERTKA(a);
		callee = static_cast<VMFunction *>(konsta[a]);
		goto do_call;
		OP(CALL)
		ASSERTA(a);
		// The function pointer comes from a register, typically put there by VTBL or loaded from a
		// function pointer variable. From here on both call instructions share one path.
		callee = static_cast<VMFunction *>(reg_a[a]);
	do_call:
	{
		VMFunction *const call = callee;
		const int numargs = B;
		const int numres = C;
		// B counts slots that the PARAM instructions before this one have filled. There may be
		// more of them in the area, left by a call around this one whose arguments are still being
		// gathered. MAX_RETURNS is the room in the record storage.
		VMCHECK(B <= f->NumParam);
		VMCHECK(C <= MAX_RETURNS);
		if (call == nullptr)
		{
			// A null function (an unset function pointer) would otherwise crash the process.
			VMThrowRead();
		}
		// Inline continuation needs two things: the function must be entered through this very
		// engine, and a record must be free. Functions with another entry point, natives among
		// them, take the path further down, and so does a call from the deepest inline level.
		if (call->EntryPoint == &VMEXEC_CLASS::Exec && top < calls + VMInlineCallDepth)
		{
			VMCHECK(!(call->VarFlags & VARF_Native));
			// `top` does not move until the new frame exists. An exception on the way there is
			// therefore charged to the caller's line, and no frame is popped for a callee that
			// never had one.
			VMEnterScriptCall(call);
			// The engine entry's work, done in this loop (see FInlineCall).
			FInlineCall &record = *top;
			VMReturn *const returns = reinterpret_cast<VMReturn *>(record.returnspace);
#if VMEXEC_CHECKED
			FillReturns(REGS, f, returns, pc + 1, numres);
#else
			VMFillReturns(returns, pc + 1, numres, reg_d, reg_f, reg_s, reg_a);
#endif
			// The address of the CALL itself is kept beside the resume point: the trace takes the
			// caller's line from it, and the return path compares the result count.
			record.pc = pc;
			record.resume = pc + 1 + numres;
			record.ret = ret;
			record.numret = numret;
			record.f = f;
			record.sfunc = sfunc;
			record.reg_f = reg_f;
			record.reg_s = reg_s;
			record.reg_a = reg_a;
			record.reg_d = reg_d;
			// The arguments leave the caller's slot area now rather than on return: the callee
			// copies them first, and the return has less to do before the caller can go on.
			VMValue *const args = reg_param + (f->NumParam -= numargs);
			VMCalls[0]++;
			VMScriptFunction *const callf = static_cast<VMScriptFunction *>(call);
			VMFrame *const newf = stack->AllocFrame(callf);
			// From here the frame is this loop's to pop, also when an exception passes.
			top++;
			// From here on these describe the callee: its RET writes through the records just
			// filled. The caller's own ret and numret are in the record and come back on return.
			ret = returns;
			numret = numres;
			f = newf;
			sfunc = callf;
			// The bank offsets were worked out with the frame size, by AllocFrame at the latest.
			reg_f = reinterpret_cast<double *>(reinterpret_cast<char *>(f) + callf->FrameOffsetF);
			reg_s = reinterpret_cast<FString *>(reinterpret_cast<char *>(f) + callf->FrameOffsetS);
			reg_a = reinterpret_cast<void **>(reinterpret_cast<char *>(f) + callf->FrameOffsetA);
			reg_d = reinterpret_cast<int32_t *>(reinterpret_cast<char *>(f) + callf->FrameOffsetD);
			// The callee starts at its first instruction. The arguments are copied after the bank
			// pointers have been switched, as they go into the callee's first registers; their
			// slots in the caller's area keep their contents, since nothing is pushed there until
			// the caller runs again.
			pc = sfunc->Code;
			VMCopyArgsToBanks(args, numargs, sfunc, f, reg_d, reg_f, reg_a);
			DISPATCH();
		}
		// Raw storage: FillReturns sets every record the call uses, and clearing all eight on
		// every call costs more than the rest of a short call.
		alignas(VMReturn) unsigned char returnspace[sizeof(VMReturn) * MAX_RETURNS];
		VMReturn *const returns = reinterpret_cast<VMReturn *>(returnspace);
#if VMEXEC_CHECKED
		FillReturns(REGS, f, returns, pc + 1, numres);
#else
		VMFillReturns(returns, pc + 1, numres, reg_d, reg_f, reg_s, reg_a);
#endif
		// The arguments are the last numargs slots. With five slots filled and two taken, they are
		// slots 3 and 4, while 0 to 2 wait for the enclosing call.
		VMValue *args = reg_param + f->NumParam - numargs;
		if (call->VarFlags & VARF_Native)
		{
			// Natives run without VMEnterScriptCall and VMLeaveScriptCall, which count the nesting
			// of script calls.
			numret1 = VMCallNative(static_cast<VMNativeFunction *>(call), args, numargs, returns, numres);
		}
		else if (call->EntryPoint == &VMEXEC_CLASS::Exec)
		{
			// Our own engine entry, done here: the caller already holds the thread's stack.
			VMEnterScriptCall(call);
			// Reached when the inline records are used up. The call starts a new loop with a fresh
			// set of records, so the C++ stack grows once per VMInlineCallDepth levels and not at
			// each one.
			numret1 =
			    VMEXEC_ENTER(stack, static_cast<VMScriptFunction *>(call), args, numargs, returns, numres);
			VMLeaveScriptCall();
		}
		else
		{
			VMEnterScriptCall(call);
			// A script function with an entry point of its own is called through it. It receives
			// the same arguments and records, so for the caller there is no difference.
			numret1 = call->EntryPoint(call, args, numargs, returns, numres);
			VMLeaveScriptCall();
		}
		VMCHECK(numret1 == C && "Number of parameters returned differs from what was expected by the caller");
		(void)numret1;
		// The slots are released only now, because the callee reads its arguments through `args`
		// while it runs.
		f->NumParam -= numargs;
		// Steps over the RESULT instructions, which FillReturns has already used; NEXTOP then
		// passes the CALL itself.
		pc += numres;
		NEXTOP();
	}
		OP(VTBL)
		{
			ASSERTA(a);
			ASSERTA(B);
			DObject *o = static_cast<DObject *>(reg_a[B]);
			if (o == nullptr)
			{
				VMThrowRead();
			}
			PClassInfo *p = VMObjectClass(o);
			// A class without any virtual functions gets its own abort, with the class passed
			// along. The index is tested against the table in the checked engine only.
			if (p->Virtuals.Size() == 0)
			{
				VMThrowNoVirtuals(p);
			}
			VMCHECK(C < p->Virtuals.Size());
			// Only the function's address is fetched; a CALL on the same register follows to run
			// it. The class is taken from the object, so the override of its actual class is
			// chosen.
			reg_a[a] = p->Virtuals[C];
			NEXTOP();
		}
		OP(SCOPE)
		{
			ASSERTA(a);
			ASSERTKA(C);
			DObject *o = static_cast<DObject *>(reg_a[a]);
			if (o == nullptr)
			{
				VMThrowRead();
			}
			// Tests whether the call is allowed for the object's class before it is made. The
			// scope is stored one higher in B, which lets the unsigned field express -1 as 0.
			ScopeBarrier_CheckCall(VMObjectClass(o), static_cast<VMFunction *>(konsta[C]), B - 1);
			NEXTOP();
		}
		OP(RESULT)
		// Skipped by CALL; never executed on its own.
		VMCHECK(0);
		NEXTOP();
		OP(RET)
		{
			VMCHECK(ret != NULL || numret == 0);
#if !VMEXEC_CHECKED
			// The most common return of all: one int as the only result.
			if (a == RET_FINAL && B == REGT_INT && numret > 0)
			{
				*static_cast<int32_t *>(ret[0].Location) = reg_d[C];
				// The slot number is 0 here, so the count of values returned is 1. Asking for
				// numret above 0 first keeps a caller that ignores the result from being written
				// to.
				numret1 = 1;
				goto func_return;
			}
#endif
			// REGT_NIL marks a return without a value, and it ends the function whatever A holds.
			if (B == REGT_NIL)
			{
				numret1 = 0;
				goto func_return;
			}
			// A carries the slot number and, in RET_FINAL, whether the function ends here. A
			// function with several results runs one RET per value, and the last of them has the
			// bit set.
			const int i = a & ~RET_FINAL;
			// A caller may take fewer results than the function has. Values for slots it did not
			// ask for are dropped.
			if (i < numret)
			{
#if VMEXEC_CHECKED
				SetReturn(REGS, f, &ret[i], B, C);
#else
				// The common single-register results without the call; SetReturn does the rest.
				if (B == REGT_INT)
				{
					*static_cast<int32_t *>(ret[i].Location) = reg_d[C];
				}
				else if (B == REGT_FLOAT)
				{
					*static_cast<double *>(ret[i].Location) = reg_f[C];
				}
				else if (B == REGT_POINTER)
				{
					*static_cast<void **>(ret[i].Location) = reg_a[C];
				}
				else
				{
					SetReturn(REGS, f, &ret[i], B, C);
				}
#endif
			}
			if (a & RET_FINAL)
			{
				// Reports the number of values the caller really received. A final RET for slot 1
				// gives 2 when two or more were wanted and 1 when the caller asked for just one.
				numret1 = i < numret ? i + 1 : numret;
				goto func_return;
			}
			NEXTOP();
		}
		OP(RETI)
		{
			// Same rules as RET, with the signed 16-bit immediate as the value. No type is
			// consulted: the record must belong to an int.
			VMCHECK(ret != NULL || numret == 0);
			const int i = a & ~RET_FINAL;
			if (i < numret)
			{
				*static_cast<int32_t *>(ret[i].Location) = BCs;
			}
			if (a & RET_FINAL)
			{
				numret1 = i < numret ? i + 1 : numret;
				goto func_return;
			}
			NEXTOP();
		}
		OP(THROW)
		ThrowAbortException(BC, nullptr);

		// ---- bounds ----
		OP(BOUND)
		ASSERTD(a);
		// The limit is the unsigned 16-bit field. Larger fixed limits come from the constant pool
		// through BOUND_K, and limits known only at run time from a register through BOUND_R.
		VMCheckBound(reg_d[a], int(BC));
		NEXTOP();
		OP(BOUND_K)
		ASSERTD(a);
		ASSERTKD(BC);
		VMCheckBound(reg_d[a], konstd[BC]);
		NEXTOP();
		OP(BOUND_R)
		ASSERTD(a);
		ASSERTD(B);
		VMCheckBound(reg_d[a], reg_d[B]);
		NEXTOP();

		// ---- strings ----
		OP(CONCAT)
		ASSERTS(a);
		ASSERTS(B);
		ASSERTS(C);
		// The joined string is complete before it is assigned, so the destination may also be one
		// of the operands.
		reg_s[a] = reg_s[B] + reg_s[C];
		NEXTOP();
		OP(LENS)
		ASSERTD(a);
		ASSERTS(B);
		reg_d[a] = int32_t(reg_s[B].Length());
		NEXTOP();
		OP(CMPS)
		{
			// Pointers to the strings are enough for a comparison and avoid copying them. Either
			// side can be a register or a constant, as told by its own flag in A.
			const FString *b, *c;
			if (a & CMP_BK)
			{
				ASSERTKS(B);
				b = &konsts[B];
			}
			else
			{
				ASSERTS(B);
				b = &reg_s[B];
			}
			if (a & CMP_CK)
			{
				ASSERTKS(C);
				c = &konsts[C];
			}
			else
			{
				ASSERTS(C);
				c = &reg_s[C];
			}
			// CMP_APPROX on strings means ignoring case: "Door" and "door" then compare as equal.
			// Order is by bytes, not by language.
			const int res = (a & CMP_APPROX) ? strcasecmp(b->GetText(), c->GetText())
			                                 : strcmp(b->GetText(), c->GetText());
			const int method = a & CMP_METHOD_MASK;
			bool test;
			// Equal, less and less-or-equal are all there is. The opposite tests use the same
			// methods with CMP_CHECK clear, so "greater" is a less-or-equal whose jump is taken
			// when it fails.
			if (method == CMP_EQ)
			{
				test = res == 0;
			}
			else if (method == CMP_LT)
			{
				test = res < 0;
			}
			else
			{
				VMCHECK(method == CMP_LE);
				test = res <= 0;
			}
			CMPJMP(test);
		}

		// ---- integer arithmetic (32-bit wrapping) ----
#define INTOP_RR(NAME, EXPR)                                                                                 \
	OP(NAME)                                                                                                 \
	{                                                                                                        \
		ASSERTD(a);                                                                                          \
		ASSERTD(B);                                                                                          \
		ASSERTD(C);                                                                                          \
		const int32_t x = reg_d[B], y = reg_d[C];                                                            \
		reg_d[a] = (EXPR);                                                                                   \
		NEXTOP();                                                                                            \
	}
// Takes the right operand from the constant pool. As in the other forms, both operands are copied
// to x and y before the result is written, so the destination can be the same register as an
// operand.
#define INTOP_RK(NAME, EXPR)                                                                                 \
	OP(NAME)                                                                                                 \
	{                                                                                                        \
		ASSERTD(a);                                                                                          \
		ASSERTD(B);                                                                                          \
		ASSERTKD(C);                                                                                         \
		const int32_t x = reg_d[B], y = konstd[C];                                                           \
		reg_d[a] = (EXPR);                                                                                   \
		NEXTOP();                                                                                            \
	}
// The constant is on the left here. Only operations whose operands cannot be exchanged need this
// form; for a sum, a compiler can swap the sides and use RK.
#define INTOP_KR(NAME, EXPR)                                                                                 \
	OP(NAME)                                                                                                 \
	{                                                                                                        \
		ASSERTD(a);                                                                                          \
		ASSERTKD(B);                                                                                         \
		ASSERTD(C);                                                                                          \
		const int32_t x = konstd[B], y = reg_d[C];                                                           \
		reg_d[a] = (EXPR);                                                                                   \
		NEXTOP();                                                                                            \
	}
// C itself is the right operand. The shifts are the only users, which explains the limit of 31 in
// the check.
#define INTOP_RI(NAME, EXPR)                                                                                 \
	OP(NAME)                                                                                                 \
	{                                                                                                        \
		ASSERTD(a);                                                                                          \
		ASSERTD(B);                                                                                          \
		VMCHECK(C <= 31);                                                                                    \
		const int32_t x = reg_d[B], y = C;                                                                   \
		reg_d[a] = (EXPR);                                                                                   \
		NEXTOP();                                                                                            \
	}
// Signed overflow is undefined in C++ while unsigned arithmetic wraps, so sums, differences and
// products are made unsigned and converted back: 2147483647 + 1 gives -2147483648. Scripts get the
// same wrapped result in either engine.
#define U(v) uint32_t(v)
#define S(v) int32_t(v)

		// C++ leaves shifts by 32 or more undefined, so only the low five bits of the count are
		// used: a shift by 33 acts like one by 1. SRL fills with zeros and SRA with the sign, so
		// -8 shifted right by 1 is 2147483644 with SRL and -4 with SRA.
		INTOP_RR(SLL_RR, S(U(x) << (y & 31)))
		INTOP_RI(SLL_RI, S(U(x) << (y & 31)))
		INTOP_KR(SLL_KR, S(U(x) << (y & 31)))
		INTOP_RR(SRL_RR, S(U(x) >> (y & 31)))
		INTOP_RI(SRL_RI, S(U(x) >> (y & 31)))
		INTOP_KR(SRL_KR, S(U(x) >> (y & 31)))
		INTOP_RR(SRA_RR, x >> (y & 31))
		INTOP_RI(SRA_RI, x >> (y & 31))
		INTOP_KR(SRA_KR, x >> (y & 31))

		INTOP_RR(ADD_RR, S(U(x) + U(y)))
		INTOP_RK(ADD_RK, S(U(x) + U(y)))
		OP(ADDI)
		ASSERTD(a);
		ASSERTD(B);
		// C is read as a signed byte, so the immediate runs from -128 to 127, and subtracting a
		// small number uses this instruction too.
		reg_d[a] = S(U(reg_d[B]) + U(int32_t(Cs)));
		NEXTOP();
		// Division and remainder go through helpers in all their forms, in signed and unsigned
		// versions. MINU and MAXU compare as unsigned but store the operand unchanged: of -1 and
		// 1, MAXU picks -1, which reads as 4294967295.
		INTOP_RR(SUB_RR, S(U(x) - U(y)))
		INTOP_RK(SUB_RK, S(U(x) - U(y)))
		INTOP_KR(SUB_KR, S(U(x) - U(y)))
		INTOP_RR(MUL_RR, S(U(x) * U(y)))
		INTOP_RK(MUL_RK, S(U(x) * U(y)))

		INTOP_RR(DIV_RR, VMIntDiv(x, y))
		INTOP_RK(DIV_RK, VMIntDiv(x, y))
		INTOP_KR(DIV_KR, VMIntDiv(x, y))
		INTOP_RR(DIVU_RR, VMUIntDiv(x, y))
		INTOP_RK(DIVU_RK, VMUIntDiv(x, y))
		INTOP_KR(DIVU_KR, VMUIntDiv(x, y))
		INTOP_RR(MOD_RR, VMIntMod(x, y))
		INTOP_RK(MOD_RK, VMIntMod(x, y))
		INTOP_KR(MOD_KR, VMIntMod(x, y))
		INTOP_RR(MODU_RR, VMUIntMod(x, y))
		INTOP_RK(MODU_RK, VMUIntMod(x, y))
		INTOP_KR(MODU_KR, VMUIntMod(x, y))

		INTOP_RR(AND_RR, x & y)
		INTOP_RK(AND_RK, x & y)
		INTOP_RR(OR_RR, x | y)
		INTOP_RK(OR_RK, x | y)
		INTOP_RR(XOR_RR, x ^ y)
		INTOP_RK(XOR_RK, x ^ y)
		INTOP_RR(MIN_RR, x < y ? x : y)
		INTOP_RK(MIN_RK, x < y ? x : y)
		INTOP_RR(MAX_RR, x > y ? x : y)
		INTOP_RK(MAX_RK, x > y ? x : y)
		INTOP_RR(MINU_RR, U(x) < U(y) ? x : y)
		INTOP_RK(MINU_RK, U(x) < U(y) ? x : y)
		INTOP_RR(MAXU_RR, U(x) > U(y) ? x : y)
		INTOP_RK(MAXU_RK, U(x) > U(y) ? x : y)

		OP(ABS)
		{
			ASSERTD(a);
			ASSERTD(B);
			const int32_t x = reg_d[B];
			// INT32_MIN has no positive counterpart in 32 bits. The unsigned subtraction gives it
			// back unchanged, where a plain negation would be undefined.
			reg_d[a] = x < 0 ? S(0u - U(x)) : x;
			NEXTOP();
		}
		OP(NEG)
		ASSERTD(a);
		ASSERTD(B);
		reg_d[a] = S(0u - U(reg_d[B]));
		NEXTOP();
		OP(NOT)
		ASSERTD(a);
		ASSERTD(B);
		reg_d[a] = ~reg_d[B];
		NEXTOP();

#undef INTOP_RR
#undef INTOP_RK
#undef INTOP_KR
#undef INTOP_RI

		// ---- integer compares ----
#define ICMP_RR(NAME, EXPR)                                                                                  \
	OP(NAME)                                                                                                 \
	{                                                                                                        \
		ASSERTD(B);                                                                                          \
		ASSERTD(C);                                                                                          \
		const int32_t x = reg_d[B], y = reg_d[C];                                                            \
		CMPJMP(EXPR);                                                                                        \
	}
// Compares do not check `a` against a bank, since it holds flags instead of a register. Each form
// ends in CMPJMP, which consumes the JMP that follows.
#define ICMP_RK(NAME, EXPR)                                                                                  \
	OP(NAME)                                                                                                 \
	{                                                                                                        \
		ASSERTD(B);                                                                                          \
		ASSERTKD(C);                                                                                         \
		const int32_t x = reg_d[B], y = konstd[C];                                                           \
		CMPJMP(EXPR);                                                                                        \
	}
#define ICMP_KR(NAME, EXPR)                                                                                  \
	OP(NAME)                                                                                                 \
	{                                                                                                        \
		ASSERTKD(B);                                                                                         \
		ASSERTD(C);                                                                                          \
		const int32_t x = konstd[B], y = reg_d[C];                                                           \
		CMPJMP(EXPR);                                                                                        \
	}

		// Not-equal, greater and greater-or-equal have no opcodes; they use the opposite test with
		// CMP_CHECK clear. The U forms read the same bits as unsigned: -1 < 1 holds for LT but not
		// for LTU, where -1 counts as 4294967295.
		ICMP_RR(EQ_R, x == y)
		ICMP_RK(EQ_K, x == y)
		ICMP_RR(LT_RR, x < y)
		ICMP_RK(LT_RK, x < y)
		ICMP_KR(LT_KR, x < y)
		ICMP_RR(LE_RR, x <= y)
		ICMP_RK(LE_RK, x <= y)
		ICMP_KR(LE_KR, x <= y)
		ICMP_RR(LTU_RR, U(x) < U(y))
		ICMP_RK(LTU_RK, U(x) < U(y))
		ICMP_KR(LTU_KR, U(x) < U(y))
		ICMP_RR(LEU_RR, U(x) <= U(y))
		ICMP_RK(LEU_RK, U(x) <= U(y))
		ICMP_KR(LEU_KR, U(x) <= U(y))

#undef ICMP_RR
#undef ICMP_RK
#undef ICMP_KR
#undef U
#undef S

		// ---- float arithmetic ----
#define FLTOP_RR(NAME, ...)                                                                                  \
	OP(NAME)                                                                                                 \
	{                                                                                                        \
		ASSERTF(a);                                                                                          \
		ASSERTF(B);                                                                                          \
		ASSERTF(C);                                                                                          \
		const double x = reg_f[B], y = reg_f[C];                                                             \
		__VA_ARGS__;                                                                                         \
		NEXTOP();                                                                                            \
	}
#define FLTOP_RK(NAME, ...)                                                                                  \
	OP(NAME)                                                                                                 \
	{                                                                                                        \
		ASSERTF(a);                                                                                          \
		ASSERTF(B);                                                                                          \
		ASSERTKF(C);                                                                                         \
		const double x = reg_f[B], y = konstf[C];                                                            \
		__VA_ARGS__;                                                                                         \
		NEXTOP();                                                                                            \
	}
#define FLTOP_KR(NAME, ...)                                                                                  \
	OP(NAME)                                                                                                 \
	{                                                                                                        \
		ASSERTF(a);                                                                                          \
		ASSERTKF(B);                                                                                         \
		ASSERTF(C);                                                                                          \
		const double x = konstf[B], y = reg_f[C];                                                            \
		__VA_ARGS__;                                                                                         \
		NEXTOP();                                                                                            \
	}

		FLTOP_RR(ADDF_RR, reg_f[a] = VMAddInOrder(x, y))
		FLTOP_RK(ADDF_RK, reg_f[a] = VMAddInOrder(x, y))
		FLTOP_RR(SUBF_RR, reg_f[a] = x - y)
		FLTOP_RK(SUBF_RK, reg_f[a] = x - y)
		FLTOP_KR(SUBF_KR, reg_f[a] = x - y)
		FLTOP_RR(MULF_RR, reg_f[a] = VMMulInOrder(x, y))
		FLTOP_RK(MULF_RK, reg_f[a] = VMMulInOrder(x, y))
		FLTOP_RR(DIVF_RR, if (y == 0.0) VMThrowDivZero(); reg_f[a] = x / y)
		FLTOP_RK(DIVF_RK, if (y == 0.0) VMThrowDivZero(); reg_f[a] = x / y)
		FLTOP_KR(DIVF_KR, if (y == 0.0) VMThrowDivZero(); reg_f[a] = x / y)
		FLTOP_RR(MODF_RR, if (y == 0.0) VMThrowDivZero(); reg_f[a] = VMFloatMod(x, y))
		FLTOP_RK(MODF_RK, if (y == 0.0) VMThrowDivZero(); reg_f[a] = VMFloatMod(x, y))
		FLTOP_KR(MODF_KR, if (y == 0.0) VMThrowDivZero(); reg_f[a] = VMFloatMod(x, y))
		FLTOP_RR(POWF_RR, reg_f[a] = det_pow(x, y))
		FLTOP_RK(POWF_RK, reg_f[a] = det_pow(x, y))
		FLTOP_KR(POWF_KR, reg_f[a] = det_pow(x, y))
		FLTOP_RR(MINF_RR, reg_f[a] = x < y ? x : y)
		FLTOP_RK(MINF_RK, reg_f[a] = x < y ? x : y)
		FLTOP_RR(MAXF_RR, reg_f[a] = y < x ? x : y)
		FLTOP_RK(MAXF_RK, reg_f[a] = y < x ? x : y)
		FLTOP_RR(ATAN2, reg_f[a] = det_atan2(x, y) * 57.29577951308232)

#undef FLTOP_RR
#undef FLTOP_RK
#undef FLTOP_KR

		OP(FLOP)
		{
			// Absolute value and negation are done in place, and every other function number goes
			// through DoFLOP. The operand is copied first, so a and B can be the same register.
			ASSERTF(a);
			ASSERTF(B);
			const double v = reg_f[B];
			if (C == FLOP_ABS)
			{
				reg_f[a] = std::fabs(v);
			}
			else if (C == FLOP_NEG)
			{
				reg_f[a] = -v;
			}
			else
			{
				reg_f[a] = DoFLOP(C, v);
			}
			NEXTOP();
		}

		// ---- float compares ----
#define FCMP_RR(NAME, EXACT, APPROX)                                                                         \
	OP(NAME)                                                                                                 \
	{                                                                                                        \
		ASSERTF(B);                                                                                          \
		ASSERTF(C);                                                                                          \
		const double x = reg_f[B], y = reg_f[C];                                                             \
		CMPJMP((a & CMP_APPROX) ? (APPROX) : (EXACT));                                                       \
	}
// CMP_APPROX in A chooses between the two tests at run time, so one opcode serves both the exact
// and the approximate comparison.
#define FCMP_RK(NAME, EXACT, APPROX)                                                                         \
	OP(NAME)                                                                                                 \
	{                                                                                                        \
		ASSERTF(B);                                                                                          \
		ASSERTKF(C);                                                                                         \
		const double x = reg_f[B], y = konstf[C];                                                            \
		CMPJMP((a & CMP_APPROX) ? (APPROX) : (EXACT));                                                       \
	}
#define FCMP_KR(NAME, EXACT, APPROX)                                                                         \
	OP(NAME)                                                                                                 \
	{                                                                                                        \
		ASSERTKF(B);                                                                                         \
		ASSERTF(C);                                                                                          \
		const double x = konstf[B], y = reg_f[C];                                                            \
		CMPJMP((a & CMP_APPROX) ? (APPROX) : (EXACT));                                                       \
	}

		// Approximate equality accepts a difference smaller than VM_EPSILON, and approximate
		// "less" requires x to lie below y by more than that. With NaN on either side all the
		// tests are false, so a branch with CMP_CHECK clear is taken.
		FCMP_RR(EQF_R, x == y, std::fabs(y - x) < VM_EPSILON)
		FCMP_RK(EQF_K, x == y, std::fabs(y - x) < VM_EPSILON)
		FCMP_RR(LTF_RR, x < y, x - y < -VM_EPSILON)
		FCMP_RK(LTF_RK, x < y, x - y < -VM_EPSILON)
		FCMP_KR(LTF_KR, x < y, x - y < -VM_EPSILON)
		// The approximate "<=" uses the negative epsilon as well; mods depend on it.
		FCMP_RR(LEF_RR, x <= y, x - y <= -VM_EPSILON)
		FCMP_RK(LEF_RK, x <= y, x - y <= -VM_EPSILON)
		FCMP_KR(LEF_KR, x <= y, x - y <= -VM_EPSILON)

#undef FCMP_RR
#undef FCMP_RK
#undef FCMP_KR

		// ---- vectors (n consecutive float registers) ----
#define VECOP_UNARY(NAME, N, EXPR)                                                                           \
	OP(NAME)                                                                                                 \
	{                                                                                                        \
		ASSERTF(a + N - 1);                                                                                  \
		ASSERTF(B + N - 1);                                                                                  \
		double t[N];                                                                                         \
		for (int i = 0; i < N; i++)                                                                          \
		{                                                                                                    \
			const double x = reg_f[B + i];                                                                   \
			t[i] = (EXPR);                                                                                   \
		}                                                                                                    \
		for (int i = 0; i < N; i++)                                                                          \
		{                                                                                                    \
			reg_f[a + i] = t[i];                                                                             \
		}                                                                                                    \
		NEXTOP();                                                                                            \
	}
#define VECOP_BINARY(NAME, N, EXPR)                                                                          \
	OP(NAME)                                                                                                 \
	{                                                                                                        \
		ASSERTF(a + N - 1);                                                                                  \
		ASSERTF(B + N - 1);                                                                                  \
		ASSERTF(C + N - 1);                                                                                  \
		double t[N];                                                                                         \
		for (int i = 0; i < N; i++)                                                                          \
		{                                                                                                    \
			const double x = reg_f[B + i], y = reg_f[C + i];                                                 \
			t[i] = (EXPR);                                                                                   \
		}                                                                                                    \
		for (int i = 0; i < N; i++)                                                                          \
		{                                                                                                    \
			reg_f[a + i] = t[i];                                                                             \
		}                                                                                                    \
		NEXTOP();                                                                                            \
	}
#define VECOP_DOT(NAME, N)                                                                                   \
	OP(NAME)                                                                                                 \
	{                                                                                                        \
		ASSERTF(a);                                                                                          \
		ASSERTF(B + N - 1);                                                                                  \
		ASSERTF(C + N - 1);                                                                                  \
		double sum = VMMulInOrder(reg_f[B], reg_f[C]);                                                       \
		for (int i = 1; i < N; i++)                                                                          \
		{                                                                                                    \
			sum = VMAddInOrder(sum, VMMulInOrder(reg_f[B + i], reg_f[C + i]));                               \
		}                                                                                                    \
		reg_f[a] = sum;                                                                                      \
		NEXTOP();                                                                                            \
	}
#define VECOP_SCALAR(NAME, N, ASSERTSCALAR, SCALAR, EXPR)                                                    \
	OP(NAME)                                                                                                 \
	{                                                                                                        \
		ASSERTF(a + N - 1);                                                                                  \
		ASSERTF(B + N - 1);                                                                                  \
		ASSERTSCALAR(C);                                                                                     \
		const double y = SCALAR[C];                                                                          \
		for (int i = 0; i < N; i++)                                                                          \
		{                                                                                                    \
			const double x = reg_f[B + i];                                                                   \
			reg_f[a + i] = (EXPR);                                                                           \
		}                                                                                                    \
		NEXTOP();                                                                                            \
	}
#define VECOP_LEN(NAME, N)                                                                                   \
	OP(NAME)                                                                                                 \
	{                                                                                                        \
		ASSERTF(a);                                                                                          \
		ASSERTF(B + N - 1);                                                                                  \
		double sum = reg_f[B] * reg_f[B];                                                                    \
		for (int i = 1; i < N; i++)                                                                          \
		{                                                                                                    \
			sum = VMAddInOrder(sum, reg_f[B + i] * reg_f[B + i]);                                            \
		}                                                                                                    \
		reg_f[a] = det_sqrt(sum);                                                                            \
		NEXTOP();                                                                                            \
	}
#define VECOP_EQ(NAME, N, ASSERTSECOND, SECOND)                                                              \
	OP(NAME)                                                                                                 \
	{                                                                                                        \
		ASSERTF(B + N - 1);                                                                                  \
		ASSERTSECOND(C + N - 1);                                                                             \
		bool test = true;                                                                                    \
		if (a & CMP_APPROX)                                                                                  \
		{                                                                                                    \
			for (int i = 0; i < N; i++)                                                                      \
			{                                                                                                \
				test = test && std::fabs(SECOND[C + i] - reg_f[B + i]) < VM_EPSILON;                         \
			}                                                                                                \
		}                                                                                                    \
		else                                                                                                 \
		{                                                                                                    \
			for (int i = 0; i < N; i++)                                                                      \
			{                                                                                                \
				test = test && reg_f[B + i] == SECOND[C + i];                                                \
			}                                                                                                \
		}                                                                                                    \
		CMPJMP(test);                                                                                        \
	}

		VECOP_UNARY(NEGV2, 2, -x)
		VECOP_BINARY(ADDV2_RR, 2, VMAddInOrder(x, y))
		VECOP_BINARY(SUBV2_RR, 2, x - y)
		VECOP_DOT(DOTV2_RR, 2)
		VECOP_SCALAR(MULVF2_RR, 2, ASSERTF, reg_f, VMMulInOrder(x, y))
		VECOP_SCALAR(MULVF2_RK, 2, ASSERTKF, konstf, VMMulInOrder(x, y))
		VECOP_SCALAR(DIVVF2_RR, 2, ASSERTF, reg_f, x / y)
		VECOP_SCALAR(DIVVF2_RK, 2, ASSERTKF, konstf, x / y)
		VECOP_LEN(LENV2, 2)
		VECOP_EQ(EQV2_R, 2, ASSERTF, reg_f)
		VECOP_EQ(EQV2_K, 2, ASSERTKF, konstf)

		VECOP_UNARY(NEGV3, 3, -x)
		VECOP_BINARY(ADDV3_RR, 3, VMAddInOrder(x, y))
		VECOP_BINARY(SUBV3_RR, 3, x - y)
		VECOP_DOT(DOTV3_RR, 3)
		OP(CROSSV_RR)
		{
			// All six components are read before the first is written, so the destination may
			// overlap an operand. Each result component combines the two others: (1,0,0) with
			// (0,1,0) gives 1 * 1 - 0 * 0 = 1 in the third place, hence (0,0,1). Swapping the
			// operands changes the sign.
			ASSERTF(a + 2);
			ASSERTF(B + 2);
			ASSERTF(C + 2);
			const double bx = reg_f[B], by = reg_f[B + 1], bz = reg_f[B + 2];
			const double cx = reg_f[C], cy = reg_f[C + 1], cz = reg_f[C + 2];
			reg_f[a] = VMMulInOrder(by, cz) - VMMulInOrder(bz, cy);
			reg_f[a + 1] = VMMulInOrder(bz, cx) - VMMulInOrder(bx, cz);
			reg_f[a + 2] = VMMulInOrder(bx, cy) - VMMulInOrder(by, cx);
			NEXTOP();
		}
		// The scalar is read once before the loop, so it can sit in one of the registers being
		// overwritten. Division by a zero scalar does not abort here, unlike DIVF: the components
		// become infinite or NaN by the rules of floating point.
		VECOP_SCALAR(MULVF3_RR, 3, ASSERTF, reg_f, VMMulInOrder(x, y))
		VECOP_SCALAR(MULVF3_RK, 3, ASSERTKF, konstf, VMMulInOrder(x, y))
		VECOP_SCALAR(DIVVF3_RR, 3, ASSERTF, reg_f, x / y)
		VECOP_SCALAR(DIVVF3_RK, 3, ASSERTKF, konstf, x / y)
		VECOP_LEN(LENV3, 3)
		VECOP_EQ(EQV3_R, 3, ASSERTF, reg_f)
		VECOP_EQ(EQV3_K, 3, ASSERTKF, konstf)

		VECOP_UNARY(NEGV4, 4, -x)
		VECOP_BINARY(ADDV4_RR, 4, VMAddInOrder(x, y))
		VECOP_BINARY(SUBV4_RR, 4, x - y)
		VECOP_DOT(DOTV4_RR, 4)
		VECOP_SCALAR(MULVF4_RR, 4, ASSERTF, reg_f, VMMulInOrder(x, y))
		VECOP_SCALAR(MULVF4_RK, 4, ASSERTKF, konstf, VMMulInOrder(x, y))
		VECOP_SCALAR(DIVVF4_RR, 4, ASSERTF, reg_f, x / y)
		VECOP_SCALAR(DIVVF4_RK, 4, ASSERTKF, konstf, x / y)
		VECOP_LEN(LENV4, 4)
		VECOP_EQ(EQV4_R, 4, ASSERTF, reg_f)
		VECOP_EQ(EQV4_K, 4, ASSERTKF, konstf)

#undef VECOP_UNARY
#undef VECOP_BINARY
#undef VECOP_DOT
#undef VECOP_SCALAR
#undef VECOP_LEN
#undef VECOP_EQ

		OP(MULQQ_RR)
		{
			ASSERTF(a + 3);
			ASSERTF(B + 3);
			ASSERTF(C + 3);
			// The product is built in a local array and then copied, because each component
			// depends on all four of both operands and the destination may be one of them.
			double q[4];
			VMQuatMul(q, &reg_f[B], &reg_f[C]);
			reg_f[a] = q[0];
			reg_f[a + 1] = q[1];
			reg_f[a + 2] = q[2];
			reg_f[a + 3] = q[3];
			NEXTOP();
		}
		OP(MULQV3_RR)
		{
			// The operands differ in size: B names four registers with the quaternion, C three
			// with the vector. The rotated vector also goes through a local array, as it may
			// replace the one it is made from.
			ASSERTF(a + 2);
			ASSERTF(B + 3);
			ASSERTF(C + 2);
			double v[3];
			VMQuatRotateVector(v, &reg_f[B], &reg_f[C]);
			reg_f[a] = v[0];
			reg_f[a + 1] = v[1];
			reg_f[a + 2] = v[2];
			NEXTOP();
		}

		// ---- pointers ----
		OP(ADDA_RR)
		ASSERTA(a);
		ASSERTA(B);
		ASSERTD(C);
		// Null stays null whatever the offset is. A later load or store then still finds null and
		// aborts, where null plus 16 would pass its test and touch address 16. The offset is
		// signed and counts bytes.
		reg_a[a] = reg_a[B] != nullptr ? static_cast<char *>(reg_a[B]) + reg_d[C] : nullptr;
		NEXTOP();
		OP(ADDA_RK)
		ASSERTA(a);
		ASSERTA(B);
		ASSERTKD(C);
		reg_a[a] = reg_a[B] != nullptr ? static_cast<char *>(reg_a[B]) + konstd[C] : nullptr;
		NEXTOP();
		OP(SUBA)
		ASSERTD(a);
		ASSERTA(B);
		ASSERTA(C);
		// The distance in bytes, cut to 32 bits; it is meaningful for two addresses within the
		// same object or array.
		reg_d[a] = int32_t(static_cast<char *>(reg_a[B]) - static_cast<char *>(reg_a[C]));
		NEXTOP();
		OP(EQA_R)
		ASSERTA(B);
		ASSERTA(C);
		// Compares the addresses alone, so two null pointers are equal and distinct objects with
		// the same contents are not.
		CMPJMP(reg_a[B] == reg_a[C]);
		OP(EQA_K)
		ASSERTA(B);
		ASSERTKA(C);
		CMPJMP(reg_a[B] == konsta[C]);
		OP(NULLCHECK)
		ASSERTA(a);
		// Aborts with the write reason and changes no register, so it can stand in front of code
		// that relies on the pointer.
		if (reg_a[a] == nullptr)
		{
			VMThrowWrite();
		}
		NEXTOP();
	}
	catch (CVMAbortException &err)
	{
		// The calls being abandoned do not reach their VMLeaveScriptCall, so the depth goes back
		// to what it was when this loop started.
		VMCallDepth = callDepthAtEntry;
		// One line per script frame the abort passes, innermost first; the inline callees' frames
		// are popped here, the bottom one by the engine entry.
		err.PrintMessageOnce();
		for (;;)
		{
			// On the first round pc is the instruction that failed; on later ones it is the CALL
			// of the frame further out. If A called B and B called C inline, an abort in C adds
			// the lines of C, B and A in that order.
			VMAbortTrace.AppendFormat("Called from %s at %s, line %d\n", sfunc->PrintableName,
			                          sfunc->SourceFile.GetText(), sfunc->PCToLine(pc));
			if (top == calls)
			{
				break;
			}
			// PopFrame returns the parent, which is the frame of the inline caller. Stepping `top`
			// back then yields the record that holds that caller's CALL. The other way round, pc
			// and sfunc would belong to different functions and the line would be wrong.
			f = stack->PopFrame();
			top--;
			sfunc = f->Func;
			pc = top->pc;
		}
		// Rethrows the same exception object, its message already emptied, so that loops and
		// natives further out add their lines without printing it again.
		throw;
	}
	catch (...)
	{
		VMCallDepth = callDepthAtEntry;
		// Exceptions other than script aborts leave no trace lines, but the frames of the inline
		// calls must still go, as VMEXEC_ENTER pops only the bottom one.
		while (top != calls)
		{
			stack->PopFrame();
			top--;
		}
		throw;
	}
	// Handlers end in a jump or an exception, so control does not arrive here; a normal return
	// leaves through func_return.
	return 0;
#undef konstd
#undef konstf
#undef konsts
#undef konsta
#undef reg_param
#undef REGS
}

#undef VMCHECK
#undef ASSERTD
#undef ASSERTF
#undef ASSERTS
#undef ASSERTA
#undef ASSERTKD
#undef ASSERTKF
#undef ASSERTKS
#undef ASSERTKA
#undef B
#undef C
#undef Cs
#undef BC
#undef BCs
#undef ABCs
#undef DISPATCH
#undef NEXTOP
#undef OP
#undef CMPJMP

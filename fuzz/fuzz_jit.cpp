// libFuzzer harness for the script JIT: the input bytes become a valid function (integer and float
// arithmetic, compares with forward jumps, a loop bounded by a counter, calls of a fixed script
// function and of two natives that compiled code calls directly, every operand in range), which
// runs once in the checked interpreter and once compiled.
// Both must give the same registers, the same result count and the same abort text; a difference,
// or a crash, is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/jit/jit.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/scriptruntime/vm/vmexec/vmexec.h"
#include "framework/scriptruntime/vm/vmops.h"
#include "framework/utility/printf.h"

namespace
{
	constexpr int NumD = 8, NumF = 8, Konsts = 4, Results = NumD + NumF;

	struct Reader
	{
		const uint8_t *Data;
		size_t Size, At = 0;
		int Next(int range) { return At < Size ? Data[At++] % range : 0; }
		bool More() const { return At < Size; }
	};

	// The two functions an input makes (interpreted and compiled) and their code and constants.
	// They are made once and filled anew for every input: function objects and code blocks live
	// in the class-data arena, which is never freed, so new ones per input grew the harness past
	// its memory limit within the hour.
	struct FHarnessFunction
	{
		VMScriptFunction *Function = nullptr;
		std::vector<VMOP> Code;
		std::vector<VMLineEntry> Lines;
		int KonstD[Konsts] = {};
		double KonstF[Konsts] = {};
		void *KonstA[3] = {};
	};

	// A script function over the instructions, as the code generator builds one.
	VMScriptFunction *Make(FHarnessFunction &slot, const std::vector<VMOP> &code, const int *konstd,
	                       const double *konstf, void *callee, VMFunction *divide, VMFunction *scale)
	{
		if (slot.Function == nullptr) slot.Function = new VMScriptFunction(FName("Fuzz.Func"));
		VMScriptFunction *f = slot.Function;
		slot.Code = code;
		slot.Lines.resize(code.size());
		for (size_t i = 0; i < code.size(); i++)
		{
			slot.Lines[i].InstructionIndex = uint16_t(i);
			slot.Lines[i].LineNumber = uint16_t(i + 1);
		}
		for (int i = 0; i < Konsts; i++)
		{
			slot.KonstD[i] = konstd[i];
			slot.KonstF[i] = konstf[i];
		}
		slot.KonstA[0] = callee;
		slot.KonstA[1] = divide;
		slot.KonstA[2] = scale;
		f->Code = slot.Code.data();
		f->CodeSize = int(code.size());
		f->LineTable = slot.Lines.data();
		f->LineCount = uint32_t(code.size());
		f->IntConstants = slot.KonstD;
		f->FloatConstants = slot.KonstF;
		f->StringConstants = nullptr;
		f->AddressConstants = slot.KonstA;
		f->NumKonstD = Konsts;
		f->NumKonstF = Konsts;
		f->NumKonstS = 0;
		f->NumKonstA = 3;
		f->NumRegD = NumD;
		f->NumRegF = NumF;
		f->MaxParam = 4;
		f->FrameSize = uint32_t(VMFrame::FrameSize(NumD, NumF, 0, 0, 4, 0));
		f->PrintableName = "Fuzz.Func";
		f->SourceFile = "fuzz.ks";
		return f;
	}

	FHarnessFunction InterpretedSlot, CompiledSlot;
	// Compiled code is released every so many inputs (nothing but this input's function runs
	// compiled, and it is compiled again before it runs), so code memory and the function records
	// stay bounded too.
	constexpr int ReleaseInterval = 1024;
	int InputsSinceRelease = 0;

	// The callee: d0 * 3 + 1, and a division that aborts on 0.
	VMScriptFunction *Callee()
	{
		static VMScriptFunction *callee = nullptr;
		if (callee != nullptr) return callee;
		static uint8_t types[1] = {REGT_INT};
		const VMOP code[] = {VMEncode(OP_LI, 1, 3, 0), VMEncode(OP_MUL_RR, 2, 0, 1),
		                     VMEncode(OP_ADDI, 2, 2, 1), VMEncode(OP_DIV_RR, 3, 1, 0),
		                     VMEncode(OP_RET, 0x80, REGT_INT, 2)};
		callee = new VMScriptFunction(FName("Fuzz.Callee"));
		callee->AllocCode(5, 0, 0, 0, 0, 5);
		for (int i = 0; i < 5; i++)
		{
			callee->Code[i] = code[i];
			callee->LineTable[i].InstructionIndex = uint16_t(i);
			callee->LineTable[i].LineNumber = uint16_t(100 + i);
		}
		callee->NumRegD = 4;
		callee->FrameSize = uint32_t(VMFrame::FrameSize(4, 0, 0, 0, 0, 0));
		callee->NumArgRegs = 1;
		callee->RegTypes = types;
		callee->PrintableName = "Fuzz.Callee";
		callee->SourceFile = "fuzz.ks";
		callee->EntryPoint = VMExec_Checked::Exec;
		return callee;
	}

	// Two natives that compiled code calls by their direct forms: ints in and a second result by
	// pointer, with an abort; a double and an int in, a double back.
	int FuzzDirectDivide(int a, int b, TNativeResult<int> rest)
	{
		if (b == 0) ThrowAbortException(X_OTHER, "divide %d by 0", a);
		*rest = int(int64_t(a) % b);
		return int(uint32_t(int64_t(a) / b));
	}
	// Neither its parameters nor its result are their slots' machine forms: compiled code calls
	// the thunk that converts them, which must answer as the wrapper.
	float FuzzDirectScale(float x, int16_t n)
	{
		return x * float(n);
	}

	std::string Printed;
	int Capture(int, const char *text)
	{
		Printed += text;
		return int(strlen(text));
	}

	std::string Describe(VMScriptFunction *f)
	{
		Printed.clear();
		int d[NumD] = {};
		double fl[NumF] = {};
		VMReturn ret[Results];
		for (int i = 0; i < NumD; i++)
			ret[i] = VMReturn(&d[i]);
		for (int i = 0; i < NumF; i++)
			ret[NumD + i] = VMReturn(&fl[i]);
		std::string out;
		try
		{
			const int n = f->EntryPoint(f, nullptr, 0, ret, Results);
			out = "n=" + std::to_string(n);
		}
		catch (CVMAbortException &err)
		{
			err.PrintMessageOnce();
			out = "abort " + Printed + "|" + VMAbortTrace.GetText();
			VMPopAllFrames();
		}
		for (int v : d)
			out += " " + std::to_string(v);
		for (double v : fl)
		{
			uint64_t bits;
			memcpy(&bits, &v, 8);
			out += " " + std::to_string(bits);
		}
		return out;
	}
} // namespace

DEFINE_NATIVE_STATIC(FFuzzJit, Divide, FuzzDirectDivide);
DEFINE_NATIVE_STATIC(FFuzzJit, Scale, FuzzDirectScale);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	// The natives' records and functions, which the JIT reads their direct signatures from.
	[[maybe_unused]] static const bool natives = []
	{
		if (RUNTIME_CLASS(DObject) == nullptr) PClassInfo::StaticInit();
		if (BuiltinSInt32 == nullptr) InitBasicTypes();
		InitNativeTables();
		return true;
	}();
	Reader in{data, size};
	int konstd[Konsts];
	double konstf[Konsts];
	for (int i = 0; i < Konsts; i++)
	{
		// A small number, or its byte repeated in all four (a bit pattern, negative from 0x80 up).
		const int8_t byte = int8_t(in.Next(256));
		const bool small = in.Next(2) != 0;
		konstd[i] = small ? int(byte) : int(uint32_t(uint8_t(byte)) * 0x01010101u);
		konstf[i] = double(int8_t(in.Next(256))) / double(1 + in.Next(8));
	}
	std::vector<VMOP> code;
	// d7 counts the loop down; it is never an operand's destination elsewhere.
	code.push_back(VMEncodeBC(OP_LI, 7, 1 + in.Next(4)));
	const size_t loopStart = code.size();
	static const int intOps[] = {OP_ADD_RR,  OP_SUB_RR,  OP_MUL_RR, OP_DIV_RR, OP_DIVU_RR, OP_MOD_RR,
	                             OP_MODU_RR, OP_AND_RR,  OP_OR_RR,  OP_XOR_RR, OP_MIN_RR,  OP_MAX_RR,
	                             OP_MINU_RR, OP_MAXU_RR, OP_SLL_RR, OP_SRL_RR, OP_SRA_RR,  OP_ADD_RK,
	                             OP_SUB_RK,  OP_MUL_RK,  OP_DIV_RK, OP_MOD_RK, OP_SUB_KR,  OP_DIV_KR};
	static const int floatOps[] = {OP_ADDF_RR, OP_SUBF_RR, OP_MULF_RR, OP_DIVF_RR, OP_MODF_RR, OP_POWF_RR,
	                               OP_MINF_RR, OP_MAXF_RR, OP_ATAN2,   OP_ADDF_RK, OP_MULF_RK, OP_SUBF_KR};
	static const int compares[] = {OP_EQ_R,   OP_LT_RR, OP_LE_RR,  OP_LTU_RR,
	                               OP_LEU_RR, OP_EQF_R, OP_LTF_RR, OP_LEF_RR};
	while (in.More() && code.size() < 200)
	{
		const int kind = in.Next(8);
		const int a = in.Next(NumD - 1), b = in.Next(NumD - 1), c = in.Next(NumD - 1);
		const int fa = in.Next(NumF), fb = in.Next(NumF), fc = in.Next(NumF);
		switch (kind)
		{
		case 0:
		case 1:
		{
			const int op = intOps[in.Next(int(sizeof(intOps) / sizeof(intOps[0])))];
			const bool kb = op == OP_SUB_KR || op == OP_DIV_KR;
			const bool kc =
			    op == OP_ADD_RK || op == OP_SUB_RK || op == OP_MUL_RK || op == OP_DIV_RK || op == OP_MOD_RK;
			code.push_back(VMEncode(op, a, kb ? b % Konsts : b, kc ? c % Konsts : c));
			break;
		}
		case 2:
		{
			const int op = floatOps[in.Next(int(sizeof(floatOps) / sizeof(floatOps[0])))];
			const bool kb = op == OP_SUBF_KR, kc = op == OP_ADDF_RK || op == OP_MULF_RK;
			code.push_back(VMEncode(op, fa, kb ? fb % Konsts : fb, kc ? fc % Konsts : fc));
			break;
		}
		case 3:
			code.push_back(VMEncodeBC(OP_LI, a, int(int16_t(in.Next(256) << in.Next(9)))));
			break;
		case 4:
			code.push_back(VMEncode(OP_CAST, fa, b, CAST_I2F));
			code.push_back(VMEncode(OP_CAST, a, fb, in.Next(2) != 0 ? CAST_F2I : CAST_F2U));
			break;
		case 5:
		{
			// A compare and its jump, forward by up to three instructions past the pair.
			const int op = compares[in.Next(int(sizeof(compares) / sizeof(compares[0])))];
			const bool isfloat = op >= OP_EQF_R;
			code.push_back(VMEncode(op, in.Next(2), isfloat ? fb : b, isfloat ? fc : c));
			code.push_back(VMEncodeABC(OP_JMP, in.Next(3)));
			// The jump's targets must exist: pad with NOPs.
			for (int i = 0; i < 3; i++)
				code.push_back(VMEncode(OP_NOP, 0, 0, 0));
			break;
		}
		case 6:
			switch (in.Next(3))
			{
			case 0:
				code.push_back(VMEncodeBC(OP_PARAM, REGT_INT, b));
				code.push_back(VMEncode(OP_CALL_K, 0, 1, 1));
				code.push_back(VMEncode(OP_RESULT, 0, REGT_INT, a));
				break;
			case 1:
			{
				// One or both results; with one, the call keeps the native's VM entry.
				const int results = 1 + in.Next(2);
				code.push_back(VMEncodeBC(OP_PARAM, REGT_INT, b));
				code.push_back(VMEncodeBC(OP_PARAM, REGT_INT, c));
				code.push_back(VMEncode(OP_CALL_K, 1, 2, results));
				code.push_back(VMEncode(OP_RESULT, 0, REGT_INT, a));
				if (results == 2) code.push_back(VMEncode(OP_RESULT, 0, REGT_INT, c));
				break;
			}
			default:
				code.push_back(VMEncodeBC(OP_PARAM, REGT_FLOAT, fb));
				code.push_back(VMEncodeBC(OP_PARAM, REGT_INT, b));
				code.push_back(VMEncode(OP_CALL_K, 2, 2, 1));
				code.push_back(VMEncode(OP_RESULT, 0, REGT_FLOAT, fa));
				break;
			}
			break;
		default:
			code.push_back(VMEncode(OP_FLOP, fa, fb, in.Next(NUM_FLOPS)));
			break;
		}
	}
	// The loop: d7 -= 1; while d7 > 0 go back.
	code.push_back(VMEncode(OP_ADDI, 7, 7, 0xff));
	code.push_back(VMEncode(OP_LE_RK, 1, 7, 0));
	code.push_back(VMEncodeABC(OP_JMP, 1));
	code.push_back(VMEncodeABC(OP_JMP, int(loopStart) - int(code.size()) - 1));
	for (int i = 0; i < NumD; i++)
		code.push_back(VMEncode(OP_RET, i, REGT_INT, i));
	for (int i = 0; i < NumF; i++)
		code.push_back(VMEncode(OP_RET, NumD + i + (i == NumF - 1 ? 0x80 : 0), REGT_FLOAT, i));
	konstd[0] = 0; // the loop's bound

	VMScriptFunction *callee = Callee();
	if (++InputsSinceRelease >= ReleaseInterval)
	{
		JIT_ReleaseAll();
		InputsSinceRelease = 0;
	}
	VMScriptFunction *interp =
	    Make(InterpretedSlot, code, konstd, konstf, callee, FFuzzJit_Divide_VMPtr, FFuzzJit_Scale_VMPtr);
	interp->EntryPoint = VMExec_Checked::Exec;
	VMScriptFunction *compiled =
	    Make(CompiledSlot, code, konstd, konstf, callee, FFuzzJit_Divide_VMPtr, FFuzzJit_Scale_VMPtr);
	compiled->EntryPoint = JIT_CompileFunction(compiled);
	if (compiled->EntryPoint == nullptr)
	{
		fprintf(stderr, "the JIT refused a valid function\n");
		abort();
	}
	SetPrintStringHook(Capture);
	const std::string a = Describe(interp), b = Describe(compiled);
	if (a != b)
	{
		fprintf(stderr, "interpreter: %s\njit:         %s\n", a.c_str(), b.c_str());
		abort();
	}
	return 0;
}

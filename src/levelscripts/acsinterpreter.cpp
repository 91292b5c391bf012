// The ACS interpreter: DLevelScript::Interpret settles a script's wait, then fetches and runs
// p-codes until the script waits, ends or faults. The code is outside input: every fetch is
// checked against the module's data, and code that reads outside it, returns without a call or
// names what is not there ends the script with a line saying so.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/utility/detmath.h"
#include "common/utility/engineerrors.h"
#include "common/utility/m_random.h"
#include "common/utility/name.h"
#include "common/utility/printf.h"
#include "common/utility/services/gamesessionservice.h"
#include "common/utility/services/statusbarservice.h"
#include "levelscripts/acsmodule.h"
#include "levelscripts/acspcodes.h"
#include "levelscripts/acsscript.h"
#include "levelscripts/acsstrings.h"
#include "gamedata/mapinfo/levelinfo.h"
#include "records/actor.h"
#include "records/compatflags.h"
#include "records/gameglobals.h"
#include "records/levellocals.h"
#include "records/tagdirectory.h"
#include "world/linespecials.h"

namespace
{
	// Runs one script from its saved position until it waits, ends or fails.
	// DLevelScript::Interpret creates a FACSCall, which holds the registers, value stack and
	// function frames of that one run. Run first checks whether the wait is over, then loops over
	// Opcode and Execute while the state stays ACSState_Running, and Exit stores the position or
	// removes the script. Handlers stop the loop by changing the script's state, not by returning
	// a value. Only the state, its data, the local variables and the position outlive the run; the
	// value stack and frames do not.
	FNamedRNG pr_acs("ACS");
	constexpr int GAME_Hexen = 4;
	constexpr int FrameSlots = 14;
	constexpr int MaxCalleeStack = 4032;
	// The longest text the print p-codes build; appending past it is dropped.
	constexpr size_t MaxTextLength = 1 << 20;

	// Stack and variable index errors leave through this error, which is not a FACSCodeFault. The
	// handler in Run therefore lets it pass, and the caller of Interpret must deal with it.
	[[noreturn]] void OutOfBounds()
	{
		ThrowRecoverableError("Out of bounds memory access in ACS VM");
	}

	[[noreturn]] void LocalOutOfBounds()
	{
		ThrowRecoverableError("Out of bounds access to local variables in ACS VM");
	}

	// Code that cannot be run as it stands: the script ends with this line.
	struct FACSCodeFault
	{
		FString Message;
	};

	// Storage kinds and operations of the variable p-codes.
	enum EVarKind : int8_t
	{
		VK_None = -1,
		VK_Local,
		VK_MapVar,
		VK_WorldVar,
		VK_GlobalVar,
		VK_MapArray,
		VK_WorldArray,
		VK_GlobalArray,
		VK_LocalArray,
	};
	// These values index the rows of VarCodeNumbers, so a new operation needs its row at the same
	// place.
	enum EVarOp : int8_t
	{
		VO_Load,
		VO_Store,
		VO_Add,
		VO_Sub,
		VO_Mul,
		VO_Div,
		VO_Mod,
		VO_Inc,
		VO_Dec,
		VO_And,
		VO_Xor,
		VO_Or,
		VO_Shl,
		VO_Shr,
	};

	struct FVarCode
	{
		EVarKind Kind = VK_None;
		EVarOp Op = VO_Load;
	};

	// The numbers of the variable p-codes, by operation (rows) and kind (columns).
	constexpr int VarCodeNumbers[14][8] = {
	    {28, 29, 30, 182, 207, 226, 235, 365},    {25, 26, 27, 181, 208, 227, 236, 364},
	    {31, 32, 33, 183, 209, 228, 237, 366},    {34, 35, 36, 184, 210, 229, 238, 367},
	    {37, 38, 39, 185, 211, 230, 239, 368},    {40, 41, 42, 186, 212, 231, 240, 369},
	    {43, 44, 45, 187, 213, 232, 241, 370},    {46, 47, 48, 188, 214, 233, 242, 371},
	    {49, 50, 51, 189, 215, 234, 243, 372},    {291, 292, 293, 294, 295, 296, 297, 373},
	    {298, 299, 300, 301, 302, 303, 304, 374}, {305, 306, 307, 308, 309, 310, 311, 375},
	    {312, 313, 314, 315, 316, 317, 318, 376}, {319, 320, 321, 322, 323, 324, 325, 377},
	};

	// Inverts VarCodeNumbers so that a p-code leads straight to its kind and operation: 207 is row
	// 4 of no search but one lookup. A p-code outside the table keeps VK_None.
	struct FVarCodeTable
	{
		FVarCode Codes[PCD_Count];
		FVarCodeTable()
		{
			for (int op = 0; op < 14; op++)
				for (int kind = 0; kind < 8; kind++)
					Codes[VarCodeNumbers[op][kind]] = {EVarKind(kind), EVarOp(op)};
		}
	};
	const FVarCodeTable VarCodes;

	// Works out the new value of a variable. Sums, differences and products are done unsigned so
	// that overflow wraps instead of being undefined. Callers must rule out a zero divisor first.
	int32_t ApplyOp(EVarOp op, int32_t var, int32_t v)
	{
		const uint32_t u = uint32_t(var), w = uint32_t(v);
		switch (op)
		{
		case VO_Store:
			return v;
		case VO_Add:
			return int32_t(u + w);
		case VO_Sub:
			return int32_t(u - w);
		case VO_Mul:
			return int32_t(u * w);
		case VO_Div:
			// The smallest int divided by -1 does not fit in 32 bits, so the result is fixed here,
			// and the remainder case below avoids the same division.
			return (var == INT32_MIN && v == -1) ? INT32_MIN : var / v;
		case VO_Mod:
			return (v == -1) ? 0 : var % v;
		case VO_Inc:
			return int32_t(u + 1);
		case VO_Dec:
			return int32_t(u - 1);
		case VO_And:
			return var & v;
		case VO_Xor:
			return var ^ v;
		case VO_Or:
			return var | v;
		case VO_Shl:
			// Shift counts are taken modulo 32, so a shift by 33 moves one bit.
			return int32_t(u << (w & 31));
		case VO_Shr:
			return var >> (w & 31);
		default:
			return var;
		}
	}

	bool SparseArrayFull(const ACSSparseArray &array, int32_t index)
	{
		// A full array still accepts an index it already holds; only new elements are refused.
		if (array.CountUsed() < ACSSparseArrayLimit || array.CheckKey(index) != nullptr) return false;
		static bool reported = false;
		if (!reported)
			Printf("An ACS world or global array reached its limit of %u elements.\n", ACSSparseArrayLimit);
		reported = true;
		return true;
	}

	// One angle of 65536 to the turn as a 32-bit binary angle through degrees, rounded.
	uint32_t ACSAngleToBinary(int32_t angle)
	{
		// One step is 360 / 65536 degrees, so 16384 becomes 90 degrees and then 1073741824. Going
		// through a 64-bit integer makes negative angles wrap around the turn.
		const double degrees = angle * 0.0054931640625;
		return uint32_t(int64_t(std::llround(degrees * (4294967296.0 / 360.0))));
	}

	// How many ACS_RunNow calls are active, one inside the other.
	int RunNowDepth = 0;
} // namespace

// The number of p-codes a script may run without stopping; each new call of Interpret starts
// counting again.
int ACS_RunawayLimit = 2000000;

namespace
{
	// The registers of one interpreter call.
	class FACSCall
	{
	public:
		explicit FACSCall(DLevelScript *s) : script(s) {}
		int32_t Run();

	private:
		// What Return needs to put the caller's registers back. localsStart is the stack height
		// below the arguments, and counterAtCall lets Return charge the function for the p-codes
		// it ran.
		struct Frame
		{
			ACSFunctionEntry *function;
			FACSModule *module;
			int32_t *locals;
			uint32_t localCount;
			const ACSLocalArrayList *localArrays;
			uint32_t returnPc;
			bool discard;
			uint32_t counterAtCall;
			int localsStart;
		};

		DLevelScript *script;
		FACSModule *module = nullptr;
		const uint8_t *data = nullptr;
		uint32_t size = 0;
		bool compact = false;
		// The byte offset of the next fetch in the current module, already moved past what has
		// been read.
		uint32_t pc = 0;
		// Points at the script's own variables at first, and into the value stack while a function
		// runs.
		int32_t *locals = nullptr;
		uint32_t localCount = 0;
		const ACSLocalArrayList *localArrays = nullptr;
		ACSFunctionEntry *function = nullptr;
		// Applied to the arguments of most line special p-codes. The default of -1 changes
		// nothing, while Run sets 255 for some plain modules, where 300 then becomes 44.
		int32_t argMask = -1;
		FString text;
		// Texts set aside while a nested one is being built, the innermost last.
		std::vector<FString> printStack;
		bool textReported = false;
		// Starts at 1 so that it already includes the p-code being run.
		uint32_t counter = 1;
		// The answer of the whole run; it stays 1 unless the script sets its own.
		int32_t result = 1;
		FACSValueStack stack;
		std::vector<Frame> frames;
		static const ACSLocalArrayList NoLocalArrays;

		// Keeps the module, its data, size and encoding in step. The checks on pc use the size set
		// here, so the module must be changed before jumping into it.
		void SetModule(FACSModule *m)
		{
			module = m;
			script->module = m;
			data = m->Data();
			size = m->DataSize;
			compact = m->Format == ACSFormat_ChunkedCompact;
		}
		[[noreturn]] void Fault(const char *what)
		{
			throw FACSCodeFault{FString::MakeFormatted("%s at %u in %s", what, pc,
			                                           ScriptDisplayName(script->scriptnum).GetText())};
		}
		void Need(uint32_t bytes)
		{
			// The sum is done in 64 bits so that a pc near the top of its range cannot wrap past
			// the check.
			if (uint64_t(pc) + bytes > size) Fault("ACS code runs past its module");
		}
		int32_t Word()
		{
			Need(4);
			const uint8_t *p = data + pc;
			pc += 4;
			// Assembled byte by byte in little-endian order, so it works on any host and at any
			// alignment.
			return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
			               uint32_t(p[3]) << 24);
		}
		uint8_t Byte()
		{
			Need(1);
			return data[pc++];
		}
		// Compact modules store small operands in one byte, others in four. Handlers must use the
		// reader that fits the operand, or the next p-code is fetched from the wrong place.
		int32_t Selector() { return compact ? int32_t(Byte()) : Word(); }
		int Opcode()
		{
			if (!compact) return Word();
			const uint8_t b0 = Byte();
			if (b0 < 240) return b0;
			// In compact modules a first byte from 240 up brings in a second one: 241 followed by
			// 5 gives 240 + 256 + 5 = 501.
			return 240 + (b0 - 240) * 256 + Byte();
		}
		// A target must lie inside the current module; one equal to its size is refused because no
		// p-code could be fetched there.
		void Jump(uint32_t target)
		{
			if (target >= size) Fault("ACS jump leaves its module");
			pc = target;
		}

		void Push(int32_t v)
		{
			if (stack.Count >= FACSValueStack::Slots) OutOfBounds();
			stack.Values[stack.Count++] = v;
		}
		int32_t Pop()
		{
			if (stack.Count <= 0) OutOfBounds();
			return stack.Values[--stack.Count];
		}
		// Gives the slot itself, so a handler can replace an operand in place. A depth of 1 is the
		// value below the top.
		int32_t &Top(int depth = 0)
		{
			if (stack.Count - 1 - depth < 0) OutOfBounds();
			return stack.Values[stack.Count - 1 - depth];
		}
		int32_t &Local(uint32_t n)
		{
			if (n >= localCount) LocalOutOfBounds();
			return locals[n];
		}
		int32_t *MapVar(int32_t sel)
		{
			if (uint32_t(sel) > 127) OutOfBounds();
			// The slot holds a pointer to the variable, so a store goes to whatever storage the
			// module has linked there.
			return module->MapVarSlots[sel];
		}

		bool RunVarCode(const FVarCode &code);
		void RunSpecial(int special, int count, const int32_t *args, bool pushResult);
		void Append(const char *s, size_t length);
		void Append(const char *s) { Append(s, strlen(s)); }
		// Ends the current text and takes up the one it interrupted, or an empty text if none was
		// set aside.
		void RestoreText()
		{
			if (!printStack.empty())
			{
				text = std::move(printStack.back());
				printStack.pop_back();
			}
			else
				text = FString();
		}
		void ShowText(bool bold);
		void CallFunction(FACSModule *from, int funcnum, bool discard);
		void Return(int32_t value);
		// Only marks the script for removal; Exit does the unlinking once the loop has stopped.
		void Terminate()
		{
			DebugPrintf(3, "%s finished\n", ScriptDisplayName(script->scriptnum).GetText());
			script->state = ACSState_PleaseRemove;
		}
		void Execute(int op);
		void Exit();
	};

	const ACSLocalArrayList FACSCall::NoLocalArrays;

	void FACSCall::Append(const char *s, size_t length)
	{
		if (text.Length() + length > MaxTextLength)
		{
			if (!textReported)
				Printf("An ACS text passed %zu characters: the rest is dropped.\n", MaxTextLength);
			textReported = true;
			// Keeps the part that still fits. The notice above appears once in each run, however
			// many pieces are dropped.
			length = text.Length() < MaxTextLength ? MaxTextLength - text.Length() : 0;
		}
		text.AppendRange(s, length);
	}

	void FACSCall::ShowText(bool bold)
	{
		AActor *target = script->Activator();
		// Ordinary text is shown only where the activator's view is the local one, while bold
		// text, or text without an activator, is shown in each case.
		if (!bold && target != nullptr && !target->CheckLocalView()) return;
		if (bold)
			StatusBarService->MidPrintFont(text.GetText(), nullptr, true);
		else
			StatusBarService->MidPrint(text.GetText());
	}

	bool FACSCall::RunVarCode(const FVarCode &code)
	{
		const EVarOp op = code.Op;
		const bool array = code.Kind >= VK_MapArray;
		const bool hasValue = op != VO_Load && op != VO_Inc && op != VO_Dec;
		// A zero divisor ends the script before the stack or the variable changes.
		if ((op == VO_Div || op == VO_Mod) && Top() == 0)
		{
			script->state = op == VO_Div ? ACSState_DivideByZero : ACSState_ModulusByZero;
			return false;
		}
		// The value was pushed last, so it comes off before the index: storing 7 at index 3 pushes
		// 3, then 7.
		const int32_t value = hasValue ? Pop() : 0;
		const int32_t index = array ? Pop() : 0;
		const int32_t sel = Selector();
		int32_t *var = nullptr;
		switch (code.Kind)
		{
		case VK_Local:
			var = &Local(uint32_t(sel));
			break;
		case VK_MapVar:
			var = MapVar(sel);
			break;
		case VK_WorldVar:
			if (uint32_t(sel) > 255) OutOfBounds();
			var = &ACS_WorldVars[sel];
			break;
		case VK_GlobalVar:
			if (uint32_t(sel) > 63) OutOfBounds();
			var = &ACS_GlobalVars[sel];
			break;
		case VK_MapArray:
		{
			// The selector names a map variable that holds the array's number. If the array is
			// missing or the index is outside it, var stays null, so a load gives 0 and a store is
			// dropped.
			ACSMapArray *a = module->GetArray(uint32_t(*MapVar(sel)));
			if (a != nullptr && uint32_t(index) < a->Count()) var = &a->Elements[index];
			break;
		}
		case VK_WorldArray:
		case VK_GlobalArray:
		{
			const bool world = code.Kind == VK_WorldArray;
			if (uint32_t(sel) > (world ? 255u : 63u)) OutOfBounds();
			ACSSparseArray &a = world ? ACS_WorldArrays[sel] : ACS_GlobalArrays[sel];
			if (!SparseArrayFull(a, index)) var = &a[index];
			break;
		}
		case VK_LocalArray:
		{
			if (uint32_t(sel) < localArrays->Arrays.size())
			{
				const ACSLocalArrayInfo &info = localArrays->Arrays[sel];
				// The index is checked against the array's own size, and Local then checks the
				// final slot against all the locals.
				if (uint32_t(index) < uint32_t(info.Size))
					var = &Local(uint32_t(info.Offset) + uint32_t(index));
			}
			break;
		}
		default:
			break;
		}
		if (op == VO_Load)
			Push(var != nullptr ? *var : 0);
		else if (var != nullptr)
			*var = ApplyOp(op, *var, value);
		return true;
	}

	void FACSCall::RunSpecial(int special, int count, const int32_t *args, bool pushResult)
	{
		// Arguments the p-code did not supply are passed as 0.
		int32_t a[5] = {};
		for (int i = 0; i < count; i++)
			a[i] = args[i];
		const int r = ExecuteSpecial(script->level, special, script->activationline, script->Activator(),
		                             script->backside, a[0], a[1], a[2], a[3], a[4]);
		if (pushResult) Push(r);
	}

	void FACSCall::CallFunction(FACSModule *from, int funcnum, bool discard)
	{
		FACSModule *target = nullptr;
		ACSFunctionEntry *callee = from != nullptr ? from->GetFunction(funcnum, target) : nullptr;
		if (callee == nullptr)
		{
			Printf("Function %d in %s out of range\n", funcnum,
			       ScriptDisplayName(script->scriptnum).GetText());
			script->state = ACSState_PleaseRemove;
			return;
		}
		// Tested before anything is pushed, so a deep recursion ends the script with a message
		// instead of an error thrown by Push.
		if (stack.Count + callee->LocalCount > MaxCalleeStack)
		{
			Printf("Out of stack space in %s\n", ScriptDisplayName(script->scriptnum).GetText());
			script->state = ACSState_PleaseRemove;
			return;
		}
		// The arguments already on the stack become the first locals. With 10 values, 2 arguments
		// and 3 further locals, the callee's locals are slots 8 to 12, and Return cuts the stack
		// back to 8.
		const int localsStart = stack.Count - callee->ArgCount;
		if (localsStart < 0) OutOfBounds();
		for (int i = 0; i < callee->LocalCount; i++)
			Push(0);
		frames.push_back(
		    {function, module, locals, localCount, localArrays, pc, discard, counter, localsStart});
		// These slots make each call take up stack space even without locals, so endless recursion
		// runs into the stack limit.
		for (int i = 0; i < FrameSlots; i++)
			Push(0);
		function = callee;
		SetModule(target);
		locals = stack.Values + localsStart;
		localCount = uint32_t(callee->ArgCount + callee->LocalCount);
		localArrays = &callee->LocalArrays;
		// Comes after SetModule because the address belongs to the callee's module and is checked
		// against its size.
		Jump(callee->Address);
	}

	void FACSCall::Return(int32_t value)
	{
		if (frames.empty()) Fault("ACS return without a call");
		const Frame frame = frames.back();
		frames.pop_back();
		if (function != nullptr)
		{
			// The function's index is its distance from the start of its module's table, so this
			// must happen before the caller's module is restored.
			const size_t index = size_t(function - module->Functions.data());
			if (index < module->FunctionCounters.size())
				module->FunctionCounters[index].Add(counter - frame.counterAtCall);
		}
		stack.Count = frame.localsStart;
		function = frame.function;
		SetModule(frame.module);
		locals = frame.locals;
		localCount = frame.localCount;
		localArrays = frame.localArrays;
		pc = frame.returnPc;
		// The result is pushed after the stack has been cut back, so it takes the place of the
		// arguments.
		if (!frame.discard) Push(value);
	}

	void FACSCall::Execute(int op)
	{
		switch (op)
		{
		case PCD_NoOp:
			break;
		case PCD_EndScript:
			Terminate();
			break;
		case PCD_PauseScript:
			script->state = ACSState_Suspended;
			break;
		case PCD_PushWord:
			Push(Word());
			break;
		// The locals and map variables most loops run on, ahead of the general variable path.
		case PCD_LoadLocal:
			Push(Local(uint32_t(Selector())));
			break;
		case PCD_StoreLocal:
		{
			const int32_t v = Pop();
			Local(uint32_t(Selector())) = v;
			break;
		}
		case PCD_AddToLocal:
		{
			const int32_t v = Pop();
			int32_t &var = Local(uint32_t(Selector()));
			var = int32_t(uint32_t(var) + uint32_t(v));
			break;
		}
		case PCD_IncrementLocal:
		{
			int32_t &var = Local(uint32_t(Selector()));
			var = int32_t(uint32_t(var) + 1);
			break;
		}
		case PCD_DecrementLocal:
		{
			int32_t &var = Local(uint32_t(Selector()));
			var = int32_t(uint32_t(var) - 1);
			break;
		}
		case PCD_LoadMapVar:
			Push(*MapVar(Selector()));
			break;
		case PCD_StoreMapVar:
		{
			const int32_t v = Pop();
			*MapVar(Selector()) = v;
			break;
		}
		case PCD_Special1:
		case PCD_Special1 + 1:
		case PCD_Special1 + 2:
		case PCD_Special1 + 3:
		case PCD_Special1 + 4:
		{
			const int count = op - PCD_Special1 + 1;
			const int special = Selector();
			int32_t args[5];
			// The last argument is on top of the stack, so the array is filled from the end.
			for (int i = count - 1; i >= 0; i--)
				args[i] = Pop() & argMask;
			RunSpecial(special, count, args, false);
			break;
		}
		case PCD_Special1Imm:
		case PCD_Special1Imm + 1:
		case PCD_Special1Imm + 2:
		case PCD_Special1Imm + 3:
		case PCD_Special1Imm + 4:
		{
			const int count = op - PCD_Special1Imm + 1;
			const int special = Selector();
			int32_t args[5];
			for (int i = 0; i < count; i++)
				args[i] = Word() & argMask;
			RunSpecial(special, count, args, false);
			break;
		}
		case PCD_Special1ImmByte:
		case PCD_Special1ImmByte + 1:
		case PCD_Special1ImmByte + 2:
		case PCD_Special1ImmByte + 3:
		case PCD_Special1ImmByte + 4:
		{
			const int count = op - PCD_Special1ImmByte + 1;
			const int special = Byte();
			int32_t args[5];
			// Single bytes already lie between 0 and 255, so no mask is applied.
			for (int i = 0; i < count; i++)
				args[i] = Byte();
			RunSpecial(special, count, args, false);
			break;
		}
		case PCD_Special5Result:
		case PCD_Special5Word:
		case PCD_Special5WordResult:
		{
			const int special = op == PCD_Special5Result ? Selector() : Word();
			int32_t args[5];
			for (int i = 4; i >= 0; i--)
				args[i] = Pop() & argMask;
			RunSpecial(special, 5, args, op != PCD_Special5Word);
			break;
		}
		case PCD_Add:
		case PCD_Subtract:
		case PCD_Multiply:
		case PCD_IsEqual:
		case PCD_IsNotEqual:
		case PCD_IsLess:
		case PCD_IsGreater:
		case PCD_IsLessOrEqual:
		case PCD_IsGreaterOrEqual:
		case PCD_LogicalAnd:
		case PCD_LogicalOr:
		case PCD_BitAnd:
		case PCD_BitOr:
		case PCD_BitXor:
		case PCD_ShiftLeft:
		case PCD_ShiftRight:
		case PCD_FixedMultiply:
		case PCD_FixedDivide:
		{
			const int32_t b = Pop();
			// The result overwrites the left operand in place, so two operands become one value.
			int32_t &a = Top();
			const uint32_t ua = uint32_t(a), ub = uint32_t(b);
			switch (op)
			{
			case PCD_Add:
				a = int32_t(ua + ub);
				break;
			case PCD_Subtract:
				a = int32_t(ua - ub);
				break;
			case PCD_Multiply:
				a = int32_t(ua * ub);
				break;
			case PCD_IsEqual:
				a = a == b;
				break;
			case PCD_IsNotEqual:
				a = a != b;
				break;
			case PCD_IsLess:
				a = a < b;
				break;
			case PCD_IsGreater:
				a = a > b;
				break;
			case PCD_IsLessOrEqual:
				a = a <= b;
				break;
			case PCD_IsGreaterOrEqual:
				a = a >= b;
				break;
			case PCD_LogicalAnd:
				a = a != 0 && b != 0;
				break;
			case PCD_LogicalOr:
				a = a != 0 || b != 0;
				break;
			case PCD_BitAnd:
				a = a & b;
				break;
			case PCD_BitOr:
				a = a | b;
				break;
			case PCD_BitXor:
				a = a ^ b;
				break;
			case PCD_ShiftLeft:
				a = int32_t(ua << (ub & 31));
				break;
			case PCD_ShiftRight:
				a = a >> (ub & 31);
				break;
			case PCD_FixedMultiply:
				// The product is formed in 64 bits: 1.5 times 2.0 is 98304 * 131072, shifted down
				// to 196608, which is 3.0.
				a = int32_t(uint64_t((int64_t(a) * b) >> 16));
				break;
			case PCD_FixedDivide:
			{
				const int64_t absA = std::llabs(int64_t(a)), absB = std::llabs(int64_t(b));
				// The test tells whether the quotient fits in 32 bits. If not, and for a zero
				// divisor as well, the result is the largest or smallest int according to the
				// signs, so fixed division does not end the script.
				if ((absA >> 15) < absB)
					a = int32_t((int64_t(a) * 65536) / b);
				else
					a = ((a ^ b) < 0) ? INT32_MIN : INT32_MAX;
				break;
			}
			default:
				break;
			}
			break;
		}
		case PCD_Divide:
		case PCD_Remainder:
		{
			const int32_t b = Top();
			if (b == 0)
			{
				// The state change stops the loop, and Exit then prints the message and removes
				// the script.
				script->state = op == PCD_Divide ? ACSState_DivideByZero : ACSState_ModulusByZero;
				break;
			}
			Pop();
			int32_t &a = Top();
			a = ApplyOp(op == PCD_Divide ? VO_Div : VO_Mod, a, b);
			break;
		}
		case PCD_LogicalNot:
			Top() = Top() == 0;
			break;
		case PCD_Negate:
			Top() = int32_t(0u - uint32_t(Top()));
			break;
		case PCD_BitNot:
			Top() = ~Top();
			break;
		case PCD_Jump:
			Jump(uint32_t(Word()));
			break;
		case PCD_JumpIfTrue:
		{
			// The target is read even if no jump follows, because pc must move past it.
			const uint32_t target = uint32_t(Word());
			if (Pop() != 0) Jump(target);
			break;
		}
		case PCD_JumpIfFalse:
		{
			const uint32_t target = uint32_t(Word());
			if (Pop() == 0) Jump(target);
			break;
		}
		case PCD_JumpIfCase:
		{
			const int32_t value = Word();
			const uint32_t target = uint32_t(Word());
			// The tested value is popped only on a match, so a chain of cases can compare the same
			// value one after another.
			if (Top() == value)
			{
				Pop();
				Jump(target);
			}
			break;
		}
		case PCD_JumpTableSorted:
		{
			// The table starts at the next multiple of four: a pc of 101 moves to 104.
			pc = (pc + 3) & ~3u;
			const int32_t n = Word();
			if (n < 0 || uint64_t(pc) + 8 * uint64_t(n) > size) Fault("ACS case table runs past its module");
			const uint32_t table = pc;
			const int32_t v = Top();
			int lo = 0, hi = n - 1;
			// Set past the table before the search, so a value without a case goes on behind it.
			// Three entries of 8 bytes from offset 104 lead to 128.
			pc = table + 8 * uint32_t(n);
			while (lo <= hi)
			{
				// A binary search, which needs the case values in ascending order.
				const int mid = lo + (hi - lo) / 2;
				uint32_t at = table + 8 * uint32_t(mid);
				const uint32_t save = pc;
				pc = at;
				const int32_t caseValue = Word();
				const uint32_t target = uint32_t(Word());
				pc = save;
				if (caseValue == v)
				{
					Pop();
					Jump(target);
					break;
				}
				if (caseValue < v)
					lo = mid + 1;
				else
					hi = mid - 1;
			}
			break;
		}
		case PCD_JumpToPoint:
		{
			// The value popped is an index into the module's jump table, not an address, so a
			// script cannot jump to an offset it computed itself.
			const int32_t i = Pop();
			if (uint32_t(i) >= module->JumpTargets.size()) Fault("ACS jump point out of range");
			Jump(uint32_t(module->JumpTargets[i]));
			break;
		}
		case PCD_PopValue:
			Pop();
			break;
		case PCD_Sleep:
		case PCD_SleepImm:
		case PCD_SleepImmByte:
		{
			const int32_t tics = op == PCD_Sleep ? Pop() : op == PCD_SleepImm ? Word() : Byte();
			const bool hexen =
			    module->Format == ACSFormat_Plain && GameSessionService->GameType() == GAME_Hexen;
			// Plain modules in a game of type GAME_Hexen wait one tic longer, so a delay of 0
			// becomes 1 there. Elsewhere a delay below 1 does not stop the script.
			script->statedata = hexen ? int32_t(uint32_t(tics) + 1) : tics;
			if (script->statedata >= 1) script->state = ACSState_Delayed;
			break;
		}
		case PCD_RandomRange:
		case PCD_RandomRangeImm:
		case PCD_RandomRangeImmByte:
		{
			int32_t a, b;
			if (op == PCD_RandomRange)
				b = Pop(), a = Pop();
			else if (op == PCD_RandomRangeImm)
				a = Word(), b = Word();
			else
				a = Byte(), b = Byte();
			const int32_t lo = std::min(a, b), hi = std::max(a, b);
			// The span is unsigned and wraps to 0 for the full int range. For 1 to 6 it is 6, and
			// a draw of 20 gives 1 + 20 % 6 = 3.
			const uint32_t span = uint32_t(hi) - uint32_t(lo) + 1, g = pr_acs.GenRand32();
			// A span of every value leaves nothing to reduce by: the draw itself is the answer.
			Push(span == 0 ? int32_t(g) : int32_t(uint32_t(lo) + g % span));
			break;
		}
		case PCD_WaitForTag:
		case PCD_WaitForTagImm:
			script->statedata = op == PCD_WaitForTag ? Pop() : Word();
			script->state = ACSState_TagWait;
			break;
		case PCD_WaitForPolyobj:
		case PCD_WaitForPolyobjImm:
			script->statedata = op == PCD_WaitForPolyobj ? Pop() : Word();
			script->state = ACSState_PolyWait;
			break;
		case PCD_WaitForScript:
		case PCD_WaitForScriptImm:
		case PCD_WaitForNamedScript:
		{
			DACSThinker *controller = script->Controller();
			bool scriptWaitNow = false;
			if (op == PCD_WaitForScript)
				script->statedata = Pop();
			else if (op == PCD_WaitForScriptImm)
			{
				script->statedata = Word();
				scriptWaitNow = (script->level->compatflags2 & COMPATF2_SCRIPTWAIT) != 0;
			}
			else
			{
				const char *name = script->module->Set->LookupString(uint32_t(Pop()));
				// Named scripts are known by the negative of their name's index, which keeps them
				// apart from numbered ones.
				script->statedata = -FName(name != nullptr ? name : "").GetIndex();
			}
			// If the awaited script is not running yet, the state ACSState_ScriptWaitPre first
			// waits for it to start; otherwise the wait for its end begins at once.
			if (scriptWaitNow ||
			    (controller != nullptr && controller->RunningScripts.CheckKey(script->statedata) != nullptr))
				script->state = ACSState_ScriptWait;
			else
				script->state = ACSState_ScriptWaitPre;
			script->MoveToRunListTail();
			break;
		}
		case PCD_RestartScript:
		{
			// Restarting moves only pc: the local variables keep their values.
			const ACSScriptEntry *entry = module->FindScript(script->scriptnum);
			if (entry == nullptr) Fault("ACS restart of a script its module does not hold");
			Jump(entry->Address);
			break;
		}
		case PCD_PushOneByte:
			Push(Byte());
			break;
		case PCD_PushByteList:
		{
			const int n = Byte();
			for (int i = 0; i < n; i++)
				Push(Byte());
			break;
		}
		case PCD_PushTwoBytes:
		case PCD_PushThreeBytes:
		case PCD_PushFourBytes:
		case PCD_PushFiveBytes:
			// The p-codes are numbered in a row, so the distance from the first one gives the
			// number of bytes, from 2 to 5.
			for (int i = 0; i < op - PCD_PushTwoBytes + 2; i++)
				Push(Byte());
			break;
		case PCD_Duplicate:
			Push(Top());
			break;
		case PCD_SwapTop:
			std::swap(Top(), Top(1));
			break;
		case PCD_SetResult:
			// Does not stop the script; the value is returned when this run ends or waits.
			result = Pop();
			break;
		case PCD_PlayMovieStub:
			Top() = -1;
			break;
		case PCD_FixedSine:
		case PCD_FixedCosine:
		{
			const uint32_t angle = ACSAngleToBinary(Top());
			const double v =
			    op == PCD_FixedSine ? FQuarterSineTable::Sin(angle) : FQuarterSineTable::Cos(angle);
			// Converts the result to fixed point, so the sine of a quarter turn gives 65536.
			Top() = int32_t(std::llround(v * 65536));
			break;
		}
		case PCD_VectorToAngle:
		{
			// y was pushed last, and the angle replaces x. A negative angle wraps through the
			// unsigned conversion: y of -1 with x of 0 gives about three quarters of a turn.
			const int32_t y = Pop();
			int32_t &x = Top();
			const double degrees = det_atan2(double(y), double(x)) * 57.29577951308232;
			const uint32_t angle = uint32_t(int64_t(std::llround(degrees * (4294967296.0 / 360.0))));
			x = int32_t(double(angle) * (360.0 / 4294967296.0) * (65536.0 / 360.0));
			break;
		}
		case PCD_CallModuleFunction:
		case PCD_CallModuleFunctionDiscard:
		{
			const int funcnum = Selector();
			CallFunction(module, funcnum, op == PCD_CallModuleFunctionDiscard);
			break;
		}
		case PCD_PushModuleFunctionRef:
			// Puts the module's number base into the upper bits, so the reference can be called
			// from another module.
			Push(Selector() | int32_t(module->StringNumberBase));
			break;
		case PCD_CallModuleFunctionRef:
		{
			const int32_t ref = Pop();
			// Bits 20 and up select the module and the low 16 bits the function: 0x200003 is
			// function 3 of module 2. CallFunction deals with a module that is not found.
			FACSModule *target = module->Set->GetModule(unsigned(ref >> 20));
			CallFunction(target, ref & 0xFFFF, false);
			break;
		}
		case PCD_ReturnNothing:
			Return(0);
			break;
		case PCD_ReturnWithValue:
			Return(Pop());
			break;
		case PCD_InvokeBuiltin:
		{
			int argc, index;
			if (compact)
			{
				argc = Byte();
				index = int16_t(uint16_t(Byte() | Byte() << 8));
			}
			else
			{
				argc = Word();
				index = Word();
			}
			(void)index;
			// The count comes from the code itself, so it is checked before the stack is cut by
			// it.
			if (argc < 0 || argc > stack.Count) OutOfBounds();
			// No built-in function runs yet: each one answers 0.
			stack.Count -= argc;
			Push(0);
			break;
		}
		case PCD_PushLineSide:
			Push(script->backside ? 1 : 0);
			break;
		case PCD_EraseActivationLineSpecial:
			if (script->activationline != nullptr)
			{
				script->activationline->special = 0;
				DebugPrintf(4, "Cleared line special on line %d\n", script->activationline->Index());
			}
			break;
		case PCD_CountPlayers:
			Push(int32_t(std::count(std::begin(playeringame), std::end(playeringame), true)));
			break;
		case PCD_PushLevelTime:
			Push(script->level->time);
			break;
		case PCD_PushIsNetGame:
			Push(netgame ? 1 : 0);
			break;
		case PCD_PushIsSinglePlayer:
			Push(multiplayer ? 0 : 1);
			break;
		case PCD_StoreLevelGravity:
		case PCD_StoreLevelGravityImm:
			script->level->gravity = (op == PCD_StoreLevelGravity ? Pop() : Word()) / 65536.0;
			break;
		case PCD_PushLevelInfo:
		{
			FLevelLocals *l = script->level;
			const int32_t values[] = {l->partime,         l->cluster,     l->levelnum,    l->total_secrets,
			                          l->found_secrets,   l->total_items, l->found_items, l->total_monsters,
			                          l->killed_monsters, l->sucktime};
			int32_t &key = Top();
			// A key outside 0 to 9 gives 0. The order of the table is the numbering scripts use,
			// so new entries belong at its end.
			key = uint32_t(key) < 10 ? values[key] : 0;
			break;
		}
		case PCD_BeginText:
			// Once something has been set aside, an empty text is saved too, so that each nested
			// ending restores the text that belongs to it.
			if (!text.IsEmpty() || !printStack.empty()) printStack.push_back(text);
			text = FString();
			break;
		case PCD_AppendString:
			if (const char *s = module->Set->LookupString(uint32_t(Pop()))) Append(s);
			break;
		case PCD_AppendNumber:
			Append(FString::MakeFormatted("%d", Pop()).GetText());
			break;
		case PCD_AppendChar:
		{
			const char c = char(Pop() & 255);
			// The length is given because a single character has no terminator.
			Append(&c, 1);
			break;
		}
		case PCD_AppendFixed:
			Append(FString::MakeFormatted("%g", Pop() / 65536.0).GetText());
			break;
		case PCD_AppendHex:
			Append(FString::MakeFormatted("%X", uint32_t(Pop())).GetText());
			break;
		case PCD_AppendBinary:
		{
			uint32_t v = uint32_t(Pop());
			char digits[33];
			int n = 0;
			do
			{
				// Digits are written from the end of the buffer, lowest bit first: 5 fills slots
				// 31 down to 29 with "101". The loop body runs at least once, so 0 gives "0".
				digits[32 - ++n] = char('0' + (v & 1));
				v >>= 1;
			} while (v != 0);
			Append(digits + 32 - n, size_t(n));
			break;
		}
		case PCD_ShowText:
		case PCD_ShowTextBold:
			ShowText(op == PCD_ShowTextBold);
			RestoreText();
			break;
		case PCD_LogText:
			Printf("%s\n", text.GetText());
			RestoreText();
			break;
		case PCD_EndTextAsString:
		{
			// The text is stored before RestoreText replaces it.
			const int32_t s = GlobalACSStrings.AddString(text);
			RestoreText();
			Push(s);
			break;
		}
		case PCD_PoolModuleString:
		{
			int32_t &i = Top();
			// Turns a string number that counts within this module into one in the global table. A
			// number without a string becomes the empty string.
			const char *s = module->LookupString(uint32_t(i));
			i = s != nullptr ? GlobalACSStrings.AddString(s) : GlobalACSStrings.AddString("");
			break;
		}
		case PCD_StringLength:
		{
			int32_t &s = Top();
			const char *t = module->Set->LookupString(uint32_t(s));
			if (t == nullptr)
			{
				static bool warned = false;
				if (!warned)
					PrintfEx(PRINT_HIGHLIGHT,
					         "Warning: ACS function strlen called with invalid string argument.\n");
				warned = true;
				s = 0;
			}
			else
				s = int32_t(strlen(t));
			break;
		}
		default:
		{
			// Numbers past the table come from the module as they stand (and a compact module's
			// two bytes reach 16,319): they are unknown p-codes too.
			if (unsigned(op) < unsigned(PCD_Count) && VarCodes.Codes[op].Kind != VK_None)
			{
				RunVarCode(VarCodes.Codes[op]);
				break;
			}
			Printf("Unknown P-Code %d in %s\n", op, ScriptDisplayName(script->scriptnum).GetText());
			// The length of an unknown p-code's operands cannot be known, so the script cannot
			// continue behind it.
			Terminate();
			break;
		}
		}
	}

	int32_t FACSCall::Run()
	{
		FLevelLocals *level = script->level;
		DACSThinker *controller = script->Controller();
		switch (script->state)
		{
		case ACSState_Delayed:
			// A delay of 1 ends at the next call, which then goes straight on to run code in the
			// same call.
			if (--script->statedata <= 0) script->state = ACSState_Running;
			break;
		case ACSState_TagWait:
		{
			FSectorTagIterator it(level->tags, script->statedata);
			for (int s; (s = it.Next()) >= 0;)
			{
				Sector &sector = level->sectors[s];
				// A destroyed mover may still be referenced by its sector; the pointer is cleared
				// so that it does not hold the script back.
				if (sector.floordata != nullptr && sector.floordata->IsDestroyed())
					sector.floordata = nullptr;
				if (sector.ceilingdata != nullptr && sector.ceilingdata->IsDestroyed())
					sector.ceilingdata = nullptr;
				// One tagged sector that is still moving keeps the script waiting, before any
				// register has been loaded.
				if (sector.floordata != nullptr || sector.ceilingdata != nullptr) return 1;
			}
			script->state = ACSState_Running;
			break;
		}
		case ACSState_PolyWait:
			if (!level->IsPolyobjBusy(script->statedata)) script->state = ACSState_Running;
			break;
		case ACSState_ScriptWaitPre:
			if (controller != nullptr && controller->RunningScripts.CheckKey(script->statedata) != nullptr)
				script->state = ACSState_ScriptWait;
			break;
		case ACSState_ScriptWait:
			if (controller != nullptr && controller->RunningScripts.CheckKey(script->statedata) != nullptr)
				return 1;
			script->state = ACSState_Running;
			if (controller != nullptr && controller->Scripts != script)
			{
				// Taken out before being put in again, so the script is linked into the list once.
				script->RemoveFromRunList();
				script->InsertAtRunListHead();
			}
			break;
		default:
			break;
		}

		// Calls change the current module, so the starting one is remembered for the fault
		// handler.
		FACSModule *entryModule = script->module;
		SetModule(entryModule);
		pc = script->pc;
		locals = script->localvars.data();
		localCount = uint32_t(script->localvars.size());
		localArrays = unsigned(script->inmodulescriptnum) < module->Scripts.size()
		                  ? &module->Scripts[script->inmodulescriptnum].LocalArrays
		                  : &NoLocalArrays;
		if ((level->flags2 & LEVEL2_HEXENHACK) && module->Format == ACSFormat_Plain) argMask = 255;

		if (script->state != ACSState_Running)
		{
			// A script marked for removal between two runs is unlinked here without running any
			// more code.
			if (script->state == ACSState_PleaseRemove) Exit();
			return result;
		}
		try
		{
			for (;;)
			{
				Execute(Opcode());
				if (script->state != ACSState_Running) break;
				// The counter is ahead by one, so with a limit of 2000000 the script is stopped
				// after that many p-codes. Waiting leaves the loop before this test.
				if (++counter == uint32_t(ACS_RunawayLimit) + 1)
				{
					Printf("Runaway %s terminated\n", ScriptDisplayName(script->scriptnum).GetText());
					script->state = ACSState_PleaseRemove;
					break;
				}
			}
		}
		catch (const FACSCodeFault &fault)
		{
			Printf("%s\n", fault.Message.GetText());
			// The fault may have come from a function in another module, while the profile entry
			// below belongs to the script's own.
			SetModule(entryModule);
			Terminate();
		}
		if (unsigned(script->inmodulescriptnum) < module->Scripts.size())
			module->Scripts[script->inmodulescriptnum].Profile.Add(counter);
		else if (script->inmodulescriptnum >= 0)
			ThrowRecoverableError("Bad script definition encountered. Script %d is reported running but not "
			                      "present.\nThe most likely "
			                      "cause for this message is using 'delay' inside a function which is not "
			                      "supported.\nPlease check the "
			                      "ACS compiler used for compiling the script!",
			                      script->inmodulescriptnum);
		Exit();
		return result;
	}

	void FACSCall::Exit()
	{
		if (script->state == ACSState_DivideByZero || script->state == ACSState_ModulusByZero)
		{
			Printf(script->state == ACSState_DivideByZero ? "Divide by zero in %s\n"
			                                              : "Modulus by zero in %s\n",
			       ScriptDisplayName(script->scriptnum).GetText());
			// A division error becomes an ordinary removal, handled by the next test.
			script->state = ACSState_PleaseRemove;
		}
		if (script->state == ACSState_PleaseRemove)
		{
			script->RemoveFromRunList();
			if (DACSThinker *controller = script->Controller())
			{
				DLevelScript **entry = controller->RunningScripts.CheckKey(script->scriptnum);
				// The entry may by now belong to another instance with the same number, so it is
				// removed only if it points at this script.
				if (entry != nullptr && *entry == script)
					controller->RunningScripts.Remove(script->scriptnum);
			}
			return;
		}
		// A script that stays stores its position, and the next Interpret call picks it up there.
		script->pc = pc;
	}
} // namespace

int32_t DLevelScript::Interpret()
{
	if (module == nullptr)
	{
		// Without a module there is no code to run, so the script is taken off the list at once.
		state = ACSState_PleaseRemove;
		RemoveFromRunList();
		return 1;
	}
	FACSCall call(this);
	return call.Run();
}

int ACS_RunNowDepth()
{
	return RunNowDepth;
}

// Runs a script straight away and returns its result. At 32 nested runs the next one is refused
// with 0 and its script is left as it was.
int32_t ACS_RunNow(DLevelScript *script)
{
	// Scripts started at once may start others at once; the C++ stack holds each.
	constexpr int MaxRunNowDepth = 32;
	if (RunNowDepth >= MaxRunNowDepth)
	{
		Printf("%s not run: scripts started at once nest too deeply\n",
		       ScriptDisplayName(script->scriptnum).GetText());
		return 0;
	}
	RunNowDepth++;
	try
	{
		const int32_t r = script->Interpret();
		RunNowDepth--;
		return r;
	}
	catch (...)
	{
		// Errors from the interpreter can pass through here. Without this step the depth would
		// stay raised, and later scripts would be refused too early.
		RunNowDepth--;
		throw;
	}
}

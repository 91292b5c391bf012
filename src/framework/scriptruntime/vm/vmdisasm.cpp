// The disassembler: a readable listing of one compiled script function (title, register
// counts, constant pools, every instruction decoded through the opcode information table of
// vmops.h), and the -dumpdisasm writer that the build queue feeds with each function it builds.
#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "framework/utility/printf.h"
#include "framework/utility/programargs.h"
#include "framework/scriptruntime/vm/vmbuilder.h"
#include "framework/scriptruntime/vm/vmops.h"

namespace
{
	// Operand kinds of the cast forms, by cast kind: A and B as the conversion's banks, C
	// (the cast kind itself) left out.
	constexpr int CastMode(int a, int b)
	{
		// Packs the destination bank, the source bank and an unused C into one mode word.
		// DumpOperand prints nothing for an unused operand, so a cast lists as two registers
		// although C selects the conversion.
		return a | (b << MODE_BSHIFT) | (MODE_UNUSED << MODE_CSHIFT);
	}
	constexpr int CastImmMode = 0x00d55;

	// Indexed directly by the instruction's C, so an entry's position is its cast kind and the
	// order may not change. Kind 4, for example, lists an int destination and a float source, as
	// in "d2,f5". DumpInstructions compares C with the number of entries before it looks here, and
	// that number has to follow the table.
	constexpr int CastDisplayModes[25] = {
	    CastMode(MODE_F, MODE_I), // 0
	    CastMode(MODE_S, MODE_I), // 1
	    CastMode(MODE_F, MODE_I), // 2
	    CastMode(MODE_S, MODE_I), // 3
	    CastMode(MODE_I, MODE_F), // 4
	    CastMode(MODE_I, MODE_F), // 5
	    CastMode(MODE_S, MODE_F), // 6
	    CastMode(MODE_S, MODE_P), // 7
	    CastMode(MODE_I, MODE_S), // 8
	    CastMode(MODE_F, MODE_S), // 9
	    CastMode(MODE_I, MODE_S), // 10
	    CastMode(MODE_S, MODE_I), // 11
	    CastMode(MODE_I, MODE_S), // 12
	    CastMode(MODE_I, MODE_S), // 13
	    CastMode(MODE_S, MODE_I), // 14
	    CastMode(MODE_S, MODE_I), // 15
	    CastMode(MODE_S, MODE_F), // 16
	    CastMode(MODE_S, MODE_F), // 17
	    CastImmMode,              // 18
	    CastImmMode,              // 19
	    CastImmMode,              // 20
	    CastMode(MODE_I, MODE_I), // 21
	    CastMode(MODE_I, MODE_F), // 22
	    CastMode(MODE_I, MODE_P), // 23
	    CastMode(MODE_I, MODE_S), // 24
	};

	// B and C kinds of the catch form by its A.
	constexpr int CatchDisplayModes[4] = {
	    (MODE_UNUSED << MODE_BSHIFT) | (MODE_UNUSED << MODE_CSHIFT),
	    (MODE_UNUSED << MODE_BSHIFT) | (MODE_P << MODE_CSHIFT),
	    (MODE_P << MODE_BSHIFT) | (MODE_P << MODE_CSHIFT),
	    (MODE_KP << MODE_BSHIFT) | (MODE_P << MODE_CSHIFT),
	};

	// Prints an operand that carries its own type, as PARAM, RESULT and RET do. The type is the
	// low byte; the register or constant number above it has 8 bits for MODE_PARAM and 16 for
	// MODE_PARAM24. A REGT_INT descriptor with number 7 gives "d7". The result is the count of
	// characters printed.
	int PrintParamDescriptor(FILE *out, uint32_t value, int kind, VMScriptFunction *func)
	{
		const unsigned num = kind == MODE_PARAM ? (value >> 8) & 0xff : (value >> 8) & 0xffff;
		const unsigned low = value & 0xff;
		if (low == REGT_NIL)
		{
			return DisasmPrintf(out, "nil");
		}
		// The address-of flag is removed before the switch, so an argument passed by address shows
		// its plain register. DumpInstructions marks the difference with the mnemonic "parama".
		const unsigned type = low & ~unsigned(REGT_ADDROF | REGT_NIL);
		switch (type)
		{
		case REGT_INT:
			return DisasmPrintf(out, "d%u", num);
		case REGT_FLOAT:
			return DisasmPrintf(out, "f%u", num);
		case REGT_STRING:
			return DisasmPrintf(out, "s%u", num);
		case REGT_POINTER:
			return DisasmPrintf(out, "a%u", num);
		// Constants go back through DumpOperand, which checks the index against the pool. Column 0
		// keeps it from printing a comma, since the caller has printed one if it was due.
		case REGT_INT | REGT_KONST:
			return DumpOperand(out, 0, num, MODE_KI, 0, func);
		case REGT_FLOAT | REGT_KONST:
			return DumpOperand(out, 0, num, MODE_KF, 0, func);
		case REGT_STRING | REGT_KONST:
			return DumpOperand(out, 0, num, MODE_KS, 0, func);
		case REGT_POINTER | REGT_KONST:
			return DumpOperand(out, 0, num, MODE_KP, 0, func);
		case REGT_FLOAT | REGT_MULTIREG2:
			return DisasmPrintf(out, "v%u.2", num);
		case REGT_FLOAT | REGT_MULTIREG3:
			return DisasmPrintf(out, "v%u.3", num);
		case REGT_FLOAT | REGT_MULTIREG4:
			return DisasmPrintf(out, "v%u.4", num);
		case REGT_FLOAT | REGT_KONST | REGT_MULTIREG:
			return DumpOperand(out, 0, num, MODE_KV, 0, func);
		// Type combinations without a short form are spelled out field by field, so a damaged
		// descriptor still produces a readable entry.
		default:
			return DisasmPrintf(out, "param[t=%u,%c,%c,n=%u]", type & REGT_TYPE,
			                    (type & REGT_KONST) ? 'k' : 'r', (type & REGT_MULTIREG) ? 'm' : 's', num);
		}
	}

	// Shown instead of a negated branch's mnemonic when the expected outcome bit is clear.
	void NegateBranchName(char *name)
	{
		// Only the second and third letters are rewritten, hence the test for shorter names. "beq"
		// becomes "bne", "blt" becomes "bge" and "ble" becomes "bgt"; anything after the third
		// letter stays.
		if (name[0] == 0 || name[1] == 0)
		{
			return;
		}
		if (name[1] == 'e')
		{
			name[1] = 'n';
			name[2] = 'e';
		}
		else if (name[2] == 't')
		{
			name[1] = 'g';
			name[2] = 'e';
		}
		else
		{
			name[1] = 'g';
			name[2] = 't';
		}
	}
} // namespace

// Prints to the file, or to the console when out is null. The returned character count is what
// DumpInstructions adds up to align its right-hand column, so both branches have to deliver it.
int DisasmPrintf(FILE *out, const char *fmt, ...)
{
	va_list args;
	va_start(args, fmt);
	int count;
	if (out == nullptr)
	{
		// The text is formatted first and passed on through "%s", because a string constant of the
		// script may hold percent signs that a second round of formatting would take for
		// conversions.
		FString text;
		text.VFormat(fmt, args);
		count = int(text.Length());
		Printf("%s", text.GetText());
	}
	else
	{
		count = vfprintf(out, fmt, args);
	}
	va_end(args);
	return count;
}

// Prints one operand according to its kind and returns the characters written, the separating
// comma included. `column` is what the operand list holds so far: above 0 a comma comes first.
// `shift` matters for MODE_IMMS only and is 32 minus the width of the field.
int DumpOperand(FILE *out, int column, uint32_t value, int kind, int shift, VMScriptFunction *func)
{
	// Leaving before the comma is printed keeps an unused operand from showing as an empty place
	// in the list.
	if (kind == MODE_UNUSED || kind == MODE_CMP)
	{
		return 0;
	}
	int col = 0;
	if (column > 0)
	{
		col = DisasmPrintf(out, ",");
	}
	// Constants are printed by value only when the index lies inside the pool; a damaged index
	// falls back to the index form instead of reading past the pool.
	switch (kind)
	{
	case MODE_I:
		return col + DisasmPrintf(out, "d%u", value);
	case MODE_F:
		return col + DisasmPrintf(out, "f%u", value);
	case MODE_S:
		return col + DisasmPrintf(out, "s%u", value);
	case MODE_P:
		return col + DisasmPrintf(out, "a%u", value);
	case MODE_V:
		return col + DisasmPrintf(out, "v%u", value);
	case MODE_KI:
		if (func != nullptr && value < func->NumKonstD)
		{
			return col + DisasmPrintf(out, "%d", func->IntConstants[value]);
		}
		return col + DisasmPrintf(out, "kd%u", value);
	case MODE_KF:
		if (func != nullptr && value < func->NumKonstF)
		{
			return col + DisasmPrintf(out, "%#g", func->FloatConstants[value]);
		}
		return col + DisasmPrintf(out, "kf%u", value);
	case MODE_KS:
		if (func != nullptr && value < func->NumKonstS)
		{
			return col + DisasmPrintf(out, "\"%.27s\"", func->StringConstants[value].GetText());
		}
		return col + DisasmPrintf(out, "ks%u", value);
	case MODE_KP:
		if (func != nullptr && value < func->NumKonstA)
		{
			return col + DisasmPrintf(out, "%p", func->AddressConstants[value]);
		}
		return col + DisasmPrintf(out, "ka%u", value);
	case MODE_KV:
		// A vector constant is three neighbouring floats. With a pool of 6, index 3 is the last
		// that prints by value and index 4 gives "kv4". The sum is made in 64 bits so that an
		// index near the 32-bit limit cannot wrap around and pass the test.
		if (func != nullptr && uint64_t(value) + 2 < func->NumKonstF)
		{
			return col + DisasmPrintf(out, "(%f,%f,%f)", func->FloatConstants[value],
			                          func->FloatConstants[value + 1], func->FloatConstants[value + 2]);
		}
		return col + DisasmPrintf(out, "kv%u", value);
	case MODE_IMMS:
		// Sign extension by shifting the field to the top and back: the byte 0xff with shift 24
		// gives -1, and the 16-bit 0xfffe with shift 16 gives -2.
		return col + DisasmPrintf(out, "%d", int32_t(value << shift) >> shift);
	case MODE_IMMZ:
		return col + DisasmPrintf(out, "%d", int(value));
	case MODE_PARAM:
	case MODE_PARAM24:
		return col + PrintParamDescriptor(out, value, kind, func);
	default:
		return col + DisasmPrintf(out, "$%u", value);
	}
}

// Writes a line per instruction: byte offset, raw bytes, mnemonic and decoded operands, then the
// plain field values after a semicolon. `func` may be null; constants then appear as pool indices.
void DumpInstructions(FILE *out, const VMOP *code, int count, VMScriptFunction *func)
{
	for (int i = 0; i < count; ++i)
	{
		const VMOP &ins = code[i];
		const int op = ins.op;
		int a = ins.a;
		const int b = ins.b;
		const int c = ins.c;
		const bool validop = op < NUM_OPS;
		int mode = validop ? VMOpcodeInfo[op].Mode : 0;

		char name[16];
		snprintf(name, sizeof(name), "%s", validop ? VMOpcodeInfo[op].Name : "???");

		bool iscompare = VMModeA(mode) == MODE_CMP;
		if (op == OP_CMPS)
		{
			iscompare = true;
			switch (a & CMP_METHOD_MASK)
			{
			case CMP_EQ:
				snprintf(name, sizeof(name), "beq");
				break;
			case CMP_LT:
				snprintf(name, sizeof(name), "blt");
				break;
			case CMP_LE:
				snprintf(name, sizeof(name), "ble");
				break;
			default:
				break;
			}
			mode = MODE_IMMZ | (((a & CMP_BK) ? MODE_KS : MODE_S) << MODE_BSHIFT) |
			       (((a & CMP_CK) ? MODE_KS : MODE_S) << MODE_CSHIFT);
		}
		else if (op == OP_PARAM && (a & REGT_ADDROF))
		{
			snprintf(name, sizeof(name), "parama");
		}
		// The jump is taken when the test's outcome equals the CMP_CHECK bit. With the bit clear
		// it is taken on a false test, so the opposite condition is the one to show.
		if (iscompare && !(a & CMP_CHECK))
		{
			NegateBranchName(name);
		}
		if (op == OP_CMPS)
		{
			// The method and constant flags have gone into the name and the mode by now, so the
			// listed A keeps just the two bits that are left to tell. Masking any earlier would
			// lose them; the raw value stays available in ins.a.
			a &= CMP_CHECK | CMP_APPROX;
		}

		DisasmPrintf(out, "%08x: %02x%02x%02x%02x %-8s", i * 4, op, ins.a, b, c, name);

		int col = 0;
		switch (op)
		{
		case OP_JMP:
			// Offsets count from the instruction after the jump, and an instruction takes 4 bytes.
			// A jump at index 5 with offset 3 goes to index 9, listed as 00000024.
			col = DisasmPrintf(out, "%08x", (i + 1 + ins.i24) * 4);
			break;

		case OP_PARAM:
			col = DumpOperand(out, col, ins.word >> 8, MODE_PARAM24, 0, func);
			break;

		case OP_PARAMI:
			col = DisasmPrintf(out, "%d", int(ins.i24));
			break;

		case OP_CALL_K:
		{
			void *callee =
			    (func != nullptr && unsigned(a) < func->NumKonstA) ? func->AddressConstants[a] : nullptr;
			col = DisasmPrintf(out, "[%p],%d", callee, b);
			col += DisasmPrintf(out, ",%d", c);
			break;
		}

		case OP_RESULT:
			col = DumpOperand(out, col, ins.i16u, MODE_PARAM, 0, func);
			break;

		case OP_RET:
			if (b == REGT_NIL)
			{
				break;
			}
			// A equal to RET_FINAL means result slot 0 and the end of the function, the usual
			// single return, and only the value is listed. Other forms show the slot number first
			// and add "[final]" when the bit is set.
			if (a == RET_FINAL)
			{
				col = DumpOperand(out, col, ins.i16u, MODE_PARAM, 0, func);
			}
			else
			{
				col = DumpOperand(out, col, a & ~RET_FINAL, VMModeA(mode), 24, func);
				col += DumpOperand(out, col, ins.i16u, MODE_PARAM, 0, func);
				if (a & RET_FINAL)
				{
					col += DisasmPrintf(out, " [final]");
				}
			}
			break;

		case OP_RETI:
			if (a == RET_FINAL)
			{
				col = DisasmPrintf(out, "%d", int(ins.i16));
			}
			else
			{
				col = DumpOperand(out, col, a & ~RET_FINAL, VMModeA(mode), 24, func);
				col += DumpOperand(out, col, ins.i16u, MODE_IMMS, 16, func);
				if (a & RET_FINAL)
				{
					col += DisasmPrintf(out, " [final]");
				}
			}
			break;

		case OP_FLOP:
			col = DisasmPrintf(out, "f%d,f%d,%d", a, b, c);
			if (c < NUM_FLOPS)
			{
				col += DisasmPrintf(out, " [%s]", VMFlopNames[c]);
			}
			break;

		default:
		{
			// The table entry of CAST cannot name the banks, since they depend on C. The mode is
			// replaced before A is printed and before the B and C kinds are read from it.
			if (VMModeBC(mode) == MODE_CAST)
			{
				mode = c < 25 ? CastDisplayModes[c] : CastImmMode;
			}
			col = DumpOperand(out, col, a, VMModeA(mode), 24, func);
			const int bckind = VMModeBC(mode);
			if (bckind == MODE_THROW)
			{
				// A selects what is thrown: an address register for 0, an address constant for 1,
				// and otherwise the signed 16-bit number in B and C together.
				if (a == 0)
				{
					col += DumpOperand(out, col, b, MODE_P, 24, func);
				}
				else if (a == 1)
				{
					col += DumpOperand(out, col, b, MODE_KP, 24, func);
				}
				else
				{
					col += DumpOperand(out, col, ins.i16u, MODE_IMMS, 16, func);
				}
			}
			else if (bckind == MODE_CATCH)
			{
				// The table covers A from 0 to 3; a larger value falls back to plain numbers
				// instead of indexing past the end.
				const int catchmode =
				    a > 3 ? (MODE_IMMZ << MODE_BSHIFT) | (MODE_IMMZ << MODE_CSHIFT) : CatchDisplayModes[a];
				col += DumpOperand(out, col, b, VMModeB(catchmode), 24, func);
				col += DumpOperand(out, col, c, VMModeC(catchmode), 24, func);
			}
			else if (VMModeB(mode) == MODE_JOINT && VMModeC(mode) == MODE_JOINT)
			{
				col += DumpOperand(out, col, ins.i16u, bckind, 16, func);
			}
			else
			{
				col += DumpOperand(out, col, b, VMModeB(mode), 24, func);
				col += DumpOperand(out, col, c, VMModeC(mode), 24, func);
			}
			break;
		}
		}

		// A compare and the jump that follows it are listed as one line.
		const bool jumpfollows = iscompare && i + 1 < count && code[i + 1].op == OP_JMP;
		if (iscompare && i + 1 < count)
		{
			if (jumpfollows)
			{
				// The jump stands at i + 1 and its offset counts from the instruction behind it,
				// hence i + 2.
				col += DisasmPrintf(out, " => %08x", (i + 2 + code[i + 1].i24) * 4);
			}
			else
			{
				col += DisasmPrintf(out, " => *!*!*!*\n");
			}
		}

		// Pads the operands so that the semicolon lands in column 30: after 12 characters the
		// width is 18, that is 17 spaces and the semicolon. Longer operand lists give width 0, and
		// the semicolon follows them directly.
		DisasmPrintf(out, "%*c", 30 - std::min(col, 30), ';');

		if (op == OP_JMP || op == OP_PARAMI)
		{
			DisasmPrintf(out, "%d\n", int(ins.i24));
		}
		else
		{
			DisasmPrintf(out, "%d,%d,%d", ins.a, b, c);
			if (jumpfollows)
			{
				DisasmPrintf(out, ",%d\n", int(code[i + 1].i24));
				// The jump has been shown on the compare's line, so the loop steps over it.
				++i;
			}
			else if (op == OP_CALL_K && func != nullptr && unsigned(ins.a) < func->NumKonstA &&
			         func->AddressConstants[ins.a] != nullptr)
			{
				const char *callee = static_cast<VMFunction *>(func->AddressConstants[ins.a])->PrintableName;
				DisasmPrintf(out, "  [%s]\n", callee != nullptr ? callee : "");
			}
			else
			{
				DisasmPrintf(out, "\n");
			}
		}
	}
}

namespace
{
	// Four columns, filled column by column; each entry is cut to 29 characters.
	template <class Format>
	void DumpConstantColumns(FILE *out, const char *heading, int count, int width, Format &&format)
	{
		DisasmPrintf(out, "%s", heading);
		// Rounds up to whole rows. Ten constants make 3 rows: the first shows indices 0, 3, 6 and
		// 9, the second 1, 4 and 7. Indices past the end are skipped, which leaves the last column
		// short.
		const int rows = (count + 3) / 4;
		char buffer[30];
		for (int row = 0; row < rows; ++row)
		{
			for (int column = 0; column < 4; ++column)
			{
				const int index = row + column * rows;
				if (index < count)
				{
					format(buffer, sizeof(buffer), index);
					DisasmPrintf(out, "%-*s", width, buffer);
				}
			}
			DisasmPrintf(out, "\n");
		}
	}
} // namespace

void DumpConstants(FILE *out, VMScriptFunction *func)
{
	if (func->IntConstants != nullptr && func->NumKonstD > 0)
	{
		DumpConstantColumns(out, "\nConstant integers:\n", func->NumKonstD, 20,
		                    [&](char *buf, size_t size, int i)
		                    { snprintf(buf, size, "%3d. %d", i, func->IntConstants[i]); });
	}
	if (func->FloatConstants != nullptr && func->NumKonstF > 0)
	{
		DumpConstantColumns(out, "\nConstant floats:\n", func->NumKonstF, 20,
		                    [&](char *buf, size_t size, int i)
		                    { snprintf(buf, size, "%3d. %.16f", i, func->FloatConstants[i]); });
	}
	if (func->AddressConstants != nullptr && func->NumKonstA > 0)
	{
		DumpConstantColumns(out, "\nConstant addresses:\n", func->NumKonstA, 22,
		                    [&](char *buf, size_t size, int i)
		                    { snprintf(buf, size, "%3d. %p", i, func->AddressConstants[i]); });
	}
	// Strings get a line each and are not shortened, unlike the operands in the listing, which
	// stop after 27 characters.
	if (func->StringConstants != nullptr && func->NumKonstS > 0)
	{
		DisasmPrintf(out, "\nConstant strings:\n");
		for (int i = 0; i < func->NumKonstS; ++i)
		{
			DisasmPrintf(out, "%3d. %s\n", i, func->StringConstants[i].GetText());
		}
	}
}

void DumpFunctionDisassembly(FILE *out, VMScriptFunction *func, const char *name, int namelen)
{
	// Length of the bar on either side of the title: a 20-character name gets 28 signs, and a very
	// long one still gets 3. An empty name needs all 38, which is why the string below must have
	// exactly that many to cut from.
	const int run = std::max(3, 38 - namelen / 2);
	static const char equals[] = "======================================";
	static_assert(sizeof(equals) - 1 == 38);
	DisasmPrintf(out, "\n%.*s %s %.*s", run, equals, name, run, equals);
	DisasmPrintf(
	    out,
	    "\nInteger regs: %-3d  Float regs: %-3d  Address regs: %-3d  String regs: %-3d\nStack size: %d\n",
	    func->NumRegD, func->NumRegF, func->NumRegA, func->NumRegS, func->MaxParam);
	DumpConstants(out, func);
	DisasmPrintf(out, "\nDisassembly @ %p:\n", static_cast<void *>(func->Code));
	DumpInstructions(out, func->Code, func->CodeSize, func);
}

// ---------------------------------------------------------------------------------------------
// -dumpdisasm
// ---------------------------------------------------------------------------------------------

VMDisassemblyDumper::VMDisassemblyDumper(bool append)
{
	// Without the option no file is opened, and Write and Flush then do nothing. The same holds
	// when the file cannot be created.
	if (ProgramArgs.FindOption("-dumpdisasm") == 0)
	{
		return;
	}
	dump = fopen("disasm.txt", append ? "a" : "w");
	if (const char *filter = ProgramArgs.OptionValue("-dumpdisasm"))
	{
		namefilter = filter;
		// Write lowers the function name as well, which makes the filter a case-insensitive
		// substring match.
		namefilter.ToLower();
	}
}

VMDisassemblyDumper::~VMDisassemblyDumper()
{
	if (dump != nullptr)
	{
		fprintf(dump,
		        "\n*************************************************************************\n%i code "
		        "bytes\n%i data bytes\n",
		        codesize * 4, datasize);
		fclose(dump);
	}
	dump = nullptr;
}

void VMDisassemblyDumper::Write(VMScriptFunction *sfunc, const FString &fname)
{
	if (dump == nullptr)
	{
		return;
	}
	if (namefilter.Length() > 0 && fname.MakeLower().IndexOf(namefilter) < 0)
	{
		return;
	}
	DumpFunctionDisassembly(dump, sfunc, fname.GetText(), int(fname.Length()));
	codesize += sfunc->CodeSize;
	// Counts 4 bytes per int constant and line entry and 8 per float, string and address constant,
	// on top of the frame's extra space. Three ints, two line entries, one float and 16 extra
	// bytes make 16 + 20 + 8 = 44. The characters of the strings are not included.
	datasize += sfunc->ExtraSpace + 4 * (sfunc->NumKonstD + sfunc->LineCount) +
	            8 * (sfunc->NumKonstF + sfunc->NumKonstS + sfunc->NumKonstA);
}

void VMDisassemblyDumper::Flush()
{
	if (dump != nullptr)
	{
		fflush(dump);
	}
}

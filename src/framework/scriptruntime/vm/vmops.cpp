// The opcode information table: one entry per opcode with its mnemonic and operand mode
// word, expanded from the opcode list in vmops.h, plus the FLOP sub-function names.
// The builder, the interpreters and the disassembler all read these same arrays.
#include "framework/scriptruntime/vm/vmops.h"

#include <cstring>

const VMOpInfo VMOpcodeInfo[NUM_OPS] = {
#define xx(op, name, mode) {name, mode},
    VM_OPCODE_LIST(xx)
#undef xx
};

const char *const VMOpcodeNames[NUM_OPS] = {
#define xx(op, name, mode) #op,
    VM_OPCODE_LIST(xx)
#undef xx
};

const char *const VMFlopNames[NUM_FLOPS] = {
    "abs",      "neg",      "exp",      "log",     "log10",   "sqrt",    "ceil",     "floor",
    "acos rad", "asin rad", "atan rad", "cos rad", "sin rad", "tan rad", "acos deg", "asin deg",
    "atan deg", "cos deg",  "sin deg",  "tan deg", "cosh",    "sinh",    "tanh",     "round",
};

// Spot checks of the fixed numbering, so an accidental edit of the list fails to compile.
static_assert(OP_LI == 1 && OP_LFP == 10 && OP_LBIT == 47 && OP_SBIT == 76, "numbering");
static_assert(OP_CAST == 84 && OP_JMP == 92 && OP_PARAM == 94 && OP_CALL == 96, "numbering");
static_assert(OP_RESULT == 100 && OP_RET == 101 && OP_CMPS == 109 && OP_ADD_RR == 119, "numbering");
static_assert(OP_EQ_R == 156 && OP_ADDF_RR == 170 && OP_FLOP == 191 && OP_NEGV2 == 200, "numbering");
static_assert(OP_NEGV3 == 211 && OP_NEGV4 == 223 && OP_MULQQ_RR == 234 && OP_NULLCHECK == 241, "numbering");

int VMFindOpcode(const char *name)
{
	if (name == nullptr)
	{
		return -1;
	}
	if (strncmp(name, "OP_", 3) == 0)
	{
		name += 3;
	}
	for (int i = 0; i < NUM_OPS; i++)
	{
		if (strcmp(VMOpcodeNames[i], name) == 0)
		{
			return i;
		}
	}
	for (int i = 0; i < NUM_OPS; i++)
	{
		if (strcmp(VMOpcodeInfo[i].Name, name) == 0)
		{
			return i;
		}
	}
	return -1;
}

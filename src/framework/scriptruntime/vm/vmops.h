// The script VM's instruction set: the 32-bit instruction word, the opcode numbering with
// each opcode's mnemonic and operand layout, and the shared constants (register-type byte,
// comparison flags, cast kinds, float sub-functions) that the builder, the call emitter,
// the interpreters in vmexec/, the disassembler and a future JIT all read from here.
#pragma once

#include <cstdint>

typedef uint8_t VM_UBYTE;
typedef int8_t VM_SBYTE;
typedef uint16_t VM_UHALF;
typedef int16_t VM_SHALF;
typedef uint32_t VM_UWORD;
typedef int32_t VM_SWORD;

// The most results one call may ask for; the interpreter keeps this many VMReturn records
// per call on its own stack.
constexpr int MAX_RETURNS = 8;

// One instruction word. Byte 0 is the opcode, then A, B, C. BC is b in the low byte and c
// in the high byte; ABC is the whole word shifted right arithmetically by 8.
union VMOP
{
	struct
	{
		VM_UBYTE op, a;
		union
		{
			struct
			{
				VM_UBYTE b, c;
			};
			VM_UHALF i16u;
			VM_SHALF i16;
		};
	};
	struct
	{
		VM_SWORD : 8;
		VM_SWORD i24 : 24;
	};
	VM_UWORD word;
};
static_assert(sizeof(VMOP) == 4, "an instruction is one 32-bit word");

// Instruction encoders. They build the word arithmetically, so they are usable in constant
// tables and independent of how the compiler lays out the union above.
constexpr VMOP VMEncode(int op, int a, int b, int c)
{
	VMOP o{};
	o.word = VM_UWORD(op & 0xff) | (VM_UWORD(a & 0xff) << 8) | (VM_UWORD(b & 0xff) << 16) |
	         (VM_UWORD(c & 0xff) << 24);
	return o;
}

constexpr VMOP VMEncodeBC(int op, int a, int bc)
{
	VMOP o{};
	o.word = VM_UWORD(op & 0xff) | (VM_UWORD(a & 0xff) << 8) | (VM_UWORD(bc & 0xffff) << 16);
	return o;
}

constexpr VMOP VMEncodeABC(int op, int abc)
{
	VMOP o{};
	o.word = VM_UWORD(op & 0xff) | (VM_UWORD(abc & 0xffffff) << 8);
	return o;
}

// Decoders on the raw word; the interpreter uses the union fields, these are for tools.
constexpr int VMDecodeOp(VM_UWORD w)
{
	return int(w & 0xff);
}
constexpr int VMDecodeA(VM_UWORD w)
{
	return int((w >> 8) & 0xff);
}
constexpr int VMDecodeB(VM_UWORD w)
{
	return int((w >> 16) & 0xff);
}
constexpr int VMDecodeC(VM_UWORD w)
{
	return int(w >> 24);
}
constexpr int VMDecodeBCu(VM_UWORD w)
{
	return int(w >> 16);
}
constexpr int VMDecodeBCs(VM_UWORD w)
{
	return int(VM_SHALF(VM_UHALF(w >> 16)));
}
constexpr int VMDecodeABC(VM_UWORD w)
{
	return VM_SWORD(w) >> 8;
}

// Register-type byte of PARAM (A), RESULT (B), RET (B) and VMReturn::RegType.
enum
{
	REGT_INT = 0,
	REGT_FLOAT = 1,
	REGT_STRING = 2,
	REGT_POINTER = 3,
	REGT_TYPE = 3,

	REGT_KONST = 4,
	REGT_MULTIREG2 = 8,
	REGT_MULTIREG3 = 16,
	REGT_ADDROF = 32,
	REGT_MULTIREG4 = 64,
	REGT_MULTIREG = REGT_MULTIREG2 | REGT_MULTIREG3 | REGT_MULTIREG4,
	REGT_NIL = 128,

	// Bit 7 of RET/RETI's A: this is the last return instruction of the sequence.
	RET_FINAL = 0x80,
};

// How many registers a register-type byte names: a float vector takes two, three or four.
constexpr int RegTypeRegisterCount(int regtype)
{
	return (regtype & REGT_MULTIREG4)   ? 4
	       : (regtype & REGT_MULTIREG3) ? 3
	       : (regtype & REGT_MULTIREG2) ? 2
	                                    : 1;
}

// Comparison flags: operand A of every compare instruction.
enum
{
	CMP_CHECK = 1, // the following JMP is taken when the result equals this bit

	CMP_EQ = 0, // CMPS methods in bits 1-2
	CMP_LT = 2,
	CMP_LE = 4,
	CMP_METHOD_MASK = 6,

	CMP_BK = 8,      // CMPS: B is a string-constant index
	CMP_CK = 16,     // CMPS: C is a string-constant index
	CMP_APPROX = 32, // float compares within VM_EPSILON; CMPS ignores case
};

// Tolerance of the approximate float and vector compares (1/65536).
constexpr double VM_EPSILON = 1.0 / 65536.0;

// Cast kinds: operand C of CAST (0-20) and CASTB (21-24).
enum
{
	CAST_I2F = 0,
	CAST_I2S = 1,
	CAST_U2F = 2,
	CAST_U2S = 3,
	CAST_F2I = 4,
	CAST_F2U = 5,
	CAST_F2S = 6,
	CAST_P2S = 7,
	CAST_S2I = 8,
	CAST_S2F = 9,
	CAST_S2N = 10,
	CAST_N2S = 11,
	CAST_S2Co = 12,
	CAST_S2So = 13,
	CAST_Co2S = 14,
	CAST_So2S = 15,
	CAST_V22S = 16,
	CAST_V32S = 17,
	CAST_V42S = 18,
	CAST_SID2S = 19,
	CAST_TID2S = 20,

	CASTB_I = 21,
	CASTB_F = 22,
	CASTB_A = 23,
	CASTB_S = 24,
};

// Float sub-functions: operand C of FLOP.
enum
{
	FLOP_ABS,
	FLOP_NEG,
	FLOP_EXP,
	FLOP_LOG,
	FLOP_LOG10,
	FLOP_SQRT,
	FLOP_CEIL,
	FLOP_FLOOR,

	FLOP_ACOS,
	FLOP_ASIN,
	FLOP_ATAN,
	FLOP_COS,
	FLOP_SIN,
	FLOP_TAN,

	FLOP_ACOS_DEG,
	FLOP_ASIN_DEG,
	FLOP_ATAN_DEG,
	FLOP_COS_DEG,
	FLOP_SIN_DEG,
	FLOP_TAN_DEG,

	FLOP_COSH,
	FLOP_SINH,
	FLOP_TANH,

	FLOP_ROUND,

	NUM_FLOPS
};

// Operand kinds of the mode word: A in bits 0-3, B in 4-7, C in 8-11, BC in 12-16.
enum
{
	MODE_I = 0,   // integer register
	MODE_F = 1,   // float register
	MODE_S = 2,   // string register
	MODE_P = 3,   // address register
	MODE_V = 4,   // float vector register (first of 2 to 4)
	MODE_X = 5,   // register whose bank the instruction decides
	MODE_KI = 6,  // integer constant index
	MODE_KF = 7,  // float constant index
	MODE_KS = 8,  // string constant index
	MODE_KP = 9,  // address constant index
	MODE_KV = 10, // vector constant index
	MODE_UNUSED = 11,
	MODE_IMMS = 12,  // signed immediate
	MODE_IMMZ = 13,  // unsigned immediate
	MODE_JOINT = 14, // part of BC or ABC
	MODE_CMP = 15,   // comparison flags

	MODE_PARAM = 16,   // BC: B register type, C register
	MODE_PARAM24 = 17, // ABC: A register type, BC register or constant
	MODE_THROW = 18,
	MODE_CATCH = 19,
	MODE_CAST = 20,

	MODE_ASHIFT = 0,
	MODE_BSHIFT = 4,
	MODE_CSHIFT = 8,
	MODE_BCSHIFT = 12,

	MODE_ATYPE = 15 << MODE_ASHIFT,
	MODE_BTYPE = 15 << MODE_BSHIFT,
	MODE_CTYPE = 15 << MODE_CSHIFT,
	MODE_BCTYPE = 31 << MODE_BCSHIFT,

	MODE_ABCJOINT = (MODE_JOINT << MODE_ASHIFT) | (MODE_JOINT << MODE_BSHIFT) | (MODE_JOINT << MODE_CSHIFT),
};

constexpr int VMModeA(int mode)
{
	return (mode & MODE_ATYPE) >> MODE_ASHIFT;
}
constexpr int VMModeB(int mode)
{
	return (mode & MODE_BTYPE) >> MODE_BSHIFT;
}
constexpr int VMModeC(int mode)
{
	return (mode & MODE_CTYPE) >> MODE_CSHIFT;
}
constexpr int VMModeBC(int mode)
{
	return (mode & MODE_BCTYPE) >> MODE_BCSHIFT;
}

// The opcode list, in numeric order: xx(NAME, "mnemonic", mode word). Expanded into the
// OP_ enumeration, the information table and the upper-case name texts, so the three can
// never disagree. One entry a line, kept out of the formatter, which would join the entries
// and pad the list to thousands of columns.
// clang-format off
#define VM_OPCODE_LIST(xx) \
	xx(NOP, "nop", 0x00bbb) \
	xx(LI, "li", 0x0cee0) \
	xx(LK, "lk", 0x06ee0) \
	xx(LKF, "lk", 0x07ee1) \
	xx(LKS, "lk", 0x08ee2) \
	xx(LKP, "lk", 0x09ee3) \
	xx(LK_R, "lk", 0x00d00) \
	xx(LKF_R, "lk", 0x00d01) \
	xx(LKS_R, "lk", 0x00d02) \
	xx(LKP_R, "lk", 0x00d03) \
	xx(LFP, "lf", 0x00bb3) \
	xx(META, "meta", 0x00b33) \
	xx(CLSS, "clss", 0x00b33) \
	xx(LB, "lb", 0x00630) \
	xx(LB_R, "lb", 0x00030) \
	xx(LH, "lh", 0x00630) \
	xx(LH_R, "lh", 0x00030) \
	xx(LW, "lw", 0x00630) \
	xx(LW_R, "lw", 0x00030) \
	xx(LBU, "lbu", 0x00630) \
	xx(LBU_R, "lbu", 0x00030) \
	xx(LHU, "lhu", 0x00630) \
	xx(LHU_R, "lhu", 0x00030) \
	xx(LSP, "lsp", 0x00631) \
	xx(LSP_R, "lsp", 0x00031) \
	xx(LDP, "ldp", 0x00631) \
	xx(LDP_R, "ldp", 0x00031) \
	xx(LS, "ls", 0x00632) \
	xx(LS_R, "ls", 0x00032) \
	xx(LO, "lo", 0x00633) \
	xx(LO_R, "lo", 0x00033) \
	xx(LP, "lp", 0x00633) \
	xx(LP_R, "lp", 0x00033) \
	xx(LV2, "lv2", 0x00634) \
	xx(LV2_R, "lv2", 0x00034) \
	xx(LV3, "lv3", 0x00634) \
	xx(LV3_R, "lv3", 0x00034) \
	xx(LV4, "lv4", 0x00634) \
	xx(LV4_R, "lv4", 0x00034) \
	xx(LCS, "lcs", 0x00632) \
	xx(LCS_R, "lcs", 0x00032) \
	xx(LFV2, "lfv2", 0x00634) \
	xx(LFV2_R, "lfv2", 0x00034) \
	xx(LFV3, "lfv3", 0x00634) \
	xx(LFV3_R, "lfv3", 0x00034) \
	xx(LFV4, "lfv4", 0x00634) \
	xx(LFV4_R, "lfv4", 0x00034) \
	xx(LBIT, "lbit", 0x00d30) \
	xx(SB, "sb", 0x00603) \
	xx(SB_R, "sb", 0x00003) \
	xx(SH, "sh", 0x00603) \
	xx(SH_R, "sh", 0x00003) \
	xx(SW, "sw", 0x00603) \
	xx(SW_R, "sw", 0x00003) \
	xx(SSP, "ssp", 0x00613) \
	xx(SSP_R, "ssp", 0x00013) \
	xx(SDP, "sdp", 0x00613) \
	xx(SDP_R, "sdp", 0x00013) \
	xx(SS, "ss", 0x00623) \
	xx(SS_R, "ss", 0x00023) \
	xx(SP, "sp", 0x00633) \
	xx(SP_R, "sp", 0x00033) \
	xx(SO, "so", 0x00633) \
	xx(SO_R, "so", 0x00033) \
	xx(SV2, "sv2", 0x00643) \
	xx(SV2_R, "sv2", 0x00043) \
	xx(SV3, "sv3", 0x00643) \
	xx(SV3_R, "sv3", 0x00043) \
	xx(SV4, "sv4", 0x00643) \
	xx(SV4_R, "sv4", 0x00043) \
	xx(SFV2, "sfv2", 0x00643) \
	xx(SFV2_R, "sfv2", 0x00043) \
	xx(SFV3, "sfv3", 0x00643) \
	xx(SFV3_R, "sfv3", 0x00043) \
	xx(SFV4, "sfv4", 0x00643) \
	xx(SFV4_R, "sfv4", 0x00043) \
	xx(SBIT, "sbit", 0x00d03) \
	xx(MOVE, "mov", 0x00b00) \
	xx(MOVEF, "mov", 0x00b11) \
	xx(MOVES, "mov", 0x00b22) \
	xx(MOVEA, "mov", 0x00b33) \
	xx(MOVEV2, "mov2", 0x00b11) \
	xx(MOVEV3, "mov3", 0x00b11) \
	xx(MOVEV4, "mov4", 0x00b11) \
	xx(CAST, "cast", 0x14d55) \
	xx(CASTB, "castb", 0x14d55) \
	xx(DYNCAST_R, "dyncast", 0x00333) \
	xx(DYNCAST_K, "dyncast", 0x00933) \
	xx(DYNCASTC_R, "dyncastc", 0x00333) \
	xx(DYNCASTC_K, "dyncastc", 0x00933) \
	xx(TEST, "test", 0x0cee0) \
	xx(TESTN, "testn", 0x0cee0) \
	xx(JMP, "jmp", 0x00eee) \
	xx(IJMP, "ijmp", 0x0cee0) \
	xx(PARAM, "param", 0x00011) \
	xx(PARAMI, "parami", 0x00eee) \
	xx(CALL, "call", 0x00dd3) \
	xx(CALL_K, "call", 0x00dd9) \
	xx(VTBL, "vtbl", 0x00d33) \
	xx(SCOPE, "scope", 0x00bd3) \
	xx(RESULT, "result", 0x00011) \
	xx(RET, "ret", 0x10eed) \
	xx(RETI, "reti", 0x0d00d) \
	xx(THROW, "throw", 0x1200d) \
	xx(BOUND, "bound", 0x0cee0) \
	xx(BOUND_K, "bound", 0x06ee0) \
	xx(BOUND_R, "bound", 0x00b00) \
	xx(CONCAT, "concat", 0x00222) \
	xx(LENS, "lens", 0x00b20) \
	xx(CMPS, "cmps", 0x0055d) \
	xx(SLL_RR, "sll", 0x00000) \
	xx(SLL_RI, "sll", 0x00d00) \
	xx(SLL_KR, "sll", 0x00060) \
	xx(SRL_RR, "srl", 0x00000) \
	xx(SRL_RI, "srl", 0x00d00) \
	xx(SRL_KR, "srl", 0x00060) \
	xx(SRA_RR, "sra", 0x00000) \
	xx(SRA_RI, "sra", 0x00d00) \
	xx(SRA_KR, "sra", 0x00060) \
	xx(ADD_RR, "add", 0x00000) \
	xx(ADD_RK, "add", 0x00600) \
	xx(ADDI, "addi", 0x00c00) \
	xx(SUB_RR, "sub", 0x00000) \
	xx(SUB_RK, "sub", 0x00600) \
	xx(SUB_KR, "sub", 0x00060) \
	xx(MUL_RR, "mul", 0x00000) \
	xx(MUL_RK, "mul", 0x00600) \
	xx(DIV_RR, "div", 0x00000) \
	xx(DIV_RK, "div", 0x00600) \
	xx(DIV_KR, "div", 0x00060) \
	xx(DIVU_RR, "divu", 0x00000) \
	xx(DIVU_RK, "divu", 0x00600) \
	xx(DIVU_KR, "divu", 0x00060) \
	xx(MOD_RR, "mod", 0x00000) \
	xx(MOD_RK, "mod", 0x00600) \
	xx(MOD_KR, "mod", 0x00060) \
	xx(MODU_RR, "modu", 0x00000) \
	xx(MODU_RK, "modu", 0x00600) \
	xx(MODU_KR, "modu", 0x00060) \
	xx(AND_RR, "and", 0x00000) \
	xx(AND_RK, "and", 0x00600) \
	xx(OR_RR, "or", 0x00000) \
	xx(OR_RK, "or", 0x00600) \
	xx(XOR_RR, "xor", 0x00000) \
	xx(XOR_RK, "xor", 0x00600) \
	xx(MIN_RR, "min", 0x00000) \
	xx(MIN_RK, "min", 0x00600) \
	xx(MAX_RR, "max", 0x00000) \
	xx(MAX_RK, "max", 0x00600) \
	xx(MINU_RR, "minu", 0x00000) \
	xx(MINU_RK, "minu", 0x00600) \
	xx(MAXU_RR, "maxu", 0x00000) \
	xx(MAXU_RK, "maxu", 0x00600) \
	xx(ABS, "abs", 0x00b00) \
	xx(NEG, "neg", 0x00b00) \
	xx(NOT, "not", 0x00b00) \
	xx(EQ_R, "beq", 0x0000f) \
	xx(EQ_K, "beq", 0x0060f) \
	xx(LT_RR, "blt", 0x0000f) \
	xx(LT_RK, "blt", 0x0060f) \
	xx(LT_KR, "blt", 0x0006f) \
	xx(LE_RR, "ble", 0x0000f) \
	xx(LE_RK, "ble", 0x0060f) \
	xx(LE_KR, "ble", 0x0006f) \
	xx(LTU_RR, "bltu", 0x0000f) \
	xx(LTU_RK, "bltu", 0x0060f) \
	xx(LTU_KR, "bltu", 0x0006f) \
	xx(LEU_RR, "bleu", 0x0000f) \
	xx(LEU_RK, "bleu", 0x0060f) \
	xx(LEU_KR, "bleu", 0x0006f) \
	xx(ADDF_RR, "add", 0x00111) \
	xx(ADDF_RK, "add", 0x00711) \
	xx(SUBF_RR, "sub", 0x00111) \
	xx(SUBF_RK, "sub", 0x00711) \
	xx(SUBF_KR, "sub", 0x00171) \
	xx(MULF_RR, "mul", 0x00111) \
	xx(MULF_RK, "mul", 0x00711) \
	xx(DIVF_RR, "div", 0x00111) \
	xx(DIVF_RK, "div", 0x00711) \
	xx(DIVF_KR, "div", 0x00171) \
	xx(MODF_RR, "mod", 0x00111) \
	xx(MODF_RK, "mod", 0x00711) \
	xx(MODF_KR, "mod", 0x00171) \
	xx(POWF_RR, "pow", 0x00111) \
	xx(POWF_RK, "pow", 0x00711) \
	xx(POWF_KR, "pow", 0x00171) \
	xx(MINF_RR, "min", 0x00111) \
	xx(MINF_RK, "min", 0x00711) \
	xx(MAXF_RR, "max", 0x00111) \
	xx(MAXF_RK, "max", 0x00711) \
	xx(ATAN2, "atan2", 0x00111) \
	xx(FLOP, "flop", 0x00d11) \
	xx(EQF_R, "beq", 0x0011f) \
	xx(EQF_K, "beq", 0x0071f) \
	xx(LTF_RR, "blt", 0x0011f) \
	xx(LTF_RK, "blt", 0x0071f) \
	xx(LTF_KR, "blt", 0x0017f) \
	xx(LEF_RR, "ble", 0x0011f) \
	xx(LEF_RK, "ble", 0x0071f) \
	xx(LEF_KR, "ble", 0x0017f) \
	xx(NEGV2, "negv2", 0x00b44) \
	xx(ADDV2_RR, "addv2", 0x00444) \
	xx(SUBV2_RR, "subv2", 0x00444) \
	xx(DOTV2_RR, "dotv2", 0x00444) \
	xx(MULVF2_RR, "mulv2", 0x00144) \
	xx(MULVF2_RK, "mulv2", 0x00744) \
	xx(DIVVF2_RR, "divv2", 0x00144) \
	xx(DIVVF2_RK, "divv2", 0x00744) \
	xx(LENV2, "lenv2", 0x00b41) \
	xx(EQV2_R, "beqv2", 0x0044f) \
	xx(EQV2_K, "beqv2", 0x00a4f) \
	xx(NEGV3, "negv3", 0x00b44) \
	xx(ADDV3_RR, "addv3", 0x00444) \
	xx(SUBV3_RR, "subv3", 0x00444) \
	xx(DOTV3_RR, "dotv3", 0x00444) \
	xx(CROSSV_RR, "crossv", 0x00444) \
	xx(MULVF3_RR, "mulv3", 0x00144) \
	xx(MULVF3_RK, "mulv3", 0x00744) \
	xx(DIVVF3_RR, "divv3", 0x00144) \
	xx(DIVVF3_RK, "divv3", 0x00744) \
	xx(LENV3, "lenv3", 0x00b41) \
	xx(EQV3_R, "beqv3", 0x0044f) \
	xx(EQV3_K, "beqv3", 0x00a4f) \
	xx(NEGV4, "negv4", 0x00b44) \
	xx(ADDV4_RR, "addv4", 0x00444) \
	xx(SUBV4_RR, "subv4", 0x00444) \
	xx(DOTV4_RR, "dotv4", 0x00444) \
	xx(MULVF4_RR, "mulv4", 0x00144) \
	xx(MULVF4_RK, "mulv4", 0x00744) \
	xx(DIVVF4_RR, "divv4", 0x00144) \
	xx(DIVVF4_RK, "divv4", 0x00744) \
	xx(LENV4, "lenv4", 0x00b41) \
	xx(EQV4_R, "beqv4", 0x0044f) \
	xx(EQV4_K, "beqv4", 0x00a4f) \
	xx(MULQQ_RR, "mulqq", 0x00444) \
	xx(MULQV3_RR, "mulqv3", 0x00444) \
	xx(ADDA_RR, "add", 0x00033) \
	xx(ADDA_RK, "add", 0x00633) \
	xx(SUBA, "sub", 0x00330) \
	xx(EQA_R, "beq", 0x0033f) \
	xx(EQA_K, "beq", 0x0093f) \
	xx(NULLCHECK, "nullcheck", 0x00bb3)
// clang-format on

enum EVMOpcode
{
#define xx(op, name, mode) OP_##op,
	VM_OPCODE_LIST(xx)
#undef xx
	    NUM_OPS
};
static_assert(NUM_OPS == 242, "the opcode numbering is fixed at 242 entries");

struct VMOpInfo
{
	const char *Name; // lower-case mnemonic as listings print it
	int Mode;         // operand kinds, see MODE_*
};

// Indexed by opcode; the disassembler, the builder and the interpreters share it.
extern const VMOpInfo VMOpcodeInfo[NUM_OPS];
// Upper-case enumerator names without the OP_ prefix ("CALL_K"), for JIT listings and tools.
extern const char *const VMOpcodeNames[NUM_OPS];
// Names of the FLOP sub-functions, indexed by sub-function number.
extern const char *const VMFlopNames[NUM_FLOPS];

// Looks a mnemonic or enumerator name up: "CALL_K" or "OP_CALL_K" finds that opcode; a
// lower-case mnemonic that several opcodes share finds the first of them. -1 when unknown.
int VMFindOpcode(const char *name);

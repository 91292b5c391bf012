// A tiny assembler for VM tests: turns lines such as "ADD_RR 2 0 1" into instruction words
// through the shared opcode table, and builds runnable script functions from them, so that test
// cases are table rows of text. Any test of tests/vm may use it.
#pragma once

#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmops.h"

// One instruction from text: the enumerator name (with or without OP_) and its operands as
// numbers (decimal, 0x hexadecimal, or negative). The operand count follows the opcode's layout:
// one operand for the 24-bit forms (JMP 5, PARAMI -3), two for a 16-bit BC (LI 0 -5, PARAM 0 3,
// RETI 0x80 7, THROW 2 5), three otherwise (ADD_RR 2 0 1, RET 0x80 0 2). Missing operands are 0.
inline VMOP VMAsmLine(const std::string &line)
{
	const char *p = line.c_str();
	while (*p == ' ' || *p == '\t')
	{
		p++;
	}
	std::string name;
	while (*p != 0 && *p != ' ' && *p != '\t')
	{
		name += *p++;
	}
	const int op = VMFindOpcode(name.c_str());
	if (op < 0)
	{
		throw std::runtime_error("unknown opcode in test program: " + name);
	}
	int nums[3] = {0, 0, 0};
	int count = 0;
	while (*p != 0)
	{
		char *end;
		long v = strtol(p, &end, 0);
		if (end == p)
		{
			if (*p == ' ' || *p == '\t' || *p == ',')
			{
				p++;
				continue;
			}
			throw std::runtime_error("bad operand in test program: " + line);
		}
		if (count == 3)
		{
			throw std::runtime_error("too many operands in test program: " + line);
		}
		nums[count++] = int(v);
		p = end;
	}
	const int mode = VMOpcodeInfo[op].Mode;
	if ((mode & 0xfff) == MODE_ABCJOINT)
	{
		return VMEncodeABC(op, nums[0]);
	}
	const bool bcjoint =
	    VMModeB(mode) == MODE_JOINT && VMModeC(mode) == MODE_JOINT && VMModeBC(mode) != MODE_PARAM;
	if (bcjoint || op == OP_PARAM || op == OP_RETI || op == OP_THROW)
	{
		return VMEncodeBC(op, nums[0], nums[1]);
	}
	return VMEncode(op, nums[0], nums[1], nums[2]);
}

// A program of lines separated by ';' or newlines; empty lines are skipped.
inline std::vector<VMOP> VMAsmText(const std::string &text)
{
	std::vector<VMOP> code;
	std::string line;
	for (size_t i = 0; i <= text.size(); i++)
	{
		if (i == text.size() || text[i] == ';' || text[i] == '\n')
		{
			if (line.find_first_not_of(" \t") != std::string::npos)
			{
				code.push_back(VMAsmLine(line));
			}
			line.clear();
		}
		else
		{
			line += text[i];
		}
	}
	return code;
}

// Everything a test function needs besides its code. ArgTypes are the register types of the
// arguments (they fill d0.., f0.., s0.., a0.. in order); every instruction i gets line i + 1.
struct VMTestProgram
{
	std::string Text;
	std::vector<int> KonstD;
	std::vector<double> KonstF;
	std::vector<std::string> KonstS;
	std::vector<void *> KonstA;
	std::vector<int> ArgTypes;
	int NumRegD = 16;
	int NumRegF = 16;
	int NumRegS = 8;
	int NumRegA = 8;
	int MaxParam = 16;
	int ExtraSpace = 0;
	const char *Name = "Test.Func";
	const char *SourceFile = "test.ks";
};

// Functions made by VMTestBuild are destroyed when the test program ends (the registry's
// shutdown would do it in the engine), so their strings do not show up as leaks.
class VMTestFunctionCleanup : public ::testing::Environment
{
public:
	static std::vector<VMScriptFunction *> &List()
	{
		static std::vector<VMScriptFunction *> list;
		return list;
	}
	void TearDown() override
	{
		for (VMScriptFunction *f : List())
		{
			// A function no longer listed was destroyed by a registry shutdown already.
			unsigned index = AllVMFunctions.Find(f);
			if (index < AllVMFunctions.Size())
			{
				AllVMFunctions.Delete(index);
				delete f; // runs the destructor; the storage belongs to the class-data arena
			}
		}
		List().clear();
	}
};
inline ::testing::Environment *const VMTestCleanupEnvironment =
    ::testing::AddGlobalTestEnvironment(new VMTestFunctionCleanup);

// A script function for the program entered through `entry` (an engine's Exec), bypassing the
// first-call stub. Lives in the class-data arena like every VM function.
inline VMScriptFunction *VMTestBuild(const VMTestProgram &prog, VMEntryFunc entry)
{
	std::vector<VMOP> code = VMAsmText(prog.Text);
	VMScriptFunction *func = new VMScriptFunction(FName(prog.Name));
	func->AllocCode(int(code.size()), int(prog.KonstD.size()), int(prog.KonstF.size()),
	                int(prog.KonstS.size()), int(prog.KonstA.size()), int(code.size()));
	for (size_t i = 0; i < code.size(); i++)
	{
		func->Code[i] = code[i];
		func->LineTable[i].InstructionIndex = uint16_t(i);
		func->LineTable[i].LineNumber = uint16_t(i + 1);
	}
	for (size_t i = 0; i < prog.KonstD.size(); i++)
	{
		func->IntConstants[i] = prog.KonstD[i];
	}
	for (size_t i = 0; i < prog.KonstF.size(); i++)
	{
		func->FloatConstants[i] = prog.KonstF[i];
	}
	for (size_t i = 0; i < prog.KonstS.size(); i++)
	{
		func->StringConstants[i] = prog.KonstS[i].c_str();
	}
	for (size_t i = 0; i < prog.KonstA.size(); i++)
	{
		func->AddressConstants[i] = prog.KonstA[i];
	}
	func->NumRegD = uint8_t(prog.NumRegD);
	func->NumRegF = uint8_t(prog.NumRegF);
	func->NumRegS = uint8_t(prog.NumRegS);
	func->NumRegA = uint8_t(prog.NumRegA);
	func->MaxParam = uint16_t(prog.MaxParam);
	func->ExtraSpace = prog.ExtraSpace;
	func->FrameSize = uint32_t(VMFrame::FrameSize(prog.NumRegD, prog.NumRegF, prog.NumRegS, prog.NumRegA,
	                                              prog.MaxParam, prog.ExtraSpace));
	func->NumArgRegs = uint8_t(prog.ArgTypes.size());
	// Register-type lists live as long as the functions do: for the whole test program.
	static std::vector<std::unique_ptr<uint8_t[]>> regTypeStore;
	uint8_t *regtypes = nullptr;
	if (!prog.ArgTypes.empty())
	{
		regTypeStore.emplace_back(new uint8_t[prog.ArgTypes.size()]);
		regtypes = regTypeStore.back().get();
		for (size_t i = 0; i < prog.ArgTypes.size(); i++)
		{
			regtypes[i] = uint8_t(prog.ArgTypes[i]);
		}
	}
	func->RegTypes = regtypes;
	func->PrintableName = prog.Name;
	func->QualifiedName = prog.Name;
	func->SourceFile = prog.SourceFile;
	func->EntryPoint = entry;
	VMTestFunctionCleanup::List().push_back(func);
	return func;
}

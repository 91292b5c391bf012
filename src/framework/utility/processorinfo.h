// Processor identification: the CPUID readings taken once at start-up into the process-wide
// record CPU, and the description that start-up prints. The software canvas reads the L1 data
// line size and the AMD flag from the same record.
#pragma once

#include <cstdint>
#include "framework/utility/fstring.h"

struct ProcessorInfo
{
	char Vendor[16]; // 12 characters, NUL-terminated
	char Brand[48];  // all zero without the brand-string leaves
	uint8_t Stepping;
	uint8_t Model;
	uint8_t Family;
	uint8_t ProcessorType;
	uint8_t HasHyperThreading;
	uint32_t Leaf1Ebx;
	uint32_t Leaf1Ecx;
	uint32_t Leaf1Edx;
	uint32_t ExtLeaf1Edx; // AMD only
	uint32_t Leaf7Ebx;
	uint32_t Leaf7Ecx;
	uint32_t Leaf7Edx;
	uint32_t Leaf7Sub1Eax;
	uint8_t ExtStepping; // AMD only, from leaf 0x80000001
	uint8_t ExtModel;
	uint8_t ExtFamily;
	uint8_t IsAMD;
	// Byte 0 is the L1 data cache line size. AMD's cache leaf fills all four: line size, lines
	// per tag, associativity, size in KB.
	uint8_t L1DataCache[4];
};

extern ProcessorInfo CPU;

void DetectCPU(ProcessorInfo &cpu);
FString DescribeCPU(const ProcessorInfo &cpu);

// One CPUID query: fills eax, ebx, ecx, edx for a leaf and sub-leaf. DetectCPU reads through the
// machine's instruction; the overload lets a test present any processor.
using CPUIDQuery = void (*)(uint32_t leaf, uint32_t subleaf, uint32_t regs[4]);
void DetectCPU(ProcessorInfo &cpu, CPUIDQuery query);

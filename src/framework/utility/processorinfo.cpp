// Reading and describing the processor (processorinfo.h). Only the leaves the engine looks at are read;
// the decoding follows the vendors' documented layouts of leaf 1 and leaf 0x80000001.
#include "framework/utility/processorinfo.h"

#include <cstring>

// Fills a processor record from CPUID queries and turns such a record into printable text.
// DetectCPU clears the record and then reads leaf after leaf into one shared four-register array,
// so values must be taken out before the next query. The highest leaf numbers, reported by leaves
// 0 and 0x80000000, decide whether leaf 7 and the further extended leaves are read. DescribeCPU
// works from the record alone and issues no query.
ProcessorInfo CPU;

// The instruction is issued directly, which keeps the query replaceable for tests and needs no
// compiler-specific header.
static void MachineCPUID(uint32_t leaf, uint32_t subleaf, uint32_t regs[4])
{
#if defined(__i386__) || defined(__x86_64__)
	__asm__ __volatile__("cpuid"
	                     : "=a"(regs[0]), "=b"(regs[1]), "=c"(regs[2]), "=d"(regs[3])
	                     : "a"(leaf), "c"(subleaf));
#else
	(void)leaf;
	(void)subleaf;
	// All zeros leave the vendor text empty, for which DescribeCPU returns an empty text.
	regs[0] = regs[1] = regs[2] = regs[3] = 0;
#endif
}

void DetectCPU(ProcessorInfo &cpu)
{
	DetectCPU(cpu, MachineCPUID);
}

void DetectCPU(ProcessorInfo &cpu, CPUIDQuery query)
{
	enum
	{
		EAX,
		EBX,
		ECX,
		EDX
	};
	uint32_t r[4];

	// The clearing also terminates Vendor, of which only 12 bytes are written, and makes the
	// features of unread leaves count as absent.
	memset(&cpu, 0, sizeof(cpu));
	// This line size stays when leaf 1 does not report one.
	cpu.L1DataCache[0] = 32;

	query(0, 0, r);
	uint32_t maxLeaf = r[EAX];
	// The vendor text lies in the order EBX, EDX, ECX: "Genu", "ineI", "ntel".
	memcpy(cpu.Vendor + 0, &r[EBX], 4);
	memcpy(cpu.Vendor + 4, &r[EDX], 4);
	memcpy(cpu.Vendor + 8, &r[ECX], 4);
	cpu.IsAMD = strcmp(cpu.Vendor, "AuthenticAMD") == 0;

	query(1, 0, r);
	uint32_t sig = r[EAX];
	cpu.Stepping = sig & 15;
	cpu.Model = (sig >> 4) & 15;
	cpu.Family = (sig >> 8) & 15;
	// Signature 0x906EA has family 6, model 14 and extended model 9, giving 0x9E. This must
	// precede the next line, which changes the family the test looks at: 15 plus an extended 8
	// becomes 23.
	if (cpu.Family == 6 || cpu.Family == 15) cpu.Model |= ((sig >> 16) & 15) << 4;
	if (cpu.Family == 15) cpu.Family = (uint8_t)(((sig >> 20) & 0xFF) + 15);
	cpu.ProcessorType = (sig >> 12) & 3;
	cpu.Leaf1Ebx = r[EBX];
	cpu.Leaf1Ecx = r[ECX];
	cpu.Leaf1Edx = r[EDX];
	cpu.HasHyperThreading = (r[EDX] >> 28) & 1;
	// Bit 19 marks the size field as valid; it counts units of 8 bytes, so 8 means 64.
	if (r[EDX] & (1u << 19)) cpu.L1DataCache[0] = (uint8_t)(((r[EBX] >> 8) & 0xFF) * 8);

	auto readExtLeaf1 = [&]()
	{
		query(0x80000001, 0, r);
		uint32_t ext = r[EAX];
		cpu.ExtStepping = ext & 15;
		cpu.ExtModel = (ext >> 4) & 15;
		cpu.ExtFamily = (ext >> 8) & 15;
		if (cpu.ExtFamily == 15)
		{
			cpu.ExtModel |= ((ext >> 16) & 15) << 4;
			cpu.ExtFamily = (uint8_t)(((ext >> 20) & 0xFF) + 15);
		}
		cpu.ExtLeaf1Edx = r[EDX];
	};

	query(0x80000000, 0, r);
	uint32_t maxExtLeaf = r[EAX];
	// Above 0x80000003 all three brand leaves exist. They fill the 48 bytes completely, possibly
	// without a terminator.
	if (maxExtLeaf > 0x80000003)
	{
		for (uint32_t i = 0; i < 3; i++)
		{
			query(0x80000002 + i, 0, r);
			memcpy(cpu.Brand + 16 * i, r, 16);
		}
		if (cpu.IsAMD)
		{
			// The maximum is at least 0x80000004 here, so any other value means that leaf
			// 0x80000005 exists.
			if (maxExtLeaf != 0x80000004)
			{
				query(0x80000005, 0, r);
				// This replaces the line size taken from leaf 1.
				memcpy(cpu.L1DataCache, &r[ECX], 4);
			}
			readExtLeaf1();
		}
	}
	else if (cpu.IsAMD && maxExtLeaf > 0x80000000)
	{
		readExtLeaf1();
	}

	if (maxLeaf >= 7)
	{
		query(7, 0, r);
		cpu.Leaf7Ebx = r[EBX];
		cpu.Leaf7Ecx = r[ECX];
		cpu.Leaf7Edx = r[EDX];
		query(7, 1, r);
		cpu.Leaf7Sub1Eax = r[EAX];
	}
}

FString DescribeCPU(const ProcessorInfo &cpu)
{
	// Both texts are bounded by their arrays: a record filled from elsewhere need not carry
	// a terminator.
	char vendor[sizeof(cpu.Vendor) + 1];
	size_t vendorLen = strnlen(cpu.Vendor, sizeof(cpu.Vendor));
	memcpy(vendor, cpu.Vendor, vendorLen);
	vendor[vendorLen] = 0;
	if (vendorLen == 0) return FString();

	// Brand strings are often padded with leading blanks and runs of them between words.
	char brand[sizeof(cpu.Brand) + 1];
	size_t len = 0;
	for (size_t i = 0; i < sizeof(cpu.Brand) && cpu.Brand[i] != 0; i++)
	{
		char c = cpu.Brand[i];
		if (c == ' ' && (len == 0 || brand[len - 1] == ' ')) continue;
		brand[len++] = c;
	}
	brand[len] = 0;

	FString out;
	out.Format("CPU Vendor ID: %s\n", vendor);
	if (len > 0) out.AppendFormat("  Name: %s\n", brand);
	if (cpu.IsAMD)
	{
		out.AppendFormat("  Family %d (%d), Model %d, Stepping %d\n", cpu.Family, cpu.ExtFamily, cpu.ExtModel,
		                 cpu.ExtStepping);
	}
	else
	{
		out.AppendFormat("  Family %d, Model %d, Stepping %d\n", cpu.Family, cpu.Model, cpu.Stepping);
	}

	struct Feature
	{
		const char *Name;
		const uint32_t *Reg;
		int Bit;
	};
	// The entries point into the given record, and each name brings its own leading blank.
	const Feature features[] = {
	    {" SSE2", &cpu.Leaf1Edx, 26},   {" SSE3", &cpu.Leaf1Ecx, 0},    {" SSSE3", &cpu.Leaf1Ecx, 9},
	    {" SSE4.1", &cpu.Leaf1Ecx, 19}, {" SSE4.2", &cpu.Leaf1Ecx, 20}, {" AVX", &cpu.Leaf1Ecx, 28},
	    {" AVX2", &cpu.Leaf7Ebx, 5},    {" AVX512", &cpu.Leaf7Ebx, 16}, {" F16C", &cpu.Leaf1Ecx, 29},
	    {" FMA3", &cpu.Leaf1Ecx, 12},   {" BMI1", &cpu.Leaf7Ebx, 3},    {" BMI2", &cpu.Leaf7Ebx, 8},
	};
	out += "  Features:";
	for (const Feature &f : features)
	{
		if ((*f.Reg >> f.Bit) & 1) out += f.Name;
	}
	if (cpu.HasHyperThreading) out += " HyperThreading";
	out += "\n";
	return out;
}

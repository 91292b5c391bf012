// Processor identification: decoding CPUID leaves (through a scripted processor) and the
// description text, plus the shape of the description on this machine.
#include <gtest/gtest.h>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>
#include "framework/utility/processorinfo.h"

namespace
{
	using Regs = std::array<uint32_t, 4>; // eax, ebx, ecx, edx
	// Scripted answers, keyed by leaf and subleaf. They live outside the fixture because
	// ScriptedCPUID is a plain function without an object. Entries survive a Detect call, so a
	// test can change one leaf and detect again.
	std::map<std::pair<uint32_t, uint32_t>, Regs> Leaves;
	// Leaf numbers requested during the latest Detect, without their subleaves. Tests use it to
	// show that a leaf was not read, which a zero result alone can't prove.
	std::set<uint32_t> Asked;

	// Stands in for the CPUID instruction. A leaf without an entry answers four zeros, so tests
	// script only what matters to them.
	void ScriptedCPUID(uint32_t leaf, uint32_t subleaf, uint32_t regs[4])
	{
		Asked.insert(leaf);
		auto it = Leaves.find({leaf, subleaf});
		Regs r = it == Leaves.end() ? Regs{} : it->second;
		// The size is written out as four registers of 4 bytes; regs is a pointer here, so
		// sizeof(regs) would give the pointer's size.
		memcpy(regs, r.data(), 16);
	}

	// Packs four characters in memory order. On little-endian x86 "Genu" becomes 0x756E6547, the
	// first letter in the lowest byte, as CPUID delivers text.
	uint32_t Chars(const char *four)
	{
		uint32_t v;
		memcpy(&v, four, 4);
		return v;
	}

	// Leaf 0 with a vendor text split over EBX, EDX, ECX.
	void SetVendor(const char *vendor, uint32_t maxLeaf)
	{
		// Regs is ordered eax, ebx, ecx, edx, hence offset 8 before offset 4: "GenuineIntel" puts
		// "Genu" in EBX, "ntel" in ECX and "ineI" in EDX.
		Leaves[{0, 0}] = {maxLeaf, Chars(vendor), Chars(vendor + 8), Chars(vendor + 4)};
	}

	// Spreads the text over leaves 0x80000002 to 0x80000004, 16 bytes each, zero-filled when
	// shorter than 48. It doesn't touch leaf 0x80000000, so the test itself must report a high
	// enough maximum there for the brand to be read.
	void SetBrand(const char *brand48)
	{
		char buf[48] = {};
		memcpy(buf, brand48, strnlen(brand48, 48));
		for (uint32_t i = 0; i < 3; i++)
		{
			Regs r;
			memcpy(r.data(), buf + 16 * i, 16);
			Leaves[{0x80000002 + i, 0}] = r;
		}
	}

	ProcessorInfo Detect()
	{
		ProcessorInfo info;
		memset(&info, 0xAB, sizeof(info)); // cleared by DetectCPU, whatever it held
		Asked.clear();
		DetectCPU(info, ScriptedCPUID);
		return info;
	}

	std::string Describe(const ProcessorInfo &info)
	{
		// The std::string is built before the temporary returned by DescribeCPU is destroyed, so
		// the text outlives it.
		return DescribeCPU(info).GetText();
	}

	class CPUIDScripted : public testing::Test
	{
	protected:
		void SetUp() override { Leaves.clear(); }
	};
} // namespace

TEST_F(CPUIDScripted, IntelFamilySixWidensTheModel)
{
	SetVendor("GenuineIntel", 0x16);
	// Stepping 10, model 0xE, family 6, extended model 9; line flush with 8 x 8 bytes.
	Leaves[{1, 0}] = {0x000906EA, 0x00100800, (1u << 0) | (1u << 28), (1u << 19) | (1u << 26) | (1u << 28)};
	// EBX bits 5 and 8 give the AVX2 and BMI2 of the description; the other registers hold
	// distinct marks that show which field each lands in.
	Leaves[{7, 0}] = {0, (1u << 5) | (1u << 8), 0x11, 0x22};
	Leaves[{7, 1}] = {0x33, 0, 0, 0};
	Leaves[{0x80000000, 0}] = {0x80000008, 0, 0, 0};
	SetBrand("      Intel(R) Core(TM)   i7-8700K CPU @ 3.70GHz");

	ProcessorInfo info = Detect();
	EXPECT_STREQ(info.Vendor, "GenuineIntel");
	EXPECT_FALSE(info.IsAMD);
	EXPECT_EQ(info.Family, 6);
	// Extended model 9 becomes the high digit: (9 << 4) + 14 = 158, the number printed below.
	EXPECT_EQ(info.Model, 0x9E);
	EXPECT_EQ(info.Stepping, 10);
	EXPECT_EQ(info.HasHyperThreading, 1);
	EXPECT_EQ(info.L1DataCache[0], 64);
	EXPECT_EQ(info.Leaf1Ebx, 0x00100800u);
	EXPECT_EQ(info.Leaf7Ecx, 0x11u);
	EXPECT_EQ(info.Leaf7Edx, 0x22u);
	EXPECT_EQ(info.Leaf7Sub1Eax, 0x33u);
	EXPECT_EQ(info.ExtLeaf1Edx, 0u);       // AMD only
	// The reported maximum 0x80000008 would allow this leaf, so the vendor alone keeps it from
	// being read.
	EXPECT_FALSE(Asked.count(0x80000005)); // AMD only

	// The brand's leading spaces are dropped and the run of three inside it shrinks to one.
	EXPECT_EQ(Describe(info), "CPU Vendor ID: GenuineIntel\n"
	                          "  Name: Intel(R) Core(TM) i7-8700K CPU @ 3.70GHz\n"
	                          "  Family 6, Model 158, Stepping 10\n"
	                          "  Features: SSE2 SSE3 AVX AVX2 BMI2 HyperThreading\n");
}

TEST_F(CPUIDScripted, FamilyFifteenAddsTheExtendedFamily)
{
	SetVendor("GenuineIntel", 5);
	Leaves[{1, 0}] = {0x00100F43, 0, 0, 0}; // family 15 + 1, model 4 + (0 << 4)
	// With all bits set, reading this leaf by mistake would show up in Leaf7Ebx.
	Leaves[{7, 0}] = {0, 0xFFFFFFFF, 0, 0};

	ProcessorInfo info = Detect();
	EXPECT_EQ(info.Family, 16);
	EXPECT_EQ(info.Model, 4);
	EXPECT_EQ(info.Stepping, 3);
	EXPECT_EQ(info.L1DataCache[0], 32); // no line flush bit: the default
	EXPECT_EQ(info.Leaf7Ebx, 0u);       // highest leaf 5: leaf 7 not read
	EXPECT_FALSE(Asked.count(7));

	// Without the brand leaves there is no name line.
	for (char c : info.Brand)
		EXPECT_EQ(c, 0);
	EXPECT_EQ(Describe(info), "CPU Vendor ID: GenuineIntel\n"
	                          "  Family 16, Model 4, Stepping 3\n"
	                          "  Features:\n");
}

TEST_F(CPUIDScripted, OtherFamiliesKeepTheBaseModel)
{
	SetVendor("GenuineIntel", 1);
	// Widened, the model would be 0x35; only the base digit 5 is expected.
	Leaves[{1, 0}] = {0x00030552, 0, 0, 0}; // family 5: the extended model is ignored
	ProcessorInfo info = Detect();
	EXPECT_EQ(info.Family, 5);
	EXPECT_EQ(info.Model, 5);
	EXPECT_EQ(info.ProcessorType, 0);
	// Bits 12 and 13 hold the processor type, so 0x2552 gives 2.
	Leaves[{1, 0}] = {0x00002552, 0, 0, 0};
	EXPECT_EQ(Detect().ProcessorType, 2);
}

TEST_F(CPUIDScripted, AMDReadsTheExtendedLeaves)
{
	SetVendor("AuthenticAMD", 0x10);
	Leaves[{1, 0}] = {0x00A20F10, 0x00080800, 0, 1u << 19};
	Leaves[{0x80000000, 0}] = {0x80000020, 0, 0, 0};
	// Differs from leaf 1 in the stepping, 2 against 0, so the results show which signature each
	// field comes from. Family is 15 + 10 = 25 in both.
	Leaves[{0x80000001, 0}] = {0x00A20F12, 0, 0, 0xDEADBEEF};
	Leaves[{0x80000005, 0}] = {0, 0, 0x20080140, 0};
	SetBrand("AMD Ryzen 9 5950X 16-Core Processor            ");

	ProcessorInfo info = Detect();
	EXPECT_TRUE(info.IsAMD);
	EXPECT_EQ(info.Family, 25);
	EXPECT_EQ(info.Model, 0x21);
	EXPECT_EQ(info.ExtFamily, 25);
	EXPECT_EQ(info.ExtModel, 0x21);
	EXPECT_EQ(info.ExtStepping, 2);
	EXPECT_EQ(info.ExtLeaf1Edx, 0xDEADBEEFu);
	// The cache leaf replaces the whole field: line 64, 1 line per tag, 8-way, 32 KB.
	const uint8_t cache[4] = {0x40, 0x01, 0x08, 0x20};
	EXPECT_EQ(memcmp(info.L1DataCache, cache, 4), 0);

	// Trailing blanks shrink to one space but aren't trimmed, and the printed stepping is the
	// extended leaf's 2, not leaf 1's 0.
	EXPECT_EQ(Describe(info), "CPU Vendor ID: AuthenticAMD\n"
	                          "  Name: AMD Ryzen 9 5950X 16-Core Processor \n"
	                          "  Family 25 (25), Model 33, Stepping 2\n"
	                          "  Features:\n");
}

TEST_F(CPUIDScripted, AMDWithFewExtendedLeaves)
{
	SetVendor("AuthenticAMD", 1);
	Leaves[{1, 0}] = {0x00000F48, 0x00000600, 0, 1u << 19}; // line size 6 x 8
	Leaves[{0x80000001, 0}] = {0x00000F58, 0, 0, 7};
	// Scripted although the maximum below stops short of it: if it were read, the line size would
	// be 64 and not 48.
	Leaves[{0x80000005, 0}] = {0, 0, 0x20080140, 0};

	// Brand leaves but no cache leaf: the line size stays the leaf 1 value.
	Leaves[{0x80000000, 0}] = {0x80000004, 0, 0, 0};
	ProcessorInfo info = Detect();
	EXPECT_EQ(info.L1DataCache[0], 48);
	EXPECT_EQ(info.ExtStepping, 8);
	EXPECT_EQ(info.ExtModel, 5);
	EXPECT_EQ(info.ExtFamily, 15);
	EXPECT_FALSE(Asked.count(0x80000005));

	// Only leaf 0x80000001: no brand, but the extended signature is still read.
	Leaves[{0x80000000, 0}] = {0x80000001, 0, 0, 0};
	info = Detect();
	EXPECT_EQ(info.ExtLeaf1Edx, 7u);
	EXPECT_FALSE(Asked.count(0x80000002));

	// No extended leaves at all.
	Leaves[{0x80000000, 0}] = {0x80000000, 0, 0, 0};
	info = Detect();
	// The table still holds 7 for this register, so the zero comes from skipping the leaf.
	EXPECT_EQ(info.ExtLeaf1Edx, 0u);
	EXPECT_FALSE(Asked.count(0x80000001));
}

TEST(CPUIDDescribe, FeaturesInTheirOrder)
{
	ProcessorInfo info = {};
	strcpy(info.Vendor, "GenuineIntel");
	info.Leaf1Edx = 1u << 26;
	// The output order isn't the bit order: FMA3 is bit 12 yet follows F16C, bit 29.
	info.Leaf1Ecx = (1u << 0) | (1u << 9) | (1u << 19) | (1u << 20) | (1u << 28) | (1u << 29) | (1u << 12);
	info.Leaf7Ebx = (1u << 5) | (1u << 16) | (1u << 3) | (1u << 8);
	info.HasHyperThreading = 1;
	std::string text = DescribeCPU(info).GetText();
	EXPECT_NE(text.find("  Features: SSE2 SSE3 SSSE3 SSE4.1 SSE4.2 AVX AVX2 AVX512 F16C FMA3 BMI1 BMI2 "
	                    "HyperThreading\n"),
	          std::string::npos);
}

TEST(CPUIDDescribe, EmptyVendorGivesNoText)
{
	ProcessorInfo info = {};
	// A brand is present, so the empty result depends on the vendor alone.
	strcpy(info.Brand, "Something");
	EXPECT_TRUE(DescribeCPU(info).IsEmpty());
}

TEST(CPUIDDescribe, UnterminatedTextsStayInsideTheirFields)
{
	ProcessorInfo info = {};
	// Fills the fields to the last byte, with no terminator. The first line is then 15 characters
	// of label, 16 of vendor and the line end, 32 in all.
	memset(info.Vendor, 'V', sizeof(info.Vendor));
	memset(info.Brand, 'B', sizeof(info.Brand));
	std::string text = DescribeCPU(info).GetText();
	EXPECT_EQ(text.substr(0, 32), "CPU Vendor ID: " + std::string(16, 'V') + "\n");
	EXPECT_NE(text.find("  Name: " + std::string(48, 'B') + "\n"), std::string::npos);
}

TEST(CPUIDMachine, DescriptionOfThisProcessor)
{
	// Without a scripted function this reads the real processor, so the test can check only the
	// shape and its agreement with CPU, not fixed text.
	DetectCPU(CPU);
	ASSERT_EQ(strlen(CPU.Vendor), 12u);
	EXPECT_NE(CPU.L1DataCache[0], 0);
	std::string text = DescribeCPU(CPU).GetText();

	// The shape, line by line: vendor, optional name, family line, features.
	std::vector<std::string> lines;
	// Collects only lines that end in a newline; leftover text would be dropped, which is why the
	// last character is checked separately.
	for (size_t pos = 0, nl; (nl = text.find('\n', pos)) != std::string::npos; pos = nl + 1)
	{
		lines.push_back(text.substr(pos, nl - pos));
	}
	// These have to be ASSERTs: the code below indexes lines[1] and lines[size - 2].
	ASSERT_GE(lines.size(), 3u);
	ASSERT_EQ(text.back(), '\n');
	ASSERT_LE(lines.size(), 4u);
	EXPECT_EQ(lines[0], "CPU Vendor ID: " + std::string(CPU.Vendor));
	EXPECT_EQ(lines.size() == 4, lines[1].rfind("  Name: ", 0) == 0);
	// Counted from the end, the family line is found with or without a name line.
	const std::string &family = lines[lines.size() - 2];
	int f = -1, ef = -1, m = -1, st = -1;
	if (CPU.IsAMD)
	{
		EXPECT_EQ(sscanf(family.c_str(), "  Family %d (%d), Model %d, Stepping %d", &f, &ef, &m, &st), 4)
		    << family;
		EXPECT_EQ(ef, CPU.ExtFamily);
	}
	else
	{
		EXPECT_EQ(sscanf(family.c_str(), "  Family %d, Model %d, Stepping %d", &f, &m, &st), 3) << family;
	}
	EXPECT_EQ(f, CPU.Family);
	const std::string &features = lines.back();
	ASSERT_EQ(features.rfind("  Features:", 0), 0u);
	// "  Features:" is 11 characters long, so this looks at the names alone.
	for (char c : features.substr(11))
		EXPECT_TRUE(isalnum((unsigned char)c) || c == ' ' || c == '.') << features;
	// Starts behind the two-space indent; a double space later would mean a feature was added with
	// a stray separator.
	EXPECT_EQ(features.find("  ", 2), std::string::npos);

	size_t name = text.find("  Name: ");
	if (name != std::string::npos)
	{
		std::string brand = text.substr(name + 8, text.find('\n', name) - name - 8);
		EXPECT_NE(brand[0], ' ');
		EXPECT_EQ(brand.find("  "), std::string::npos) << brand;
	}
	EXPECT_EQ(CPU.IsAMD != 0, std::string(CPU.Vendor) == "AuthenticAMD");
	EXPECT_EQ(CPU.IsAMD != 0, text.find("), Model ") != std::string::npos);
	// x86-64 processors all have SSE2.
	EXPECT_NE(text.find(" SSE2"), std::string::npos);
}

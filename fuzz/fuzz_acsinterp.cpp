// libFuzzer harness for the ACS interpreter: the input is code inside a module whose header and
// directory are valid. Its first byte picks the form (chunked or compact) and the number of
// scripts; the next bytes give each script's start in the code, two functions' starts and
// counts, and the rest is the code itself, so truncated operands, bad jump targets, stray
// returns and case tables reaching past the module are what runs. Crashes, hangs and overreads
// are findings.
#include "acsfuzz.h"

namespace
{
	void Put32(std::vector<uint8_t> &out, uint32_t v)
	{
		for (int i = 0; i < 4; i++)
			out.push_back(uint8_t(v >> (8 * i)));
	}
	void Put16(std::vector<uint8_t> &out, uint32_t v)
	{
		out.push_back(uint8_t(v));
		out.push_back(uint8_t(v >> 8));
	}
	void Chunk(std::vector<uint8_t> &out, const char *id, const std::vector<uint8_t> &data)
	{
		out.insert(out.end(), id, id + 4);
		Put32(out, uint32_t(data.size()));
		out.insert(out.end(), data.begin(), data.end());
	}
} // namespace

extern "C" const char *__lsan_default_suppressions()
{
	return "leak:FNamespaceManager::NewNamespace\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 8) return 0;
	const bool compact = data[0] & 1;
	const int scripts = 1 + ((data[0] >> 1) & 3);
	const size_t head = 1 + 2 * scripts + 4;
	if (size < head) return 0;
	const std::vector<uint8_t> code(data + head, data + size);
	const uint32_t codeSize = uint32_t(code.size());
	auto offset = [&](size_t at)
	{ return codeSize == 0 ? 8u : 8u + uint32_t(data[at] | data[at + 1] << 8) % codeSize; };

	std::vector<uint8_t> module = {'A', 'C', 'S', uint8_t(compact ? 'e' : 'E'), 0, 0, 0, 0};
	module.insert(module.end(), code.begin(), code.end());
	const uint32_t first = uint32_t(module.size());
	module[4] = uint8_t(first), module[5] = uint8_t(first >> 8), module[6] = uint8_t(first >> 16);
	std::vector<uint8_t> sptr, func, strl;
	for (int i = 0; i < scripts; i++)
	{
		Put16(sptr, uint32_t(i + 1));
		Put16(sptr, i == 0 ? 1 : 0); // the first script is an OPEN one
		Put32(sptr, offset(1 + 2 * i));
		Put32(sptr, 2);
	}
	for (int i = 0; i < 2; i++)
	{
		func.push_back(uint8_t(data[1 + 2 * scripts + 2 * i] & 3));
		func.push_back(uint8_t(data[2 + 2 * scripts + 2 * i] & 7));
		func.push_back(1);
		func.push_back(0);
		Put32(func, offset(1 + 2 * scripts + 2 * i));
	}
	Put32(strl, 0);
	Put32(strl, 2);
	Put32(strl, 0);
	Put32(strl, 20);
	Put32(strl, 22);
	strl.insert(strl.end(), {'a', 0, 'b', 'c', 0});
	Chunk(module, "SPTR", sptr);
	Chunk(module, "FUNC", func);
	Chunk(module, "STRL", strl);
	Chunk(module, "ARAY", {0, 0, 0, 0, 8, 0, 0, 0});
	Chunk(module, "JUMP", {8, 0, 0, 0});
	while (module.size() < 32)
		module.push_back(0);
	acsfuzz::Run(module, {});
	return 0;
}

// libFuzzer harness for the obituary formatter: peers choose the names it inserts and mods the
// texts, so neither may crash it, read past them or make it lose text. The input's first byte is
// the gender (signed, so out-of-range values are tried), then the text, the victim's name and the
// killer's name separated by NULs; a missing name is passed as null.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "simulation/actors/damage.h"
#include "framework/utility/fstring.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size == 0) return 0;
	const int gender = int(static_cast<int8_t>(data[0]));
	std::string rest(reinterpret_cast<const char *>(data + 1), size - 1);
	std::string parts[3];
	int count = 0;
	size_t start = 0;
	while (count < 3)
	{
		const size_t end = rest.find('\0', start);
		parts[count++] = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
		if (end == std::string::npos) break;
		start = end + 1;
	}
	const char *victim = count > 1 ? parts[1].c_str() : nullptr;
	const char *killer = count > 2 ? parts[2].c_str() : nullptr;
	FString out;
	FormatGenderedMessage(parts[0].c_str(), out, gender, victim, killer);
	// A text without codes comes back as it was.
	if (parts[0].find('%') == std::string::npos && parts[0] != out.GetText()) abort();
	return 0;
}

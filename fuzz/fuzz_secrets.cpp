// libFuzzer harness for the "secret" command's reader: the input is one SECRETS lump's text,
// printed for a map with no level loaded (the other-map colours) and then for the map named by
// the first line. Nothing may crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "game/cheatcommands.h"
#include "gameharness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	GameHarness::Init();
	const char *text = reinterpret_cast<const char *>(data);
	PrintSecretHints(text, size, "MAP01");
	const char *feed = static_cast<const char *>(memchr(text, '\n', size));
	std::string first(text, feed != nullptr ? size_t(feed - text) : size);
	if (first.size() > 2 && first[0] == '[' && first.back() == ']')
		PrintSecretHints(text, size, first.substr(1, first.size() - 2).c_str());
	return 0;
}

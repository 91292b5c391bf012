// libFuzzer harness for the launcher's reading of the interface languages out of a menu
// definition text. Script errors may be raised (the launcher catches them and hides its list);
// nothing may crash, hang or leak, and no pair read may have the code "auto".
#include <strings.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "framework/launcher/launcherpages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	std::vector<std::pair<std::string, std::string>> languages;
	try
	{
		ReadLauncherLanguages(reinterpret_cast<const char *>(data), size, languages);
	}
	catch (const std::exception &)
	{
	}
	for (const auto &pair : languages)
		if (strcasecmp(pair.first.c_str(), "auto") == 0) __builtin_trap();
	return 0;
}

// Lumps that include each other in a fan: each of thirteen levels includes the next eight times.
// Free of loops and within every reader's depth limit, yet 8^13 parses without a total limit;
// the reader tests mount them to show the total stops it.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace testsupport
{
	// (name, text) pairs: `first` includes level 1 once; level k includes level k + 1 eight
	// times, through `directive` and the names `prefix` + k + `suffix` (quoted when `quote`).
	inline std::vector<std::pair<std::string, std::string>> IncludeFanOut(const std::string &directive,
	                                                                      const std::string &prefix,
	                                                                      const std::string &suffix,
	                                                                      bool quote)
	{
		auto name = [&](int level) { return prefix + std::to_string(level) + suffix; };
		auto include = [&](int level)
		{ return directive + " " + (quote ? "\"" + name(level) + "\"" : name(level)) + "\n"; };
		std::vector<std::pair<std::string, std::string>> lumps;
		for (int level = 1; level <= 13; level++)
		{
			std::string text;
			for (int i = 0; i < 8 && level < 13; i++)
				text += include(level + 1);
			lumps.push_back({name(level), text});
		}
		lumps.insert(lumps.begin(), {"", include(1)});
		return lumps;
	}

	// The message every reader gives once the fan passes the total.
	inline constexpr const char *IncludeLimitMessage = "goes past the limit of 1024 includes in one lump";
} // namespace testsupport

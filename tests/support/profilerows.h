// Reading the program's thinker profile (`profilethinkers`) from what it printed.
#pragma once

#include <sstream>
#include <string>

namespace profilerows
{
	// Whether `output` has a profile row of `cls` with `calls` calls: total, average, calls and the
	// class name, with colour codes between.
	inline bool HasProfileRow(const std::string &output, const std::string &cls, int calls)
	{
		std::istringstream lines(output);
		for (std::string line; std::getline(lines, line);)
		{
			std::string plain;
			for (size_t i = 0; i < line.size(); i++)
			{
				if (line[i] == '\x1c')
					i++;
				else
					plain += line[i];
			}
			std::istringstream cells(plain);
			std::string total, average, count, name;
			if (cells >> total >> average >> count >> name && name == cls && count == std::to_string(calls))
				return true;
		}
		return false;
	}
} // namespace profilerows

// The list of paths the file system mounts, from the paths a test made.
#pragma once

#include <string>
#include <vector>

#include "framework/utility/dynarray.h"
#include "framework/utility/fstring.h"

namespace testsupport
{
	inline TDynArray<FString> PathList(const std::vector<std::string> &paths)
	{
		TDynArray<FString> list;
		for (const std::string &path : paths)
		{
			list.Push(FString(path.c_str()));
		}
		return list;
	}
} // namespace testsupport

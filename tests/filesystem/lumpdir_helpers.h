// Helpers of the lump directory and mounting tests: a lump read back as text. WADs, zip archives
// and MD5 digests come from the shared test support (testfiles.h), mount lists from pathlist.h.
#pragma once

#include <string>

#include "framework/filesystem/filesystem.h"
#include "pathlist.h"
#include "resourcetest_helpers.h"
#include "testfiles.h"

namespace lumpdirtest
{
	inline std::string LumpText(FileSystem &fs, int lump)
	{
		FileData data = fs.ReadFile(lump);
		return std::string(static_cast<const char *>(data.data()) ? static_cast<const char *>(data.data())
		                                                          : "",
		                   data.size());
	}
} // namespace lumpdirtest

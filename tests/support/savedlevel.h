// What a savegame holds of its level, read back with Python's zipfile and json the way any tool
// outside the engine would read it: the level's objects of one class, each printed as one line.
#pragma once

#include <filesystem>
#include <string>

#include "commandrun.h"

namespace testsupport
{
	// One line for each object of class `classtype` in the level `map` ("map01") of the savegame
	// `save`: the Python expression `line`, over the object `o` (a dict of its saved keys), printed.
	inline std::string SavedLevelObjects(const std::filesystem::path &save, const std::string &map,
	                                     const std::string &classtype, const std::string &line)
	{
		return RunCommand("python3 -c 'import sys, json, zipfile\n"
		                  "level = json.loads(zipfile.ZipFile(sys.argv[1]).read(\"" +
		                  map +
		                  ".map.json\"))\n"
		                  "for o in level[\"objects\"]:\n"
		                  "    if isinstance(o, dict) and o.get(\"classtype\") == \"" +
		                  classtype + "\":\n        print(" + line + ")' '" + save.string() + "' 2>&1")
		    .Output;
	}
} // namespace testsupport

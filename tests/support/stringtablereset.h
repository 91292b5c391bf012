// The program's string table emptied, for tests that read texts by their keys: without a table
// the key stands for its text, whatever LANGUAGE an earlier test of the program loaded.
#pragma once

#include "framework/utility/stringtable.h"

namespace testsupport
{
	inline void ForgetStringTable()
	{
		GStringTable.Tables.Clear();
		GStringTable.Macros.Clear();
		GStringTable.UpdateLanguage(nullptr);
	}
} // namespace testsupport

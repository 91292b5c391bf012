// The message of a script abort, for the native tests that check which calls abort and with
// what text. Header-only; the tests of this folder include it beside their own helpers.
#pragma once

#include <string>

#include "framework/scriptruntime/vm/vmerrors.h"

// The message of the script abort `call` raises, "" when it raises none.
template <class F> std::string AbortOf(F &&call)
{
	try
	{
		call();
	}
	catch (const CVMAbortException &err)
	{
		return err.what();
	}
	return "";
}

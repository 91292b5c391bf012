// The first stage of a test's engine start (enginestart.h): every console variable the program's
// libraries declare, registered once a program. Its own header, so that a test of a library
// below the simulation takes this stage without the headers of the later ones.
#pragma once

#include "framework/console/cvars.h"

namespace testsupport
{
	// The declared variables are the program's for its whole run, as at start-up: a later call
	// finds them registered (by the first declaration's name) and does nothing.
	inline void RegisterDeclaredCVarsOnce()
	{
		bool registered = false, first = true;
		AutoSegs::CVarDecl.ForEach<FCVarDecl>(
		    [&](FCVarDecl *decl)
		    {
			    if (first) registered = FindConsoleVariable(decl->Name) != nullptr;
			    first = false;
		    });
		if (!registered) RegisterDeclaredCVars();
	}
} // namespace testsupport

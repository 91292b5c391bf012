// libFuzzer harness for the KScript compiler behind the front end: the input is one lump's text,
// parsed as a base lump, then given to the semantic pass (types, constants, fields, function
// declarations, bodies to expression trees) and the build queue (resolve and emit), as the
// start-up does for every KSCRIPT lump. Errors may be reported; nothing may crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "framework/scriptruntime/objects/dobject.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "framework/compiler/kcccompiler.h"
#include "framework/compiler/kscriptparse.h"
#include "framework/utility/printf.h"
#include "framework/utility/sourcelocation.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vmbuilder.h"
#include "framework/scriptruntime/vm/vmnatives.h"

// The registry, the built-in types and the native tables are made once for the whole run and
// live until the process ends, as in the engine; so do the classes and functions that inputs
// declare, which stay reachable through the registry.
extern "C" const char *__lsan_default_suppressions()
{
	return "leak:InitBasicTypes\n";
}

namespace
{
	int Quiet(int, const char *text)
	{
		return int(__builtin_strlen(text));
	}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static bool ready = false;
	if (!ready)
	{
		PClassInfo::bShutdown = false;
		PClassInfo::StaticInit();
		InitBasicTypes();
		// What the base archive's "class Object native" gives every later unit.
		NewClassType(RUNTIME_CLASS(DObject));
		InitNativeTables();
		SetPrintStringHook(Quiet);
		// At the end the registry goes down as at a restart, so that the leak check at exit
		// finds the types, symbols and descriptors released.
		atexit(
		    []
		    {
			    PClassInfo::StaticShutdown();
			    GC::DeletePinSentinel();
		    });
		ready = true;
	}
	ScriptErrorCount = 0;
	ScriptWarningCount = 0;
	SyntaxTree tree;
	PSymbolTable declared;
	PSymbolTable space;
	space.SetParent(NamespaceManager.GlobalSymbols());
	try
	{
		FScriptScanner sc;
		sc.OpenMem("fuzz.pk3:kscript", reinterpret_cast<const char *>(data), size);
		KScript_ParseBase(sc, &tree);
	}
	catch (const CRecoverableError &)
	{
		// The parse ends the load here.
		ScriptErrorCount = 0;
		return 0;
	}
	catch (const CFatalError &)
	{
		// A list the parser's recovery lost without a report stops the engine with its message,
		// an orderly end of the program; the next input stands for a new run of it.
		HasFatalError = InFatalError = false;
		ScriptErrorCount = 0;
		return 0;
	}
	if (ScriptErrorCount > 0)
	{
		// The start-up stops before compiling a lump that did not parse.
		ScriptErrorCount = 0;
		return 0;
	}
	try
	{
		{
			KCCCompiler compiler(tree, &declared, &space, -1, tree.LanguageVersion);
			compiler.Compile();
		}
		FunctionBuildList.Build();
	}
	catch (const CRecoverableError &)
	{
		// A load-ending error; what was queued must still be released.
		FunctionBuildList.Build();
	}
	ScriptErrorCount = 0;
	ScriptWarningCount = 0;
	return 0;
}

// libFuzzer harness for the KScript front end: the input is one lump's text, parsed as a base
// lump (version directive, tokens, the generated parser) and then dumped and deep-copied, as
// -dumpast and mixin expansion would. Errors may be reported; nothing may crash, hang or leak.
#include <cstddef>
#include <cstdint>

#include "framework/utility/engineerrors.h"
#include "framework/compiler/kscriptparse.h"
#include "framework/utility/sourcelocation.h"
#include "framework/compiler/syntaxdump.h"
#include "framework/scriptruntime/objects/types.h"

// The built-in types are made once for the whole run and live until the process ends, as in the
// engine.
extern "C" const char *__lsan_default_suppressions()
{
	return "leak:InitBasicTypes\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (BuiltinSInt32 == nullptr) InitBasicTypes();
	ScriptErrorCount = 0;
	SyntaxTree tree;
	try
	{
		FScriptScanner sc;
		sc.OpenMem("fuzz.pk3:kscript", reinterpret_cast<const char *>(data), size);
		KScript_ParseBase(sc, &tree);
	}
	catch (const CRecoverableError &)
	{
		// A bad version directive or a tree broken beyond recovery ends the parse, as it ends
		// the load; what was built so far must still be sound.
	}
	catch (const CFatalError &)
	{
		// A list the parser's recovery lost without a report of its own stops the engine with its
		// message ("Internal script compiler error"), an orderly end of the program, not a fault
		// of the harness's to find; the tree is not used after it. The next input stands for a new
		// run of the program, which the engine's once-only fatal state would otherwise end.
		HasFatalError = InFatalError = false;
		ScriptErrorCount = 0;
		return 0;
	}
	try
	{
		FString text;
		DumpSyntaxTree(text, tree.TopNode);
		SyntaxNode *copy = tree.CopyNode(tree.TopNode, true);
		FString again;
		DumpSyntaxTree(again, copy);
		if (!(again == text)) __builtin_trap();
	}
	catch (const CRecoverableError &)
	{
		// Nesting past the walk limit.
	}
	ScriptErrorCount = 0;
	return 0;
}

// Helpers of the compiler tests: parse a KScript text as a base lump and capture what it prints.
#pragma once

#include <string>

#include "objtest_env.h"
#include "framework/compiler/kscriptparse.h"
#include "framework/utility/printf.h"
#include "framework/utility/sourcelocation.h"
#include "framework/compiler/syntaxdump.h"
#include "framework/compiler/syntaxtree.h"
#include "framework/scriptruntime/objects/types.h"

namespace kscripttest
{
	inline std::string Printed;
	inline int CapturePrint(int, const char *text)
	{
		Printed += text;
		return int(strlen(text));
	}

	struct ParseResult
	{
		std::string Dump;
		std::string Output;
		int Errors;
	};

	// The object model's built-in types, set up once and released at the end of the program.
	inline void EnsureTypes()
	{
		ObjTest::EnsureObjectModel();
	}

	// Parses the base text open in `sc` into `tree`, with its dump, what it printed and its
	// error count.
	inline ParseResult ParseScanner(SyntaxTree &tree, FScriptScanner &sc)
	{
		EnsureTypes();
		Printed.clear();
		PrintStringFunc old = SetPrintStringHook(CapturePrint);
		ScriptErrorCount = 0;
		ParseResult r;
		try
		{
			KScript_ParseBase(sc, &tree);
			FString dump;
			DumpSyntaxTree(dump, tree.TopNode);
			r.Dump = dump.GetText();
		}
		catch (...)
		{
			SetPrintStringHook(old);
			throw;
		}
		SetPrintStringHook(old);
		r.Output = Printed;
		r.Errors = ScriptErrorCount;
		ScriptErrorCount = 0;
		return r;
	}

	// Parses `text` as a base lump named "test.pk3:kscript" into `tree`.
	inline ParseResult ParseInto(SyntaxTree &tree, const std::string &text,
	                             const char *name = "test.pk3:kscript")
	{
		FScriptScanner sc;
		sc.OpenMem(name, text.data(), text.size());
		return ParseScanner(tree, sc);
	}

	inline ParseResult Parse(const std::string &text)
	{
		SyntaxTree tree;
		return ParseInto(tree, text);
	}
} // namespace kscripttest

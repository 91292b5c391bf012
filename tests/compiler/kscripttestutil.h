// Helpers of the compiler tests: parse a KScript text as a base lump and capture what it prints.
#pragma once

#include <string>

#include "kscriptparse.h"
#include "printf.h"
#include "sourcelocation.h"
#include "syntaxdump.h"
#include "syntaxtree.h"
#include "types.h"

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

	inline void EnsureTypes()
	{
		if (BuiltinSInt32 == nullptr) InitBasicTypes();
	}

	// Parses `text` as a base lump named "test.pk3:kscript" into `tree`.
	inline ParseResult ParseInto(SyntaxTree &tree, const std::string &text, const char *name = "test.pk3:kscript")
	{
		EnsureTypes();
		Printed.clear();
		PrintStringFunc old = SetPrintStringHook(CapturePrint);
		ScriptErrorCount = 0;
		ParseResult r;
		try
		{
			FScriptScanner sc;
			sc.OpenMem(name, text.data(), text.size());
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

	inline ParseResult Parse(const std::string &text)
	{
		SyntaxTree tree;
		return ParseInto(tree, text);
	}
}

// Helpers of the tests that compile KScript source, build its bodies and run them: the whole
// compile-and-build step with its messages, the functions it made, and unit-numbered names.
#pragma once

#include <string>

#include "kcc_test_tree.h"
#include "vm.h"
#include "vmbuilder.h"
#include "vmnatives.h"

namespace SourceRun
{
	// Compiles the source and builds its bodies; the error count of both, the messages in Printed.
	inline int CompileAndBuild(KccTest::Unit &u, const std::string &source)
	{
		InitNativeTables();
		int errors = u.CompileSource(source);
		std::string printed = KccTest::Printed;
		PrintStringFunc old = SetPrintStringHook(KccTest::Capture);
		KccTest::Printed.clear();
		ScriptErrorCount = 0;
		FunctionBuildList.Build();
		SetPrintStringHook(old);
		errors += ScriptErrorCount;
		ScriptErrorCount = 0;
		KccTest::Printed = printed + KccTest::Printed;
		return errors;
	}

	inline PFunction *Symbol(KccTest::Unit &u, const char *cls, const char *name)
	{
		PType *t = u.TypeOf(cls);
		if (t == nullptr) return nullptr;
		PSymbol *sym = t->Symbols.FindSymbol(FName(name), false);
		if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PFunction))) return nullptr;
		return static_cast<PFunction *>(sym);
	}

	inline VMFunction *Method(KccTest::Unit &u, const char *cls, const char *name)
	{
		PFunction *f = Symbol(u, cls, name);
		return f != nullptr ? f->Variants[0].Implementation : nullptr;
	}

	// Every "@" of the text replaced by the unit's number, so that each unit of a table declares
	// classes of its own.
	inline std::string Numbered(std::string text, int unit)
	{
		const std::string suffix = std::to_string(unit);
		for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@'))
			text.replace(at, 1, suffix);
		return text;
	}

	// The source must fail to compile or build, with the message among its reports.
	inline void ExpectReported(const std::string &source, const std::string &message)
	{
		KccTest::Unit u;
		EXPECT_GT(CompileAndBuild(u, source), 0) << source;
		EXPECT_NE(KccTest::Printed.find(message), std::string::npos) << source << "\n" << KccTest::Printed;
	}
} // namespace SourceRun

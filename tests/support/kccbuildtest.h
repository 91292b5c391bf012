// KScript source compiled and built in one step, and the built functions looked up by class and
// name, for the tests that run what the source compiles to.
#pragma once

#include <string>

#include "kcc_test_tree.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmbuilder.h"
#include "framework/scriptruntime/vm/vmnatives.h"

namespace KccTest
{
	inline PFunction *FunctionSymbol(Unit &u, const char *cls, const char *name)
	{
		PType *t = u.TypeOf(cls);
		if (t == nullptr) return nullptr;
		PSymbol *sym = t->Symbols.FindSymbol(FName(name), false);
		if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PFunction))) return nullptr;
		return static_cast<PFunction *>(sym);
	}

	// The built implementation of the class's function; null when there is none.
	inline VMFunction *Method(Unit &u, const char *cls, const char *name)
	{
		PFunction *f = FunctionSymbol(u, cls, name);
		return f != nullptr ? f->Variants[0].Implementation : nullptr;
	}

	// Compiles (with `Compiler`) and builds the source; the error count of both, the messages in
	// Printed.
	template <class Compiler = KCCCompiler> int CompileAndBuild(Unit &u, const std::string &source)
	{
		InitNativeTablesOnce();
		int errors = u.CompileSource<Compiler>(source);
		std::string printed = Printed;
		PrintStringFunc old = SetPrintStringHook(Capture);
		Printed.clear();
		ScriptErrorCount = 0;
		FunctionBuildList.Build();
		SetPrintStringHook(old);
		errors += ScriptErrorCount;
		ScriptErrorCount = 0;
		Printed = printed + Printed;
		return errors;
	}

	// The text with every "@" replaced by `suffix`, so that each unit of a table declares classes of
	// its own.
	inline std::string Numbered(std::string text, const std::string &suffix)
	{
		for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@'))
			text.replace(at, 1, suffix);
		return text;
	}

	inline std::string Numbered(const std::string &text, int unit)
	{
		return Numbered(text, std::to_string(unit));
	}

	// The source must fail to compile or build, with the message among its reports.
	inline void ExpectReported(const std::string &source, const std::string &message)
	{
		Unit u;
		EXPECT_GT(CompileAndBuild(u, source), 0) << source;
		EXPECT_NE(Printed.find(message), std::string::npos) << source << "\n" << Printed;
	}

	// What the function returns when called with `self` (none when null); `init` stays in the
	// result when it returns nothing.
	template <class T> T RunScript(VMFunction *f, DObject *self = nullptr, T init = T{})
	{
		T result = init;
		VMReturn ret(&result);
		VMValue param(self);
		VMCall(f, &param, self != nullptr ? 1 : 0, &ret, 1);
		return result;
	}
} // namespace KccTest

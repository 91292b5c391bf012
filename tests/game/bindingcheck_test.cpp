// The native binding check over the whole program: every native any library registers is declared
// by the base archive, those of types the archive does not declare at all included. Here because
// only the game's program links every library's natives.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "framework/compiler/expression.h"
#include "framework/compiler/kcccompiler.h"
#include "modscripts.h"

namespace
{
	// Types whose scripts come with later work (menus).
	// The list only shrinks: a type that becomes declared must leave it, which the test enforces.
	const std::set<std::string> PendingTypes = {};

	// The base archive compiles once a process (its classes stay registered).
	std::string CompileBaseArchive()
	{
		static const std::string failure =
		    modscripts::CompileWithMod("tarvex_binding_check", "version \"4.13\"\n");
		return failure;
	}

	// The undeclared natives the check reports, by type.
	std::map<std::string, std::set<std::string>> UndeclaredByType(const std::string &report)
	{
		std::map<std::string, std::set<std::string>> byType;
		const std::string head = "The native function '";
		for (size_t at = report.find(head); at != std::string::npos; at = report.find(head, at + 1))
		{
			const size_t begin = at + head.size();
			const size_t end = report.find('\'', begin);
			const std::string full = report.substr(begin, end - begin);
			const size_t dot = full.rfind('.');
			byType[full.substr(0, dot)].insert(full.substr(dot + 1));
		}
		return byType;
	}
} // namespace

TEST(NativeBindingCheck, EveryRegisteredNativeIsDeclaredSaveThePendingTypes)
{
	ASSERT_EQ(CompileBaseArchive(), "") << KccTest::Printed;
	KccTest::Printed.clear();
	PrintStringFunc old = SetPrintStringHook(KccTest::Capture);
	const int missing = ReportUndeclaredNatives();
	SetPrintStringHook(old);
	const auto byType = UndeclaredByType(KccTest::Printed);
	int counted = 0;
	for (const auto &[type, functions] : byType)
	{
		counted += int(functions.size());
		if (PendingTypes.count(type) != 0) continue;
		std::string names;
		for (const std::string &f : functions)
			names += " " + f;
		ADD_FAILURE() << "natives of " << type << " are declared by no script:" << names;
	}
	EXPECT_EQ(counted, missing) << KccTest::Printed;
	for (const std::string &type : PendingTypes)
		EXPECT_EQ(byType.count(type), 1u) << type << " is declared now: take it off the pending list";
}

TEST(NativeBindingCheck, ATypeNoScriptDeclaresFailsTheCheck)
{
	// The base archive alone declares no "NoSuchType"; a native registered for it must be named.
	static const AFuncDesc stray = {"FNoSuchType", "Orphan", nullptr, nullptr, nullptr};
	ASSERT_EQ(CompileBaseArchive(), "") << KccTest::Printed;
	NativeFunctionTable.Push(stray);
	KccTest::Printed.clear();
	PrintStringFunc old = SetPrintStringHook(KccTest::Capture);
	ReportUndeclaredNatives();
	SetPrintStringHook(old);
	NativeFunctionTable.Pop();
	EXPECT_NE(KccTest::Printed.find("The native function 'NoSuchType.Orphan' is not declared by any script"),
	          std::string::npos)
	    << KccTest::Printed;
}

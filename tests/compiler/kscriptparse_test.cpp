// The KScript front end from source text to syntax tree: dumps of the tree for tables of
// sources, the version directive, syntax errors and their recovery, and the safe forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/utility/engineerrors.h"
#include "kscripttestutil.h"

using kscripttest::Parse;

namespace
{
	struct DumpCase
	{
		const char *Source;
		const char *Dump;
	};

	// The examples of the dump's own description, one per form.
	const DumpCase GoldenDumps[] = {
	    {"const X = 1;", "((constant-def 'X' (expr-const 1)))"},
	    // The name table keeps the spelling a name was first entered with, and one-letter names
	    // are predefined, so the class example uses longer names.
	    {"class Alpha : Beta { int xval; }",
	     "((class 'Alpha' ((identifier 'Beta')) nil 00000000\n"
	     "  (var-declarator 00000000 ((basic-type nil sint32)) ((var-name nil 'xval')))))"},
	    {"", "nil"},
	    {"const S = \"\\x09\\\"\\xE9\";", "((constant-def 'S' (expr-const \"\\x09\\\"\\xE9\")))"},
	    {"const U = 5u;", "((constant-def 'U' (expr-const 5u)))"},
	    {"const F = 1.5;", "((constant-def 'F' (expr-const 1.5000)))"},
	    {"const NegConst = -5; const M = -1.5; const P = +5;",
	     "((constant-def 'NegConst' (expr-const -5))\n (constant-def 'M' (expr-const -1.5000))\n"
	     " (constant-def 'P' (expr-const 5)))"},
	    {"const Vec = (1, 2);", "((constant-def 'Vec' (expr 11 ((expr-const 1)) ((expr-const 2)) nil nil)))"},
	    {"const J = \"ab\" \"cd\";", "((constant-def 'J' (expr-const \"abcd\")))"},
	    {"enum Kind { A1, B1 = 5, C1, D1 = X1, F1 }",
	     "((enum 'Kind' intauto ...)\n (constant-def 'A1' (expr-const 0))\n (constant-def 'B1' (expr-const "
	     "5))\n"
	     " (constant-def 'C1' (expr-const 6))\n (constant-def 'D1' (expr-id 'X1'))\n"
	     " (constant-def 'F1' (expr 22 ((expr-id 'D1')) ((expr-const 1)))) (enum-term))"},
	    {"enum K : uint8 { }", "((enum 'K' uint8 nil))"},
	    {"class Dee : Actor { default { Health 100; +SOLID; -SHOOTABLE Speed 8; } }",
	     "((class 'Dee' ((identifier 'Actor')) nil 00000000\n  (default\n"
	     "   (property-stmt (identifier 'Health') (expr-const 100))\n   (flag-stmt (identifier 'SOLID') 1)\n"
	     "   (flag-stmt (identifier 'SHOOTABLE') 0)\n   (property-stmt (identifier 'Speed') (expr-const "
	     "8)))))"},
	    {"class T { states { Spawn: POSS AB 10 A_Look; Loop; See: goto Super::Spawn + 2; } }",
	     "((class 'T' nil nil 00000000\n  (states nil\n   (state-label 'Spawn')\n"
	     "   (state-line POSS ((expr-const 10)) AB nil (expr-func-call ((expr-id 'A_Look')) nil))\n"
	     "   (state-loop)\n   (state-label 'See')\n"
	     "   (state-goto ((identifier 'Super')) ((identifier 'Spawn')) ((expr-const 2))))))"},
	    {"class L { states { Spawn: TNT1 A 0 bright fast light(\"L1\", \"L2\") offset(1, 2) { A_Foo(); } "
	     "POSS A 5 { } Stop; } }",
	     "((class 'L' nil nil 00000000\n  (states nil\n   (state-label 'Spawn')\n"
	     "   (state-line TNT1 ((expr-const 0)) bright fast a ((expr-const 1) (expr-const 2))\n"
	     "    (compound-stmt\n     (expression-stmt (expr-func-call ((expr-id 'A_Foo')) nil))))\n"
	     "   (state-line POSS ((expr-const 5)) a nil nil)\n   (state-stop))))"},
	    {"extend class E2 { }", "((class 'E2' nil nil 00001000 nil))"},
	    {"version \"4.13\" class Q version(\"4.5\") abstract native { }",
	     "((class 'Q' nil nil 00200801 nil))"},
	    {"class R : S replaces G replaces H { }",
	     "((class 'r' ((identifier 'S')) ((identifier 'H')) 00000000 nil))"},
	};

	class DumpTable : public ::testing::TestWithParam<DumpCase>
	{
	};
} // namespace

TEST_P(DumpTable, SourceDumpsAsExpected)
{
	auto r = Parse(GetParam().Source);
	EXPECT_EQ(r.Errors, 0) << r.Output;
	EXPECT_EQ(r.Dump, GetParam().Dump);
}
INSTANTIATE_TEST_SUITE_P(KScript, DumpTable, ::testing::ValuesIn(GoldenDumps));

// Statements and expressions are checked as the dump of one function body.
TEST(KScriptParse, StatementShapesAndPrecedence)
{
	struct Case
	{
		const char *Body;
		const char *Dump; // the body's statements as dumped after "(compound-stmt"
	};
	const Case cases[] = {
	    {"a = b = cc;",
	     "(expression-stmt (expr 48 ((expr-id 'a')) ((expr 48 ((expr-id 'b')) ((expr-id 'cc'))))))"},
	    {"xx = a - b - cc;",
	     "(expression-stmt (expr 48 ((expr-id 'xx')) ((expr 23 ((expr 23 ((expr-id 'a')) ((expr-id 'b')))) "
	     "((expr-id 'cc'))))))"},
	    {"xx = a & b == cc;",
	     "(expression-stmt (expr 48 ((expr-id 'xx')) ((expr 40 ((expr 43 ((expr-id 'a')) ((expr-id 'b')))) "
	     "((expr-id 'cc'))))))"},
	    {"xx = a ? b : cc ? d : e;",
	     "(expression-stmt (expr 48 ((expr-id 'xx')) ((expr 61 ((expr-id 'a')) ((expr-id 'b')) "
	     "((expr 61 ((expr-id 'cc')) ((expr-id 'd')) ((expr-id 'e'))))))))"},
	    {"xx = -a ** b;", "(expression-stmt (expr 48 ((expr-id 'xx')) ((expr 27 ((expr 16 (expr-id 'a'))) "
	                      "((expr-id 'b'))))))"},
	    {"fn(a, , b);",
	     "(expression-stmt (expr-func-call ((expr-id 'fn'))\n      (func-parm 'None' (expr-id 'a'))\n"
	     "      (func-parm 'None' nil)\n      (func-parm 'None' (expr-id 'b'))))"},
	    {"until (done) Wait();", "(iteration-stmt start\n     ((expr 19 (expr-id 'done')))\n     nil\n"
	                             "     ((expression-stmt (expr-func-call ((expr-id 'Wait')) nil))))"},
	    {"for (;;) { }",
	     "(compound-stmt\n     (iteration-stmt start\n      nil\n      nil\n      ((compound-stmt nil))))"},
	    {"return;", "(return-stmt nil)"},
	    {"foreach (Actor a : list) { }",
	     "(cast-iteration-stmt (var-name nil 'Actor')\n     (var-name nil 'a')\n     ((expr-id 'list'))\n"
	     "     ((compound-stmt nil)))"},
	    {"[a, b] = fn();",
	     "(assign-stmt ((expr-id 'a') (expr-id 'b')) ((expr-func-call ((expr-id 'fn')) nil)))"},
	    {"let xx = null;", "(local-var-stmt ((basic-type nil let)) ((var-init nil ((expr-const)) 'xx')))"},
	};
	for (const Case &c : cases)
	{
		// A class name no other test spells: a name dumps as it was first spelled in the program.
		std::string src = std::string("version \"4.13\" class StmtHost { void F() { ") + c.Body + " } }";
		auto r = Parse(src);
		EXPECT_EQ(r.Errors, 0) << c.Body << "\n" << r.Output;
		std::string prefix =
		    "((class 'StmtHost' nil nil 00000000\n  (func-declarator 00000000 nil nil 'F' nil\n"
		    "   (compound-stmt\n    ";
		ASSERT_EQ(r.Dump.rfind(prefix, 0), 0u) << r.Dump;
		std::string body = r.Dump.substr(prefix.size());
		body = body.substr(0, body.size() - 4); // the closing parentheses of body, function and class
		EXPECT_EQ(body, c.Dump) << c.Body;
	}
}

TEST(KScriptParse, VersionDirective)
{
	struct Case
	{
		const char *Version;
		const char *Error; // null when accepted
	};
	const Case cases[] = {
	    {"4.13", nullptr},
	    {"4.13.0", nullptr},
	    {"2.0", nullptr},
	    {"4.", nullptr},
	    {"4.10.", nullptr},
	    {".5", nullptr},
	    {"4.13.1", "requires a newer version of Tarvex"},
	    {"4.14", "requires a newer version of Tarvex"},
	    {"5.0", "requires a newer version of Tarvex"},
	    {"4", "Bad version directive"},
	    {"4.10a", "Bad version directive"},
	    {"4.70000", "Bad version directive"},
	};
	for (const Case &c : cases)
	{
		std::string src = std::string("version \"") + c.Version + "\"\nconst X = 1;";
		if (c.Error == nullptr)
		{
			SyntaxTree tree;
			auto r = kscripttest::ParseInto(tree, src);
			EXPECT_EQ(r.Errors, 0) << c.Version;
			continue;
		}
		try
		{
			Parse(src);
			ADD_FAILURE() << c.Version << " was accepted";
		}
		catch (const CRecoverableError &e)
		{
			EXPECT_NE(std::string(e.what()).find(c.Error), std::string::npos)
			    << c.Version << ": " << e.what();
		}
	}
	SyntaxTree tree;
	kscripttest::ParseInto(tree, "version \"4.13\"");
	EXPECT_EQ(tree.LanguageVersion.major, 4);
	EXPECT_EQ(tree.LanguageVersion.minor, 13);
	// A number left out reads as 0.
	SyntaxTree bare;
	kscripttest::ParseInto(bare, "version \"4.\"");
	EXPECT_EQ(bare.LanguageVersion.major, 4);
	EXPECT_EQ(bare.LanguageVersion.minor, 0);
	EXPECT_EQ(bare.LanguageVersion.revision, 0u);
	SyntaxTree old;
	kscripttest::ParseInto(old, "const X = 1;");
	EXPECT_EQ(old.LanguageVersion.major, 2);
	EXPECT_EQ(old.LanguageVersion.minor, 3);
}

TEST(KScriptParse, VersionGatedKeywordsAreIdentifiersBelowTheirVersion)
{
	// sealed is a keyword from 4.12 on: below it the qualifier is a syntax error.
	EXPECT_EQ(Parse("version \"4.12\" class Cls sealed(Dee) { }").Errors, 0);
	EXPECT_EQ(Parse("version \"4.11\" class Cls sealed(Dee) { }").Errors, 1);
	// foreach is a keyword from 4.10: below it a call named foreach.
	auto loop = Parse("version \"4.9\" class C { void F() { foreach(a); } }");
	EXPECT_EQ(loop.Errors, 0) << loop.Output;
	EXPECT_NE(loop.Dump.find("(expr-func-call ((expr-id 'foreach'))"), std::string::npos) << loop.Dump;
}

TEST(KScriptParse, SyntaxErrorsAreReportedCountedAndRecovered)
{
	auto eof = Parse("class A {");
	EXPECT_EQ(eof.Errors, 1) << eof.Output;
	EXPECT_NE(eof.Output.find("Unexpected end of file\n"), std::string::npos) << eof.Output;

	// Errors three tokens apart are one report; four or more apart give two.
	auto close = Parse("class A { int x; } ) const X = 1; )");
	// Tokens count once shifted: the ';' that resynchronises, then the ones after it.
	auto near = Parse("class A { void F() { ) ; a ) } }");
	auto far = Parse("class A { void F() { ) ; a; b; ) } }");
	EXPECT_EQ(near.Errors, 1) << near.Output;
	EXPECT_EQ(far.Errors, 2) << far.Output;
	EXPECT_GE(close.Errors, 1);

	// The expectation list follows terminal order, so '=' (1) comes before ')' (63).
	auto expect = Parse("const X 1;");
	EXPECT_NE(expect.Output.find("Unexpected integer constant\nExpecting '='"), std::string::npos)
	    << expect.Output;
}

TEST(KScriptParse, BrokenListHeadsAreCountedErrorsNotFatal)
{
	const char *sources[] = {
	    "struct S { void v; int x; }",
	    "class C { int, double v; int y; }",
	    "struct S { int, double v; int x; }",
	    "enum E { ) , B }",
	};
	for (const char *src : sources)
	{
		auto r = Parse(src);
		EXPECT_GE(r.Errors, 1) << src << "\n" << r.Output;
	}
	auto v = Parse("struct S { void v; }");
	EXPECT_NE(v.Output.find("Variables may not be of type void."), std::string::npos) << v.Output;
	EXPECT_EQ(v.Errors, 1);
	auto t = Parse("struct S { int, double v; }");
	EXPECT_NE(t.Output.find("Variables may be of only one type."), std::string::npos) << t.Output;
	EXPECT_EQ(t.Errors, 1);
}

TEST(KScriptParse, ATokenWithoutTerminalStopsTheLumpAndCounts)
{
	auto r = Parse("const X = 1; long y;");
	EXPECT_EQ(r.Errors, 1);
	EXPECT_NE(r.Output.find("Unexpected token 'long'."), std::string::npos) << r.Output;
	EXPECT_EQ(r.Dump, "((constant-def 'X' (expr-const 1)))");
}

TEST(KScriptParse, AClassInsideAClassIsASyntaxError)
{
	auto r = Parse("class Alpha; class Beta { }");
	EXPECT_GE(r.Errors, 1) << r.Output;
}

TEST(KScriptParse, DeepNestingIsAnErrorNotAStackOverflow)
{
	const int n = 100000;
	std::string parens = "const X = " + std::string(n, '(') + "1" + std::string(n, ')') + ";";
	auto p = Parse(parens);
	EXPECT_GE(p.Errors, 1);
	EXPECT_NE(p.Output.find("nested too deeply"), std::string::npos) << p.Output.substr(0, 300);

	std::string blocks = "class C { void F() " + std::string(n, '{') + std::string(n, '}') + " }";
	auto b = Parse(blocks);
	EXPECT_GE(b.Errors, 1);

	// Left-recursive chains build deep trees on a shallow parser stack: the walks stop instead.
	std::string chain = "const X = a";
	for (int i = 0; i < n; i++)
		chain += ".b";
	chain += ";";
	EXPECT_THROW(Parse(chain), CRecoverableError);
	SyntaxTree tree;
	EXPECT_THROW(kscripttest::ParseInto(tree, chain), CRecoverableError);
	EXPECT_THROW(tree.CopyNode(tree.TopNode, true), CRecoverableError);
}

// Found by fuzzing: a "/" before a character that ends a state word gives empty words that do
// not move the scanner; switching state mode on again there made recovery loop for ever.
TEST(KScriptParse, ASlashEndingAStateWordStillAdvances)
{
	const char *sources[] = {
	    "class T { states { POSS A 0 /; } }",
	    "class T{states{1 A 0{v(){\"\")/\x14",
	    "class T { states { Spawn: /} }",
	};
	for (const char *src : sources)
	{
		auto r = Parse(src);
		EXPECT_GE(r.Errors, 1) << src;
	}
}

TEST(KScriptParse, EmptyLumpsAndIncludeOnlyLumpsDeclareNothing)
{
	SyntaxTree tree;
	auto r = kscripttest::ParseInto(tree, "   // nothing\n");
	EXPECT_EQ(tree.TopNode, nullptr);
	EXPECT_EQ(r.Errors, 0);
}

// The FraggleScript language on a room map: statements, operators, values and variables, one table
// of (script text, printed lines); then the errors, each reported with its script and line.
#include <gtest/gtest.h>

#include "fstest_helpers.h"

namespace
{
	// Holds plain pointers to string literals, which live as long as the program, so copying a row
	// into the test parameters leaves no ownership to settle.
	struct FCase
	{
		// Becomes part of the test's name through CaseName. Two rows must still differ once
		// punctuation and spaces have turned into underscores, because googletest rejects
		// duplicate names within a suite.
		const char *Name;
		const char *Source; // the scripts section
		// Zero is enough when the level script prints everything during the level start. The rows
		// that call startscript use 1, since the text of the numbered script is collected from the
		// tick.
		int Tics;           // tics run after the level start
		// Compared with the whole output, so an unexpected extra message fails the row just as a
		// missing one does. A print call ends its line, hence the line feed after each expected
		// value.
		const char *Printed;
	};

	// Some results need tracing. With i at 5, ++i prints 6, i++ prints 6 and leaves 7, i prints 7,
	// i-- prints 7 and leaves 6, and --i prints 5. In the nested loops j == 2 skips the print and
	// j == 4 leaves the inner loop, so each i prints with j at 1 and 3. A for body runs before its
	// condition is tested, hence body5. The const holds text, so after c = 5 the sum c + 1 is 51.
	// The colour escape's literal is split because \x1cB would be read as one hexadecimal escape.
	const FCase Cases[] = {
	    {"precedence", "print(2 + 3 * 4);", 0, "14\n"},
	    {"left to right", "print(10 - 4 - 3);", 0, "3\n"},
	    {"two parenthesised sides", "print((1) + (2));", 0, "3\n"},
	    {"chained assignment", "int a; int b; print(a = b = 5); print(a, \" \", b);", 0, "5\n5 5\n"},
	    {"string plus fixed", "print(\"a\" + 1.5);", 0, "a1.5000\n"},
	    {"integer division", "print(1 / 2);", 0, "0\n"},
	    {"fixed division", "print(1.0 / 2);", 0, "0.5\n"},
	    {"string plus mobj", "mobj m; print(\"x\" + m);", 0, "x-1\n"},
	    {"prefix and postfix", "int i = 5; print(++i); print(i++); print(i); print(i--); print(--i);", 0,
	     "6\n6\n7\n7\n5\n"},
	    {"fixed increment", "fixed f = 0.5; f++; print(f);", 0, "1.5\n"},
	    {"or skips its right side", "if (1 || print(\"right\")) print(\"yes\");", 0, "yes\n"},
	    {"and skips its right side", "if (0 && print(\"right\")) print(\"yes\"); print(\"end\");", 0,
	     "end\n"},
	    {"equality of strings", "print(\"ab\" == \"ab\", \"ab\" == \"aB\", \"ab\" != \"aB\");", 0, "101\n"},
	    {"equality of fixed", "print(1.5 == 1.5, 2 == 2.0, 2.5 == 2);", 0, "110\n"},
	    {"equality of mobjs", "mobj a; mobj b; print(a == b);", 0, "1\n"},
	    {"if takes one branch, later conditions unread",
	     "int n = 1; if (n == 1) { print(\"one\"); } elseif (print(\"cond\")) { print(\"two\"); } else { "
	     "print(\"three\"); }",
	     0, "one\n"},
	    {"elseif after a false if",
	     "int n = 2; if (n == 1) { print(\"one\"); } elseif (n == 2) { print(\"two\"); } else { "
	     "print(\"three\"); }",
	     0, "two\n"},
	    {"else after false conditions",
	     "int n = 3; if (n == 1) { print(\"one\"); } elseif (n == 2) { print(\"two\"); } else { "
	     "print(\"three\"); }",
	     0, "three\n"},
	    {"if without braces", "if (0) print(\"no\"); if (1) print(\"yes\");", 0, "yes\n"},
	    {"a false for runs once", "int i; for (i = 5, i < 3, i++) { print(\"body\", i); }", 0, "body5\n"},
	    {"for counts", "int i; for (i = 0, i < 3, i++) { print(i); }", 0, "0\n1\n2\n"},
	    {"while ends at 3", "int i = 0; while (i < 3) { i = i + 1; } print(i);", 0, "3\n"},
	    {"break and continue in nested loops",
	     "int i = 0; int j; while (i < 3) { i++; j = 0; while (j < 5) { j++; if (j == 2) { continue(); } if "
	     "(j "
	     "== 4) { break(); } print(i, j); } }",
	     0, "11\n13\n21\n23\n31\n33\n"},
	    {"goto in a numbered script",
	     "script 1 { print(\"a\"); goto(skip); print(\"b\"); skip: print(\"c\"); } startscript(1);", 1,
	     "a\nc\n"},
	    {"a label in the level script is no label", "print(\"x\"); lbl: print(\"y\");", 0, "x\ny\n"},
	    {"several names in one declaration", "int a = 1, b, c = 3; print(a, b, c);", 0, "103\n"},
	    {"hub in front of a declaration changes nothing",
	     "hub int h = 4; hub script 2 { print(\"two \", h); } print(h); startscript(2);", 1, "4\ntwo 4\n"},
	    {"a redefinition keeps the first", "int a = 1; int a = 2; print(a);", 0,
	     "FS: redefined symbol: 'a'\n1\n"},
	    {"const takes the first type", "const c = \"s\"; c = 5; print(c + 1);", 0, "51\n"},
	    {"int of fixed truncates toward zero", "int x = 2.75; print(x); x = -2.75; print(x);", 0, "2\n-2\n"},
	    {"fixed of an int", "fixed f = 3; print(f);", 0, "3\n"},
	    {"int of text", "int x = \"42abc\"; print(x);", 0, "42\n"},
	    {"adjacent literals join", "print(\"ab\" \"cd\");", 0, "abcd\n"},
	    {"a colour escape", "print(\"\\1\");", 0,
	     "\x1c"
	     "B\n"},
	    {"comments", "print(1); // print(2);\n/* print(3); */ print(4); /*/ print(5);", 0, "1\n4\n5\n"},
	    {"a comment sign in a string", "print(\"//{\");", 0, "//{\n"},
	    {"remainder keeps the dividend's sign", "print(-7 % 3, \" \", 7 % (-3));", 0, "-1 1\n"},
	    {"negative", "print(-5 + 2);", 0, "-3\n"},
	    {"smallest int over -1 wraps", "int m = -2147483647; m = m - 1; print(m / (-1), \" \", m % (-1));", 0,
	     "-2147483648 0\n"},
	    {"bitwise", "print(6 & 3, \" \", 6 | 3, \" \", ~0, \" \", !5);", 0, "2 7 -1 0\n"},
	    {"comparisons", "print(1 < 2, 2 <= 2, 3 > 2, 2 >= 3, 1.5 < 2);", 0, "11101\n"},
	    {"method call", "fixed f = 2.5; print(f.intvalue, \" \", f.intvalue());", 0, "2 2\n"},
	    {"floor and abs", "print(floor(-1.5), \" \", abs(-1.5));", 0, "-2 1.5\n"},
	    {"point to angle straight below", "print(pointtoangle(0, 0, 0, -10));", 0, "270\n"},
	    {"a variable of a numbered script is gone after its run",
	     "script 2 { if (scriptrunning(99) == 0) { int local; local = local + 1; print(local); } } "
	     "startscript(2); "
	     "startscript(2);",
	     1, "1\n1\n"},
	};

	class FsLanguage : public ::testing::TestWithParam<FCase>
	{
	};

	// The expected text covers both phases in order: what the level start printed, then what the
	// tics added. In the hub row, 4 comes from the start and "two 4" from the tick.
	TEST_P(FsLanguage, PrintsWhatTheTablesSays)
	{
		const FCase &c = GetParam();
		// The std::string is needed for the join, as two character pointers cannot be added. The
		// section header goes in front here, so rows contain script text alone.
		fstest::FFsMap map(std::string("[scripts]\n") + c.Source);
		// Joining LoadError makes any text it holds show up in the comparison instead of passing
		// unnoticed.
		std::string printed = map.Output + map.LoadError;
		// Tick returns the text printed during those tics, so it is appended to the earlier output
		// and not compared alone.
		if (c.Tics > 0) printed += map.Tick(c.Tics);
		EXPECT_EQ(printed, c.Printed) << c.Source;
	}

	// Googletest accepts letters, digits and underscores in parameter names, so "goto in a
	// numbered script" becomes goto_in_a_numbered_script.
	std::string CaseName(const ::testing::TestParamInfo<FCase> &info)
	{
		std::string name;
		// The cast keeps a negative char away from isalnum, whose behaviour is undefined for such
		// values.
		for (const char *c = info.param.Name; *c != 0; c++)
			name += isalnum(uint8_t(*c)) ? *c : '_';
		return name;
	}

	INSTANTIATE_TEST_SUITE_P(Table, FsLanguage, ::testing::ValuesIn(Cases), CaseName);

	// Has no name field, so these tests are told apart by their position in the table.
	struct FErrorCase
	{
		const char *Source;
		int Tics;
		// The complete expected output, including anything printed before the error, but without
		// the extra line feed that the test adds.
		const char *Message;
	};

	const FErrorCase Errors[] = {
	    {"int i; i ++ i;", 0, "Script -1, line 0: incorrect arguments to ++ operator\n"},
	    {"print(1);\nprint(nothing);", 0, "1\nScript -1, line 1: unknown variable 'nothing'\n"},
	    {"script 3 {\n\n int q = 1 / 0; } startscript(3);", 1, "Script 3, line 2: divide by zero\n"},
	    {"print(1 % 0);", 0, "Script -1, line 0: divide by zero\n"},
	    {"nosuch(1);", 0, "Script -1, line 0: no such function: 'nosuch'\n"},
	    {"consoleplayer(1);", 0, "Script -1, line 0: 'consoleplayer' not a function\n"},
	    {"min(1);", 0, "Script -1, line 0: Insufficient parameters for 'min'\n"},
	    {"1 2;", 0, "Script -1, line 0: couldnt evaluate expression: 1 2 \n"},
	    {"if (1) { print(1); } else print(2);\nelse { }", 0,
	     "1\nScript -1, line 1: else statement without if\n"},
	    {"elseif (1) { }", 0, "Script -1, line 0: elseif statement without if\n"},
	    {"while (1) print(1);", 0, "Script -1, line 0: no {} section given for loop\n"},
	    {"for (1) { }", 0, "Script -1, line 0: incorrect arguments to for()\n"},
	    {"int 5;", 0, "Script -1, line 0: invalid name for variable: '5'\n"},
	    {"script 300 { }", 0, "Script -1, line 0: invalid newscript number\n"},
	    {"startscript(300);", 0, "Script -1, line 0: script number 300 out of range\n"},
	    {"startscript(7);", 0, "Script -1, line 0: script 7 not defined\n"},
	    {"script 1 { break(); } startscript(1);", 1, "Script 1, line 0: break() not in loop\n"},
	    {"script 1 { goto(5); } startscript(1);", 1, "Script 1, line 0: goto argument not a label\n"},
	    {"startskill(1);", 0, "Script -1, line 0: startskill is not supported by this implementation!\n"},
	    {"changehublevel();", 0, "Script -1, line 0: FS hub system permanently disabled\n"},
	    {"wait(1, 2);", 0, "Script -1, line 0: incorrect arguments to function\n"},
	    {"script 1 { while (1) { } } startscript(1);", 1,
	     "Script 1, line 0: runaway script: more than 2000000 statements without a wait\n"},
	};

	class FsErrors : public ::testing::TestWithParam<FErrorCase>
	{
	};

	TEST_P(FsErrors, EndTheRunWithScriptAndLine)
	{
		const FErrorCase &c = GetParam();
		fstest::FFsMap map(std::string("[scripts]\n") + c.Source);
		std::string printed = map.Output + map.LoadError;
		if (c.Tics > 0) printed += map.Tick(c.Tics);
		// The messages end in a line feed of their own, and are printed as a line.
		EXPECT_EQ(printed, std::string(c.Message) + "\n") << c.Source;
	}

	// Without a name function googletest numbers the tests from 0 in table order, so a row
	// inserted in the middle shifts the names of those after it.
	INSTANTIATE_TEST_SUITE_P(Table, FsErrors, ::testing::ValuesIn(Errors));
} // namespace

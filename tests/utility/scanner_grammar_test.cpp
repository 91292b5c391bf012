// The scanner's grammars: token mode with keywords, gates, numbers, strings and operators; the
// state-block words; plain and code-like strings; comments, region markers and line counting.
#include <gtest/gtest.h>

#include "scanner_helpers.h"

using namespace sctest;

namespace
{
	// A text and the tokens it must give, each as kind and text. A single-character token has the
	// character itself as its kind.
	struct TokenCase
	{
		const char *Text;
		std::vector<Token> Expected;
	};

	// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
	// TokenCase. It makes a failing case show its script text.
	void PrintTo(const TokenCase &c, std::ostream *os)
	{
		*os << "'" << c.Text << "'";
	}

	class TokenModeTest : public testing::TestWithParam<TokenCase>
	{
	};

	// The whole list is compared, so a surplus token at the end fails as well as a wrong one. A
	// token takes the longest match at its place and the next starts right behind it, with no
	// space needed: "**=" gives "**" and "=", and "1...2" gives "1.", then ".." and 2, while
	// "1..2" gives "1." and ".2".
	TEST_P(TokenModeTest, ReadsTokens)
	{
		EXPECT_EQ(Tokens(GetParam().Text), GetParam().Expected);
	}

	INSTANTIATE_TEST_SUITE_P(
	    Scanner, TokenModeTest,
	    testing::Values(
	        TokenCase{"int x = 5;",
	                  {{TK_Int, "int"}, {TK_Identifier, "x"}, {'=', "="}, {TK_IntConst, "5"}, {';', ";"}}},
	        TokenCase{"INT Int int", {{TK_Int, "INT"}, {TK_Int, "Int"}, {TK_Int, "int"}}},
	        // numbers
	        TokenCase{"0x1fuL", {{TK_UIntConst, "0x1fuL"}}},
	        TokenCase{"1.5ff", {{TK_FloatConst, "1.5f"}, {TK_Identifier, "f"}}},
	        TokenCase{"0x1p3", {{TK_IntConst, "0x1"}, {TK_Identifier, "p3"}}},
	        TokenCase{"1. .5 1e5 1E+5 2.5e-3F",
	                  {{TK_FloatConst, "1."},
	                   {TK_FloatConst, ".5"},
	                   {TK_FloatConst, "1e5"},
	                   {TK_FloatConst, "1E+5"},
	                   {TK_FloatConst, "2.5e-3F"}}},
	        TokenCase{"1e", {{TK_IntConst, "1"}, {TK_Identifier, "e"}}},
	        TokenCase{"1e+", {{TK_IntConst, "1"}, {TK_Identifier, "e"}, {'+', "+"}}},
	        TokenCase{"1.e", {{TK_FloatConst, "1."}, {TK_Identifier, "e"}}},
	        TokenCase{"1..2", {{TK_FloatConst, "1."}, {TK_FloatConst, ".2"}}},
	        TokenCase{"1...2", {{TK_FloatConst, "1."}, {TK_DotDot, ".."}, {TK_IntConst, "2"}}},
	        TokenCase{"1.5d", {{TK_FloatConst, "1.5"}, {TK_Identifier, "d"}}},
	        TokenCase{"1uu 1LL", {{TK_UIntConst, "1uu"}, {TK_IntConst, "1LL"}}},
	        TokenCase{"1ull", {{TK_UIntConst, "1ul"}, {TK_Identifier, "l"}}},
	        TokenCase{"0x", {{TK_IntConst, "0"}, {TK_Identifier, "x"}}},
	        TokenCase{"1_000", {{TK_IntConst, "1"}, {TK_Identifier, "_000"}}},
	        TokenCase{"-5", {{'-', "-"}, {TK_IntConst, "5"}}},
	        // strings and names
	        TokenCase{"'a b'", {{TK_NameConst, "a b"}}}, TokenCase{"\"a\\tb\"", {{TK_StringConst, "a\tb"}}},
	        TokenCase{"\"say \\\"hi\\\"\"", {{TK_StringConst, "say \"hi\""}}},
	        // A quote after two backslashes still does not close the constant.
	        TokenCase{"\"x\\\\\" y\" z", {{TK_StringConst, "x\\\" y"}, {TK_Identifier, "z"}}},
	        TokenCase{"\"\"", {{TK_StringConst, ""}}},
	        // "#"
	        TokenCase{"#include \"f\"", {{TK_Include, "#include"}, {TK_StringConst, "f"}}},
	        TokenCase{"#INCLUDE", {{TK_Include, "#include"}}},
	        TokenCase{"#x", {{'#', "#"}, {TK_Identifier, "x"}}},
	        TokenCase{"x#region y\nz", {{TK_Identifier, "x"}, {TK_Identifier, "z"}}},
	        TokenCase{"#Region\n", {{'#', "#"}, {TK_Identifier, "Region"}}},
	        // operators, longest match first
	        TokenCase{":: .. ... >>= >>>= <<= += -= *= /= %= &= ^= |=",
	                  {{TK_ColonColon, "::"},
	                   {TK_DotDot, ".."},
	                   {TK_Ellipsis, "..."},
	                   {TK_RShiftEq, ">>="},
	                   {TK_URShiftEq, ">>>="},
	                   {TK_LShiftEq, "<<="},
	                   {TK_AddEq, "+="},
	                   {TK_SubEq, "-="},
	                   {TK_MulEq, "*="},
	                   {TK_DivEq, "/="},
	                   {TK_ModEq, "%="},
	                   {TK_AndEq, "&="},
	                   {TK_XorEq, "^="},
	                   {TK_OrEq, "|="}}},
	        TokenCase{">> >>> << ++ -- && || <= >= == != ~== <>= ** ->",
	                  {{TK_RShift, ">>"},
	                   {TK_URShift, ">>>"},
	                   {TK_LShift, "<<"},
	                   {TK_Incr, "++"},
	                   {TK_Decr, "--"},
	                   {TK_AndAnd, "&&"},
	                   {TK_OrOr, "||"},
	                   {TK_Leq, "<="},
	                   {TK_Geq, ">="},
	                   {TK_Eq, "=="},
	                   {TK_Neq, "!="},
	                   {TK_ApproxEq, "~=="},
	                   {TK_LtGtEq, "<>="},
	                   {TK_MulMul, "**"},
	                   {TK_Arrow, "->"}}},
	        TokenCase{"<> => **= ~=",
	                  {{'<', "<"},
	                   {'>', ">"},
	                   {'=', "="},
	                   {'>', ">"},
	                   {TK_MulMul, "**"},
	                   {'=', "="},
	                   {'~', "~"},
	                   {'=', "="}}},
	        TokenCase{"!%&()*+,-./:;<=>?@[]^{|}~",
	                  {{'!', "!"}, {'%', "%"},     {'&', "&"}, {'(', "("}, {')', ")"}, {'*', "*"},
	                   {'+', "+"}, {',', ","},     {'-', "-"}, {'.', "."}, {'/', "/"}, {':', ":"},
	                   {';', ";"}, {TK_Leq, "<="}, {'>', ">"}, {'?', "?"}, {'@', "@"}, {'[', "["},
	                   {']', "]"}, {'^', "^"},     {'{', "{"}, {'|', "|"}, {'}', "}"}, {'~', "~"}}},
	        // comments
	        TokenCase{"a // b\nc", {{TK_Identifier, "a"}, {TK_Identifier, "c"}}},
	        TokenCase{"/* /* */ */", {{'*', "*"}, {'/', "/"}}},
	        // words that are never keywords of token mode
	        TokenCase{"float32 include loop wait fail exec global",
	                  {{TK_Identifier, "float32"},
	                   {TK_Identifier, "include"},
	                   {TK_Identifier, "loop"},
	                   {TK_Identifier, "wait"},
	                   {TK_Identifier, "fail"},
	                   {TK_Identifier, "exec"},
	                   {TK_Identifier, "global"}}},
	        TokenCase{"static const", {{TK_Static, "static"}, {TK_Const, "const"}}},
	        TokenCase{"stop goto states null",
	                  {{TK_Stop, "stop"}, {TK_Goto, "goto"}, {TK_States, "states"}, {TK_Null, "null"}}}));

	// One word, the script language version it is read under as major, minor and revision, and the
	// kind it must have there.
	struct GateCase
	{
		const char *Word;
		FVersionNumber Version;
		int Kind;
	};

	class KeywordGateTest : public testing::TestWithParam<GateCase>
	{
	};

	TEST_P(KeywordGateTest, RecognisesWordFromItsVersion)
	{
		const GateCase &c = GetParam();
		// The version is set before the first read, because a word is judged a keyword or an
		// identifier while it is being read.
		auto tokens = Tokens(c.Word, [&](FScriptScanner &sc) { sc.LanguageVersion = c.Version; });
		// A fatal assertion, since the next check indexes the first token.
		ASSERT_EQ(tokens.size(), 1u);
		EXPECT_EQ(tokens[0].Kind, c.Kind)
		    << c.Word << " at " << c.Version.major << "." << c.Version.minor << "." << c.Version.revision;
	}

	// A gate compares major, then minor, then revision, so a high revision does not make up for a
	// lower minor: "ui" is still an identifier at 2.3.99 and a keyword at 2.4.0. Words without a
	// gate, such as "int" and "null", are keywords at 0.0.0 already. "float32" and "bright" stay
	// identifiers even at 60000, as no version turns them on; "bright" depends on a flag or on
	// state parsing instead.
	INSTANTIATE_TEST_SUITE_P(
	    Scanner, KeywordGateTest,
	    testing::Values(
	        GateCase{"Action", {0, 0, 0}, TK_Identifier}, GateCase{"Action", {1, 0, 0}, TK_Action},
	        GateCase{"name", {0, 99, 0}, TK_Identifier}, GateCase{"let", {1, 0, 0}, TK_Let},
	        GateCase{"ui", {2, 3, 99}, TK_Identifier}, GateCase{"ui", {2, 4, 0}, TK_UI},
	        GateCase{"version", {2, 4, 0}, TK_Version}, GateCase{"internal", {3, 3, 0}, TK_Identifier},
	        GateCase{"internal", {3, 4, 0}, TK_Internal}, GateCase{"flagdef", {3, 7, 0}, TK_FlagDef},
	        GateCase{"nullptr", {4, 8, 0}, TK_Identifier}, GateCase{"nullptr", {4, 9, 0}, TK_Null},
	        GateCase{"null", {0, 0, 0}, TK_Null}, GateCase{"foreach", {4, 10, 0}, TK_ForEach},
	        GateCase{"mapiterator", {4, 9, 5}, TK_Identifier},
	        GateCase{"function", {4, 11, 9}, TK_Identifier}, GateCase{"sealed", {4, 12, 0}, TK_Sealed},
	        GateCase{"int", {0, 0, 0}, TK_Int}, GateCase{"class", {0, 0, 0}, TK_Class},
	        GateCase{"states", {0, 0, 0}, TK_States}, GateCase{"float32", {60000, 0, 0}, TK_Identifier},
	        GateCase{"bright", {60000, 0, 0}, TK_Identifier}));

	TEST(Scanner, StateOptionKeywordsNeedTheirFlagAndEndAtBraceOrSemicolon)
	{
		// The flag is set once and the scanner clears it itself at "{" or ";", so the same word
		// after either of them is an identifier again. "ticadjust" and "nodelay" are two spellings
		// of one kind.
		auto with = [](FScriptScanner &sc) { sc.StateOptionKeywords = true; };
		EXPECT_EQ(Tokens("bright ticadjust nodelay canraise fast light offset slow { bright", with),
		          (std::vector<Token>{{TK_Bright, "bright"},
		                              {TK_NoDelay, "ticadjust"},
		                              {TK_NoDelay, "nodelay"},
		                              {TK_CanRaise, "canraise"},
		                              {TK_Fast, "fast"},
		                              {TK_Light, "light"},
		                              {TK_Offset, "offset"},
		                              {TK_Slow, "slow"},
		                              {'{', "{"},
		                              {TK_Identifier, "bright"}}));
		EXPECT_EQ(Tokens("fast ; fast", with),
		          (std::vector<Token>{{TK_Fast, "fast"}, {';', ";"}, {TK_Identifier, "fast"}}));
		// Without the flag the option words are ordinary identifiers, so scripts may use them as
		// names elsewhere.
		EXPECT_EQ(Tokens("fast"), (std::vector<Token>{{TK_Identifier, "fast"}}));
	}

	TEST(Scanner, StateBlockWords)
	{
		// State parsing starts a counter at 2: that many words are read raw, up to whitespace, as
		// the sprite and its frames. In "TNT1 A 0 Bright" the first two use it up, 0 is read as a
		// number again, and "Bright" is recognised as a state option.
		auto states = [](FScriptScanner &sc) { sc.SetStateParsing(true); };
		EXPECT_EQ(Tokens("TNT1 A 0 Bright", states), (std::vector<Token>{{TK_NonWhitespace, "TNT1"},
		                                                                 {TK_NonWhitespace, "A"},
		                                                                 {TK_IntConst, "0"},
		                                                                 {TK_Bright, "Bright"}}));
		// A label line puts the counter back at 2 for the next line's sprite and frames.
		EXPECT_EQ(Tokens("Spawn:\nTNT1 A 5", states), (std::vector<Token>{{TK_NonWhitespace, "Spawn"},
		                                                                  {':', ":"},
		                                                                  {TK_NonWhitespace, "TNT1"},
		                                                                  {TK_NonWhitespace, "A"},
		                                                                  {TK_IntConst, "5"}}));
		// In a raw word "#" is a plain character. A quoted word counts as one of the two and loses
		// its quotes.
		EXPECT_EQ(
		    Tokens("####  \"#\" 5", states),
		    (std::vector<Token>{{TK_NonWhitespace, "####"}, {TK_NonWhitespace, "#"}, {TK_IntConst, "5"}}));
		// A slash inside a word belongs to it, so "AB/C" stays whole as the frames.
		EXPECT_EQ(
		    Tokens("POSS AB/C 1 // x", states),
		    (std::vector<Token>{{TK_NonWhitespace, "POSS"}, {TK_NonWhitespace, "AB/C"}, {TK_IntConst, "1"}}));
		// A comment that opens directly behind a word ends that word, and the number behind the
		// comment is read as usual.
		EXPECT_EQ(
		    Tokens("POSS A/*x*/1", states),
		    (std::vector<Token>{{TK_NonWhitespace, "POSS"}, {TK_NonWhitespace, "A"}, {TK_IntConst, "1"}}));
		// The control words match in any case, and they do not use up the counter: the fifth word
		// here is still read raw. The whole word has to match, so "loopy" is no "loop".
		EXPECT_EQ(Tokens("LOOP stop Wait fail loopy", states),
		          (std::vector<Token>{{TK_Loop, "LOOP"},
		                              {TK_Stop, "stop"},
		                              {TK_Wait, "Wait"},
		                              {TK_Fail, "fail"},
		                              {TK_NonWhitespace, "loopy"}}));
		// "goto" ends the words: the label reads as ordinary tokens.
		EXPECT_EQ(
		    Tokens("goto See+1", states),
		    (std::vector<Token>{{TK_Goto, "goto"}, {TK_Identifier, "See"}, {'+', "+"}, {TK_IntConst, "1"}}));
		// An opening brace met while words are due is itself a raw word. It takes the first place
		// and "1.5" the second, which is why that is no number here; the closing brace is then a
		// token again.
		EXPECT_EQ(Tokens("{ 1.5 } x", states),
		          (std::vector<Token>{
		              {TK_NonWhitespace, "{"}, {TK_NonWhitespace, "1.5"}, {'}', "}"}, {TK_Identifier, "x"}}));
		// A "/" before whitespace ends the word; at its very start it yields empty words until the
		// counter runs out, and then the token "/".
		EXPECT_EQ(Tokens("/ x", states),
		          (std::vector<Token>{
		              {TK_NonWhitespace, ""}, {TK_NonWhitespace, ""}, {'/', "/"}, {TK_Identifier, "x"}}));
		// A region marker inside a raw word is not seen, unlike in token mode, where "x#region y"
		// hides the "y".
		EXPECT_EQ(Tokens("x#region y", states),
		          (std::vector<Token>{{TK_NonWhitespace, "x#region"}, {TK_NonWhitespace, "y"}}));
	}

	TEST(Scanner, StateBlockBraceEndsTheBlock)
	{
		FScriptScanner sc;
		OpenText(sc, "} bright");
		sc.SetStateParsing(true);
		ASSERT_TRUE(sc.GetToken());
		// The brace comes while two words are still due, and it must not be taken as one of them.
		// It sets the counter to 0 and turns the option words off, so the text behind the block
		// reads as normal script.
		EXPECT_EQ(sc.TokenKind, '}');
		EXPECT_EQ(sc.StateWords, 0);
		EXPECT_FALSE(sc.StateOptionKeywords);
		// "bright" is the probe: with the counter left running it would be a raw word, and with
		// the flag left on it would be TK_Bright.
		ASSERT_TRUE(sc.GetToken());
		EXPECT_EQ(sc.TokenKind, TK_Identifier);
	}

	// Shared by the tables of both string modes: a text and the strings it must give. Strings have
	// no kind, so a quoted string and a bare word of equal text look the same.
	struct StringCase
	{
		const char *Text;
		std::vector<std::string> Expected;
	};

	void PrintTo(const StringCase &c, std::ostream *os)
	{
		*os << "'" << c.Text << "'";
	}

	class PlainStringTest : public testing::TestWithParam<StringCase>
	{
	};

	// The argument false picks the plain mode. There ";" starts a comment that runs to the end of
	// the line, so "a;b" gives "a" alone. Words end at whitespace, "=", braces, "|", a double
	// quote or the start of a comment, but not at a comma, colon or apostrophe: "a::b" is one
	// word, and "'a b'" is two that keep their apostrophes.
	TEST_P(PlainStringTest, ReadsStrings)
	{
		EXPECT_EQ(Strings(GetParam().Text, false), GetParam().Expected);
	}

	// Inside quotes a backslash is resolved just before a quote; "\n" stays two characters. The
	// quote after two backslashes does not close the string either. A carriage return before a
	// line feed is dropped and a lone one is kept. An open string runs to the end of the text and
	// comes back with a line feed as its last character. Control characters such as 0x01 separate
	// words, while 0x7F and 0x80 belong to them.
	INSTANTIATE_TEST_SUITE_P(
	    Scanner, PlainStringTest,
	    testing::Values(StringCase{"int x = 5;", {"int", "x", "=", "5"}}, StringCase{"a;b\nc", {"a", "c"}},
	                    StringCase{"a/ b", {"a", "/", "b"}}, StringCase{"/=", {"/", "="}},
	                    StringCase{"a/b a//b\nc a/*x*/d", {"a/b", "a", "c", "a", "d"}},
	                    StringCase{"/* x */ */\n", {"*", "/"}},
	                    StringCase{"a=b == {x}|y", {"a", "=", "b", "=", "=", "{", "x", "}", "|", "y"}},
	                    StringCase{"a,b 12.5e3 -1 a::b 'abc' x#region",
	                               {"a,b", "12.5e3", "-1", "a::b", "'abc'", "x#region"}},
	                    StringCase{"'a b'", {"'a", "b'"}}, StringCase{"a\"b c\"d", {"a", "b c", "d"}},
	                    StringCase{"\"say \\\"hi\\\"\"", {"say \"hi\""}},
	                    StringCase{"\"a\\\\\"b\"", {"a\\\"b"}}, StringCase{"\"a\\nb\"", {"a\\nb"}},
	                    StringCase{"\"a\r\nb\" \"c\rd\"", {"a\nb", "c\rd"}}, StringCase{"\"open", {"open\n"}},
	                    StringCase{"#region x\n#endregion\ny", {"y"}},
	                    StringCase{"x\x01y\x7f\x80z", {"x", "y\x7f\x80z"}}));

	class CodeStringTest : public testing::TestWithParam<StringCase>
	{
	};

	// The argument true picks the code-like mode, where ";" is a string of its own and punctuation
	// splits words: "a/b" gives three strings here and one in the plain mode.
	TEST_P(CodeStringTest, ReadsStrings)
	{
		EXPECT_EQ(Strings(GetParam().Text, true), GetParam().Expected);
	}

	// A minus joins a number directly behind it, a plus does not: "--5" is "-" and "-5", but "+5"
	// is "+" and "5". A number with a point ends where its form ends, so "1.5d" splits, while
	// "1e5x" without a point stays one word. Of the operators shown, "::", ">>", "<<", "&&", "||"
	// and "==" stay together; "<=" is two strings and ">>>" is ">>" and ">". In a quoted string a
	// backslash at the line's end is dropped and the line feed kept.
	INSTANTIATE_TEST_SUITE_P(
	    Scanner, CodeStringTest,
	    testing::Values(
	        StringCase{"int x = 5;", {"int", "x", "=", "5", ";"}},
	        StringCase{"a'b x\x80y 'a b'", {"a'b", "x\x80y", "'a", "b'"}},
	        StringCase{"123abc 1_000 0x1F 1e5x", {"123abc", "1_000", "0x1F", "1e5x"}},
	        StringCase{"1.5 5. -.5 0.5e-3f -7", {"1.5", "5.", "-.5", "0.5e-3f", "-7"}},
	        StringCase{"1.5d 1.5.a 1.5e -1.5e-3x", {"1.5", "d", "1.5", ".", "a", "1.5", "e", "-1.5e-3", "x"}},
	        StringCase{"--5 +5 -a", {"-", "-5", "+", "5", "-", "a"}},
	        StringCase{":: >> << && || == >>> <= $\\#",
	                   {"::", ">>", "<<", "&&", "||", "==", ">>", ">", "<", "=", "$", "\\", "#"}},
	        StringCase{"x#region y\nz", {"x", "z"}}, StringCase{"a/b/*c*/d//e\nf", {"a", "/", "b", "d", "f"}},
	        StringCase{"\"a\\\nb\" \"c\\\r\nd\"", {"a\nb", "c\nd"}}, StringCase{"\"a\\\"b\"", {"a\"b"}}));

	TEST(Scanner, EscapeOffKeepsBackslashesOrdinary)
	{
		// With escapes off, the quote behind the backslash closes the string. The backslash stays
		// in the text, and "b" is read as a new word.
		EXPECT_EQ(Strings("\"a\\\"b", false, [](FScriptScanner &sc) { sc.SetEscape(false); }),
		          (std::vector<std::string>{"a\\", "b"}));
	}

	TEST(Scanner, CodeModeLineFeedInStringIsAnError)
	{
		EXPECT_EQ(ErrorOf([] { Strings("x \"a\nb\"", true); }),
		          "Script error, \"test\" line 1:\nUnterminated string constant\n");

		// With fatal errors off the same fault is printed once and the scan goes on across the
		// line feed, so the string still comes back whole and "c" after it.
		PrintCapture capture;
		EXPECT_EQ(Strings("\"a\nb\" c", true, [](FScriptScanner &sc) { sc.SetNoFatalErrors(true); }),
		          (std::vector<std::string>{"a\nb", "c"}));
		ASSERT_EQ(Printed().size(), 1u);
		EXPECT_NE(Printed()[0].find("Unterminated string constant"), std::string::npos);
	}

	TEST(Scanner, UnexpectedCharactersInTokenMode)
	{
		EXPECT_EQ(ErrorOf([] { Tokens("a $"); }),
		          "Script error, \"test\" line 1:\nUnexpected character: $ (ASCII 36)\n\n");
		{
			// A caller that catches the error reads on after the bad byte.
			FScriptScanner sc;
			OpenText(sc, "a $ b");
			sc.MustGetNextToken();
			EXPECT_NE(ErrorOf([&] { sc.GetToken(); }), "");
			ASSERT_TRUE(sc.GetToken());
			EXPECT_STREQ(sc.TokenText, "b");
		}

		PrintCapture capture;
		// The apostrophe opens a name constant that is not closed on its line. It is therefore
		// reported as a character of its own, and "b" behind it is read as an identifier.
		auto tokens = Tokens("a \xC3 ` \\ 'b\n c", [](FScriptScanner &sc) { sc.SetNoFatalErrors(true); });
		EXPECT_EQ(tokens,
		          (std::vector<Token>{{TK_Identifier, "a"}, {TK_Identifier, "b"}, {TK_Identifier, "c"}}));
		ASSERT_EQ(Printed().size(), 4u);
		// The code is printed from a signed character: 0xC3 is 195, and 195 - 256 gives -61.
		EXPECT_NE(Printed()[0].find("Unexpected character: \xC3 (ASCII -61)"), std::string::npos);
		EXPECT_NE(Printed()[3].find("Unexpected character: ' (ASCII 39)"), std::string::npos);
	}

	TEST(Scanner, UnterminatedStringConstant)
	{
		EXPECT_EQ(ErrorOf([] { Tokens("\n\"abc\n"); }),
		          "Script error, \"test\" line 2:\nUnterminated string constant\n");

		PrintCapture capture;
		auto tokens = Tokens("\"abc\nd", [](FScriptScanner &sc) { sc.SetNoFatalErrors(true); });
		// With fatal errors off the open constant is still returned, holding everything up to the
		// end. The last line feed is not in the text given here.
		EXPECT_EQ(tokens, (std::vector<Token>{{TK_StringConst, "abc\nd\n"}}));
	}

	TEST(Scanner, AnOpenCommentEndsTheReadWithOneWarningAtItsOpeningLine)
	{
		// Released add-ons end a lump inside a comment: what stands before it is read, the text
		// ends there, and neither mode raises or marks a parse error.
		for (bool noFatal : {false, true})
		{
			// A new capture for each round, so the count of one warning below is that of this
			// round alone.
			PrintCapture capture;
			FScriptScanner sc;
			OpenText(sc, "a\n/* open\n\nb", [&](FScriptScanner &s) { s.SetNoFatalErrors(noFatal); });
			ASSERT_TRUE(sc.GetToken());
			EXPECT_STREQ(sc.TokenText, "a");
			EXPECT_FALSE(sc.GetToken());
			// A second read past the end must fail again without repeating the warning, hence
			// exactly one print.
			EXPECT_FALSE(sc.GetToken());
			EXPECT_FALSE(sc.ParseError);
			ASSERT_EQ(Printed().size(), 1u);
			EXPECT_NE(Printed()[0].find("Script warning, \"test\"\x1cI line 2:"), std::string::npos)
			    << Printed()[0];
			EXPECT_NE(Printed()[0].find("Unterminated comment"), std::string::npos);
		}
		PrintCapture capture;
		// ErrorOf gives an empty text when nothing was raised. These two calls cover the plain and
		// the code-like mode, and each adds one warning to the capture.
		EXPECT_EQ(ErrorOf([] { Strings("a /*", false); }), "");
		EXPECT_EQ(ErrorOf([] { Strings("/*", true); }), "");
		ASSERT_EQ(Printed().size(), 2u);
		EXPECT_NE(Printed()[1].find("line 1:"), std::string::npos);
	}

	TEST(Scanner, LinesAndCrossedAcrossCommentsStringsAndRegions)
	{
		FScriptScanner sc;
		OpenText(sc, "#region anything\nx \"a\nb\" /* c\n\n */ y // z\n\r\nw");
		ASSERT_TRUE(sc.GetToken());
		EXPECT_STREQ(sc.TokenText, "x");
		EXPECT_EQ(sc.Line, 2);
		// The line feed that ends a region marker counts as a crossing, as if the line were blank.
		EXPECT_TRUE(sc.Crossed);
		ASSERT_TRUE(sc.GetToken());
		EXPECT_EQ(sc.TokenKind, TK_StringConst);
		EXPECT_EQ(sc.Line, 3);
		EXPECT_FALSE(sc.Crossed); // line feeds inside string constants do not count as crossing
		ASSERT_TRUE(sc.GetToken());
		EXPECT_STREQ(sc.TokenText, "y");
		EXPECT_EQ(sc.Line, 5);
		// Here the line feeds lie inside a block comment, and those do count as a crossing.
		EXPECT_TRUE(sc.Crossed);
		ASSERT_TRUE(sc.GetToken());
		EXPECT_STREQ(sc.TokenText, "w");
		EXPECT_EQ(sc.Line, 7); // a carriage return alone is no line break
		EXPECT_FALSE(sc.GetToken());

		// In the string modes a line feed inside a quoted string sets Crossed.
		OpenText(sc, "\"a\nb\" c");
		ASSERT_TRUE(sc.GetString());
		EXPECT_EQ(std::string(sc.TokenText), "a\nb");
		EXPECT_TRUE(sc.Crossed);
		// Opening a new text on the same scanner starts the count at 1 again; the one line feed in
		// the string makes it 2.
		EXPECT_EQ(sc.Line, 2);
		ASSERT_TRUE(sc.GetString());
		EXPECT_STREQ(sc.TokenText, "c");
		// Crossed describes the latest read alone, so it is cleared again for a word on the same
		// line.
		EXPECT_FALSE(sc.Crossed);
	}

	TEST(Scanner, LineCountingAcrossIncludes)
	{
		// An include directive is a token like any other: the includer's lines go on counting
		// around it, and the included text is read by a scanner of its own from line 1.
		FScriptScanner outer;
		OpenText(outer, "a\n#include \"inner\"\n/*\n*/ b\n");
		std::vector<std::pair<std::string, int>> seen;
		while (outer.GetToken())
		{
			if (outer.TokenKind == TK_Include)
			{
				// This moves the outer scanner from the directive to its name, which then serves
				// as the name of the inner script.
				outer.MustGetToken(TK_StringConst);
				FScriptScanner inner;
				// The outer scanner stays open in mid-text while the inner one reads to its end;
				// they share no position or line count.
				inner.OpenString(outer.TokenText, "x\n\ny");
				while (inner.GetToken())
					seen.push_back({inner.TokenText, inner.Line});
				// Without this the name "inner", now the outer scanner's current token, would be
				// recorded as well.
				continue;
			}
			seen.push_back({outer.TokenText, outer.Line});
		}
		EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{{"a", 1}, {"x", 1}, {"y", 3}, {"b", 4}}));
	}

	TEST(Scanner, LongTokensGoThroughTheLongBuffer)
	{
		std::string word(200, 'w');
		std::string quoted(300, 'q');
		for (bool cmode : {false, true})
		{
			// The quoted string comes to 300 + 1 + 300 characters, with the escaped quote in the
			// middle, so the escape is resolved well past the short buffer's length in both modes.
			auto strings = Strings(word + " \"" + quoted + "\\\"" + quoted + "\" x", cmode);
			ASSERT_EQ(strings.size(), 3u);
			EXPECT_EQ(strings[0], word);
			EXPECT_EQ(strings[1], quoted + "\"" + quoted);
			EXPECT_EQ(strings[2], "x");
		}
		// A string constant's escapes are resolved in the long buffer too.
		auto tokens = Tokens("\"" + quoted + "\\n\" " + word);
		ASSERT_EQ(tokens.size(), 2u);
		EXPECT_EQ(tokens[0], (Token{TK_StringConst, quoted + "\n"}));
		EXPECT_EQ(tokens[1], (Token{TK_Identifier, word}));
		// The 127/128 boundary, and a continued line whose backslash is the 128th byte.
		std::string s127(127, 'a');
		// 127 characters and 128 stand side by side, one on each side of the switch between the
		// buffers.
		EXPECT_EQ(Strings("\"" + s127 + "\" \"" + s127 + "b\"", true),
		          (std::vector<std::string>{s127, s127 + "b"}));
		// The backslash is dropped and the line feed takes its place as character 128, so the "z"
		// that follows is the 129th.
		EXPECT_EQ(Strings("\"" + s127 + "\\\nz\"", true), (std::vector<std::string>{s127 + "\nz"}));
	}
} // namespace

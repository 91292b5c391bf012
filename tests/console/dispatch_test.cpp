// Console commands and aliases: the command table (case, duplicates, chain order), completion
// names, alias parameters, running aliases with their recursion guard, redefinition and
// deletion while running, unsafe aliases, archiving, and the "alias", "cmdlist" and "key"
// commands.
#include <memory>
#include <string>

#include "framework/console/buttons.h"
#include "framework/console/tabcomplete.h"
#include "commandtest.h"
#include "framework/utility/configfile.h"
#include "framework/utility/superfasthash.h"

using CommandTest::Recorded;

namespace
{
	// Adds nothing to the fixture; it exists so that these tests form a group named DispatchTest.
	class DispatchTest : public CommandTest::Fixture
	{
	};

	bool HasCompletion(const char *name)
	{
		// LocateCompletion needs a place to write a position, but only its found or not found
		// result matters here.
		int pos;
		return LocateCompletion(name, pos, int(strlen(name)));
	}

	struct ExpandCase
	{
		const char *Body;
		// The first word fills the place of the command name and becomes %0, so parameters start
		// with the second word: in "x a", %1 is "a".
		const char *Args;
		const char *Expected;
	};

	// Returns a std::string so that the text is copied before the temporary expansion result goes
	// away at the end of the statement.
	std::string Expand(const char *body, const char *args)
	{
		FCommandLine line(args);
		return ExpandAliasParameters(body, line).GetText();
	}
} // namespace

TEST_F(DispatchTest, CommandsAreFoundIgnoringCaseAndRegisteredOnce)
{
	int runs = 0;
	{
		// Lives in an inner block so that the checks after the block can see its destructor take
		// both the command and its completion name out.
		FConsoleCommand cmd("test_Case", [&](FCommandLine &, int) { runs++; });
		EXPECT_EQ(FindConsoleCommand("TEST_CASE"), &cmd);
		EXPECT_EQ(FindConsoleCommand("test_cas"), nullptr);
		EXPECT_EQ(FindConsoleCommand("test_casex"), nullptr);
		// With an explicit length only that many characters count: the first 9 of "test_casexyz"
		// are "test_case".
		EXPECT_EQ(FindConsoleCommand("test_casexyz", 9), &cmd);
		EXPECT_TRUE(HasCompletion("test_case"));
		{
			FConsoleCommand twice("TEST_CASE", nullptr);
			EXPECT_EQ(TakePrinted(), "Adding CCMD TEST_CASE twice.\n");
			// A null PrevLink shows that the duplicate was never linked into a chain, so its
			// destructor has nothing to unlink.
			EXPECT_EQ(twice.PrevLink, nullptr);
		}
		// The duplicate's destruction left the first command in place.
		EXPECT_EQ(FindConsoleCommand("test_case"), &cmd);
		EXPECT_TRUE(HasCompletion("test_case"));
		ExecuteCommandText("test_CASE");
		EXPECT_EQ(runs, 1);
	}
	EXPECT_EQ(FindConsoleCommand("test_case"), nullptr);
	EXPECT_FALSE(HasCompletion("test_case"));
}

TEST_F(DispatchTest, LongerNameSharingTheLettersComesFirstInItsChain)
{
	// Find a name that extends "test_ab" and falls into the same bucket.
	const unsigned bucket = SuperFastHashNoCase("test_ab", 7) % 251;
	// The bucket above is computed with 251, which has to match the size of the command table;
	// otherwise the two names need not share a chain and the test loses its point.
	std::string longer;
	// Two added letters give 26 * 26 = 676 candidates for 251 buckets, so a match is likely; the
	// loops stop at the first one.
	for (char a = 'a'; a <= 'z' && longer.empty(); a++)
	{
		for (char b = 'a'; b <= 'z' && longer.empty(); b++)
		{
			std::string candidate = std::string("test_ab") + a + b;
			if (SuperFastHashNoCase(candidate.data(), candidate.size()) % 251 == bucket)
			{
				longer = candidate;
			}
		}
	}
	ASSERT_FALSE(longer.empty());
	// Both registration orders are tried, because lookup must work whichever name enters the chain
	// first.
	for (bool longFirst : {true, false})
	{
		// Both owners live inside the loop body, so the commands are gone before the next pass
		// registers the same names. Outliving the pass would make those registrations duplicates.
		std::unique_ptr<FConsoleCommand> first(
		    new FConsoleCommand(longFirst ? longer.c_str() : "test_ab", nullptr));
		std::unique_ptr<FConsoleCommand> second(
		    new FConsoleCommand(longFirst ? "test_ab" : longer.c_str(), nullptr));
		FConsoleCommand *shortCmd = longFirst ? second.get() : first.get();
		FConsoleCommand *longCmd = longFirst ? first.get() : second.get();
		EXPECT_EQ(FindConsoleCommand("test_ab"), shortCmd);
		EXPECT_EQ(FindConsoleCommand(longer.c_str()), longCmd);
		// Length 6 leaves "test_a", which is only a prefix of both names and must match neither.
		EXPECT_EQ(FindConsoleCommand(longer.c_str(), 6), nullptr);
		// Here the shorter name arrives second, so finding it behind the longer one shows that a
		// new command is not simply put at the head of the chain.
		if (longFirst)
		{
			// Walking the chain from the longer name reaches the shorter one.
			bool found = false;
			for (FConsoleCommand *e = longCmd->Next; e != nullptr; e = e->Next)
			{
				found |= e == shortCmd;
			}
			EXPECT_TRUE(found);
		}
	}
	EXPECT_EQ(FindConsoleCommand("test_ab"), nullptr);
}

// Digits are read greedily, so %10 is the tenth parameter, while braces end the number early:
// "%{1}0" gives "a0". Empty braces mean 0, a missing closing brace is tolerated, and a missing or
// negative parameter expands to nothing. "%%" yields one percent sign, and a percent sign before
// anything else stays as it is.
TEST_F(DispatchTest, ExpandsAliasParameters)
{
	// Text in ordinary quotes is copied without expansion, even when the closing quote is missing.
	// A quote written as %" loses its percent sign and opens a string in which parameters do
	// expand; inside it, a further %" keeps the percent sign and closes the string. A backslashed
	// quote neither opens nor closes a string.
	const ExpandCase cases[] = {
	    {"echo %1 and %2", "x a", "echo a and "},
	    {"%0", "x", "x"},
	    {"%10", "x 1 2 3 4 5 6 7 8 9 ten", "ten"},
	    {"%{1}0", "x a", "a0"},
	    {"%{}", "x", "x"},
	    {"%{2 rest", "x a b", " rest"},
	    {"%{-1}", "x a", ""},
	    {"%5", "x", ""},
	    {"100%%", "x", "100%"},
	    {"%q %", "x", "%q %"},
	    {"say \"%1\"", "x a", "say \"%1\""},
	    {"say %\"%1\"", "x a", "say \"a\""},
	    {"%\"%1 %\" %1", "x a", "\"a %\" a"},
	    {"\\\"%1", "x a", "\\\"a"},
	    {"\"a \\\" %1\" %1", "x b", "\"a \\\" %1\" b"},
	    {"\"open %1", "x a", "\"open %1"},
	};
	for (const ExpandCase &c : cases)
	{
		// The body goes into the failure message because all cases share this one check.
		EXPECT_EQ(Expand(c.Body, c.Args), c.Expected) << "body: " << c.Body;
	}
}

TEST_F(DispatchTest, AliasRunsItsBodyWithParameters)
{
	QueueCommandString("alias test_x \"echo %1 and %2\"");
	FConsoleCommand *cmd = FindConsoleCommand("test_x");
	ASSERT_NE(cmd, nullptr);
	EXPECT_TRUE(cmd->IsAlias());
	QueueCommandString("test_x a");
	// %2 has no argument, so the body becomes "echo a and " and the trailing space does not show
	// up in the output.
	EXPECT_EQ(TakePrinted(), "a and\n");
}

TEST_F(DispatchTest, AliasThatCallsItselfIsRefused)
{
	QueueCommandString("alias test_r \"test_record once; test_r\"");
	QueueCommandString("test_r");
	EXPECT_EQ(TakePrinted(), "Alias test_r tried to recurse.\n");
	// The refusal hits only the nested call; the command before it in the body has already run.
	EXPECT_EQ(Recorded, std::vector<std::string>{"once"});
	// After the refusal the alias is idle again.
	QueueCommandString("test_r");
	EXPECT_EQ(Recorded.size(), 2u);
}

TEST_F(DispatchTest, AliasEndingInWaitAndItsNameRunsEveryTic)
{
	QueueCommandString("alias test_loop \"test_record tick; wait; test_loop\"");
	QueueCommandString("test_loop");
	// The part of the body before the wait runs at once, within the call itself.
	EXPECT_EQ(Recorded.size(), 1u);
	// The first wait is met outside the walk and costs two walks; later ones are met inside it.
	const size_t expected[] = {1, 2, 3, 4};
	// The first walk leaves the count at 1, and each later walk adds one run.
	for (size_t runs : expected)
	{
		C_RunDelayedCommands();
		EXPECT_EQ(Recorded.size(), runs);
	}
	// No recursion message appears: the call after the wait is made later, when the earlier run of
	// the alias has ended, unlike in the test_r case above.
	EXPECT_EQ(TakePrinted(), "");
}

TEST_F(DispatchTest, AliasRedefinedByItsOwnBodyKeepsTheNewBody)
{
	// The inner quotes reach the console as \", so they stay part of the outer body and delimit
	// the new body only when test_re runs.
	QueueCommandString("alias test_re \"test_record old; alias test_re \\\"test_record new\\\"\"");
	QueueCommandString("test_re");
	QueueCommandString("test_re");
	EXPECT_EQ(Recorded, (std::vector<std::string>{"old", "new"}));
}

TEST_F(DispatchTest, AliasDeletedWhileRunningGoesWhenItsBodyEnds)
{
	// The alias removes itself first, yet the rest of its body must still run, so the deletion has
	// to wait until the body has ended.
	QueueCommandString("alias test_del \"alias test_del; test_record still\"");
	QueueCommandString("test_del");
	EXPECT_EQ(Recorded, std::vector<std::string>{"still"});
	EXPECT_EQ(FindConsoleCommand("test_del"), nullptr);

	QueueCommandString("alias test_clr \"clearaliases; test_record after\"");
	QueueCommandString("alias test_other test_record");
	QueueCommandString("test_clr");
	EXPECT_EQ(FindConsoleCommand("test_clr"), nullptr);
	EXPECT_EQ(FindConsoleCommand("test_other"), nullptr);
	// Checks the last entry because the first half of the test has already recorded "still".
	EXPECT_EQ(Recorded.back(), "after");
}

TEST_F(DispatchTest, AliasNeverReplacesAPlainCommand)
{
	FConsoleCommand *echo = FindConsoleCommand("echo");
	ASSERT_NE(echo, nullptr);
	QueueCommandString("alias echo \"test_record x\"");
	EXPECT_EQ(TakePrinted(), "echo is a normal command\n");
	QueueCommandString("alias echo");
	EXPECT_EQ(TakePrinted(), "echo is a normal command\n");
	// The direct call must respect plain commands just as the console command does, so the same
	// object has to be found afterwards.
	C_SetAlias("echo", "test_record x");
	EXPECT_EQ(FindConsoleCommand("echo"), echo);
	EXPECT_FALSE(echo->IsAlias());
}

TEST_F(DispatchTest, SetAliasReplacesAnAlias)
{
	C_SetAlias("test_set", "test_record one");
	C_SetAlias("test_set", "test_record two");
	QueueCommandString("test_set");
	EXPECT_EQ(Recorded, std::vector<std::string>{"two"});
}

TEST_F(DispatchTest, GameDataAliasIsUnsafeAndNotArchived)
{
	// While this flag is set, a new alias counts as game data. It is cleared before test_user is
	// defined so that this one becomes a user alias.
	ReadingKeyConf = true;
	QueueCommandString("alias test_game \"atexit test_record\"");
	ReadingKeyConf = false;
	QueueCommandString("alias test_user \"test_record u\"");
	// Defining the alias prints nothing; the unsafe command in its body is refused only when the
	// alias runs.
	EXPECT_EQ(TakePrinted(), "");

	QueueCommandString("test_game");
	// The literal is split after \x1c because a hex escape takes in every hex digit that follows,
	// and the F and a of "Fatexit" would become part of it.
	EXPECT_EQ(TakePrinted(), "\x1c"
	                         "GCannot execute unsafe command "
	                         "\x1c"
	                         "Fatexit\n");
	EXPECT_FALSE(UnsafeContext);

	auto *game = static_cast<FConsoleAlias *>(FindConsoleCommand("test_game"));
	ASSERT_NE(game, nullptr);
	game->PrintAlias();
	EXPECT_EQ(TakePrinted(), "\x1c"
	                         "Itest_game : atexit test_record\n");
	// A user redefinition of a game alias changes the game body.
	QueueCommandString("alias test_game \"test_record g\"");
	// Since the new text lands in GameText and UserText stays empty, the alias is still left out
	// of the archive below.
	EXPECT_TRUE(game->UserText.IsEmpty());
	EXPECT_STREQ(game->GameText.GetText(), "test_record g");

	FConfigFile config;
	config.SelectSection("Aliases", true);
	C_ArchiveAliases(&config);
	config.SelectSection("Aliases");
	const char *key;
	const char *value;
	std::vector<std::string> entries;
	while (config.NextEntry(key, value))
	{
		entries.push_back(std::string(key) + "=" + value);
	}
	// Each archived alias gives a Name entry followed by its Command entry.
	EXPECT_EQ(entries, (std::vector<std::string>{"Name=test_user", "Command=test_record u"}));
}

TEST_F(DispatchTest, AliasDefinedInTheUnsafeStateIsUnsafe)
{
	// Defined before the guard, so this alias holds a user body when the unsafe redefinition
	// arrives.
	QueueCommandString("alias test_safe \"test_record s\"");
	{
		FUnsafeContextGuard unsafe(true);
		QueueCommandString("alias test_made \"atexit test_record\"; alias test_safe \"atexit test_record\"");
	}
	// The dynamic_cast gives null unless the object really has the unsafe type, so this checks
	// which class the alias command created.
	auto *made = dynamic_cast<FUnsafeConsoleAlias *>(FindConsoleCommand("test_made"));
	ASSERT_NE(made, nullptr);
	EXPECT_TRUE(made->UserText.IsEmpty());

	// Run later from a safe source, both bodies are still refused their unsafe command.
	QueueCommandString("test_made; test_safe");
	const std::string refused = "\x1c"
	                            "GCannot execute unsafe command "
	                            "\x1c"
	                            "Fatexit\n";
	EXPECT_EQ(TakePrinted(), refused + refused);
	EXPECT_FALSE(UnsafeContext);

	// Neither unsafe body reaches the configuration file; the user's own body does.
	FConfigFile config;
	config.SelectSection("Aliases", true);
	C_ArchiveAliases(&config);
	config.SelectSection("Aliases");
	const char *key;
	const char *value;
	std::vector<std::string> entries;
	while (config.NextEntry(key, value))
	{
		entries.push_back(std::string(key) + "=" + value);
	}
	EXPECT_EQ(entries, (std::vector<std::string>{"Name=test_safe", "Command=test_record s"}));

	// The same when game data redefines a user alias.
	QueueCommandString("alias test_user2 \"test_record u\"");
	// The game body takes precedence over the user body that is already there, so running the
	// alias meets the refusal.
	ReadingKeyConf = true;
	QueueCommandString("alias test_user2 \"atexit test_record\"");
	ReadingKeyConf = false;
	QueueCommandString("test_user2");
	EXPECT_EQ(TakePrinted(), refused);
}

TEST_F(DispatchTest, AliasListingAndDeletion)
{
	QueueCommandString("alias test_list \"test_record l\"");
	const int count = ListConsoleCommands(true, "test_li*");
	EXPECT_EQ(count, 1);
	EXPECT_EQ(TakePrinted(), "\x1c"
	                         "Ktest_list : test_record l\n");
	QueueCommandString("alias");
	// Searches for the entry instead of comparing the whole output, so other listed aliases do not
	// matter.
	EXPECT_NE(TakePrinted().find("Current alias commands:\n"
	                             "\x1c"
	                             "Ktest_list : test_record l\n"),
	          std::string::npos);
	QueueCommandString("alias test_list");
	EXPECT_EQ(FindConsoleCommand("test_list"), nullptr);
	// Deleting an unknown alias is silent.
	QueueCommandString("alias test_nosuch");
	EXPECT_EQ(TakePrinted(), "");
}

TEST_F(DispatchTest, CmdlistCountsButtonsAndCommands)
{
	// The button table is global, so it is copied here and put back at the end to keep the test
	// buttons out of other tests.
	FActionButtons saved = ButtonTable;
	const char *const names[] = {"test_zfire", "test_zwalk"};
	ButtonTable.Initialize(names, 2);
	FConsoleCommand cmd("test_zlisted", nullptr);

	QueueCommandString("cmdlist test_zzz*");
	EXPECT_EQ(TakePrinted(), "0 commands\n");
	// The sign is part of the name being matched, so this pattern finds the + form and not the -
	// form.
	QueueCommandString("cmdlist +test_zf*");
	EXPECT_EQ(TakePrinted(), "+test_zfire\n1 commands\n");
	QueueCommandString("cmdlist test_zlist*");
	EXPECT_EQ(TakePrinted(), "test_zlisted\n1 commands\n");
	// The leading star also covers the sign, so two buttons in two forms each plus one command
	// make 5.
	QueueCommandString("cmdlist *test_z*");
	EXPECT_EQ(TakePrinted(),
	          "+test_zfire\n-test_zfire\n+test_zwalk\n-test_zwalk\ntest_zlisted\n5 commands\n");
	ButtonTable = saved;
}

TEST_F(DispatchTest, KeyPrintsTheCaseFoldedHash)
{
	QueueCommandString("key quit");
	const std::string lower = TakePrinted();
	QueueCommandString("key QUIT");
	EXPECT_EQ(TakePrinted(), lower);
	char expected[32];
	snprintf(expected, sizeof(expected), " 0x%08x\n", SuperFastHashNoCase("quit", 4));
	// The hash is printed as eight hex digits with leading zeros, and is the same for both
	// spellings because the hash ignores case.
	EXPECT_EQ(lower, expected);
	QueueCommandString("key");
	EXPECT_EQ(TakePrinted(), "");
}

TEST_F(DispatchTest, UnsafeCommandRefusesInTheUnsafeState)
{
	int runs = 0;
	FUnsafeConsoleCommand cmd("test_unsafe", [&](FCommandLine &, int) { runs++; });
	{
		// The unsafe state ends with this block, so the same command runs normally afterwards.
		FUnsafeContextGuard unsafe(true);
		ExecuteCommandText("test_unsafe");
	}
	EXPECT_EQ(TakePrinted(), "\x1c"
	                         "GCannot execute unsafe command "
	                         "\x1c"
	                         "Ftest_unsafe\n");
	EXPECT_EQ(runs, 0);
	ExecuteCommandText("test_unsafe");
	EXPECT_EQ(runs, 1);
}

TEST_F(DispatchTest, CommandWithoutHandlerThrows)
{
	// A null handler is accepted at registration and fails only when the command is run, which is
	// why other tests can register commands with nullptr just to look them up.
	FConsoleCommand cmd("test_empty", nullptr);
	EXPECT_THROW(ExecuteCommandText("test_empty"), std::bad_function_call);
}

TEST_F(DispatchTest, RegisteredFunctionsGetTheirArguments)
{
	// Static so that the lambda can use it without a capture.
	static std::string seen;
	C_RegisterFunction("test_func", "usage: test_func <x>",
	                   [](const CCmdFuncParm *parm)
	                   {
		                   seen = std::string(parm->CmdName) + ":" + std::to_string(parm->NumArgs);
		                   for (int i = 0; i < parm->NumArgs; i++)
		                   {
			                   seen += std::string(":") + parm->Args[i];
		                   }
		                   seen += std::string(":") + parm->CmdText;
		                   // A nonzero result makes the command print its usage text; here that
		                   // happens when no arguments are given.
		                   return parm->NumArgs == 0 ? 1 : 0;
	                   });
	QueueCommandString("test_func a \"b c\"");
	// The command name is not counted as an argument. Args holds "b c" without its quotes, while
	// CmdText keeps the line as typed.
	EXPECT_EQ(seen, "test_func:2:a:b c:test_func a \"b c\"");
	EXPECT_EQ(TakePrinted(), "");
	QueueCommandString("test_func");
	EXPECT_EQ(TakePrinted(), "usage: test_func <x>\n");
	C_DeleteRegisteredFunctions();
	EXPECT_EQ(FindConsoleCommand("test_func"), nullptr);
}

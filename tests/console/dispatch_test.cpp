// Console commands and aliases: the command table (case, duplicates, chain order), completion
// names, alias parameters, running aliases with their recursion guard, redefinition and
// deletion while running, unsafe aliases, archiving, and the "alias", "cmdlist" and "key"
// commands.
#include <memory>
#include <string>

#include "c_buttons.h"
#include "c_tabcomplete.h"
#include "commandtest.h"
#include "configfile.h"
#include "superfasthash.h"

using CommandTest::Recorded;

namespace
{
	class DispatchTest : public CommandTest::Fixture
	{
	};

	bool HasCompletion(const char *name)
	{
		int pos;
		return LocateCompletion(name, pos, int(strlen(name)));
	}

	struct ExpandCase
	{
		const char *Body;
		const char *Args;
		const char *Expected;
	};

	std::string Expand(const char *body, const char *args)
	{
		FCommandLine line(args);
		return ExpandAliasParameters(body, line).GetText();
	}
}

TEST_F(DispatchTest, CommandsAreFoundIgnoringCaseAndRegisteredOnce)
{
	int runs = 0;
	{
		FConsoleCommand cmd("h14Case", [&](FCommandLine &, int) { runs++; });
		EXPECT_EQ(FindConsoleCommand("H14CASE"), &cmd);
		EXPECT_EQ(FindConsoleCommand("h14cas"), nullptr);
		EXPECT_EQ(FindConsoleCommand("h14casex"), nullptr);
		EXPECT_EQ(FindConsoleCommand("h14casexyz", 7), &cmd);
		EXPECT_TRUE(HasCompletion("h14case"));
		{
			FConsoleCommand twice("H14CASE", nullptr);
			EXPECT_EQ(TakePrinted(), "Adding CCMD H14CASE twice.\n");
			EXPECT_EQ(twice.PrevLink, nullptr);
		}
		// The duplicate's destruction left the first command in place.
		EXPECT_EQ(FindConsoleCommand("h14case"), &cmd);
		EXPECT_TRUE(HasCompletion("h14case"));
		ExecuteCommandText("h14CASE");
		EXPECT_EQ(runs, 1);
	}
	EXPECT_EQ(FindConsoleCommand("h14case"), nullptr);
	EXPECT_FALSE(HasCompletion("h14case"));
}

TEST_F(DispatchTest, LongerNameSharingTheLettersComesFirstInItsChain)
{
	// Find a name that extends "h14ab" and falls into the same bucket.
	const unsigned bucket = SuperFastHashNoCase("h14ab", 5) % 251;
	std::string longer;
	for (char a = 'a'; a <= 'z' && longer.empty(); a++)
	{
		for (char b = 'a'; b <= 'z' && longer.empty(); b++)
		{
			std::string candidate = std::string("h14ab") + a + b;
			if (SuperFastHashNoCase(candidate.data(), candidate.size()) % 251 == bucket)
			{
				longer = candidate;
			}
		}
	}
	ASSERT_FALSE(longer.empty());
	for (bool longFirst : { true, false })
	{
		std::unique_ptr<FConsoleCommand> first(new FConsoleCommand(longFirst ? longer.c_str() : "h14ab", nullptr));
		std::unique_ptr<FConsoleCommand> second(new FConsoleCommand(longFirst ? "h14ab" : longer.c_str(), nullptr));
		FConsoleCommand *shortCmd = longFirst ? second.get() : first.get();
		FConsoleCommand *longCmd = longFirst ? first.get() : second.get();
		EXPECT_EQ(FindConsoleCommand("h14ab"), shortCmd);
		EXPECT_EQ(FindConsoleCommand(longer.c_str()), longCmd);
		EXPECT_EQ(FindConsoleCommand(longer.c_str(), 6), nullptr);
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
	EXPECT_EQ(FindConsoleCommand("h14ab"), nullptr);
}

TEST_F(DispatchTest, ExpandsAliasParameters)
{
	const ExpandCase cases[] = {
		{ "echo %1 and %2", "x a", "echo a and " },
		{ "%0", "x", "x" },
		{ "%10", "x 1 2 3 4 5 6 7 8 9 ten", "ten" },
		{ "%{1}0", "x a", "a0" },
		{ "%{}", "x", "x" },
		{ "%{2 rest", "x a b", " rest" },
		{ "%{-1}", "x a", "" },
		{ "%5", "x", "" },
		{ "100%%", "x", "100%" },
		{ "%q %", "x", "%q %" },
		{ "say \"%1\"", "x a", "say \"%1\"" },
		{ "say %\"%1\"", "x a", "say \"a\"" },
		{ "%\"%1 %\" %1", "x a", "\"a %\" a" },
		{ "\\\"%1", "x a", "\\\"a" },
		{ "\"a \\\" %1\" %1", "x b", "\"a \\\" %1\" b" },
		{ "\"open %1", "x a", "\"open %1" },
	};
	for (const ExpandCase &c : cases)
	{
		EXPECT_EQ(Expand(c.Body, c.Args), c.Expected) << "body: " << c.Body;
	}
}

TEST_F(DispatchTest, AliasRunsItsBodyWithParameters)
{
	QueueCommandString("alias h14x \"echo %1 and %2\"");
	FConsoleCommand *cmd = FindConsoleCommand("h14x");
	ASSERT_NE(cmd, nullptr);
	EXPECT_TRUE(cmd->IsAlias());
	QueueCommandString("h14x a");
	EXPECT_EQ(TakePrinted(), "a and\n");
}

TEST_F(DispatchTest, AliasThatCallsItselfIsRefused)
{
	QueueCommandString("alias h14r \"h14rec once; h14r\"");
	QueueCommandString("h14r");
	EXPECT_EQ(TakePrinted(), "Alias h14r tried to recurse.\n");
	EXPECT_EQ(Recorded, std::vector<std::string>{ "once" });
	// After the refusal the alias is idle again.
	QueueCommandString("h14r");
	EXPECT_EQ(Recorded.size(), 2u);
}

TEST_F(DispatchTest, AliasEndingInWaitAndItsNameRunsEveryTic)
{
	QueueCommandString("alias h14loop \"h14rec tick; wait; h14loop\"");
	QueueCommandString("h14loop");
	EXPECT_EQ(Recorded.size(), 1u);
	// The first wait is met outside the walk and costs two walks; later ones are met inside it.
	const size_t expected[] = { 1, 2, 3, 4 };
	for (size_t runs : expected)
	{
		C_RunDelayedCommands();
		EXPECT_EQ(Recorded.size(), runs);
	}
	EXPECT_EQ(TakePrinted(), "");
}

TEST_F(DispatchTest, AliasRedefinedByItsOwnBodyKeepsTheNewBody)
{
	QueueCommandString("alias h14re \"h14rec old; alias h14re \\\"h14rec new\\\"\"");
	QueueCommandString("h14re");
	QueueCommandString("h14re");
	EXPECT_EQ(Recorded, (std::vector<std::string>{ "old", "new" }));
}

TEST_F(DispatchTest, AliasDeletedWhileRunningGoesWhenItsBodyEnds)
{
	QueueCommandString("alias h14del \"alias h14del; h14rec still\"");
	QueueCommandString("h14del");
	EXPECT_EQ(Recorded, std::vector<std::string>{ "still" });
	EXPECT_EQ(FindConsoleCommand("h14del"), nullptr);

	QueueCommandString("alias h14clr \"clearaliases; h14rec after\"");
	QueueCommandString("alias h14other h14rec");
	QueueCommandString("h14clr");
	EXPECT_EQ(FindConsoleCommand("h14clr"), nullptr);
	EXPECT_EQ(FindConsoleCommand("h14other"), nullptr);
	EXPECT_EQ(Recorded.back(), "after");
}

TEST_F(DispatchTest, AliasNeverReplacesAPlainCommand)
{
	FConsoleCommand *echo = FindConsoleCommand("echo");
	ASSERT_NE(echo, nullptr);
	QueueCommandString("alias echo \"h14rec x\"");
	EXPECT_EQ(TakePrinted(), "echo is a normal command\n");
	QueueCommandString("alias echo");
	EXPECT_EQ(TakePrinted(), "echo is a normal command\n");
	C_SetAlias("echo", "h14rec x");
	EXPECT_EQ(FindConsoleCommand("echo"), echo);
	EXPECT_FALSE(echo->IsAlias());
}

TEST_F(DispatchTest, SetAliasReplacesAnAlias)
{
	C_SetAlias("h14set", "h14rec one");
	C_SetAlias("h14set", "h14rec two");
	QueueCommandString("h14set");
	EXPECT_EQ(Recorded, std::vector<std::string>{ "two" });
}

TEST_F(DispatchTest, GameDataAliasIsUnsafeAndNotArchived)
{
	ReadingKeyConf = true;
	QueueCommandString("alias h14game \"atexit h14rec\"");
	ReadingKeyConf = false;
	QueueCommandString("alias h14user \"h14rec u\"");
	EXPECT_EQ(TakePrinted(), "");

	QueueCommandString("h14game");
	EXPECT_EQ(TakePrinted(), "\x1c" "GCannot execute unsafe command " "\x1c" "Fatexit\n");
	EXPECT_FALSE(UnsafeContext);

	auto *game = static_cast<FConsoleAlias *>(FindConsoleCommand("h14game"));
	ASSERT_NE(game, nullptr);
	game->PrintAlias();
	EXPECT_EQ(TakePrinted(), "\x1c" "Ih14game : atexit h14rec\n");
	// A user redefinition of a game alias changes the game body.
	QueueCommandString("alias h14game \"h14rec g\"");
	EXPECT_TRUE(game->UserText.IsEmpty());
	EXPECT_STREQ(game->GameText.GetText(), "h14rec g");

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
	EXPECT_EQ(entries, (std::vector<std::string>{ "Name=h14user", "Command=h14rec u" }));
}

TEST_F(DispatchTest, AliasDefinedInTheUnsafeStateIsUnsafe)
{
	QueueCommandString("alias h14safe \"h14rec s\"");
	{
		FUnsafeContextGuard unsafe(true);
		QueueCommandString("alias h14made \"atexit h14rec\"; alias h14safe \"atexit h14rec\"");
	}
	auto *made = dynamic_cast<FUnsafeConsoleAlias *>(FindConsoleCommand("h14made"));
	ASSERT_NE(made, nullptr);
	EXPECT_TRUE(made->UserText.IsEmpty());

	// Run later from a safe source, both bodies are still refused their unsafe command.
	QueueCommandString("h14made; h14safe");
	const std::string refused = "\x1c" "GCannot execute unsafe command " "\x1c" "Fatexit\n";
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
	EXPECT_EQ(entries, (std::vector<std::string>{ "Name=h14safe", "Command=h14rec s" }));

	// The same when game data redefines a user alias.
	QueueCommandString("alias h14user2 \"h14rec u\"");
	ReadingKeyConf = true;
	QueueCommandString("alias h14user2 \"atexit h14rec\"");
	ReadingKeyConf = false;
	QueueCommandString("h14user2");
	EXPECT_EQ(TakePrinted(), refused);
}

TEST_F(DispatchTest, AliasListingAndDeletion)
{
	QueueCommandString("alias h14list \"h14rec l\"");
	const int count = ListConsoleCommands(true, "h14li*");
	EXPECT_EQ(count, 1);
	EXPECT_EQ(TakePrinted(), "\x1c" "Kh14list : h14rec l\n");
	QueueCommandString("alias");
	EXPECT_NE(TakePrinted().find("Current alias commands:\n" "\x1c" "Kh14list : h14rec l\n"), std::string::npos);
	QueueCommandString("alias h14list");
	EXPECT_EQ(FindConsoleCommand("h14list"), nullptr);
	QueueCommandString("alias h14nosuch");
	EXPECT_EQ(TakePrinted(), "");
}

TEST_F(DispatchTest, CmdlistCountsButtonsAndCommands)
{
	FActionButtons saved = ButtonTable;
	const char *const names[] = { "h14zfire", "h14zwalk" };
	ButtonTable.Initialize(names, 2);
	FConsoleCommand cmd("h14zlisted", nullptr);

	QueueCommandString("cmdlist h14zzz*");
	EXPECT_EQ(TakePrinted(), "0 commands\n");
	QueueCommandString("cmdlist +h14zf*");
	EXPECT_EQ(TakePrinted(), "+h14zfire\n1 commands\n");
	QueueCommandString("cmdlist h14zlist*");
	EXPECT_EQ(TakePrinted(), "h14zlisted\n1 commands\n");
	QueueCommandString("cmdlist *h14z*");
	EXPECT_EQ(TakePrinted(), "+h14zfire\n-h14zfire\n+h14zwalk\n-h14zwalk\nh14zlisted\n5 commands\n");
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
	EXPECT_EQ(lower, expected);
	QueueCommandString("key");
	EXPECT_EQ(TakePrinted(), "");
}

TEST_F(DispatchTest, UnsafeCommandRefusesInTheUnsafeState)
{
	int runs = 0;
	FUnsafeConsoleCommand cmd("h14unsafe", [&](FCommandLine &, int) { runs++; });
	{
		FUnsafeContextGuard unsafe(true);
		ExecuteCommandText("h14unsafe");
	}
	EXPECT_EQ(TakePrinted(), "\x1c" "GCannot execute unsafe command " "\x1c" "Fh14unsafe\n");
	EXPECT_EQ(runs, 0);
	ExecuteCommandText("h14unsafe");
	EXPECT_EQ(runs, 1);
}

TEST_F(DispatchTest, CommandWithoutHandlerThrows)
{
	FConsoleCommand cmd("h14empty", nullptr);
	EXPECT_THROW(ExecuteCommandText("h14empty"), std::bad_function_call);
}

TEST_F(DispatchTest, RegisteredFunctionsGetTheirArguments)
{
	static std::string seen;
	C_RegisterFunction("h14func", "usage: h14func <x>", [](const CCmdFuncParm *parm) {
		seen = std::string(parm->CmdName) + ":" + std::to_string(parm->NumArgs);
		for (int i = 0; i < parm->NumArgs; i++)
		{
			seen += std::string(":") + parm->Args[i];
		}
		seen += std::string(":") + parm->CmdText;
		return parm->NumArgs == 0 ? 1 : 0;
	});
	QueueCommandString("h14func a \"b c\"");
	EXPECT_EQ(seen, "h14func:2:a:b c:h14func a \"b c\"");
	EXPECT_EQ(TakePrinted(), "");
	QueueCommandString("h14func");
	EXPECT_EQ(TakePrinted(), "usage: h14func <x>\n");
	C_DeleteRegisteredFunctions();
	EXPECT_EQ(FindConsoleCommand("h14func"), nullptr);
}

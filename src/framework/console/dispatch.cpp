// The console command table and aliases: registration of commands by name, look-up, alias
// bodies with their parameters, and the commands that manage commands ("alias", "clearaliases",
// "cmdlist", "key", "echo"). Running command text is execute.cpp's.
#include "framework/console/dispatch.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "framework/console/buttons.h"
#include "framework/console/tabcomplete.h"
#include "framework/utility/configfile.h"
#include "framework/console/output.h"
#include "framework/utility/paths.h"
#include "framework/utility/printf.h"
#include "framework/utility/superfasthash.h"

// Defined in execute.cpp: clears stored commands that point at a command being deleted.
void C_ForgetStoredCommands(FConsoleCommand *target);

namespace
{
	constexpr unsigned NumBuckets = 251;

	// Chain heads. Plain zero-filled storage: file-scope commands register from static
	// constructors in any unit, before anything here could be constructed.
	FConsoleCommand *CommandBuckets[NumBuckets];

	// The commands C_RegisterFunction made; only touched at run time.
	TDynArray<FConsoleCommand *> RegisteredFunctions;

	unsigned BucketOf(const char *name, size_t length)
	{
		return SuperFastHashNoCase(name, length) % NumBuckets;
	}

	// Where entry e stands against the name (n, length) in a chain: < 0 before it, 0 the same name,
	// > 0 after it. A longer entry sharing all of the name's letters comes before it.
	int ChainCompare(const FConsoleCommand *e, const char *n, size_t length)
	{
		const int cmp = strncasecmp(e->Name.GetText(), n, length);
		if (cmp != 0)
		{
			return cmp;
		}
		return e->Name.Length() > length ? -1 : 0;
	}
} // namespace

// ---- FConsoleCommand ----

FConsoleCommand::FConsoleCommand(const char *name, FCommandHandler handler)
    : Name(name), Handler(std::move(handler))
{
	if (AddToTable())
	{
		AddCompletionName(Name.GetText());
	}
	else
	{
		Printf("Adding CCMD %s twice.\n", Name.GetText());
	}
}

FConsoleCommand::~FConsoleCommand()
{
	if (PrevLink != nullptr)
	{
		*PrevLink = Next;
		if (Next != nullptr)
		{
			Next->PrevLink = PrevLink;
		}
		PrevLink = nullptr;
		Next = nullptr;
		RemoveCompletionName(Name.GetText());
	}
	C_ForgetStoredCommands(this);
}

bool FConsoleCommand::AddToTable()
{
	const size_t length = Name.Length();
	FConsoleCommand **link = &CommandBuckets[BucketOf(Name.GetText(), length)];
	while (*link != nullptr)
	{
		const int cmp = ChainCompare(*link, Name.GetText(), length);
		if (cmp == 0)
		{
			return false;
		}
		if (cmp > 0)
		{
			break;
		}
		link = &(*link)->Next;
	}
	Next = *link;
	PrevLink = link;
	if (Next != nullptr)
	{
		Next->PrevLink = &Next;
	}
	*link = this;
	return true;
}

void FConsoleCommand::Run(FCommandLine &args, int key)
{
	Handler(args, key);
}

void FConsoleCommand::PrintCommand()
{
	Printf("%s\n", Name.GetText());
}

void FUnsafeConsoleCommand::Run(FCommandLine &args, int key)
{
	if (UnsafeContext)
	{
		Printf("\x1c"
		       "GCannot execute unsafe command "
		       "\x1c"
		       "F%s\n",
		       Name.GetText());
		return;
	}
	FConsoleCommand::Run(args, key);
}

FConsoleCommand *FindConsoleCommand(const char *name, size_t length)
{
	for (FConsoleCommand *e = CommandBuckets[BucketOf(name, length)]; e != nullptr; e = e->Next)
	{
		const int cmp = ChainCompare(e, name, length);
		if (cmp == 0)
		{
			return e;
		}
		if (cmp > 0)
		{
			break;
		}
	}
	return nullptr;
}

FConsoleCommand *FindConsoleCommand(const char *name)
{
	return FindConsoleCommand(name, strlen(name));
}

// ---- aliases ----

FConsoleAlias::FConsoleAlias(const char *name, const char *body, bool gameDefined)
    : FConsoleCommand(name, nullptr)
{
	(gameDefined ? GameText : UserText) = body;
	HasParameters = strchr(body, '%') != nullptr;
}

FConsoleAlias::~FConsoleAlias() = default;

void FConsoleAlias::Redefine(const char *body, bool gameDefined)
{
	(gameDefined || !GameText.IsEmpty() ? GameText : UserText) = body;
	DeleteWhenDone = false;
	HasParameters = strchr(body, '%') != nullptr;
}

void FConsoleAlias::DeleteSafely()
{
	if (Running)
	{
		DeleteWhenDone = true;
	}
	else
	{
		delete this;
	}
}

void FConsoleAlias::PrintAlias()
{
	if (!UserText.IsEmpty())
	{
		Printf("\x1c"
		       "K%s : %s\n",
		       Name.GetText(), UserText.GetText());
	}
	if (!GameText.IsEmpty())
	{
		Printf("\x1c"
		       "I%s : %s\n",
		       Name.GetText(), GameText.GetText());
	}
}

void FConsoleAlias::Archive(FConfigFile *config)
{
	if (config != nullptr && !UserText.IsEmpty())
	{
		config->SetValue("Name", Name.GetText(), true);
		config->SetValue("Command", UserText.GetText(), true);
	}
}

void FConsoleAlias::Run(FCommandLine &args, int key)
{
	if (Running)
	{
		Printf("Alias %s tried to recurse.\n", Name.GetText());
		return;
	}
	// The body is taken out while it runs, so that a redefinition made by the body itself is
	// recognisable afterwards: the field is no longer empty.
	FString &field = GameText.IsEmpty() ? UserText : GameText;
	// A body that came from game data or from an unsafe source runs unsafe whatever the class:
	// a safe alias redefined by such a source must not lend it the user's trust.
	FUnsafeContextGuard unsafe(UnsafeContext || &field == &GameText);
	FString body = field;
	field = FString();
	const FString text = HasParameters ? ExpandAliasParameters(body.GetText(), args) : body;

	// Whatever the body does, even leaving by an exception, the alias ends up idle with its body
	// back in place and is deleted when that was asked for while it ran.
	struct Finish
	{
		FConsoleAlias *Alias;
		FString &Field;
		const FString &Body;
		~Finish()
		{
			Alias->Running = false;
			if (Field.IsEmpty())
			{
				Field = Body;
			}
			if (Alias->DeleteWhenDone)
			{
				delete Alias;
			}
		}
	} finish{this, field, body};

	Running = true;
	QueueCommandString(text.GetText(), key);
}

void FUnsafeConsoleAlias::Run(FCommandLine &args, int key)
{
	FUnsafeContextGuard unsafe(true);
	FConsoleAlias::Run(args, key);
}

FString ExpandAliasParameters(const char *body, FCommandLine &args)
{
	const int argc = args.argc();
	FString out;
	auto appendArg = [&](unsigned long n)
	{
		if (n < (unsigned long)argc)
		{
			out += args.argv(int(n));
		}
	};

	bool substQuote = false; // inside a %"..." run, where substitution goes on
	const char *p = body;
	while (*p != 0)
	{
		if (*p == '%')
		{
			const char n = p[1];
			if (n >= '0' && n <= '9')
			{
				char *end;
				appendArg(strtoul(p + 1, &end, 10));
				p = end;
			}
			else if (n == '{')
			{
				char *end;
				const unsigned long index = strtoul(p + 2, &end, 10);
				if (*end == '}')
				{
					appendArg(index);
					p = end + 1;
				}
				else
				{
					p = end;
				}
			}
			else if (n == '%')
			{
				out += '%';
				p += 2;
			}
			else if (n == '"')
			{
				out += substQuote ? "%\"" : "\"";
				substQuote = !substQuote;
				p += 2;
			}
			else
			{
				out += '%';
				p++;
			}
		}
		else if (*p == '\\' && p[1] == '"')
		{
			out.AppendRange(p, 2);
			p += 2;
		}
		else if (*p == '"')
		{
			if (substQuote)
			{
				out += '"';
				substQuote = false;
				p++;
				continue;
			}
			// A plain quoted run is copied as it stands, up to a closing quote that no backslash
			// precedes.
			const char *q = p + 1;
			while (*q != 0 && !(*q == '"' && q[-1] != '\\'))
			{
				q++;
			}
			if (*q == '"')
			{
				q++;
			}
			out.AppendRange(p, size_t(q - p));
			p = q;
		}
		else
		{
			const char *q = p + 1;
			while (*q != 0 && *q != '%' && *q != '"' && *q != '\\')
			{
				q++;
			}
			out.AppendRange(p, size_t(q - p));
			p = q;
		}
	}
	return out;
}

// Calls func on every command in table order; func may delete the command it is given.
template <class Func> static void ForEachCommand(Func &&func)
{
	for (unsigned i = 0; i < NumBuckets; i++)
	{
		FConsoleCommand *e = CommandBuckets[i];
		while (e != nullptr)
		{
			FConsoleCommand *next = e->Next;
			func(e);
			e = next;
		}
	}
}

void C_SetAlias(const char *name, const char *body)
{
	if (FConsoleCommand *cmd = FindConsoleCommand(name))
	{
		if (!cmd->IsAlias())
		{
			return;
		}
		delete cmd;
	}
	new FConsoleAlias(name, body, false);
}

void C_ClearAliases()
{
	ForEachCommand(
	    [](FConsoleCommand *cmd)
	    {
		    if (cmd->IsAlias())
		    {
			    static_cast<FConsoleAlias *>(cmd)->DeleteSafely();
		    }
	    });
}

void C_DeleteAllAliases()
{
	ForEachCommand(
	    [](FConsoleCommand *cmd)
	    {
		    if (cmd->IsAlias())
		    {
			    delete cmd;
		    }
	    });
}

void C_ArchiveAliases(FConfigFile *config)
{
	ForEachCommand(
	    [config](FConsoleCommand *cmd)
	    {
		    if (cmd->IsAlias())
		    {
			    static_cast<FConsoleAlias *>(cmd)->Archive(config);
		    }
	    });
}

int ListConsoleCommands(bool aliasesOnly, const char *pattern)
{
	int count = 0;
	ForEachCommand(
	    [&](FConsoleCommand *cmd)
	    {
		    if (pattern != nullptr && !MatchWildcard(pattern, cmd->Name.GetText()))
		    {
			    return;
		    }
		    if (cmd->IsAlias() != aliasesOnly)
		    {
			    return;
		    }
		    if (aliasesOnly)
		    {
			    static_cast<FConsoleAlias *>(cmd)->PrintAlias();
		    }
		    else
		    {
			    cmd->PrintCommand();
		    }
		    count++;
	    });
	return count;
}

// ---- run-time registered functions ----

void C_RegisterFunction(const char *name, const char *usage, CCmdFunc func)
{
	const FString cmdName = name;
	const bool hasUsage = usage != nullptr;
	const FString usageText = hasUsage ? usage : "";
	auto handler = [cmdName, hasUsage, usageText, func](FCommandLine &argv, int)
	{
		TDynArray<const char *> args;
		const int argc = argv.argc();
		for (int i = 1; i < argc; i++)
		{
			args.Push(argv.argv(i));
		}
		args.Push(nullptr);
		const CCmdFuncParm parm = {argc - 1, cmdName.GetText(), args.Data(), argv.GetText()};
		if (func(&parm) != 0 && hasUsage)
		{
			Printf("%s\n", usageText.GetText());
		}
	};
	RegisteredFunctions.Push(new FConsoleCommand(name, handler));
}

void C_DeleteRegisteredFunctions()
{
	for (FConsoleCommand *cmd : RegisteredFunctions)
	{
		delete cmd;
	}
	RegisteredFunctions.Clear();
	RegisteredFunctions.ShrinkToFit();
}

// ---- commands that manage commands ----

CCMD(alias)
{
	if (argv.argc() == 1)
	{
		Printf("Current alias commands:\n");
		ListConsoleCommands(true, nullptr);
		return;
	}
	const char *name = argv[1];
	FConsoleCommand *cmd = FindConsoleCommand(name);
	if (cmd != nullptr && !cmd->IsAlias())
	{
		Printf("%s is a normal command\n", name);
		return;
	}
	FConsoleAlias *alias = static_cast<FConsoleAlias *>(cmd);
	if (argv.argc() == 2)
	{
		if (alias != nullptr)
		{
			alias->DeleteSafely();
		}
		return;
	}
	// Definitions made while game data is read, or in the unsafe-execution state, are game
	// bodies: they run unsafe and never reach the configuration file.
	const bool gameDefined = ReadingKeyConf || UnsafeContext;
	if (alias != nullptr)
	{
		alias->Redefine(argv[2], gameDefined);
	}
	else if (gameDefined)
	{
		new FUnsafeConsoleAlias(name, argv[2], true);
	}
	else
	{
		new FConsoleAlias(name, argv[2], false);
	}
}

CCMD(clearaliases)
{
	C_ClearAliases();
}

CCMD(cmdlist)
{
	const char *pattern = argv.argc() > 1 ? argv[1] : nullptr;
	int count = ButtonTable.ListActionCommands(pattern);
	count += ListConsoleCommands(false, pattern);
	Printf("%d commands\n", count);
}

CCMD(key)
{
	for (int i = 1; i < argv.argc(); i++)
	{
		Printf(" 0x%08x\n", SuperFastHashNoCase(argv[i], strlen(argv[i])));
	}
}

CCMD(echo)
{
	TDynArray<const char *> args;
	for (int i = 0; i < argv.argc(); i++)
	{
		args.Push(argv[i]);
	}
	C_Echo(argv.argc(), args.Data());
}

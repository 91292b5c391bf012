// The command executor: single commands (buttons, console commands, CVars), command strings
// split at ";" with "wait", the delayed commands they leave behind, exec files and "+command"
// arguments gathered into a deferred list, the start-up hold-back and "atexit".
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>

#include "framework/console/buttons.h"
#include "framework/console/console.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/console/tabcomplete.h"
#include "framework/utility/configfile.h"
#include "framework/utility/files.h"
#include "framework/filesystem/filesearch.h"
#include "framework/console/output.h"
#include "framework/utility/paths.h"
#include "framework/utility/printf.h"
#include "framework/utility/programargs.h"
#include "framework/utility/stringtable.h"

bool UnsafeContext;
bool ReadingKeyConf;
FString PendingWarp;
int gamestate = GameState_Startup;

// dispatch.cpp: deletes every alias at shutdown, running or not.
void C_DeleteAllAliases();

namespace
{
	// Exec files that exec one another (or themselves) stop at this depth.
	constexpr int MaxExecDepth = 32;
	int ExecDepth;

	// One pass of command execution is everything a text handed to the executor from outside
	// sets off: its commands, the aliases they run and the exec files they read. Limits on depth
	// and file count alone still let a few lines run for ever (aliases that each run the next
	// twice, an exec file that reads itself twice), so a pass also has a budget of commands and
	// of command text; far more than any real configuration needs.
	constexpr int MaxCommandNesting = 256;
	constexpr uint32_t MaxPassCommands = 100000;
	constexpr size_t MaxPassBytes = size_t(16) << 20;
	// The longest exec-file line; a longer one is refused whole rather than cut into commands.
	constexpr size_t MaxExecLine = 4095;

	int PassDepth;
	int CommandNesting;
	uint32_t PassCommands;
	size_t PassBytes;
	bool PassSpent;
	bool NestingReported;

	struct FCommandPass
	{
		FCommandPass()
		{
			if (PassDepth++ == 0)
			{
				PassCommands = 0;
				PassBytes = 0;
				PassSpent = false;
				NestingReported = false;
			}
		}
		~FCommandPass() { PassDepth--; }
		FCommandPass(const FCommandPass &) = delete;
		FCommandPass &operator=(const FCommandPass &) = delete;
	};

	// Counts work against the current pass; false, with one message per pass, once it is spent.
	bool ChargePass(uint32_t commands, size_t bytes)
	{
		if (PassSpent)
		{
			return false;
		}
		PassCommands += commands;
		PassBytes += bytes;
		if (PassCommands > MaxPassCommands)
		{
			Printf("Command execution stopped: more than %u commands at once.\n", unsigned(MaxPassCommands));
			PassSpent = true;
		}
		else if (PassBytes > MaxPassBytes)
		{
			Printf("Command execution stopped: more than %zu bytes of commands at once.\n", MaxPassBytes);
			PassSpent = true;
		}
		return !PassSpent;
	}

	// The "wait" count: at most what the tic counter holds, so a huge count waits instead of
	// wrapping round to nothing.
	int32_t WaitTics(const char *text)
	{
		const long long asked = strtoll(text, nullptr, 0);
		if (asked <= 0)
		{
			return 0;
		}
		return asked > INT32_MAX ? INT32_MAX : int32_t(asked);
	}

	// The delayed commands, oldest first. Command objects are destroyed during static
	// destruction too and look through this list, so it is a pointer that the exit clean-up
	// below empties and clears.
	TDynArray<FDelayedCommand *> *DelayedCommands;
	// Changes whenever the list is emptied, so that a walk notices that the command it is
	// ticking was deleted by what it ran.
	unsigned DelayedGeneration;

	TDynArray<FDelayedCommand *> &Delayed()
	{
		if (DelayedCommands == nullptr)
		{
			DelayedCommands = new TDynArray<FDelayedCommand *>;
		}
		return *DelayedCommands;
	}

	struct FDelayedCleanup
	{
		~FDelayedCleanup()
		{
			C_ClearDelayedCommands();
			delete DelayedCommands;
			DelayedCommands = nullptr;
		}
	} DelayedCleanup;

	struct FAtExitCommand
	{
		FAtExitCommand *Next;
		FString Text;
	};
	FAtExitCommand *AtExitCommands;

	struct FAtExitCleanup
	{
		~FAtExitCleanup()
		{
			while (AtExitCommands != nullptr)
			{
				FAtExitCommand *next = AtExitCommands->Next;
				delete AtExitCommands;
				AtExitCommands = next;
			}
		}
	} AtExitCleanup;

	inline bool IsBlank(char c)
	{
		return uint8_t(c) >= 0x01 && uint8_t(c) <= 0x20;
	}

	// True when the word (word, len) is one of the names, ignoring case, with equal length.
	bool WordIsOneOf(const char *word, size_t len, std::initializer_list<const char *> names)
	{
		for (const char *name : names)
		{
			if (strlen(name) == len && strncasecmp(word, name, len) == 0)
			{
				return true;
			}
		}
		return false;
	}

	// A description that begins with "$" names a string-table text.
	const char *DescriptionText(const char *description)
	{
		return description[0] == '$' ? GStringTable.GetString(description + 1) : description;
	}

	void ShowCVar(FBaseCVar *var)
	{
		const char *description = var->GetDescription();
		if (description != nullptr && *description != 0)
		{
			Printf("%s\n", DescriptionText(description));
		}
		// The value and the default text may share one conversion buffer.
		const FString value = var->GetValueText(-1);
		Printf("\"%s\" is \"%s\" ", var->GetName(), value.GetText());
		Printf("(default: \"%s\")\n", var->GetDefaultText(-1));
	}
} // namespace

// Run by the command destructor: a command held back at start-up must not run once its command
// object is gone.
void C_ForgetStoredCommands(FConsoleCommand *target)
{
	if (DelayedCommands == nullptr)
	{
		return;
	}
	for (FDelayedCommand *cmd : *DelayedCommands)
	{
		if (auto stored = dynamic_cast<FStoredCommand *>(cmd); stored != nullptr && stored->Target == target)
		{
			stored->Target = nullptr;
		}
	}
}

// ---- single commands ----

void ExecuteCommandText(const char *text, int key)
{
	FCommandPass pass;
	if (!ChargePass(1, 0))
	{
		return;
	}
	while (IsBlank(*text))
	{
		text++;
	}
	if (*text == 0)
	{
		return;
	}

	const char *word;
	size_t len;
	if (*text == '"')
	{
		word = ++text;
		const char *end = word;
		while (*end != 0 && *end != '"')
		{
			end++;
		}
		len = size_t(end - word);
	}
	else
	{
		word = text;
		const char *end = word + 1;
		while (uint8_t(*end) > 0x20)
		{
			end++;
		}
		len = size_t(end - word);
	}

	if (ReadingKeyConf &&
	    !WordIsOneOf(word, len,
	                 {"alias", "defaultbind", "addkeysection", "addmenukey", "addslotdefault",
	                  "weaponsection", "setslot", "addplayerclass", "clearplayerclasses"}))
	{
		Printf("Invalid command for KEYCONF: %s\n", text);
		return;
	}

	if (len > 0 && (word[0] == '+' || word[0] == '-'))
	{
		if (FActionButton *button = ButtonTable.FindButton(word + 1, int(len - 1)))
		{
			if (word[0] == '+')
			{
				button->PressKey(key);
				if (button->OnPress != nullptr)
				{
					button->OnPress();
				}
			}
			else
			{
				button->ReleaseKey(key);
				if (button->OnRelease != nullptr)
				{
					button->OnRelease();
				}
			}
			return;
		}
	}

	if (FConsoleCommand *cmd = FindConsoleCommand(word, len))
	{
		if (gamestate == GameState_Startup && !ReadingKeyConf &&
		    !WordIsOneOf(word, len, {"set", "bind", "exec", "pullin", "logfile", "unbindall", "doublebind"}))
		{
			if (WordIsOneOf(word, len, {"warp"}))
			{
				PendingWarp = text;
			}
			else
			{
				Delayed().Push(new FStoredCommand(cmd, text, UnsafeContext));
			}
			return;
		}
		FCommandLine args(text);
		cmd->Run(args, key);
		return;
	}

	FBaseCVar *var = FindConsoleVariableN(word, len);
	if (var == nullptr)
	{
		Printf("Unknown command \"%.*s\"\n", int(len), word);
		return;
	}
	FCommandLine args(text);
	if (args.argc() >= 2)
	{
		var->SetFromConsole(args[1]);
	}
	else
	{
		ShowCVar(var);
	}
}

// ---- command strings ----

void QueueCommandString(const char *text, int key)
{
	FCommandPass pass;
	const size_t length = strlen(text);
	if (CommandNesting >= MaxCommandNesting)
	{
		if (!NestingReported)
		{
			Printf("Commands nested more than %d deep: \"%.*s\" not run.\n", MaxCommandNesting,
			       int(length < 64 ? length : 64), text);
			NestingReported = true;
		}
		return;
	}
	if (!ChargePass(0, length))
	{
		return;
	}
	struct NestingGuard
	{
		NestingGuard() { CommandNesting++; }
		~NestingGuard() { CommandNesting--; }
	} nesting;

	std::string copy(text, length);
	char *p = copy.data();
	for (;;)
	{
		if (PassSpent)
		{
			return;
		}
		// The next ";" outside a quoted run; a quote preceded by a backslash does not end a run.
		char *q = p;
		bool quoted = false;
		for (; *q != 0; q++)
		{
			if (*q == '"')
			{
				if (!quoted)
				{
					quoted = true;
				}
				else if (q[-1] != '\\')
				{
					quoted = false;
				}
			}
			else if (*q == ';' && !quoted)
			{
				break;
			}
		}
		const bool more = *q == ';';
		*q = 0;

		char *cmd = p;
		while (IsBlank(*cmd))
		{
			cmd++;
		}
		if (*cmd != 0)
		{
			if (!ReadingKeyConf && strncmp(cmd, "wait", 4) == 0 && (cmd[4] == 0 || cmd[4] == ' '))
			{
				const int32_t tics = cmd[4] == 0 ? 1 : WaitTics(cmd + 5);
				if (tics > 0)
				{
					if (more)
					{
						*q = ';';
						// One tic more than asked: the walk that follows the queueing counts too.
						const int32_t togo = tics < INT32_MAX ? tics + 1 : INT32_MAX;
						Delayed().Push(new FWaitingCommand(q, togo, UnsafeContext));
					}
					return;
				}
			}
			else
			{
				ExecuteCommandText(cmd, key);
			}
		}
		if (!more)
		{
			return;
		}
		*q = ';';
		p = q + 1;
	}
}

// ---- delayed commands ----

bool FWaitingCommand::Tick()
{
	if (--TicsToGo > 0)
	{
		return false;
	}
	const FString text = Text;
	FUnsafeContextGuard unsafe(WasUnsafe);
	QueueCommandString(text.GetText(), 0);
	return true;
}

bool FStoredCommand::Tick()
{
	if (!Text.IsEmpty() && Target != nullptr)
	{
		// The text is kept alive here in case running it deletes this object.
		const FString text = Text;
		FCommandLine args(text.GetText());
		FUnsafeContextGuard unsafe(WasUnsafe);
		Target->Run(args, 0);
	}
	return true;
}

void C_RunDelayedCommands()
{
	if (DelayedCommands == nullptr)
	{
		return;
	}
	TDynArray<FDelayedCommand *> &list = *DelayedCommands;
	// A command may run anything, including another walk or C_ClearDelayedCommands, so after each
	// tick the command is found again by address.
	auto removeIfPresent = [&list](FDelayedCommand *cmd, unsigned generation) -> bool
	{
		if (generation != DelayedGeneration)
		{
			return false;
		}
		for (unsigned j = 0; j < list.Size(); j++)
		{
			if (list[j] == cmd)
			{
				list.Delete(j);
				delete cmd;
				return true;
			}
		}
		return false;
	};

	for (unsigned i = 0; i < list.Size();)
	{
		FDelayedCommand *cmd = list[i];
		const unsigned generation = DelayedGeneration;
		bool done;
		try
		{
			done = cmd->Tick();
		}
		catch (...)
		{
			// It ran its text and that failed: it is finished either way.
			removeIfPresent(cmd, generation);
			throw;
		}
		if (generation != DelayedGeneration)
		{
			// The list was emptied meanwhile; what is in it now was added after that.
			i = 0;
			continue;
		}
		if (done)
		{
			unsigned at = i;
			if (at >= list.Size() || list[at] != cmd)
			{
				for (at = 0; at < list.Size() && list[at] != cmd; at++)
				{
				}
			}
			if (at < list.Size())
			{
				list.Delete(at);
				delete cmd;
				if (at < i)
				{
					i--;
				}
			}
		}
		else
		{
			i++;
		}
	}
}

int C_ClearDelayedCommands()
{
	if (DelayedCommands == nullptr)
	{
		return 0;
	}
	// Detach first: a command's destructor may look at the list.
	TDynArray<FDelayedCommand *> old = std::move(*DelayedCommands);
	DelayedGeneration++;
	for (FDelayedCommand *cmd : old)
	{
		delete cmd;
	}
	return int(old.Size());
}

// ---- deferred command lists ----

void FDeferredCommandList::AddCommand(const char *text, const char *execFile)
{
	if (execFile != nullptr && strncasecmp(text, "pullin", 6) == 0 && isspace((unsigned char)text[6]))
	{
		FCommandLine args(text);
		AddPullinFiles(execFile, args);
	}
	else if (strncasecmp(text, "exec", 4) == 0 && isspace((unsigned char)text[4]))
	{
		FCommandLine args(text);
		for (int i = 1; i < args.argc(); i++)
		{
			C_ReadExecFile(args[i], this);
		}
	}
	else
	{
		Commands.Push(text);
	}
}

void FDeferredCommandList::AddPullinFiles(const char *execFile, FCommandLine &args)
{
	const char *slash = strrchr(execFile, '/');
	for (int i = 1; i < args.argc(); i++)
	{
		if (slash != nullptr)
		{
			FString candidate(execFile, size_t(slash - execFile + 1));
			candidate += args[i];
			if (FileExists(candidate.GetText()))
			{
				PullinFiles.Push(candidate);
				continue;
			}
		}
		PullinFiles.Push(args[i]);
	}
}

void FDeferredCommandList::ExecCommands()
{
	FCommandPass pass;
	for (unsigned i = 0; i < Commands.Size(); i++)
	{
		// A copy: a command may touch the list.
		const FString text = Commands[i];
		QueueCommandString(text.GetText(), 0);
	}
}

void FDeferredCommandList::AddPullins(TDynArray<FString> &files, FConfigFile *config)
{
	for (const FString &file : PullinFiles)
	{
		AddFileToLoadList(files, file.GetText(), true, -1, config);
	}
}

FString FDeferredCommandList::LastValueSetFor(const char *cvarName) const
{
	FString value;
	for (const FString &command : Commands)
	{
		// A command behind a "wait" or beside another is left to run in its own time.
		if (command.IndexOf(';') >= 0) continue;
		FCommandLine args(command.GetText());
		if (args.argc() == 2 && strcasecmp(args[0], cvarName) == 0) value = args[1];
	}
	return value;
}

FString JoinArguments(const FString *args, int count)
{
	if (count == 1)
	{
		return args[0];
	}
	FString text;
	for (int i = 0; i < count; i++)
	{
		const FString &arg = args[i];
		if (arg.IsEmpty())
		{
			text += "\"\"";
		}
		else if (arg.IndexOf('"') >= 0)
		{
			FString escaped = arg;
			escaped.Substitute("\"", "\\\"");
			text += '"';
			text += escaped;
			text += '"';
		}
		else if (arg.IndexOf(' ') >= 0)
		{
			text += '"';
			text += arg;
			text += '"';
		}
		else
		{
			text += arg;
		}
		text += ' ';
	}
	return text;
}

FDeferredCommandList *C_ParseCommandLineCommands(FDeferredCommandList *list)
{
	const int argc = ProgramArgs.NumArgs();
	for (int i = 1; i < argc;)
	{
		if (ProgramArgs.GetArg(i)[0] != '+')
		{
			i++;
			continue;
		}
		int end = i + 1;
		while (end < argc && ProgramArgs.GetArg(end)[0] != '-' && ProgramArgs.GetArg(end)[0] != '+')
		{
			end++;
		}
		const FString text = JoinArguments(ProgramArgs.GetArgAt(i), end - i);
		if (!text.IsEmpty())
		{
			if (list == nullptr)
			{
				list = new FDeferredCommandList;
			}
			list->AddCommand(text.GetText() + 1, nullptr);
		}
		i = end;
	}
	return list;
}

FDeferredCommandList *C_ReadExecFile(const char *path, FDeferredCommandList *list)
{
	FCommandPass pass;
	if (!ChargePass(1, 0))
	{
		return list;
	}
	if (ExecDepth >= MaxExecDepth)
	{
		Printf("Exec file \"%s\" not read: exec files nested more than %d deep\n", path, MaxExecDepth);
		return list;
	}
	FileReader reader;
	if (!reader.OpenFile(path))
	{
		Printf("Could not open \"%s\"\n", path);
		return list;
	}
	struct DepthGuard
	{
		DepthGuard() { ExecDepth++; }
		~DepthGuard() { ExecDepth--; }
	} depth;

	char line[MaxExecLine + 2];
	int lineNumber = 0;
	while (reader.Gets(line, sizeof(line)) != nullptr)
	{
		lineNumber++;
		size_t len = strlen(line);
		if (len > 0 && line[len - 1] == '\n')
		{
			line[--len] = 0;
		}
		else if (len > MaxExecLine)
		{
			// Its tail would otherwise run as a command of its own.
			char rest[256];
			while (reader.Gets(rest, sizeof(rest)) != nullptr && rest[strlen(rest) - 1] != '\n')
			{
			}
			Printf("Line %d of \"%s\" is longer than %zu bytes and is not run.\n", lineNumber, path,
			       MaxExecLine);
			continue;
		}
		if (!ChargePass(1, len))
		{
			break;
		}
		if (len < 2)
		{
			continue;
		}
		// Comments start at "//" outside quotes; the last byte cannot begin one.
		bool quoted = false;
		size_t comment = len;
		for (size_t i = 0; i + 1 < len; i++)
		{
			if (line[i] == '"')
			{
				quoted = !quoted;
			}
			else if (!quoted && line[i] == '/' && line[i + 1] == '/')
			{
				comment = i;
				break;
			}
		}
		if (comment == 0)
		{
			continue;
		}
		line[comment] = 0;
		if (list == nullptr)
		{
			list = new FDeferredCommandList;
		}
		list->AddCommand(line, path);
	}
	return list;
}

bool C_RunExecFile(const char *path)
{
	FCommandPass pass;
	std::unique_ptr<FDeferredCommandList> list(C_ReadExecFile(path, nullptr));
	if (list == nullptr)
	{
		return false;
	}
	{
		// Running counts towards the nesting too: an "exec" command among the lines reads its file
		// from inside this run.
		struct DepthGuard
		{
			DepthGuard() { ExecDepth++; }
			~DepthGuard() { ExecDepth--; }
		} depth;
		list->ExecCommands();
	}
	if (list->PullinFiles.Size() > 0)
	{
		Printf("\x1c"
		       "+Notice: Pullin files were ignored.\n");
	}
	return true;
}

// ---- shutdown ----

void C_RunExitCommands()
{
	// The commands registered before the exit began run once each; one that registers itself
	// (or anything else) again while the exit runs would otherwise keep it going for ever.
	FAtExitCommand *pending = AtExitCommands;
	AtExitCommands = nullptr;
	while (pending != nullptr)
	{
		std::unique_ptr<FAtExitCommand> cmd(pending);
		pending = cmd->Next;
		QueueCommandString(cmd->Text.GetText(), 0);
	}
	while (AtExitCommands != nullptr)
	{
		std::unique_ptr<FAtExitCommand> late(AtExitCommands);
		AtExitCommands = late->Next;
	}
}

void C_ShutdownConsole()
{
	C_ClearHistory();
	C_DeleteAllAliases();
	ClearCompletionNames();
	C_DeleteRegisteredFunctions();
	C_DeleteScrollback();
}

void C_RunAtExitCommands()
{
	C_RunExitCommands();
	C_ShutdownConsole();
}

// ---- commands ----

CCMD(pullin)
{
	Printf("\x1c"
	       "+Pullin"
	       "\x1c"
	       "- is only valid from .cfg\nfiles and only when used at startup.\n");
}

UNSAFE_CCMD(atexit)
{
	if (argv.argc() == 1)
	{
		Printf("Registered atexit commands:\n");
		for (FAtExitCommand *cmd = AtExitCommands; cmd != nullptr; cmd = cmd->Next)
		{
			Printf("%s\n", cmd->Text.GetText());
		}
		return;
	}
	for (int i = 1; i < argv.argc(); i++)
	{
		AtExitCommands = new FAtExitCommand{AtExitCommands, argv[i]};
	}
}

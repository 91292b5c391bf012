// Console commands, aliases and the command executor. Commands register themselves in one
// hash table when constructed (the CCMD macros below make file-scope ones); the executor splits
// command text at ";" and "wait" and runs each piece as a button, a command or a CVar
// (buttons.h, cvars.h). Exec files and "+command" arguments feed a deferred command list.
#pragma once

#include <cstddef>
#include <functional>

#include "framework/console/commandline.h"
#include "framework/utility/fstring.h"
#include "framework/utility/dynarray.h"

class FConfigFile;

// ---- commands ----

// The key is the key code of the binding that ran the command, 0 when it was typed or came from
// a script or a file.
using FCommandHandler = std::function<void(FCommandLine &argv, int key)>;

class FConsoleCommand
{
public:
	// Registers the command; a name already in the table prints "Adding CCMD %s twice.\n" and
	// leaves this object outside the table.
	FConsoleCommand(const char *name, FCommandHandler handler);
	virtual ~FConsoleCommand();
	FConsoleCommand(const FConsoleCommand &) = delete;
	FConsoleCommand &operator=(const FConsoleCommand &) = delete;

	virtual bool IsAlias() { return false; }
	// Calls the handler; a command without one throws std::bad_function_call.
	virtual void Run(FCommandLine &args, int key);

	bool AddToTable();
	void PrintCommand();
	const FString &GetName() const { return Name; }

	FConsoleCommand *Next = nullptr;
	FConsoleCommand **PrevLink = nullptr; // null while outside the table
	FString Name;
	FCommandHandler Handler;
};

// Refuses to run (with a message) while UnsafeContext is set.
class FUnsafeConsoleCommand : public FConsoleCommand
{
public:
	using FConsoleCommand::FConsoleCommand;
	void Run(FCommandLine &args, int key) override;
};

class FConsoleAlias : public FConsoleCommand
{
public:
	FConsoleAlias(const char *name, const char *body, bool gameDefined);
	~FConsoleAlias() override;

	bool IsAlias() override { return true; }
	void Run(FCommandLine &args, int key) override;

	void Redefine(const char *body, bool gameDefined);
	// Deletes the alias, or marks it to be deleted when its body has finished running.
	void DeleteSafely();
	void PrintAlias();
	void Archive(FConfigFile *config);

	FString UserText;
	FString GameText;
	bool HasParameters = false;
	bool Running = false;
	bool DeleteWhenDone = false;
};

// Aliases made while game data is read: everything their body runs is unsafe.
class FUnsafeConsoleAlias : public FConsoleAlias
{
public:
	using FConsoleAlias::FConsoleAlias;
	void Run(FCommandLine &args, int key) override;
};

// File-scope commands: CCMD(name) { ... } with the handler's parameters named argv and key.
#define TX_CCMD_DEFINE(cls, n)                                                                               \
	static void Cmd_##n(FCommandLine &argv, int key);                                                        \
	static cls Cmd_##n##_Ref(#n, Cmd_##n);                                                                   \
	static void Cmd_##n([[maybe_unused]] FCommandLine &argv, [[maybe_unused]] int key)
#define CCMD(n) TX_CCMD_DEFINE(FConsoleCommand, n)
#define UNSAFE_CCMD(n) TX_CCMD_DEFINE(FUnsafeConsoleCommand, n)

// Finds a command by name (letter case ignored), or null. The second form takes the name as a
// pointer and a length.
FConsoleCommand *FindConsoleCommand(const char *name);
FConsoleCommand *FindConsoleCommand(const char *name, size_t length);

// Reading the configuration file: a user alias of that name replaces any alias; a plain command
// of the name is left alone.
void C_SetAlias(const char *name, const char *body);
void C_ClearAliases();
// Writes every alias's user body to the configuration file's current section.
void C_ArchiveAliases(FConfigFile *config);
// Prints the aliases (aliasesOnly) or the plain commands whose names match the pattern (null:
// all) and returns how many were printed.
int ListConsoleCommands(bool aliasesOnly, const char *pattern);
// The body with "%n", "%{n}" and "%%" replaced against the arguments (argument 0 is the name).
FString ExpandAliasParameters(const char *body, FCommandLine &args);

// Commands registered by name at run time (for instance by a script library).
struct CCmdFuncParm
{
	int32_t NumArgs;         // the argument count minus one
	const char *CmdName;     // the registered name
	const char *const *Args; // the arguments after the name
	const char *CmdText;     // the whole command text
};
using CCmdFunc = int (*)(const CCmdFuncParm *parm);
// A non-zero result of the callback prints the usage text (when there is one).
void C_RegisterFunction(const char *name, const char *usage, CCmdFunc func);
void C_DeleteRegisteredFunctions();

// ---- execution ----

// The unsafe-execution state: set while text from an unsafe source runs. Save, set and restore
// it around such a run (FUnsafeContextGuard does that, also when an exception passes).
extern bool UnsafeContext;
// Set by the game-definition reader while it runs KEYCONF lumps.
extern bool ReadingKeyConf;
// The full text of a "warp" given during start-up; the game's start-up runs it.
extern FString PendingWarp;

// The game state. The game flow owns its values; it lives here because the executor and the
// console read it. Commands met in the start-up state are held back until the first
// C_RunDelayedCommands (tests that run commands directly set another state first).
extern int gamestate;
enum EGameState
{
	GameState_Level = 0,          // a level is played
	GameState_Reserved1 = 1,      // never entered; nothing ticks or draws in it
	GameState_Finale = 2,         // an intermission controller runs
	GameState_TitlePage = 3,      // the title cycle shows a picture
	GameState_FullConsole = 4,    // the console fills the screen, no game
	GameState_ConsoleHidden = 5,  // the console goes away before a game starts
	GameState_Startup = 6,        // before anything was shown
	GameState_TitleLevel = 7,     // a title map runs behind the title cycle
	GameState_LockedCutscene = 8, // a cutscene that keeps the console shut
	GameState_Cutscene = 9,       // a cutscene
};

struct FUnsafeContextGuard
{
	bool Saved;
	explicit FUnsafeContextGuard(bool state) : Saved(UnsafeContext) { UnsafeContext = state; }
	~FUnsafeContextGuard() { UnsafeContext = Saved; }
	FUnsafeContextGuard(const FUnsafeContextGuard &) = delete;
	FUnsafeContextGuard &operator=(const FUnsafeContextGuard &) = delete;
};

// Runs one command: a "+name"/"-name" button, a console command or alias, or a CVar shown or set.
void ExecuteCommandText(const char *text, int key = 0);
// Runs a text of several commands separated by ";", honouring "wait". The entry point of key
// bindings, the console line, aliases, menus, scripts and the game.
void QueueCommandString(const char *text, int key = 0);
// Older names of the two runners.
inline void C_DoCommand(const char *text, int key = 0)
{
	ExecuteCommandText(text, key);
}
inline void AddCommandString(const char *text, int key = 0)
{
	QueueCommandString(text, key);
}

// Commands that run later: the rest of a text after a "wait", and commands held back during
// start-up.
class FDelayedCommand
{
public:
	virtual ~FDelayedCommand() = default;
	// True when the command has finished and is to be deleted.
	virtual bool Tick() = 0;
};

class FWaitingCommand : public FDelayedCommand
{
public:
	FWaitingCommand(const char *text, int tics, bool unsafe) : Text(text), TicsToGo(tics), WasUnsafe(unsafe)
	{
	}
	bool Tick() override;

	FString Text; // begins with the ";" that followed the "wait"
	int32_t TicsToGo;
	bool WasUnsafe;
};

class FStoredCommand : public FDelayedCommand
{
public:
	FStoredCommand(FConsoleCommand *target, const char *text, bool unsafe)
	    : Target(target), Text(text), WasUnsafe(unsafe)
	{
	}
	bool Tick() override;

	FConsoleCommand *Target; // cleared when the command is deleted before this runs
	FString Text;            // begins at the command's name
	bool WasUnsafe;          // the unsafe-execution state it was held back in, restored to run it
};

// Ticks every delayed command: once when start-up has finished, then once per game tic.
void C_RunDelayedCommands();
// Deletes every delayed command; returns how many there were.
int C_ClearDelayedCommands();

// Commands from exec files and "+command" arguments, with the files their "pullin" lines name.
class FDeferredCommandList
{
public:
	TDynArray<FString> Commands;
	TDynArray<FString> PullinFiles;

	// Takes one line: with an exec file's path, "pullin" lines name files to load; "exec" lines
	// read the named files into this list in place; anything else is a command.
	void AddCommand(const char *text, const char *execFile);
	void AddPullinFiles(const char *execFile, FCommandLine &args);
	// Hands every command to QueueCommandString, in order.
	void ExecCommands();
	// Adds the pullin files to the load list (checked, appended).
	void AddPullins(TDynArray<FString> &files, FConfigFile *config);
	// The value the last command made of the CVar of that name alone ("name value", nothing
	// after it), empty when no command does: what the start-up needs to know before the list runs.
	FString LastValueSetFor(const char *cvarName) const;
};

// Collects the "+command" program arguments; makes the list on the first command.
FDeferredCommandList *C_ParseCommandLineCommands(FDeferredCommandList *list);
// Reads an exec file into the list (made on the first line); "Could not open \"%s\"\n" when the
// file cannot be read, returning the list it was given.
FDeferredCommandList *C_ReadExecFile(const char *path, FDeferredCommandList *list);
// Reads an exec file and runs its commands; false when it gave no command.
bool C_RunExecFile(const char *path);
// The command text for a run of program arguments, quoted where needed.
FString JoinArguments(const FString *args, int count);

// The console's shutdown: runs the "atexit" commands, frees the history, deletes every alias and
// the registered functions, empties the tab-completion list and deletes the scroll-back buffer.
void C_RunAtExitCommands();
// Its two halves, for an exit that must save what the console holds in between: the aliases go
// into the configuration file after the "atexit" commands ran and before they are deleted.
void C_RunExitCommands();
void C_ShutdownConsole();

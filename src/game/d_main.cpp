// Engine start-up and shut-down. Today the road goes as far as the subsystems that exist: the
// console and its CVars, response files, the configuration file, exec files and "+command"
// arguments, the base archive and the IWAD choice, the lump directory and the string table; the
// configuration is written back on the way out.
#include "d_main.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "c_buttons.h"
#include "c_cvars.h"
#include "c_dispatch.h"
#include "c_utilitycmds.h"
#include "configcommands.h"
#include "d_iwad.h"
#include "gameconfigfile.h"
#include "i_system.h"
#include "engineerrors.h"
#include "filesearch.h"
#include "filesystem.h"
#include "m_random.h"
#include "output.h"
#include "printf.h"
#include "processorinfo.h"
#include "programargs.h"
#include "responsefiles.h"
#include "stringtable.h"
#include "version.h"

EXTERN_CVAR(String, language);

// The lump directory's messages: errors and warnings coloured by level, developer notes only
// at their developer level.
static int D_FileSystemMessage(FileSys::FSMessageLevel level, const char *format, ...)
{
	va_list args;
	va_start(args, format);
	FString text;
	text.VFormat(format, args);
	va_end(args);
	switch (level)
	{
	case FileSys::FSMessageLevel::Fatal: return Printf("\x1cG%s", text.GetText());
	case FileSys::FSMessageLevel::Error: Printf("\x1cK%s", text.GetText()); break;
	case FileSys::FSMessageLevel::Warning: Printf("\x1cH%s", text.GetText()); break;
	case FileSys::FSMessageLevel::Message: Printf("%s", text.GetText()); break;
	case FileSys::FSMessageLevel::DebugWarn: DebugPrintf(2, "%s", text.GetText()); break;
	case FileSys::FSMessageLevel::DebugNotify: DebugPrintf(3, "%s", text.GetText()); break;
	default: return 0;
	}
	return (int)text.Length();
}

// Finds the base archive and the game, then mounts them with the add-ons named by "-file".
static void D_InitFileSystem(TDynArray<FString> &files, FConfigFile *config)
{
	const char *basePath = FindFileInSearchPath("tarvex.pk3", nullptr, true, config);
	if (basePath == nullptr || *basePath == 0)
	{
		I_FatalError("Cannot find tarvex.pk3");
	}
	FString base = basePath;
	IwadCatalog catalog(base.GetText(), nullptr);
	TDynArray<FString> gameFiles;
	const FIWADInfo *iwad = catalog.FindIwad(gameFiles, ProgramArgs.OptionValue("-iwad"), nullptr, base.GetText(),
		nullptr, config);
	if (iwad == nullptr)
	{
		throw CExitEvent(0); // the choice of game was cancelled
	}
	Printf("%s\n", iwad->Name.GetText());
	// The base archive and the game come first; pulled-in files follow, then "-file" add-ons.
	for (unsigned i = 0; i < files.Size(); i++) gameFiles.Push(files[i]);
	files = std::move(gameFiles);
	FString *userFiles = nullptr;
	int numFiles = ProgramArgs.OptionValues("-file", &userFiles);
	for (int i = 0; i < numFiles; i++)
	{
		AddFileToLoadList(files, userFiles[i].GetText(), true, -1, config);
	}
	if (files.Size() == 0)
	{
		return;
	}

	Printf("W_Init: Init WADfiles.\n");
	FILE *hashfile = nullptr;
	if (ProgramArgs.FindOption("-hashfiles") > 0)
	{
		const char *name = "fileinfo.txt";
		Printf("Hashing loaded content to: %s\n", name);
		hashfile = fopen(name, "w");
		if (hashfile != nullptr)
		{
			Printf("Notice: File hashing is incredibly verbose. Expect loading files to take much longer than usual.\n");
			fprintf(hashfile, "%s version %s (%s)\n", "Tarvex", GetVersionString(), GetRevisionString());
			fprintf(hashfile, "Compiler version: %s\n", __VERSION__);
			fprintf(hashfile, "Command line:");
			for (int i = 0; i < ProgramArgs.NumArgs(); i++) fprintf(hashfile, " %s", ProgramArgs.GetArg(i));
			fprintf(hashfile, "\n");
		}
	}
	FileSys::ResourceFilter filter;
	bool mounted = fileSystem.Initialize(files, &filter, D_FileSystemMessage,
		ProgramArgs.FindOption("-allowduplicates") > 0, hashfile);
	if (hashfile != nullptr) fclose(hashfile);
	files.Clear();
	if (!mounted)
	{
		I_FatalError("FileSystem: no files found");
	}
	DebugPrintf(1, "%d lumps in %d files\n", (int)fileSystem.NumEntries, (int)fileSystem.Files.Size());
}

// "-rngseed" fixes the seed of every game this run starts, so that games replay the same way.
static void D_InitSeed()
{
	if (const char *seed = ProgramArgs.OptionValue("-rngseed"))
	{
		staticrngseed = rngseed = (uint32_t)strtoul(seed, nullptr, 10);
		use_staticrng = true;
		Printf("D_DoomInit: Static RNGseed %d set.\n", (int)rngseed);
	}
	else
	{
		rngseed = I_MakeRandomSeed();
		use_staticrng = false;
	}
	FNamedRNG::ReseedAll();
}

int D_EngineMain()
{
	gamestate = GameState_Startup;
	RegisterDeclaredCVars();
	ButtonTable.Initialize(GameButtonNames, 32);
	for (const char *held : { "klook", "mlook" })
	{
		if (FActionButton *button = ButtonTable.FindButton(held)) button->KeepOnReset = true;
	}
	C_InitConsole(640, 480, false);

	int result = 0;
	try
	{
		M_ExpandResponseFiles();
		D_InitSeed();

		// CVar callbacks wait while the configuration's values go in; they all run once below.
		C_DisableCVarCallbacks();
		Printf("M_LoadDefaults: Load system defaults.\n");
		M_LoadDefaults();

		// Exec files and "+command" arguments form one deferred list; "set" takes effect at once,
		// everything else waits until start-up is over.
		FDeferredCommandList *list = nullptr;
		FString *execs = nullptr;
		int numExecs = ProgramArgs.OptionValues("-exec", &execs);
		for (int i = 0; i < numExecs; i++)
		{
			list = C_ReadExecFile(execs[i].GetText(), list);
		}
		std::unique_ptr<FDeferredCommandList> commands(C_ParseCommandLineCommands(list));
		TDynArray<FString> files;
		if (commands != nullptr)
		{
			commands->AddPullins(files, ActiveConfig);
		}
		D_InitFileSystem(files, ActiveConfig);
		if (commands != nullptr)
		{
			commands->ExecCommands();
			commands.reset();
		}
		GStringTable.LoadStrings(fileSystem, language->GetText());

		Printf("I_Init: Setting up machine state.\n");
		DetectCPU(CPU);
		I_CalibrateCPUTimer();
		Printf("%s", DescribeCPU(CPU).GetText());

		C_RunCVarCallbacks();
		C_ForbidNoSetCVars();
		DebugPrintf(1, "%d command-line arguments\n", ProgramArgs.NumArgs() - 1);

		gamestate = GameState_FullConsole;
		C_RunDelayedCommands();
		if (PendingWarp.Length() > 0)
		{
			QueueCommandString(PendingWarp.GetText());
			PendingWarp = "";
		}
		// "-norun" checks that start-up goes through and stops there.
		if (ProgramArgs.FindOption("-norun") > 0)
		{
			result = 1337;
		}
	}
	catch (const CExitEvent &exit)
	{
		result = exit.ExitCode;
	}
	catch (const CEngineError &err)
	{
		fprintf(stderr, "%s\n", err.what());
		result = 1;
	}

	try
	{
		C_RunAtExitCommands();
	}
	catch (const CExitEvent &)
	{
	}
	M_StoreDefaultsAtExit();
	C_DeleteAllCVars();
	return result;
}

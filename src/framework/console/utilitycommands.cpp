// General console commands that belong to no game subsystem: leaving the program, version
// output, errors on request, string-table look-ups, lump and directory listings, MD5 sums,
// exec files and the log file. They sit on the command table of dispatch.h and drive the
// executor (C_RunExecFile), the console's log stream (printf.h) and the lump directory.
#include "framework/console/utilitycommands.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "framework/console/dispatch.h"
#include "framework/filesystem/dirscan.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/files.h"
#include "framework/filesystem/filesystem.h"
#include "framework/utility/md5.h"
#include "framework/utility/paths.h"
#include "framework/utility/printf.h"
#include "framework/utility/stringtable.h"
#include "framework/utility/version.h"

void StartLogFile(const char *path, bool append)
{
	if (Logfile != nullptr)
	{
		fclose(Logfile);
		Logfile = nullptr;
	}
	Logfile = FileSys::OpenFileStream(path, append ? "a" : "w");
	if (Logfile != nullptr)
	{
		Printf("Log started: %s\n", CurrentTimeString());
	}
	else
	{
		Printf("Could not start log\n");
	}
}

// Nothing is saved or closed here (the exit screen aside): whoever catches the event at the top
// decides that, and the rest of the command text that held "quit" never runs.
int (*ExitScreenHook)() = nullptr;

CCMD(quit)
{
	throw CExitEvent(ExitScreenHook != nullptr ? ExitScreenHook() : 0);
}

CCMD(exit)
{
	Cmd_quit(argv, key);
}

CCMD(gameversion)
{
	Printf("%s @ %s\nCommit %s\n", GetVersionString(), GetVersionExtraString(), GetRevisionString());
}

CCMD(print)
{
	if (argv.argc() != 2)
	{
		Printf("print <name>: Print a string from the string table\n");
		return;
	}
	const char *text = GStringTable.FindString(argv[1]);
	if (text != nullptr)
	{
		Printf("%s\n", text);
	}
	else
	{
		Printf("%s unknown\n", argv[1]);
	}
}

UNSAFE_CCMD(exec)
{
	for (int i = 1; i < argv.argc(); i++)
	{
		if (!C_RunExecFile(argv[i]))
		{
			Printf("Could not exec \"%s\"\n", argv[i]);
			break;
		}
	}
}

UNSAFE_CCMD(logfile)
{
	if (Logfile != nullptr)
	{
		// Printed before the close so that the old log gets this line too.
		Printf("Log stopped: %s\n", CurrentTimeString());
		fclose(Logfile);
		Logfile = nullptr;
	}
	if (argv.argc() >= 2)
	{
		StartLogFile(argv[1], argv.argc() > 2);
	}
}

CCMD(error)
{
	if (argv.argc() < 2)
	{
		Printf("Usage: error <error text>\n");
		return;
	}
	ThrowRecoverableError("%s", argv[1]);
}

UNSAFE_CCMD(error_fatal)
{
	if (argv.argc() < 2)
	{
		Printf("Usage: error_fatal <error text>\n");
		return;
	}
	ThrowFatalError("%s", argv[1]);
}

// A real fault signal rather than a thrown error, so that the crash handler sees what it would
// see after a wild pointer. Should the signal be ignored, abort still ends the program.
UNSAFE_CCMD(crashout)
{
	raise(SIGSEGV);
	abort();
}

UNSAFE_CCMD(dir)
{
	FString path;
	if (argv.argc() < 2)
	{
		char *cwd = getcwd(nullptr, 0);
		path = cwd != nullptr ? cwd : ".";
		free(cwd);
	}
	else
	{
		path = ExpandPath(argv[1]);
	}

	FString pattern = "*";
	FString directory = path;
	FString filepart = PathFileBase(path.GetText(), true);
	if (strpbrk(filepart.GetText(), "*?") != nullptr)
	{
		pattern = filepart;
		directory = PathDirectoryPart(path.GetText());
		// A bare pattern such as "*.wad" has no directory part: it means the current one.
		if (directory.IsEmpty())
		{
			directory = ".";
		}
	}

	std::vector<FileSys::DirectoryEntry> list;
	if (FileSys::ScanDirectory(list, directory.GetText(), pattern.GetText(), true, false))
	{
		Printf("Listing of %s:\n", path.GetText());
		for (const FileSys::DirectoryEntry &entry : list)
		{
			if (entry.IsDirectory)
			{
				PrintfEx(PRINT_HIGHLIGHT, "%s <dir>\n", entry.EntryName.c_str());
			}
			else
			{
				Printf("%s\n", entry.EntryName.c_str());
			}
		}
	}
	else
	{
		Printf("Nothing matching %s\n", path.GetText());
	}
}

CCMD(wdir)
{
	int filenum = -1;
	if (argv.argc() == 2)
	{
		filenum = fileSystem.FindResourceFile(argv[1]);
		if (filenum < 0)
		{
			Printf("%s must be loaded to view its directory.\n", argv[1]);
			return;
		}
	}
	const int count = int(fileSystem.Lumps.Size());
	for (int lump = 0; lump < count; lump++)
	{
		if (filenum < 0 || fileSystem.GetLumpFileIndex(lump) == filenum)
		{
			Printf("%10ld %s\n", long(fileSystem.GetLumpLength(lump)),
			       fileSystem.GetLumpFullName(lump, true));
		}
	}
}

CCMD(md5sum)
{
	if (argv.argc() < 2)
	{
		Printf("Usage: md5sum <file> ...\n");
		return;
	}
	for (int i = 1; i < argv.argc(); i++)
	{
		FileReader reader;
		errno = 0;
		if (!reader.OpenFile(argv[i]))
		{
			// The reader refuses directories after the C library opened them without an error,
			// so errno alone would not say why.
			int error = DirExists(argv[i]) ? EISDIR : (errno != 0 ? errno : ENOENT);
			Printf("%s: %s\n", argv[i], FileSys::OpenErrorText(error));
			continue;
		}
		MD5Context md5;
		uint8_t block[8192];
		// The stream itself is read to its end: a file whose size is not known in advance (the
		// system's /proc files say 0) still has data, which a read held to the size would miss.
		auto *stream = dynamic_cast<FileSys::StdFileReader *>(reader.GetInterface());
		if (stream != nullptr && stream->File != nullptr)
		{
			size_t got;
			while ((got = fread(block, 1, sizeof(block), stream->File)) > 0)
			{
				md5.Update(block, got);
			}
		}
		else
		{
			int64_t got;
			while ((got = reader.Read(block, sizeof(block))) > 0)
			{
				md5.Update(block, size_t(got));
			}
		}
		uint8_t digest[16];
		md5.Final(digest);
		FString line;
		for (uint8_t byte : digest)
		{
			line.AppendFormat("%02x", byte);
		}
		Printf("%s *%s\n", line.GetText(), argv[i]);
		reader.Close();
	}
}

CCMD(printlocalized)
{
	if (argv.argc() < 2)
	{
		return;
	}
	if (argv.argc() > 2 && strlen(argv[2]) > 1)
	{
		char code[3] = {};
		const char *language = argv[2];
		for (int i = 0; i < 3 && language[i] != 0; i++)
		{
			code[i] = char(tolower((unsigned char)language[i]));
		}
		// A language without the entry has no text; "null" stands for it.
		const char *text =
		    GStringTable.FindLanguageString(argv[1], MakeLanguageId(code[0], code[1], code[2]));
		Printf("%s\n", text != nullptr ? text : "null");
		return;
	}
	Printf("%s\n", GStringTable.GetString(argv[1]));
}

// Response files: "@path" on the command line stands for the arguments written in that file.
// Files may name further response files; a run expands at most 100 of them, so a file that names
// itself stops there instead of growing the argument list without end.
#include "responsefiles.h"

#include "argsplitter.h"
#include "files.h"
#include "memory.h"
#include "printf.h"
#include "programargs.h"

static constexpr int MaxResponseFiles = 100;

// Reads a response file's arguments; false when it cannot be opened.
static bool ReadResponseFile(const char *path, TDynArray<FString> &args)
{
	FileReader reader;
	if (!reader.OpenFile(path))
	{
		return false;
	}
	FileData text = reader.ReadPadded(1);
	reader.Close();
	if (text.empty())
	{
		return true; // an empty file holds no arguments
	}

	int count = 0;
	size_t bytes = SplitQuotedArguments((const char *)text.data(), &count, nullptr);
	if (count <= 0)
	{
		return true;
	}
	TDynArray<char *> argv;
	argv.Resize(count);
	char *block = (char *)M_CheckedMalloc(bytes);
	argv[0] = block;
	SplitQuotedArguments((const char *)text.data(), &count, &argv[0]);
	for (int i = 0; i < count; i++)
	{
		args.Push(FString(argv[i]));
	}
	M_CheckedFree(block);
	return true;
}

void M_ExpandResponseFiles()
{
	int expanded = 0;
	unsigned k = 1;
	while (k < ProgramArgs.Argv.Size())
	{
		const FString &arg = ProgramArgs.Argv[k];
		if (arg.Length() == 0 || arg[0] != '@')
		{
			k++;
			continue;
		}
		FString path = arg.Mid(1);
		if (expanded >= MaxResponseFiles)
		{
			Printf("Ignored response file %s.\n", path.GetText());
			ProgramArgs.RemoveArg(k);
			continue;
		}

		TDynArray<FString> fileArgs;
		if (!ReadResponseFile(path.GetText(), fileArgs))
		{
			Printf("No such response file (%s)!\n", path.GetText());
			ProgramArgs.RemoveArg(k);
			continue;
		}
		Printf("Found response file %s!\n", path.GetText());
		if (fileArgs.Size() == 0)
		{
			ProgramArgs.RemoveArg(k);
			continue;
		}

		// The new list: what came before, the file's arguments, what came after.
		TDynArray<FString> newArgs;
		for (unsigned i = 0; i < k; i++) newArgs.Push(ProgramArgs.Argv[i]);
		for (unsigned i = 0; i < fileArgs.Size(); i++) newArgs.Push(fileArgs[i]);
		for (unsigned i = k + 1; i < ProgramArgs.Argv.Size(); i++) newArgs.Push(ProgramArgs.Argv[i]);
		ProgramArgs.Argv = std::move(newArgs);

		expanded++;
		if (expanded == MaxResponseFiles)
		{
			Printf("Response file limit of %d hit.\n", MaxResponseFiles);
		}
		// Resume at k: the first inserted argument may itself name a response file.
	}

	if (expanded > 0)
	{
		Printf("Added %d response file%s, now have %d command-line args:\n", expanded,
			expanded == 1 ? "" : "s", ProgramArgs.NumArgs());
		for (int i = 1; i < ProgramArgs.NumArgs(); i++)
		{
			Printf("%s\n", ProgramArgs.GetArg(i));
		}
	}
}

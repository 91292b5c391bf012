// The argument list: option look-ups over a TDynArray of FString and the list edits start-up
// and the restart command make.
#include "framework/utility/programargs.h"

#include <strings.h>

// Keeps the command line as one array with the program at index 0, searches it for options and
// rewrites it in place. An argument that starts with "+" or "-" ends the values of the option
// before it, a rule that look-ups, removals and gathering share. Because index 0 is never an
// option, the find functions return 0 for "not found" and their callers test for that. Edits move
// the later arguments, so indexes and pointers obtained earlier must not be used after one.
FProgramArgs ProgramArgs;

namespace
{
	inline bool BeginsWithSign(const FString &arg)
	{
		// A negative number such as "-5" therefore counts as an option too and cannot be an
		// option's value.
		return arg[0] == '+' || arg[0] == '-';
	}

	bool EndsWithNoCase(const FString &text, const char *ending)
	{
		const size_t len = text.Length(), endlen = strlen(ending);
		// The length test comes first, since a longer ending would put the pointer before the
		// start of the text.
		return len >= endlen && strcasecmp(text.GetText() + len - endlen, ending) == 0;
	}

	// The launcher's extra-arguments text: blanks separate, single or double quotes group (with
	// backslash escapes inside them), and quotes may stand inside a token.
	TDynArray<FString> TokenizeArgsText(const FString &text)
	{
		// The text a"b c"d gives the single token "ab cd", and a bare pair of quotes gives an
		// empty token.
		TDynArray<FString> tokens;
		const char *p = text.GetText();
		while (*p != '\0')
		{
			while (*p == ' ')
				p++;
			if (*p == '\0') break;
			FString token;
			while (*p != '\0' && *p != ' ')
			{
				if (*p != '"' && *p != '\'')
				{
					token += *p++;
					continue;
				}
				const char quote = *p++;
				while (*p != '\0' && *p != quote)
				{
					// Only inside quotes does a backslash take the next character literally;
					// outside them it is an ordinary character.
					if (*p == '\\')
					{
						p++;
						if (*p == '\0') break;
					}
					token.AppendRange(p, 1);
					p++;
				}
				// An unclosed quote ends the loop at the terminator, which must not be stepped
				// over.
				if (*p == quote) p++;
			}
			tokens.Push(token);
		}
		return tokens;
	}
} // namespace

// Follows strcmp in its result: 0 is a match, 1 is none, also for null arguments.
int CheckArgNames(const char *text, const char *const *names)
{
	if (text == nullptr || names == nullptr) return 1;
	for (; *names != nullptr; names++)
	{
		if (strcasecmp(text, *names) == 0) return 0;
	}
	return 1;
}

// ---- construction and contents ----

FProgramArgs::FProgramArgs(int argc, char **argv)
{
	if (argc > 0 && argv != nullptr)
	{
		Argv.Grow(argc > 16 ? argc : 16);
		for (int i = 0; i < argc; i++)
			Argv.Push(FString(argv[i]));
	}
}

FProgramArgs::FProgramArgs(int argc, const FString *argv)
{
	AppendArgs(argc, argv);
}

void FProgramArgs::SetArgs(int argc, char **argv)
{
	if (argc < 0 || argv == nullptr) argc = 0;
	Argv.Resize(argc);
	for (int i = 0; i < argc; i++)
		Argv[i] = argv[i];
}

void FProgramArgs::AppendArgs(int argc, const FString *argv)
{
	if (argc <= 0 || argv == nullptr) return;
	Argv.Grow(argc);
	for (int i = 0; i < argc; i++)
		Argv.Push(argv[i]);
}

void FProgramArgs::AppendArg(const FString &arg)
{
	Argv.Push(arg);
}

void FProgramArgs::InsertArg(unsigned index, const FString &arg)
{
	Argv.Insert(index, arg);
}

void FProgramArgs::RemoveArg(unsigned index)
{
	Argv.Delete(index);
}

void FProgramArgs::ClearArgs()
{
	Argv.Clear();
}

int FProgramArgs::NumArgs() const
{
	return static_cast<int>(Argv.Size());
}

const char *FProgramArgs::GetArg(int index) const
{
	// The cast turns a negative index into a huge one, so a single comparison covers both ends.
	return static_cast<unsigned>(index) < Argv.Size() ? Argv[index].GetText() : nullptr;
}

FString *FProgramArgs::GetArgAt(int index)
{
	return static_cast<unsigned>(index) < Argv.Size() ? &Argv[index] : nullptr;
}

// ---- look-ups ----

int FProgramArgs::FindAnyOption(const char *const *names, int start) const
{
	if (names == nullptr) return 0;
	// Argument 0 is the program, never an option.
	if (start < 1) start = 1;
	for (unsigned i = start; i < Argv.Size(); i++)
	{
		if (CheckArgNames(Argv[i].GetText(), names) == 0) return static_cast<int>(i);
	}
	return 0;
}

int FProgramArgs::FindOption(const char *name, int start) const
{
	const char *const names[] = {name, nullptr};
	return FindAnyOption(names, start);
}

const char *FProgramArgs::OptionValue(const char *name) const
{
	const unsigned i = FindOption(name);
	if (i == 0 || i + 1 >= Argv.Size() || BeginsWithSign(Argv[i + 1])) return nullptr;
	return Argv[i + 1].GetText();
}

int FProgramArgs::OptionValues(const char *name, FString **first, int start)
{
	const unsigned i = FindOption(name, start);
	if (i == 0)
	{
		if (first != nullptr) *first = nullptr;
		return 0;
	}
	unsigned end = i + 1;
	while (end < Argv.Size() && !BeginsWithSign(Argv[end]))
		end++;
	// For an option without values this points at the following option or just past the last
	// argument, so callers must go by the count. In "prog -file a b -x" the option is at 1 and end
	// at 4, which gives 2 values.
	if (first != nullptr) *first = Argv.Data() + (i + 1);
	return static_cast<int>(end - i - 1);
}

FProgramArgs FProgramArgs::CopyOptionValues(const char *name) const
{
	FProgramArgs values;
	const unsigned i = FindOption(name);
	if (i == 0) return values;
	for (unsigned j = i + 1; j < Argv.Size() && !BeginsWithSign(Argv[j]); j++)
	{
		values.Argv.Push(Argv[j]);
	}
	return values;
}

// ---- editing ----

FString FProgramArgs::TakeOptionValue(const char *name)
{
	const unsigned i = FindOption(name);
	if (i == 0) return FString();
	if (i + 1 < Argv.Size() && !BeginsWithSign(Argv[i + 1]))
	{
		// The value is copied out before the deletion removes its element together with the
		// option.
		FString value = Argv[i + 1];
		Argv.Delete(i, 2);
		return value;
	}
	Argv.Delete(i);
	return FString();
}

void FProgramArgs::RemoveOption(const char *name)
{
	const unsigned i = FindOption(name);
	if (i == 0) return;
	unsigned end = i + 1;
	while (end < Argv.Size() && !BeginsWithSign(Argv[end]))
		end++;
	Argv.Delete(i, end - i);
}

// With target "-file" and extension ".wad", "prog a.wad b.deh -file c.wad +map e1" becomes "prog
// b.deh +map e1 -file a.wad c.wad". The extension filters only the loose arguments; an option's
// values are all taken.
void FProgramArgs::GatherFileArgs(const char *target, const char *const *names, const char *extension)
{
	TDynArray<FString> gathered;
	const bool anyExtension = extension == nullptr || *extension == '\0';

	// Loose arguments right after the program name, sorted by extension.
	unsigned i = 1;
	while (i < Argv.Size() && !BeginsWithSign(Argv[i]))
	{
		if (anyExtension || EndsWithNoCase(Argv[i], extension))
		{
			gathered.Push(Argv[i]);
			// The next argument has moved into slot i, so i must not advance.
			Argv.Delete(i);
		}
		else
		{
			i++;
		}
	}

	// The values of every occurrence of the options.
	for (;;)
	{
		const unsigned option = FindAnyOption(names, i);
		if (option == 0) break;
		Argv.Delete(option);
		while (option < Argv.Size() && !BeginsWithSign(Argv[option]))
		{
			gathered.Push(Argv[option]);
			Argv.Delete(option);
		}
		// The deletions brought the next unseen argument to this index, so the search goes on from
		// here.
		i = option;
	}

	// The target is appended only after the search, which would otherwise find it again and never
	// end.
	if (gathered.Size() > 0)
	{
		Argv.Push(FString(target));
		Argv.Append(gathered);
	}
}

void FProgramArgs::GatherFileArgs(const char *target, const char *extension)
{
	const char *const names[] = {target, nullptr};
	GatherFileArgs(target, names, extension);
}

void FProgramArgs::InsertArgsText(const FString &text)
{
	unsigned option = 0;
	for (unsigned i = 1; i < Argv.Size(); i++)
	{
		if (Argv[i].Compare("-file") == 0)
		{
			option = i;
			break;
		}
	}
	unsigned files;
	if (option == 0)
	{
		option = Argv.Push(FString("-file"));
		files = Argv.Size();
	}
	else
	{
		files = option + 1;
		while (files < Argv.Size() && !BeginsWithSign(Argv[files]))
			files++;
	}

	FString trimmed = text;
	trimmed.StripLeftRight();
	if (trimmed.IsEmpty()) return;

	bool filesMode = true;
	TDynArray<FString> tokens = TokenizeArgsText(trimmed);
	for (unsigned t = 0; t < tokens.Size(); t++)
	{
		const FString &token = tokens[t];
		if (filesMode && !BeginsWithSign(token))
		{
			Argv.Insert(files++, token);
			continue;
		}
		// From here plain tokens are values of the option just met, until a "-file" token switches
		// back; that token itself is dropped because the list already has one.
		filesMode = false;
		if (token.Compare("-file") == 0)
		{
			filesMode = true;
			continue;
		}
		// Inserting in front of "-file" shifts it and its values by one, so both indexes move
		// along.
		Argv.Insert(option++, token);
		files++;
	}
}

// FProgramArgs: the process's argument list with the "-name" option look-ups the whole engine
// uses and the edits start-up makes to normalise it (gathering loose files behind an option,
// inserting the launcher's extra text, removing options). The global ProgramArgs is built from
// the process's argument vector at program start; argument 0 is the program and never an option.
#pragma once

#include "framework/utility/fstring.h"
#include "framework/utility/dynarray.h"

class FProgramArgs
{
public:
	FProgramArgs() = default;
	FProgramArgs(int argc, char **argv);
	FProgramArgs(int argc, const FString *argv);

	// Resizes the list to argc and assigns each element.
	void SetArgs(int argc, char **argv);
	void AppendArgs(int argc, const FString *argv);
	void AppendArg(const FString &arg);
	// Before the argument at `index`; past the end the list is first filled up with empty ones.
	void InsertArg(unsigned index, const FString &arg);
	void RemoveArg(unsigned index);
	void ClearArgs();

	int NumArgs() const;
	// Null when the index is out of range. Pointers stay valid until the list next changes.
	const char *GetArg(int index) const;
	FString *GetArgAt(int index);

	// Index of the first argument at or after `start` that equals any of the names (a
	// null-terminated list; whole, case-insensitive); 0 when none. Earliest argument wins.
	int FindAnyOption(const char *const *names, int start = 1) const;
	int FindOption(const char *name, int start = 1) const;
	// The argument right after the option when it does not begin with "+" or "-"; else null.
	const char *OptionValue(const char *name) const;
	// Number of values of the first occurrence at or after `start`, and the address of the
	// argument after the option (set even for 0 values); 0 and null when the option is absent.
	int OptionValues(const char *name, FString **first, int start = 1);
	FProgramArgs CopyOptionValues(const char *name) const;

	// Removes the option and its value (when it has one) and returns the value, or "".
	FString TakeOptionValue(const char *name);
	// Removes the option and all its values.
	void RemoveOption(const char *name);
	// Loose arguments at the start that end in `extension` (any when null or empty) and the
	// values of every option named in `names` are moved to the end of the list behind one
	// `target` option; the named options themselves are removed.
	void GatherFileArgs(const char *target, const char *const *names, const char *extension);
	void GatherFileArgs(const char *target, const char *extension);
	// Splits a free text (quotes and backslash escapes honoured) and places its file names among
	// the "-file" values and its other arguments before "-file", which is added when missing.
	void InsertArgsText(const FString &text);

	TDynArray<FString> Argv;
};

// 0 when `text` equals one of the names (case-insensitively), 1 when none does.
int CheckArgNames(const char *text, const char *const *names);

extern FProgramArgs ProgramArgs;

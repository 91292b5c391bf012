// Response files: "@path" on the command line stands for the arguments written in that file.
// Files may name further response files; a run expands at most 100 of them, so a file that names
// itself stops there instead of growing the argument list without end. The count of files alone
// does not bound the work (one file may name itself thousands of times, or be megabytes long),
// so what all files together may read and yield is limited too, and the list is built in one
// pass rather than copied once per file.
#include "game/responsefiles.h"

#include <cstring>
#include <memory>
#include <vector>

#include "framework/console/argsplitter.h"
#include "framework/utility/files.h"
#include "framework/utility/memory.h"
#include "framework/utility/printf.h"
#include "framework/utility/programargs.h"
#include "framework/utility/tmap.h"

static constexpr int MaxResponseFiles = 100;
// Far beyond any real command line (the system's own limit on arguments is a few megabytes).
static constexpr size_t MaxResponseBytes = size_t(16) << 20;
static constexpr size_t MaxResponseArguments = size_t(1) << 18;

namespace
{
	// The messages about single arguments: a file may name the same missing file hundreds of
	// thousands of times, so each distinct message is printed once, where it first arises, and
	// its repeats are counted and given in one line after the expansion.
	class FArgumentMessages
	{
	public:
		void Print(const FString &message)
		{
			if (Repeat(message)) return;
			Index[message] = Repeats.Push({message, 0});
			Printf("%s", message.GetText());
		}
		// Counts the message when it was printed before; false when it was not.
		bool Repeat(const FString &message)
		{
			unsigned *at = Index.CheckKey(message);
			if (at == nullptr) return false;
			Repeats[*at].Count++;
			return true;
		}
		void PrintRepeats() const
		{
			for (const FRepeat &r : Repeats)
			{
				if (r.Count > 0) Printf("... and %d more times: %s", r.Count, r.Message.GetText());
			}
		}

	private:
		struct FRepeat
		{
			FString Message;
			int Count;
		};
		TMap<FString, unsigned> Index;
		TDynArray<FRepeat> Repeats;
	};

	// One response file being taken apart: its arguments in one block, and the next to use.
	struct FResponseFrame
	{
		std::unique_ptr<char, decltype(&M_CheckedFree)> Block{nullptr, &M_CheckedFree};
		std::vector<char *> Argv;
		size_t Next = 0;
	};

	enum class EReadResult
	{
		Opened,
		Missing,
		TooLarge,
	};

	// Reads a response file's arguments into the frame; `bytesLeft` is what all files still may
	// read, and goes down by this file's size.
	EReadResult ReadResponseFile(const char *path, FResponseFrame &frame, size_t &bytesLeft)
	{
		FileReader reader;
		if (!reader.OpenFile(path))
		{
			return EReadResult::Missing;
		}
		const int64_t length = reader.GetLength();
		if (length < 0 || uint64_t(length) > bytesLeft)
		{
			return EReadResult::TooLarge;
		}
		bytesLeft -= size_t(length);
		Printf("Found response file %s!\n", path);
		FileData text = reader.ReadPadded(1);
		reader.Close();
		if (text.size() <= 1)
		{
			return EReadResult::Opened; // an empty file holds no arguments
		}

		const char *start = static_cast<const char *>(text.data());
		const size_t size = text.size() - 1;
		if (const void *nul = memchr(start, 0, size); nul != nullptr)
		{
			const size_t offset = size_t(static_cast<const char *>(nul) - start);
			Printf(
			    "Response file %s has a NUL byte at offset %zu: the %zu bytes from there on are ignored.\n",
			    path, offset, size - offset);
		}

		int count = 0;
		const size_t bytes = SplitQuotedArguments(start, &count, nullptr);
		if (count <= 0)
		{
			return EReadResult::Opened;
		}
		frame.Argv.resize(size_t(count));
		frame.Block.reset(static_cast<char *>(M_CheckedMalloc(bytes)));
		frame.Argv[0] = frame.Block.get();
		SplitQuotedArguments(start, &count, frame.Argv.data());
		return EReadResult::Opened;
	}
} // namespace

void M_ExpandResponseFiles()
{
	int expanded = 0;
	size_t bytesLeft = MaxResponseBytes;
	size_t argumentsLeft = MaxResponseArguments;
	bool budgetReported = false;
	bool bytesSpent = false; // a file was refused for its size: no further file is read

	// Depth first, in place: the files being read form a stack, and every argument goes to the
	// new list as soon as it is known not to name a response file.
	TDynArray<FString> newArgs;
	const TDynArray<FString> &oldArgs = ProgramArgs.Argv;
	std::vector<FResponseFrame> stack;
	size_t nextOld = 1;
	if (oldArgs.Size() > 0)
	{
		newArgs.Push(oldArgs[0]);
	}
	bool any = false;
	FArgumentMessages messages;

	for (;;)
	{
		const char *arg;
		FString oldArg;
		if (!stack.empty())
		{
			FResponseFrame &top = stack.back();
			if (top.Next == top.Argv.size())
			{
				stack.pop_back();
				continue;
			}
			if (argumentsLeft == 0)
			{
				if (!budgetReported)
				{
					Printf("Response files give more than %zu arguments: the rest are dropped.\n",
					       MaxResponseArguments);
					budgetReported = true;
				}
				stack.clear();
				continue;
			}
			argumentsLeft--;
			arg = top.Argv[top.Next++];
		}
		else if (nextOld < oldArgs.Size())
		{
			oldArg = oldArgs[nextOld++];
			arg = oldArg.GetText();
		}
		else
		{
			break;
		}

		if (arg[0] != '@')
		{
			newArgs.Push(FString(arg));
			continue;
		}
		any = true;
		const char *path = arg + 1;
		if (expanded >= MaxResponseFiles || bytesSpent)
		{
			messages.Print(FString::MakeFormatted("Ignored response file %s.\n", path));
			continue;
		}

		// A file found missing once is not looked for again in this expansion.
		const FString missing = FString::MakeFormatted("No such response file (%s)!\n", path);
		if (messages.Repeat(missing)) continue;
		FResponseFrame frame;
		switch (ReadResponseFile(path, frame, bytesLeft))
		{
		case EReadResult::Missing:
			messages.Print(missing);
			continue;
		case EReadResult::TooLarge:
			Printf("Response file %s not read: response files may hold %zu bytes in all.\n", path,
			       MaxResponseBytes);
			bytesSpent = true;
			continue;
		case EReadResult::Opened:
			break;
		}
		if (frame.Argv.empty())
		{
			continue;
		}
		stack.push_back(std::move(frame));
		expanded++;
		if (expanded == MaxResponseFiles)
		{
			Printf("Response file limit of %d hit.\n", MaxResponseFiles);
		}
	}

	messages.PrintRepeats();
	if (!any)
	{
		return;
	}
	ProgramArgs.Argv = std::move(newArgs);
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

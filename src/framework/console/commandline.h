// The command text tokenizer: FCommandLine splits the text of one console command into its
// arguments, lazily, into one private block. Every command handler (dispatch.h) receives one;
// an unquoted argument that begins with "$" is replaced by the value of the CVar it names.
#pragma once

#include <cstddef>
#include <cstdint>

class FCommandLine
{
public:
	// The text is not copied: it must outlive the object and is never modified.
	explicit FCommandLine(const char *text, bool plainBackslashes = false);
	~FCommandLine();
	FCommandLine(const FCommandLine &) = delete;
	FCommandLine &operator=(const FCommandLine &) = delete;

	// The number of arguments; the first call counts them.
	int argc();
	// The index-th argument; the first call splits the text. The index must be below argc().
	char *argv(int index);
	char *operator[](int index) { return argv(index); }
	// Moves arguments 1 to argc()-1 down by one slot when there are at least two; the count stays.
	// argv() must have been called before.
	void DropFirst();

	// The whole text the object was made over.
	const char *GetText() const { return Text; }

private:
	const char *Text;
	bool PlainBackslashes;
	int ArgCount = -1;
	char **ArgBlock = nullptr;
	uint64_t ArgBytes = 0;
};

// The splitting pass. With a null array it only counts; otherwise array[0] must hold the address
// where the argument texts are to be written, and each argument's pointer goes to its slot.
// Returns the bytes of argument text (each argument plus its terminating zero).
size_t SplitCommandText(const char *text, int *count, char **argv, bool plainBackslashes);

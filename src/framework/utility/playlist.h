// FMusicPlaylist: the songs of a playlist file (a plain list of song files, one per line, or a
// "[playlist]" file of "File<n>=" entries) and a current position that steps forward and back
// with wrap-around. The music module owns the one global playlist and its console commands.
#pragma once

#include <cstdint>

#include "framework/utility/fstring.h"
#include "framework/utility/dynarray.h"

class FileReader;

class FMusicPlaylist
{
public:
	// False, with the playlist left as it was, when the file cannot be opened; otherwise the
	// list is replaced by the file's songs (relative ones joined to the playlist's directory) and
	// the result tells whether there was at least one.
	bool ChangeList(const char *path);
	// Swaps every song with a later (or the same) one chosen by the C library's rand.
	void Shuffle();

	unsigned GetNumSongs() const { return Songs.Size(); }
	// An index beyond the list sets 0. Returns the new position.
	unsigned SetPosition(unsigned position);
	unsigned GetPosition() const { return Position; }
	// Both wrap around and return the new position.
	unsigned Advance();
	unsigned Backup();
	// Null for an index beyond the list.
	const char *GetSong(unsigned position) const;

	// The next usable line of an open playlist file, or an empty text at its end.
	FString NextLine(FileReader &file);

private:
	uint32_t Position = 0;
	TDynArray<FString> Songs;
};

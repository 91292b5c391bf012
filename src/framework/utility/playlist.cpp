// The music playlist (playlist.h).
#include "framework/utility/playlist.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "framework/utility/files.h"
#include "framework/utility/paths.h"

namespace
{
	// A scheme name followed by "://": the first "/" of the text belongs to the first "://".
	bool IsURL(const FString &song)
	{
		const long scheme = song.IndexOf("://");
		return scheme >= 0 && song.IndexOf('/') == scheme + 1;
	}
} // namespace

FString FMusicPlaylist::NextLine(FileReader &file)
{
	char buffer[512];
	while (file.Gets(buffer, sizeof(buffer)) != nullptr)
	{
		char *p = buffer;
		while (*p > 0 && *p <= 0x20)
			p++;
		if (*p == 0 || *p == '#') continue;
		size_t length = strlen(p);
		while (length > 0 && (p[length - 1] == '\r' || p[length - 1] == '\n'))
			length--;
		p[length] = 0;
		for (char *c = p; *c != 0; c++)
		{
			if (*c == '\\') *c = '/';
		}
		return FString(p, length);
	}
	return FString();
}

bool FMusicPlaylist::ChangeList(const char *path)
{
	FileReader file;
	if (!file.OpenFile(path)) return false;

	Songs.Clear();
	Position = 0;
	const FString directory = PathDirectoryPart(path);
	bool first = true;
	bool plsFile = false;
	for (FString line = NextLine(file); !line.IsEmpty(); line = NextLine(file))
	{
		if (first)
		{
			first = false;
			if (line == "[playlist]")
			{
				plsFile = true;
				continue;
			}
		}
		FString song = line;
		if (plsFile)
		{
			if (strncmp(line.GetText(), "File", 4) != 0) continue;
			const char *p = line.GetText() + 4;
			while (*p >= '0' && *p <= '9')
				p++;
			if (*p != '=') continue;
			song = p + 1;
		}
		// An entry with nothing after its "=" names no song: joined to the directory it would
		// name the directory itself.
		if (song.IsEmpty()) continue;
		if (song[0] != '/' && !IsURL(song)) song = directory + song;
		Songs.Push(std::move(song));
	}
	return Songs.Size() != 0;
}

void FMusicPlaylist::Shuffle()
{
	const unsigned count = Songs.Size();
	for (unsigned i = 0; i < count; i++)
	{
		const unsigned j = i + unsigned(rand()) % (count - i);
		if (j != i) std::swap(Songs[i], Songs[j]);
	}
	Position = 0;
}

unsigned FMusicPlaylist::SetPosition(unsigned position)
{
	Position = position < Songs.Size() ? position : 0;
	return Position;
}

unsigned FMusicPlaylist::Advance()
{
	Position = Position + 1 < Songs.Size() ? Position + 1 : 0;
	return Position;
}

unsigned FMusicPlaylist::Backup()
{
	// An empty list has no last index to go back to.
	if (Position == 0)
		Position = Songs.Size() != 0 ? Songs.Size() - 1 : 0;
	else
		Position--;
	return Position;
}

const char *FMusicPlaylist::GetSong(unsigned position) const
{
	return position < Songs.Size() ? Songs[position].GetText() : nullptr;
}

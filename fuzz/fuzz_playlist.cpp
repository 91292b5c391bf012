// libFuzzer harness for playlists: the input is a playlist file (a plain list or a "[playlist]"
// file); every song of it is listed, and the position is stepped both ways. Nothing may crash,
// hang or leak.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "framework/utility/playlist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static const std::string path = "/tmp/tarvex_fuzz_playlist_" + std::to_string(getpid()) + ".m3u";
	FILE *f = fopen(path.c_str(), "wb");
	if (f == nullptr) return 0;
	fwrite(data, 1, size, f);
	fclose(f);
	FMusicPlaylist list;
	if (list.ChangeList(path.c_str()))
	{
		for (unsigned i = 0; i < list.GetNumSongs(); i++)
		{
			if (list.GetSong(i) == nullptr) __builtin_trap();
		}
		list.Advance();
		list.Backup();
		list.Shuffle();
		if (list.GetNumSongs() > 0 && list.GetSong(list.GetPosition()) == nullptr) __builtin_trap();
	}
	return 0;
}

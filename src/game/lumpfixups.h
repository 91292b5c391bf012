// The lump directory's post-processing hook of the game: sprite renames, the big font's common
// name and the IWAD's hidden lumps; and the texture manager's hook that mends a few composite
// textures of the classic games.
#pragma once

#include <cstdint>
#include <span>

#include "framework/utility/fstring.h"
#include "framework/utility/dynarray.h"

class FileSystem;
class FileReader;
struct FTextureBuildRecord;

// A release of an outside file told apart by its exact size and MD5 digest. LastLumpOffset is
// how far below the file's last lump the hidden block ends (IWAD releases only).
struct FKnownRelease
{
	int64_t Size;
	const char *Digest; // 32 lower-case hex digits; null while the digest is not on record
	int LastLumpOffset;
};

// The releases the hook recognises by default.
extern const std::span<const FKnownRelease> KnownAddonReleases;
extern const std::span<const FKnownRelease> KnownHexenIwadReleases;

// Index of the release the reader's whole file is, or -1. Only a file of a listed size is read,
// and the reader's position is kept.
int D_IdentifyRelease(FileReader &reader, std::span<const FKnownRelease> releases);
// The first add-on file after the IWAD that is a known release gets its lumps renamed: "CWIL..."
// becomes "NWIL..." and "MAP0x" becomes "LEVEL0x". Doom only.
void D_RenameKnownAddonLumps(FileSystem &files, int gametype,
                             std::span<const FKnownRelease> releases = KnownAddonReleases);
// A known Hexen IWAD release has the 299 lumps that end at its release's last lump hidden.
void D_HideKnownIWADLumps(FileSystem &files, int gametype,
                          std::span<const FKnownRelease> releases = KnownHexenIwadReleases);

// Renames and hides lumps in place; runs before the directory's look-up tables are built.
void D_PostProcessLumps(FileSystem &files, int gametype, const TDynArray<FString> &deleteList);

// Mends a composite texture definition of the running game before it is built: Heretic's
// one-patch skies take their patch's height, and in Doom with episode maps SKY1 and BIGDOOR7 lose
// the vertical offsets that would show a seam. Definitions without parts are left alone.
void D_FixupTexture(FTextureBuildRecord &record);

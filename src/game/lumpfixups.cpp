// Lump fix-ups made once the lump directory holds every file: the Raven and Strife sprites take
// the names the shared actor definitions use, the Minotaur's extra frames move out of the way,
// the game's big font gets its common name, and an IWAD's unwanted lumps are hidden.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "game/enginemain.h"
#include "framework/filesystem/filesystem.h"
#include "framework/utility/files.h"
#include "framework/textures/gametexture.h"
#include "game/lumpfixups.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "framework/utility/md5.h"
#include "framework/textures/multipatchtexturebuilder.h"
#include "framework/utility/programargs.h"

namespace
{
	// Four characters and a terminator each. Only these four are exchanged, so the frame and
	// rotation that follow stay: in Hexen BARLA0 becomes ZBARA0.
	struct FSpriteRename
	{
		char From[5], To[5];
	};

	const FSpriteRename HereticRenames[] = {{"HEAD", "LICH"}};
	const FSpriteRename HexenRenames[] = {
	    {"BARL", "ZBAR"}, {"ARM1", "AR_1"}, {"ARM2", "AR_2"}, {"ARM3", "AR_3"}, {"ARM4", "AR_4"},
	    {"SUIT", "ZSUI"}, {"TRE1", "ZTRE"}, {"TRE2", "TRES"}, {"CAND", "BCAN"}, {"ROCK", "ROKK"},
	    {"WATR", "HWAT"}, {"GIBS", "POL5"}, {"EGGM", "PRKM"}, {"INVU", "DEFN"},
	};
	const FSpriteRename StrifeRenames[] = {
	    {"MISL", "SMIS"}, {"ARM1", "ARM3"}, {"ARM2", "ARM4"}, {"PMAP", "SMAP"}, {"TLMP", "TECH"},
	    {"TRE1", "TRET"}, {"BAR1", "BARC"}, {"SHT2", "MPUF"}, {"BARL", "BBAR"}, {"TRCH", "TRHL"},
	    {"SHRD", "SHAR"}, {"BLST", "MAUL"}, {"LOGG", "LOGW"}, {"VASE", "VAZE"}, {"CNDL", "KNDL"},
	    {"POT1", "MPOT"}, {"SPID", "STLK"},
	};

	// The loop doesn't stop at a match, so a renamed lump is still compared with the later pairs.
	// That is harmless while no To name in a table is also a From name of a later pair; a new pair
	// must keep to this or a sprite would be renamed twice.
	template <size_t N> void ApplyRenames(char *name, const FSpriteRename (&table)[N])
	{
		for (const FSpriteRename &pair : table)
		{
			if (memcmp(name, pair.From, 4) == 0) memcpy(name, pair.To, 4);
		}
	}

	const char *BigFontName(int gametype)
	{
		if (gametype == GAME_Strife) return "SBIGFONT";
		if (gametype == GAME_Heretic || gametype == GAME_Hexen) return "HBIGFONT";
		return "DBIGFONT";
	}

	// The digests are those of the outside files themselves; a release whose digest is not on
	// record is never matched, so its file is left as it is.
	const FKnownRelease AddonReleases[] = {
	    {3819855, nullptr, 0},
	    {3821966, nullptr, 0},
	    {3821885, nullptr, 0},
	    {4003409, nullptr, 0},
	};
	const FKnownRelease HexenIwadReleases[] = {
	    {13596228, nullptr, 12},
	    {13749984, nullptr, 0},
	    {21078584, nullptr, 0},
	};

	// The hidden block of a known Hexen IWAD release.
	constexpr int HiddenIwadLumps = 299;

	// Hashes the whole file in blocks of up to 4096 bytes and writes 32 lowercase hex digits and a
	// terminator to hex. The reader's position is put back on success and on a short read, so
	// whoever else reads through it is not disturbed.
	bool FileDigest(FileReader &reader, char hex[33])
	{
		const int64_t pos = reader.Tell();
		reader.Seek(0, SEEK_SET);
		MD5Context md5;
		uint8_t buffer[4096];
		int64_t left = reader.GetLength();
		while (left > 0)
		{
			const int64_t got =
			    reader.Read(buffer, left < int64_t(sizeof(buffer)) ? left : int64_t(sizeof(buffer)));
			if (got <= 0) break;
			md5.Update(buffer, size_t(got));
			left -= got;
		}
		reader.Seek(pos, SEEK_SET);
		if (left != 0) return false; // a short read gives no digest rather than a wrong one
		uint8_t digest[16];
		md5.Final(digest);
		// Each call writes two digits and a terminator that the next call overwrites; the last
		// starts at 30 and fills the array up to index 32.
		for (int i = 0; i < 16; i++)
			snprintf(hex + 2 * i, 3, "%02x", digest[i]);
		return true;
	}
} // namespace

const std::span<const FKnownRelease> KnownAddonReleases(AddonReleases);
const std::span<const FKnownRelease> KnownHexenIwadReleases(HexenIwadReleases);

// Returns the index of the matching entry in releases, or -1. The size is compared first because
// the digest needs the whole file read; a file whose size fits no entry with a digest is never
// hashed.
int D_IdentifyRelease(FileReader &reader, std::span<const FKnownRelease> releases)
{
	const int64_t size = reader.GetLength();
	bool sized = false;
	for (const FKnownRelease &release : releases)
		sized |= release.Size == size && release.Digest != nullptr;
	if (!sized) return -1;
	char hex[33];
	if (!FileDigest(reader, hex)) return -1;
	for (size_t i = 0; i < releases.size(); i++)
	{
		if (releases[i].Size == size && releases[i].Digest != nullptr && strcmp(releases[i].Digest, hex) == 0)
			return int(i);
	}
	return -1;
}

void D_RenameKnownAddonLumps(FileSystem &files, int gametype, std::span<const FKnownRelease> releases)
{
	if (!(gametype & GAME_Doom) || files.IwadLastFile < 0) return;
	// The search starts behind the IWAD's last file, so the IWAD itself is never renamed, and it
	// ends at the first file that is identified.
	for (int file = files.IwadLastFile + 1; file < int(files.Files.Size()); file++)
	{
		FileReader *reader = files.GetResourceFileReader(file);
		if (reader == nullptr || D_IdentifyRelease(*reader, releases) < 0) continue;
		for (auto &lump : files.Lumps)
		{
			if (lump.FileIndex != file) continue;
			char *name = lump.ShortName;
			if (strncmp(name, "CWIL", 4) == 0)
				name[0] = 'N';
			else if (strncmp(name, "MAP0", 4) == 0)
			{
				// The digit is saved before the name is cleared: MAP07 becomes LEVEL07. MAP10 and
				// above don't match the MAP0 prefix and keep their names.
				const char level = name[4];
				memset(name, 0, 8);
				memcpy(name, "LEVEL0", 6);
				name[6] = level;
			}
		}
		return;
	}
}

void D_HideKnownIWADLumps(FileSystem &files, int gametype, std::span<const FKnownRelease> releases)
{
	if (!(gametype & GAME_Hexen) || files.IwadLastFile < 0) return;
	FileReader *reader = files.GetResourceFileReader(files.IwadLastFile);
	if (reader == nullptr) return;
	const int release = D_IdentifyRelease(*reader, releases);
	if (release < 0) return;
	// The block is found by counting back from the IWAD's last lump. With that lump at 4000 and an
	// offset of 12, last is 3988 and the loop covers 3690 to 3988, which is 299 lumps.
	const int last = files.GetLastLumpOfFile(files.IwadLastFile) - releases[release].LastLumpOffset;
	for (int i = last - (HiddenIwadLumps - 1); i <= last; i++)
	{
		// A file too small for the block keeps what it has rather than losing another file's lumps.
		if (i >= 0 && i < int(files.Lumps.Size()) && files.Lumps[i].FileIndex == files.IwadLastFile)
			files.Lumps[i].Blank();
	}
}

// Renames lumps in place, so it has to run before anything looks them up by their new names. The
// file-specific fixes stand at either end, and the loop between them handles every lump by its
// namespace.
void D_PostProcessLumps(FileSystem &files, int gametype, const TDynArray<FString> &deleteList)
{
	D_RenameKnownAddonLumps(files, gametype);
	const int count = int(files.Lumps.Size());
	// This needs a pass of its own before any renaming: the main loop turns frame K into Z, so a
	// test made there could find a name it had just produced.
	bool minotaurZ = false;
	for (int i = 0; i < count; i++)
	{
		const auto &lump = files.Lumps[i];
		if (lump.Namespace == FileSys::Sprites && strncmp(lump.ShortName, "MNTRZ", 5) == 0) minotaurZ = true;
	}
	// With either setting the old sprite names are translated in every file; otherwise only in the
	// IWAD, as an add-on may use one of these names for a sprite of its own.
	const bool oldSprites = ProgramArgs.FindOption("-oldsprites") > 0 || NoSpriteRename;
	const char *bigfont = BigFontName(gametype);
	for (int i = 0; i < count; i++)
	{
		auto &lump = files.Lumps[i];
		char *name = lump.ShortName;
		const bool inIwad = lump.FileIndex >= files.IwadFirstFile && lump.FileIndex <= files.IwadLastFile &&
		                    files.IwadFirstFile >= 0;
		if (lump.Namespace == FileSys::Sprites)
		{
			if (oldSprites || inIwad)
			{
				if (gametype == GAME_Heretic) ApplyRenames(name, HereticRenames);
				if (gametype == GAME_Hexen)
				{
					ApplyRenames(name, HexenRenames);
					// The table compares only the start of a name, so this icon, which carries the
					// sprite name in its second half, is handled separately and becomes ARTIDEFN.
					if (strcmp(name, "ARTIINVU") == 0) memcpy(name + 4, "DEFN", 4);
				}
				if (gametype == GAME_Strife) ApplyRenames(name, StrifeRenames);
			}
			if (!minotaurZ && strncmp(name, "MNTR", 4) == 0)
			{
				// A sprite name can hold two frames, at positions 4 and 6, when one picture serves
				// both. F to K move up 15 letters to U to Z, so MNTRF1 becomes MNTRU1; a short
				// name has no letter at 6 and is left alone there.
				for (int pos : {4, 6})
				{
					if (name[pos] >= 'F' && name[pos] <= 'K') name[pos] = char(name[pos] + 15);
				}
			}
			else if (!(gametype & (GAME_Doom | GAME_Chex)) && strncmp(name, "BLOD", 4) == 0)
			{
				memcpy(name, "BLUD", 4);
			}
		}
		else if (lump.Namespace == FileSys::Global)
		{
			if (inIwad)
			{
				bool deleted = false;
				// The list applies to the IWAD's global lumps alone, so an add-on's lump of the
				// same name survives.
				for (const FString &del : deleteList)
				{
					if (del.CompareNoCase(name) == 0) deleted = true;
				}
				if (deleted)
				{
					lump.Blank();
					continue;
				}
			}
			if (strcmp(name, bigfont) == 0)
			{
				// The whole field is cleared first because BIGFONT is one character shorter than
				// the name it replaces, whose last letter would otherwise remain.
				memset(name, 0, 8);
				memcpy(name, "BIGFONT", 7);
			}
		}
	}
	D_HideKnownIWADLumps(files, gametype);
}

// Corrects a few textures by name, and only when height, part count and offsets fit the expected
// definition, so one that an add-on has defined differently is normally left as it is.
void D_FixupTexture(FTextureBuildRecord &record)
{
	TDynArray<FTexturePart> &parts = record.Parts;
	if (parts.Size() == 0) return;
	const char *name = record.Name.GetText();
	if (RunningGame.GameType == GAME_Heretic)
	{
		const bool sky =
		    strlen(name) == 4 && strncasecmp(name, "SKY", 3) == 0 && name[3] >= '1' && name[3] <= '3';
		if (!sky || record.Height != 128 || parts.Size() != 1 || parts[0].Image == nullptr) return;
		// The definition says 128, but the height of the sky's only patch is what counts: with a
		// patch 200 high the texture becomes 200 high. A texture object that already exists must
		// be given the same size, or it would disagree with its record.
		record.Height = parts[0].Image->Height;
		if (FGameTexture *tex = record.Texture)
		{
			tex->TexelWidth = uint16_t(record.Width);
			tex->TexelHeight = uint16_t(record.Height);
			tex->SetDisplaySize(float(record.Width), float(record.Height));
		}
		return;
	}
	if (RunningGame.GameType != GAME_Doom || (RunningGame.Flags & GI_MAPxx) || record.Height != 128) return;
	if (strcasecmp(name, "SKY1") == 0 && parts.Size() == 1 && parts[0].OriginY == -8)
	{
		// At -8 the patch's first eight rows lie above the texture's top edge; at 0 they show.
		parts[0].OriginY = 0;
	}
	else if (strcasecmp(name, "BIGDOOR7") == 0 && parts.Size() == 2 && parts[0].OriginY == -4 &&
	         parts[1].OriginY == -4)
	{
		// Both halves of the door move together, so they stay level with each other.
		parts[0].OriginY = parts[1].OriginY = 0;
	}
}

// Lump fix-ups made once the lump directory holds every file: the Raven and Strife sprites take
// the names the shared actor definitions use, the Minotaur's extra frames move out of the way,
// the game's big font gets its common name, and an IWAD's unwanted lumps are hidden.
#include <cstring>

#include "d_main.h"
#include "filesystem.h"
#include "lumpfixups.h"
#include "mapinfo/gameinfo.h"
#include "programargs.h"

namespace
{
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
} // namespace

void D_PostProcessLumps(FileSystem &files, int gametype, const TDynArray<FString> &deleteList)
{
	const int count = int(files.Lumps.Size());
	bool minotaurZ = false;
	for (int i = 0; i < count; i++)
	{
		const auto &lump = files.Lumps[i];
		if (lump.Namespace == FileSys::Sprites && strncmp(lump.ShortName, "MNTRZ", 5) == 0) minotaurZ = true;
	}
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
					if (strcmp(name, "ARTIINVU") == 0) memcpy(name + 4, "DEFN", 4);
				}
				if (gametype == GAME_Strife) ApplyRenames(name, StrifeRenames);
			}
			if (!minotaurZ && strncmp(name, "MNTR", 4) == 0)
			{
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
				memset(name, 0, 8);
				memcpy(name, "BIGFONT", 7);
			}
		}
	}
}

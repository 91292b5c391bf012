/*
 * Finds instrument files on disk and hands their contents to the music library through a small set
 * of callbacks. ScanFonts fills the registry's list by passing the files of the configured folders
 * to CheckFile, which sorts them by their leading bytes. OpenFont turns a name into a reader,
 * trying resource lumps, then direct paths, then that list, so a font is found by its bare name
 * only once the list is filled. The reader's virtual methods decide where a name is looked up, and
 * MakeLibraryReader wraps the opened file for the library.
 */
#include "framework/music/soundfonts.h"

#include <cstring>
#include <strings.h>

#include "framework/filesystem/dirscan.h"
#include "framework/filesystem/filesystem.h"
#include "framework/filesystem/resourcefile.h"
#include "framework/utility/configfile.h"
#include "framework/utility/paths.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/gamesessionservice.h"
#include "kmusic/kmusic.h"

FSoundFontRegistry SoundFonts;
const char *const PatchSetFolders[3] = {"/usr/local/lib/timidity", "/etc/timidity", "/etc"};

// ---- the library's reader over an engine reader ----

namespace
{
	FileReader &ReaderOf(KMusicCustomReader *r)
	{
		return *static_cast<FileReader *>(r->handle);
	}
	char *ReaderGets(KMusicCustomReader *r, char *buffer, int count)
	{
		return ReaderOf(r).Gets(buffer, count);
	}
	long ReaderRead(KMusicCustomReader *r, void *buffer, int32_t count)
	{
		// A negative count is answered with -1 here and does not reach the engine reader.
		return count < 0 ? -1 : long(ReaderOf(r).Read(buffer, count));
	}
	long ReaderSeek(KMusicCustomReader *r, long offset, int whence)
	{
		return ReaderOf(r).Seek(offset, whence);
	}
	long ReaderTell(KMusicCustomReader *r)
	{
		return long(ReaderOf(r).Tell());
	}
	void ReaderClose(KMusicCustomReader *r)
	{
		// Both halves were allocated in S_MakeMusicReader. The handle goes first because it is
		// reached through r, and r must not be used after this call.
		delete static_cast<FileReader *>(r->handle);
		delete r;
	}

	FString Slashed(const char *path)
	{
		FString out = path;
		out.ReplaceCharacters('\\', '/');
		return out;
	}

	bool IsAbsolute(const char *name)
	{
		// An empty name counts as relative, since its first character is the terminator. So does a
		// name with a drive letter, such as "C:/x".
		return name[0] == '/' || name[0] == '\\';
	}

	bool EndsWithCfg(const char *name)
	{
		size_t n = strlen(name);
		// The length test keeps the pointer from starting before the name: "a.c" has 3 characters
		// and is turned down without a comparison.
		return n >= 4 && strcasecmp(name + n - 4, ".cfg") == 0;
	}

	// The first 16 bytes of a file; false when fewer can be read.
	bool ReadSignature(const char *path, uint8_t sig[16])
	{
		FileReader fr;
		if (!fr.OpenFile(path)) return false;
		return fr.Read(sig, 16) == 16;
	}

	bool IsSF2(const uint8_t sig[16])
	{
		// Bytes 4 to 7 hold the RIFF chunk's size, which differs from file to file, so they are
		// skipped.
		return memcmp(sig, "RIFF", 4) == 0 && memcmp(sig + 8, "sfbkLIST", 8) == 0;
	}
} // namespace

KMusicCustomReader *S_MakeMusicReader(FileReader &&reader)
{
	auto *r = new KMusicCustomReader;
	// The reader is moved to the heap because it must outlive this call; the caller's object gives
	// up its file here.
	r->handle = new FileReader(std::move(reader));
	r->gets = ReaderGets;
	r->read = ReaderRead;
	r->seek = ReaderSeek;
	r->tell = ReaderTell;
	r->close = ReaderClose;
	return r;
}

// ---- readers ----

FileReader FSoundFontReader::OpenNamed(const char *name, FString &filename)
{
	// A null name asks for the reader's own configuration; any other name goes through the search
	// folders.
	if (name != nullptr) return FindFile(name, filename);
	filename = ConfigFileName();
	return OpenConfigFile();
}

void FSoundFontReader::AddSearchPath(const char *path)
{
	if (path == nullptr || *path == 0) return;
	if (!AllowAbsolutePaths && IsAbsolute(path)) return;
	FString p = Slashed(path);
	// FindFile joins folder and name without a separator, so a stored folder must end in a slash.
	// The text is not empty here, which makes the index valid.
	if (p[p.Length() - 1] != '/') p += "/";
	for (unsigned i = 0; i < Paths.Size(); i++)
	{
		bool same = CaseSensitivePaths ? Paths[i].Compare(p.GetText()) == 0
		                               : strcasecmp(Paths[i].GetText(), p.GetText()) == 0;
		// A folder added again moves to the end, where FindFile looks first. With "a/" and "b/"
		// stored, adding "a" leaves "b/", "a/".
		if (same)
		{
			Paths.Delete(i);
			break;
		}
	}
	Paths.Push(p);
}

FileReader FSoundFontReader::FindFile(const char *name, FString &fullname)
{
	if (!IsAbsolute(name))
	{
		// Counts down without letting the unsigned index wrap: the test comes before the
		// decrement. With "a/" and "b/" stored, "x.pat" is tried as "b/x.pat", "a/x.pat" and last
		// as plain "x.pat".
		for (unsigned i = Paths.Size(); i-- > 0;)
		{
			FString candidate = Paths[i] + name;
			FileReader fr = OpenFile(candidate.GetText());
			if (fr.isOpen())
			{
				fullname = candidate;
				return fr;
			}
		}
	}
	FileReader fr = OpenFile(name);
	// The full name is cleared on failure, so a caller does not keep the text of an earlier
	// search.
	fullname = fr.isOpen() ? FString(name) : FString();
	return fr;
}

KMusicCustomReader *FSoundFontReader::MakeLibraryReader(const char *name)
{
	FString filename;
	FileReader fr = OpenNamed(name, filename);
	if (!fr.isOpen()) return nullptr;
	return S_MakeMusicReader(std::move(fr));
}

FSF2Reader::FSF2Reader(const char *filename) : FileName(filename)
{
	// The library reads this line as a configuration and then asks for the quoted name, which
	// OpenFile recognises.
	Config.Format("soundfont \"%s\"\n", filename);
}

FileReader FSF2Reader::OpenConfigFile()
{
	FileReader fr;
	if (!Config.IsEmpty()) fr.OpenMemory(Config.GetText(), int64_t(Config.Length()));
	return fr;
}

FileReader FSF2Reader::OpenFile(const char *name)
{
	FileReader fr;
	// This reader serves one file. The comparison ignores case, but the stored spelling is opened,
	// as the disk may distinguish case.
	if (strcasecmp(name, FileName.GetText()) == 0) fr.OpenFile(FileName.GetText());
	return fr;
}

FPatchSetReader::FPatchSetReader(const char *path)
{
	AllowAbsolutePaths = true;
	CaseSensitivePaths = true;
	// The path as given comes first; the standard folders are tried only for a relative path that
	// does not exist by itself. When nothing matches, ConfigPath stays empty and OpenConfigFile
	// returns a closed reader.
	if (FileExists(path))
		ConfigPath = path;
	else if (!IsAbsolute(path))
	{
		for (const char *folder : PatchSetFolders)
		{
			FString candidate;
			candidate.Format("%s/%s", folder, path);
			if (FileExists(candidate.GetText())) ConfigPath = candidate;
		}
	}
	if (!ConfigPath.IsEmpty())
	{
		ConfigPath = Slashed(ConfigPath.GetText());
		BaseDir = PathDirectoryPart(ConfigPath.GetText());
		if (BaseDir.IsEmpty() || BaseDir[BaseDir.Length() - 1] != '/') BaseDir += "/";
	}
}

FileReader FPatchSetReader::OpenConfigFile()
{
	FileReader fr;
	if (!ConfigPath.IsEmpty()) fr.OpenFile(ConfigPath.GetText());
	return fr;
}

FileReader FPatchSetReader::OpenFile(const char *name)
{
	FString path = IsAbsolute(name) ? FString(name) : BaseDir + name;
	FileReader fr;
	fr.OpenFile(path.GetText());
	return fr;
}

FZipPatReader::FZipPatReader(const char *filename)
{
	AllowAbsolutePaths = true;
	Archive = FileSys::FResourceFile::OpenResourceFile(filename, true);
}

FZipPatReader::~FZipPatReader()
{
	delete Archive;
}

FileReader FZipPatReader::OpenConfigFile()
{
	return OpenFile("timidity.cfg");
}

FileReader FZipPatReader::OpenFile(const char *name)
{
	if (Archive != nullptr)
	{
		int entry = Archive->FindEntry(name);
		// A reader that holds the entry itself: the library may read it after the archive is
		// closed.
		if (entry >= 0) return Archive->GetEntryReader(uint32_t(entry), FileSys::ReaderCached);
	}
	FileReader fr;
	fr.OpenFile(name);
	return fr;
}

bool FZipPatReader::IsPatchSet() const
{
	return Archive != nullptr && Archive->EntryCount > 1 && Archive->FindEntry("timidity.cfg") >= 0;
}

FLumpPatchSetReader::FLumpPatchSetReader(const char *name)
{
	// A negative number marks a missing lump; OpenConfigFile then returns a closed reader.
	Lump = fileSystem.CheckNumForFullName(name);
	BaseDir = Slashed(PathDirectoryPart(name).GetText());
	// An empty folder stays empty, so that names beside a configuration at the top level are
	// looked up without a leading slash.
	if (!BaseDir.IsEmpty() && BaseDir[BaseDir.Length() - 1] != '/') BaseDir += "/";
}

FileReader FLumpPatchSetReader::OpenConfigFile()
{
	if (Lump < 0) return FileReader();
	return fileSystem.OpenFileReader(Lump);
}

FileReader FLumpPatchSetReader::OpenFile(const char *name)
{
	if (IsAbsolute(name)) return FileReader();
	FString full = BaseDir + name;
	int lump = fileSystem.CheckNumForFullName(full.GetText());
	if (lump < 0) return FileReader();
	return fileSystem.OpenFileReader(lump);
}

// ---- the registry ----

void FSoundFontRegistry::CheckFile(const char *path)
{
	FString full = Slashed(path);
	FString filename = full;
	auto slash = filename.LastIndexOf('/');
	if (slash >= 0) filename = filename.Mid(size_t(slash) + 1);
	FString name = filename;
	auto dot = name.LastIndexOf('.');
	// A dot in first place is not taken for an extension, or ".sf2" would end up with an empty
	// name.
	if (dot > 0) name.Truncate(size_t(dot));
	for (const FSoundFontInfo &font : Fonts)
	{
		// Names are compared without extension and case, so after "Piano.sf2" a "piano.wopl" is
		// skipped. The check comes before the file is opened.
		if (strcasecmp(font.Name.GetText(), name.GetText()) == 0) return;
	}
	uint8_t sig[16];
	if (!ReadSignature(full.GetText(), sig)) return;
	int kind = 0;
	if (IsSF2(sig))
		kind = SF_SF2;
	else if (memcmp(sig, "WOPL3-BANK\0", 11) == 0)
		kind = SF_WOPL;
	else if (memcmp(sig, "WOPN2-BANK\0", 11) == 0 || memcmp(sig, "WOPN2-B2NK\0", 11) == 0)
		kind = SF_WOPN;
	else if (sig[0] == 'P' && sig[1] == 'K' && FZipPatReader(full.GetText()).IsPatchSet())
		kind = SF_GUS;
	if (kind == 0) return;
	Fonts.Push({name, filename, full, kind});
}

void FSoundFontRegistry::ScanFonts()
{
	// Clearing the list ends the life of the entries that earlier FindFont calls returned pointers
	// to.
	Fonts.Clear();
	FConfigFile *config = GameSessionService->GameConfig();
	if (config != nullptr && config->SelectSection("SoundfontSearch.Directories"))
	{
		const char *key;
		const char *value;
		TDynArray<FString> folders;
		while (config->NextEntry(key, value))
		{
			if (strcasecmp(key, "Path") != 0) continue;
			FString folder = Slashed(ExpandPath(value).GetText());
			if (!folder.IsEmpty()) folders.Push(folder);
		}
		// Folders are scanned in the order of the configuration, so of two fonts with the same
		// name the one in the earlier folder is listed.
		for (const FString &folder : folders)
		{
			std::vector<FileSys::DirectoryEntry> list;
			FileSys::ScanDirectory(list, folder.GetText(), "*", true, false);
			for (const auto &entry : list)
			{
				if (!entry.IsDirectory && !entry.IsSpecial) CheckFile(entry.FullPath.c_str());
			}
		}
	}
	// The bundled font goes through the same checks, so the list can still be empty afterwards.
	if (Fonts.IsEmpty()) CheckFile(ExpandPath("$PROGDIR/soundfonts/tarvex.sf2").GetText());
}

const FSoundFontInfo *FSoundFontRegistry::FindFont(const char *name, int kinds) const
{
	for (const FSoundFontInfo &font : Fonts)
	{
		// A font's kind is a single bit and the request is a mask: 3 accepts kinds 1 and 2 and
		// passes over 4 and 8.
		if (!(font.Kind & kinds)) continue;
		// No name means the first font of a fitting kind. A name may be given with or without its
		// extension.
		if (name == nullptr || *name == 0 || strcasecmp(font.Name.GetText(), name) == 0 ||
		    strcasecmp(font.FileName.GetText(), name) == 0)
		{
			DebugPrintf(3, "Found compatible soundfont %s\n", font.FileName.GetText());
			return &font;
		}
	}
	// Reached with a name that matched nothing: any font of a fitting kind is preferred to
	// silence. The result is null only when the list has none of the requested kinds.
	for (const FSoundFontInfo &font : Fonts)
	{
		if (font.Kind & kinds)
		{
			DebugPrintf(3, "Unable to find %s soundfont. Falling back to %s\n", name,
			            font.FileName.GetText());
			return &font;
		}
	}
	return nullptr;
}

FSoundFontReader *FSoundFontRegistry::OpenFont(const char *name, int kinds)
{
	if (name == nullptr) return nullptr;
	// A configuration in the resource files goes before one on disk with the same name, and is
	// accepted whatever kinds were asked for. The caller owns the returned reader and ends it with
	// Close.
	if (EndsWithCfg(name) && fileSystem.CheckNumForFullName(name) >= 0) return new FLumpPatchSetReader(name);
	uint8_t sig[16];
	bool readable = ReadSignature(name, sig);
	// The signature bytes are set only when the read succeeded, so readable has to be tested
	// before them.
	if ((kinds & SF_SF2) && readable && IsSF2(sig)) return new FSF2Reader(name);
	if ((kinds & SF_GUS) && readable && sig[0] == 'P' && sig[1] == 'K')
	{
		auto *zip = new FZipPatReader(name);
		if (zip->IsOpen()) return zip;
		delete zip;
	}
	if ((kinds & SF_GUS) && EndsWithCfg(name) && FileExists(name)) return new FPatchSetReader(name);
	const FSoundFontInfo *font = FindFont(name, kinds);
	if (font == nullptr) return nullptr;
	if (font->Kind == SF_SF2) return new FSF2Reader(font->Path.GetText());
	// A bank file is no archive: the reader then opens its names from disk.
	return new FZipPatReader(font->Path.GetText());
}

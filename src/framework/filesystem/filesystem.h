// FileSystem, the lump directory: every entry of every mounted resource file (resourcefile.h)
// gets a lump number, and the hash tables here find lumps by short name and namespace, by full
// name with or without extension, or by resource id, newest first. filesystem.cpp holds the
// look-ups and reading, mount.cpp fills the directory from a list of paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "framework/utility/files.h"
#include "framework/filesystem/filesystemexception.h"
#include "framework/utility/fstring.h"
#include "framework/filesystem/resourcefile.h"
#include "framework/utility/dynarray.h"

// One result of FileSystem::GetFilesInFolder: the lump's full name and number.
struct FolderEntry
{
	const char *Name;
	int32_t Lump;
};

class FileSystem
{
public:
	// One lump. Records are plain data: the lump table moves them as raw bytes.
	struct LumpRecord
	{
		FileSys::FResourceFile *ResFile; // the file holding the lump (not owned)
		// Upper case, zero-padded, compared as one 64-bit value; all zero for a blanked lump.
		// The ninth byte is always zero, so the name can be handed out as a C string.
		char ShortName[9];
		// The path inside the file (lower case for archives); "" for short-name-only and
		// blanked lumps. Points into an entry of the file or into the directory's pool.
		const char *FullName;
		uint32_t EntryIndex; // index of the entry inside ResFile
		int16_t FileIndex;   // file number the lump counts for
		int16_t Namespace;   // a LumpNamespace; -1 for none
		int32_t ResourceId;  // -1 for none
		int32_t Flags;       // exclusive-ored onto the entry's flags

		// Fills the record for an entry of `file` (the rules of mounting: short names, the
		// namespace of the top folder, a ".{id}" group in the name). `name` replaces the
		// entry's own name when given; changed names are stored in `pool`.
		void SetFromEntry(FileSys::FResourceFile *file, uint32_t entry, int filenum,
		                  FileSys::StringPool *pool, const char *name = nullptr);
		// No name at all: found by no look-up, its lump number kept.
		void Blank();
		uint64_t ShortNameKey() const;
	};

	TDynArray<FileSys::FResourceFile *> Files; // owned; the index is the file number
	TDynArray<LumpRecord> Lumps;               // the index is the lump number
	// The eight arrays below in one block: for each of the four tables a bucket-head array and
	// a next-link array, NumEntries values each. 0xFFFFFFFF ends a chain.
	TDynArray<uint32_t> HashStorage;
	uint32_t *FirstByShortName = nullptr;
	uint32_t *NextByShortName = nullptr;
	uint32_t *FirstByFullName = nullptr;
	uint32_t *NextByFullName = nullptr;
	uint32_t *FirstByNameNoExt = nullptr;
	uint32_t *NextByNameNoExt = nullptr;
	uint32_t *FirstByResourceId = nullptr;
	uint32_t *NextByResourceId = nullptr;
	// Lumps the hash tables cover; also the bucket count of every table. Callers read it directly.
	uint32_t NumEntries = 0;
	// File number of the first file of the main game data group and list position of the IWAD;
	// start-up sets both before Initialize, and Clear leaves them alone.
	int32_t IwadFirstFile = -1;
	int32_t IwadLastFile = -1;
	// Names the directory makes or changes, and the names and entry tables of mounted files.
	FileSys::StringPool *Pool = nullptr;

	FileSystem() = default;
	~FileSystem();
	FileSystem(const FileSystem &) = delete;
	FileSystem &operator=(const FileSystem &) = delete;

	// ---- mounting (mount.cpp) ----

	// Builds the directory from scratch over the paths, in order (a path equal to an earlier one
	// is skipped unless duplicates are allowed). Files that cannot be opened are reported through
	// Printf (null: silence) and skipped. With `hashfile`, MD5 lines of every file and lump are
	// written to it. The first call in the process makes the calling thread the file-system
	// thread. False when no lump at all was added.
	bool Initialize(const TDynArray<FString> &filenames, const FileSys::ResourceFilter *filter = nullptr,
	                FileSys::FileSystemMessageFunc Printf = nullptr, bool allowduplicates = false,
	                FILE *hashfile = nullptr);
	bool InitializeSingleFile(const char *filename, FileSys::FileSystemMessageFunc Printf = nullptr);
	// Mounts one file (from `filer` when given, which is taken over) and appends its lumps, then
	// the archives marked as embedded in it, each right after its container, down to a fixed
	// nesting depth. Does not rebuild the hash tables (Initialize does, at the end).
	void AddFile(const char *filename, FileReader *filer, const FileSys::ResourceFilter *filter,
	             FileSys::FileSystemMessageFunc Printf, FILE *hashfile);
	// Mounts a copy of `size` bytes (zeros when `data` is null) as a one-lump file named `name`
	// and returns its lump number, at once visible to every look-up; -1 for a negative size.
	int AddFromBuffer(const char *name, const char *data, int size);
	// Moves the lumps of the files before the main game data whose full names start with
	// `prefix` to the end of the directory, without the prefix, as lumps of the last file.
	void MoveLumpsInFolder(const char *prefix);

	// ---- editing ----

	// Makes a lump reachable by the text after its last "/" with the given resource id; false
	// when no lump has that full name.
	bool CreatePathlessCopy(const char *name, int id);
	// Throws FileSystemException for a bad lump number.
	void RenameFile(int lump, const char *newname);
	void SetLumpNamespace(int lump, int ns);
	// Closes every file and empties the directory.
	void Clear();
	// Sets NumEntries and rebuilds the four tables; look-ups see every lump afterwards.
	void BuildHashTables();

	// ---- look-ups: Check and Find give -1 when nothing matches, Get throws ----

	int CheckNumForName(const char *name, int ns = FileSys::Global) const;
	int CheckNumForNameInFile(const char *name, int ns, int wadfile, bool exact = false) const;
	int GetNumForName(const char *name, int ns = FileSys::Global) const;
	int CheckNumForFullName(const char *name, bool trynormal = false, int ns = FileSys::Global,
	                        bool ignoreext = false) const;
	int CheckNumForFullNameInFile(const char *name, int wadfile) const;
	int GetNumForFullName(const char *name) const;
	int FindLumpWithExtensions(const char *name, const char *const *extensions, int count) const;
	// A file number above 0 restricts the search to that file.
	int FindResourceById(int id, const char *type, int filenum = 0) const;
	int GetResource(int id, const char *type, int filenum = 0) const;

	// ---- iteration: *lastlump is the next lump to look at ----

	int FindLump(const char *name, int *lastlump, bool anyns = false) const;
	// `names` ends with a null pointer; *nameindex (may be null) gets the matching name's index.
	int FindLumpAnyOf(const char *const *names, int *lastlump, bool anyns = false,
	                  int *nameindex = nullptr) const;
	int FindLumpFullName(const char *name, int *lastlump, bool noext = false) const;

	// ---- per-lump queries ----

	int GetLumpLength(int lump) const;
	int GetLumpFlags(int lump) const;
	const char *GetShortName(int lump) const; // throws for a bad number
	const char *GetLumpName(int lump) const;
	bool CheckLumpName(int lump, const char *name) const;
	const char *GetLumpFullName(int lump, bool returnshort = true) const;
	int GetLumpNamespace(int lump) const;
	int GetLumpResourceId(int lump) const;
	const char *GetLumpExtension(int lump) const;
	int GetLumpFileIndex(int lump) const;
	// "file name:lump name", for messages.
	FString GetLumpFullPath(int lump) const;

	// ---- per-file queries ----

	const char *GetResourceFileName(int filenum) const;
	const char *GetResourceFileFullName(int filenum) const;
	FileReader *GetResourceFileReader(int filenum) const;
	int GetFirstLumpOfFile(int filenum) const;
	int GetLastLumpOfFile(int filenum) const;
	int GetLumpCountOfFile(int filenum) const;
	int FindResourceFile(const char *name) const;

	// ---- reading ----

	// The whole lump; throws for a number outside the lump table.
	FileData ReadFile(int lump);
	// Reader kind and flags as FResourceFile::GetEntryReader takes them; throws for a bad number.
	FileReader OpenFileReader(int lump, int readertype = FileSys::ReaderShared,
	                          int readerflags = FileSys::ReaderFlagBuffered);
	// Reads the whole lump into `dest`, which must hold GetLumpLength bytes; throws when fewer
	// bytes arrive.
	void W_ReadFile(int lump, void *dest);
	// Empty handles when no lump has that full name.
	FileReader OpenFileReaderByName(const char *name);
	FileReader OpenIndependentReaderByName(const char *name, bool cached = false);

	// Each full name under `folder` once, as its newest lump, sorted by name; with `atomic` only
	// those of the newest file that has any. Returns the number listed.
	unsigned GetFilesInFolder(const char *folder, TDynArray<FolderEntry> &result, bool atomic) const;

	// Whether a lump number names an entry of the directory.
	bool ValidLump(int lump) const { return lump >= 0 && uint32_t(lump) < NumEntries; }

private:
	bool ValidFile(int filenum) const { return filenum >= 0 && uint32_t(filenum) < Files.Size(); }
	int EffectiveFlags(const LumpRecord &lump) const;
	FileSys::StringPool *GetPool();
	void AddFileAt(const char *filename, FileReader *filer, const FileSys::ResourceFilter *filter,
	               FileSys::FileSystemMessageFunc Printf, FILE *hashfile, int depth);
	// Set when a file could not be opened for want of file descriptors: the files after it
	// would fail alike, so Initialize stops opening and reports them in one line.
	bool DescriptorsExhausted = false;
	void WriteHashLines(FileSys::FResourceFile *file, const char *filename, FILE *hashfile,
	                    FileSys::FileSystemMessageFunc Printf);
};

// The program's lump directory. It exists before any static constructor runs: its storage is
// constant-initialised and the first unit to initialise constructs it (see below), so static
// initialisers of any unit may use it.
extern FileSystem &fileSystem;

namespace FileSys
{
	// Every unit including this header constructs the global directory through this object on
	// start-up; only the first one does the work, and the directory is destroyed at exit.
	struct FileSystemInitializer
	{
		FileSystemInitializer();
	};
	static FileSystemInitializer TheFileSystemInitializer;
} // namespace FileSys

// The whole contents of a lump of the global directory as text; with cutAtNul the text ends at
// the lump's first NUL byte. An invalid lump number reads as an empty text.
FString ReadLumpAsString(int lump, bool cutAtNul);

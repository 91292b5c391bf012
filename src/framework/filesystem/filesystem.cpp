// The lump directory's look-ups, queries, reading and editing, its four hash tables and the global
// instance. Mounting, which fills the lump table, is in mount.cpp; the entries and readers come
// from the resource files (resourcefile.h).
#include "framework/filesystem/filesystem.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <new>
#include <strings.h>

#include "framework/utility/paths.h"

using namespace FileSys;

namespace
{
	// Written by the 0xFF fill in BuildHashTables, so a freshly filled slot already reads as an
	// empty chain.
	constexpr uint32_t EndOfChain = 0xFFFFFFFFu;

	// The name hash of every table: case folded by OR-ing 0x20, the result taken as a signed
	// byte (so bytes above 0x7F subtract). Short names are hashed over at most 8 bytes.
	inline uint32_t HashStep(uint32_t h, char c)
	{
		// Worked example: from the start value 5381, both 'A' (0x41) and 'a' (0x61) fold to 97 and
		// give 5381 * 33 + 97 = 177670. The OR also merges some punctuation, such as '[' with '{'.
		// That costs only a longer chain, because the look-ups compare the real names afterwards.
		return h * 33 + uint32_t(int32_t(int8_t(uint8_t(c) | 0x20)));
	}

	uint32_t HashName(const char *text)
	{
		uint32_t h = 5381;
		for (; *text; text++)
		{
			h = HashStep(h, *text);
		}
		return h;
	}

	// Hashes a stretch of a longer string. Over the full length it must give the same value as
	// HashName: BuildHashTables fills the full-name table with HashName, while CheckNumForFullName
	// searches it with this one.
	uint32_t HashNameLength(const char *text, size_t length)
	{
		uint32_t h = 5381;
		for (size_t i = 0; i < length; i++)
		{
			h = HashStep(h, text[i]);
		}
		return h;
	}

	// Stops at a zero or after 8 characters, so a name that fills all 8 needs no terminator.
	uint32_t HashShortName(const char *name)
	{
		uint32_t h = 5381;
		for (int i = 0; i < 8 && name[i]; i++)
		{
			h = HashStep(h, name[i]);
		}
		return h;
	}

	// Independent of the locale, unlike toupper: bytes above 0x7F pass through unchanged, so keys
	// are the same on every system setting.
	inline char UpperAscii(char c)
	{
		return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
	}

	// The zero-padded, upper-cased first 8 characters of a name as one 64-bit key.
	uint64_t MakeShortKey(const char *name)
	{
		// The zero fill matters: "MAP" and a record holding "MAP" plus five zero bytes must give
		// the same 64 bits.
		char key[8] = {};
		for (int i = 0; i < 8 && name[i]; i++)
		{
			key[i] = UpperAscii(name[i]);
		}
		// The number depends on the machine's byte order, as does ShortNameKey's, so the two may
		// be compared for equality but not ordered or stored.
		uint64_t value;
		memcpy(&value, key, 8);
		return value;
	}

	// Length of the part of a full name the no-extension table hashes: up to its last "." when
	// that lies in the file name part.
	size_t NoExtensionLength(const char *name)
	{
		// "maps/map01.wad" gives 10, the length of "maps/map01". In "v1.2/readme" the last dot
		// belongs to the folder, so the whole length counts.
		const char *dot = strrchr(name, '.');
		const char *slash = strrchr(name, '/');
		if (dot != nullptr && (slash == nullptr || dot > slash)) return size_t(dot - name);
		return strlen(name);
	}

	// A path without the '/' that a mounted folder's path ends in.
	std::string_view WithoutEndSlash(std::string_view path)
	{
		// The size test keeps the root "/" from shrinking to nothing.
		while (path.size() > 1 && path.back() == '/')
			path.remove_suffix(1);
		return path;
	}

	// The last component of a mounted file's path, a folder's named without its ending '/'.
	std::string_view MountedFileName(std::string_view path)
	{
		// "/mods/pack/" gives "pack" and "/mods/a.wad" gives "a.wad". The result is a view into
		// the caller's string, so it lives no longer than that and need not be zero-terminated at
		// its end.
		path = WithoutEndSlash(path);
		const size_t slash = path.rfind('/');
		if (slash != std::string_view::npos && slash + 1 < path.size()) path.remove_prefix(slash + 1);
		return path;
	}

	// After a matched prefix: "." followed by text without "." or "/".
	bool IsPlainExtension(const char *rest)
	{
		// For the prefix "map01" this accepts "map01.wad" but refuses "map01.wad.bak" and
		// "map01.d/x".
		return rest[0] == '.' && strpbrk(rest + 1, "./") == nullptr;
	}
} // namespace

//==========================================================================
// The global instance
//==========================================================================

namespace
{
	// Storage without a constructor of its own: constant-initialised, so the reference below
	// is valid before any dynamic initialisation, and the object is built on first use.
	union FileSystemStorage
	{
		// A union member is neither constructed nor destroyed by itself. That is why the union
		// needs the two empty functions below, and why FileSystemInitializer and
		// DestroyGlobalFileSystem do both jobs by hand.
		FileSystem Object;
		constexpr FileSystemStorage() {}
		~FileSystemStorage() {}
	};
	FileSystemStorage TheStorage;
	bool FileSystemConstructed = false;

	void DestroyGlobalFileSystem()
	{
		TheStorage.Object.~FileSystem();
	}
} // namespace

// Binding a reference to a static address is a constant expression, and constinit makes the build
// fail if that ever stops being true. The reference may be bound early, but the object behind it
// is usable only after a FileSystemInitializer has run.
constinit FileSystem &fileSystem = TheStorage.Object;

// Any number of initializer objects may exist; the first one to run builds the instance and the
// rest do nothing.
FileSys::FileSystemInitializer::FileSystemInitializer()
{
	if (!FileSystemConstructed)
	{
		FileSystemConstructed = true;
		::new (static_cast<void *>(&TheStorage.Object)) FileSystem();
		// Registered once construction is done, so statics whose construction finishes later are
		// destroyed before the file system, and may still use it in their destructors.
		atexit(DestroyGlobalFileSystem);
	}
}

//==========================================================================
// Lump records
//==========================================================================

void FileSystem::LumpRecord::Blank()
{
	memset(ShortName, 0, sizeof(ShortName));
	// An empty string and not null, because the look-ups read FullName[0] without a null test. It
	// also keeps a blanked lump out of the full-name, no-extension and resource id chains at the
	// next BuildHashTables.
	FullName = "";
	Namespace = -1;
	ResourceId = -1;
}

// The raw bytes of the stored name. It equals a MakeShortKey value only if the record's name is
// upper case and zero-padded, since nothing is folded here.
uint64_t FileSystem::LumpRecord::ShortNameKey() const
{
	uint64_t value;
	memcpy(&value, ShortName, 8);
	return value;
}

//==========================================================================
// Life cycle and editing
//==========================================================================

FileSystem::~FileSystem()
{
	Clear();
}

// Returns to the empty state and can be called repeatedly. The instance owns its resource files
// and the string pool, so names handed out from either must not be used afterwards.
void FileSystem::Clear()
{
	// Last to first: an embedded file never outlives its container.
	for (unsigned i = Files.Size(); i-- > 0;)
	{
		delete Files[i];
	}
	Files.Clear();
	Lumps.Clear();
	HashStorage.Clear();
	// The look-ups test NumEntries before they take a remainder by it or follow these pointers, so
	// the two are reset together.
	FirstByShortName = NextByShortName = nullptr;
	FirstByFullName = NextByFullName = nullptr;
	FirstByNameNoExt = NextByNameNoExt = nullptr;
	FirstByResourceId = NextByResourceId = nullptr;
	NumEntries = 0;
	// The pool goes after the records and files that may point into it; GetPool makes a new one
	// when next asked.
	delete Pool;
	Pool = nullptr;
}

// Created on first demand and owned by this object. Callers must not delete it.
StringPool *FileSystem::GetPool()
{
	if (Pool == nullptr) Pool = new StringPool(true);
	return Pool;
}

// Has to run after lumps are added or full names change: the chains hold lump indices sorted by
// hash, and NumEntries, the limit for look-ups and iteration, is updated only here and in Clear.
void FileSystem::BuildHashTables()
{
	NumEntries = Lumps.Size();
	const uint32_t n = NumEntries;
	// One block holds four pairs of arrays, each n long: the heads by hash slot, then the links by
	// lump index. With n = 100 that is 800 values, and FirstByFullName starts at 200.
	HashStorage.Resize(8 * n);
	HashStorage.ShrinkToFit();
	if (n > 0) memset(HashStorage.Data(), 0xFF, sizeof(uint32_t) * size_t(8) * n);
	uint32_t *base = HashStorage.Data();
	FirstByShortName = base;
	NextByShortName = base + size_t(n);
	FirstByFullName = base + size_t(n) * 2;
	NextByFullName = base + size_t(n) * 3;
	FirstByNameNoExt = base + size_t(n) * 4;
	NextByNameNoExt = base + size_t(n) * 5;
	FirstByResourceId = base + size_t(n) * 6;
	NextByResourceId = base + size_t(n) * 7;

	// Entered in ascending order at the chain heads, so every chain runs newest first.
	for (uint32_t i = 0; i < n; i++)
	{
		// The remainders below cannot divide by zero, since the loop body runs only with n of at
		// least 1.
		const LumpRecord &lump = Lumps[i];
		uint32_t slot = HashShortName(lump.ShortName) % n;
		NextByShortName[i] = FirstByShortName[slot];
		FirstByShortName[slot] = i;

		// A lump without a full name is entered by short name alone, so FindResourceById cannot
		// return it even if it has an id.
		if (lump.FullName[0] != 0)
		{
			slot = HashName(lump.FullName) % n;
			NextByFullName[i] = FirstByFullName[slot];
			FirstByFullName[slot] = i;

			slot = HashNameLength(lump.FullName, NoExtensionLength(lump.FullName)) % n;
			NextByNameNoExt[i] = FirstByNameNoExt[slot];
			FirstByNameNoExt[slot] = i;

			// The cast turns -1 into 4294967295, which still gives a valid slot. FindResourceById
			// refuses negative ids, so lumps without one are just passed over in the chain.
			slot = uint32_t(lump.ResourceId) % n;
			NextByResourceId[i] = FirstByResourceId[slot];
			FirstByResourceId[slot] = i;
		}
	}
	// Shrinking may move the records. The chains stay valid because they store indices, but a
	// LumpRecord reference held across a rebuild may not.
	Lumps.ShrinkToFit();
	Files.ShrinkToFit();
}

// Makes a lump reachable by its bare file name: "textures/wall.png" gets a second record
// "wall.png" with the given id. Being appended last, the record heads its chains and wins over
// older lumps of that name. Returns false if the path is not found.
bool FileSystem::CreatePathlessCopy(const char *name, int id)
{
	if (name == nullptr) return false;
	FString path = name;
	ToForwardSlashes(path);
	const int lump = CheckNumForFullName(path.GetText(), false, 0, false);
	if (lump < 0) return false;

	const char *slash = strrchr(Lumps[lump].FullName, '/');
	if (slash != nullptr)
	{
		// A local copy, because Push may move the table while it grows and must not read from a
		// record inside it.
		LumpRecord copy = Lumps[lump];
		// Points into the original's string, so no text is allocated. The copy keeps the file and
		// entry of the original and reads the same data, but lies outside the range that
		// GetLastLumpOfFile computes.
		copy.FullName = slash + 1;
		copy.ResourceId = id;
		copy.Flags = EntryFlagFullPath;
		Lumps.Push(copy);
	}
	else
	{
		// The name has no folder part, so no second record is needed and `id` is not used.
		Lumps[lump].Flags = EntryFlagFullPath;
	}
	// The copy and a changed full-path bit are seen by every look-up at once.
	BuildHashTables();
	return true;
}

// Changes the full name only; the short name and its look-ups stay as they were. Each call
// rebuilds all tables, so its cost grows with the number of lumps.
void FileSystem::RenameFile(int lump, const char *newname)
{
	if (!ValidLump(lump)) throw FileSystemException("RenameFile: Invalid index");
	Lumps[lump].FullName = GetPool()->Strdup(newname);
	BuildHashTables();
}

// Needs no rebuild: no table is hashed by namespace, and the look-ups compare it while walking a
// chain. An invalid index is ignored.
void FileSystem::SetLumpNamespace(int lump, int ns)
{
	if (ValidLump(lump)) Lumps[lump].Namespace = int16_t(ns);
}

//==========================================================================
// Look-ups
//==========================================================================

int FileSystem::EffectiveFlags(const LumpRecord &lump) const
{
	int flags = 0;
	if (lump.ResFile != nullptr && lump.EntryIndex < lump.ResFile->EntryCount)
	{
		flags = lump.ResFile->Entries[lump.EntryIndex].Flags;
	}
	// The record's flags are toggles on top of the archive entry's: a bit set in just one of them
	// is on, a bit set in both is off. Without a valid entry the record's own flags stand alone.
	return flags ^ lump.Flags;
}

int FileSystem::CheckNumForName(const char *name, int ns) const
{
	if (name == nullptr || name[0] == 0) return -1;
	// More than 8 characters with a "/" or "." is a path, which must not match by its first 8
	// characters. A long name without them is cut instead: "LONGTEXTURE" finds "LONGTEXT".
	if (strnlen(name, 9) > 8 && strpbrk(name, "/.") != nullptr) return -1;
	if (NumEntries == 0) return -1;

	const uint64_t key = MakeShortKey(name);
	char keytext[9] = {};
	memcpy(keytext, &key, 8);
	for (uint32_t i = FirstByShortName[HashShortName(keytext) % NumEntries]; i != EndOfChain;
	     i = NextByShortName[i])
	{
		const LumpRecord &lump = Lumps[i];
		if (lump.ShortNameKey() != key) continue;
		// This test and the fallback below share one pass over the chain, so a newer Global lump
		// wins over an older one in the requested namespace.
		if (lump.Namespace == ns) return int(i);
		// Requests for sounds, music, graphics and the like also take lumps outside any marker.
		if (ns > 12 && lump.Namespace == Global && !(EffectiveFlags(lump) & EntryFlagFullPath)) return int(i);
	}
	return -1;
}

// With `exact` only the file `wadfile` counts, otherwise that file and those with a lower index.
// For lumps in files 0, 2 and 5 and a `wadfile` of 3, the inexact search gives the one in file 2
// and the exact one -1. There is no fallback to Global here, unlike in CheckNumForName.
int FileSystem::CheckNumForNameInFile(const char *name, int ns, int wadfile, bool exact) const
{
	if (wadfile < 0) return CheckNumForName(name, ns);
	if (name == nullptr || name[0] == 0 || NumEntries == 0) return -1;

	const uint64_t key = MakeShortKey(name);
	char keytext[9] = {};
	memcpy(keytext, &key, 8);
	for (uint32_t i = FirstByShortName[HashShortName(keytext) % NumEntries]; i != EndOfChain;
	     i = NextByShortName[i])
	{
		const LumpRecord &lump = Lumps[i];
		if (lump.ShortNameKey() != key || lump.Namespace != ns) continue;
		if (exact ? lump.FileIndex == wadfile : lump.FileIndex <= wadfile) return int(i);
	}
	return -1;
}

// For lumps that must exist: it throws where CheckNumForName returns -1.
int FileSystem::GetNumForName(const char *name, int ns) const
{
	const int lump = CheckNumForName(name, ns);
	if (lump < 0) throw FileSystemException("GetNumForName: %s not found!", name ? name : "(null)");
	return lump;
}

// `ns` matters only for the short-name fallback at the end; full names are matched in any
// namespace. One leading "/" is dropped.
int FileSystem::CheckNumForFullName(const char *name, bool trynormal, int ns, bool ignoreext) const
{
	if (name == nullptr) return -1;
	if (*name == '/') name++;
	const size_t n = strlen(name);

	if (NumEntries > 0)
	{
		// The no-extension table was hashed on names cut before their extension, so with
		// `ignoreext` the name has to be passed without one: "maps/map01" to find
		// "maps/map01.wad".
		const uint32_t slot = HashNameLength(name, n) % NumEntries;
		const uint32_t *first = ignoreext ? FirstByNameNoExt : FirstByFullName;
		const uint32_t *next = ignoreext ? NextByNameNoExt : NextByFullName;
		for (uint32_t i = first[slot]; i != EndOfChain; i = next[i])
		{
			const char *fullname = Lumps[i].FullName;
			// Once the first n characters match, the full name is at least n long, so reading
			// fullname[n] below stays inside the string.
			if (strncasecmp(fullname, name, n) != 0) continue;
			if (fullname[n] == 0) return int(i);
			if (ignoreext && IsPlainExtension(fullname + n)) return int(i);
		}
	}
	// Only a name that could be a plain lump name falls through to the short-name table.
	if (n <= 8 && trynormal && strpbrk(name, "./") == nullptr) return CheckNumForName(name, ns);
	return -1;
}

// Stricter than CheckNumForFullName: the whole name must match and a leading "/" is not dropped. A
// negative `wadfile` searches all files through that method.
int FileSystem::CheckNumForFullNameInFile(const char *name, int wadfile) const
{
	if (wadfile < 0) return CheckNumForFullName(name, false, 0, false);
	if (name == nullptr || NumEntries == 0) return -1;
	for (uint32_t i = FirstByFullName[HashName(name) % NumEntries]; i != EndOfChain; i = NextByFullName[i])
	{
		const LumpRecord &lump = Lumps[i];
		if (lump.FileIndex == wadfile && strcasecmp(lump.FullName, name) == 0) return int(i);
	}
	return -1;
}

int FileSystem::GetNumForFullName(const char *name) const
{
	const int lump = CheckNumForFullName(name, false, 0, false);
	if (lump < 0) throw FileSystemException("GetNumForFullName: %s not found!", name ? name : "(null)");
	return lump;
}

// The newest lump with any listed extension wins; the order of the list gives no priority. With
// "png" before "jpg", a newer "a.jpg" is returned over an older "a.png". Extensions are given
// without the dot.
int FileSystem::FindLumpWithExtensions(const char *name, const char *const *extensions, int count) const
{
	if (name == nullptr || NumEntries == 0 || extensions == nullptr) return -1;
	if (*name == '/') name++;
	const size_t n = strlen(name);
	for (uint32_t i = FirstByNameNoExt[HashNameLength(name, n) % NumEntries]; i != EndOfChain;
	     i = NextByNameNoExt[i])
	{
		const char *fullname = Lumps[i].FullName;
		if (strncasecmp(fullname, name, n) != 0 || !IsPlainExtension(fullname + n)) continue;
		const char *extension = fullname + n + 1;
		for (int e = 0; e < count; e++)
		{
			if (extensions[e] != nullptr && strcasecmp(extension, extensions[e]) == 0) return int(i);
		}
	}
	return -1;
}

int FileSystem::FindResourceById(int id, const char *type, int filenum) const
{
	if (type == nullptr || id < 0 || NumEntries == 0) return -1;
	for (uint32_t i = FirstByResourceId[uint32_t(id) % NumEntries]; i != EndOfChain; i = NextByResourceId[i])
	{
		const LumpRecord &lump = Lumps[i];
		if (lump.ResourceId != id) continue;
		// Zero or a negative number means any file, so the search cannot be limited to file 0.
		if (filenum > 0 && lump.FileIndex != filenum) continue;
		const char *dot = strrchr(lump.FullName, '.');
		if (dot != nullptr && strcasecmp(dot + 1, type) == 0) return int(i);
	}
	return -1;
}

int FileSystem::GetResource(int id, const char *type, int filenum) const
{
	const int lump = FindResourceById(id, type, filenum);
	if (lump < 0)
		throw FileSystemException("GetResource: %d of type %s not found!", id, type ? type : "(null)");
	return lump;
}

//==========================================================================
// Iteration
//==========================================================================

int FileSystem::FindLump(const char *name, int *lastlump, bool anyns) const
{
	// `lastlump` is the caller's cursor: start it at 0 and call until -1 comes back. With matches
	// at 4 and 9 among 20 lumps, the calls return 4, 9 and -1 and leave it at 5, 10 and 20. The
	// scan goes upwards, so older lumps come first, the reverse of the hash look-ups.
	if (lastlump == nullptr) return -1;
	if (*lastlump >= int(NumEntries)) return -1;
	if (name != nullptr && name[0] != 0)
	{
		const uint64_t key = MakeShortKey(name);
		for (uint32_t i = uint32_t(std::max(*lastlump, 0)); i < NumEntries; i++)
		{
			const LumpRecord &lump = Lumps[i];
			if (lump.ShortNameKey() == key && (anyns || lump.Namespace == Global))
			{
				*lastlump = int(i + 1);
				return int(i);
			}
		}
	}
	*lastlump = int(NumEntries);
	return -1;
}

int FileSystem::FindLumpAnyOf(const char *const *names, int *lastlump, bool anyns, int *nameindex) const
{
	if (lastlump == nullptr) return -1;
	if (*lastlump >= int(NumEntries)) return -1;
	if (names != nullptr)
	{
		// `names` ends with a null pointer. Every name takes one key, even an empty one, so that
		// `nameindex` counts the same way as the caller's array. If a name is listed twice, the
		// lower index is reported.
		TDynArray<uint64_t> keys;
		for (const char *const *name = names; *name != nullptr; name++)
		{
			// An empty name must not match the all-zero name of blanked lumps.
			keys.Push(**name ? MakeShortKey(*name) : ~uint64_t(0));
		}
		for (uint32_t i = uint32_t(std::max(*lastlump, 0)); i < NumEntries; i++)
		{
			const LumpRecord &lump = Lumps[i];
			if (!anyns && lump.Namespace != Global) continue;
			const uint64_t key = lump.ShortNameKey();
			for (unsigned k = 0; k < keys.Size(); k++)
			{
				if (keys[k] == key)
				{
					if (nameindex != nullptr) *nameindex = int(k);
					*lastlump = int(i + 1);
					return int(i);
				}
			}
		}
	}
	*lastlump = int(NumEntries);
	return -1;
}

int FileSystem::FindLumpFullName(const char *name, int *lastlump, bool noext) const
{
	if (lastlump == nullptr) return -1;
	if (*lastlump >= int(NumEntries)) return -1;
	if (name != nullptr)
	{
		const size_t n = strlen(name);
		for (uint32_t i = uint32_t(std::max(*lastlump, 0)); i < NumEntries; i++)
		{
			const char *fullname = Lumps[i].FullName;
			// Lumps without a full name would otherwise match an empty `name`.
			if (fullname[0] == 0) continue;
			const bool match = noext ? strncasecmp(fullname, name, n) == 0 &&
			                               (fullname[n] == 0 || IsPlainExtension(fullname + n))
			                         : strcasecmp(fullname, name) == 0;
			if (match)
			{
				*lastlump = int(i + 1);
				return int(i);
			}
		}
	}
	*lastlump = int(NumEntries);
	return -1;
}

//==========================================================================
// Per-lump queries
//==========================================================================

int FileSystem::GetLumpLength(int lump) const
{
	// An invalid lump gives -1, while a record whose entry is out of the file's range counts as
	// empty with 0.
	if (!ValidLump(lump)) return -1;
	const LumpRecord &record = Lumps[lump];
	if (record.EntryIndex >= record.ResFile->EntryCount) return 0;
	// A member of 2 GB or more cannot be described by the 32-bit answer; it is at least not
	// handed out as a small or negative size.
	return int(std::min<int64_t>(record.ResFile->Entries[record.EntryIndex].Length, INT_MAX));
}

int FileSystem::GetLumpFlags(int lump) const
{
	if (!ValidLump(lump)) return 0;
	return EffectiveFlags(Lumps[lump]);
}

// Throws on a bad index, where GetLumpName returns null.
const char *FileSystem::GetShortName(int lump) const
{
	if (!ValidLump(lump)) throw FileSystemException("GetShortName: Invalid index");
	return Lumps[lump].ShortName;
}

const char *FileSystem::GetLumpName(int lump) const
{
	return ValidLump(lump) ? Lumps[lump].ShortName : nullptr;
}

// Compares at most 8 characters without regard to case, so anything beyond the eighth in `name` is
// ignored.
bool FileSystem::CheckLumpName(int lump, const char *name) const
{
	if (!ValidLump(lump) || name == nullptr) return false;
	return strncasecmp(Lumps[lump].ShortName, name, 8) == 0;
}

// Null means an invalid index, or a lump without a full name when `returnshort` is false.
const char *FileSystem::GetLumpFullName(int lump, bool returnshort) const
{
	if (!ValidLump(lump)) return nullptr;
	const LumpRecord &record = Lumps[lump];
	if (record.FullName[0] != 0) return record.FullName;
	return returnshort ? record.ShortName : nullptr;
}

int FileSystem::GetLumpNamespace(int lump) const
{
	// An invalid index gives 0, whereas a blanked lump reports -1.
	return ValidLump(lump) ? Lumps[lump].Namespace : 0;
}

int FileSystem::GetLumpResourceId(int lump) const
{
	return ValidLump(lump) ? Lumps[lump].ResourceId : -1;
}

const char *FileSystem::GetLumpExtension(int lump) const
{
	if (!ValidLump(lump)) return nullptr;
	const char *fullname = Lumps[lump].FullName;
	const char *dot = strrchr(fullname, '.');
	// Null stands for an invalid lump, "" for no extension. The "/" test rejects a dot in a folder
	// name, as in "v1.2/readme".
	if (dot == nullptr || strchr(dot, '/') != nullptr) return "";
	return dot + 1;
}

int FileSystem::GetLumpFileIndex(int lump) const
{
	// Tested against the table itself and not NumEntries, so it also answers for records added
	// since the last BuildHashTables.
	if (lump < 0 || uint32_t(lump) >= Lumps.Size()) return -1;
	return Lumps[lump].FileIndex;
}

FString FileSystem::GetLumpFullPath(int lump) const
{
	FString result;
	if (!ValidLump(lump)) return result;
	const LumpRecord &record = Lumps[lump];
	const std::string_view filename = MountedFileName(record.ResFile->FileName);
	// Built with an explicit length, because for a folder the view ends before the "/" of the
	// stored path. The result looks like "pack.wad:maps/map01.wad".
	result = FString(filename.data(), filename.size());
	result += ':';
	result += record.FullName[0] != 0 ? record.FullName : record.ShortName;
	return result;
}

//==========================================================================
// Per-file queries
//==========================================================================

const char *FileSystem::GetResourceFileName(int filenum) const
{
	if (!ValidFile(filenum)) return nullptr;
	const char *name = Files[filenum]->FileName;
	const char *slash = strrchr(name, '/');
	// A folder's path ends in "/", leaving nothing after the last one, so the whole path is
	// returned.
	return (slash != nullptr && slash[1] != 0) ? slash + 1 : name;
}

const char *FileSystem::GetResourceFileFullName(int filenum) const
{
	return ValidFile(filenum) ? Files[filenum]->FileName : nullptr;
}

// The reader still belongs to the resource file; the caller must not delete it. Null if the file
// has none open.
FileReader *FileSystem::GetResourceFileReader(int filenum) const
{
	if (!ValidFile(filenum) || !Files[filenum]->Reader.isOpen()) return nullptr;
	return &Files[filenum]->Reader;
}

int FileSystem::GetFirstLumpOfFile(int filenum) const
{
	return ValidFile(filenum) ? int(Files[filenum]->FirstLump) : 0;
}

int FileSystem::GetLastLumpOfFile(int filenum) const
{
	// The last index is inclusive: a first lump of 10 and 5 entries give 14. A file without
	// entries gives one less than its first lump, so an ascending loop over the range does not
	// run.
	return ValidFile(filenum) ? int(Files[filenum]->FirstLump + Files[filenum]->EntryCount) - 1 : 0;
}

int FileSystem::GetLumpCountOfFile(int filenum) const
{
	return ValidFile(filenum) ? int(Files[filenum]->EntryCount) : 0;
}

int FileSystem::FindResourceFile(const char *name) const
{
	if (name == nullptr) return -1;
	// A name with a "/" is compared with whole paths, any other with the last component. Thus
	// "/mods/pack" and "pack" both find the folder mounted as "/mods/pack/"; among equal names the
	// lowest file index wins.
	const bool haspath = strchr(name, '/') != nullptr;
	// A folder is mounted under its path with a '/' appended, so it is also found by the path or
	// the name it was given on the command line.
	const std::string_view wanted = WithoutEndSlash(name);
	for (unsigned i = 0; i < Files.Size(); i++)
	{
		const std::string_view filename =
		    haspath ? WithoutEndSlash(Files[i]->FileName) : MountedFileName(Files[i]->FileName);
		// The sizes must agree first, or "pack" would match "pack2" by its prefix.
		if (filename.size() == wanted.size() &&
		    strncasecmp(filename.data(), wanted.data(), wanted.size()) == 0)
			return int(i);
	}
	return -1;
}

//==========================================================================
// Reading
//==========================================================================

namespace
{
	const char *EntryNameOf(const FResourceFile *file, uint32_t entry)
	{
		// Guards the index because this runs while an error is being reported, possibly one about
		// that very entry.
		return entry < file->EntryCount ? file->Entries[entry].FileName : "";
	}
} // namespace

// Never returns. The catch blocks that call it depend on this, as their functions have no return
// statement after it. A negative `lump` leaves the number out of the message.
void FileSys::ThrowWithSource(const FileSystemException &error, const char *archive, const char *member,
                              int lump)
{
	// A copy of the text: the new exception's buffer is formatted from it.
	char text[1024];
	snprintf(text, sizeof(text), "%s", error.what());
	if (lump >= 0)
		throw FileSystemException("%s: %s (lump %d): %s", archive ? archive : "", member ? member : "", lump,
		                          text);
	throw FileSystemException("%s: %s: %s", archive ? archive : "", member ? member : "", text);
}

FileData FileSystem::ReadFile(int lump)
{
	// The cast lets one comparison reject both ends: -1 becomes 4294967295.
	if (uint32_t(lump) >= Lumps.Size())
		throw FileSystemException("ReadFile: %u >= NumEntries", uint32_t(lump));
	const LumpRecord &record = Lumps[lump];
	try
	{
		return record.ResFile->Read(record.EntryIndex);
	}
	catch (const FileSystemException &error)
	{
		ThrowWithSource(error, record.ResFile->FileName, EntryNameOf(record.ResFile, record.EntryIndex),
		                lump);
	}
}

FileReader FileSystem::OpenFileReader(int lump, int readertype, int readerflags)
{
	if (uint32_t(lump) >= Lumps.Size())
	{
		throw FileSystemException("OpenFileReader: %u >= NumEntries", uint32_t(lump));
	}
	const LumpRecord &record = Lumps[lump];
	try
	{
		// Only errors from opening get the archive and lump names added here. A later read through
		// the returned reader throws outside this try, which is why W_ReadFile has its own.
		return record.ResFile->GetEntryReader(record.EntryIndex, readertype, readerflags);
	}
	catch (const FileSystemException &error)
	{
		ThrowWithSource(error, record.ResFile->FileName, EntryNameOf(record.ResFile, record.EntryIndex),
		                lump);
	}
}

// `dest` must have room for the whole lump; no size is passed to check against. After an exception
// it may be partly filled.
void FileSystem::W_ReadFile(int lump, void *dest)
{
	FileReader reader = OpenFileReader(lump, ReaderShared, ReaderFlagBuffered);
	// If no reader opened, the recorded length is used, so `got` stays 0 and a non-empty lump ends
	// in the exception below, while an empty one passes.
	const int64_t length = reader.isOpen() ? reader.GetLength() : GetLumpLength(lump);
	int64_t got = 0;
	try
	{
		// A streamed read checks the data once it reaches the end, as a whole read does.
		if (reader.isOpen() && length > 0) got = reader.Read(dest, length);
	}
	catch (const FileSystemException &error)
	{
		const LumpRecord &record = Lumps[lump];
		ThrowWithSource(error, record.ResFile->FileName, EntryNameOf(record.ResFile, record.EntryIndex),
		                lump);
	}
	if (got < length)
	{
		const char *name = GetLumpFullName(lump);
		throw FileSystemException("W_ReadFile: only read %td of %td on '%s'\n", ptrdiff_t(got),
		                          ptrdiff_t(length), name ? name : Lumps[lump].ShortName);
	}
}

FileReader FileSystem::OpenFileReaderByName(const char *name)
{
	const int lump = CheckNumForFullName(name, false, 0, false);
	// A missing name gives a default-constructed reader and no exception; a lump that is found but
	// fails to open can still throw.
	if (lump < 0) return FileReader();
	return OpenFileReader(lump, ReaderShared, ReaderFlagBuffered);
}

FileReader FileSystem::OpenIndependentReaderByName(const char *name, bool cached)
{
	const int lump = CheckNumForFullName(name, false, 0, false);
	if (lump < 0) return FileReader();
	return OpenFileReader(lump, cached ? ReaderCached : ReaderIndependent, ReaderFlagBuffered);
}

//==========================================================================
// Listing
//==========================================================================

unsigned FileSystem::GetFilesInFolder(const char *folder, TDynArray<FolderEntry> &result, bool atomic) const
{
	result.Clear();
	FString prefix = folder ? folder : "";
	ToForwardSlashes(prefix);
	prefix.ToLower();
	// The closing "/" keeps the folder "maps" from also listing "mapsold/x". Files in subfolders
	// such as "maps/sub/x" are included.
	if (prefix.IsEmpty() || prefix[prefix.Length() - 1] != '/') prefix += '/';
	const size_t n = prefix.Length();

	for (uint32_t i = 0; i < NumEntries; i++)
	{
		const char *fullname = Lumps[i].FullName;
		// The comparison is case-sensitive against a lower-cased prefix, so it relies on full
		// names being stored in lower case.
		if (strncmp(fullname, prefix.GetText(), n) != 0) continue;
		// Only the newest lump of each name.
		if (CheckNumForFullName(fullname, false, 0, false) == int(i))
			result.Push(FolderEntry{fullname, int32_t(i)});
	}
	// An atomic folder is taken whole from one file: with results from files 1, 3 and 3, only the
	// two from file 3 remain.
	if (atomic && result.Size() > 0)
	{
		int newest = -1;
		for (const FolderEntry &entry : result)
		{
			newest = std::max<int>(newest, Lumps[entry.Lump].FileIndex);
		}
		unsigned kept = 0;
		for (unsigned i = 0; i < result.Size(); i++)
		{
			// Compacts in place; `kept` never passes i, so no entry is overwritten before it has
			// been examined.
			if (Lumps[result[i].Lump].FileIndex == newest) result[kept++] = result[i];
		}
		result.Resize(kept);
	}
	std::sort(result.begin(), result.end(),
	          [](const FolderEntry &a, const FolderEntry &b) { return strcmp(a.Name, b.Name) < 0; });
	return result.Size();
}

FString ReadLumpAsString(int lump, bool cutAtNul)
{
	if (!fileSystem.ValidLump(lump))
	{
		// An invalid lump and an empty one both give an empty string, so the caller cannot tell
		// them apart by the result.
		return FString();
	}
	FileData data = fileSystem.ReadFile(lump);
	const char *text = (const char *)data.data();
	size_t length = data.size();
	if (cutAtNul && length > 0)
	{
		// For the 7 bytes "abc", zero, "def" this leaves 3; without `cutAtNul` all 7 are passed
		// on. The bounded strnlen is needed because lump data need not contain a zero.
		length = strnlen(text, length);
	}
	return length > 0 ? FString(text, length) : FString();
}

// Mounting: fills the lump directory of filesystem.h from an ordered list of paths, one lump
// record per entry, archives inside archives right after their container, the "after_iwad/"
// folder moved behind the main game data, and the optional MD5 lines of everything mounted.
#include "framework/filesystem/filesystem.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <strings.h>
#include <unordered_set>
#include <vector>

#include "framework/filesystem/dirscan.h"
#include "framework/utility/md5.h"

using namespace FileSys;

namespace
{
	// Archives inside archives are mounted this many levels deep and no deeper: enough for a
	// WAD inside a pk3 inside a pk3, and a stop for archives built to contain themselves.
	constexpr int MaxEmbeddingDepth = 8;
	// Embedded archives are read whole at mount. What the compressed ones may expand to, per
	// container, is held to what real data give: deflate's own limit of 1032 to 1 times the
	// container's size, and never less than 1 GiB. Beyond that, a few kilobytes of zeros
	// compressed many times over would fill the memory and the hours.
	constexpr uint64_t MinExpansionBudget = uint64_t(1) << 30;
	constexpr uint64_t MaxExpansionRatio = 1032;
	// File numbers are stored in 16 bits.
	constexpr unsigned MaxResourceFiles = 32768;
	// Lump numbers are signed, and the four tables need 8 values per lump in one array.
	constexpr uint64_t MaxLumps = 0x1FFFFFFF;

	// Compressed embedded archives up to this size are decoded whole into memory at mount;
	// larger ones are read through their decompressor, so that a member claiming hundreds of
	// megabytes costs only the window below, and a probe that finds no archive in its first
	// bytes costs only those bytes.
	constexpr int64_t WholeEmbeddedLimit = int64_t(64) << 20;

	// A compressed member read as a stream: forward seeks decode and drop, a seek back behind
	// the window starts the member's decompressor again. The last decoded bytes (up to
	// WindowLimit) stay in memory, so the back-and-forth of a directory search near the end of
	// the member does not decode it again each time.
	class EmbeddedStreamReader : public FileReaderInterface
	{
	public:
		static constexpr size_t WindowLimit = size_t(1) << 20;
		static constexpr size_t Step = size_t(64) << 10;

		EmbeddedStreamReader(FResourceFile *container, uint32_t entry, int64_t length)
		    : Container(container), Entry(entry)
		{
			Length = length;
		}

		bool Start()
		{
			Stream = Container->GetEntryReader(Entry, ReaderShared, 0);
			WindowStart = 0;
			Window.clear();
			return Stream.isOpen();
		}

		int64_t Tell() const override { return Position; }

		int Seek(int64_t offset, int origin) override
		{
			const int64_t target = origin == 1 ? Position + offset : origin == 2 ? Length + offset : offset;
			if (target < 0 || target > Length) return -1;
			Position = target;
			return 0;
		}

		int64_t Read(void *buffer, int64_t n) override
		{
			auto *out = static_cast<uint8_t *>(buffer);
			int64_t done = 0;
			while (done < n && Position < Length)
			{
				if (Position < WindowStart && !Start()) break;
				const int64_t windowEnd = WindowStart + int64_t(Window.size());
				if (Position >= windowEnd)
				{
					if (!Advance()) break;
					continue;
				}
				const int64_t count = std::min(n - done, windowEnd - Position);
				memcpy(out + done, Window.data() + (Position - WindowStart), size_t(count));
				done += count;
				Position += count;
			}
			return done;
		}

		char *Gets(char *buffer, int64_t n) override
		{
			if (n < 1) return nullptr;
			int64_t length = 0;
			while (length < n - 1)
			{
				char c;
				if (Read(&c, 1) != 1) break;
				buffer[length++] = c;
				if (c == '\n') break;
			}
			buffer[length] = 0;
			return length > 0 ? buffer : nullptr;
		}

	private:
		// Decodes the next piece into the window, dropping its oldest half when it is full.
		bool Advance()
		{
			if (!Stream.isOpen()) return false;
			const int64_t decoded = WindowStart + int64_t(Window.size());
			const size_t piece = size_t(std::min<int64_t>(int64_t(Step), Length - decoded));
			if (piece == 0) return false;
			if (Window.size() + piece > WindowLimit)
			{
				const size_t drop = Window.size() / 2;
				Window.erase(Window.begin(), Window.begin() + ptrdiff_t(drop));
				WindowStart += int64_t(drop);
			}
			const size_t old = Window.size();
			Window.resize(old + piece);
			const int64_t got = Stream.Read(Window.data() + old, int64_t(piece));
			Window.resize(old + size_t(std::max<int64_t>(got, 0)));
			return got > 0;
		}

		FResourceFile *Container;
		uint32_t Entry;
		FileReader Stream;
		int64_t Position = 0;
		int64_t WindowStart = 0; // member offset of Window's first byte
		std::vector<uint8_t> Window;
	};

	struct NamespaceFolder
	{
		const char *Prefix;
		size_t Length;
		int Namespace;
	};
#define FOLDER(text, ns)                                                                                     \
	{                                                                                                        \
		text, sizeof(text) - 1, ns                                                                           \
	}
	const NamespaceFolder NamespaceFolders[] = {
	    FOLDER("flats/", Flats),       FOLDER("textures/", Textures), FOLDER("hires/", Hires),
	    FOLDER("sprites/", Sprites),   FOLDER("voxels/", Voxels),     FOLDER("colormaps/", Colormaps),
	    FOLDER("acs/", Acs),           FOLDER("voices/", Voices),     FOLDER("patches/", Patches),
	    FOLDER("graphics/", Graphics), FOLDER("sounds/", Sounds),     FOLDER("music/", Music),
	};
#undef FOLDER

	inline char UpperAscii(char c)
	{
		return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
	}

	void CopyShortName(char *dest, const char *name, size_t length)
	{
		memset(dest, 0, 9);
		for (size_t i = 0; i < 8 && i < length && name[i]; i++)
		{
			dest[i] = UpperAscii(name[i]);
		}
	}

	// The digest of everything the reader delivers from its position on, read in blocks so that
	// memory stays bounded whatever the member's size. Reads never ask for more than the
	// reader's length leaves: a decompressing reader treats a request beyond its end as a
	// damaged stream and throws. False, with the reason, when fewer bytes arrive than the
	// length promises or the data cannot be decoded: a shorter hash would be a false one.
	bool MD5_FileReader(FileReader &reader, uint8_t digest[16], std::string &reason)
	{
		MD5Context md5;
		uint8_t buffer[4096];
		const bool known = reader.GetLength() >= 0;
		int64_t left = known ? reader.GetLength() : INT64_MAX;
		try
		{
			while (left > 0)
			{
				const int64_t got = reader.Read(buffer, std::min<int64_t>(left, int64_t(sizeof(buffer))));
				if (got <= 0) break;
				md5.Update(buffer, size_t(got));
				left -= got;
			}
		}
		catch (const FileSystemException &error)
		{
			reason = error.what();
			return false;
		}
		md5.Final(digest);
		if (known && left > 0)
		{
			reason = "short read";
			return false;
		}
		return true;
	}

	void DigestText(const uint8_t digest[16], char text[33])
	{
		for (int i = 0; i < 16; i++)
		{
			snprintf(text + 2 * i, 3, "%02X", digest[i]);
		}
	}
} // namespace

//==========================================================================
// Lump records from entries
//==========================================================================

void FileSystem::LumpRecord::SetFromEntry(FResourceFile *file, uint32_t entry, int filenum, StringPool *pool,
                                          const char *name)
{
	ResFile = file;
	EntryIndex = entry;
	FileIndex = int16_t(filenum);
	Flags = 0;

	if (entry >= file->EntryCount)
	{
		if (name == nullptr || *name == 0)
		{
			Blank();
			return;
		}
		FullName = name;
		ResourceId = -1;
	}
	else
	{
		const FResourceEntry &e = file->Entries[entry];
		if (name == nullptr) name = e.FileName;
		if (e.Flags & EntryFlagShortName)
		{
			CopyShortName(ShortName, name ? name : "", 8);
			FullName = "";
			Namespace = e.Namespace;
			ResourceId = -1;
			return;
		}
		if ((e.Flags & EntryFlagEmbedded) || name == nullptr || *name == 0)
		{
			Blank();
			return;
		}
		FullName = name;
		ResourceId = e.ResourceID;
	}

	// The namespace comes from the top folder; other folders are reachable by full name only.
	Namespace = Global;
	bool infolder = false;
	for (const NamespaceFolder &folder : NamespaceFolders)
	{
		if (strncmp(FullName, folder.Prefix, folder.Length) == 0)
		{
			Namespace = int16_t(folder.Namespace);
			infolder = true;
			break;
		}
	}
	if (!infolder && strchr(FullName, '/') != nullptr) Namespace = NoNamespace;

	// A resource id written into the name as ".{digits}", for formats that store none.
	if (Namespace != NoNamespace && ResourceId == -1 && strstr(FullName, ".{") != nullptr)
	{
		const size_t length = strlen(FullName);
		char *copy = static_cast<char *>(pool->Alloc(length + 1));
		memcpy(copy, FullName, length + 1);
		char *group = nullptr;
		for (char *p = strstr(copy, ".{"); p != nullptr; p = strstr(p + 1, ".{"))
		{
			group = p;
		}
		char *digit = group + 2;
		uint32_t id = 0;
		while (*digit >= '0' && *digit <= '9')
		{
			id = id * 10 + uint32_t(*digit - '0');
			digit++;
		}
		if (digit > group + 2 && *digit == '}' && (digit[1] == '.' || digit[1] == 0))
		{
			ResourceId = int32_t(id);
			memmove(group, digit + 1, strlen(digit + 1) + 1);
		}
		FullName = copy;
	}

	const char *base = strrchr(FullName, '/');
	base = base ? base + 1 : FullName;
	const char *dot = strrchr(base, '.');
	CopyShortName(ShortName, base, dot ? size_t(dot - base) : strlen(base));

	if (Namespace == Sprites || Namespace == Hires || Namespace == Voxels)
	{
		// '\' cannot appear in file names on every system, so archives write it as '^'.
		for (int i = 0; i < 8; i++)
		{
			if (ShortName[i] == '^') ShortName[i] = '\\';
		}
	}
}

//==========================================================================
// Mounting
//==========================================================================

bool FileSystem::InitializeSingleFile(const char *filename, FileSystemMessageFunc Printf)
{
	TDynArray<FString> list;
	list.Push(FString(filename ? filename : ""));
	return Initialize(list, nullptr, Printf, false, nullptr);
}

bool FileSystem::Initialize(const TDynArray<FString> &filenames, const ResourceFilter *filter,
                            FileSystemMessageFunc Printf, bool allowduplicates, FILE *hashfile)
{
	MarkFileSystemThread();
	Clear();
	Pool = new StringPool(true);
	if (Printf == nullptr) Printf = NullMessageFunc;

	// A hashed test: a folder of many thousand files given as "dir/*" must not make this
	// quadratic.
	TDynArray<FString> paths;
	std::unordered_set<std::string> seen;
	for (const FString &path : filenames)
	{
		if (allowduplicates || seen.insert(std::string(path.GetText(), path.Length())).second)
			paths.Push(path);
	}

	DescriptorsExhausted = false;
	for (unsigned i = 0; i < paths.Size(); i++)
	{
		if (DescriptorsExhausted)
		{
			const unsigned left = paths.Size() - i;
			Printf(FSMessageLevel::Fatal, "%u more file%s not mounted: no file descriptors are left\n", left,
			       left == 1 ? "" : "s");
			break;
		}
		AddFile(paths[i].GetText(), nullptr, filter, Printf, hashfile);
		if (int(i) == IwadLastFile) MoveLumpsInFolder("after_iwad/");
		// Archives opened without a filter keep their filter folders; the one named after the
		// file's directory hash applies to it.
		if (Files.Size() > 0 && Files.Last()->Hash[0] != 0)
		{
			FString folder;
			folder.Format("filter/%s/", Files.Last()->Hash);
			MoveLumpsInFolder(folder.GetText());
		}
	}

	if (Lumps.Size() == 0)
	{
		NumEntries = 0;
		return false;
	}
	// Built before the post-processing too, so that it can look lumps up; built again after it,
	// since it may change the lump table.
	BuildHashTables();
	if (filter != nullptr && filter->PostProcess)
	{
		filter->PostProcess();
		BuildHashTables();
	}
	return true;
}

void FileSystem::AddFile(const char *filename, FileReader *filer, const ResourceFilter *filter,
                         FileSystemMessageFunc Printf, FILE *hashfile)
{
	AddFileAt(filename, filer, filter, Printf ? Printf : NullMessageFunc, hashfile, 0);
}

void FileSystem::AddFileAt(const char *filename, FileReader *filer, const ResourceFilter *filter,
                           FileSystemMessageFunc Printf, FILE *hashfile, int depth)
{
	if (filename == nullptr) filename = "";
	if (Files.Size() >= MaxResourceFiles)
	{
		Printf(FSMessageLevel::Fatal, "%s: not mounted, more than %u resource files\n", filename,
		       MaxResourceFiles);
		return;
	}

	FResourceFile *file = nullptr;
	if (filer != nullptr)
	{
		file = FResourceFile::OpenResourceFileFromReader(filename, *filer, false, filter, Printf, GetPool());
		// What no format took is dropped.
		filer->Close();
	}
	else
	{
		bool isdirectory = false;
		errno = 0;
		if (!DirEntryExists(filename, &isdirectory))
		{
			const int error = errno ? errno : ENOENT;
			Printf(FSMessageLevel::Fatal, "%s: File or Directory not found\n", filename);
			Printf(FSMessageLevel::Fatal, "  %s\n", strerror(error));
			return;
		}
		if (isdirectory)
		{
			file = FResourceFile::OpenDirectory(filename, filter, Printf, GetPool());
		}
		else
		{
			FileReader reader;
			errno = 0;
			if (!reader.OpenFile(filename))
			{
				const int error = errno ? errno : ENOENT;
				if (error == EMFILE || error == ENFILE) DescriptorsExhausted = true;
				if (error == ENOENT)
					Printf(FSMessageLevel::Fatal, "%s: File not found\n", filename);
				else
					Printf(FSMessageLevel::Fatal, "%s: Could not open file\n", filename);
				Printf(FSMessageLevel::Fatal, "  %s\n", OpenErrorText(error));
				return;
			}
			file =
			    FResourceFile::OpenResourceFileFromReader(filename, reader, false, filter, Printf, GetPool());
		}
	}
	if (file == nullptr) return;

	if (uint64_t(Lumps.Size()) + file->EntryCount > MaxLumps)
	{
		Printf(FSMessageLevel::Fatal, "%s: not mounted, too many lumps\n", filename);
		delete file;
		return;
	}

	Printf(FSMessageLevel::Message, "adding %s, %d lumps\n", filename, int(file->EntryCount));
	file->FirstLump = Lumps.Size();
	const int filenum = int(Files.Push(file));
	const unsigned first = Lumps.Reserve(file->EntryCount);
	for (uint32_t i = 0; i < file->EntryCount; i++)
	{
		Lumps[first + i].SetFromEntry(file, i, filenum, Pool);
	}

	const int64_t containersize = file->Reader.isOpen() ? std::max<int64_t>(file->Reader.GetLength(), 0) : 0;
	const uint64_t budget = std::max(MinExpansionBudget, uint64_t(containersize) * MaxExpansionRatio);
	uint64_t expanded = 0;
	for (uint32_t i = 0; i < file->EntryCount; i++)
	{
		const FResourceEntry &entry = file->Entries[i];
		if (!(entry.Flags & EntryFlagEmbedded)) continue;
		FString path;
		path.Format("%s:%s", filename, entry.FileName);
		if (depth + 1 > MaxEmbeddingDepth)
		{
			Printf(FSMessageLevel::Error, "%s: not mounted, archives nested more than %d deep\n",
			       path.GetText(), MaxEmbeddingDepth);
			continue;
		}
		if (entry.Flags & EntryFlagCompressed)
		{
			const uint64_t length = uint64_t(std::max<int64_t>(entry.Length, 0));
			if (length > budget - expanded)
			{
				Printf(FSMessageLevel::Error,
				       "%s: not mounted, %s would expand its embedded archives to more than %llu bytes\n",
				       path.GetText(), filename, (unsigned long long)budget);
				continue;
			}
			expanded += length;
		}
		FileReader reader;
		try
		{
			if ((entry.Flags & EntryFlagCompressed) && entry.Length > WholeEmbeddedLimit)
			{
				auto stream = new EmbeddedStreamReader(file, i, entry.Length);
				reader = FileReader(stream);
				if (!stream->Start()) reader.Close();
			}
			else
			{
				reader = file->GetEntryReader(i, ReaderCached, ReaderFlagBuffered);
			}
		}
		catch (const FileSystemException &error)
		{
			ThrowWithSource(error, filename, entry.FileName, -1);
		}
		AddFileAt(path.GetText(), &reader, filter, Printf, hashfile, depth + 1);
	}

	if (hashfile != nullptr) WriteHashLines(file, filename, hashfile, Printf);
}

void FileSystem::WriteHashLines(FResourceFile *file, const char *filename, FILE *hashfile,
                                FileSystemMessageFunc Printf)
{
	uint8_t digest[16];
	char text[33];
	std::string reason;
	if (file->Reader.isOpen())
	{
		file->Reader.Seek(0, 0);
		if (MD5_FileReader(file->Reader, digest, reason))
		{
			DigestText(digest, text);
			fprintf(hashfile, "file: %s, hash: %s, size: %td\n", filename, text,
			        ptrdiff_t(file->Reader.GetLength()));
		}
		else
		{
			fprintf(hashfile, "file: %s, unreadable: %s\n", filename, reason.c_str());
			Printf(FSMessageLevel::Error, "%s: could not be hashed: %s\n", filename, reason.c_str());
		}
	}
	else
	{
		fprintf(hashfile, "file: %s, Directory structure\n", filename);
	}

	for (uint32_t i = 0; i < file->EntryCount; i++)
	{
		const FResourceEntry &entry = file->Entries[i];
		if (entry.Flags & EntryFlagEmbedded) continue;
		reason.clear();
		bool hashed = false;
		try
		{
			FileReader reader = file->GetEntryReader(i, ReaderShared, 0);
			if (reader.isOpen())
				hashed = MD5_FileReader(reader, digest, reason);
			else
				reason = "the member's data cannot be read";
		}
		catch (const FileSystemException &error)
		{
			reason = error.what();
		}
		if (hashed)
		{
			DigestText(digest, text);
			fprintf(hashfile, "file: %s, lump: %s, hash: %s, size: %zu\n", filename, entry.FileName, text,
			        size_t(entry.Length));
		}
		else
		{
			fprintf(hashfile, "file: %s, lump: %s, unreadable: %s\n", filename, entry.FileName,
			        reason.c_str());
			Printf(FSMessageLevel::Error, "%s: %s: could not be hashed: %s\n", filename, entry.FileName,
			       reason.c_str());
		}
	}
}

int FileSystem::AddFromBuffer(const char *name, const char *data, int size)
{
	if (size < 0 || Files.Size() >= MaxResourceFiles) return -1;
	if (name == nullptr) name = "";

	FileReader reader;
	if (size > 0)
	{
		FileData copy;
		void *memory = copy.resize(size_t(size));
		if (memory == nullptr) return -1;
		if (data != nullptr)
			memcpy(memory, data, size_t(size));
		else
			memset(memory, 0, size_t(size));
		reader.OpenMemoryArray(std::move(copy));
	}
	else
	{
		static const uint8_t nothing = 0;
		reader.OpenMemory(&nothing, 0);
	}

	auto file = new FResourceFile(name, reader, GetPool());
	FResourceEntry *entry = file->AllocateEntries(1);
	const char *base = strrchr(name, '/');
	entry->FileName = file->MakeEntryName(base ? base + 1 : name);
	entry->Length = entry->CompressedSize = size;
	entry->ResourceID = -1;

	file->FirstLump = Lumps.Size();
	const int filenum = int(Files.Push(file));
	const unsigned lump = Lumps.Reserve(1);
	Lumps[lump].SetFromEntry(file, 0, filenum, Pool);
	// Visible to every look-up at once, like the lumps of mounted files.
	BuildHashTables();
	return int(lump);
}

void FileSystem::MoveLumpsInFolder(const char *prefix)
{
	if (Lumps.Size() == 0 || prefix == nullptr || prefix[0] == 0) return;
	const int lastfile = Lumps.Last().FileIndex;
	const size_t length = strlen(prefix);

	// The records appended here are walked too; they are the last file's, which ends the walk
	// whenever that file belongs to the main game data.
	for (unsigned i = 0; i < Lumps.Size(); i++)
	{
		if (Lumps[i].FileIndex >= IwadFirstFile) break;
		if (strncasecmp(Lumps[i].FullName, prefix, length) != 0) continue;
		LumpRecord moved = Lumps[i];
		const char *name = moved.FullName + length;
		Lumps[i].Blank();
		moved.SetFromEntry(moved.ResFile, moved.EntryIndex, lastfile, Pool, name);
		Lumps.Push(moved);
	}
}

// FileSys::FWadFile: IWAD and PWAD files. Reads the header and the directory of 16-byte records
// (either byte order), recognises LZSS-compressed lumps, gives marker blocks their namespaces and
// isolates WADs holding a skin. Lumps are read through the base operations of resourcefile.cpp.
#include "framework/filesystem/internal/archivebytes.h"
#include "framework/filesystem/resourcefile.h"

#include <atomic>
#include <cctype>
#include <cstring>
#include <strings.h>
#include <vector>

namespace FileSys
{
	namespace
	{
		// Each WAD holding a skin gets a namespace of its own from here; never reset.
		std::atomic<int> NextSkinNamespace{FirstSkin};

		uint32_t Swap32(uint32_t v)
		{
			return __builtin_bswap32(v);
		}

		// The most an LZSS stream can expand: a flag byte and eight two-byte references give
		// 128 bytes from 17, so never more than 8 bytes out per byte in.
		constexpr int64_t LzssMaxExpansion = 8;
	} // namespace

	class FWadFile : public FResourceFile
	{
	public:
		FWadFile(const char *filename, FileReader &reader, StringPool *pool)
		    : FResourceFile(filename, reader, pool)
		{
		}

		bool Open(const ResourceFilter *filter, FileSystemMessageFunc Printf);

	private:
		bool IsMarker(uint32_t lump, const char *marker) const;
		void MarkNamespace(const char *startmarker, const char *endmarker, int space,
		                   FileSystemMessageFunc Printf, bool flathack);
		void CheckSkins(FileSystemMessageFunc Printf);
	};

	bool FWadFile::Open(const ResourceFilter *, FileSystemMessageFunc Printf)
	{
		// Offsets are 32-bit, so only the low 32 bits of the length are a WAD's own.
		const int64_t length = Reader.GetLength();
		const uint64_t L = uint32_t(length);

		uint8_t header[12];
		if (Reader.Read(header, 12) != 12)
		{
			Printf(FSMessageLevel::Fatal, "%s: Bad directory offset.\n", FileName);
			return false;
		}
		uint32_t count = GetLE32(header + 4);
		uint32_t offset = GetLE32(header + 8);
		bool bigendian = false;
		if (uint64_t(count) * 16 + offset > L)
		{
			count = Swap32(count);
			offset = Swap32(offset);
			bigendian = true;
			if (uint64_t(count) * 16 + offset > L)
			{
				Printf(FSMessageLevel::Fatal, "%s: Bad directory offset.\n", FileName);
				return false;
			}
		}

		// The directory fits in the file, so this allocation is bounded by the file's size.
		const size_t dirsize = size_t(count) * 16;
		FileData directory;
		if (dirsize > 0)
		{
			if (Reader.Seek(offset, 0) != 0)
				directory = FileData();
			else
				directory = Reader.Read(dirsize);
			if (directory.size() != dirsize)
			{
				Printf(FSMessageLevel::Fatal, "%s: Bad directory offset.\n", FileName);
				return false;
			}
		}

		FResourceEntry *entries = AllocateEntries(count);
		const uint8_t *records = directory.bytes();
		for (uint32_t i = 0; i < count; i++)
		{
			const uint8_t *record = records + size_t(i) * 16;
			uint32_t position = GetLE32(record);
			uint32_t size = GetLE32(record + 4);
			if (bigendian)
			{
				position = Swap32(position);
				size = Swap32(size);
			}

			char name[9];
			unsigned highbits = 0;
			for (int c = 0; c < 8; c++)
			{
				const uint8_t b = record[8 + c];
				if (b & 0x80)
				{
					highbits |= 1u << c;
					name[c] = char(b);
				}
				else
				{
					name[c] = char(tolower(b));
				}
			}
			name[8] = 0;

			FResourceEntry &e = entries[i];
			e.Position = position;
			e.Length = e.CompressedSize = size;
			e.Flags = EntryFlagShortName;
			e.Method = MethodStored;
			e.ResourceID = 0;
			if (highbits == 1)
			{
				name[0] &= 0x7F;
				e.Flags |= EntryFlagCompressed;
				e.Method = MethodLzss;
			}
			else if (highbits != 0)
			{
				Printf(FSMessageLevel::Error, "%s: Lump name %.8s contains invalid characters\n", FileName,
				       reinterpret_cast<const char *>(record + 8));
			}
			e.FileName = Pool->Strdup(name);
		}

		for (uint32_t i = 0; i < count; i++)
		{
			FResourceEntry &e = entries[i];
			if (e.Flags & EntryFlagCompressed)
			{
				// The stored bytes run to the next lump's data. A directory that is not in data
				// order would make that negative, so the file's end bounds it instead.
				int64_t next = i + 1 < count ? entries[i + 1].Position : length;
				if (next < e.Position || next > length) next = length;
				e.CompressedSize = next - e.Position;
				if (e.Position > length || e.Length > e.CompressedSize * LzssMaxExpansion)
				{
					Printf(FSMessageLevel::Fatal, "%s: Bad directory offset.\n", FileName);
					return false;
				}
			}
			else if (e.Length > 0 && (e.Position > length || e.Length > length - e.Position))
			{
				// A lump whose data runs past the end of the file: the directory lies.
				Printf(FSMessageLevel::Fatal, "%s: Bad directory offset.\n", FileName);
				return false;
			}
		}

		ComputeHash();

		MarkNamespace("s_start", "s_end", Sprites, Printf, false);
		MarkNamespace("f_start", "f_end", Flats, Printf, true);
		MarkNamespace("c_start", "c_end", Colormaps, Printf, false);
		MarkNamespace("a_start", "a_end", Acs, Printf, false);
		MarkNamespace("tx_start", "tx_end", Textures, Printf, false);
		MarkNamespace("v_start", "v_end", Voices, Printf, false);
		MarkNamespace("hi_start", "hi_end", Hires, Printf, false);
		MarkNamespace("vx_start", "vx_end", Voxels, Printf, false);
		CheckSkins(Printf);
		return true;
	}

	// s_start also matches ss_start: a one-letter prefix may be doubled.
	bool FWadFile::IsMarker(uint32_t lump, const char *marker) const
	{
		const char *name = Entries[lump].FileName;
		// Either form begins with the marker's first letter: most names end here, before the
		// eight namespaces' four comparisons each.
		if (tolower((uint8_t)name[0]) != tolower((uint8_t)marker[0])) return false;
		if (strcasecmp(name, marker) == 0) return true;
		return marker[1] == '_' && tolower((uint8_t)name[0]) == marker[0] &&
		       strcasecmp(name + 1, marker) == 0;
	}

	void FWadFile::MarkNamespace(const char *startmarker, const char *endmarker, int space,
	                             FileSystemMessageFunc Printf, bool flathack)
	{
		struct Marker
		{
			bool IsEnd;
			uint32_t Index;
		};
		std::vector<Marker> markers;
		bool haveStart = false;
		for (uint32_t i = 0; i < EntryCount; i++)
		{
			if (IsMarker(i, startmarker))
			{
				markers.push_back({false, i});
				haveStart = true;
			}
			else if (IsMarker(i, endmarker))
			{
				markers.push_back({true, i});
			}
		}
		if (markers.empty()) return;

		if (!haveStart)
		{
			Printf(FSMessageLevel::Error, "%s: %s marker without corresponding %s found.\n", FileName,
			       endmarker, startmarker);
			if (flathack)
			{
				// Old PWADs replace flats with only an F_END: anything flat-sized before it may be one.
				const uint32_t last = markers.back().Index;
				for (uint32_t i = 0; i < last; i++)
				{
					if (Entries[i].Length == 4096)
					{
						Printf(FSMessageLevel::DebugNotify, "%s: Marking %s as potential flat\n", FileName,
						       Entries[i].FileName);
						Entries[i].Flags |= EntryFlagMaybeFlat;
					}
				}
			}
			return;
		}

		bool warnedOverlap = false;
		size_t i = 0;
		const size_t n = markers.size();
		while (i < n)
		{
			if (markers[i].IsEnd)
			{
				Printf(FSMessageLevel::Error, "%s: %s marker without corresponding %s found.\n", FileName,
				       endmarker, startmarker);
				i++;
				continue;
			}
			const uint32_t start = markers[i++].Index;
			while (i < n && !markers[i].IsEnd)
			{
				Printf(FSMessageLevel::Error, "%s: duplicate %s marker found.\n", FileName, startmarker);
				i++;
			}
			while (i + 1 < n && markers[i].IsEnd && markers[i + 1].IsEnd)
			{
				Printf(FSMessageLevel::Error, "%s: duplicate %s marker found.\n", FileName, endmarker);
				i++;
			}
			uint32_t end;
			if (i < n)
			{
				end = markers[i++].Index;
			}
			else
			{
				Printf(FSMessageLevel::Error, "%s: %s marker without corresponding %s found.\n", FileName,
				       startmarker, endmarker);
				end = EntryCount;
			}
			Printf(FSMessageLevel::DebugNotify, "%s: Found %s block at (%d-%d)\n", FileName, startmarker,
			       int(start), int(end));

			for (uint32_t j = start + 1; j < end; j++)
			{
				FResourceEntry &e = Entries[j];
				if (e.Namespace != Global)
				{
					if (!warnedOverlap)
					{
						Printf(FSMessageLevel::Error, "%s: Overlapping namespaces found (lump %d)\n",
						       FileName, int(j));
						warnedOverlap = true;
					}
				}
				else if (space == Sprites && e.Length < 8)
				{
					// Some editors leave zero-length placeholders between the sprite markers.
					Printf(FSMessageLevel::DebugWarn, "%s: Skipped empty sprite %s (lump %d)\n", FileName,
					       e.FileName, int(j));
				}
				else
				{
					e.Namespace = int16_t(space);
				}
			}
		}
	}

	void FWadFile::CheckSkins(FileSystemMessageFunc Printf)
	{
		bool skinned = false;
		bool hasmap = false;
		for (uint32_t i = 0; i < EntryCount; i++)
		{
			const char *name = Entries[i].FileName;
			if (strncasecmp(name, "s_skin", 6) == 0)
			{
				Entries[i].FileName = "S_SKIN";
				if (!skinned)
				{
					skinned = true;
					const int space = NextSkinNamespace++;
					for (uint32_t j = 0; j < EntryCount; j++)
					{
						Entries[j].Namespace = int16_t(space);
					}
				}
				continue;
			}
			const size_t len = strlen(name);
			if ((len == 5 && strncasecmp(name, "map", 3) == 0 && isdigit((uint8_t)name[3]) &&
			     isdigit((uint8_t)name[4])) ||
			    (len == 4 && tolower((uint8_t)name[0]) == 'e' && isdigit((uint8_t)name[1]) &&
			     tolower((uint8_t)name[2]) == 'm' && isdigit((uint8_t)name[3])))
			{
				hasmap = true;
			}
		}
		if (skinned && hasmap)
		{
			Printf(FSMessageLevel::Warning, "%s: The maps will not be loaded because it has a skin.\n",
			       FileName);
			Printf(FSMessageLevel::Warning, "You should remove the skin from the wad to play these maps.\n");
		}
	}

	FResourceFile *ProbeWad(const char *filename, FileReader &reader, const ResourceFilter *filter,
	                        FileSystemMessageFunc Printf, StringPool *pool)
	{
		if (reader.GetLength() <= 11) return nullptr;
		char magic[4];
		const bool got = reader.Read(magic, 4) == 4;
		reader.Seek(0, 0);
		if (!got || (memcmp(magic, "IWAD", 4) != 0 && memcmp(magic, "PWAD", 4) != 0)) return nullptr;

		auto file = new FWadFile(filename, reader, pool);
		if (file->Open(filter, Printf)) return file;
		reader = std::move(file->Reader);
		delete file;
		reader.Seek(0, 0);
		return nullptr;
	}
} // namespace FileSys

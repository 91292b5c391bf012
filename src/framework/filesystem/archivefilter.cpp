// Finishing archives with folders (zip, 7z, PACK, mounted folders): blocked patterns, sorting,
// the wrapper folder, the game's "filter/" folders and nested WAD files, all on the entry table of
// resourcefile.h. Also the wildcard matcher of the blocked patterns.
#include "framework/filesystem/resourcefile.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <strings.h>

namespace FileSys
{
	//==========================================================================
	// Wildcards: * ? \ [set] [!set] (alt|alt), byte-exact, whole name
	//==========================================================================

	namespace
	{
		const char *const InvalidSet = "The given pattern is not a valid set";
		const char *const InvalidAlternative = "The given pattern is not a valid alternative";

		// A part of the pattern still to be matched after the current one: what follows a group.
		struct PatternRest
		{
			const char *Begin;
			const char *End;
			const PatternRest *Next;
		};
	} // namespace

	// The closing ']' of the set that opens at `set`.
	static const char *PatternSetEnd(const char *set)
	{
		const char *p = set + 1;
		if (*p == '!') p++;
		if (*p == 0) throw std::invalid_argument(InvalidSet);
		p++; // the first character is always a member, ']' included
		while (*p != 0 && *p != ']')
			p++;
		if (*p == 0) throw std::invalid_argument(InvalidSet);
		return p;
	}

	// Steps over one pattern element inside a group: an escape pair, a whole set or one character.
	static const char *PatternSkipElement(const char *p)
	{
		if (*p == '\\')
		{
			if (p[1] == 0) throw std::invalid_argument(InvalidAlternative);
			return p + 2;
		}
		if (*p == '[') return PatternSetEnd(p) + 1;
		return p + 1;
	}

	// The ')' that closes the group opening at `group`.
	static const char *PatternAlternativesEnd(const char *group)
	{
		int depth = 1;
		const char *p = group + 1;
		while (*p != 0)
		{
			if (*p == '(')
				depth++;
			else if (*p == ')' && --depth == 0)
				return p;
			p = PatternSkipElement(p);
		}
		throw std::invalid_argument(InvalidAlternative);
	}

	// The '|' ending the alternative that starts at `alternative`, or `groupend` for the last one.
	static const char *PatternAlternativeEnd(const char *alternative, const char *groupend)
	{
		int depth = 0;
		const char *p = alternative;
		while (p < groupend)
		{
			if (*p == '(')
				depth++;
			else if (*p == ')')
				depth--;
			else if (*p == '|' && depth == 0)
				return p;
			p = PatternSkipElement(p);
		}
		return groupend;
	}

	// Checks the whole pattern once, so that a malformed one throws whatever name it meets.
	static void PatternValidate(const char *p)
	{
		while (*p != 0)
		{
			if (*p == '\\')
				p += p[1] ? 2 : 1;
			else if (*p == '[')
				p = PatternSetEnd(p) + 1;
			else if (*p == '(')
			{
				PatternAlternativesEnd(p);
				p++;
			}
			else
				p++;
		}
	}

	static bool PatternMatchFrom(const char *p, const char *end, const char *s, const PatternRest *rest);

	// A group at `group`: some alternative followed by the rest must match.
	static bool PatternMatchAlternatives(const char *group, const char *end, const char *s,
	                                     const PatternRest *rest)
	{
		const char *groupend = PatternAlternativesEnd(group);
		const PatternRest after = {groupend + 1, end, rest};
		const char *alternative = group + 1;
		for (;;)
		{
			const char *alternativeend = PatternAlternativeEnd(alternative, groupend);
			if (PatternMatchFrom(alternative, alternativeend, s, &after)) return true;
			if (alternativeend == groupend) return false;
			alternative = alternativeend + 1;
		}
	}

	static bool PatternMatchFrom(const char *p, const char *end, const char *s, const PatternRest *rest)
	{
		for (;;)
		{
			if (p == end)
			{
				if (rest == nullptr) return *s == 0;
				return PatternMatchFrom(rest->Begin, rest->End, s, rest->Next);
			}
			switch (*p)
			{
			case '*':
				while (p < end && *p == '*')
					p++;
				for (const char *t = s;; t++)
				{
					if (PatternMatchFrom(p, end, t, rest)) return true;
					if (*t == 0) return false;
				}

			case '?':
				if (*s == 0) return false;
				p++;
				s++;
				break;

			case '\\':
				// An escape at the very end of the pattern stands for a backslash itself.
				if (p + 1 == end)
				{
					if (*s != '\\') return false;
					p++;
				}
				else
				{
					if (*s != p[1]) return false;
					p += 2;
				}
				s++;
				break;

			case '[':
			{
				const char *setend = PatternSetEnd(p);
				const bool negated = p[1] == '!';
				if (*s == 0) return false;
				bool member = false;
				for (const char *m = p + (negated ? 2 : 1); m < setend; m++)
				{
					if (*m == *s)
					{
						member = true;
						break;
					}
				}
				if (member == negated) return false;
				p = setend + 1;
				s++;
				break;
			}

			case '(':
				return PatternMatchAlternatives(p, end, s, rest);

			default:
				if (*s != *p) return false;
				p++;
				s++;
				break;
			}
		}
	}

	bool PatternMatch(const char *name, const char *pattern)
	{
		if (name == nullptr || pattern == nullptr) return false;
		PatternValidate(pattern);
		return PatternMatchFrom(pattern, pattern + strlen(pattern), name, nullptr);
	}

	//==========================================================================
	// Finishing the directory
	//==========================================================================

	namespace
	{
		const char EmptyName[1] = {0};

		bool StartsWith(const char *text, const std::string &prefix)
		{
			return strncmp(text, prefix.c_str(), prefix.size()) == 0;
		}

		bool StartsWithNoCase(const char *text, const std::string &prefix)
		{
			return strncasecmp(text, prefix.c_str(), prefix.size()) == 0;
		}

		bool EndsWithNoCase(const char *text, const std::string &suffix)
		{
			const size_t length = strlen(text);
			return length >= suffix.size() && strcasecmp(text + length - suffix.size(), suffix.c_str()) == 0;
		}

		// The text after the last '/' or '\'.
		const char *FilePart(const char *path)
		{
			const char *part = path;
			for (const char *p = path; *p; p++)
			{
				if (*p == '/' || *p == '\\') part = p + 1;
			}
			return part;
		}
	} // namespace

	void FResourceFile::FinishDirectory(const ResourceFilter *filter)
	{
		if (EntryCount == 0 || !(Entries[0].Flags & EntryFlagFullPath)) return;

		// Stable, so that members of equal names keep their directory order.
		auto sortEntries = [this]()
		{
			std::stable_sort(Entries, Entries + EntryCount,
			                 [](const FResourceEntry &a, const FResourceEntry &b)
			                 { return strcmp(a.FileName, b.FileName) < 0; });
		};
		for (uint32_t i = 0; i < EntryCount; i++)
		{
			if (Entries[i].FileName == nullptr) Entries[i].FileName = EmptyName;
		}
		if (filter == nullptr)
		{
			sortEntries();
			return;
		}

		for (uint32_t i = 0; i < EntryCount; i++)
		{
			for (const std::string &pattern : filter->BlockedPatterns)
			{
				if (PatternMatch(Entries[i].FileName, pattern.c_str()))
				{
					Entries[i].FileName = EmptyName;
					break;
				}
			}
		}
		sortEntries();
		RemoveWrapperFolder(filter);

		uint32_t limit = EntryCount;
		for (const std::string &game : filter->GameFilters)
		{
			for (size_t dot = game.find('.'); dot != std::string::npos; dot = game.find('.', dot + 1))
			{
				limit -= ApplyFilterFolder(game.substr(0, dot).c_str(), limit);
			}
			limit -= ApplyFilterFolder(game.c_str(), limit);
		}
		DropFilterFolders(limit);

		for (uint32_t i = 0; i < EntryCount; i++)
		{
			FlagEmbeddedArchive(i, filter);
		}
	}

	void FResourceFile::RemoveWrapperFolder(const ResourceFilter *filter)
	{
		if (filter == nullptr) return;

		std::string prefix;
		std::string topFolder;
		bool first = true;
		bool foundRequired = false;
		for (uint32_t i = 0; i < EntryCount; i++)
		{
			const char *name = Entries[i].FileName;
			if (name == nullptr || *name == 0) continue;
			if (strncmp(name, "filter/", 7) == 0) return;
			if (first)
			{
				const char *firstSlash = strchr(name, '/');
				if (firstSlash == nullptr) return;
				prefix.assign(name, strrchr(name, '/') + 1);
				topFolder.assign(name, firstSlash + 1);
				// Content whose top folder is one the game itself uses (sprites/, maps/...) is
				// not wrapped, however uniform it looks.
				for (const std::string &reserved : filter->ReservedFolders)
				{
					if (strcasecmp(reserved.c_str(), topFolder.c_str()) == 0) return;
				}
				first = false;
			}
			if (!StartsWith(name, prefix))
			{
				prefix = topFolder;
				if (!StartsWith(name, prefix)) return;
			}
			if (!foundRequired)
			{
				for (const std::string &required : filter->RequiredFiles)
				{
					if (StartsWithNoCase(name, prefix + required) || EndsWithNoCase(name, required))
					{
						foundRequired = true;
						break;
					}
				}
			}
		}
		if (!foundRequired || prefix.empty()) return;
		for (uint32_t i = 0; i < EntryCount; i++)
		{
			if (Entries[i].FileName != nullptr && *Entries[i].FileName != 0)
				Entries[i].FileName += prefix.size();
		}
	}

	bool FResourceFile::FindNameRange(const char *prefix, uint32_t limit, uint32_t &first,
	                                  uint32_t &end) const
	{
		const size_t length = strlen(prefix);
		limit = std::min(limit, EntryCount);
		auto compare = [&](uint32_t i) { return strncasecmp(Entries[i].FileName, prefix, length); };

		// First index whose name is not below the prefix, then first whose name is above it.
		uint32_t low = 0, high = limit;
		while (low < high)
		{
			const uint32_t mid = low + (high - low) / 2;
			if (compare(mid) < 0)
				low = mid + 1;
			else
				high = mid;
		}
		uint32_t upper = low;
		high = limit;
		while (upper < high)
		{
			const uint32_t mid = upper + (high - upper) / 2;
			if (compare(mid) <= 0)
				upper = mid + 1;
			else
				high = mid;
		}
		if (low == upper)
		{
			first = end = 0;
			return false;
		}
		first = low;
		end = upper;
		return true;
	}

	uint32_t FResourceFile::ApplyFilterFolder(const char *name, uint32_t limit)
	{
		if (name == nullptr || *name == 0) return 0;
		const std::string prefix = std::string("filter/") + name + "/";
		uint32_t first, end;
		if (!FindNameRange(prefix.c_str(), limit, first, end)) return 0;
		for (uint32_t i = first; i < end; i++)
		{
			Entries[i].FileName += prefix.size();
		}
		// The block goes to the very end, behind the blocks of earlier filter names.
		std::rotate(Entries + first, Entries + end, Entries + EntryCount);
		return end - first;
	}

	void FResourceFile::DropFilterFolders(uint32_t limit)
	{
		uint32_t first, end;
		if (!FindNameRange("filter/", limit, first, end)) return;
		for (uint32_t i = first; i < end; i++)
		{
			Entries[i].FileName = EmptyName;
		}
	}

	void FResourceFile::FlagEmbeddedArchive(uint32_t entry, const ResourceFilter *filter)
	{
		if (entry >= EntryCount) return;
		FResourceEntry &e = Entries[entry];
		if (e.FileName == nullptr || *e.FileName == 0) return;
		const char *wad = strstr(e.FileName, ".wad");
		if (wad != nullptr && wad[4] == 0)
		{
			if (strchr(e.FileName, '/') == nullptr || IsInOwnFolder(e.FileName)) e.Flags |= EntryFlagEmbedded;
			return;
		}
		if (filter == nullptr) return;
		for (const std::string &embedded : filter->EmbeddedNames)
		{
			if (strcasecmp(e.FileName, embedded.c_str()) == 0)
			{
				e.Flags |= EntryFlagEmbedded;
				return;
			}
		}
	}

	bool FResourceFile::IsInOwnFolder(const char *name) const
	{
		if (name == nullptr || FileName == nullptr) return false;
		std::string folder = FilePart(FileName);
		const size_t dot = folder.rfind('.');
		if (dot != std::string::npos) folder.resize(dot);
		const std::string expected = folder + "/" + FilePart(name);
		return strcasecmp(name, expected.c_str()) == 0;
	}
} // namespace FileSys

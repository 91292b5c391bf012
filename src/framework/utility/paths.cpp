// Path and file helpers on POSIX: stat/access/mkdir wrappers, path cutting, wildcard matching,
// escapes and variable expansion. Kept free of the file system library so that the earliest
// code (argument handling, the configuration file) can use them.
#include "framework/utility/paths.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "framework/utility/files.h"
#include "framework/utility/md5.h"

FString ProgramDir;

namespace
{
	inline bool IsSeparator(char c, bool backslash)
	{
		return c == '/' || (backslash && c == '\\');
	}

	// Index of the last separator that stands before the final character, or -1.
	long LastSeparatorBeforeEnd(const char *path, size_t len, bool backslash)
	{
		for (long i = static_cast<long>(len) - 2; i >= 0; i--)
		{
			if (IsSeparator(path[i], backslash)) return i;
		}
		return -1;
	}

	inline bool IsNameChar(char c)
	{
		return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
	}

	inline int HexValue(char c)
	{
		if (c >= '0' && c <= '9') return c - '0';
		if (c >= 'a' && c <= 'f') return c - 'a' + 10;
		if (c >= 'A' && c <= 'F') return c - 'A' + 10;
		return -1;
	}

	inline int Lower(char c)
	{
		return tolower(static_cast<unsigned char>(c));
	}

	// Wildcard matcher. Each "*" tries every later place of the character that follows it, which
	// is exponential in the number of stars when done naively; a pattern from game data must
	// never stall start-up, so failed (star, text position) pairs are remembered.
	class WildcardMatcher
	{
	public:
		WildcardMatcher(const char *pattern, const char *text)
		    : Pattern(pattern), Text(text), TextLen(strlen(text))
		{
			for (const char *p = pattern; *p != '\0'; p++)
			{
				if (*p == '*') StarCount++;
			}
		}

		bool Run() { return Match(0, 0, 0); }

	private:
		// pi, ti: positions in pattern and text; star: number of stars before pi.
		bool Match(size_t pi, size_t ti, size_t star)
		{
			for (;;)
			{
				char pc = Pattern[pi];
				if (pc == '\0') return Text[ti] == '\0';
				if (pc == '*') break;
				if (Text[ti] == '\0') return false;
				if (pc != '?' && Lower(pc) != Lower(Text[ti])) return false;
				pi++;
				ti++;
			}

			// A "*": the rest of the pattern (which starts with the character after the star) is
			// tried at every later place of that character, then at the end of the text.
			if (Failed.empty()) Failed.assign(StarCount * (TextLen + 1), false);
			const int c = Lower(Pattern[pi + 1]);
			for (size_t i = ti;; i++)
			{
				const bool atEnd = Text[i] == '\0';
				if (atEnd || Lower(Text[i]) == c)
				{
					const size_t slot = star * (TextLen + 1) + i;
					if (!Failed[slot])
					{
						if (Match(pi + 1, i, star + 1)) return true;
						Failed[slot] = true;
					}
				}
				if (atEnd) return false;
			}
		}

		const char *Pattern;
		const char *Text;
		size_t TextLen;
		size_t StarCount = 0;
		std::vector<bool> Failed;
	};

	// Every unescape form walks the text from p to end through this; `emit` receives each
	// resulting byte. The text may hold zero bytes of its own; a backslash at the end stands for
	// nothing.
	template <class Emit> void Unescape(const char *p, const char *end, Emit emit)
	{
		while (p < end)
		{
			if (*p != '\\')
			{
				emit(*p++);
				continue;
			}
			p++;
			if (p == end) break;
			const char c = *p++;
			switch (c)
			{
			case 'a':
				emit('\a');
				break;
			case 'b':
				emit('\b');
				break;
			case 'c':
				emit('\x1c');
				break;
			case 'f':
				emit('\f');
				break;
			case 'n':
				emit('\n');
				break;
			case 'r':
				emit('\r');
				break;
			case 't':
				emit('\t');
				break;
			case 'v':
				emit('\v');
				break;
			case '?':
				emit('?');
				break;
			case '\n':
				break;
			case 'x':
			case 'X':
			{
				int value = 0;
				for (int digits = 0; digits < 2 && p < end && HexValue(*p) >= 0; digits++)
				{
					value = value * 16 + HexValue(*p++);
				}
				emit(static_cast<char>(value));
				break;
			}
			default:
				if (c >= '0' && c <= '7')
				{
					int value = c - '0';
					for (int digits = 1; digits < 3 && p < end && *p >= '0' && *p <= '7'; digits++)
					{
						value = value * 8 + (*p++ - '0');
					}
					emit(static_cast<char>(value & 0xff));
				}
				else
				{
					emit(c);
				}
				break;
			}
		}
	}
} // namespace

// ---- file-system tests ----

bool FileExists(const char *path)
{
	bool isdir;
	return PathExists(path, &isdir) && !isdir;
}

bool FileReadable(const char *path)
{
	return path != nullptr && *path != '\0' && access(path, R_OK) == 0;
}

bool DirExists(const char *path)
{
	bool isdir;
	return PathExists(path, &isdir) && isdir;
}

bool PathExists(const char *path, bool *isDirectory)
{
	if (isDirectory != nullptr) *isDirectory = false;
	if (path == nullptr || *path == '\0') return false;
	struct stat info;
	if (stat(path, &info) != 0) return false;
	if (isDirectory != nullptr) *isDirectory = S_ISDIR(info.st_mode);
	return true;
}

bool GetFileSizeAndTime(const char *path, int64_t *size, int64_t *time)
{
	if (path == nullptr || *path == '\0') return false;
	struct stat info;
	if (stat(path, &info) != 0 || S_ISDIR(info.st_mode)) return false;
	if (size != nullptr) *size = static_cast<int64_t>(info.st_size);
	if (time != nullptr) *time = static_cast<int64_t>(info.st_mtime);
	return true;
}

// ---- file-system changes ----

void MakeDirectories(const char *path)
{
	if (path == nullptr || strcmp(path, "/") == 0) return;

	auto ensure = [](const char *prefix)
	{
		struct stat info;
		if (*prefix != '\0' && stat(prefix, &info) == 0) return true;
		return mkdir(prefix, 0755) == 0;
	};

	const size_t len = strlen(path);
	std::vector<char> copy(path, path + len + 1);
	for (size_t i = 1; i < len; i++)
	{
		if (copy[i] != '/') continue;
		copy[i] = '\0';
		const bool ok = ensure(copy.data());
		copy[i] = '/';
		if (!ok) return;
	}
	ensure(copy.data());
}

int RemoveFile(const char *path)
{
	return remove(path);
}

int RemoveDir(const char *path)
{
	return rmdir(path);
}

// ---- path texts ----

void ToForwardSlashes(char *path)
{
	if (path == nullptr) return;
	for (; *path != '\0'; path++)
	{
		if (*path == '\\') *path = '/';
	}
}

void ToForwardSlashes(FString &path)
{
	path.ReplaceCharacters('\\', '/');
}

bool IsAbsolutePath(const char *path)
{
	return path != nullptr && path[0] == '/';
}

void AddExtensionIfMissing(FString &path, const char *extension, bool backslash)
{
	const char *text = path.GetText();
	for (long i = static_cast<long>(path.Length()) - 1; i > 0; i--)
	{
		if (IsSeparator(text[i], backslash)) break;
		if (text[i] == '.') return;
	}
	path += extension;
}

FString PathDirectoryPart(const char *path, bool backslash)
{
	if (path == nullptr) return FString();
	const long sep = LastSeparatorBeforeEnd(path, strlen(path), backslash);
	return sep < 0 ? FString() : FString(path, sep + 1);
}

FString PathFileBase(const char *path, bool keepExtension, bool backslash)
{
	if (path == nullptr || *path == '\0') return FString();
	const size_t len = strlen(path);
	const long sep = LastSeparatorBeforeEnd(path, len, backslash);
	const char *name = path + sep + 1;
	size_t namelen = len - (sep + 1);
	if (!keepExtension)
	{
		const void *dot = memrchr(name, '.', namelen);
		if (dot != nullptr) namelen = static_cast<const char *>(dot) - name;
	}
	return FString(name, namelen);
}

void SplitPathParts(const char *path, FString &directory, FString &base, FString &extension, bool backslash)
{
	directory = PathDirectoryPart(path, backslash);
	FString name = PathFileBase(path, true, backslash);
	const long dot = name.LastIndexOf('.');
	if (dot < 0)
	{
		base = name;
		extension = FString();
	}
	else
	{
		base = name.Left(dot);
		extension = name.Mid(dot + 1);
	}
}

FString RemoveExtension(const char *path)
{
	if (path == nullptr || *path == '\0') return FString();
	const size_t len = strlen(path);
	for (size_t i = len - 1; i >= 1; i--)
	{
		if (path[i - 1] == '/') break;
		if (path[i] == '.') return FString(path, i);
	}
	return FString(path);
}

void NormalizePath(FString &path)
{
	ToForwardSlashes(path);
	const bool absolute = path[0] == '/';

	// Only a real name cancels a following "..": not "." or "..", and not an empty component
	// (the root of an absolute path), or '/../x' would turn into the relative '../x'.
	auto isName = [](const FString &c)
	{ return !c.IsEmpty() && c.Compare(".") != 0 && c.Compare("..") != 0; };

	// Components are split by hand so that empty ones survive.
	std::vector<FString> kept;
	const char *text = path.GetText();
	const size_t len = path.Length();
	size_t start = 0;
	for (size_t index = 0;; index++)
	{
		size_t end = start;
		while (end < len && text[end] != '/')
			end++;
		FString part(text + start, end - start);

		// A "." is dropped, except as the first component.
		if (index == 0 || part.Compare(".") != 0)
		{
			if (part.Compare("..") == 0 && !kept.empty() && isName(kept.back()))
				kept.pop_back();
			else
				kept.push_back(std::move(part));
		}
		if (end >= len) break;
		start = end + 1;
	}

	FString result;
	for (size_t i = 0; i < kept.size(); i++)
	{
		if (i > 0) result += '/';
		result += kept[i];
	}
	// '/a/..' leaves only the root's empty component.
	if (absolute && result.IsEmpty()) result = "/";
	path = result;
}

FString ExpandVariables(const char *text)
{
	if (text == nullptr) return FString();
	const char *dollar = strchr(text, '$');
	if (dollar == nullptr) return FString(text);

	FString result(text, dollar - text);
	const char *p = dollar;
	while (*p != '\0')
	{
		if (*p != '$')
		{
			const char *next = strchr(p, '$');
			if (next == nullptr) next = p + strlen(p);
			result.AppendRange(p, next - p);
			p = next;
			continue;
		}
		p++;
		const char *name = p;
		while (IsNameChar(*p))
			p++;
		const size_t namelen = p - name;
		if (namelen == 0)
		{
			result += '$';
			continue;
		}
		if (namelen == 7 && strncasecmp(name, "progdir", 7) == 0)
		{
			result += ProgramDir;
			continue;
		}
		FString varname(name, namelen);
		const char *value = getenv(varname.GetText());
		if (value != nullptr) result += value;
	}
	return result;
}

FString ExpandPath(const char *path)
{
	if (path == nullptr || *path == '\0') return FString();
	if (path[0] == '~')
	{
		const char *rest = strchr(path, '/');
		if (rest == nullptr) rest = path + strlen(path);
		const struct passwd *pw;
		if (rest == path + 1)
		{
			pw = getpwuid(getuid());
		}
		else
		{
			FString user(path + 1, rest - (path + 1));
			pw = getpwnam(user.GetText());
		}
		if (pw != nullptr && pw->pw_dir != nullptr)
		{
			return FString(pw->pw_dir) + ExpandVariables(rest);
		}
	}
	return ExpandVariables(path);
}

// ---- other texts ----

char *DupString(const char *text)
{
	if (text == nullptr) text = "";
	const size_t len = strlen(text);
	char *copy = new char[len + 1];
	memcpy(copy, text, len + 1);
	return copy;
}

bool IsNumericString(const char *text)
{
	if (text == nullptr) return false;
	for (; *text != '\0'; text++)
	{
		if ((*text < '0' || *text > '9') && *text != '-') return false;
	}
	return true;
}

bool MatchWildcard(const char *pattern, const char *text)
{
	if (pattern == nullptr || text == nullptr) return true;
	return WildcardMatcher(pattern, text).Run();
}

size_t UnescapeInPlace(char *text)
{
	return text != nullptr ? UnescapeInPlace(text, strlen(text)) : 0;
}

size_t UnescapeInPlace(char *text, size_t length)
{
	if (text == nullptr) return 0;
	// The output never runs ahead of the input, so writing over the text is safe.
	char *out = text;
	Unescape(text, text + length, [&](char c) { *out++ = c; });
	*out = '\0';
	return static_cast<size_t>(out - text);
}

FString UnescapeString(const char *text)
{
	if (text == nullptr) return FString();
	return UnescapeString(text, strlen(text));
}

FString UnescapeString(const char *text, size_t length)
{
	std::string out;
	out.reserve(length);
	Unescape(text, text + length, [&](char c) { out += c; });
	return FString(out.data(), out.size());
}

void UpperCopy8(char *dest, const char *text)
{
	int i = 0;
	if (text != nullptr)
	{
		for (; i < 8 && text[i] != '\0'; i++)
		{
			dest[i] = static_cast<char>(toupper(static_cast<unsigned char>(text[i])));
		}
	}
	for (; i < 8; i++)
		dest[i] = 0;
}

int FormatGUID(char *buffer, size_t size, const GUID &guid)
{
	return snprintf(buffer, size, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", guid.Data1,
	                guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3],
	                guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
}

const char *CurrentTimeString()
{
	static char buffer[50];
	const time_t now = time(nullptr);
	const struct tm *local = localtime(&now);
	if (local == nullptr) return "Unknown\n";
	strftime(buffer, sizeof(buffer), "%F %T", local);
	return buffer;
}

FString ZLibErrorString(int code)
{
	static const char *const texts[] = {"Errno",        "Stream Error", "Data Error",
	                                    "Memory Error", "Buffer Error", "Version Error"};
	if (code >= 0) return FString("OK");
	if (code >= -6) return FString(texts[-code - 1]);
	return FString::MakeFormatted("%d", code);
}

// ---- bridges ----

void MD5UpdateFromReader(FileReader &reader, MD5Context &md5, int64_t count)
{
	uint8_t buffer[8192];
	while (count > 0)
	{
		const int64_t piece = count < int64_t(sizeof(buffer)) ? count : int64_t(sizeof(buffer));
		const int64_t got = reader.Read(buffer, piece);
		// Past the end nothing more arrives; stopping there feeds exactly the same bytes as
		// walking the rest of a huge count would, without the walk.
		if (got <= 0) break;
		md5.Update(buffer, static_cast<size_t>(got));
		count -= piece;
	}
}

// ---- geometry ----

void BoxCorners(const float *box, float *corners)
{
	// Which of the two corners (0 minimum, 1 maximum) supplies x, y and z of each output point.
	static const unsigned char pick[8][3] = {
	    {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {0, 0, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}, {0, 1, 0},
	};
	for (int i = 0; i < 8; i++)
	{
		for (int axis = 0; axis < 3; axis++)
		{
			corners[i * 3 + axis] = box[pick[i][axis] * 3 + axis];
		}
	}
}

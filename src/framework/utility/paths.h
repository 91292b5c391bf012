// Free functions for file names and the file system: existence tests, cutting paths into parts,
// wildcard matching, escape resolution, "$NAME" and "~" expansion, directory creation and a few
// small formatters. None of them prints; failures come back as false, an empty string or the
// operating system's result. The file search and the console build on these.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/utility/fstring.h"

class FileReader;
struct MD5Context;

// The running program's directory with a trailing "/"; set once at program start and read by
// ExpandVariables ("$PROGDIR") and the file search. Empty until then.
extern FString ProgramDir;

// ---- file-system tests ----
bool FileExists(const char *path);   // exists and is not a directory
bool FileReadable(const char *path); // access() with read permission
bool DirExists(const char *path);
// isDirectory may be null; it is false whenever the result is false.
bool PathExists(const char *path, bool *isDirectory = nullptr);
// Size and modification time (seconds since the epoch) of a file that is not a directory; either
// output may be null. The outputs are left alone when the result is false.
bool GetFileSizeAndTime(const char *path, int64_t *size, int64_t *time);

// ---- file-system changes ----
// Creates every missing directory of the path (mode 0755), stopping silently at the first failure.
void MakeDirectories(const char *path);
int RemoveFile(const char *path); // remove(): 0 on success, -1 on failure
int RemoveDir(const char *path);  // rmdir(): likewise

// ---- path texts ----
// `backslash` makes "\\" a separator as well as "/".
void ToForwardSlashes(char *path);
void ToForwardSlashes(FString &path);
bool IsAbsolutePath(const char *path);
// Appends the extension (given with its dot) when the file name part has none.
void AddExtensionIfMissing(FString &path, const char *extension, bool backslash = false);
// The separator search starts before the final character, so 'a/b/' has the directory 'a/' and
// the file base 'b/'.
FString PathDirectoryPart(const char *path, bool backslash = false);
FString PathFileBase(const char *path, bool keepExtension = false, bool backslash = false);
void SplitPathParts(const char *path, FString &directory, FString &base, FString &extension,
                    bool backslash = false);
// The path without its file name's extension; a leading dot of the name is not an extension.
FString RemoveExtension(const char *path);
// Backslashes become slashes, "." components and "name/.." pairs are removed; empty components
// (a leading "/", doubled slashes) survive.
void NormalizePath(FString &path);
// Replaces "$name" (letters, digits, "_") by the environment variable of that name, or by
// ProgramDir for "progdir" in any case; unset variables expand to nothing.
FString ExpandVariables(const char *text);
// ExpandVariables plus a leading "~" or "~user", looked up in the password database.
FString ExpandPath(const char *path);

// ---- other texts ----
// A copy in a new array (release with delete[]); null gives an empty text.
char *DupString(const char *text);
// Only digits and "-" (anywhere, repeated); the empty text counts too.
bool IsNumericString(const char *text);
// Case-insensitive match with "*" and "?". A null pattern or text counts as a match, so callers
// pass a null pattern to mean "nothing is filtered out". The character after a "*" is looked for
// literally, so "*?" needs a real "?" in the text.
bool MatchWildcard(const char *pattern, const char *text);
// Resolve C-like backslash escapes ("\n", "\x41", "\101", "\c" for the colour escape byte...).
// The in-place form returns the new length, which counts any zero bytes produced.
size_t UnescapeInPlace(char *text);
// The same over length bytes (a zero byte among them is kept), followed by a writable byte.
size_t UnescapeInPlace(char *text, size_t length);
FString UnescapeString(const char *text);
// The same over length bytes, which may include zero bytes of their own.
FString UnescapeString(const char *text, size_t length);
// Lump-name copy: at most 8 characters, upper-cased, the rest of the 8 bytes zeroed; no
// terminator when the text has 8 characters or more.
void UpperCopy8(char *dest, const char *text);

struct GUID
{
	uint32_t Data1;
	uint16_t Data2;
	uint16_t Data3;
	uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16);

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" with snprintf semantics (returns snprintf's result).
int FormatGUID(char *buffer, size_t size, const GUID &guid);
// Local date and time as "YYYY-MM-DD HH:MM:SS" in a static buffer every call overwrites, or
// "Unknown\n" when the local time cannot be had.
const char *CurrentTimeString();
// "OK", "Errno", "Stream Error", ... for a zlib result code; unknown codes in decimal.
FString ZLibErrorString(int code);

// ---- bridges ----
// Feeds the reader's next `count` bytes to the MD5 context in pieces of at most 8192 bytes; a
// count larger than what is left feeds what there is.
void MD5UpdateFromReader(FileReader &reader, MD5Context &md5, int64_t count);

// ---- geometry ----
// box: minimum corner then maximum corner (x, y, z each). Writes the eight corners, three floats
// each: the four with the minimum second coordinate, then the same four with the maximum one.
void BoxCorners(const float *box, float *corners);

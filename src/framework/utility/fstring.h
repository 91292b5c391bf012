// FString: the engine's reference-counted, copy-on-write byte string. One pointer to a heap
// block (FStringHeader + text + NUL); copies share the block, the first write makes it private.
// Mixed-text decoding and UTF-8 encoding come from utf8.h; Split fills a TDynArray (dynarray.h).
#pragma once

#include <atomic>
#include <compare>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>

template <class T> class TDynArray;

// The block header that precedes every string's text. RefCount >= 1 counts the sharers;
// <= -1 marks a block locked for direct writing by its one owner (one lower per nested lock).
struct FStringHeader
{
	uint32_t Len;      // characters, terminator not counted
	uint32_t AllocLen; // largest Len the block holds without growing
	int32_t RefCount;

	char *Text() { return reinterpret_cast<char *>(this + 1); }
	const char *Text() const { return reinterpret_cast<const char *>(this + 1); }

	// Block for length n: (n + 20) & ~7 bytes, AllocLen = size - 13. All throw std::bad_alloc on
	// failure (and for lengths a 32-bit Len cannot hold).
	static FStringHeader *Alloc(size_t n);
	static FStringHeader *Realloc(FStringHeader *block, size_t n);
	static void Free(FStringHeader *block);
	static FStringHeader *MakeCopy(const FStringHeader *block);
};
static_assert(sizeof(FStringHeader) == 12);

// The one shared empty string. Its count starts at 2 so releasing it never frees it, and every
// writer sees it as shared. Its count is the only one that may be touched from several threads
// at once (every empty string everywhere points here), so it alone changes atomically.
struct FStringEmptyBlock
{
	FStringHeader Header;
	char Text[4];
};
extern FStringEmptyBlock FStringEmpty;

class FString
{
public:
	// ---- construction and release ----
	FString() noexcept { AttachEmpty(); }
	FString(const char *text);
	FString(const char *text, size_t len);
	FString(char c);
	FString(const FString &other);
	FString(FString &&other) noexcept : Str(other.Str) { other.AttachEmpty(); }
	FString(const FString &head, const FString &tail);
	FString(const FString &head, const char *tail);
	FString(const FString &head, char tail);
	FString(const char *head, const FString &tail);
	FString(const char *head, const char *tail);
	FString(char head, const FString &tail);
	~FString() { Release(Data()); }

	static FString MakeFormatted(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

	// ---- assignment and appending ----
	FString &operator=(const FString &other);
	FString &operator=(FString &&other) noexcept;
	FString &operator=(const char *text);
	void AssignRange(const char *text, size_t len);

	FString &operator+=(const char *text);
	FString &operator+=(const FString &other);
	FString &operator+=(char c);
	void AppendRange(const char *text, size_t len);
	void AppendCodePoint(int codepoint);

	// ---- formatting (stb_sprintf conversions) ----
	// Format replaces the text; the old text stays readable until the output is complete, so it
	// may be one of the arguments.
	void Format(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
	void VFormat(const char *fmt, va_list args) __attribute__((format(printf, 2, 0)));
	void AppendFormat(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
	void VAppendFormat(const char *fmt, va_list args) __attribute__((format(printf, 2, 0)));

	// ---- buffer control ----
	// Sets Len to n keeping the first min(n, Len) characters. When the block is kept the
	// terminator is not written: the caller writes it.
	void ResizeBuffer(size_t n);
	// Points the string at a fresh private block of length n; contents unset.
	void NewBuffer(size_t n);
	// Direct writing: LockBuffer makes the block private and locked and returns its text; each
	// lock is paired with one UnlockBuffer. A locked string's copies copy its text.
	char *LockBuffer();
	void UnlockBuffer();
	// Drops the current text; a locked block of length n (contents unset) takes its place.
	char *AllocLockedBuffer(size_t n);

	// ---- substrings and editing ----
	FString Left(size_t n) const;
	FString Right(size_t n) const;
	FString Mid(size_t pos, size_t n = SIZE_MAX) const;
	void Truncate(size_t n);
	void Remove(size_t pos, size_t n);
	void RemoveLastCodePoint();
	void Insert(size_t pos, const char *text, size_t len);
	void Insert(size_t pos, const FString &text);
	void Insert(size_t pos, const char *text);

	// ---- searches: -1 when nothing is found ----
	long IndexOf(const FString &pattern, long start = 0) const;
	long IndexOf(const char *pattern, long start = 0) const;
	long IndexOf(char c, long start = 0) const;
	long IndexOfAny(const FString &charset, long start = 0) const;
	long IndexOfAny(const char *charset, long start = 0) const;

	long LastIndexOf(char c) const;
	long LastIndexOf(char c, long end) const;
	long LastIndexOfAny(const FString &charset) const;
	long LastIndexOfAny(const char *charset) const;
	long LastIndexOfAny(const FString &charset, long end) const;
	long LastIndexOfAny(const char *charset, long end) const;
	// Start index of the last occurrence.
	long LastIndexOf(const FString &pattern) const;
	long LastIndexOf(const char *pattern) const;
	// Mind the difference: of the occurrences that end before min(end, Len), the latest one's
	// LAST character index is returned, not its start. Callers rely on this.
	long LastIndexOf(const FString &pattern, long end) const;
	// Start index of the last occurrence that starts at or before pos.
	long RightIndexOf(const FString &pattern, long pos) const;
	long RightIndexOf(const char *pattern, long pos) const;
	long RightIndexOf(const char *pattern, long pos, size_t patternlen) const;

	// ---- in-place transformations ----
	void ToUpper();
	void ToLower();
	void ReplaceCharacters(char oldchar, char newchar);
	void ReplaceCharacters(const char *oldcharset, char newchar);
	void RemoveChars(char oldchar);
	void RemoveChars(const char *oldcharset);
	void CollapseChars(char oldchar, char newchar);
	void CollapseChars(char oldchar);
	void CollapseChars(const char *oldcharset, char newchar);
	void Substitute(const char *oldstr, const char *newstr);
	void Substitute(const FString &oldstr, const FString &newstr);
	void Substitute(const char *oldstr, const FString &newstr);
	void Substitute(const FString &oldstr, const char *newstr);

	void StripLeft();
	void StripRight();
	void StripLeftRight();
	void StripLeft(const char *charset);
	void StripRight(const char *charset);
	void StripLeftRight(const char *charset);
	void StripLeft(const FString &charset);
	void StripRight(const FString &charset);
	void StripLeftRight(const FString &charset);

	// ---- new strings from old ----
	// Unicode case mapping of the text read as mixed text; the result is UTF-8.
	FString MakeUpper() const;
	FString MakeLower() const;
	// keepEmpty 1 keeps empty pieces; any other value drops them. An empty delimiter yields the
	// whole text as one piece.
	void Split(TDynArray<FString> &tokens, const char *delimiter, int keepEmpty = 0) const;
	void Split(TDynArray<FString> &tokens, const FString &delimiter, int keepEmpty = 0) const;
	TDynArray<FString> Split(const char *delimiter, int keepEmpty = 0) const;
	TDynArray<FString> Split(const FString &delimiter, int keepEmpty = 0) const;

	// ---- UTF-8 and numbers ----
	size_t CodePointCount() const;
	// Decodes the character at byte position pos and advances pos past it; 0 at the terminator
	// (pos still advances by one).
	int GetNextCodePoint(int &pos) const;
	long AsLong(int base = 10) const;
	unsigned long AsULong(int base = 10) const;
	double AsDouble() const;
	bool IsIntegerText() const;
	bool IsFloatText() const;

	// ---- access and comparison ----
	const char *GetText() const { return Str; }
	size_t Length() const { return Data()->Len; }
	bool IsEmpty() const { return Data()->Len == 0; }
	char operator[](size_t index) const { return Str[index]; }

	// strcmp / strcasecmp of the texts (so both stop at the first NUL).
	int Compare(const char *other) const { return strcmp(Str, other); }
	int CompareNoCase(const char *other) const;

	friend bool operator==(const FString &a, const FString &b) { return strcmp(a.Str, b.Str) == 0; }
	friend bool operator==(const FString &a, const char *b) { return strcmp(a.Str, b) == 0; }
	friend std::strong_ordering operator<=>(const FString &a, const FString &b)
	{
		return strcmp(a.Str, b.Str) <=> 0;
	}
	friend std::strong_ordering operator<=>(const FString &a, const char *b)
	{
		return strcmp(a.Str, b) <=> 0;
	}

	friend FString operator+(const FString &a, const FString &b) { return FString(a, b); }
	friend FString operator+(const FString &a, const char *b) { return FString(a, b); }
	friend FString operator+(const char *a, const FString &b) { return FString(a, b); }
	friend FString operator+(const FString &a, char b) { return FString(a, b); }
	friend FString operator+(char a, const FString &b) { return FString(a, b); }

protected:
	FStringHeader *Data() const { return reinterpret_cast<FStringHeader *>(Str) - 1; }

	void AttachEmpty() noexcept
	{
		Str = FStringEmpty.Text;
		std::atomic_ref<int32_t>(FStringEmpty.Header.RefCount).fetch_add(1, std::memory_order_relaxed);
	}
	static void Release(FStringHeader *block) noexcept;
	void AttachCopyOf(const FString &other);
	void Concatenate(const char *a, size_t alen, const char *b, size_t blen);

	// Copies n bytes and writes a NUL after them / copies a string's text and its NUL.
	static void StrCopy(char *to, const char *from, size_t n);
	static void StrCopy(char *to, const FString &from);

	static char *FormatCallback(const char *chunk, void *user, int n);
	void SubstituteCore(const char *oldstr, const char *newstr, size_t oldlen, size_t newlen);

	template <class IsMember> void ReplaceCore(IsMember member, char newchar);
	template <class IsMember> void RemoveCore(IsMember member);
	template <class IsMember> void CollapseCore(IsMember member, char newchar);
	template <class IsMember> void StripLeftCore(IsMember member);
	template <class IsMember> void StripRightCore(IsMember member);
	template <class IsMember> void StripLeftRightCore(IsMember member);
	void SplitCore(TDynArray<FString> &tokens, const char *delimiter, size_t delimlen, int keepEmpty) const;

	char *Str;
};

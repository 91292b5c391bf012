// FString's out-of-line members: block management, assignment, formatting through stb_sprintf,
// searching, in-place editing and splitting. The block layout and the sharing rules are in
// fstring.h; character decoding comes from utf8.cpp.
#include "framework/utility/fstring.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <strings.h>

#include "framework/utility/memory.h"
#include "framework/utility/dynarray.h"
#include "framework/utility/utf8.h"

// stb_sprintf's functions are compiled in stbsprintf.cpp.
#include <stb_sprintf.h>

constinit FStringEmptyBlock FStringEmpty = {{0, 2, 2}, {0, 0, 0, 0}};

namespace
{
	// Len and AllocLen are 32-bit: longer texts would wrap around and corrupt the block, so
	// they are refused like any other allocation that cannot be had.
	constexpr size_t MaxStringLength = 0xFFFFFF00u;

	constexpr size_t BlockSize(size_t n)
	{
		return (n + 20) & ~size_t(7);
	}

	// The shared empty block is the only one whose count other threads may touch.
	inline bool IsShared(const FStringHeader *h)
	{
		return h == &FStringEmpty.Header || h->RefCount > 1;
	}

	inline void AddRef(FStringHeader *h)
	{
		if (h == &FStringEmpty.Header)
			std::atomic_ref<int32_t>(h->RefCount).fetch_add(1, std::memory_order_relaxed);
		else
			h->RefCount++;
	}

	inline bool IsSpace(char c)
	{
		return isspace((unsigned char)c) != 0;
	}

	// Membership in a NUL-terminated set: strchr finds the terminator too, so NUL is a member
	// of every set.
	inline bool InSet(const char *set, char c)
	{
		return strchr(set, c) != nullptr;
	}
} // namespace

//==========================================================================
// Blocks
//==========================================================================

FStringHeader *FStringHeader::Alloc(size_t n)
{
	if (n > MaxStringLength) throw std::bad_alloc();
	size_t size = BlockSize(n);
	auto block = static_cast<FStringHeader *>(malloc(size));
	if (block == nullptr) throw std::bad_alloc();
	block->Len = 0;
	block->AllocLen = uint32_t(size - 13);
	block->RefCount = 1;
	return block;
}

FStringHeader *FStringHeader::Realloc(FStringHeader *block, size_t n)
{
	if (n > MaxStringLength) throw std::bad_alloc();
	size_t size = BlockSize(n);
	auto grown = static_cast<FStringHeader *>(realloc(block, size));
	if (grown == nullptr) throw std::bad_alloc(); // the old block is still intact
	grown->AllocLen = uint32_t(size - 13);
	return grown;
}

void FStringHeader::Free(FStringHeader *block)
{
	free(block);
}

FStringHeader *FStringHeader::MakeCopy(const FStringHeader *block)
{
	FStringHeader *copy = Alloc(block->Len);
	memcpy(copy->Text(), block->Text(), block->Len);
	copy->Text()[block->Len] = 0;
	copy->Len = block->Len;
	return copy;
}

void FString::Release(FStringHeader *block) noexcept
{
	if (block == &FStringEmpty.Header)
	{
		std::atomic_ref<int32_t>(block->RefCount).fetch_sub(1, std::memory_order_relaxed);
		return;
	}
	if (block->RefCount-- <= 1) FStringHeader::Free(block);
}

void FString::AttachCopyOf(const FString &other)
{
	FStringHeader *h = other.Data();
	if (h == &FStringEmpty.Header || h->RefCount >= 0)
	{
		AddRef(h);
		Str = other.Str;
	}
	else
	{
		// A locked block belongs to its writer alone.
		Str = FStringHeader::MakeCopy(h)->Text();
	}
}

void FString::StrCopy(char *to, const char *from, size_t n)
{
	memcpy(to, from, n);
	to[n] = 0;
}

void FString::StrCopy(char *to, const FString &from)
{
	memcpy(to, from.Str, from.Length() + 1);
}

// Does p point into this string's block (text, terminator or spare room)?
static inline bool PointsInto(const char *text, const FStringHeader *h, const char *p)
{
	auto a = reinterpret_cast<uintptr_t>(p), lo = reinterpret_cast<uintptr_t>(text);
	return a >= lo && a <= lo + h->AllocLen;
}

//==========================================================================
// Construction
//==========================================================================

FString::FString(const char *text)
{
	if (text == nullptr || *text == 0)
	{
		AttachEmpty();
		return;
	}
	size_t len = strlen(text);
	FStringHeader *h = FStringHeader::Alloc(len);
	StrCopy(h->Text(), text, len);
	h->Len = uint32_t(len);
	Str = h->Text();
}

FString::FString(const char *text, size_t len)
{
	FStringHeader *h = FStringHeader::Alloc(len);
	if (len > 0) memcpy(h->Text(), text, len);
	h->Text()[len] = 0;
	h->Len = uint32_t(len);
	Str = h->Text();
}

FString::FString(char c)
{
	if (c == 0)
	{
		AttachEmpty();
		return;
	}
	FStringHeader *h = FStringHeader::Alloc(1);
	h->Text()[0] = c;
	h->Text()[1] = 0;
	h->Len = 1;
	Str = h->Text();
}

FString::FString(const FString &other)
{
	AttachCopyOf(other);
}

void FString::Concatenate(const char *a, size_t alen, const char *b, size_t blen)
{
	if (alen + blen > MaxStringLength) throw std::bad_alloc();
	FStringHeader *h = FStringHeader::Alloc(alen + blen);
	if (alen > 0) memcpy(h->Text(), a, alen);
	if (blen > 0) memcpy(h->Text() + alen, b, blen);
	h->Text()[alen + blen] = 0;
	h->Len = uint32_t(alen + blen);
	Str = h->Text();
}

FString::FString(const FString &head, const FString &tail)
{
	Concatenate(head.Str, head.Length(), tail.Str, tail.Length());
}

FString::FString(const FString &head, const char *tail)
{
	Concatenate(head.Str, head.Length(), tail, tail ? strlen(tail) : 0);
}

FString::FString(const FString &head, char tail)
{
	Concatenate(head.Str, head.Length(), &tail, tail != 0);
}

FString::FString(const char *head, const FString &tail)
{
	Concatenate(head, head ? strlen(head) : 0, tail.Str, tail.Length());
}

FString::FString(const char *head, const char *tail)
{
	Concatenate(head, head ? strlen(head) : 0, tail, tail ? strlen(tail) : 0);
}

FString::FString(char head, const FString &tail)
{
	Concatenate(&head, head != 0, tail.Str, tail.Length());
}

FString FString::MakeFormatted(const char *fmt, ...)
{
	FString result;
	va_list args;
	va_start(args, fmt);
	result.VFormat(fmt, args);
	va_end(args);
	return result;
}

//==========================================================================
// Assignment and appending
//==========================================================================

FString &FString::operator=(const FString &other)
{
	if (this != &other)
	{
		FStringHeader *old = Data();
		AttachCopyOf(other);
		Release(old);
	}
	return *this;
}

FString &FString::operator=(FString &&other) noexcept
{
	if (this != &other)
	{
		Release(Data());
		Str = other.Str;
		other.AttachEmpty();
	}
	return *this;
}

FString &FString::operator=(const char *text)
{
	if (text == Str) return *this;
	FStringHeader *old = Data();
	if (text == nullptr || *text == 0)
	{
		AttachEmpty();
	}
	else
	{
		// The source may lie in our own text: copy first, release after.
		size_t len = strlen(text);
		FStringHeader *h = FStringHeader::Alloc(len);
		StrCopy(h->Text(), text, len);
		h->Len = uint32_t(len);
		Str = h->Text();
	}
	Release(old);
	return *this;
}

void FString::AssignRange(const char *text, size_t len)
{
	FStringHeader *old = Data();
	if (len == 0)
	{
		AttachEmpty();
		Release(old);
	}
	else if (PointsInto(Str, old, text))
	{
		// Resizing could move or free the source; read it from the old block instead.
		FStringHeader *h = FStringHeader::Alloc(len);
		StrCopy(h->Text(), text, len);
		h->Len = uint32_t(len);
		Str = h->Text();
		Release(old);
	}
	else
	{
		ResizeBuffer(len);
		StrCopy(Str, text, len);
	}
}

void FString::AppendRange(const char *text, size_t len)
{
	if (len == 0) return;
	FStringHeader *old = Data();
	size_t oldlen = old->Len;
	if (oldlen + len > MaxStringLength) throw std::bad_alloc();
	if (PointsInto(Str, old, text))
	{
		// Appending (part of) ourselves: build the result in a fresh block while the old one,
		// which the source points into, is still alive.
		FStringHeader *h = FStringHeader::Alloc(oldlen + len);
		memcpy(h->Text(), Str, oldlen);
		StrCopy(h->Text() + oldlen, text, len);
		h->Len = uint32_t(oldlen + len);
		h->RefCount = old->RefCount < 0 ? old->RefCount : 1; // a locked string stays locked
		Str = h->Text();
		if (old->RefCount < 0)
			FStringHeader::Free(old);
		else
			Release(old);
		return;
	}
	ResizeBuffer(oldlen + len);
	StrCopy(Str + oldlen, text, len);
}

FString &FString::operator+=(const char *text)
{
	if (text != nullptr) AppendRange(text, strlen(text));
	return *this;
}

FString &FString::operator+=(const FString &other)
{
	AppendRange(other.Str, other.Length());
	return *this;
}

FString &FString::operator+=(char c)
{
	size_t len = Length();
	ResizeBuffer(len + 1);
	Str[len] = c;
	Str[len + 1] = 0;
	return *this;
}

void FString::AppendCodePoint(int codepoint)
{
	char bytes[4];
	int size;
	if (EncodeUTF8Char(codepoint, bytes, &size) == 0) AppendRange(bytes, size);
}

//==========================================================================
// Formatting
//==========================================================================

namespace
{
	// What the formatter's callback works on. Original is the block the string held when
	// formatting began: the caller's arguments may point into it, so it is never moved or
	// freed before the formatter is done (Retired holds it meanwhile).
	struct FormatContext
	{
		FString *Target;
		FStringHeader *Original;
		FStringHeader *Retired;
		char Staging[STB_SPRINTF_MIN];
	};
} // namespace

char *FString::FormatCallback(const char *chunk, void *user, int n)
{
	auto ctx = static_cast<FormatContext *>(user);
	FString *s = ctx->Target;
	FStringHeader *h = s->Data();
	size_t len = h->Len, need = len + size_t(n);
	// A shared block is never written, even when it has room: its other holders would see it.
	if (IsShared(h) || h->AllocLen < need)
	{
		// Geometric: a long argument arrives in many chunks, and growing by one chunk at a time
		// would copy the whole text once per chunk.
		size_t grown = (std::max(need, size_t(h->AllocLen) + h->AllocLen / 2) + 127) & ~size_t(127);
		if (h == ctx->Original && !IsShared(h))
		{
			FStringHeader *nh = FStringHeader::Alloc(grown);
			memcpy(nh->Text(), h->Text(), len);
			nh->RefCount = h->RefCount;
			s->Str = nh->Text();
			ctx->Retired = h;
		}
		else
		{
			s->ResizeBuffer(grown);
		}
		h = s->Data();
	}
	memcpy(s->Str + len, chunk, n);
	s->Str[need] = 0;
	h->Len = uint32_t(need);
	return ctx->Staging;
}

void FString::Format(const char *fmt, ...)
{
	va_list args;
	va_start(args, fmt);
	VFormat(fmt, args);
	va_end(args);
}

void FString::VFormat(const char *fmt, va_list args)
{
	FStringHeader *old = Data();
	FStringHeader *fresh = FStringHeader::Alloc(128); // 144 bytes: most messages fit
	fresh->Text()[0] = 0;
	Str = fresh->Text();
	FormatContext ctx;
	ctx.Target = this;
	ctx.Original = nullptr; // no argument can point into the fresh block: it may simply grow
	ctx.Retired = nullptr;
	try
	{
		stbsp_vsprintfcb(FormatCallback, &ctx, ctx.Staging, fmt, args);
	}
	catch (...)
	{
		FStringHeader::Free(Data());
		Str = old->Text();
		throw;
	}
	// Only now may the old text go: it may have been one of the arguments.
	Release(old);
}

void FString::AppendFormat(const char *fmt, ...)
{
	va_list args;
	va_start(args, fmt);
	VAppendFormat(fmt, args);
	va_end(args);
}

void FString::VAppendFormat(const char *fmt, va_list args)
{
	FormatContext ctx;
	ctx.Target = this;
	ctx.Original = Data();
	ctx.Retired = nullptr;
	size_t oldlen = Length();
	try
	{
		stbsp_vsprintfcb(FormatCallback, &ctx, ctx.Staging, fmt, args);
	}
	catch (...)
	{
		// Back to the text as it was: the original block if it was kept aside, else the old
		// characters at the front of the current one.
		if (ctx.Retired != nullptr)
		{
			FStringHeader::Free(Data());
			Str = ctx.Retired->Text();
		}
		FStringHeader *h = Data();
		if (h->Len != oldlen)
		{
			h->Len = uint32_t(oldlen);
			Str[oldlen] = 0;
		}
		throw;
	}
	if (ctx.Retired != nullptr) FStringHeader::Free(ctx.Retired);
}

//==========================================================================
// Buffer control
//==========================================================================

void FString::ResizeBuffer(size_t n)
{
	FStringHeader *h = Data();
	if (IsShared(h))
	{
		FStringHeader *fresh = FStringHeader::Alloc(n);
		size_t keep = n < h->Len ? n : h->Len;
		StrCopy(fresh->Text(), Str, keep);
		fresh->Len = uint32_t(n);
		Str = fresh->Text();
		Release(h);
	}
	else
	{
		if (h->AllocLen < n)
		{
			h = FStringHeader::Realloc(h, n);
			Str = h->Text();
		}
		h->Len = uint32_t(n);
	}
}

void FString::NewBuffer(size_t n)
{
	FStringHeader *old = Data();
	FStringHeader *h = FStringHeader::Alloc(n);
	h->Len = uint32_t(n);
	h->Text()[n] = 0;
	Str = h->Text();
	Release(old);
}

char *FString::LockBuffer()
{
	FStringHeader *h = Data();
	if (IsShared(h))
	{
		FStringHeader *copy = FStringHeader::MakeCopy(h);
		copy->RefCount = -1;
		Str = copy->Text();
		Release(h);
	}
	else if (h->RefCount >= 0)
	{
		h->RefCount = -1;
	}
	else
	{
		h->RefCount--;
	}
	return Str;
}

void FString::UnlockBuffer()
{
	// Only a locked block changes: raising the count of an unlocked one (an unlock without its
	// lock) would make it look shared forever and leak it.
	FStringHeader *h = Data();
	if (h == &FStringEmpty.Header || h->RefCount >= 0) return;
	if (h->RefCount == -1)
		h->RefCount = 1;
	else
		h->RefCount++;
}

char *FString::AllocLockedBuffer(size_t n)
{
	FStringHeader *old = Data();
	FStringHeader *h = FStringHeader::Alloc(n);
	h->Len = uint32_t(n);
	h->RefCount = -1;
	h->Text()[n] = 0;
	Str = h->Text();
	Release(old);
	return Str;
}

//==========================================================================
// Substrings and editing
//==========================================================================

FString FString::Left(size_t n) const
{
	size_t len = Length();
	return FString(Str, n < len ? n : len);
}

FString FString::Right(size_t n) const
{
	size_t len = Length();
	if (n > len) n = len;
	return FString(Str + len - n, n);
}

FString FString::Mid(size_t pos, size_t n) const
{
	size_t len = Length();
	if (pos >= len) return FString();
	if (n > len - pos) n = len - pos; // also catches pos + n overflowing
	return FString(Str + pos, n);
}

void FString::Truncate(size_t n)
{
	if (n == 0)
	{
		FStringHeader *old = Data();
		AttachEmpty();
		Release(old);
	}
	else if (n < Length())
	{
		ResizeBuffer(n);
		Str[n] = 0;
	}
}

void FString::Remove(size_t pos, size_t n)
{
	FStringHeader *h = Data();
	size_t len = h->Len;
	if (pos >= len) return;
	if (n >= len - pos)
	{
		Truncate(pos);
		return;
	}
	if (!IsShared(h))
	{
		memmove(Str + pos, Str + pos + n, len - pos - n);
		memset(Str + len - n, 0, n);
		h->Len = uint32_t(len - n);
	}
	else
	{
		FStringHeader *fresh = FStringHeader::Alloc(len - n);
		memcpy(fresh->Text(), Str, pos);
		StrCopy(fresh->Text() + pos, Str + pos + n, len - pos - n);
		fresh->Len = uint32_t(len - n);
		Str = fresh->Text();
		Release(h);
	}
}

void FString::RemoveLastCodePoint()
{
	for (long i = long(Length()) - 1; i >= 1; --i)
	{
		unsigned char c = Str[i];
		if (c < 0x80 || c >= 0xC0)
		{
			Truncate(i);
			return;
		}
	}
	Truncate(0);
}

void FString::Insert(size_t pos, const char *text, size_t n)
{
	if (n == 0) return;
	FStringHeader *h = Data();
	size_t len = h->Len;
	if (pos >= len)
	{
		AppendRange(text, n);
		return;
	}
	if (len + n > MaxStringLength) throw std::bad_alloc();
	if (!IsShared(h) && !PointsInto(Str, h, text))
	{
		ResizeBuffer(len + n);
		memmove(Str + pos + n, Str + pos, len - pos + 1);
		memcpy(Str + pos, text, n);
	}
	else
	{
		// Shared, or inserting part of ourselves: the old block stays intact until the new
		// text is complete.
		FStringHeader *fresh = FStringHeader::Alloc(len + n);
		memcpy(fresh->Text(), Str, pos);
		memcpy(fresh->Text() + pos, text, n);
		StrCopy(fresh->Text() + pos + n, Str + pos, len - pos);
		fresh->Len = uint32_t(len + n);
		fresh->RefCount = h->RefCount < 0 ? h->RefCount : 1;
		Str = fresh->Text();
		if (h->RefCount < 0)
			FStringHeader::Free(h);
		else
			Release(h);
	}
}

void FString::Insert(size_t pos, const FString &text)
{
	Insert(pos, text.Str, text.Length());
}

void FString::Insert(size_t pos, const char *text)
{
	if (text != nullptr) Insert(pos, text, strlen(text));
}

//==========================================================================
// Searches
//==========================================================================

long FString::IndexOf(const char *pattern, long start) const
{
	if (start < 0) start = 0;
	if (start > 0 && size_t(start) >= Length()) return -1;
	const char *found = strstr(Str + start, pattern);
	return found ? long(found - Str) : -1;
}

long FString::IndexOf(const FString &pattern, long start) const
{
	return IndexOf(pattern.Str, start);
}

long FString::IndexOf(char c, long start) const
{
	if (start < 0) start = 0;
	if (start > 0 && size_t(start) >= Length()) return -1;
	const char *found = strchr(Str + start, c);
	return found ? long(found - Str) : -1;
}

long FString::IndexOfAny(const char *charset, long start) const
{
	if (start < 0) start = 0;
	if (start > 0 && size_t(start) >= Length()) return -1;
	const char *found = strpbrk(Str + start, charset);
	return found ? long(found - Str) : -1;
}

long FString::IndexOfAny(const FString &charset, long start) const
{
	return IndexOfAny(charset.Str, start);
}

// The end of a backward search: min(end, Len), or -1 for a negative end.
static inline long SearchEnd(long end, size_t len)
{
	if (end < 0) return -1;
	return size_t(end) < len ? end : long(len);
}

long FString::LastIndexOf(char c) const
{
	return LastIndexOf(c, long(Length()));
}

long FString::LastIndexOf(char c, long end) const
{
	for (long i = SearchEnd(end, Length()) - 1; i >= 0; --i)
	{
		if (Str[i] == c) return i;
	}
	return -1;
}

long FString::LastIndexOfAny(const char *charset, long end) const
{
	for (long i = SearchEnd(end, Length()) - 1; i >= 0; --i)
	{
		if (InSet(charset, Str[i])) return i;
	}
	return -1;
}

long FString::LastIndexOfAny(const FString &charset, long end) const
{
	return LastIndexOfAny(charset.Str, end);
}

long FString::LastIndexOfAny(const char *charset) const
{
	return LastIndexOfAny(charset, long(Length()));
}

long FString::LastIndexOfAny(const FString &charset) const
{
	return LastIndexOfAny(charset.Str, long(Length()));
}

long FString::LastIndexOf(const char *pattern) const
{
	size_t len = Length(), plen = strlen(pattern);
	if (plen > len) return -1;
	for (long i = long(len - plen); i >= 0; --i)
	{
		if (memcmp(Str + i, pattern, plen) == 0) return i;
	}
	return -1;
}

long FString::LastIndexOf(const FString &pattern) const
{
	return LastIndexOf(pattern.Str);
}

long FString::LastIndexOf(const FString &pattern, long end) const
{
	long e = SearchEnd(end, Length());
	if (e < 0) return -1;
	size_t plen = strlen(pattern.Str);
	if (plen == 0) return e - 1;
	if (plen > size_t(e)) return -1;
	for (long i = e - long(plen); i >= 0; --i)
	{
		if (memcmp(Str + i, pattern.Str, plen) == 0) return i + long(plen) - 1;
	}
	return -1;
}

long FString::RightIndexOf(const char *pattern, long pos, size_t patternlen) const
{
	size_t len = Length();
	if (pos < 0 || patternlen > len) return -1;
	long i = size_t(pos) + patternlen > len ? long(len - patternlen) : pos;
	for (; i >= 0; --i)
	{
		if (memcmp(Str + i, pattern, patternlen) == 0) return i;
	}
	return -1;
}

long FString::RightIndexOf(const char *pattern, long pos) const
{
	return RightIndexOf(pattern, pos, strlen(pattern));
}

long FString::RightIndexOf(const FString &pattern, long pos) const
{
	return RightIndexOf(pattern.Str, pos, strlen(pattern.Str));
}

//==========================================================================
// In-place transformations
//==========================================================================

void FString::ToUpper()
{
	size_t len = Length();
	if (len == 0) return;
	char *p = LockBuffer();
	for (size_t i = 0; i < len; ++i)
		p[i] = (char)toupper((unsigned char)p[i]);
	UnlockBuffer();
}

void FString::ToLower()
{
	size_t len = Length();
	if (len == 0) return;
	char *p = LockBuffer();
	for (size_t i = 0; i < len; ++i)
		p[i] = (char)tolower((unsigned char)p[i]);
	UnlockBuffer();
}

// The character rewriting loops, shared by the single-character and the character-set forms.
template <class IsMember> void FString::ReplaceCore(IsMember member, char newchar)
{
	size_t len = Length();
	char *p = LockBuffer();
	for (size_t i = 0; i < len; ++i)
	{
		if (member(p[i])) p[i] = newchar;
	}
	UnlockBuffer();
}

template <class IsMember> void FString::RemoveCore(IsMember member)
{
	size_t len = Length();
	char *p = LockBuffer();
	size_t j = 0;
	for (size_t i = 0; i < len; ++i)
	{
		if (!member(p[i])) p[j++] = p[i];
	}
	p[j] = 0;
	UnlockBuffer();
	ResizeBuffer(j);
}

// Each run of members becomes one newchar.
template <class IsMember> void FString::CollapseCore(IsMember member, char newchar)
{
	size_t len = Length();
	char *p = LockBuffer();
	size_t j = 0;
	bool inrun = false;
	for (size_t i = 0; i < len; ++i)
	{
		if (member(p[i]))
		{
			if (!inrun) p[j++] = newchar;
			inrun = true;
		}
		else
		{
			p[j++] = p[i];
			inrun = false;
		}
	}
	p[j] = 0;
	UnlockBuffer();
	ResizeBuffer(j);
}

void FString::ReplaceCharacters(char oldchar, char newchar)
{
	if (oldchar == 0 || Length() == 0) return;
	ReplaceCore([oldchar](char c) { return c == oldchar; }, newchar);
}

void FString::ReplaceCharacters(const char *oldcharset, char newchar)
{
	if (oldcharset == nullptr || *oldcharset == 0 || Length() == 0) return;
	ReplaceCore([oldcharset](char c) { return InSet(oldcharset, c); }, newchar);
}

void FString::RemoveChars(char oldchar)
{
	if (oldchar == 0 || Length() == 0) return;
	RemoveCore([oldchar](char c) { return c == oldchar; });
}

void FString::RemoveChars(const char *oldcharset)
{
	if (oldcharset == nullptr || *oldcharset == 0 || Length() == 0) return;
	RemoveCore([oldcharset](char c) { return InSet(oldcharset, c); });
}

void FString::CollapseChars(char oldchar, char newchar)
{
	if (Length() == 0) return;
	CollapseCore([oldchar](char c) { return c == oldchar; }, newchar);
}

void FString::CollapseChars(char oldchar)
{
	CollapseChars(oldchar, oldchar);
}

void FString::CollapseChars(const char *oldcharset, char newchar)
{
	if (oldcharset == nullptr || Length() == 0) return;
	CollapseCore([oldcharset](char c) { return InSet(oldcharset, c); }, newchar);
}

void FString::SubstituteCore(const char *oldstr, const char *newstr, size_t oldlen, size_t newlen)
{
	if (oldstr == nullptr || oldlen == 0 || newstr == nullptr) return;

	// Pattern or replacement taken from our own text would change under our feet.
	FString oldcopy, newcopy;
	if (PointsInto(Str, Data(), oldstr))
	{
		oldcopy = FString(oldstr, oldlen);
		oldstr = oldcopy.Str;
	}
	if (PointsInto(Str, Data(), newstr))
	{
		newcopy = FString(newstr, newlen);
		newstr = newcopy.Str;
	}

	// The search stops at the first NUL after where it starts, as strstr would, but is bounded by
	// that NUL found once rather than by a strlen per occurrence, which made a text of many
	// occurrences quadratic wherever strstr measures its haystack.
	const std::string_view pattern(oldstr);
	const auto nulFrom = [this](size_t from)
	{
		const void *nul = memchr(Str + from, 0, Length() - from);
		return nul != nullptr ? size_t(static_cast<const char *>(nul) - Str) : Length();
	};
	size_t end = nulFrom(0);
	const auto find = [&](size_t offset)
	{
		if (offset > end) end = nulFrom(offset);
		return std::string_view(Str, end).find(pattern, offset);
	};

	if (oldlen == newlen)
	{
		LockBuffer();
		for (size_t offset = 0; offset < Length();)
		{
			const size_t k = find(offset);
			if (k == std::string_view::npos) break;
			memcpy(Str + k, newstr, newlen);
			offset = k + newlen; // replaced text is not searched again
		}
		UnlockBuffer();
		return;
	}
	// A length change builds the result in one pass: moving the tail at every occurrence made a
	// text with many occurrences quadratic.
	std::string result;
	size_t offset = 0;
	while (offset < Length())
	{
		const size_t k = find(offset);
		if (k == std::string_view::npos) break;
		if (result.empty()) result.reserve(Length() + newlen);
		result.append(Str + offset, k - offset);
		result.append(newstr, newlen);
		offset = k + oldlen;
	}
	if (offset == 0) return;
	result.append(Str + offset, Length() - offset);
	*this = FString(result.data(), result.size());
}

void FString::Substitute(const char *oldstr, const char *newstr)
{
	if (oldstr == nullptr || newstr == nullptr) return;
	SubstituteCore(oldstr, newstr, strlen(oldstr), strlen(newstr));
}

void FString::Substitute(const FString &oldstr, const FString &newstr)
{
	Substitute(oldstr.Str, newstr.Str);
}

void FString::Substitute(const char *oldstr, const FString &newstr)
{
	Substitute(oldstr, newstr.Str);
}

void FString::Substitute(const FString &oldstr, const char *newstr)
{
	Substitute(oldstr.Str, newstr);
}

// Keeps the characters [first, first + n) of the text: moved to the front in place when the
// block is ours alone, else copied into a fresh block.
template <class IsMember> void FString::StripLeftCore(IsMember member)
{
	size_t len = Length();
	if (len == 0) return;
	size_t i = 0;
	while (i < len && member(Str[i]))
		++i;
	if (i == 0) return;
	if (!IsShared(Data()))
	{
		memmove(Str, Str + i, len - i + 1);
		ResizeBuffer(len - i);
	}
	else
	{
		*this = FString(Str + i, len - i);
	}
}

template <class IsMember> void FString::StripRightCore(IsMember member)
{
	size_t len = Length();
	if (len == 0) return;
	size_t keep = len;
	while (keep > 0 && member(Str[keep - 1]))
		--keep;
	if (keep == len) return;
	if (!IsShared(Data()))
	{
		Str[keep] = 0;
		ResizeBuffer(keep);
	}
	else
	{
		*this = FString(Str, keep);
	}
}

template <class IsMember> void FString::StripLeftRightCore(IsMember member)
{
	size_t len = Length();
	if (len == 0) return;
	size_t first = 0;
	while (first < len && member(Str[first]))
		++first;
	size_t last = len; // one past the last kept character
	while (last > first && member(Str[last - 1]))
		--last;
	if (first == 0 && last == len) return;
	size_t keep = last - first;
	if (!IsShared(Data()))
	{
		memmove(Str, Str + first, keep);
		Str[keep] = 0;
		ResizeBuffer(keep);
	}
	else
	{
		*this = FString(Str + first, keep);
	}
}

void FString::StripLeft()
{
	StripLeftCore(IsSpace);
}

void FString::StripRight()
{
	StripRightCore(IsSpace);
}

void FString::StripLeftRight()
{
	StripLeftRightCore(IsSpace);
}

void FString::StripLeft(const char *charset)
{
	if (charset == nullptr) return;
	StripLeftCore([charset](char c) { return InSet(charset, c); });
}

void FString::StripRight(const char *charset)
{
	if (charset == nullptr) return;
	StripRightCore([charset](char c) { return InSet(charset, c); });
}

void FString::StripLeftRight(const char *charset)
{
	if (charset == nullptr) return;
	StripLeftRightCore([charset](char c) { return InSet(charset, c); });
}

void FString::StripLeft(const FString &charset)
{
	FString set(charset); // survives even when charset is this very string
	StripLeft(set.Str);
}

void FString::StripRight(const FString &charset)
{
	FString set(charset);
	StripRight(set.Str);
}

void FString::StripLeftRight(const FString &charset)
{
	FString set(charset);
	StripLeftRight(set.Str);
}

//==========================================================================
// New strings from old
//==========================================================================

namespace
{
	// The temporary output of the case mappings: counted memory, grown by the array rule, freed
	// on every way out.
	struct CaseMapBuffer
	{
		char *Array = nullptr;
		uint32_t Count = 0;
		uint32_t Most = 0;

		~CaseMapBuffer() { M_CheckedFree(Array); }

		void Append(const char *bytes, int n)
		{
			size_t need = size_t(Count) + n;
			if (need > Most)
			{
				size_t most = Most < 16 ? 16 : Most + Most / 2;
				if (most < need) most = need;
				Array = static_cast<char *>(M_CheckedRealloc(Array, most));
				Most = uint32_t(most);
			}
			memcpy(Array + Count, bytes, n);
			Count += n;
		}
	};

	FString MapCase(const char *text, size_t len, const uint16_t *map)
	{
		CaseMapBuffer buffer;
		if (len > 0)
		{
			buffer.Array = static_cast<char *>(M_CheckedMalloc(len));
			buffer.Most = uint32_t(len);
		}
		for (;;)
		{
			int c = DecodeNextChar(&text);
			if (c == 0) break;
			if (c < 65536) c = map[c];
			char bytes[4];
			int size;
			if (EncodeUTF8Char(c, bytes, &size) == 0) buffer.Append(bytes, size);
		}
		return FString(buffer.Array, buffer.Count);
	}
} // namespace

FString FString::MakeUpper() const
{
	return MapCase(Str, Length(), UpperCaseMap);
}

FString FString::MakeLower() const
{
	return MapCase(Str, Length(), LowerCaseMap);
}

void FString::SplitCore(TDynArray<FString> &tokens, const char *delimiter, size_t delimlen,
                        int keepEmpty) const
{
	// Work on a copy: `this` may itself be an element of `tokens` and move when it grows.
	const FString self(*this);
	size_t len = self.Length();
	if (len == 0) return;
	if (delimlen == 0)
	{
		// Nothing to split at: the whole text is the one piece.
		tokens.Push(FString(self.Str, len));
		return;
	}
	size_t start = 0;
	for (;;)
	{
		long found = self.IndexOf(delimiter, long(start));
		size_t end = found < 0 ? len : size_t(found);
		if (end != start || keepEmpty == 1) tokens.Push(FString(self.Str + start, end - start));
		start = end + delimlen;
		if (start > len) break;
	}
}

void FString::Split(TDynArray<FString> &tokens, const char *delimiter, int keepEmpty) const
{
	SplitCore(tokens, delimiter, strlen(delimiter), keepEmpty);
}

void FString::Split(TDynArray<FString> &tokens, const FString &delimiter, int keepEmpty) const
{
	const FString delim(delimiter);
	SplitCore(tokens, delim.Str, strlen(delim.Str), keepEmpty);
}

TDynArray<FString> FString::Split(const char *delimiter, int keepEmpty) const
{
	TDynArray<FString> tokens;
	Split(tokens, delimiter, keepEmpty);
	return tokens;
}

TDynArray<FString> FString::Split(const FString &delimiter, int keepEmpty) const
{
	TDynArray<FString> tokens;
	Split(tokens, delimiter, keepEmpty);
	return tokens;
}

//==========================================================================
// UTF-8 and numbers
//==========================================================================

size_t FString::CodePointCount() const
{
	const char *p = Str;
	size_t count = 0;
	while (DecodeNextChar(&p) != 0)
		++count;
	return count;
}

int FString::GetNextCodePoint(int &pos) const
{
	// A position outside the text reads as the terminator, so a decoding loop still ends.
	if (pos < 0 || size_t(pos) >= Length())
	{
		++pos;
		return 0;
	}
	const char *p = Str + pos;
	int c = DecodeNextChar(&p);
	pos = int(p - Str);
	return c;
}

long FString::AsLong(int base) const
{
	return strtoll(Str, nullptr, base);
}

unsigned long FString::AsULong(int base) const
{
	return strtoull(Str, nullptr, base);
}

double FString::AsDouble() const
{
	return strtod(Str, nullptr);
}

bool FString::IsIntegerText() const
{
	const unsigned char *p = reinterpret_cast<const unsigned char *>(Str);
	if (p[0] == '0' && p[1] == 0) return true;
	if (*p == 0) return false;
	while (isspace(*p))
		++p;
	if (*p == 0) return false;
	if (*p == '+' || *p == '-') ++p;
	if (*p >= '1' && *p <= '9')
	{
		while (isdigit(*p))
			++p;
	}
	else if (*p == '0')
	{
		++p;
		if (*p == 'x' || *p == 'X')
		{
			++p;
			if (!isxdigit(*p)) return false;
			while (isxdigit(*p))
				++p;
		}
		else if (*p >= '0' && *p <= '7')
		{
			while (*p >= '0' && *p <= '7')
				++p;
		}
		else
		{
			return false;
		}
	}
	else
	{
		return false;
	}
	while (isspace(*p))
		++p;
	return *p == 0;
}

bool FString::IsFloatText() const
{
	const unsigned char *p = reinterpret_cast<const unsigned char *>(Str);
	while (isspace(*p))
		++p;
	if (*p == '+' || *p == '-') ++p;
	while (isdigit(*p))
		++p;
	if (*p == '.')
	{
		++p;
		if (!isdigit(*p)) return false;
		while (isdigit(*p))
			++p;
	}
	if (*p == 'e' || *p == 'E' || *p == 'd' || *p == 'D')
	{
		++p;
		if (*p == '+' || *p == '-') ++p;
		while (isdigit(*p))
			++p;
	}
	while (isspace(*p))
		++p;
	return *p == 0;
}

int FString::CompareNoCase(const char *other) const
{
	return strcasecmp(Str, other);
}

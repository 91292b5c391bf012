// TDynArray, the engine's growable array, and TDeletingArray, an array of owned pointers. Storage
// comes from the counted allocation (memory.h) and moves as raw bytes when it grows, so element
// types must tolerate being relocated by memcpy (numbers, pointers, FString, FName, nested
// containers and plain records of these all do). The hash map is in tmap.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>

#include "framework/utility/memory.h"

// Reports a growth whose element count or byte size cannot be represented; fatal, with the
// allocation failure message of the byte size that was asked for.
[[noreturn]] void TDynArray_SizeOverflow(uint64_t count, size_t elementsize);

template <class T> class TDynArray
{
public:
	using value_type = T;
	using iterator = T *;
	using const_iterator = const T *;

	TDynArray() noexcept = default;
	TDynArray(std::initializer_list<T> items)
	{
		Grow(unsigned(items.size()));
		for (const T &item : items)
		{
			::new (static_cast<void *>(Array + Count)) T(item);
			Count++;
		}
	}
	TDynArray(const TDynArray &other) { CopyFrom(other); }
	TDynArray(TDynArray &&other) noexcept : Array(other.Array), Count(other.Count), Most(other.Most)
	{
		other.Array = nullptr;
		other.Count = other.Most = 0;
	}
	~TDynArray()
	{
		DestroyRange(0, Count);
		M_CheckedFree(Array);
	}

	TDynArray &operator=(const TDynArray &other)
	{
		if (&other != this)
		{
			DestroyRange(0, Count);
			M_CheckedFree(Array);
			Array = nullptr;
			Count = Most = 0;
			CopyFrom(other);
		}
		return *this;
	}
	TDynArray &operator=(TDynArray &&other) noexcept
	{
		if (&other != this)
		{
			DestroyRange(0, Count);
			M_CheckedFree(Array);
			Array = other.Array;
			Count = other.Count;
			Most = other.Most;
			other.Array = nullptr;
			other.Count = other.Most = 0;
		}
		return *this;
	}

	// ---- access (indices are not checked) ----
	T &operator[](size_t index) { return Array[index]; }
	const T &operator[](size_t index) const { return Array[index]; }
	T &Last() { return Array[Count - 1]; }
	const T &Last() const { return Array[Count - 1]; }
	unsigned Size() const { return Count; }
	unsigned Max() const { return Most; }
	bool IsEmpty() const { return Count == 0; }
	T *Data() { return Array; }
	const T *Data() const { return Array; }
	T *begin() { return Array; }
	T *end() { return Array + Count; }
	const T *begin() const { return Array; }
	const T *end() const { return Array + Count; }

	// ---- changing the contents ----

	// Room for Count + amount elements; Count is unchanged. New capacity: the largest of the need,
	// 16 and one and a half times the old capacity.
	void Grow(unsigned amount)
	{
		uint64_t needed = uint64_t(Count) + amount;
		if (needed > Most)
		{
			Reallocate(needed);
		}
	}

	// Returns the new element's index. The item may be an element of this array.
	unsigned Push(const T &item)
	{
		if (Count == Most && IsElement(&item))
		{
			size_t at = &item - Array;
			Grow(1);
			::new (static_cast<void *>(Array + Count)) T(Array[at]);
		}
		else
		{
			Grow(1);
			::new (static_cast<void *>(Array + Count)) T(item);
		}
		return Count++;
	}
	unsigned Push(T &&item)
	{
		if (Count == Most && IsElement(&item))
		{
			size_t at = &item - Array;
			Grow(1);
			::new (static_cast<void *>(Array + Count)) T(std::move(Array[at]));
		}
		else
		{
			Grow(1);
			::new (static_cast<void *>(Array + Count)) T(std::move(item));
		}
		return Count++;
	}

	// Removes and destroys the last element; false when there is none.
	bool Pop()
	{
		if (Count == 0)
		{
			return false;
		}
		Array[--Count].~T();
		return true;
	}
	// The same, handing the removed element out first.
	bool Pop(T &item)
	{
		if (Count == 0)
		{
			return false;
		}
		item = std::move(Array[Count - 1]);
		Array[--Count].~T();
		return true;
	}

	// Appends amount elements (default-initialised: plain types keep whatever the memory held)
	// and returns the index of the first.
	unsigned Reserve(unsigned amount)
	{
		Grow(amount);
		unsigned first = Count;
		for (unsigned i = 0; i < amount; i++)
		{
			::new (static_cast<void *>(Array + first + i)) T;
		}
		Count += amount;
		return first;
	}

	// Grows with value-initialised elements (zero for plain types) or destroys the tail. The
	// storage never shrinks here.
	void Resize(unsigned n)
	{
		if (n > Count)
		{
			Grow(n - Count);
			for (unsigned i = Count; i < n; i++)
			{
				::new (static_cast<void *>(Array + i)) T();
			}
			Count = n;
		}
		else if (n < Count)
		{
			DestroyRange(n, Count);
			Count = n;
		}
	}

	// Inside the array the tail moves up one place; at or past the end the array is first
	// resized to index + 1. The item may be an element of this array.
	void Insert(unsigned index, const T &item)
	{
		if (index < Count)
		{
			size_t at = IsElement(&item) ? size_t(&item - Array) : size_t(-1);
			Grow(1);
			memmove(static_cast<void *>(Array + index + 1), static_cast<const void *>(Array + index),
			        sizeof(T) * (Count - index));
			Count++;
			if (at == size_t(-1))
			{
				::new (static_cast<void *>(Array + index)) T(item);
			}
			else
			{
				// The item's slot moved up with the tail when it lay at or after the gap.
				::new (static_cast<void *>(Array + index)) T(Array[at >= index ? at + 1 : at]);
			}
		}
		else if (index == UINT32_MAX)
		{
			TDynArray_SizeOverflow(uint64_t(index) + 1, sizeof(T));
		}
		else if (IsElement(&item))
		{
			T copy(item);
			Resize(index + 1);
			Array[index] = std::move(copy);
		}
		else
		{
			Resize(index + 1);
			Array[index] = item;
		}
	}

	// Removes count elements from index (cut to what is there); an index past the end removes
	// nothing.
	void Delete(unsigned index, unsigned count = 1)
	{
		if (index >= Count)
		{
			return;
		}
		if (count > Count - index)
		{
			count = Count - index;
		}
		DestroyRange(index, index + count);
		memmove(static_cast<void *>(Array + index), static_cast<const void *>(Array + index + count),
		        sizeof(T) * (Count - index - count));
		Count -= count;
	}

	// Destroys every element; the storage is kept.
	void Clear()
	{
		DestroyRange(0, Count);
		Count = 0;
	}

	// Makes the storage exactly Count elements, or frees it when the array is empty.
	void ShrinkToFit()
	{
		if (Count < Most)
		{
			Most = Count;
			if (Count == 0)
			{
				M_CheckedFree(Array);
				Array = nullptr;
			}
			else
			{
				size_t bytes = sizeof(T) * size_t(Count);
				Array = static_cast<T *>(M_CheckedRealloc(static_cast<void *>(Array), bytes));
			}
		}
	}

	// Index of the first element equal to the item, or Count when there is none.
	template <class U> unsigned Find(const U &item) const
	{
		for (unsigned i = 0; i < Count; i++)
		{
			if (Array[i] == item)
			{
				return i;
			}
		}
		return Count;
	}

	// Copies the other's elements after these, growing once. The other may be this array.
	void Append(const TDynArray &other)
	{
		unsigned add = other.Count;
		Grow(add);
		for (unsigned i = 0; i < add; i++)
		{
			::new (static_cast<void *>(Array + Count)) T(other.Array[i]);
			Count++;
		}
	}

	// The layout the script VM relies on: storage pointer, element count, capacity.
	T *Array = nullptr;
	uint32_t Count = 0;
	uint32_t Most = 0;

private:
	bool IsElement(const T *item) const { return Array != nullptr && item >= Array && item < Array + Count; }

	void DestroyRange(unsigned from, unsigned to)
	{
		if constexpr (!std::is_trivially_destructible_v<T>)
		{
			for (unsigned i = from; i < to; i++)
			{
				Array[i].~T();
			}
		}
	}

	void Reallocate(uint64_t needed)
	{
		uint64_t most = Most < 16 ? 16 : uint64_t(Most) + Most / 2;
		if (most < needed)
		{
			most = needed;
		}
		if (most > UINT32_MAX)
		{
			if (needed > UINT32_MAX)
			{
				TDynArray_SizeOverflow(needed, sizeof(T));
			}
			most = UINT32_MAX;
		}
		if (most > SIZE_MAX / sizeof(T))
		{
			TDynArray_SizeOverflow(most, sizeof(T));
		}
		Array = static_cast<T *>(M_CheckedRealloc(static_cast<void *>(Array), sizeof(T) * size_t(most)));
		Most = uint32_t(most);
	}

	// Exactly the other's Count (no storage when it is empty), copied element by element.
	void CopyFrom(const TDynArray &other)
	{
		if (other.Count > 0)
		{
			Array = static_cast<T *>(M_CheckedMalloc(sizeof(T) * size_t(other.Count)));
			Most = other.Count;
			for (unsigned i = 0; i < other.Count; i++)
			{
				::new (static_cast<void *>(Array + i)) T(other.Array[i]);
				Count++;
			}
		}
	}
};

// An array of pointers to objects it owns: destroying it, or DeleteAndClear, deletes each one.
// Not copyable, since two arrays would then own the same objects.
template <class T> class TDeletingArray : public TDynArray<T>
{
	static_assert(std::is_pointer_v<T>, "TDeletingArray holds pointers to owned objects");

public:
	TDeletingArray() noexcept = default;
	TDeletingArray(const TDeletingArray &) = delete;
	TDeletingArray &operator=(const TDeletingArray &) = delete;
	TDeletingArray(TDeletingArray &&other) noexcept : TDynArray<T>(std::move(other)) {}
	TDeletingArray &operator=(TDeletingArray &&other) noexcept
	{
		if (&other != this)
		{
			DeleteAndClear();
			TDynArray<T>::operator=(std::move(other));
		}
		return *this;
	}
	~TDeletingArray() { DeleteAndClear(); }

	// Deletes every object in index order and empties the array; the storage is kept.
	void DeleteAndClear()
	{
		for (unsigned i = 0; i < this->Count; i++)
		{
			delete this->Array[i];
		}
		this->Clear();
	}
};

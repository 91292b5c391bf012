// TMap, the engine's hash map: a chained scatter table inside one power-of-two array of nodes
// (collisions take free nodes found from the top of the array downwards, and the array doubles
// when none is left), and TMapIterator to walk it. Storage comes from memory.h; pairs move as raw
// bytes, with the same element rules as TDynArray (dynarray.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "framework/utility/fstring.h"
#include "framework/utility/memory.h"
#include "framework/utility/name.h"
#include "framework/utility/superfasthash.h"

// How a key type hashes and compares. Integers, enums and FName hash to their own value (64-bit
// ones and pointers to the low 32 bits); FString keys hash and compare all their
// bytes (case-sensitively, zero bytes included). Other key types supply a specialisation with the same two
// members.
template <class KT> struct THashTraits
{
	static uint32_t Hash(const KT &key)
	{
		if constexpr (std::is_pointer_v<KT>)
		{
			return uint32_t(reinterpret_cast<uintptr_t>(key));
		}
		else if constexpr (std::is_enum_v<KT>)
		{
			return uint32_t(static_cast<std::underlying_type_t<KT>>(key));
		}
		else
		{
			static_assert(std::is_integral_v<KT>, "this key type needs a THashTraits specialisation");
			return uint32_t(key);
		}
	}
	static bool Equal(const KT &a, const KT &b) { return a == b; }
};

template <> struct THashTraits<FName>
{
	static uint32_t Hash(const FName &key) { return uint32_t(key.GetIndex()); }
	static bool Equal(const FName &a, const FName &b) { return a == b; }
};

template <> struct THashTraits<FString>
{
	static uint32_t Hash(const FString &key) { return SuperFastHash(key.GetText(), key.Length()); }
	// Every byte up to the length, as the hash reads them: texts equal up to a zero byte are two keys.
	static bool Equal(const FString &a, const FString &b)
	{
		return a.Length() == b.Length() && memcmp(a.GetText(), b.GetText(), a.Length()) == 0;
	}
};

// Reports a node array too large to allocate; fatal, with the allocation failure message.
[[noreturn]] void TMap_SizeOverflow(uint64_t nodes, size_t nodesize);

template <class KT, class VT, class MapType> class TMapIterator;

template <class KT, class VT> class TMap
{
public:
	// A node: the chain link, then the pair. Key and Value are only alive in a used node; an
	// empty node has the link value 1.
	struct Node
	{
		Node *Next;
		union
		{
			KT Key;
		};
		union
		{
			VT Value;
		};

		Node() {}
		~Node() {}
		bool IsNil() const { return Next == Nil(); }
	};
	// What iterators hand out: the key and value of a used node (the key must not be changed).
	using Pair = Node;

	TMap() { AllocNodes(1); }
	explicit TMap(unsigned count) { AllocNodes(count); }
	TMap(const TMap &other)
	{
		AllocNodes(other.UsedCount);
		CopyPairs(other);
	}
	TMap(TMap &&other) noexcept
	    : NodeArray(other.NodeArray), LastFree(other.LastFree), NodeCount(other.NodeCount),
	      UsedCount(other.UsedCount)
	{
		other.AllocNodes(1);
	}
	~TMap() { FreeNodes(); }

	TMap &operator=(const TMap &other)
	{
		if (&other != this)
		{
			FreeNodes();
			AllocNodes(other.UsedCount);
			CopyPairs(other);
		}
		return *this;
	}
	TMap &operator=(TMap &&other) noexcept
	{
		if (&other != this)
		{
			FreeNodes();
			NodeArray = other.NodeArray;
			LastFree = other.LastFree;
			NodeCount = other.NodeCount;
			UsedCount = other.UsedCount;
			other.AllocNodes(1);
		}
		return *this;
	}

	void Swap(TMap &other) noexcept
	{
		std::swap(NodeArray, other.NodeArray);
		std::swap(LastFree, other.LastFree);
		std::swap(NodeCount, other.NodeCount);
		std::swap(UsedCount, other.UsedCount);
	}

	// ---- look-up ----

	// The value of a key, or null when the key is absent.
	VT *CheckKey(const KT &key)
	{
		Node *n = FindNode(key);
		return n != nullptr ? &n->Value : nullptr;
	}
	const VT *CheckKey(const KT &key) const
	{
		const Node *n = FindNode(key);
		return n != nullptr ? &n->Value : nullptr;
	}

	// The node of a key, or null. Changes nothing.
	Node *FindNode(const KT &key) { return const_cast<Node *>(std::as_const(*this).FindNode(key)); }
	const Node *FindNode(const KT &key) const
	{
		const Node *n = MainPosition(key);
		if (n->IsNil())
		{
			return nullptr;
		}
		for (; n != nullptr; n = n->Next)
		{
			if (THashTraits<KT>::Equal(n->Key, key))
			{
				return n;
			}
		}
		return nullptr;
	}

	// The node of a key, added with a value-initialised value when absent.
	Node *GetNode(const KT &key)
	{
		bool added;
		Node *n = FindOrAddKey(key, added);
		if (added)
		{
			::new (static_cast<void *>(&n->Value)) VT();
		}
		return n;
	}
	VT &operator[](const KT &key) { return GetNode(key)->Value; }

	// ---- changing the contents ----

	// Overwrites the value of an existing key, else adds the pair.
	VT &Insert(const KT &key, const VT &value)
	{
		bool added;
		Node *n = FindOrAddKey(key, added);
		if (added)
		{
			::new (static_cast<void *>(&n->Value)) VT(value);
		}
		else
		{
			n->Value = value;
		}
		return n->Value;
	}
	VT &Insert(const KT &key, VT &&value)
	{
		bool added;
		Node *n = FindOrAddKey(key, added);
		if (added)
		{
			::new (static_cast<void *>(&n->Value)) VT(std::move(value));
		}
		else
		{
			n->Value = std::move(value);
		}
		return n->Value;
	}

	// Removes a key and destroys its pair; nothing when absent. Nodes freed above LastFree are
	// not reused until the next resize.
	void Remove(const KT &key)
	{
		Node *mp = MainPosition(key);
		if (mp->IsNil())
		{
			return;
		}
		if (THashTraits<KT>::Equal(mp->Key, key))
		{
			DestroyPair(mp);
			Node *next = mp->Next;
			if (next != nullptr)
			{
				// The chain's second pair moves up into the main position.
				memcpy(static_cast<void *>(mp), static_cast<const void *>(next), sizeof(Node));
				next->Next = Nil();
			}
			else
			{
				mp->Next = Nil();
			}
			UsedCount--;
			return;
		}
		for (Node *prev = mp, *n = mp->Next; n != nullptr; prev = n, n = n->Next)
		{
			if (THashTraits<KT>::Equal(n->Key, key))
			{
				prev->Next = n->Next;
				DestroyPair(n);
				n->Next = Nil();
				UsedCount--;
				return;
			}
		}
	}

	// Destroys every pair and returns to a single empty node.
	void Clear()
	{
		FreeNodes();
		AllocNodes(1);
	}

	unsigned CountUsed() const { return UsedCount; }

	// Places a node for a key known to be absent and stores the key in it; the caller constructs
	// the value. Collisions follow Brent's variation: a pair that sits outside its own main
	// position gives way to a key whose main position it is.
	template <class K> Node *NewKey(K &&key)
	{
		for (;;)
		{
			Node *mp = MainPosition(key);
			if (mp->IsNil())
			{
				mp->Next = nullptr;
				return StoreKey(mp, std::forward<K>(key));
			}
			Node *free = FindFreeNode();
			if (free == nullptr)
			{
				Rehash(uint64_t(NodeCount) * 2);
				continue;
			}
			Node *other = MainPosition(mp->Key);
			if (other == mp)
			{
				free->Next = mp->Next;
				mp->Next = free;
				return StoreKey(free, std::forward<K>(key));
			}
			while (other->Next != mp)
			{
				other = other->Next;
			}
			other->Next = free;
			memcpy(static_cast<void *>(free), static_cast<const void *>(mp), sizeof(Node));
			mp->Next = nullptr;
			return StoreKey(mp, std::forward<K>(key));
		}
	}

	// Moves every pair, in node order, into a new array of at least n nodes.
	void Rehash(uint64_t n)
	{
		Node *oldnodes = NodeArray;
		uint32_t oldcount = NodeCount;
		AllocNodes(n);
		for (uint32_t i = 0; i < oldcount; i++)
		{
			Node *old = &oldnodes[i];
			if (!old->IsNil())
			{
				Node *placed = NewKey(std::move(old->Key));
				::new (static_cast<void *>(&placed->Value)) VT(std::move(old->Value));
				DestroyPair(old);
			}
		}
		M_CheckedFree(oldnodes);
	}

	// A fresh array of the smallest power of two >= n nodes (at least 1), all empty. The old
	// array, if any, is the caller's to dispose of.
	void AllocNodes(uint64_t n)
	{
		// NodeCount is 32 bits: 2^31 is the largest power of two it holds.
		if (n > (uint64_t(1) << 31))
		{
			TMap_SizeOverflow(n, sizeof(Node));
		}
		uint64_t count = 1;
		while (count < n)
		{
			count <<= 1;
		}
		if (count > SIZE_MAX / sizeof(Node))
		{
			TMap_SizeOverflow(count, sizeof(Node));
		}
		NodeArray = static_cast<Node *>(M_CheckedMalloc(sizeof(Node) * size_t(count)));
		NodeCount = uint32_t(count);
		for (uint32_t i = 0; i < NodeCount; i++)
		{
			::new (static_cast<void *>(&NodeArray[i])) Node;
			NodeArray[i].Next = Nil();
		}
		LastFree = NodeArray + NodeCount;
		UsedCount = 0;
	}

	// The layout the script VM relies on. LastFree only moves down between resizes.
	Node *NodeArray = nullptr;
	Node *LastFree = nullptr;
	uint32_t NodeCount = 0;
	uint32_t UsedCount = 0;

protected:
	static Node *Nil() { return reinterpret_cast<Node *>(uintptr_t(1)); }

	Node *MainPosition(const KT &key) const
	{
		return &NodeArray[THashTraits<KT>::Hash(key) & (NodeCount - 1)];
	}

	// The key's node, or a new one holding the key (value not yet constructed) when it is absent.
	// A free main position, the common case, is taken without hashing twice.
	Node *FindOrAddKey(const KT &key, bool &added)
	{
		Node *mp = MainPosition(key);
		added = true;
		if (mp->IsNil())
		{
			mp->Next = nullptr;
			return StoreKey(mp, key);
		}
		for (Node *n = mp; n != nullptr; n = n->Next)
		{
			if (THashTraits<KT>::Equal(n->Key, key))
			{
				added = false;
				return n;
			}
		}
		return NewKey(key);
	}

	Node *FindFreeNode()
	{
		while (LastFree > NodeArray)
		{
			LastFree--;
			if (LastFree->IsNil())
			{
				return LastFree;
			}
		}
		return nullptr;
	}

	template <class K> Node *StoreKey(Node *n, K &&key)
	{
		::new (static_cast<void *>(&n->Key)) KT(std::forward<K>(key));
		UsedCount++;
		return n;
	}

	static void DestroyPair(Node *n)
	{
		n->Key.~KT();
		n->Value.~VT();
	}

	// Destroys every pair in node order and frees the array, leaving all four fields empty.
	void FreeNodes()
	{
		for (uint32_t i = 0; i < NodeCount; i++)
		{
			if (!NodeArray[i].IsNil())
			{
				DestroyPair(&NodeArray[i]);
			}
		}
		M_CheckedFree(NodeArray);
		NodeArray = LastFree = nullptr;
		NodeCount = UsedCount = 0;
	}

	void CopyPairs(const TMap &other)
	{
		for (uint32_t i = 0; i < other.NodeCount; i++)
		{
			const Node &from = other.NodeArray[i];
			if (!from.IsNil())
			{
				Node *n = NewKey(from.Key);
				::new (static_cast<void *>(&n->Value)) VT(from.Value);
			}
		}
	}

	template <class, class, class> friend class TMapIterator;
};

// Walks a map's pairs in node-array order. The map must not change during the walk: any
// insertion may move pairs. Use TMapConstIterator for a const map.
template <class KT, class VT, class MapType = TMap<KT, VT>> class TMapIterator
{
public:
	using Pair = std::conditional_t<std::is_const_v<MapType>, const typename TMap<KT, VT>::Node,
	                                typename TMap<KT, VT>::Node>;

	explicit TMapIterator(MapType &map) : Map(&map) {}

	// Hands out the next used node's pair; false when none is left.
	bool Next(Pair *&pair)
	{
		while (Position < Map->NodeCount)
		{
			Pair *n = &Map->NodeArray[Position++];
			if (!n->IsNil())
			{
				pair = n;
				return true;
			}
		}
		return false;
	}

	void Restart() { Position = 0; }

	MapType *Map;
	uint32_t Position = 0;
};

template <class KT, class VT> using TMapConstIterator = TMapIterator<KT, VT, const TMap<KT, VT>>;

// TMap and TMapIterator: node placement (main positions, Brent's displacement, the downward
// free-node search and the doubling it forces), removal, copies and moves, key hashing by type,
// value lifetimes, and large randomised runs checked against a reference map and the chain
// invariant.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "fatalerror_check.h"
#include "framework/utility/fstring.h"
#include "framework/utility/memory.h"
#include "framework/utility/name.h"
#include "framework/utility/dynarray.h"
#include "framework/utility/tmap.h"

namespace
{
	using IntMap = TMap<int, int>;

	// Valid only for a node inside this map's own array; any other pointer, null included, gives a
	// meaningless difference.
	int NodeIndex(const IntMap &map, const IntMap::Node *n)
	{
		return int(n - map.NodeArray);
	}

	// Every used node lies on the chain from its key's main position, UsedCount matches, and no
	// chain runs through an empty node.
	template <class K, class V>::testing::AssertionResult ChainsAreSound(const TMap<K, V> &map)
	{
		using Node = typename TMap<K, V>::Node;
		// A node has two special Next values: the address 1 marks an empty node, while a null
		// pointer ends the chain of a used one. Mixing them up would count chain tails as free.
		const Node *nil = reinterpret_cast<const Node *>(uintptr_t(1));
		unsigned used = 0;
		for (unsigned i = 0; i < map.NodeCount; i++)
		{
			const Node *n = &map.NodeArray[i];
			if (n->Next == nil)
			{
				continue;
			}
			used++;
			// The main position is the hash masked by NodeCount - 1, which works only while
			// NodeCount is a power of two. With 8 nodes, key 12 starts at 12 & 7, node 4.
			const Node *walk = &map.NodeArray[THashTraits<K>::Hash(n->Key) & (map.NodeCount - 1)];
			unsigned steps = 0;
			// The step limit ends the walk if the links form a ring; walk then differs from n and
			// the node is reported as unreachable instead of the test hanging.
			while (walk != nullptr && walk != n && steps++ <= map.NodeCount)
			{
				// Has to come before following Next, since the marker is not a real address and
				// the next round would read through it.
				if (walk->Next == nil)
				{
					return ::testing::AssertionFailure() << "chain runs through empty node";
				}
				walk = walk->Next;
			}
			if (walk != n)
			{
				return ::testing::AssertionFailure() << "node " << i << " unreachable from its main position";
			}
		}
		if (used != map.UsedCount)
		{
			return ::testing::AssertionFailure() << used << " used nodes, UsedCount " << map.UsedCount;
		}
		return ::testing::AssertionSuccess();
	}

	// The sequence depends on where each pair was placed, so comparing two of these lists is
	// stricter than comparing two sets of keys.
	template <class K, class V> std::vector<K> KeysInNodeOrder(const TMap<K, V> &map)
	{
		std::vector<K> keys;
		TMapConstIterator<K, V> it(map);
		typename TMapConstIterator<K, V>::Pair *pair;
		while (it.Next(pair))
		{
			keys.push_back(pair->Key);
		}
		return keys;
	}

	// Counts the objects alive at any moment. With a copy constructor and destructor declared, no
	// move constructor is generated, so a map that moves values goes through the counted copy and
	// must destroy the old one for Live to stay right.
	struct Tracked
	{
		static inline int Live = 0;
		int Value;
		Tracked() : Value(0) { Live++; }
		Tracked(int v) : Value(v) { Live++; }
		Tracked(const Tracked &o) : Value(o.Value) { Live++; }
		// Assignment leaves Live alone because both objects exist before and after it.
		Tracked &operator=(const Tracked &) = default;
		~Tracked() { Live--; }
	};
} // namespace

TEST(TMap, NewMapHasOneEmptyNode)
{
	IntMap map;
	EXPECT_EQ(map.NodeCount, 1u);
	EXPECT_EQ(map.CountUsed(), 0u);
	// The search for a free node runs downward, so it starts one past the top node, which is then
	// the first one examined.
	EXPECT_EQ(map.LastFree, map.NodeArray + 1);
	EXPECT_EQ(map.CheckKey(0), nullptr);
	IntMap::Pair *pair;
	TMapIterator<int, int> it(map);
	EXPECT_FALSE(it.Next(pair));
}

TEST(TMap, NodeArrayDoublesWhenNoFreeNodeIsLeft)
{
	IntMap map;
	map.Insert(0, 10);
	EXPECT_EQ(map.NodeCount, 1u);
	map.Insert(1, 11); // the only node is taken
	EXPECT_EQ(map.NodeCount, 2u);
	// 2 & 1 is 0, where key 0 sits, and node 1 holds key 1. After the doubling 2 & 3 is 2, so the
	// three keys no longer collide.
	map.Insert(2, 12); // both nodes are taken
	EXPECT_EQ(map.NodeCount, 4u);
	EXPECT_EQ(*map.CheckKey(0), 10);
	EXPECT_EQ(*map.CheckKey(1), 11);
	EXPECT_EQ(*map.CheckKey(2), 12);
	EXPECT_TRUE(ChainsAreSound(map));
}

TEST(TMap, CollisionsTakeFreeNodesFromTheTopAndDisplacedPairsGiveWay)
{
	// With four nodes the main position is key & 3: keys 0 and 4 both want node 0, and key 3 wants
	// node 3.
	IntMap map(4);
	map.Insert(0, 100);
	map.Insert(4, 104); // main position 0 is taken by a pair at home: 4 goes to the top free node
	EXPECT_EQ(NodeIndex(map, map.FindNode(4)), 3);
	EXPECT_EQ(NodeIndex(map, map.NodeArray[0].Next), 3);

	map.Insert(3, 103); // node 3 is 3's main position, held by the displaced 4: 4 moves on
	EXPECT_EQ(NodeIndex(map, map.FindNode(3)), 3);
	EXPECT_EQ(NodeIndex(map, map.FindNode(4)), 2);
	// Moving 4 also has to redirect the link of the node before it, or the chain from node 0 would
	// lead into key 3's chain.
	EXPECT_EQ(NodeIndex(map, map.NodeArray[0].Next), 2);
	EXPECT_EQ(map.NodeArray[3].Next, nullptr);
	EXPECT_EQ(*map.CheckKey(4), 104);
	EXPECT_EQ(map.NodeCount, 4u);
	EXPECT_TRUE(ChainsAreSound(map));
}

TEST(TMap, RemovingAChainHeadPullsTheSecondPairIntoItsPlace)
{
	IntMap map(4);
	map.Insert(0, 100);
	map.Insert(4, 104);
	// Lookups for 4 start at node 0, so its pair has to move from node 3 into the emptied head;
	// merely clearing node 0 would make 4 unreachable.
	map.Remove(0);
	EXPECT_EQ(map.CountUsed(), 1u);
	EXPECT_EQ(map.NodeArray[0].Key, 4);
	EXPECT_EQ(map.NodeArray[0].Value, 104);
	EXPECT_EQ(map.NodeArray[0].Next, nullptr);
	EXPECT_TRUE(map.NodeArray[3].IsNil());

	// Removing from inside a chain unlinks; absent keys change nothing.
	map.Insert(8, 108);
	// The free nodes run down 3, 2, 1, so 8 went to node 2 and 12 goes to node 1. Both hang behind
	// 4 in node 0, which makes removing 8 a case without a change of head.
	map.Insert(12, 112);
	map.Remove(8);
	// Key 16 has main position 0 and is missed only after its whole chain is searched. Key 1
	// starts at node 1, held by the displaced 12, so Remove must compare keys and not just
	// positions.
	map.Remove(16);
	map.Remove(1);
	EXPECT_EQ(map.CountUsed(), 2u);
	EXPECT_EQ(map.CheckKey(8), nullptr);
	EXPECT_EQ(*map.CheckKey(12), 112);
	EXPECT_TRUE(ChainsAreSound(map));
}

TEST(TMap, FreedNodesAboveLastFreeWaitForTheNextResize)
{
	IntMap map(4);
	map.Insert(0, 0);
	std::vector<unsigned> sizes;
	for (int i = 1; i <= 4; i++)
	{
		// Keys 4, 8 and 12 take nodes 3, 2 and 1 in turn. For 16 only node 0 is left below
		// LastFree and key 0 holds it, so the array doubles to 8 although three nodes are empty.
		map.Insert(4 * i, i); // collides with 0 and takes the next free node down
		map.Remove(4 * i);
		sizes.push_back(map.NodeCount);
	}
	// Only one pair is ever in use, yet the fourth collision finds no free node below LastFree.
	EXPECT_EQ(sizes, (std::vector<unsigned>{4, 4, 4, 8}));
	EXPECT_EQ(map.CountUsed(), 1u);
}

TEST(TMap, CopyInsertsInTheSourceNodeOrder)
{
	IntMap src;
	for (int k : {17, 3, 64, 5, 33})
	{
		src.Insert(k, k * 2);
	}
	IntMap copy(src);
	// Five pairs need the next power of two, 8 nodes.
	EXPECT_EQ(copy.NodeCount, 8u);
	EXPECT_EQ(copy.CountUsed(), 5u);

	IntMap expect(5);
	// Insertion order decides which colliding key keeps its main position, so the expected layout
	// is built by feeding a map of the same size in the source's node order.
	for (int k : KeysInNodeOrder(src))
	{
		expect.Insert(k, k * 2);
	}
	EXPECT_EQ(KeysInNodeOrder(copy), KeysInNodeOrder(expect));

	IntMap assigned;
	assigned.Insert(1, 1);
	assigned = src;
	EXPECT_EQ(KeysInNodeOrder(assigned), KeysInNodeOrder(expect));
	EXPECT_EQ(assigned.CheckKey(1), nullptr);
	// Self-assignment has to keep the pairs; clearing the target before reading the source would
	// lose them.
	assigned = assigned;
	EXPECT_EQ(assigned.CountUsed(), 5u);
	EXPECT_EQ(*assigned.CheckKey(64), 128);
}

TEST(TMap, MoveSwapAndClear)
{
	IntMap a;
	for (int i = 0; i < 100; i++)
	{
		a.Insert(i, -i);
	}
	// Remembered to show that a move hands over the node array itself and does not rebuild it pair
	// by pair.
	IntMap::Node *nodes = a.NodeArray;
	IntMap b(std::move(a));
	EXPECT_EQ(b.NodeArray, nodes);
	EXPECT_EQ(a.NodeCount, 1u);
	EXPECT_EQ(a.CountUsed(), 0u);
	a.Insert(5, 5); // the source is a live map

	IntMap c;
	c = std::move(b);
	EXPECT_EQ(c.NodeArray, nodes);
	EXPECT_EQ(b.NodeCount, 1u);

	// Both maps know key 5, with the value 5 in a and -5 in c, so the checks below can tell whose
	// contents ended up where.
	c.Swap(a);
	EXPECT_EQ(a.CountUsed(), 100u);
	EXPECT_EQ(*c.CheckKey(5), 5);

	a.Clear();
	// Clear goes back to the single starting node and does not keep the capacity for 100 pairs.
	EXPECT_EQ(a.NodeCount, 1u);
	EXPECT_EQ(a.CountUsed(), 0u);
	EXPECT_TRUE(KeysInNodeOrder(a).empty());
}

TEST(TMap, GetNodeAddsAZeroValue)
{
	TMap<int, double> map;
	// Merely reading through the index operator adds the missing key with the value 0.0; CheckKey
	// is the lookup that adds nothing.
	EXPECT_EQ(map[7], 0.0);
	map[7] += 1.5;
	// The key exists by now, so this reaches the same node: (0.0 + 1.5) * 2 gives the 3.0 expected
	// below.
	map.GetNode(7)->Value *= 2;
	EXPECT_EQ(*map.CheckKey(7), 3.0);
	EXPECT_EQ(map.CountUsed(), 1u);
	map.Insert(7, 9.0); // overwrites
	EXPECT_EQ(map[7], 9.0);
	EXPECT_EQ(map.CountUsed(), 1u);
}

TEST(TMap, KeyHashesByType)
{
	EXPECT_EQ(THashTraits<int>::Hash(-1), 0xFFFFFFFFu);
	// Only the low 32 bits of a wide integer count, so the leading digits 1234 drop out of the
	// hash.
	EXPECT_EQ(THashTraits<int64_t>::Hash(0x123456789ABCLL), 0x56789ABCu);
	EXPECT_EQ(THashTraits<uint8_t>::Hash(200), 200u);
	EXPECT_EQ(THashTraits<FName>::Hash(FName(NAME_None)), 0u);
	EXPECT_EQ(THashTraits<FString>::Hash(FString("abc")), SuperFastHash("abc", 3));
	int x;
	EXPECT_EQ(THashTraits<int *>::Hash(&x), uint32_t(reinterpret_cast<uintptr_t>(&x)));

	// 64-bit keys that agree in the low half share a main position but stay distinct.
	TMap<int64_t, int> wide;
	// Each of these keys hashes to 7, so growing the array never separates them and all 50 share
	// one chain.
	for (int64_t high = 0; high < 50; high++)
	{
		wide.Insert((high << 32) | 7, int(high));
	}
	EXPECT_EQ(wide.CountUsed(), 50u);
	for (int64_t high = 0; high < 50; high++)
	{
		ASSERT_EQ(*wide.CheckKey((high << 32) | 7), int(high));
	}
	EXPECT_TRUE(ChainsAreSound(wide));
}

TEST(TMap, StringKeysAreCaseSensitiveAndShareTheirBlocks)
{
	TMap<FString, FString> map;
	FString key("Alpha");
	map.Insert(key, "first");
	map.Insert("alpha", "second");
	EXPECT_EQ(map.CountUsed(), 2u);
	EXPECT_STREQ(map.CheckKey("Alpha")->GetText(), "first");
	EXPECT_STREQ(map.CheckKey("alpha")->GetText(), "second");
	EXPECT_EQ(map.FindNode(key)->Key.GetText(), key.GetText()); // a copy, not a new block

	for (int i = 0; i < 2000; i++)
	{
		map.Insert(FString::MakeFormatted("key%d", i), FString::MakeFormatted("value%d", i));
	}
	for (int i = 0; i < 2000; i += 2)
	{
		map.Remove(FString::MakeFormatted("key%d", i));
	}
	// 2000 numbered keys less the 1000 even ones, plus Alpha and alpha.
	EXPECT_EQ(map.CountUsed(), 1002u);
	for (int i = 1; i < 2000; i += 2)
	{
		FString *v = map.CheckKey(FString::MakeFormatted("key%d", i));
		ASSERT_NE(v, nullptr) << i;
		ASSERT_EQ(*v, FString::MakeFormatted("value%d", i));
	}
	EXPECT_TRUE(ChainsAreSound(map));
}

TEST(TMap, StringKeysEqualUpToAZeroByteStayTwoKeys)
{
	// A one-node map puts both keys in one chain, so only the comparison can keep them apart.
	TMap<FString, int> map(1);
	// The length is given because the text holds a zero byte, at which a plain C string would end.
	map.Insert(FString("ab\0cd", 5), 1);
	map.Insert(FString("ab\0ce", 5), 2);
	EXPECT_EQ(map.CountUsed(), 2u);
	ASSERT_NE(map.CheckKey(FString("ab\0cd", 5)), nullptr);
	EXPECT_EQ(*map.CheckKey(FString("ab\0cd", 5)), 1);
	ASSERT_NE(map.CheckKey(FString("ab\0ce", 5)), nullptr);
	EXPECT_EQ(*map.CheckKey(FString("ab\0ce", 5)), 2);
	// A comparison that stopped at the zero byte would take this two-character key for either of
	// the stored ones.
	EXPECT_EQ(map.CheckKey(FString("ab", 2)), nullptr);
	EXPECT_TRUE(ChainsAreSound(map));
}

TEST(TMap, ValuesAreConstructedAndDestroyedOnce)
{
	int64_t heap = HeapBytesInUse.load();
	{
		TMap<int, Tracked> map;
		for (int i = 0; i < 5000; i++)
		{
			map.Insert(i * 7, Tracked(i));
		}
		// Removes i = 0, 3, up to 4998, which is 1667 pairs, and leaves 3333. Key 7 belongs to i =
		// 1 and survives.
		for (int i = 0; i < 5000; i += 3)
		{
			map.Remove(i * 7);
		}
		// The temporaries passed to Insert are gone by now, so a surplus would mean a value left
		// behind by a removal or a rehash, and a shortfall one destroyed twice.
		EXPECT_EQ(Tracked::Live, int(map.CountUsed()));
		TMap<int, Tracked> copy(map);
		EXPECT_EQ(Tracked::Live, 2 * int(map.CountUsed()));
		copy.Clear();
		EXPECT_EQ(Tracked::Live, int(map.CountUsed()));
		EXPECT_EQ(map.CheckKey(7)->Value, 1);
	}
	EXPECT_EQ(Tracked::Live, 0);
	EXPECT_EQ(HeapBytesInUse.load(), heap);
}

TEST(TMap, NestedContainersSurviveRehashing)
{
	TMap<int, TMap<int, TDynArray<FString>>> outer;
	for (int i = 0; i < 300; i++)
	{
		// This reference holds only until the next insertion into outer, which may move the nodes,
		// so it is fetched anew in each round.
		auto &inner = outer[i % 37];
		inner[i].Push(FString::MakeFormatted("%d", i));
	}
	EXPECT_EQ(outer.CountUsed(), 37u);
	for (int i = 0; i < 300; i++)
	{
		auto *inner = outer.CheckKey(i % 37);
		ASSERT_NE(inner, nullptr);
		// Each i is pushed once into a list of its own, so the first element, which Array points
		// at, is the whole content.
		ASSERT_EQ(*inner->CheckKey(i)->Array, FString::MakeFormatted("%d", i));
	}
}

TEST(TMap, HundredThousandKeysHalfRemovedIterateExactlyOnce)
{
	std::mt19937 rng(1234);
	for (int pattern = 0; pattern < 2; pattern++)
	{
		TMap<uint32_t, uint32_t> map;
		std::vector<uint32_t> keys;
		std::set<uint32_t> seen;
		while (keys.size() < 100000)
		{
			// Random keys, then keys that all agree in their low 4 bits (long chains).
			uint32_t k = pattern == 0 ? uint32_t(rng()) : uint32_t(rng()) << 4;
			// Duplicates from the generator are dropped, or the exact counts below would not hold.
			if (seen.insert(k).second)
			{
				keys.push_back(k);
				// The complement as value makes each pair checkable by itself: a value parted from
				// its key during a displacement or rehash shows up in the iteration.
				map.Insert(k, ~k);
			}
		}
		ASSERT_EQ(map.CountUsed(), 100000u);
		std::set<uint32_t> rest;
		for (size_t i = 0; i < keys.size(); i++)
		{
			if (i % 2 == 0)
			{
				map.Remove(keys[i]);
			}
			else
			{
				rest.insert(keys[i]);
			}
		}
		ASSERT_EQ(map.CountUsed(), 50000u);

		std::set<uint32_t> visited;
		TMapIterator<uint32_t, uint32_t> it(map);
		TMap<uint32_t, uint32_t>::Pair *pair;
		while (it.Next(pair))
		{
			ASSERT_TRUE(visited.insert(pair->Key).second) << "visited twice";
			ASSERT_EQ(pair->Value, ~pair->Key);
		}
		EXPECT_EQ(visited, rest);
		// An iterator that has run to its end can be started again; with 50000 pairs left the
		// first Next must succeed.
		it.Restart();
		ASSERT_TRUE(it.Next(pair));
		for (size_t i = 0; i < keys.size(); i++)
		{
			ASSERT_EQ(map.CheckKey(keys[i]) != nullptr, i % 2 == 1);
		}
		EXPECT_TRUE(ChainsAreSound(map));
	}
}

TEST(TMap, RandomOperationsMatchAReferenceMap)
{
	std::mt19937 rng(99);
	TMap<int, int> map;
	std::map<int, int> reference;
	for (int step = 0; step < 200000; step++)
	{
		int key = int(rng() % 4096) * 16; // shared low bits: plenty of collisions
		switch (rng() % 4)
		{
		case 0:
		case 1:
			// The step number is a fresh value each time, so a lookup that returns a stale pair
			// cannot match the reference by chance.
			map.Insert(key, step);
			reference[key] = step;
			break;
		case 2:
			map.Remove(key);
			reference.erase(key);
			break;
		default:
		{
			int *v = map.CheckKey(key);
			auto it = reference.find(key);
			ASSERT_EQ(v != nullptr, it != reference.end()) << step;
			if (v != nullptr)
			{
				ASSERT_EQ(*v, it->second);
			}
		}
		}
		// The check walks a chain for each used node, too slow for each of the 200000 steps, so it
		// runs ten times, the first after step 0.
		if (step % 20000 == 0)
		{
			ASSERT_TRUE(ChainsAreSound(map)) << step;
			ASSERT_EQ(map.CountUsed(), reference.size());
		}
	}
	std::vector<int> keys = KeysInNodeOrder(map);
	// The map yields node order and the reference ascending order, so the keys are sorted before
	// comparing.
	std::sort(keys.begin(), keys.end());
	std::vector<int> expect;
	for (auto &[k, v] : reference)
	{
		expect.push_back(k);
	}
	EXPECT_EQ(keys, expect);
}

TEST(TMapDeathTest, NodeCountsPastThirtyOneBitsAreFatal)
{
	// The expected message depends on this size: (2^31 + 1) nodes of 16 bytes make 34359738384
	// bytes, a product that would not fit in 32 bits.
	static_assert(sizeof(IntMap::Node) == 16);
	EXPECT_FATAL_ERROR(
	    {
		    IntMap map;
		    map.Rehash((uint64_t(1) << 31) + 1);
	    },
	    "Could not malloc 34359738384 bytes");
}

// The tab-completion list: names kept in case-insensitive order whatever order they arrive in,
// found by prefix, counted by use, and many thousands added and removed in linear time.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "framework/console/tabcomplete.h"
#include "framework/utility/name.h"

namespace
{
	std::string NameAt(int position)
	{
		return GNameTable.GetText(CompletionNames.Names[position].Name);
	}
} // namespace

TEST(TabCompletion, NamesAddedInAnyOrderAreFoundInOrder)
{
	for (const char *name : {"tabc_zeta", "TABC_alpha", "tabc_mid", "tabc_al"})
	{
		AddCompletionName(name);
	}
	int pos;
	ASSERT_TRUE(LocateCompletion("tabc_al", pos, 7));
	EXPECT_EQ(NameAt(pos), "tabc_al");
	EXPECT_EQ(NameAt(pos + 1), "TABC_alpha");
	EXPECT_EQ(NameAt(pos + 2), "tabc_mid");
	EXPECT_EQ(NameAt(pos + 3), "tabc_zeta");
	// A prefix finds the first name that begins with it; a missing one the place it would go.
	ASSERT_TRUE(LocateCompletion("TABC_M", pos, 6));
	EXPECT_EQ(NameAt(pos), "tabc_mid");
	EXPECT_FALSE(LocateCompletion("tabc_n", pos, 6));
	EXPECT_EQ(NameAt(pos), "tabc_zeta");

	// Uses are counted; the name goes with its last use, and the list stays in order.
	AddCompletionName("tabc_mid");
	RemoveCompletionName("tabc_mid");
	EXPECT_TRUE(LocateCompletion("tabc_mid", pos, 8));
	RemoveCompletionName("tabc_mid");
	RemoveCompletionName("TABC_ALPHA");
	EXPECT_FALSE(LocateCompletion("tabc_mid", pos, 8));
	ASSERT_TRUE(LocateCompletion("tabc_al", pos, 7));
	EXPECT_EQ(NameAt(pos + 1), "tabc_zeta");
	AddCompletionName("tabc_b");
	ASSERT_TRUE(LocateCompletion("tabc_b", pos, 6));
	EXPECT_EQ(NameAt(pos - 1), "tabc_al");
	for (const char *name : {"tabc_zeta", "tabc_al", "tabc_b"})
	{
		RemoveCompletionName(name);
	}
	EXPECT_FALSE(LocateCompletion("tabc_", pos, 5));
}

TEST(TabCompletion, ManyNamesAreAddedAndRemovedInLinearTime)
{
	// What a configuration with many unknown settings makes at load: one run-time CVar each.
	constexpr int Count = 200000;
	const auto start = std::chrono::steady_clock::now();
	for (int i = 0; i < Count; i++)
	{
		AddCompletionName(("tabm_" + std::to_string(i)).c_str());
	}
	int pos;
	ASSERT_TRUE(LocateCompletion("tabm_199999", pos, 11));
	EXPECT_EQ(NameAt(pos), "tabm_199999");
	for (int i = Count - 1; i >= 0; i--)
	{
		RemoveCompletionName(("tabm_" + std::to_string(i)).c_str());
	}
	EXPECT_FALSE(LocateCompletion("tabm_", pos, 5));
	EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0);
}

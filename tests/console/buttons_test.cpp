// Action buttons: per-key holding with the console's pseudo key, the six-key limit, triggers,
// reset with KeepOnReset, name look-up and the "+name"/"-name" listing.
#include <string>

#include "framework/console/buttons.h"
#include "framework/console/tabcomplete.h"
#include "commandtest.h"
#include "framework/utility/name.h"

namespace
{
	// Exercises buttons in two ways: fresh FActionButton values are pressed and released directly,
	// while the global ButtonTable is driven by queued console text and look-ups. The table starts
	// each test with the 32 game names and gets its earlier contents back afterwards, so a test
	// may press, reset or rename buttons freely. Printed text collects in the base fixture until
	// TakePrinted returns and clears it, so the order of those calls decides what a later check
	// sees.
	class ButtonsTest : public CommandTest::Fixture
	{
	protected:
		void SetUp() override
		{
			CommandTest::Fixture::SetUp();
			Saved = ButtonTable;
			ButtonTable.Initialize(GameButtonNames, 32);
		}
		void TearDown() override
		{
			ButtonTable = Saved;
			CommandTest::Fixture::TearDown();
		}
		FActionButtons Saved;
	};

	// One step of a sequence: press (true) or release of a key, and the expected result and state.
	struct Step
	{
		bool Press;
		int Key;
		// True only when the step takes the button from up to down or back, so a second key's
		// press gives false.
		bool Result;
		bool DownAfter;
	};
} // namespace

TEST_F(ButtonsTest, KeysHoldTheButtonTogether)
{
	// Key 0 is the pseudo key: its release drops all holders, and its press holds the button after
	// key 10 comes and goes. In the last case 0x8000 | 10 is stored as plain 10, so releasing 10
	// lifts the button.
	const struct
	{
		const char *What;
		std::vector<Step> Steps;
	} cases[] = {
	    {"two keys",
	     {{true, 10, true, true},
	      {true, 11, false, true},
	      {false, 10, false, true},
	      {false, 11, true, false}}},
	    {"same key twice", {{true, 10, true, true}, {true, 10, false, true}, {false, 10, true, false}}},
	    {"release of an unheld key", {{true, 10, true, true}, {false, 12, false, true}}},
	    {"console release lets go of every key",
	     {{true, 10, true, true}, {true, 11, false, true}, {false, 0, true, false}}},
	    {"console press holds past the keys",
	     {{true, 0, true, true}, {true, 10, false, true}, {false, 10, false, true}, {false, 0, true, false}}},
	    {"double-click bit is masked", {{true, 0x8000 | 10, true, true}, {false, 10, true, false}}},
	};
	for (const auto &c : cases)
	{
		FActionButton button{};
		int n = 0;
		for (const Step &s : c.Steps)
		{
			const bool result = s.Press ? button.PressKey(s.Key) : button.ReleaseKey(s.Key);
			EXPECT_EQ(result, s.Result) << c.What << " step " << n;
			EXPECT_EQ(button.IsDown, s.DownAfter) << c.What << " step " << n;
			n++;
		}
	}
}

TEST_F(ButtonsTest, SameKeyUsesOneSlotAndSeventhKeyIsRefused)
{
	FActionButton button{};
	button.PressKey(5);
	button.PressKey(5);
	int used = 0;
	for (uint16_t key : button.HeldBy)
	{
		// A zero slot is empty, so this counts the occupied ones.
		used += key != 0;
	}
	EXPECT_EQ(used, 1);
	// Keys 6 to 10 join key 5 and fill all six slots, still without a message; key 11 is the
	// seventh.
	for (int key = 6; key <= 10; key++)
	{
		button.PressKey(key);
	}
	EXPECT_EQ(TakePrinted(), "");
	EXPECT_FALSE(button.PressKey(11));
	EXPECT_EQ(TakePrinted(), "More than 6 keys pressed for a single action!\n");
	for (uint16_t key : button.HeldBy)
	{
		EXPECT_NE(key, 11);
	}
	EXPECT_TRUE(button.IsDown);
	// The refused key was never stored, so its release changes nothing.
	EXPECT_FALSE(button.ReleaseKey(11));
}

TEST_F(ButtonsTest, TriggersAndReset)
{
	FActionButton *forward = ButtonTable.FindButton("forward");
	FActionButton *mlook = ButtonTable.FindButton("mlook");
	ASSERT_NE(forward, nullptr);
	ASSERT_NE(mlook, nullptr);
	mlook->KeepOnReset = true;
	QueueCommandString("+forward; +mlook");
	EXPECT_TRUE(forward->JustPressed);
	ButtonTable.ClearTriggers();
	EXPECT_FALSE(forward->JustPressed);
	EXPECT_TRUE(forward->IsDown);
	// No ClearTriggers runs between the two commands, so both triggers stay set together.
	QueueCommandString("-forward; +forward");
	EXPECT_TRUE(forward->JustReleased);
	EXPECT_TRUE(forward->JustPressed);

	ButtonTable.ResetButtonStates();
	EXPECT_FALSE(forward->IsDown);
	EXPECT_EQ(forward->HeldBy[0], 0);
	// KeepOnReset spares the held state only; the triggers are cleared for this button as well.
	EXPECT_TRUE(mlook->IsDown);
	EXPECT_FALSE(mlook->JustPressed);
	EXPECT_FALSE(forward->JustPressed);
	EXPECT_FALSE(forward->JustReleased);
}

TEST_F(ButtonsTest, FindsButtonsByNameWithoutAddingNames)
{
	EXPECT_EQ(ButtonTable.FindButtonIndex("forward"), 14);
	EXPECT_EQ(ButtonTable.FindButtonIndex("FORWARD"), 14);
	// The length limits the look-up to the first seven characters, "forward".
	EXPECT_EQ(ButtonTable.FindButtonIndex("forwardxyz", 7), 14);
	EXPECT_EQ(ButtonTable.FindButtonIndex("moveup"), 31);
	EXPECT_EQ(ButtonTable.FindButtonIndex(nullptr), -1);
	EXPECT_EQ(ButtonTable.FindButtonIndex("test_never_a_name"), -1);
	// Runs after the failed look-up above, to show that it did not add the name.
	EXPECT_EQ(FName("test_never_a_name", true), NAME_None);
	// A name the name table knows but no button uses.
	EXPECT_EQ(ButtonTable.FindButtonIndex("None"), -1);
	EXPECT_STREQ(ButtonTable.GetName(11).GetText(), "attack");

	// With a repeated name the later entry wins: index 2, not 0, while all three still count.
	const char *const twice[] = {"test_dup", "test_other", "test_dup"};
	ButtonTable.Initialize(twice, 3);
	EXPECT_EQ(ButtonTable.NumButtons(), 3);
	EXPECT_EQ(ButtonTable.FindButtonIndex("test_dup"), 2);
}

TEST_F(ButtonsTest, ListsAndCompletesButtonWords)
{
	// Each of the 32 buttons is listed twice, once with "+" and once with "-".
	EXPECT_EQ(ButtonTable.ListActionCommands(nullptr), 64);
	TakePrinted();
	EXPECT_EQ(ButtonTable.ListActionCommands("-am_pan*"), 4);
	EXPECT_EQ(TakePrinted(), "-am_panleft\n-am_panright\n-am_panup\n-am_pandown\n");

	ButtonTable.AddCompletions();
	int pos;
	EXPECT_TRUE(LocateCompletion("+showscores", pos, 11));
	EXPECT_TRUE(LocateCompletion("-showscores", pos, 11));
}

// The joystick options over fake devices: the template's items with the device entries after
// them, the connect messages, and the configuration menu of an unplugged device closing.
#include <gtest/gtest.h>

#include "framework/console/cvars.h"
#include "framework/menu/joystickmenu.h"
#include "fakejoystick.h"
#include "menutest.h"

using namespace MenuTest;

namespace
{
	// Plugged holds bare pointers, so these two pads have static lifetime: a test may push them
	// and end without taking them out again.
	testsupport::FFakeJoystick PadA("Pad A"), PadB("Pad B");

	// A device whose settings stick, so that what its configuration menu changes reads back.
	class FSettablePad : public testsupport::FFakeJoystick
	{
	public:
		FSettablePad() : FFakeJoystick("Pad S") {}
		float Sensitivity = 1.f;
		bool Enabled = true;
		// The two axes start on different values, so one step right on the first (0 to 1) and one
		// step left on the second (1 to 0) each show as a change.
		int Map[2] = {0, 1};
		float Scale[2] = {1.f, 1.f};
		float Dead[2] = {0.f, 0.f};

		float GetSensitivity() override { return Sensitivity; }
		void SetSensitivity(float value) override { Sensitivity = value; }
		// The axis methods below index arrays of two entries directly, so this count and the array
		// sizes have to change together.
		int GetNumAxes() override { return 2; }
		const char *GetAxisName(int axis) override { return axis == 0 ? "Stick X" : "Stick Y"; }
		int GetAxisMap(int axis) override { return Map[axis]; }
		void SetAxisMap(int axis, int gameAxis) override { Map[axis] = gameAxis; }
		float GetAxisScale(int axis) override { return Scale[axis]; }
		void SetAxisScale(int axis, float value) override { Scale[axis] = value; }
		float GetAxisDeadZone(int axis) override { return Dead[axis]; }
		void SetAxisDeadZone(int axis, float value) override { Dead[axis] = value; }
		bool GetEnabled() override { return Enabled; }
		void SetEnabled(bool on) override { Enabled = on; }
	};
	// The devices the menu is told about. It owns nothing, and a change to it reaches the menu
	// once M_UpdateJoystickMenu is called, so the tests pair the two.
	TDynArray<IJoystickConfig *> Plugged;

	void FakeDevices(TDynArray<IJoystickConfig *> &out)
	{
		// Assigns the whole list instead of appending, so whatever the caller's array held before
		// is gone and repeated calls do not pile up duplicates.
		out = Plugged;
	}

	class JoystickMenu : public FMenuFixture
	{
	protected:
		void SetUp() override
		{
			FMenuFixture::SetUp();
			MenuJoystickSource = FakeDevices;
			// Plugged is a global that keeps an earlier test's pads, so it is emptied before the
			// menus are read.
			Plugged.Clear();
			ReadMenuDef("");
		}
		void TearDown() override
		{
			FMenuFixture::TearDown();
			// Restored here and not at the end of a test body, because a failed ASSERT leaves the
			// body early while TearDown still runs. The same goes for use_joystick, which one test
			// turns off.
			MenuJoystickSource = I_ListJoysticks;
			FindConsoleVariable("use_joystick")->SetValue("true");
		}
		static int SwitchValue(const char *action)
		{
			auto *menu = dynamic_cast<DOptionMenuDescriptor *>(M_GetDescriptor(FName("JoystickOptions")));
			DMenuItemBase *item = menu->GetItem(FName(action));
			// The -1 stays when no item has this action, so a missing item fails a comparison with
			// 0 as well as one with 1.
			int value = -1;
			if (item != nullptr) item->InvokeGetValue(0, &value);
			return value;
		}
		static unsigned ItemCount()
		{
			// Looks the menu up by name on each call, so the count is that of the descriptor
			// registered after the latest update.
			return static_cast<DOptionMenuDescriptor *>(M_GetDescriptor(FName("JoystickOptions")))
			    ->mItems.Size();
		}
	};
} // namespace

TEST_F(JoystickMenu, WithoutDevicesOnlyTheTemplateIsListed)
{
	M_UpdateJoystickMenu(nullptr);
	// The expected size comes from the defaults menu and not from a fixed number, so adding an
	// item to the template does not break this test.
	const unsigned templateCount =
	    static_cast<DOptionMenuDescriptor *>(M_GetDescriptor(FName("JoystickOptionsDefaults")))
	        ->mItems.Size();
	EXPECT_EQ(ItemCount(), templateCount);
	EXPECT_EQ(SwitchValue("ConfigureMessage"), 0);
	Plugged.Push(&PadA);
	Plugged.Push(&PadB);
	M_UpdateJoystickMenu(nullptr);
	EXPECT_EQ(ItemCount(), templateCount + 2);
	EXPECT_EQ(SwitchValue("ConfigureMessage"), 1);
	auto *menu = static_cast<DOptionMenuDescriptor *>(M_GetDescriptor(FName("JoystickOptions")));
	// With n template items the two pads take rows n and n + 1, so the expected selection is the
	// last row.
	EXPECT_EQ(menu->mSelectedItem, int(templateCount) + 1);
}

TEST_F(JoystickMenu, TurnedOffControllersShowTheConnectMessages)
{
	FindConsoleVariable("use_joystick")->SetValue("false");
	M_UpdateJoystickMenu(nullptr);
	// Plugged is empty throughout this test, so the messages follow the use_joystick switch and
	// not the number of devices.
	EXPECT_EQ(SwitchValue("ConnectMessage1"), 1);
	EXPECT_EQ(SwitchValue("ConnectMessage2"), 1);
	FindConsoleVariable("use_joystick")->SetValue("true");
	M_UpdateJoystickMenu(nullptr);
	EXPECT_EQ(SwitchValue("ConnectMessage1"), 0);
}

TEST_F(JoystickMenu, UnpluggingADeviceClosesItsConfigurationMenu)
{
	Plugged.Push(&PadA);
	M_UpdateJoystickMenu(nullptr);
	auto *menu = static_cast<DOptionMenuDescriptor *>(M_GetDescriptor(FName("JoystickOptions")));
	M_ActivateMenus(false, false);
	M_OpenMenu(FName("JoystickOptions"), -1);
	ASSERT_NE(CurrentMenu, nullptr);
	{
		// InvokeActivate is called directly here instead of through a menu event, so the guard is
		// held around it. The braces end it before the menu is looked at again.
		FMenuCallGuard depth;
		// One device is plugged in and devices come last, so the last item is the one for Pad A.
		EXPECT_TRUE(menu->mItems[menu->mItems.Size() - 1]->InvokeActivate());
	}
	ASSERT_NE(CurrentMenu, nullptr);
	EXPECT_STREQ(CurrentMenu->GetClass()->TypeName.GetChars(), "JoystickConfigMenu");
	Plugged.Clear();
	M_UpdateJoystickMenu(nullptr);
	// Some menu must still be open: losing the device closes its configuration menu without ending
	// the whole menu session.
	ASSERT_NE(CurrentMenu, nullptr);
	EXPECT_STRNE(CurrentMenu->GetClass()->TypeName.GetChars(), "JoystickConfigMenu");
}

TEST_F(JoystickMenu, ADevicesConfigurationMenuChangesItsSettings)
{
	// This pad lives on the stack, unlike PadA and PadB. The menus must be closed and the list
	// emptied and updated before the test returns, or they would keep a pointer to a dead object.
	FSettablePad pad;
	Plugged.Push(&pad);
	M_UpdateJoystickMenu(nullptr);
	auto *menu = static_cast<DOptionMenuDescriptor *>(M_GetDescriptor(FName("JoystickOptions")));
	M_ActivateMenus(false, false);
	M_OpenMenu(FName("JoystickOptions"), -1);
	{
		FMenuCallGuard depth;
		ASSERT_TRUE(menu->mItems[menu->mItems.Size() - 1]->InvokeActivate());
	}
	ASSERT_NE(CurrentMenu, nullptr);
	ASSERT_STREQ(CurrentMenu->GetClass()->TypeName.GetChars(), "JoystickConfigMenu");
	// The sensitivity and the switch, then per axis a gap, its name, what it drives, its strength
	// and its dead zone.
	auto *config = static_cast<DOptionMenuDescriptor *>(M_GetDescriptor(FName("JoystickConfigMenu")));
	// Twelve items: 0 and 1 are the sensitivity and the switch, 2 and 3 the first axis's gap and
	// name, 4 to 6 its settings, and 7 to 11 the same for the second axis.
	EXPECT_EQ(config->mItems.Size(), 2u + 2u * 5u);

	// Each key goes to the selected setting; down steps over the texts to the next one.
	CurrentMenu->CallMenuEvent(MKEY_Right, false);
	EXPECT_NEAR(pad.Sensitivity, 1.1f, 1e-4);
	CurrentMenu->CallMenuEvent(MKEY_Down, false);
	CurrentMenu->CallMenuEvent(MKEY_Left, false);
	EXPECT_FALSE(pad.Enabled);
	// Moves from item 1 to item 4, past the gap and the axis name.
	CurrentMenu->CallMenuEvent(MKEY_Down, false);
	CurrentMenu->CallMenuEvent(MKEY_Right, false);
	EXPECT_EQ(pad.Map[0], 1);
	CurrentMenu->CallMenuEvent(MKEY_Down, false);
	CurrentMenu->CallMenuEvent(MKEY_Left, false);
	EXPECT_NEAR(pad.Scale[0], 0.9f, 1e-4);
	CurrentMenu->CallMenuEvent(MKEY_Down, false);
	CurrentMenu->CallMenuEvent(MKEY_Right, false);
	// A dead zone moves by 0.05 a step, half the 0.1 that sensitivity and strength move by.
	EXPECT_NEAR(pad.Dead[0], 0.05f, 1e-4);
	CurrentMenu->CallMenuEvent(MKEY_Down, false);
	CurrentMenu->CallMenuEvent(MKEY_Left, false);
	EXPECT_EQ(pad.Map[1], 0);
	// The first axis must still hold the value set earlier, which shows that each row passes its
	// own axis number to the device.
	EXPECT_EQ(pad.Map[0], 1);
	// The configuration menu is closed first, then the device is dropped and the joystick menu
	// rebuilt without it.
	M_ClearMenus();
	Plugged.Clear();
	M_UpdateJoystickMenu(nullptr);
}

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
	testsupport::FFakeJoystick PadA("Pad A"), PadB("Pad B");
	TDynArray<IJoystickConfig *> Plugged;

	void FakeDevices(TDynArray<IJoystickConfig *> &out)
	{
		out = Plugged;
	}

	class JoystickMenu : public FMenuFixture
	{
	protected:
		void SetUp() override
		{
			FMenuFixture::SetUp();
			MenuJoystickSource = FakeDevices;
			Plugged.Clear();
			ReadMenuDef("");
		}
		void TearDown() override
		{
			FMenuFixture::TearDown();
			MenuJoystickSource = I_ListJoysticks;
			FindConsoleVariable("use_joystick")->SetValue("true");
		}
		static int SwitchValue(const char *action)
		{
			auto *menu = dynamic_cast<DOptionMenuDescriptor *>(M_GetDescriptor(FName("JoystickOptions")));
			DMenuItemBase *item = menu->GetItem(FName(action));
			int value = -1;
			if (item != nullptr) item->InvokeGetValue(0, &value);
			return value;
		}
		static unsigned ItemCount()
		{
			return static_cast<DOptionMenuDescriptor *>(M_GetDescriptor(FName("JoystickOptions")))
			    ->mItems.Size();
		}
	};
} // namespace

TEST_F(JoystickMenu, WithoutDevicesOnlyTheTemplateIsListed)
{
	M_UpdateJoystickMenu(nullptr);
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
	EXPECT_EQ(menu->mSelectedItem, int(templateCount) + 1);
}

TEST_F(JoystickMenu, TurnedOffControllersShowTheConnectMessages)
{
	FindConsoleVariable("use_joystick")->SetValue("false");
	M_UpdateJoystickMenu(nullptr);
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
		FMenuCallGuard depth;
		EXPECT_TRUE(menu->mItems[menu->mItems.Size() - 1]->InvokeActivate());
	}
	ASSERT_NE(CurrentMenu, nullptr);
	EXPECT_STREQ(CurrentMenu->GetClass()->TypeName.GetChars(), "JoystickConfigMenu");
	Plugged.Clear();
	M_UpdateJoystickMenu(nullptr);
	ASSERT_NE(CurrentMenu, nullptr);
	EXPECT_STRNE(CurrentMenu->GetClass()->TypeName.GetChars(), "JoystickConfigMenu");
}

// Joysticks on SDL's virtual devices: stick, axis and hat positions become keys and game axes,
// and the settings go to the game configuration only where they differ from the defaults.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cstdlib>
#include <memory>
#include <vector>

#include "framework/console/console.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/console/enginehooks.h"
#include "framework/platform/eventqueue.h"
#include "framework/platform/input.h"
#include "framework/platform/joystick.h"
#include "framework/utility/configfile.h"
#include "framework/utility/services/gamesessionservice.h"
#include "declaredcvars.h"

namespace
{
	std::vector<InputEventData> Seen;

	bool Record(const InputEventData *event)
	{
		Seen.push_back(*event);
		return true;
	}

	class FConfigSession : public FNullGameSessionService
	{
	public:
		FConfigFile *GameConfig() override { return Config; }
		FConfigFile *Config = nullptr;
	};
	FConfigSession Session;

	// One virtual device, opened by the joystick layer among whatever else the machine has.
	class Joysticks : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			setenv("SDL_VIDEODRIVER", "dummy", 1);
			SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
			testsupport::RegisterDeclaredCVarsOnce();
			C_RunCVarCallbacks();
			ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
			gamestate = GameState_Level;
			ConsoleState = ConsoleUp;
			GameSessionService.Install(&Session);
			Session.Config = &Config;
			EngineHooks.Responder = nullptr;
			D_ProcessEvents();
			EngineHooks.Responder = Record;
			Seen.clear();
			SetCVar("use_joystick", "1");
		}
		void TearDown() override
		{
			if (Device != nullptr) SDL_JoystickClose(Device);
			I_ShutdownInput();
			if (DeviceIndex >= 0) SDL_JoystickDetachVirtual(DeviceIndex);
			SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
			EngineHooks.Responder = nullptr;
			D_ProcessEvents();
			GameSessionService.Install(nullptr);
			SetCVar("use_joystick", "0");
		}

		static void SetCVar(const char *name, const char *value)
		{
			FBaseCVar *var = FindConsoleVariable(name);
			ASSERT_NE(var, nullptr);
			var->SetValue(value);
		}

		// Attaches a device and starts the layer over it; the device's entry in the layer's list.
		IJoystickConfig *Attach(int axes, int hats)
		{
			SDL_VirtualJoystickDesc desc{};
			desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
			desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
			desc.naxes = uint16_t(axes);
			desc.nhats = uint16_t(hats);
			desc.nbuttons = 4;
			desc.name = "Tarvex Test Stick";
			DeviceIndex = SDL_JoystickAttachVirtualEx(&desc);
			if (DeviceIndex < 0) return nullptr;
			Device = SDL_JoystickOpen(DeviceIndex);
			// A game controller's triggers rest at the far end; every axis starts centred here.
			for (int i = 0; i < axes; i++)
				SDL_JoystickSetVirtualAxis(Device, i, 0);
			I_StartJoystickLayer();
			TDynArray<IJoystickConfig *> list;
			I_ListJoysticks(list);
			for (IJoystickConfig *joy : list)
			{
				if (joy->GetName() == "Tarvex Test Stick") return joy;
			}
			return nullptr;
		}

		std::vector<InputEventData> PollAndDrain()
		{
			Seen.clear();
			I_PollInputDevices();
			D_ProcessEvents();
			return Seen;
		}

		static std::vector<int> KeysDown(const std::vector<InputEventData> &events)
		{
			std::vector<int> keys;
			for (const InputEventData &e : events)
			{
				if (e.type == EV_KeyDown) keys.push_back(e.data1);
			}
			return keys;
		}

		FConfigFile Config;
		int DeviceIndex = -1;
		SDL_Joystick *Device = nullptr;
	};

	TEST_F(Joysticks, TheDeadZoneGivesZeroAtItsEdgeWithTheDirectionPressed)
	{
		uint8_t bits = 9;
		EXPECT_EQ(Joy_ApplyDeadZone(0.25, 0.25, &bits), 0.0);
		EXPECT_EQ(bits, 1);
		EXPECT_EQ(Joy_ApplyDeadZone(0.2, 0.25, &bits), 0.0);
		EXPECT_EQ(bits, 0);
		EXPECT_DOUBLE_EQ(Joy_ApplyDeadZone(1.0, 0.25, &bits), 1.0);
		EXPECT_DOUBLE_EQ(Joy_ApplyDeadZone(-0.625, 0.25, &bits), -0.5);
		EXPECT_EQ(bits, 2);
		EXPECT_EQ(Joy_StickToDirections(0, 0), 0);
		EXPECT_EQ(Joy_StickToDirections(1, 0), 1);
		EXPECT_EQ(Joy_StickToDirections(1, -1), 9);
		EXPECT_EQ(Joy_StickToDirections(-1, 1), 6);
		EXPECT_EQ(Joy_StickToDirections(0, -1), 8);
	}

	TEST_F(Joysticks, AStickPushedUpRightHoldsAxis1PlusAndAxis2Minus)
	{
		IJoystickConfig *joy = Attach(6, 1);
		ASSERT_NE(joy, nullptr) << SDL_GetError();
		EXPECT_EQ(joy->GetNumAxes(), 8);
		EXPECT_STREQ(joy->GetAxisName(0), "Axis 1");
		EXPECT_STREQ(joy->GetAxisName(7), "Hat 1 (y)");
		// Just past the dead zone: the key goes down though the value is all but 0.
		SDL_JoystickSetVirtualAxis(Device, 0, 8192);
		auto seen = PollAndDrain();
		EXPECT_EQ(KeysDown(seen), std::vector<int>{412});
		SDL_JoystickSetVirtualAxis(Device, 0, 32767);
		SDL_JoystickSetVirtualAxis(Device, 1, -32768);
		seen = PollAndDrain();
		EXPECT_EQ(KeysDown(seen), std::vector<int>{415});
		float axes[5];
		I_GetJoystickAxes(axes);
		EXPECT_FLOAT_EQ(axes[3], -1.0f); // axis 0 strafes, subtracted
		EXPECT_GT(axes[2], 1.0f);        // -32768 reads a little past -1

		SDL_JoystickSetVirtualAxis(Device, 0, 0);
		SDL_JoystickSetVirtualAxis(Device, 1, 0);
		seen = PollAndDrain();
		ASSERT_EQ(seen.size(), 2u);
		EXPECT_EQ(seen[0].type, EV_KeyUp);
		EXPECT_EQ(seen[0].data1, 412);
		EXPECT_EQ(seen[1].type, EV_KeyUp);
		EXPECT_EQ(seen[1].data1, 415);

		// The third axis has keys of its own.
		SDL_JoystickSetVirtualAxis(Device, 2, -32768);
		EXPECT_EQ(KeysDown(PollAndDrain()), std::vector<int>{417});
	}

	TEST_F(Joysticks, AOneAxisDeviceUsesItsOnlyAxisForKeys)
	{
		IJoystickConfig *joy = Attach(1, 0);
		ASSERT_NE(joy, nullptr) << SDL_GetError();
		SDL_JoystickSetVirtualAxis(Device, 0, -32768);
		EXPECT_EQ(KeysDown(PollAndDrain()), std::vector<int>{413});
		SDL_JoystickSetVirtualAxis(Device, 0, 32767);
		EXPECT_EQ(KeysDown(PollAndDrain()), std::vector<int>{412});
	}

	TEST_F(Joysticks, AHatPressesItsDirectionsAndAFifthHatGivesValuesButNoKeys)
	{
		IJoystickConfig *joy = Attach(0, 5);
		ASSERT_NE(joy, nullptr) << SDL_GetError();
		// Hat 1's y pseudo-axis and hat 5's x pseudo-axis drive the look and turn axes.
		joy->SetAxisMap(1, 1);
		joy->SetAxisMap(8, 0);
		SDL_JoystickSetVirtualHat(Device, 0, SDL_HAT_UP);
		EXPECT_EQ(KeysDown(PollAndDrain()), std::vector<int>{392});
		SDL_JoystickSetVirtualHat(Device, 4, SDL_HAT_RIGHT);
		EXPECT_TRUE(KeysDown(PollAndDrain()).empty());
		float axes[5];
		I_GetJoystickAxes(axes);
		EXPECT_FLOAT_EQ(axes[1], 1.0f);  // y at -1, subtracted
		EXPECT_FLOAT_EQ(axes[0], -1.0f); // fifth hat's x at 1
	}

	TEST_F(Joysticks, UseJoystickOffGivesZeroAxesAndNoKeys)
	{
		IJoystickConfig *joy = Attach(2, 0);
		ASSERT_NE(joy, nullptr) << SDL_GetError();
		SetCVar("use_joystick", "0");
		SDL_JoystickSetVirtualAxis(Device, 0, 32767);
		EXPECT_TRUE(PollAndDrain().empty());
		float axes[5] = {1, 1, 1, 1, 1};
		I_GetJoystickAxes(axes);
		for (float a : axes)
			EXPECT_EQ(a, 0.0f);
	}

	TEST_F(Joysticks, OnlyChangedSettingsAreSavedAndTheyReadBackChecked)
	{
		IJoystickConfig *joy = Attach(2, 0);
		ASSERT_NE(joy, nullptr) << SDL_GetError();
		const FString section = "Joy:" + joy->GetConfigId();
		Joy_SaveConfig(joy);
		EXPECT_EQ(Config.LookupSection(section.GetText()), nullptr);

		joy->SetAxisDeadZone(0, 0.0f);
		joy->SetSensitivity(2.5f);
		joy->SetEnabled(false);
		Joy_SaveConfig(joy);
		ASSERT_TRUE(Config.SelectSection(section.GetText()));
		EXPECT_STREQ(Config.GetValue("Axis0deadzone"), "1e-06");
		EXPECT_STREQ(Config.GetValue("Sensitivity"), "2.5");
		EXPECT_STREQ(Config.GetValue("Enabled"), "0");
		EXPECT_EQ(Config.GetValue("Axis1deadzone"), nullptr);

		Config.SetValue("Axis1map", "7");
		Config.SetValue("Axis1scale", "nan");
		ASSERT_TRUE(Joy_LoadConfig(joy));
		EXPECT_FLOAT_EQ(joy->GetAxisDeadZone(0), 0.000001f);
		EXPECT_EQ(joy->GetAxisMap(1), -1);
		EXPECT_EQ(joy->GetAxisScale(1), 1.0f);
		EXPECT_FLOAT_EQ(joy->GetSensitivity(), 2.5f);
		EXPECT_FALSE(joy->GetEnabled());
	}
	// A run that ends before anything asked for the device list (a start-up that fails before the
	// menus are built) never read the device's settings: closing the device keeps them in the
	// file, while a device whose settings were read writes what it holds.
	TEST_F(Joysticks, ClosingADeviceWhoseSettingsWereNeverReadKeepsThemInTheFile)
	{
		SDL_VirtualJoystickDesc desc{};
		desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
		desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
		desc.naxes = 2;
		desc.name = "Tarvex Test Stick";
		DeviceIndex = SDL_JoystickAttachVirtualEx(&desc);
		ASSERT_GE(DeviceIndex, 0) << SDL_GetError();
		const FString section = FString::MakeFormatted("Joy:JS:%d", DeviceIndex);
		Config.SelectSection(section.GetText(), true);
		Config.SetValue("Sensitivity", "2");
		Config.SetValue("Axis0map", "4");

		I_StartJoystickLayer();
		ASSERT_EQ(I_JoystickCount(), DeviceIndex + 1);
		I_ShutdownInput();
		ASSERT_TRUE(Config.SelectSection(section.GetText()));
		EXPECT_STREQ(Config.GetValue("Sensitivity"), "2");
		EXPECT_STREQ(Config.GetValue("Axis0map"), "4");

		I_StartJoystickLayer();
		TDynArray<IJoystickConfig *> list;
		I_ListJoysticks(list);
		ASSERT_EQ(list.Size(), unsigned(DeviceIndex + 1));
		IJoystickConfig *joy = list[DeviceIndex];
		EXPECT_FLOAT_EQ(joy->GetSensitivity(), 2.0f);
		joy->SetSensitivity(3.0f);
		I_ShutdownInput();
		ASSERT_TRUE(Config.SelectSection(section.GetText()));
		EXPECT_STREQ(Config.GetValue("Sensitivity"), "3");
		EXPECT_STREQ(Config.GetValue("Axis0map"), "4");
	}
} // namespace

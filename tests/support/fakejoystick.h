// A joystick of the test's own: in the platform's device list it gives the axes the test sets
// and counts the layer's polls, so that the tic builder and the main loop read it as they read
// an SDL device; the joystick menu lists it by its name. Add() puts a new one in the list, which owns it;
// RemoveAll() empties the list.
#pragma once

#include "framework/console/cvars.h"
#include "framework/platform/joystick.h"

namespace testsupport
{
	class FFakeJoystick : public IInputJoystick
	{
	public:
		explicit FFakeJoystick(const char *name = "Test joystick") : Name(name) {}

		FString Name;
		float Axes[JOYSTICK_GAME_AXES] = {};
		int Polls = 0;

		// A new device in the list, with the joysticks switched on.
		static FFakeJoystick *Add()
		{
			auto *device = new FFakeJoystick;
			I_AddJoystick(device);
			FindConsoleVariable("use_joystick")->SetValue("1");
			return device;
		}

		// Deletes every device of the list and switches the joysticks off again (their default).
		static void RemoveAll()
		{
			I_ShutdownInput();
			FindConsoleVariable("use_joystick")->SetValue("0");
		}

		void Poll() override { Polls++; }
		void AddAxes(float axes[JOYSTICK_GAME_AXES]) override
		{
			for (int i = 0; i < JOYSTICK_GAME_AXES; i++)
				axes[i] += Axes[i];
		}

		FString GetName() override { return Name; }
		float GetSensitivity() override { return 1.f; }
		void SetSensitivity(float) override {}
		int GetNumAxes() override { return JOYSTICK_GAME_AXES; }
		float GetAxisDeadZone(int) override { return 0.f; }
		int GetAxisMap(int axis) override { return axis; }
		const char *GetAxisName(int) override { return "Axis"; }
		float GetAxisScale(int) override { return 1.f; }
		void SetAxisDeadZone(int, float) override {}
		void SetAxisMap(int, int) override {}
		void SetAxisScale(int, float) override {}
		bool GetEnabled() override { return true; }
		void SetEnabled(bool) override {}
		bool AllowsEnabledInBackground() override { return false; }
		bool GetEnabledInBackground() override { return false; }
		void SetEnabledInBackground(bool) override {}
		bool SensitivityIsDefault() override { return true; }
		bool AxisDeadZoneIsDefault(int) override { return true; }
		bool AxisMapIsDefault(int) override { return true; }
		bool AxisScaleIsDefault(int) override { return true; }
		void ResetToDefaults() override {}
		FString GetConfigId() override { return Name; }
	};
} // namespace testsupport

// The steps of a run driven from inside the program: each game tic the current step is tried
// until it answers true, and a step still waiting after its tics are up ends the run.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "framework/console/utilitycommands.h"
#include "framework/console/dispatch.h"

namespace flowtest
{
	struct FStep
	{
		const char *What;
		std::function<bool()> Run;
	};

	// One process runs one driven test, so one set of steps serves them all.
	inline std::vector<FStep> Steps;
	inline size_t StepIndex = 0;
	// Tics spent on the current step, 1 on its first.
	inline int StepTics = 0;
	// The step that ran out of tics (with the game state it was left in); empty when none did.
	inline std::string FailedStep;

	// The program ends with status 3 when a step runs out of tics.
	inline void RunStepTic(int limit)
	{
		if (StepIndex >= Steps.size()) return;
		if (++StepTics > limit)
		{
			FailedStep =
			    std::string(Steps[StepIndex].What) + " (game state " + std::to_string(gamestate) + ")";
			StepIndex = Steps.size();
			throw CExitEvent(3);
		}
		if (Steps[StepIndex].Run())
		{
			StepIndex++;
			StepTics = 0;
		}
	}
} // namespace flowtest

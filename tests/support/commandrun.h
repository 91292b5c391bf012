// Runs a shell command and collects what it prints, and builds the runs of the tarvex program
// that the tests of the program as a whole make.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include <sys/wait.h>

namespace testsupport
{
	struct FCommandResult
	{
		int Status = -1; // the exit status, -1 when the command could not run or was killed
		std::string Output;
	};

	inline FCommandResult RunCommand(const std::string &cmd)
	{
		FCommandResult r;
		// A program under test that opens the machine's sound card prints the card's complaints into the
		// output the tests search; a command that wants a device names one itself, which wins.
		setenv("ALSOFT_DRIVERS", "null", 0);
		FILE *p = popen(cmd.c_str(), "r");
		if (p == nullptr) return r;
		std::array<char, 4096> buf;
		size_t n;
		while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
			r.Output.append(buf.data(), n);
		const int status = pclose(p);
		r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
		return r;
	}

	// One run of the tarvex program as a test makes it: what it is given, how long it may take and
	// the environment it runs in. Each setting but the arguments starts at what most runs want.
	class FProgramRun
	{
	public:
		// `args` follow the program on its command line, as the shell reads them.
		explicit FProgramRun(std::string args) : Args(std::move(args)) {}

		// Seconds before `timeout` stops the run (60).
		FProgramRun &TimeLimit(int seconds)
		{
			Seconds = seconds;
			return *this;
		}
		// HOME, and the working folder unless InFolder names another.
		FProgramRun &Home(const std::filesystem::path &home)
		{
			HomeFolder = home;
			return *this;
		}
		FProgramRun &InFolder(const std::filesystem::path &folder)
		{
			WorkFolder = folder;
			return *this;
		}
		// Runs it with the test's display; without this DISPLAY and WAYLAND_DISPLAY are unset.
		FProgramRun &KeepDisplay()
		{
			Display = true;
			return *this;
		}
		// DOOMWADDIR (the test data folder); empty leaves it unset.
		FProgramRun &WadDir(std::string folder)
		{
			Wads = std::move(folder);
			return *this;
		}
		// OpenAL's back ends (ALSOFT_DRIVERS); unnamed, the silent output.
		FProgramRun &SoundDrivers(std::string drivers)
		{
			Drivers = std::move(drivers);
			return *this;
		}
		// Further NAME='value' settings, as the shell reads them.
		FProgramRun &Environment(std::string settings)
		{
			Settings = std::move(settings);
			return *this;
		}
		// A program the run goes through (a display wrapper with its arguments).
		FProgramRun &Under(std::string wrapper)
		{
			Wrapper = std::move(wrapper);
			return *this;
		}
		// Leaves the error stream out of the output the test reads.
		FProgramRun &ErrorsApart()
		{
			JoinErrors = false;
			return *this;
		}

		std::string Command() const
		{
			std::string cmd;
			const std::filesystem::path &folder = WorkFolder.empty() ? HomeFolder : WorkFolder;
			if (!folder.empty()) cmd = "cd '" + folder.string() + "' && ";
			if (!Display) cmd += "env -u DISPLAY -u WAYLAND_DISPLAY ";
			if (!HomeFolder.empty()) cmd += "HOME='" + HomeFolder.string() + "' ";
			if (!Wads.empty()) cmd += "DOOMWADDIR='" + Wads + "' ";
			if (!Drivers.empty()) cmd += "ALSOFT_DRIVERS=" + Drivers + " ";
			if (!Settings.empty()) cmd += Settings + " ";
			cmd += "timeout " + std::to_string(Seconds) + " ";
			if (!Wrapper.empty()) cmd += Wrapper + " ";
			cmd += "'" TARVEX_BINARY "'";
			if (!Args.empty()) cmd += " " + Args;
			if (JoinErrors) cmd += " 2>&1";
			return cmd;
		}

		// The run's exit status (124 when `timeout` stopped it) and everything it printed. The
		// output is gathered in a file and read once the program has ended: after a crash the
		// crash reporter, and the dialog it shows the log in, live on with the program's output,
		// and a pipe read to its end would wait for the dialog to be closed.
		FCommandResult Run() const
		{
			return RunCommand("out=$(mktemp) || exit 1; (" + Command() +
			                  ") > \"$out\"; status=$?; cat \"$out\"; rm -f \"$out\"; exit $status");
		}

	private:
		std::string Args;
		int Seconds = 60;
		std::filesystem::path HomeFolder;
		std::filesystem::path WorkFolder;
		bool Display = false;
		std::string Wads = TARVEX_TEST_DATA_DIR;
		std::string Drivers;
		std::string Settings;
		std::string Wrapper;
		bool JoinErrors = true;
	};

	// The run an event-handler probe makes: Freedoom 2's MAP01 with the mod folder "fixture" of
	// `home`, without sound or monsters, the game clock raced, then the console script "run.cfg"
	// of `home`; `settings` go before the map.
	inline FProgramRun FixtureMap01Run(const std::string &settings, const std::filesystem::path &home)
	{
		FProgramRun run("-iwad freedoom2.wad -nosound -nomonsters -file fixture " + settings +
		                " +map MAP01 +i_timescale 100000 -exec run.cfg");
		run.TimeLimit(120).Home(home);
		return run;
	}

	// What a command writes to its standard output, as bytes: an independent decoder's frames or
	// samples. Empty when the command cannot run.
	inline std::vector<uint8_t> CommandOutputBytes(const std::string &cmd)
	{
		std::vector<uint8_t> out;
		FILE *p = popen(cmd.c_str(), "r");
		if (p == nullptr) return out;
		std::array<uint8_t, 65536> buffer;
		size_t n;
		while ((n = fread(buffer.data(), 1, buffer.size(), p)) > 0)
			out.insert(out.end(), buffer.data(), buffer.data() + n);
		pclose(p);
		return out;
	}

	// How often `what` stands in a program's output, overlapping places counted.
	inline size_t CountInOutput(const std::string &text, const std::string &what)
	{
		size_t n = 0;
		for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
			n++;
		return n;
	}

	// The lines of a program's output that begin with `prefix` (all of them for an empty one).
	inline std::vector<std::string> OutputLinesStarting(const std::string &output, const std::string &prefix)
	{
		std::vector<std::string> lines;
		std::istringstream in(output);
		for (std::string line; std::getline(in, line);)
			if (line.rfind(prefix, 0) == 0) lines.push_back(line);
		return lines;
	}
} // namespace testsupport

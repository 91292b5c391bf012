// Runs a shell command and collects what it prints: the tests of the tarvex program as a whole.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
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
} // namespace testsupport

// Waits for another process or thread to block in a given system call, read from the kernel's
// /proc/.../syscall record, so that a test acts once the other side is really waiting rather
// than after a sleep long enough on an idle machine.
#pragma once

#include <fstream>
#include <string>

#include <sys/syscall.h>
#include <unistd.h>

// `task` is "/proc/PID" or "/proc/self/task/TID". True once the task sits in system call
// `number` (with `firstArgument` as its first argument, unless negative); false after about
// 20 seconds.
inline bool WaitUntilInSystemCall(const std::string &task, long number, long firstArgument = -1)
{
	for (int attempt = 0; attempt < 20000; attempt++)
	{
		std::ifstream in(task + "/syscall");
		long current = -1;
		std::string argument;
		if (in >> current >> argument && current == number &&
		    (firstArgument < 0 || std::stol(argument, nullptr, 16) == firstArgument))
			return true;
		usleep(1000);
	}
	return false;
}

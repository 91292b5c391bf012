// The resource file library's one lock: a recursive mutex (its holder may lock it again) that
// each 7z archive keeps to serialise the use of its decoder by several readers.
#pragma once

#include <mutex>

namespace FileSys
{
	class RecursiveMutex
	{
		std::recursive_mutex Mutex;

	public:
		void lock() { Mutex.lock(); }
		void unlock() { Mutex.unlock(); }
	};

	RecursiveMutex *RecursiveMutexCreate();
	void RecursiveMutexDestroy(RecursiveMutex *mutex); // null does nothing
	void RecursiveMutexLock(RecursiveMutex *mutex);
	void RecursiveMutexUnlock(RecursiveMutex *mutex);
} // namespace FileSys

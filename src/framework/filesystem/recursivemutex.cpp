// The heap recursive mutex that each 7z archive holds.
#include "framework/filesystem/recursivemutex.h"

namespace FileSys
{
	RecursiveMutex *RecursiveMutexCreate()
	{
		return new RecursiveMutex;
	}

	void RecursiveMutexDestroy(RecursiveMutex *mutex)
	{
		delete mutex;
	}

	void RecursiveMutexLock(RecursiveMutex *mutex)
	{
		mutex->lock();
	}

	void RecursiveMutexUnlock(RecursiveMutex *mutex)
	{
		mutex->unlock();
	}
} // namespace FileSys

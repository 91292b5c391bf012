// The system-loader side of FModule (modulelib.h): dlopen with lazy binding, dlsym, dlclose.
// Nothing is printed: a missing library or function simply makes Load report false, and the
// caller falls back to doing without it.
#include "framework/utility/modulelib.h"

#include <dlfcn.h>
#include <string>

// Constructed on first use so that a call from another unit's static initialiser still finds it.
static std::string &ModuleProgDir()
{
	static std::string dir = ".";
	return dir;
}

void FModule_SetProgDir(const char *dir)
{
	ModuleProgDir() = dir ? dir : "";
}

bool FModule::Load(std::initializer_list<const char *> candidates)
{
	return Load(candidates.begin(), (int)candidates.size());
}

bool FModule::Load(const char *const *candidates, int count)
{
	Unload();
	for (int i = 0; i < count; i++)
	{
		const char *name = candidates[i];
		if (name == nullptr || *name == 0) continue;

		Handle = dlopen(name, RTLD_LAZY);
		if (Handle == nullptr) continue;

		bool usable = true;
		for (FModuleSymbol *sym = FirstSymbol; sym != nullptr; sym = sym->NextSymbol)
		{
			sym->Address = dlsym(Handle, sym->SymbolName);
			if (sym->Address == nullptr && !sym->Optional)
			{
				usable = false;
				break;
			}
		}
		if (usable) return true;
		Unload();
	}
	return false;
}

bool FModule::Open(const char *path)
{
	Unload();
	if (path == nullptr || *path == 0) return false;
	Handle = dlopen(path, RTLD_LAZY);
	return Handle != nullptr;
}

void *FModule::GetSym(const char *name) const
{
	// With no library, dlsym would search the whole process instead (a null handle is
	// RTLD_DEFAULT), handing out some other library's function of that name.
	if (Handle == nullptr || name == nullptr) return nullptr;
	return dlsym(Handle, name);
}

// The addresses are cleared with the handle: they would point into an unmapped library.
void FModule::Unload()
{
	if (Handle != nullptr)
	{
		dlclose(Handle);
		Handle = nullptr;
	}
	for (FModuleSymbol *sym = FirstSymbol; sym != nullptr; sym = sym->NextSymbol)
	{
		sym->Address = nullptr;
	}
}

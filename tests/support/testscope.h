// Scopes for the builder, call-emitter, native and disassembler tests. Function objects live in
// the class-data arena until the class registry's shutdown, and the registry itself lives until a
// restart; a test program reaches neither, so these scopes end both, leaving nothing behind for
// the leak check.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/console/cvars.h"
#include "framework/scriptruntime/objects/dobject.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/programargs.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmnatives.h"
#include "declaredcvars.h"

// Runs the destructors of the functions made during its lifetime and takes them out of
// AllVMFunctions again.
class FunctionScope
{
public:
	FunctionScope() : First(AllVMFunctions.Size()) {}
	~FunctionScope()
	{
		// A registry shutdown in between has destroyed them already.
		if (AllVMFunctions.Size() < First) return;
		for (unsigned i = First; i < AllVMFunctions.Size(); ++i)
		{
			delete AllVMFunctions[i]; // the storage stays in the arena
		}
		AllVMFunctions.Resize(First);
	}
	FunctionScope(const FunctionScope &) = delete;
	FunctionScope &operator=(const FunctionScope &) = delete;

private:
	unsigned First;
};

EXTERN_CVAR(Bool, vm_jit);

// The registry, the built-in types, the CVars and the native tables for one test suite
// (SetUpTestSuite / TearDownTestSuite); the shutdown is the one a restart runs.
inline void StartTestRegistry()
{
	testsupport::RegisterDeclaredCVarsOnce();
	if (RUNTIME_CLASS(DObject) == nullptr)
	{
		PClassInfo::bShutdown = false;
		PClassInfo::StaticInit();
	}
	if (BuiltinSInt32 == nullptr) InitBasicTypes();
	InitNativeTables();
}

// A registry holds one compile of the base archive, which declares its classes: a helper about to
// compile the archive (with mods of its own) takes down the registry an earlier compile filled, as
// a restart does, and a helper that keeps its compile for later tests asks whether the registry
// still holds it. The number of the compile the registry holds (0 for none):
inline int BaseArchiveInRegistry = 0;
inline int BaseArchiveCompileCount = 0;

// What tests set up over the registry's classes in the engine's own tables, undone when it goes
// down.
inline std::vector<void (*)()> &RegistryStopHooks()
{
	static std::vector<void (*)()> hooks;
	return hooks;
}

inline void StopTestRegistry();

// How many times the registry went down: what a helper declares into it before a compile (the
// map records' script types) is declared again in the next one.
inline int TestRegistryStops = 0;

// Called before anything is declared for a compile of the base archive: a registry that holds an
// earlier compile goes down. One that holds none stays, but what the stop hooks take down goes all
// the same: an object made before the compile has the layout of a class the compile extends, and
// would be destroyed with fields it never had.
inline void PrepareRegistryForBaseArchive()
{
	if (BaseArchiveInRegistry != 0 && RUNTIME_CLASS(DObject) != nullptr)
		StopTestRegistry();
	else if (RUNTIME_CLASS(DObject) != nullptr)
		for (void (*hook)() : RegistryStopHooks())
			hook();
	BaseArchiveInRegistry = 0;
}

// Called before a compile of the base archive; the new compile's number.
inline int BeginBaseArchiveCompile()
{
	PrepareRegistryForBaseArchive();
	BaseArchiveInRegistry = ++BaseArchiveCompileCount;
	return BaseArchiveInRegistry;
}

// Whether the registry still holds compile `compile` of the base archive.
inline bool BaseArchiveCompileStands(int compile)
{
	return compile != 0 && compile == BaseArchiveInRegistry && RUNTIME_CLASS(DObject) != nullptr;
}

inline void StopTestRegistry()
{
	BaseArchiveInRegistry = 0;
	TestRegistryStops++;
	for (void (*hook)() : RegistryStopHooks())
		hook();
	PClassInfo::StaticShutdown();
	GC::DeletePinSentinel();
	PClassInfo::bShutdown = false;
	// The natives' function objects went with the registry: a table still naming them would hand
	// the next compile freed functions.
	NativeFunctionTable.Clear();
}

// A fresh temporary folder as the working folder and "tarvex -dumpdisasm <filter>" as the
// command line, so that the disassembly dump lands in the folder's disasm.txt. The end of the
// scope restores both and removes the folder.
class DisasmDumpScope
{
public:
	DisasmDumpScope(const char *tag, const char *filter)
	    : Dir(std::filesystem::temp_directory_path() / (tag + std::to_string(getpid()))),
	      Old(std::filesystem::current_path()), SavedArgs(ProgramArgs.Argv)
	{
		std::filesystem::create_directories(Dir);
		std::filesystem::current_path(Dir);
		const char *argv[] = {"tarvex", "-dumpdisasm", filter};
		ProgramArgs.SetArgs(3, const_cast<char **>(argv));
	}
	~DisasmDumpScope()
	{
		ProgramArgs.Argv = SavedArgs;
		std::filesystem::current_path(Old);
		std::filesystem::remove_all(Dir);
	}
	DisasmDumpScope(const DisasmDumpScope &) = delete;
	DisasmDumpScope &operator=(const DisasmDumpScope &) = delete;

	// What the dump holds so far (a dumper writes it out when it closes).
	std::string Listing() const
	{
		std::ifstream in(Dir / "disasm.txt");
		std::stringstream content;
		content << in.rdbuf();
		return content.str();
	}

private:
	std::filesystem::path Dir, Old;
	TDynArray<FString> SavedArgs;
};

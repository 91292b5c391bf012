// FModule: loading real system libraries (zlib, bzip2) and resolving their functions, the
// fallback to later candidates, optional symbols and clean failure.
#include <gtest/gtest.h>
#include <cstring>
#include <dlfcn.h>
#include "framework/utility/modulelib.h"

// Declared the way a use site does it: the module, then its symbols, at namespace scope.
static FModule ZLib{"zlib"};
static TModuleProc<const char *(*)()> zlibVersion_{ZLib, "zlibVersion"};
static TModuleProc<unsigned long (*)(unsigned long, const unsigned char *, unsigned)> crc32_{ZLib, "crc32"};

TEST(Module, LoadsALibraryAndResolvesItsFunctions)
{
	ASSERT_TRUE(ZLib.Load({"libz.so.1"}));
	EXPECT_TRUE(ZLib.IsLoaded());
	EXPECT_STREQ(ZLib.Name, "zlib");
	ASSERT_TRUE(zlibVersion_);
	ASSERT_TRUE(crc32_);
	EXPECT_EQ(zlibVersion_.Address, ZLib.GetSym("zlibVersion"));

	const char *version = zlibVersion_();
	ASSERT_NE(version, nullptr);
	EXPECT_EQ(version[0], '1');
	const unsigned char check[] = "123456789";
	EXPECT_EQ(crc32_(0, check, 9), 0xCBF43926u);

	ZLib.Unload();
	EXPECT_FALSE(ZLib.IsLoaded());
	EXPECT_EQ(ZLib.Handle, nullptr);
	EXPECT_EQ(zlibVersion_.Address, nullptr); // no address into an unloaded library
	EXPECT_EQ(crc32_.Address, nullptr);
}

TEST(Module, MissingLibraryFailsCleanly)
{
	FModule mod("missing");
	FModuleSymbol fn(mod, "zlibVersion");
	EXPECT_FALSE(mod.Load({"libtarvex-no-such-library.so.7", "/nonexistent/libz.so.1"}));
	EXPECT_EQ(mod.Handle, nullptr);
	EXPECT_EQ(fn.Address, nullptr);
	EXPECT_EQ(mod.GetSym("zlibVersion"), nullptr);
}

TEST(Module, CandidateLackingARequiredSymbolGivesWayToTheNext)
{
	FModule mod("bzip2");
	FModuleSymbol onlyInZlib(mod, "zlibVersion", true);
	FModuleSymbol onlyInBzip2(mod, "BZ2_bzlibVersion");
	ASSERT_TRUE(mod.Load({"libz.so.1", "libbz2.so.1.0"}));

	// Every address now belongs to the second library: the optional one that zlib had is gone.
	void *bz2 = dlopen("libbz2.so.1.0", RTLD_LAZY | RTLD_NOLOAD);
	ASSERT_NE(bz2, nullptr);
	EXPECT_EQ(bz2, mod.Handle);
	EXPECT_EQ(onlyInBzip2.Address, dlsym(bz2, "BZ2_bzlibVersion"));
	EXPECT_EQ(onlyInZlib.Address, nullptr);
	dlclose(bz2);

	EXPECT_FALSE(mod.Load({"libz.so.1"}));
	EXPECT_EQ(mod.Handle, nullptr);
	EXPECT_EQ(onlyInZlib.Address, nullptr);
	EXPECT_EQ(onlyInBzip2.Address, nullptr);
}

TEST(Module, MissingOptionalSymbolStaysNull)
{
	FModule mod("zlib-optional");
	FModuleSymbol required(mod, "crc32");
	FModuleSymbol optional(mod, "tarvex_no_such_function", true);
	ASSERT_TRUE(mod.Load({"libz.so.1"}));
	EXPECT_NE(required.Address, nullptr);
	EXPECT_EQ(optional.Address, nullptr);
	EXPECT_TRUE(optional.Optional);
	EXPECT_FALSE(required.Optional);
}

TEST(Module, EmptyCandidateNamesAreSkipped)
{
	FModule mod("names");
	FModuleSymbol fn(mod, "crc32");
	EXPECT_FALSE(mod.Load({"", ""}));
	EXPECT_FALSE(mod.Load({}));
	EXPECT_EQ(mod.Handle, nullptr);
	FModule bare("bare"); // nothing to resolve: any handle at all would count as success
	EXPECT_FALSE(bare.Load({"", ""}));
	EXPECT_EQ(bare.Handle, nullptr);

	// A null name would make the loader hand back the program itself.
	const char *names[] = {"", nullptr, "libz.so.1"};
	EXPECT_TRUE(mod.Load(names, 3));
	EXPECT_NE(fn.Address, nullptr);
}

TEST(Module, ModuleWithoutSymbolsTakesTheFirstLibraryThatOpens)
{
	FModule mod("plain");
	ASSERT_TRUE(mod.Load({"libtarvex-no-such-library.so", "libbz2.so.1.0", "libz.so.1"}));
	EXPECT_NE(mod.GetSym("BZ2_bzlibVersion"), nullptr);
	EXPECT_EQ(mod.GetSym("zlibVersion"), nullptr);

	// Loading again replaces the library instead of leaking the first handle.
	ASSERT_TRUE(mod.Load({"libz.so.1"}));
	EXPECT_NE(mod.GetSym("zlibVersion"), nullptr);
	EXPECT_EQ(mod.GetSym("BZ2_bzlibVersion"), nullptr);
}

TEST(Module, OpenLoadsWithoutResolving)
{
	FModule mod("open");
	FModuleSymbol fn(mod, "crc32");
	EXPECT_FALSE(mod.Open(""));
	EXPECT_FALSE(mod.Open("libtarvex-no-such-library.so"));
	EXPECT_EQ(mod.Handle, nullptr);

	ASSERT_TRUE(mod.Open("libz.so.1"));
	EXPECT_EQ(fn.Address, nullptr);
	EXPECT_NE(mod.GetSym("crc32"), nullptr);
	EXPECT_EQ(mod.GetSym("tarvex_no_such_function"), nullptr);
	mod.Unload();
	mod.Unload(); // harmless when nothing is loaded
}

TEST(Module, NothingLoadedResolvesNothing)
{
	// Not even functions the process itself has: a null handle must not search everywhere.
	FModule mod("empty");
	EXPECT_EQ(mod.GetSym("malloc"), nullptr);
	EXPECT_EQ(mod.GetSym("crc32"), nullptr);
}

TEST(Module, ProgramDirectoryDoesNotSteerLoading)
{
	FModule_SetProgDir("/nonexistent");
	FModule mod("progdir");
	EXPECT_TRUE(mod.Load({"libz.so.1"}));
	FModule_SetProgDir(".");
}

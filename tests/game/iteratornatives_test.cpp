// The script iterators called from KScript on freedoom2 MAP01: what the declarations bind to
// (defaults included: Create without a class walks actors, a null class finds nothing) and the
// abort a null origin gives. Here because only the game's program links every native the base
// archive declares.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "simulation/records/actor.h"
#include "framework/console/cvars.h"
#include "framework/compiler/expression.h"
#include "simulation/records/levellocals.h"
#include "modscripts.h"
#include "skipunlessci.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "declaredcvars.h"

namespace
{
	const char *const ProbeScript = R"(version "4.13"
class IterProbe
{
	static int Tagged(int tag) { let it = level.CreateSectorTagIterator(tag); int n = 0; while (it.Next() >= 0) n++; return n; }
	static int BackOf(Line ln) { return level.CreateSectorTagIterator(0, ln).Next(); }
	static int Ids(int id) { let it = level.CreateLineIDIterator(id); int n = 0; while (it.Next() >= 0) n++; return n; }
	static int Actors() { let it = ThinkerIterator.Create(); int n = 0; while (it.Next()) n++; return n; }
	static int NoClass() { let it = ThinkerIterator.Create(null); return it.Next() == null; }
	static int Around(double x, double y) { let it = BlockLinesIterator.CreateFromPos((x, y, 0), 0, 64); int n = 0; while (it.Next()) n += it.curline != null; return n; }
	static int NoOrigin() { let it = BlockThingsIterator.Create(null); return it != null ? 5 : 7; }
}
)";

	VMFunction *Probe(const char *name)
	{
		PClassInfo *probe = PClassInfo::FindClass(FName("IterProbe"));
		if (probe == nullptr) return nullptr;
		PSymbol *sym = probe->VMType->Symbols.FindSymbol(FName(name), false);
		return sym != nullptr ? static_cast<PFunction *>(sym)->Variants[0].Implementation : nullptr;
	}

	int CallInt(const char *name, std::initializer_list<VMValue> args)
	{
		VMFunction *f = Probe(name);
		EXPECT_NE(f, nullptr) << name;
		if (f == nullptr) return -999;
		std::vector<VMValue> params(args);
		int result = -999;
		VMReturn ret(&result);
		VMCall(f, params.data(), int(params.size()), &ret, 1);
		return result;
	}
} // namespace

TEST(IteratorNatives, ScriptsWalkTagsIdsThinkersAndBlocksOfMap01)
{
	ASSERT_EQ(modscripts::CompileWithMod("tarvex_iterator_natives", ProbeScript), "") << KccTest::Printed;
	const std::string path = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(path), path << " is missing");
	TDynArray<FString> files;
	files.Push(FString(path.c_str()));
	ASSERT_TRUE(fileSystem.Initialize(files));
	testsupport::RegisterDeclaredCVarsOnce();
	// A cooperative game's level, which asks for no deathmatch starts.
	C_SetCVarFromString("deathmatch", "0");
	FLevelLocals level;
	level.MapName = "MAP01";
	PrintStringFunc quiet = SetPrintStringHook([](int, const char *) { return 0; });
	level.SetupLevel(0, true);
	SetPrintStringHook(quiet);
	ASSERT_GT(level.sectors.Size(), 0u);
	const modscripts::FCurrentLevelScope current(&level);

	int tag = 0, tagged = 0;
	for (int s = 0; s < int(level.sectors.Size()) && tag == 0; s++)
		tag = level.tags.GetFirstSectorTag(s);
	for (int s = 0; s < int(level.sectors.Size()); s++)
		tagged += level.tags.SectorHasTag(s, tag);
	EXPECT_EQ(CallInt("Tagged", {VMValue(tag)}), tagged);
	EXPECT_EQ(CallInt("Tagged", {VMValue(12345)}), 0);
	const Line *oneSided = nullptr, *twoSided = nullptr;
	for (const Line &ln : level.lines)
		(ln.backsector == nullptr ? oneSided : twoSided) = &ln;
	ASSERT_TRUE(oneSided != nullptr && twoSided != nullptr);
	EXPECT_EQ(CallInt("BackOf", {VMValue(static_cast<const void *>(oneSided))}), -1);
	EXPECT_EQ(CallInt("BackOf", {VMValue(static_cast<const void *>(twoSided))}),
	          twoSided->backsector->Index());
	EXPECT_EQ(CallInt("Ids", {VMValue(0x7fff)}), 0);
	EXPECT_EQ(CallInt("NoClass", {}), 1);
	// The default class is Actor: a plain thinker is not among them.
	level.NewThinker(RUNTIME_CLASS(AActor));
	level.NewThinker(RUNTIME_CLASS(AActor));
	level.NewThinker(RUNTIME_CLASS(DThinker));
	EXPECT_EQ(CallInt("Actors", {}), 2);
	const DVector2 centre = level.sectors[0].centerspot;
	EXPECT_GT(CallInt("Around", {VMValue(centre.X), VMValue(centre.Y)}), 0);

	// The abort ends the script: its message is printed as it passes up, or carried.
	std::string aborted;
	KccTest::Printed.clear();
	PrintStringFunc old = SetPrintStringHook(KccTest::Capture);
	try
	{
		CallInt("NoOrigin", {});
	}
	catch (const CVMAbortException &e)
	{
		aborted = std::string(e.what()) + KccTest::Printed;
	}
	SetPrintStringHook(old);
	EXPECT_NE(aborted.find("In function parameter \"origin\""), std::string::npos) << "[" << aborted << "]";
	level.FreeLevel(true);
}

// What weapon and monster add-ons write in their actor classes and the game compiler must take:
// state actions called directly with text arguments in both front ends, play helpers used from
// actors, defaults of the game's own types, array fields read at constant indices, DECORATE
// sprite names that begin with digits and empty argument lists, and a string field of Actor set
// from a default block. Each test checks what the compiled code does or holds.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "gamedata/actors/spritetable.h"
#include "gamedata/actors/states.h"
#include "common/scriptruntime/objects/dobjtype.h"
#include "gamedata/decorate/gameexpressions.h"
#include "gamedatatest.h"
#include "common/scriptruntime/vm/vm.h"

using namespace GameDataTest;

namespace
{
	PField *FieldOf(PClassInfo *cls, const char *name)
	{
		PSymbol *sym = cls->VMType->Symbols.FindSymbol(FName(name), true);
		return sym != nullptr && sym->IsKindOf(RUNTIME_CLASS(PField)) ? static_cast<PField *>(sym) : nullptr;
	}

	template <class T> const T &DefaultOf(PClassInfo *cls, const char *field)
	{
		PField *f = FieldOf(cls, field);
		static const T none{};
		if (f == nullptr || cls->Defaults == nullptr)
		{
			ADD_FAILURE() << cls->GetTypeName() << " has no default " << field;
			return none;
		}
		return *reinterpret_cast<const T *>(cls->Defaults + f->Offset);
	}

	const FState &OwnState(const char *cls, int index)
	{
		static const FState none{};
		PClassInfo *info = PClassInfo::FindClass(cls);
		const ActorInfo *actor = info != nullptr ? info->GetActorInfo() : nullptr;
		if (actor == nullptr || index >= actor->NumOwnedStates)
		{
			ADD_FAILURE() << cls << " has no state " << index;
			return none;
		}
		return actor->OwnedStates[index];
	}
} // namespace

// The action receives the text written in the state line, called directly or from a block.
TEST(AddOnConformance, KScriptStateActionsTakeTextArguments)
{
	Unit u;
	ASSERT_EQ(CompileGame(u, "class CfTextAction : Actor\n{\n"
	                         "\tString got;\n"
	                         "\tName named;\n"
	                         "\taction void A_Take(String s) { invoker.got = invoker.got .. s; }\n"
	                         "\taction void A_TakeName(Name n, int times = 2) { invoker.named = n; }\n"
	                         "\tStates\n\t{\n"
	                         "\tSpawn:\n"
	                         "\t\tTNT1 A 0 A_Take(\"abc\");\n"
	                         "\t\tTNT1 B 0 A_TakeName(\"Bolt\");\n"
	                         "\t\tTNT1 C 0 { A_Take(\"def\"); }\n"
	                         "\t\tStop;\n"
	                         "\t}\n"
	                         "}\n"),
	          0)
	    << Printed;
	EXPECT_EQ(Printed, "");
	PClassInfo *cls = PClassInfo::FindClass("CfTextAction");
	ASSERT_NE(cls, nullptr);
	for (int i = 0; i < 3; i++)
		RunAction(OwnState("CfTextAction", i), cls);
	EXPECT_STREQ(DefaultOf<FString>(cls, "got").GetText(), "abcdef");
	EXPECT_EQ(DefaultOf<FName>(cls, "named"), FName("Bolt"));
}

TEST(AddOnConformance, DecorateStateActionsTakeTextArgumentsAndEmptyParentheses)
{
	Unit u;
	ASSERT_EQ(CompileGame(u, "class CfDecBase : Actor\n{\n"
	                         "\tString got;\n"
	                         "\tint value;\n"
	                         "\taction void A_Take(String s) { invoker.got = s; }\n"
	                         "\taction void A_Opt(int x = 7) { invoker.value += x; }\n"
	                         "\taction void A_Mine() { invoker.value += 100; }\n"
	                         "}\n"),
	          0)
	    << Printed;
	ASSERT_EQ(LoadDecorate("actor CfDecChild : CfDecBase\n"
	                       "{\n"
	                       "  States\n"
	                       "  {\n"
	                       "  Spawn:\n"
	                       "    TNT1 A 0 A_Take(\"abc\")\n"
	                       "    TNT1 A 0 A_Opt()\n"
	                       "    TNT1 A 0 A_Mine\n"
	                       "    23EM A 1\n"
	                       "    TNT1 A 0 A_Opt\n"
	                       "    1ABC B 1 Bright\n"
	                       "    Stop\n"
	                       "  }\n"
	                       "}\n"),
	          "")
	    << Printed;
	EXPECT_EQ(Printed.find("rror"), std::string::npos) << Printed;
	PClassInfo *cls = PClassInfo::FindClass("CfDecChild");
	ASSERT_NE(cls, nullptr);
	ASSERT_EQ(cls->GetActorInfo()->NumOwnedStates, 6);
	for (int i : {0, 1, 2, 4})
		RunAction(OwnState("CfDecChild", i), cls);
	EXPECT_STREQ(DefaultOf<FString>(cls, "got").GetText(), "abc");
	EXPECT_EQ(DefaultOf<int>(cls, "value"), 7 + 100 + 7);
	// The word after an action without arguments is the next line's sprite, digits and all.
	EXPECT_EQ(OwnState("CfDecChild", 3).sprite, FindOrAddSprite("23EM", false));
	EXPECT_EQ(OwnState("CfDecChild", 3).Tics, 1);
	EXPECT_EQ(OwnState("CfDecChild", 5).sprite, FindOrAddSprite("1ABC", false));
	EXPECT_NE(OwnState("CfDecChild", 3).sprite, FindOrAddSprite("TNT1", false));
}

// Actors are play classes: their code calls play helpers; data-scope code still may not.
TEST(AddOnConformance, ActorCodeCallsPlayHelpers)
{
	Unit u;
	ASSERT_EQ(CompileGame(
	              u, "class CfPlayHelper play { int calls; void Hit() { calls++; } }\n"
	                 "class CfPlayUser : Actor\n{\n"
	                 "\tCfPlayHelper helper;\n"
	                 "\tvoid Use() { helper.Hit(); }\n"
	                 "\toverride void Tick() { super.Tick(); if (helper) helper.Hit(); }\n"
	                 "}\n"
	                 "class CfPlayThinker : Thinker { CfPlayHelper helper; void Use() { helper.Hit(); } }\n"),
	          0)
	    << Printed;
	EXPECT_EQ(Printed, "");
	Unit data;
	EXPECT_GT(CompileGame(data, "class CfPlayHelper2 play { void Hit() {} }\n"
	                            "class CfDataUser { CfPlayHelper2 helper; void Use() { helper.Hit(); } }\n"),
	          0);
	EXPECT_NE(Printed.find("Can't call play function Hit from data context"), std::string::npos) << Printed;
}

// Defaults of the game's own types: a class named by its text, a label by its name or none.
TEST(AddOnConformance, DefaultsOfClassesAndLabels)
{
	GameCompiler_InstallService();
	Unit u;
	ASSERT_EQ(CompileGame(
	              u,
	              "class CfGameDefaults : Actor\n{\n"
	              "\tstatic Class<Actor> Kind(Class<Actor> c = \"Actor\") { return c; }\n"
	              "\tstatic Class<Actor> CallKind() { return Kind(); }\n"
	              "\tstatic int Labels(statelabel none = null, statelabel spawn = \"Spawn\") { return 0; }\n"
	              "\tstatic int CallLabels() { return Labels(); }\n"
	              "\tstatic const StateLabel Entries[] = { \"Spawn\", \"See\", null };\n"
	              "\tstatic int Noise(sound s = \"\") { return 0; }\n"
	              "\tstatic int CallNoise() { return Noise(); }\n"
	              "}\n"),
	          0)
	    << Printed;
	EXPECT_EQ(Printed, "");
	PClassInfo *actor = PClassInfo::FindClass("Actor");
	EXPECT_EQ(KccTest::RunScript<void *>(KccTest::Method(u, "CfGameDefaults", "CallKind")), actor);
	VMFunction *labels = KccTest::Method(u, "CfGameDefaults", "Labels");
	ASSERT_NE(labels, nullptr);
	ASSERT_EQ(labels->DefaultArgs.Size(), 2u);
	EXPECT_EQ(labels->DefaultArgs[0].Type, REGT_INT);
	EXPECT_EQ(labels->DefaultArgs[0].i, 0);
	EXPECT_EQ(labels->DefaultArgs[1].Type, REGT_INT);
	// A label by one name is looked up when the state is entered: it holds the name.
	EXPECT_EQ(labels->DefaultArgs[1].i & 0xFFFFFF, FName("Spawn").GetIndex());
	EXPECT_NE(labels->DefaultArgs[1].i, 0);
	EXPECT_EQ(KccTest::RunScript<int>(KccTest::Method(u, "CfGameDefaults", "CallLabels"), nullptr, -1), 0);
	// A static table of labels holds what a label default holds for the same text.
	PSymbol *table = u.TypeOf("CfGameDefaults")->Symbols.FindSymbol(FName("Entries"), false);
	ASSERT_NE(table, nullptr);
	ASSERT_TRUE(table->IsKindOf(RUNTIME_CLASS(PField)));
	auto *entries = reinterpret_cast<const int *>(static_cast<PField *>(table)->Offset);
	EXPECT_EQ(entries[0], labels->DefaultArgs[1].i);
	EXPECT_EQ(entries[1] & 0xFFFFFF, FName("See").GetIndex());
	EXPECT_NE(entries[1], entries[0]);
	EXPECT_EQ(entries[2], 0);
}

// A constant index into an array field builds without a word from the collector, and reads the
// element.
TEST(AddOnConformance, ConstantIndexIntoAnArrayFieldIsQuiet)
{
	Unit u;
	ASSERT_EQ(CompileGame(u, "class CfArrayField\n{\n"
	                         "\tArray<int> counts;\n"
	                         "\tArray<String> names;\n"
	                         "\tint First() { return counts[0] + counts[1]; }\n"
	                         "\tString Name0() { return names[0]; }\n"
	                         "\tvoid Fill() { counts.Push(3); counts.Push(4); names.Push(\"n\"); }\n"
	                         "}\n"),
	          0)
	    << Printed;
	EXPECT_EQ(Printed, "");
	PClassInfo *cls = PClassInfo::FindClass("CfArrayField");
	DObject *obj = cls->CreateNew();
	VMValue self(obj);
	VMCall(KccTest::Method(u, "CfArrayField", "Fill"), &self, 1, nullptr, 0);
	EXPECT_EQ(KccTest::RunScript<int>(KccTest::Method(u, "CfArrayField", "First"), obj), 7);
	EXPECT_STREQ(KccTest::RunScript<FString>(KccTest::Method(u, "CfArrayField", "Name0"), obj).GetText(),
	             "n");
	obj->Destroy();
}

// A string field that the base archive adds to Actor, set through its property by an add-on: the
// defaults of Actor and of every actor class hold constructed strings.
TEST(AddOnConformance, AStringFieldOfActorIsSetThroughItsProperty)
{
	const std::filesystem::path work =
	    std::filesystem::temp_directory_path() / ("tarvex_actor_string_" + std::to_string(getpid()));
	std::filesystem::remove_all(work);
	std::filesystem::create_directories(work);
	std::filesystem::copy(SourceRoot() / "resources" / "tarvex", work / "base",
	                      std::filesystem::copy_options::recursive);
	std::ofstream(work / "base" / "kscript" / "conformtext.txt")
	    << "extend class Actor\n{\n\tString ConformText;\n\tproperty ConformText: ConformText;\n}\n";
	std::ofstream(work / "base" / "KSCRIPT", std::ios::app) << "#include \"kscript/conformtext.txt\"\n";
	std::filesystem::create_directories(work / "mod");
	std::ofstream(work / "mod" / "KSCRIPT")
	    << "version \"4.13\"\n"
	       "class CfTexted : Actor { Default { ConformText \"x\"; } }\n"
	       "class CfTextedMore : CfTexted {}\n"
	       "class CfRetexted : CfTexted { Default { ConformText \"y\"; } }\n";

	KScript_InstallCompilerService();
	TDynArray<FString> files;
	files.Push(FString((work / "base").string().c_str()));
	files.Push(FString((work / "mod").string().c_str()));
	ASSERT_TRUE(fileSystem.Initialize(files));
	KccTest::EnsureObjectModel();
	InitNativeTables();
	{
		ObjTest::FCapture capture;
		const int lumps = ParseScripts();
		FunctionBuildList.Build();
		Printed = capture.Take();
		ASSERT_EQ(lumps, 2) << Printed;
	}
	std::filesystem::remove_all(work);

	EXPECT_STREQ(DefaultOf<FString>(PClassInfo::FindClass("Actor"), "ConformText").GetText(), "");
	EXPECT_STREQ(DefaultOf<FString>(PClassInfo::FindClass("CfTexted"), "ConformText").GetText(), "x");
	EXPECT_STREQ(DefaultOf<FString>(PClassInfo::FindClass("CfTextedMore"), "ConformText").GetText(), "x");
	EXPECT_STREQ(DefaultOf<FString>(PClassInfo::FindClass("CfRetexted"), "ConformText").GetText(), "y");
	EXPECT_STREQ(DefaultOf<FString>(PClassInfo::FindClass("CfTexted"), "ConformText").GetText(), "x");
	// An instance copies the text and keeps it after its class's own changes.
	PClassInfo *cls = PClassInfo::FindClass("CfTextedMore");
	DObject *obj = cls->CreateNew();
	auto &text =
	    *reinterpret_cast<FString *>(reinterpret_cast<uint8_t *>(obj) + FieldOf(cls, "ConformText")->Offset);
	EXPECT_STREQ(text.GetText(), "x");
	text = "changed";
	EXPECT_STREQ(DefaultOf<FString>(cls, "ConformText").GetText(), "x");
	obj->Destroy();
}

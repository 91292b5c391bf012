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

#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamedata/actors/states.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/gamedata/decorate/gameexpressions.h"
#include "gamedatatest.h"
#include "framework/scriptruntime/vm/vm.h"

using namespace GameDataTest;

namespace
{
	// The lookup includes inherited fields, so ConformText is found through CfTextedMore although
	// Actor declares it. The result is null for an unknown name and for a symbol that is not a
	// field. The class itself must not be null.
	PField *FieldOf(PClassInfo *cls, const char *name)
	{
		PSymbol *sym = cls->VMType->Symbols.FindSymbol(FName(name), true);
		return sym != nullptr && sym->IsKindOf(RUNTIME_CLASS(PField)) ? static_cast<PField *>(sym) : nullptr;
	}

	// Reads a field straight out of the class's defaults. T has to be the field's real type, as
	// nothing here checks it: FString for a String, FName for a Name, int for an int.
	template <class T> const T &DefaultOf(PClassInfo *cls, const char *field)
	{
		PField *f = FieldOf(cls, field);
		// Static because it is returned by reference: a failed lookup is recorded as a test
		// failure, and the caller still gets an object that outlives the call.
		static const T none{};
		if (f == nullptr || cls->Defaults == nullptr)
		{
			ADD_FAILURE() << cls->GetTypeName() << " has no default " << field;
			return none;
		}
		return *reinterpret_cast<const T *>(cls->Defaults + f->Offset);
	}

	// States are numbered from 0 in the order they are written, and only those the class itself
	// owns count. An index past the end records a failure and yields an empty state; the lower
	// bound is not tested, so the index must not be negative.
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
	// The three state lines become states 0 to 2: two direct calls and one call inside a block.
	// A_TakeName is called with its second argument left out, so the text argument has to work
	// beside a filled-in default. A_Take appends to the string instead of replacing it, so the
	// result shows that both calls ran, and in which order.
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
	// Stricter than the zero error count above: a warning would fail the test as well.
	EXPECT_EQ(Printed, "");
	PClassInfo *cls = PClassInfo::FindClass("CfTextAction");
	ASSERT_NE(cls, nullptr);
	// The actions write through invoker, and what they wrote is then read from the class's
	// defaults. The states run in order, giving "abc" and then "abcdef".
	for (int i = 0; i < 3; i++)
		RunAction(OwnState("CfTextAction", i), cls);
	EXPECT_STREQ(DefaultOf<FString>(cls, "got").GetText(), "abcdef");
	EXPECT_EQ(DefaultOf<FName>(cls, "named"), FName("Bolt"));
}

TEST(AddOnConformance, DecorateStateActionsTakeTextArgumentsAndEmptyParentheses)
{
	Unit u;
	// The actions are declared in KScript and called from DECORATE, so this class has to be
	// compiled before the child that inherits them is loaded. A_Opt and A_Mine add to value, by 7
	// and by 100, so that the sum tells which of them ran and how often.
	ASSERT_EQ(CompileGame(u, "class CfDecBase : Actor\n{\n"
	                         "\tString got;\n"
	                         "\tint value;\n"
	                         "\taction void A_Take(String s) { invoker.got = s; }\n"
	                         "\taction void A_Opt(int x = 7) { invoker.value += x; }\n"
	                         "\taction void A_Mine() { invoker.value += 100; }\n"
	                         "}\n"),
	          0)
	    << Printed;
	// A_Mine and the second A_Opt have no parentheses, and the word that follows each begins with
	// a digit. The parser must end the action there and not take 23EM or 1ABC for an argument. The
	// A_Opt() line covers the empty list, which has to bring in the default just as the bare name
	// does.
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
	// The search leaves out the first letter so that it matches both "Error" and "error". Other
	// output is allowed here.
	EXPECT_EQ(Printed.find("rror"), std::string::npos) << Printed;
	PClassInfo *cls = PClassInfo::FindClass("CfDecChild");
	ASSERT_NE(cls, nullptr);
	// One state for each sprite line; Stop adds none. If an action swallowed the sprite name after
	// it, the count would come out differently.
	ASSERT_EQ(cls->GetActorInfo()->NumOwnedStates, 6);
	// States 3 and 5 are left out because their lines have no action to run.
	for (int i : {0, 1, 2, 4})
		RunAction(OwnState("CfDecChild", i), cls);
	EXPECT_STREQ(DefaultOf<FString>(cls, "got").GetText(), "abc");
	// The sum is 114: 7 from A_Opt(), 100 from A_Mine and 7 from the bare A_Opt. A default that
	// was not filled in would show up as a smaller sum.
	EXPECT_EQ(DefaultOf<int>(cls, "value"), 7 + 100 + 7);
	// The word after an action without arguments is the next line's sprite, digits and all.
	EXPECT_EQ(OwnState("CfDecChild", 3).sprite, FindOrAddSprite("23EM", false));
	// The lines with actions last 0 tics, so a duration of 1 shows that the numbers after 23EM
	// were read as this state's own.
	EXPECT_EQ(OwnState("CfDecChild", 3).Tics, 1);
	EXPECT_EQ(OwnState("CfDecChild", 5).sprite, FindOrAddSprite("1ABC", false));
	// The sprite comparisons above would also hold if every name were looked up to the same
	// number; this one rules that out.
	EXPECT_NE(OwnState("CfDecChild", 3).sprite, FindOrAddSprite("TNT1", false));
}

// Actors are play classes: their code calls play helpers; data-scope code still may not.
TEST(AddOnConformance, ActorCodeCallsPlayHelpers)
{
	Unit u;
	// The helper is called from a new method, from an override of Tick and from a thinker that is
	// no actor. None of the calling classes is marked play, so each has to get that scope from its
	// parent.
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
	// This source is meant to fail, so it gets a unit of its own. CfDataUser has neither a parent
	// nor a scope keyword, which leaves its code in data scope, and the call to the play method
	// must be refused there.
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
	// The Call functions pass no arguments, so compiling them makes the compiler fill in each
	// default at a call site. CallKind and CallLabels are also run below; CallNoise only has to
	// compile, with empty text as the default of a sound.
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
	// The text "Actor" has to arrive as the class itself, so the returned pointer is compared with
	// the registered class.
	EXPECT_EQ(KccTest::RunScript<void *>(KccTest::Method(u, "CfGameDefaults", "CallKind")), actor);
	VMFunction *labels = KccTest::Method(u, "CfGameDefaults", "Labels");
	ASSERT_NE(labels, nullptr);
	// Labels is static and has no self, so the defaults line up with the written parameters: 0 is
	// none and 1 is spawn.
	ASSERT_EQ(labels->DefaultArgs.Size(), 2u);
	// A label is passed in an integer register, and null is plain 0.
	EXPECT_EQ(labels->DefaultArgs[0].Type, REGT_INT);
	EXPECT_EQ(labels->DefaultArgs[0].i, 0);
	EXPECT_EQ(labels->DefaultArgs[1].Type, REGT_INT);
	// A label by one name is looked up when the state is entered: it holds the name.
	EXPECT_EQ(labels->DefaultArgs[1].i & 0xFFFFFF, FName("Spawn").GetIndex());
	// Only the low 24 bits are compared with the name's index above. The value as a whole must not
	// be 0, because 0 is what the null label holds.
	EXPECT_NE(labels->DefaultArgs[1].i, 0);
	EXPECT_EQ(KccTest::RunScript<int>(KccTest::Method(u, "CfGameDefaults", "CallLabels"), nullptr, -1), 0);
	// A static table of labels holds what a label default holds for the same text.
	PSymbol *table = u.TypeOf("CfGameDefaults")->Symbols.FindSymbol(FName("Entries"), false);
	ASSERT_NE(table, nullptr);
	ASSERT_TRUE(table->IsKindOf(RUNTIME_CLASS(PField)));
	// For this static table the field's Offset is the address of the data itself, not a distance
	// into an object. It is therefore cast to a pointer without adding a base.
	auto *entries = reinterpret_cast<const int *>(static_cast<PField *>(table)->Offset);
	// The whole value is compared, without the mask, so the bits above the name's index have to
	// agree with the label default as well.
	EXPECT_EQ(entries[0], labels->DefaultArgs[1].i);
	EXPECT_EQ(entries[1] & 0xFFFFFF, FName("See").GetIndex());
	// Two different names must give two different labels; the null entry that follows is 0, as the
	// null default is.
	EXPECT_NE(entries[1], entries[0]);
	EXPECT_EQ(entries[2], 0);
}

// A constant index into an array field builds without a word from the collector, and reads the
// element.
TEST(AddOnConformance, ConstantIndexIntoAnArrayFieldIsQuiet)
{
	Unit u;
	// First and Name0 use literal indices on arrays of numbers and of strings, so both element
	// kinds are covered. The class is no actor, so an object of it is made directly and passed as
	// self.
	ASSERT_EQ(CompileGame(u, "class CfArrayField\n{\n"
	                         "\tArray<int> counts;\n"
	                         "\tArray<String> names;\n"
	                         "\tint First() { return counts[0] + counts[1]; }\n"
	                         "\tString Name0() { return names[0]; }\n"
	                         "\tvoid Fill() { counts.Push(3); counts.Push(4); names.Push(\"n\"); }\n"
	                         "}\n"),
	          0)
	    << Printed;
	// Checked before anything runs, so it speaks for the compile and build alone: a mere warning
	// would fail it.
	EXPECT_EQ(Printed, "");
	PClassInfo *cls = PClassInfo::FindClass("CfArrayField");
	DObject *obj = cls->CreateNew();
	VMValue self(obj);
	// Fill has to run before the readers: a new object's arrays are empty, and indices 0 and 1
	// exist only after the two pushes. First then gives 3 + 4 = 7.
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
	// The process id in the name keeps test processes that run at the same time out of each
	// other's files. A directory left under the same name is removed first, so the copy starts
	// empty.
	const std::filesystem::path work =
	    std::filesystem::temp_directory_path() / ("tarvex_actor_string_" + std::to_string(getpid()));
	std::filesystem::remove_all(work);
	std::filesystem::create_directories(work);
	// The test changes the base archive, so it works on a full copy and leaves the source tree as
	// it was.
	std::filesystem::copy(SourceRoot() / "resources" / "tarvex", work / "base",
	                      std::filesystem::copy_options::recursive);
	// The stream is a temporary, destroyed at the end of the statement. That flushes and closes
	// the file, so it is complete before the file system below opens it. The same holds for the
	// next two writes.
	std::ofstream(work / "base" / "kscript" / "conformtext.txt")
	    << "extend class Actor\n{\n\tString ConformText;\n\tproperty ConformText: ConformText;\n}\n";
	// Opened for appending, because the includes already in the file have to stay; the new one
	// goes after them.
	std::ofstream(work / "base" / "KSCRIPT", std::ios::app) << "#include \"kscript/conformtext.txt\"\n";
	std::filesystem::create_directories(work / "mod");
	// The three classes cover the ways a default comes about: set through the property, inherited
	// unchanged, and inherited and then set again.
	std::ofstream(work / "mod" / "KSCRIPT")
	    << "version \"4.13\"\n"
	       "class CfTexted : Actor { Default { ConformText \"x\"; } }\n"
	       "class CfTextedMore : CfTexted {}\n"
	       "class CfRetexted : CfTexted { Default { ConformText \"y\"; } }\n";

	// The copy declares the archive's classes again: a registry that earlier tests filled goes
	// down first, as at a restart, and again at the end for the later tests' compile.
	KccTest::ShutDownScriptRegistry();
	BeginBaseArchiveCompile();
	// The destructor runs however the test ends, including the early return of a failed ASSERT.
	// Without it, later tests would find the classes of the altered copy in the registry.
	struct FRestart
	{
		~FRestart() { KccTest::ShutDownScriptRegistry(); }
	} restart;
	KScript_InstallCompilerService();
	TDynArray<FString> files;
	// The base goes before the mod, whose classes derive from the Actor that the base declares.
	files.Push(FString((work / "base").string().c_str()));
	files.Push(FString((work / "mod").string().c_str()));
	ASSERT_TRUE(fileSystem.Initialize(files));
	KccTest::EnsureObjectModel();
	InitNativeTables();
	{
		// The capture covers the building of the functions as well as the parsing, so messages of
		// both end up in Printed. This test does not go through CompileGame, so it fills Printed
		// itself for the failure text below.
		ObjTest::FCapture capture;
		// The two lumps are the KSCRIPT files of the base and of the mod. The included
		// conformtext.txt is not counted on its own.
		const int lumps = ParseScripts();
		FunctionBuildList.Build();
		Printed = capture.Take();
		ASSERT_EQ(lumps, 2) << Printed;
	}
	std::filesystem::remove_all(work);

	// Actor sets no text, so its default must be a constructed, empty string. It also shows that
	// the values the mod's classes set did not reach their parent.
	EXPECT_STREQ(DefaultOf<FString>(PClassInfo::FindClass("Actor"), "ConformText").GetText(), "");
	EXPECT_STREQ(DefaultOf<FString>(PClassInfo::FindClass("CfTexted"), "ConformText").GetText(), "x");
	EXPECT_STREQ(DefaultOf<FString>(PClassInfo::FindClass("CfTextedMore"), "ConformText").GetText(), "x");
	EXPECT_STREQ(DefaultOf<FString>(PClassInfo::FindClass("CfRetexted"), "ConformText").GetText(), "y");
	// Asked again after CfRetexted, which starts from this class's "x" and sets "y": the change
	// must not reach the parent's string.
	EXPECT_STREQ(DefaultOf<FString>(PClassInfo::FindClass("CfTexted"), "ConformText").GetText(), "x");
	// An instance copies the text and keeps it after its class's own changes.
	PClassInfo *cls = PClassInfo::FindClass("CfTextedMore");
	DObject *obj = cls->CreateNew();
	// The field's Offset serves the object as it serves the class's defaults, here counted in
	// bytes from the start of the object. Binding a reference lets the assignment below change the
	// string inside the object itself.
	auto &text =
	    *reinterpret_cast<FString *>(reinterpret_cast<uint8_t *>(obj) + FieldOf(cls, "ConformText")->Offset);
	EXPECT_STREQ(text.GetText(), "x");
	text = "changed";
	// The assignment must replace only the object's text. If the object and the class's defaults
	// shared one changeable string, this would read "changed".
	EXPECT_STREQ(DefaultOf<FString>(cls, "ConformText").GetText(), "x");
	obj->Destroy();
}

// Menu add-ons subclass the base archive's menus and items and override their virtuals with the
// parameter lists they were written against, calling the initialisers of the item classes with
// all their parameters; a changed signature fails this compile as it would fail those add-ons.
TEST(AddOnConformance, MenuVirtualsAndItemInitialisersKeepTheirSignatures)
{
	Unit u;
	// Nothing in this source is run; compiling it is the test. The overrides pass their parameters
	// on to Super, so a wrong type or count fails either at the override or at the call. The
	// items' Init methods are not marked override and are held in place by their Super calls
	// alone. GetAction, GetString and GetValue return two values, so both are taken apart and
	// returned again. A base method that changes its parameters on purpose needs its counterpart
	// here changed too.
	ASSERT_EQ(CompileGame(u, R"(
class CfGenericMenu : GenericMenu
{
	override void Init(Menu parent) { Super.Init(parent); }
	override bool MenuEvent(int mkey, bool fromcontroller) { return Super.MenuEvent(mkey, fromcontroller); }
	override bool OnUIEvent(UIEvent ev) { return Super.OnUIEvent(ev); }
	override bool OnInputEvent(InputEvent ev) { return Super.OnInputEvent(ev); }
	override bool MouseEvent(int type, int mx, int my) { return Super.MouseEvent(type, mx, my); }
	override void Ticker() { Super.Ticker(); }
	override void Drawer() { Super.Drawer(); }
	override void OnReturn() { Super.OnReturn(); }
	override bool TranslateKeyboardEvents() { return Super.TranslateKeyboardEvents(); }
	override void SetFocus(MenuItemBase fc) { Super.SetFocus(fc); }
	override bool CheckFocus(MenuItemBase fc) { return Super.CheckFocus(fc); }
	override void ReleaseFocus() { Super.ReleaseFocus(); }
	override void ResetColor() { Super.ResetColor(); }
}
class CfListMenu : ListMenu
{
	override void Init(Menu parent, ListMenuDescriptor desc) { Super.Init(parent, desc); }
}
class CfOptionMenu : OptionMenu
{
	override void Init(Menu parent, OptionMenuDescriptor desc) { Super.Init(parent, desc); }
}
class CfScroller : ImageScrollerMenu
{
	override void Init(Menu parent, ImageScrollerDescriptor desc) { Super.Init(parent, desc); }
}
class CfMessageBox : MessageBoxMenu
{
	override void Init(Menu parent, String message, int messagemode, bool playsound, Name cmd, voidptr native_handler)
	{
		Super.Init(parent, message, messagemode, playsound, cmd, native_handler);
	}
	override void HandleResult(bool res) { Super.HandleResult(res); }
}
class CfDelegate : DoomMenuDelegate
{
	override int DrawCaption(String title, Font fnt, int y, bool drawit) { return Super.DrawCaption(title, fnt, y, drawit); }
	override void PlaySound(Name sound) { Super.PlaySound(sound); }
	override bool DrawSelector(ListMenuDescriptor desc) { return Super.DrawSelector(desc); }
	override void MenuDismissed() { Super.MenuDismissed(); }
	override Font PickFont(Font fnt) { return Super.PickFont(fnt); }
}
class ListMenuItemCfText : ListMenuItemTextItem
{
	void Init(ListMenuDescriptor desc, String text, String hotkey, Name child, int param = 0)
	{
		Super.Init(desc, text, hotkey, child, param);
		Super.InitDirect(desc.mXpos, desc.mYpos, desc.mLinespacing, hotkey, text, desc.mFont, desc.mFontColor, desc.mFontColor2, child, param);
	}
	override void Draw(bool selected, ListMenuDescriptor desc) { Super.Draw(selected, desc); }
	override void DrawSelector(double xofs, double yofs, TextureID tex, ListMenuDescriptor desc) { Super.DrawSelector(xofs, yofs, tex, desc); }
	override bool Selectable() { return Super.Selectable(); }
	override bool Activate() { return Super.Activate(); }
	override bool CheckHotkey(int c) { return Super.CheckHotkey(c); }
	override bool CheckCoordinate(int x, int y) { return Super.CheckCoordinate(x, y); }
	override bool MouseEvent(int type, int x, int y) { return Super.MouseEvent(type, x, y); }
	override bool MenuEvent(int mkey, bool fromcontroller) { return Super.MenuEvent(mkey, fromcontroller); }
	override int GetWidth() { return Super.GetWidth(); }
	override Name, int GetAction() { Name n; int k; [n, k] = Super.GetAction(); return n, k; }
	override void Ticker() { Super.Ticker(); }
	override void Enable(bool on) { Super.Enable(on); }
	override void OnMenuCreated() { Super.OnMenuCreated(); }
}
class ListMenuItemCfPatch : ListMenuItemPatchItem
{
	void Init(ListMenuDescriptor desc, TextureID patch, String hotkey, Name child, int param = 0)
	{
		Super.Init(desc, patch, hotkey, child, param);
		Super.InitDirect(desc.mXpos, desc.mYpos, desc.mLinespacing, patch, hotkey, child, param);
	}
}
class ListMenuItemCfStatic : ListMenuItemStaticText
{
	void Init(ListMenuDescriptor desc, double x, double y, String text, int cr = -1)
	{
		Super.Init(desc, x, y, text, cr);
		Super.InitDirect(x, y, text, desc.mFont, cr, false);
	}
}
class ListMenuItemCfStaticPatch : ListMenuItemStaticPatch
{
	void Init(ListMenuDescriptor desc, double x, double y, TextureID patch, bool centered = false, String substitute = "")
	{
		Super.Init(desc, x, y, patch, centered, substitute);
	}
}
class OptionMenuItemCfOption : OptionMenuItemOption
{
	OptionMenuItemCfOption Init(String label, Name command, Name values, CVar graycheck = null, int center = 0)
	{
		Super.Init(label, command, values, graycheck, center);
		return self;
	}
	override int Draw(OptionMenuDescriptor desc, int y, int indent, bool selected) { return Super.Draw(desc, y, indent, selected); }
	override bool Selectable() { return Super.Selectable(); }
	override bool Activate() { return Super.Activate(); }
	override bool MenuEvent(int mkey, bool fromcontroller) { return Super.MenuEvent(mkey, fromcontroller); }
	override bool MouseEvent(int type, int x, int y) { return Super.MouseEvent(type, x, y); }
	override int GetIndent() { return Super.GetIndent(); }
	override bool SetString(int i, String s) { return Super.SetString(i, s); }
	override bool, String GetString(int i) { bool ok; String s; [ok, s] = Super.GetString(i); return ok, s; }
	override bool SetValue(int i, int value) { return Super.SetValue(i, value); }
	override bool, int GetValue(int i) { bool ok; int v; [ok, v] = Super.GetValue(i); return ok, v; }
	override int GetSelection() { return Super.GetSelection(); }
	override void SetSelection(int selection) { Super.SetSelection(selection); }
	override bool IsGrayed() { return Super.IsGrayed(); }
}
class OptionMenuItemCfSubmenu : OptionMenuItemSubmenu
{
	OptionMenuItemCfSubmenu Init(String label, Name command, int param = 0, bool centered = false)
	{
		Super.Init(label, command, param, centered);
		return self;
	}
}
class OptionMenuItemCfCommand : OptionMenuItemCommand
{
	OptionMenuItemCfCommand Init(String label, Name command, bool centered = false, bool closeonselect = false)
	{
		Super.Init(label, command, centered, closeonselect);
		return self;
	}
}
class OptionMenuItemCfSafeCommand : OptionMenuItemSafeCommand
{
	OptionMenuItemCfSafeCommand Init(String label, Name command, String prompt = "")
	{
		Super.Init(label, command, prompt);
		return self;
	}
}
class OptionMenuItemCfSlider : OptionMenuSliderBase
{
	void Init(String label, double min, double max, double stepSize, int showval, Name command = 'none', CVar graycheck = null)
	{
		Super.Init(label, min, max, stepSize, showval, command, graycheck);
	}
	override double GetSliderValue() { return Super.GetSliderValue(); }
	override void SetSliderValue(double val) { Super.SetSliderValue(val); }
}
class OptionMenuItemCfCVarSlider : OptionMenuItemSlider
{
	OptionMenuItemCfCVarSlider Init(String label, Name command, double min, double max, double stepSize, int showval = 1, CVar graycheck = null)
	{
		Super.Init(label, command, min, max, stepSize, showval, graycheck);
		return self;
	}
}
class OptionMenuItemCfField : OptionMenuFieldBase
{
	void Init(String label, Name command, CVar graycheck = null) { Super.Init(label, command, graycheck); }
	override String Represent() { return Super.Represent(); }
}
class OptionMenuItemCfText : OptionMenuItemTextField
{
	OptionMenuItemCfText Init(String label, Name command, CVar graycheck = null)
	{
		Super.Init(label, command, graycheck);
		return self;
	}
}
class OptionMenuItemCfNumber : OptionMenuItemNumberField
{
	OptionMenuItemCfNumber Init(String label, Name command, float minimum = 0, float maximum = 100, float stepSize = 1, CVar graycheck = null)
	{
		Super.Init(label, command, minimum, maximum, stepSize, graycheck);
		return self;
	}
}
class OptionMenuItemCfStatic : OptionMenuItemStaticText
{
	OptionMenuItemCfStatic Init(String label, int cr = -1)
	{
		Super.Init(label, cr);
		Super.InitDirect(label, cr);
		return self;
	}
}
class OptionMenuItemCfSwitchable : OptionMenuItemStaticTextSwitchable
{
	OptionMenuItemCfSwitchable Init(String label, String label2, Name command, int cr = -1)
	{
		Super.Init(label, label2, command, cr);
		return self;
	}
}
class OptionMenuItemCfControl : OptionMenuItemControl
{
	OptionMenuItemCfControl Init(String label, Name command)
	{
		Super.Init(label, command);
		return self;
	}
}
class ImageScrollerPageCfImage : ImageScrollerPageImageItem
{
	void Init(ImageScrollerDescriptor desc, String patch)
	{
		Super.Init(desc, patch);
	}
	override void Drawer(bool selected) { Super.Drawer(selected); }
	override void OnStartPage() { Super.OnStartPage(); }
	override void OnEndPage() { Super.OnEndPage(); }
}
class ImageScrollerPageCfText : ImageScrollerPageTextItem
{
	void Init(ImageScrollerDescriptor desc, String txt, int y = -1)
	{
		Super.Init(desc, txt, y);
	}
}
)"),
	          0)
	    << Printed;
	// A warning about one of these signatures would fail the test here, even though the error
	// count above was zero.
	EXPECT_EQ(Printed, "");
	// The overrides took the base classes' virtual slots.
	for (const char *name : {"CfGenericMenu", "CfListMenu", "ListMenuItemCfText", "OptionMenuItemCfOption"})
		EXPECT_NE(PClassInfo::FindClass(name), nullptr) << name;
}

// Key bindings: names and their configuration forms, the bind commands, a key's press and
// release with double clicks on a fake clock, binding files, and the tables written to a
// configuration file and read back with nothing lost.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/console/bindings.h"
#include "framework/console/buttons.h"
#include "commandtest.h"
#include "framework/utility/configfile.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/systemclock.h"

namespace
{
	// Filled by the bt_rec command and shared by all tests of this file; the fixture empties it
	// before each one.
	std::vector<std::string> Ran;
	// The clock's milliseconds, as the double-click window reads them.
	int32_t FakeNow = 1000;
	uint64_t FakeClockRead()
	{
		// Going through uint32_t keeps the bits of a negative time: INT32_MIN + 100 becomes
		// 2147483748 milliseconds. Widening the signed value directly would give a huge number
		// once it is scaled to nanoseconds.
		return uint64_t(uint32_t(FakeNow)) * 1000000u;
	}

	// Records the first argument and the key that ran the command, so "bt_rec single" on key 30
	// leaves "single@30".
	FConsoleCommand RecordCommand("bt_rec",
	                              [](FCommandLine &argv, int key)
	                              {
		                              std::string text = argv.argc() > 1 ? argv[1] : "";
		                              Ran.push_back(text + "@" + std::to_string(key));
	                              });

	class BindingTest : public CommandTest::Fixture
	{
	protected:
		void SetUp() override
		{
			Fixture::SetUp();
			// The three tables are global, so they are emptied here and again in TearDown, and no
			// binding passes from one test to the next.
			UnbindAllTables();
			Ran.clear();
			SavedScale = TimeScale;
			TimeScale = 1.0;
			// The clock is started while it reads 0 and then moved to 1000, so a first press does
			// not fall at time zero.
			FakeNow = 0;
			I_SetClockSource(FakeClockRead, nullptr);
			I_StartClock();
			FakeNow = 1000;
		}
		void TearDown() override
		{
			// The real clock is put back and started again before the time scale is restored, so
			// later tests do not run on the fake one.
			I_SetClockSource(nullptr, nullptr);
			I_StartClock();
			TimeScale = SavedScale;
			UnbindAllTables();
			Fixture::TearDown();
		}
		static bool Post(int type, int code)
		{
			InputEventData ev;
			ev.type = uint8_t(type);
			ev.data1 = int16_t(code);
			return C_HandleKeyBinding(&ev, &Bindings, &DoubleBindings);
		}
		double SavedScale = 1.0;
	};
} // namespace

TEST_F(BindingTest, NamesAndTheirConfigurationForms)
{
	const struct
	{
		const char *Name;
		// Code is what the bind commands understand, ConfigCode what a configuration file does; 0
		// means an unknown name. "LeftBracket" is a name for files only, while "[" works in both.
		// A number outside the keys, as in Key_452, or with a letter behind it, as in Key_1x,
		// gives 0.
		int Code, ConfigCode;
	} names[] = {
	    {"[", 26, 26},         {"#26", 26, 26},   {"LeftBracket", 0, 26}, {"Equals", 0, 13},
	    {"KP-Equals", 0, 141}, {"kp=", 141, 141}, {"Stop", 149, 149},     {"Key_164", 0, 164},
	    {"Key_451", 0, 451},   {"Key_452", 0, 0}, {"Key_1x", 0, 0},       {"mwheelup", 408, 408},
	    {"Pad_Y", 451, 451},   {"#", 0, 0},       {"#x", 0, 0},           {"Joy128", 391, 391},
	};
	for (const auto &n : names)
	{
		EXPECT_EQ(KeyCodeForName(n.Name), n.Code) << n.Name;
		EXPECT_EQ(KeyCodeForConfigName(n.Name), n.ConfigCode) << n.Name;
	}
	// Every code's configuration name reads back as that code.
	for (int code = 1; code < NUM_KEYS; code++)
		EXPECT_EQ(KeyCodeForConfigName(ConfigNameForKey(code)), code) << code;
	EXPECT_STREQ(ConfigNameForKey(164), "Key_164");
	EXPECT_STREQ(ConfigNameForKey(26), "LeftBracket");
	EXPECT_STREQ(KeyDisplayName(84), "Key_84");

	TDynArray<int> codes;
	// The zero and the repeated 30 are both dropped, which leaves "A, S".
	for (int c : {30, 0, 30, 31})
		codes.Push(c);
	EXPECT_EQ(std::string(NameAllKeys(codes, false).GetText()), "A, S");
	EXPECT_EQ(std::string(NameKeys(30, 31).GetText()), "A\x1cM, \x1c-S");
	// A missing first key leaves out the separator too.
	EXPECT_EQ(std::string(NameKeys(0, 31).GetText()), "S");
}

TEST_F(BindingTest, BindCommandsReachKeysByNameOrNumberAndIgnoreCodesOutsideTheTable)
{
	C_DoCommand("bind [ \"bt_rec lb\"");
	EXPECT_EQ(std::string(Bindings.GetBinding(26).GetText()), "bt_rec lb");
	C_DoCommand("bind #26");
	EXPECT_EQ(TakePrinted(), "\"#26\" = \"bt_rec lb\"\n");
	// The commands take only the plain names, so the configuration form is refused here, although
	// it names the same key as "[".
	C_DoCommand("bind LeftBracket x");
	EXPECT_EQ(TakePrinted(), "Unknown key \"LeftBracket\"\n");
	// A number past the table is accepted as a key but has no entry: binding, showing and
	// unbinding it do nothing and print nothing. #0 below is reported as unknown instead.
	C_DoCommand("bind #500 x");
	C_DoCommand("bind #500");
	C_DoCommand("unbind #500");
	EXPECT_EQ(TakePrinted(), "");
	C_DoCommand("bind #0 x");
	EXPECT_EQ(TakePrinted(), "Unknown key \"#0\"\n");

	C_DoCommand("defaultbind a bt_rec");
	// The command already sits on key 30, so the default for a second key is passed over and 31
	// stays empty.
	C_DoCommand("defaultbind s bt_rec");
	EXPECT_EQ(std::string(Bindings.GetBinding(30).GetText()), "bt_rec");
	EXPECT_TRUE(Bindings.GetBinding(31).IsEmpty());
	C_DoCommand("mapbind #84 zoom");
	C_DoCommand("mapbind");
	EXPECT_EQ(TakePrinted(), "Current automap key bindings:\nKey_84 \"zoom\"\n");

	// A binding made in the unsafe context is marked as game data's.
	{
		// The mark depends on the guard being alive when the command runs, hence the block: key 32
		// is bound inside it, key 30 was bound before.
		FUnsafeContextGuard unsafe(true);
		C_DoCommand("bind d bt_rec");
	}
	EXPECT_TRUE(Bindings.IsUnsafe(32));
	EXPECT_FALSE(Bindings.IsUnsafe(30));
}

TEST_F(BindingTest, PlusBindingsReleaseWithMinusAndDoubleClicksHaveTheirWindow)
{
	// The "+" commands work on this table's buttons, so it is set up before the first key is
	// posted.
	ButtonTable.Initialize(GameButtonNames, 32);
	Bindings.SetBind(17, "+forward");
	EXPECT_TRUE(Post(EV_KeyDown, 17));
	EXPECT_TRUE(ButtonTable.FindButton("forward")->IsDown);
	EXPECT_TRUE(Post(EV_KeyUp, 17));
	EXPECT_FALSE(ButtonTable.FindButton("forward")->IsDown);

	Bindings.SetBind(30, "bt_rec single");
	DoubleBindings.SetBind(30, "bt_rec double");
	EXPECT_TRUE(Post(EV_KeyDown, 30));
	EXPECT_FALSE(Post(EV_KeyUp, 30)); // not a "+" binding: nothing on release
	// The presses come at 1000, 1570, 1580 and 2180. The second is 570 after the first and counts
	// as a double click, reported as 30 + 32768 = 32798. That ends the pair, so the third is
	// single again, and the fourth comes 600 later, too late for the window.
	FakeNow += 570;
	EXPECT_TRUE(Post(EV_KeyDown, 30));
	FakeNow += 10;
	EXPECT_TRUE(Post(EV_KeyDown, 30));
	FakeNow += 600;
	EXPECT_TRUE(Post(EV_KeyDown, 30));
	EXPECT_EQ(Ran, (std::vector<std::string>{"single@30", "double@32798", "single@30", "single@30"}));

	// The window is read with wrapping arithmetic across the clock's sign change.
	Ran.clear();
	// The two presses are 201 milliseconds apart: 100 up to INT32_MAX, one across the wrap and 100
	// more. A plain signed comparison would see the clock jump far back.
	FakeNow = INT32_MAX - 100;
	Post(EV_KeyDown, 30);
	FakeNow = INT32_MIN + 100;
	Post(EV_KeyDown, 30);
	EXPECT_EQ(Ran, (std::vector<std::string>{"single@30", "double@32798"}));

	// A "+" double binding releases with its "-" form; without a double binding the normal one runs.
	DoubleBindings.SetBind(17, "+use");
	// Long enough after the key's last press for the next one to start a new pair; the press 100
	// later then completes it.
	FakeNow += 1000;
	Post(EV_KeyDown, 17);
	Post(EV_KeyUp, 17);
	FakeNow += 100;
	Post(EV_KeyDown, 17);
	EXPECT_TRUE(ButtonTable.FindButton("use")->IsDown);
	Post(EV_KeyUp, 17);
	EXPECT_FALSE(ButtonTable.FindButton("use")->IsDown);
	EXPECT_FALSE(Post(EV_KeyDown, 18)); // unbound
}

TEST_F(BindingTest, BindingFilesFillOrOverrideAndStopAtAMissingString)
{
	const std::string text = "bind a \"bt_rec one\"\nS bt_rec\ndoublebind w x\nmapbind LeftBracket y\n"
	                         "NoSuchKey z\n#999 z\nunbind d\n";
	Bindings.SetBind(30, "kept");
	Bindings.SetBind(32, "dee");
	// The first flag is false, so only free keys are filled: 30 keeps its binding, and the unbind
	// leaves 32 alone. The second marks what is bound as unsafe. A line may omit "bind", as the
	// one for S does, and the unknown keys are skipped without ending the read.
	ReadBindingText("t", text.c_str(), text.size(), false, true);
	EXPECT_EQ(std::string(Bindings.GetBinding(30).GetText()), "kept");
	EXPECT_EQ(std::string(Bindings.GetBinding(31).GetText()), "bt_rec");
	EXPECT_TRUE(Bindings.IsUnsafe(31));
	EXPECT_EQ(std::string(DoubleBindings.GetBinding(17).GetText()), "x");
	EXPECT_EQ(std::string(AutomapBindings.GetBinding(26).GetText()), "y");
	EXPECT_EQ(std::string(Bindings.GetBinding(32).GetText()), "dee");
	// Now the file overrides: 30 is replaced, 32 is cleared, and binding 31 again removes its
	// unsafe mark.
	ReadBindingText("t", text.c_str(), text.size(), true, false);
	EXPECT_EQ(std::string(Bindings.GetBinding(30).GetText()), "bt_rec one");
	EXPECT_TRUE(Bindings.GetBinding(32).IsEmpty());
	EXPECT_FALSE(Bindings.IsUnsafe(31));

	// Each text ends where a key or a command is still expected. The reader throws there instead
	// of binding an empty string.
	for (const char *broken : {"bind", "bind a", "unbind", "a"})
		EXPECT_THROW(ReadBindingText("t", broken, strlen(broken), true, false), CRecoverableError) << broken;
}

TEST_F(BindingTest, TablesSurviveAConfigurationFileWithNothingLost)
{
	// The process id keeps test runs going on at the same time out of each other's directory.
	const std::filesystem::path dir =
	    std::filesystem::temp_directory_path() / ("tarvex_bindings_" + std::to_string(getpid()));
	std::filesystem::create_directories(dir);
	const std::string path = (dir / "t.ini").string();

	// Keys 26 and 13 are "[" and "=", which have a meaning of their own in such a file: one opens
	// a section, the other divides a key from its value. They survive only if they are written
	// under their configuration names.
	Bindings.SetBind(26, "echo lb");
	Bindings.SetBind(13, "+forward");
	Bindings.SetBind(141, "echo kpeq");
	Bindings.SetBind(149, "echo stop");
	Bindings.SetBind(164, "echo stop2");
	Bindings.SetBind(84, "echo k84");
	Bindings.SetBind(451, "echo pad");
	Bindings.SetBind(30, "keyed");
	// Bound as unsafe, so it is not written to the file. The expected list therefore holds an
	// empty string for key 31.
	Bindings.SetBind(31, "from a mod", true);
	DoubleBindings.SetBind(17, "echo double");
	AutomapBindings.SetBind(44, "echo map");
	const char *const sections[3] = {"T.Bindings", "T.DoubleBindings", "T.AutomapBindings"};
	FKeyBindings *const tables[3] = {&Bindings, &DoubleBindings, &AutomapBindings};
	std::vector<std::string> before;
	for (FKeyBindings *table : tables)
		for (int code = 0; code < NUM_KEYS; code++)
			before.push_back(table == &Bindings && code == 31 ? "" : table->GetBinding(code).GetText());
	{
		FConfigFile config(path.c_str());
		// A key section takes its command's keys; the general section then leaves them out.
		config.SelectSection("T.Keys.Bindings", true);
		Bindings.ArchiveBindings(&config, "keyed");
		for (int t = 0; t < 3; t++)
		{
			config.SelectSection(sections[t], true);
			tables[t]->ArchiveBindings(&config);
		}
		ASSERT_TRUE(config.Save());
	}
	// The filtered write leaves the live table as it was.
	EXPECT_EQ(std::string(Bindings.GetBinding(30).GetText()), "keyed");

	UnbindAllTables();
	FConfigFile config(path.c_str());
	// Neither section holds the whole table: the key section has the binding of "keyed" and the
	// general one the rest. Both are read into Bindings, which must then be complete.
	for (const char *section : {"T.Keys.Bindings", sections[0]})
	{
		ASSERT_TRUE(config.SelectSection(section)) << section;
		const bool general = section == sections[0];
		const char *key, *value;
		while (config.NextEntry(key, value))
		{
			if (general)
			{
				EXPECT_STRNE(key, "A") << "a key section's key came back in the general section";
			}
			Bindings.SetBindByKeyName(key, value);
		}
	}
	// Starts at 1 because the normal bindings were read by the loop above.
	for (int t = 1; t < 3; t++)
	{
		ASSERT_TRUE(config.SelectSection(sections[t]));
		const char *key, *value;
		while (config.NextEntry(key, value))
			tables[t]->SetBindByKeyName(key, value);
	}
	std::vector<std::string> after;
	for (FKeyBindings *table : tables)
		for (int code = 0; code < NUM_KEYS; code++)
			after.push_back(table->GetBinding(code).GetText());
	// Compares every code of all three tables in the same order, so a binding that was lost,
	// changed or moved to another key shows.
	EXPECT_EQ(after, before);
	std::filesystem::remove_all(dir);
}

TEST_F(BindingTest, TheBaseArchiveBindingFilesReadWhole)
{
	for (const char *file : {"commonbinds", "defbinds", "origbinds", "leftbinds"})
	{
		const std::filesystem::path path = std::filesystem::path(TARVEX_SOURCE_DIR) /
		                                   "resources/tarvex/engine" / (std::string(file) + ".txt");
		std::ifstream in(path, std::ios::binary);
		const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		// A file that could not be opened also gives an empty text, which would otherwise read
		// without any error.
		ASSERT_FALSE(text.empty()) << path;
		UnbindAllTables();
		EXPECT_NO_THROW(ReadBindingText(file, text.c_str(), text.size(), true, false))
		    << file << TakePrinted();
		// Unknown keys are reported without throwing, so the printed text must be empty too.
		EXPECT_EQ(TakePrinted(), "") << file;
	}
	// The tables are emptied before each file, so this binding comes from the last one, leftbinds.
	EXPECT_EQ(std::string(Bindings.GetBinding(KeyCodeForName("KP.")).GetText()), "+jump");
}

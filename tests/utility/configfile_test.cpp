// Tests of FConfigFile: the ini text it reads (sections, comments, multi-line values and the
// malformed inputs it must refuse or skip), the section and entry operations, and the text it
// saves, read back again. Every input file is written by the test into a temporary directory.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/utility/configfile.h"
#include "framework/utility/files.h"

namespace
{
	// Exposes the protected parts the tests look at.
	class TestConfig : public FConfigFile
	{
	public:
		using FConfigFile::FConfigFile;
		using FConfigFile::MakeValueTerminator;
		const char *Header = nullptr;

	protected:
		void WriteHeader(FileSys::FileWriter *writer) override
		{
			if (Header != nullptr) writer->Write(Header, strlen(Header));
		}
	};

	// The whole configuration as text: "[name]" lines followed by "key=value" lines, values
	// with their line feeds shown as "\n", walked through the public iteration operations.
	// The iteration position is put back afterwards.
	std::string Dump(FConfigFile &config)
	{
		FConfigFile::Position pos;
		config.SavePosition(pos);
		std::string out;
		for (bool more = config.FirstSection(); more; more = config.NextSection())
		{
			// Appended piece by piece: "literal" + std::string trips a false -Wrestrict in g++ 12 -O3.
			out += '[';
			out += config.CurrentSectionName();
			out += ']';
			const char *key, *value;
			while (config.NextEntry(key, value))
			{
				std::string v = value;
				for (size_t pos = 0; (pos = v.find('\n', pos)) != std::string::npos; pos += 2)
					v.replace(pos, 1, "\\n");
				out += ' ';
				out += key;
				out += '=';
				out += v;
				out += ';';
			}
		}
		config.RestorePosition(pos);
		return out;
	}

	// "EOV-" and 20 characters of the terminator alphabet.
	bool IsTerminator(const std::string &t)
	{
		if (t.size() != 24 || t.compare(0, 4, "EOV-") != 0) return false;
		for (char c : t.substr(4))
		{
			if (!isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_') return false;
		}
		return true;
	}

	class ConfigFileTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			const char *tmp = getenv("TMPDIR");
			std::string pattern =
			    std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/configXXXXXX";
			ASSERT_NE(mkdtemp(pattern.data()), nullptr);
			Root = pattern;
			Path = Root + "/test.ini";
		}
		void TearDown() override
		{
			std::string cmd = "rm -rf '" + Root + "'";
			EXPECT_EQ(system(cmd.c_str()), 0);
		}
		void WriteFile(const std::string &text, const std::string &path = "")
		{
			std::ofstream(path.empty() ? Path : path, std::ios::binary) << text;
		}
		std::string ReadFile(const std::string &path = "")
		{
			std::ifstream in(path.empty() ? Path : path, std::ios::binary);
			std::stringstream s;
			s << in.rdbuf();
			return s.str();
		}
		// Loads text through Load (not the path constructor, which forces FileWasRead).
		std::string LoadDump(const std::string &text, bool *wasRead = nullptr)
		{
			WriteFile(text);
			FConfigFile config;
			config.SetPath(Path.c_str());
			config.Load();
			if (wasRead != nullptr) *wasRead = config.FileWasRead;
			return Dump(config);
		}

		std::string Root, Path;
	};
} // namespace

TEST_F(ConfigFileTest, ParsesLines)
{
	struct Case
	{
		std::string text, expected;
	} cases[] = {
	    {"[A]\nkey=value\n", "[A] key=value;"},
	    {"[A]\nkey = value  \n\tother=\t x y \n", "[A] key=value; other=x y;"},
	    {"[A]\nkey=\n", "[A] key=;"},
	    {"[A]\n=value\nx\nnoequals\na b=c\n", "[A] a b=c;"},
	    {"[A]\n  # comment=1\n// also=1\n  //x=1\n/x=1\n", "[A] /x=1;"},
	    {"[Section]\na=1\n[other]\nb=2\n[section]\nc=3\n", "[Section] a=1; c=3;[other] b=2;"},
	    {"[ x ]\na=1\n[abc\nb=2\n[]\nc=3\n[]]\nd=4\n", "[ x ] a=1;[abc] b=2;[] c=3;[]] d=4;"},
	    {"[A]\r\nkey=va\rlue\r\n\r\nk2=v2", "[A] key=value; k2=v2;"},
	    {"  [A]  \nk=v\n", "[A] k=v;"},
	    {"[Empty]\n[Full]\nk=v\n", "[Empty][Full] k=v;"},
	    // A NUL byte ends the line; one at the start of a line is skipped, not the end of the file.
	    {std::string("[A]\nk=v\0junk\nk2=v2\n", sizeof("[A]\nk=v\0junk\nk2=v2\n") - 1), "[A] k=v; k2=v2;"},
	    {std::string("[A]\nk=v\n\0k2=v2\n", sizeof("[A]\nk=v\n\0k2=v2\n") - 1), "[A] k=v; k2=v2;"},
	    {"[A]\nk=1\nk=2\nK=3\n", "[A] k=1; k=2; K=3;"},
	    {"# leading comment\n\n[A]\nk=v\n", "[A] k=v;"},
	    {"", ""},
	};
	for (const auto &c : cases)
	{
		bool wasRead = false;
		EXPECT_EQ(LoadDump(c.text, &wasRead), c.expected) << c.text;
		EXPECT_TRUE(wasRead) << c.text;
	}
}

TEST_F(ConfigFileTest, ParsesMultiLineValues)
{
	struct Case
	{
		std::string text, expected;
	} cases[] = {
	    {"[A]\nk=<<<END\nline 1\n  # not a comment\n[not a section]\n>>>END\nn=1\n",
	     "[A] k=line 1\\n  # not a comment\\n[not a section]; n=1;"},
	    {"[A]\nk=<<<T\r\na\r\nb\r\n\r\n\n>>>T\r\n", "[A] k=a\\nb;"},
	    // Exactly "<<<" is an ordinary value.
	    {"[A]\nk=<<<\nn=1\n", "[A] k=<<<; n=1;"},
	    // Without its terminator the value takes the rest of the file, line breaks included.
	    {"[A]\nk=<<<END\na\nb=c\n", "[A] k=a\\nb=c\\n;"},
	    // Only the exact terminator line ends the value; a longer line belongs to it.
	    {"[A]\nk=<<<END\n>>>END2\n>>>END \n>>>END\n", "[A] k=>>>END2\\n>>>END ;"},
	    {"[A]\nk=<<<END\n>>>END", "[A] k=;"},
	};
	for (const auto &c : cases)
	{
		EXPECT_EQ(LoadDump(c.text), c.expected) << c.text;
	}
}

TEST_F(ConfigFileTest, RefusesTextBeforeTheFirstSection)
{
	const char *texts[] = {
	    "key=value\n[A]\nk=v\n",
	    "\xEF\xBB\xBF[A]\nk=v\n", // a byte-order mark is not recognised
	    "stray line\n[A]\n",
	};
	for (const char *text : texts)
	{
		bool wasRead = true;
		EXPECT_EQ(LoadDump(text, &wasRead), "") << text;
		EXPECT_FALSE(wasRead) << text;
	}

	// The path constructor keeps both flags true whatever the load found.
	WriteFile("key=value\n");
	FConfigFile config(Path.c_str());
	EXPECT_TRUE(config.FileWasRead);
	EXPECT_TRUE(config.WriteAllowed);
	EXPECT_FALSE(config.FirstSection());
}

TEST_F(ConfigFileTest, MissingFileLeavesContents)
{
	FConfigFile config;
	config.SelectSection("Kept", true);
	config.SetValue("k", "v");
	config.SetPath((Root + "/missing.ini").c_str());
	EXPECT_EQ(config.GetPathName(), Root + "/missing.ini");
	config.Load();
	EXPECT_FALSE(config.FileWasRead);
	EXPECT_EQ(Dump(config), "[Kept] k=v;");
}

TEST_F(ConfigFileTest, SavesItsFormat)
{
	TestConfig config;
	config.SetPath(Path.c_str());
	config.Header = "# header line\n";
	config.SelectSection("First", true);
	config.SetValue("key", "value");
	config.SetValue("empty", "");
	config.SetSectionComment("# note one\n# note two\n");
	config.SelectSection("Empty", true);
	config.SelectSection("Last", true);
	config.SetValue("a", "b");
	ASSERT_TRUE(config.Save());
	EXPECT_EQ(ReadFile(), "# header line\n"
	                      "# note one\n# note two\n[First]\nkey=value\nempty=\n\n"
	                      "[Empty]\n\n"
	                      "[Last]\na=b\n\n");

	// Notes are not read back: the loaded copy saves without them.
	TestConfig reread(Path.c_str());
	ASSERT_TRUE(reread.Save());
	EXPECT_EQ(ReadFile(), "[First]\nkey=value\nempty=\n\n[Empty]\n\n[Last]\na=b\n\n");
	EXPECT_EQ(access((Path + ".tmp").c_str(), F_OK), -1) << "no temporary file is left behind";
}

TEST_F(ConfigFileTest, MultiLineValuesRoundTrip)
{
	FConfigFile config;
	config.SetPath(Path.c_str());
	config.SelectSection("S", true);
	config.SetValue("two", "a\nb");
	config.SetValue("crlf", "a\r\nb");
	config.SetValue("trailing", "x\n\n");
	config.SetValue("blanks", "  padded  ");
	config.SetValue("looksLikeBlock", "<<<END");
	config.SetValue("bare", "<<<");
	ASSERT_TRUE(config.Save());

	const std::string text = ReadFile();
	// two=<<<TERMINATOR, the lines, then >>>TERMINATOR with the same terminator.
	const size_t start = text.find("two=<<<");
	ASSERT_NE(start, std::string::npos) << text;
	const std::string terminator = text.substr(start + 7, 24);
	EXPECT_TRUE(IsTerminator(terminator)) << terminator;
	const std::string rest = "\na\nb\n>>>" + terminator + "\n";
	EXPECT_EQ(text.substr(start + 7 + 24, rest.size()), rest) << text;
	EXPECT_NE(text.find("blanks=  padded  \n"), std::string::npos);
	EXPECT_NE(text.find("bare=<<<\n"), std::string::npos);
	EXPECT_EQ(text.find("looksLikeBlock=<<<END\n"), std::string::npos) << "must be written as a block";

	FConfigFile loaded;
	loaded.SetPath(Path.c_str());
	loaded.Load();
	ASSERT_TRUE(loaded.FileWasRead);
	ASSERT_TRUE(loaded.SelectSection("s"));
	EXPECT_STREQ(loaded.GetValue("two"), "a\nb");
	EXPECT_STREQ(loaded.GetValue("crlf"), "a\nb");
	EXPECT_STREQ(loaded.GetValue("trailing"), "x");
	EXPECT_STREQ(loaded.GetValue("blanks"), "padded");
	EXPECT_STREQ(loaded.GetValue("looksLikeBlock"), "<<<END");
	EXPECT_STREQ(loaded.GetValue("bare"), "<<<");
}

TEST_F(ConfigFileTest, ValueTerminator)
{
	const std::string first = TestConfig::MakeValueTerminator("");
	EXPECT_TRUE(IsTerminator(first)) << first;

	// The same random sequence, but with the first draw inside the value: it must draw again.
	srand(12345);
	const std::string drawn = TestConfig::MakeValueTerminator("");
	srand(12345);
	const std::string value = "text " + drawn + " text";
	const std::string again = TestConfig::MakeValueTerminator(value.c_str());
	EXPECT_NE(again, drawn);
	EXPECT_EQ(value.find(again), std::string::npos);
}

TEST_F(ConfigFileTest, WriteAllowedOnlyMattersForAFileThatWasRead)
{
	WriteFile("[A]\nk=old\n");
	FConfigFile config;
	config.SetPath(Path.c_str());
	config.Load();
	ASSERT_TRUE(config.FileWasRead);
	config.SelectSection("A");
	config.SetValue("k", "new");
	config.WriteAllowed = false;
	EXPECT_TRUE(config.Save());
	EXPECT_EQ(ReadFile(), "[A]\nk=old\n");

	const std::string other = Root + "/other.ini";
	config.SetPath(other.c_str());
	config.Load(); // missing: FileWasRead becomes false
	EXPECT_FALSE(config.FileWasRead);
	EXPECT_TRUE(config.Save());
	EXPECT_EQ(ReadFile(other), "[A]\nk=new\n\n");
}

TEST_F(ConfigFileTest, SaveFailures)
{
	FConfigFile config;
	config.SelectSection("A", true);
	config.SetPath((Root + "/no/such/dir/x.ini").c_str());
	EXPECT_FALSE(config.Save());
	config.SetPath("");
	EXPECT_FALSE(config.Save());
}

TEST_F(ConfigFileTest, SaveWritesThroughASymbolicLink)
{
	const std::string real = Root + "/real.ini";
	WriteFile("[Old]\n", real);
	ASSERT_EQ(symlink(real.c_str(), Path.c_str()), 0);

	FConfigFile config;
	config.SetPath(Path.c_str());
	config.SelectSection("New", true);
	ASSERT_TRUE(config.Save());
	struct stat info;
	ASSERT_EQ(lstat(Path.c_str(), &info), 0);
	EXPECT_TRUE(S_ISLNK(info.st_mode));
	EXPECT_EQ(ReadFile(real), "[New]\n\n");
}

TEST(ConfigFile, SectionOperations)
{
	FConfigFile config;
	EXPECT_FALSE(config.FirstSection());
	EXPECT_EQ(config.CurrentSectionName(), nullptr);
	EXPECT_TRUE(config.CurrentSectionIsEmpty());
	EXPECT_FALSE(config.SelectSection("missing"));
	EXPECT_FALSE(config.FirstSection());

	config.EnsureSectionFirst("Top");
	config.SelectSection("Second", true);
	EXPECT_STREQ(config.CurrentSectionName(), "Second");
	EXPECT_EQ(Dump(config), "[Top][Second]");

	EXPECT_EQ(config.GetOrAddSection("top"), config.LookupSection("TOP"));
	EXPECT_EQ(config.LookupSection("nothing"), nullptr);

	// Moving the last section first must leave appending working.
	config.MoveSectionFirst("second");
	config.GetOrAddSection("Third");
	EXPECT_EQ(Dump(config), "[Second][Top][Third]");
	config.MoveSectionFirst("Second");
	config.MoveSectionFirst("nothing");
	EXPECT_EQ(Dump(config), "[Second][Top][Third]");

	// Removing the first section makes the second current and the list starts there.
	ASSERT_TRUE(config.FirstSection());
	EXPECT_TRUE(config.RemoveCurrentSection());
	EXPECT_STREQ(config.CurrentSectionName(), "Top");
	EXPECT_EQ(Dump(config), "[Top][Third]");

	// Removing the last one: nothing follows, and appending still works.
	ASSERT_TRUE(config.SelectSection("Third"));
	EXPECT_FALSE(config.RemoveCurrentSection());
	EXPECT_EQ(config.CurrentSectionName(), nullptr);
	EXPECT_FALSE(config.RemoveCurrentSection());
	config.GetOrAddSection("Fourth");
	EXPECT_EQ(Dump(config), "[Top][Fourth]");

	config.RenameSection("top", "Renamed");
	config.RenameSection("nothing", "x");
	EXPECT_EQ(Dump(config), "[Renamed][Fourth]");

	ASSERT_TRUE(config.SelectSection("Renamed"));
	config.SetValue("a", "1");
	config.SetValue("b", "2");
	EXPECT_FALSE(config.CurrentSectionIsEmpty());
	config.EmptyCurrentSection();
	EXPECT_TRUE(config.CurrentSectionIsEmpty());
	config.SetValue("c", "3");
	EXPECT_EQ(Dump(config), "[Renamed] c=3;[Fourth]");

	config.Clear();
	EXPECT_EQ(Dump(config), "");
	EXPECT_EQ(config.CurrentSectionName(), nullptr);
	config.GetOrAddSection("After");
	EXPECT_EQ(Dump(config), "[After]");
}

TEST(ConfigFile, EntryOperations)
{
	FConfigFile config;
	config.SetValue("ignored", "no section is current");
	EXPECT_EQ(config.GetValue("ignored"), nullptr);
	config.RemoveKey("ignored");

	config.SelectSection("S", true);
	config.SetValue("Key", "1");
	config.SetValue("key", "2", true);
	EXPECT_STREQ(config.GetValue("KEY"), "1");
	config.SetValue("KEY", "first");
	config.SetValue("key", "third", true);
	EXPECT_EQ(Dump(config), "[S] Key=first; key=2; key=third;");

	// Removing the last entry moves the append point back.
	config.SelectSection("S");
	config.SetValue("z", "last");
	config.RemoveKey("z");
	config.SetValue("y", "new last");
	config.RemoveKey("absent");
	EXPECT_EQ(Dump(config), "[S] Key=first; key=2; key=third; y=new last;");

	config.RemoveKey("key"); // the first of three
	EXPECT_EQ(Dump(config), "[S] key=2; key=third; y=new last;");

	config.SetValue("nullvalue", nullptr);
	EXPECT_STREQ(config.GetValue("nullvalue"), "");

	FConfigFile::Section *section = config.LookupSection("s");
	ASSERT_NE(section, nullptr);
	FConfigFile::Entry *entry = config.AppendEntry(section, "direct", "v");
	EXPECT_EQ(config.LookupEntry(section, "DIRECT"), entry);
	entry->ReplaceValue("replaced");
	EXPECT_STREQ(config.GetValue("direct"), "replaced");
	EXPECT_EQ(config.LookupEntry(nullptr, "x"), nullptr);
}

TEST(ConfigFile, RemovingTheNextEntryDuringIterationIsSafe)
{
	FConfigFile config;
	config.SelectSection("S", true);
	config.SetValue("a", "1");
	config.SetValue("b", "2");
	config.SetValue("c", "3");
	ASSERT_TRUE(config.SelectSection("S"));
	const char *key, *value;
	ASSERT_TRUE(config.NextEntry(key, value));
	config.RemoveKey("b");
	ASSERT_TRUE(config.NextEntry(key, value));
	EXPECT_STREQ(key, "c");
	EXPECT_FALSE(config.NextEntry(key, value));
}

TEST(ConfigFile, PositionsAndCopies)
{
	FConfigFile config;
	config.SelectSection("One", true);
	config.SetValue("a", "1");
	config.SetValue("b", "2");
	config.SetSectionComment("One", "# note\n");
	config.SelectSection("Two", true);
	config.SetValue("c", "3");

	ASSERT_TRUE(config.SelectSection("One"));
	const char *key, *value;
	ASSERT_TRUE(config.NextEntry(key, value));
	FConfigFile::Position pos;
	config.SavePosition(pos);
	ASSERT_TRUE(config.SelectSection("Two"));
	ASSERT_TRUE(config.NextEntry(key, value));
	config.RestorePosition(pos);
	ASSERT_TRUE(config.NextEntry(key, value));
	EXPECT_STREQ(key, "b");

	config.WriteAllowed = false;
	FConfigFile copy(config);
	EXPECT_FALSE(copy.WriteAllowed);
	EXPECT_EQ(Dump(copy), "[One] a=1; b=2;[Two] c=3;");
	EXPECT_TRUE(copy.LookupSection("One")->Note.IsEmpty()) << "notes are not copied";

	// Assignment merges duplicate names (as RenameSection can make them) into one section.
	config.RenameSection("Two", "one");
	FConfigFile merged;
	merged.SelectSection("Old", true);
	merged = config;
	EXPECT_EQ(Dump(merged), "[One] a=1; b=2; c=3;");

	merged = merged;
	EXPECT_EQ(Dump(merged), "[One] a=1; b=2; c=3;") << "self-assignment keeps the contents";
}

TEST_F(ConfigFileTest, LargeFilesLoadAndSaveInLinearTime)
{
	// 100,000 sections and a section of 100,000 entries: with a list walk per look-up this takes
	// minutes; hashed it is a fraction of a second.
	constexpr int Count = 100000;
	std::string text;
	text.reserve(size_t(Count) * 40);
	for (int i = 0; i < Count; i++)
		text += "[Section" + std::to_string(i) + "]\nk=v\n";
	text += "[Many]\n";
	for (int i = 0; i < Count; i++)
		text += "Entry" + std::to_string(i) + "=" + std::to_string(i) + "\n";
	WriteFile(text);

	const auto start = std::chrono::steady_clock::now();
	FConfigFile config;
	config.SetPath(Path.c_str());
	config.Load();
	ASSERT_TRUE(config.FileWasRead);
	for (int i = 0; i < Count; i += 997)
	{
		EXPECT_NE(config.LookupSection(("SECTION" + std::to_string(i)).c_str()), nullptr);
	}
	ASSERT_TRUE(config.SelectSection("many"));
	for (int i = 0; i < Count; i++)
	{
		// What the CVar archiving does for each CVar: replace the value by key.
		config.SetValue(("entry" + std::to_string(i)).c_str(), "x");
	}
	EXPECT_STREQ(config.GetValue("ENTRY99999"), "x");
	ASSERT_TRUE(config.Save());
	const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	EXPECT_LT(seconds, 10.0);
	const std::string saved = ReadFile();
	EXPECT_NE(saved.find("[Section99999]\nk=v\n"), std::string::npos);
	EXPECT_NE(saved.find("\nEntry99999=x\n"), std::string::npos);
}

TEST(ConfigFile, RenamedAndRemovedSectionsAreFoundByTheirNewNames)
{
	FConfigFile config;
	config.GetOrAddSection("A");
	config.GetOrAddSection("B");
	// Renaming onto an existing name: the first in file order answers.
	config.RenameSection("b", "a");
	ASSERT_TRUE(config.SelectSection("A"));
	config.SetValue("first", "1");
	EXPECT_EQ(config.LookupSection("B"), nullptr);
	EXPECT_EQ(Dump(config), "[A] first=1;[a]");
	ASSERT_TRUE(config.FirstSection());
	config.RemoveCurrentSection();
	ASSERT_NE(config.LookupSection("A"), nullptr);
	EXPECT_TRUE(config.LookupSection("A")->Entries == nullptr); // the second one, now alone
	config.MoveSectionFirst("a");
	EXPECT_EQ(Dump(config), "[a]");
	config.Clear();
	EXPECT_EQ(config.LookupSection("a"), nullptr);
}

TEST_F(ConfigFileTest, AFileThatIsNotAConfigurationIsNeverWritten)
{
	const std::string diary = "Dear diary,\ntoday I played a game.\n[not a section header]\n";
	WriteFile(diary);
	FConfigFile config;
	config.SetPath(Path.c_str());
	config.Load();
	EXPECT_FALSE(config.FileWasRead);
	config.SelectSection("GlobalSettings", true);
	config.SetValue("developer", "3");
	EXPECT_TRUE(config.Save());
	EXPECT_EQ(ReadFile(), diary);

	// Elsewhere the settings are written as usual.
	const std::string other = Root + "/other.ini";
	config.SetPath(other.c_str());
	EXPECT_TRUE(config.Save());
	EXPECT_EQ(ReadFile(other), "[GlobalSettings]\ndeveloper=3\n\n");
}

TEST_F(ConfigFileTest, ANulByteDoesNotEndReading)
{
	const std::string text("[A]\na=1\n\0b=2\n\0\0[B]\nc=3\n", 24);
	ASSERT_EQ(text.size(), 24u);
	bool wasRead = false;
	EXPECT_EQ(LoadDump(text, &wasRead), "[A] a=1; b=2;[B] c=3;");
	EXPECT_TRUE(wasRead);
}

TEST_F(ConfigFileTest, NoTemporaryFileKeepsTheOldFile)
{
	// A directory where the temporary file would go: the old file must survive untouched rather
	// than be rewritten in place, where a full disk would cut it short.
	const std::string old = "[A]\nkept=1\n";
	WriteFile(old);
	ASSERT_EQ(mkdir((Path + ".tmp").c_str(), 0700), 0);
	FConfigFile config;
	config.SetPath(Path.c_str());
	config.Load();
	config.SelectSection("A");
	config.SetValue("kept", "2");
	EXPECT_FALSE(config.Save());
	EXPECT_EQ(ReadFile(), old);
}

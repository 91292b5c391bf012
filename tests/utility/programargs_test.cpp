// Tests of FProgramArgs: option look-ups, taking and removing options, gathering loose file
// names behind their options by extension, and placing the launcher's extra text.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "framework/utility/programargs.h"

namespace
{
	using Args = std::vector<std::string>;

	// The pointer array dies on return, so the tests rely on FProgramArgs not keeping it. The
	// const_cast is there because the constructor takes a main-style char **.
	FProgramArgs Make(std::initializer_list<const char *> list)
	{
		std::vector<char *> argv;
		for (const char *arg : list)
			argv.push_back(const_cast<char *>(arg));
		return FProgramArgs(static_cast<int>(argv.size()), argv.data());
	}

	// Stays below NumArgs because GetArg returns null outside the range, and a std::string can't
	// be built from that.
	Args List(const FProgramArgs &args)
	{
		Args out;
		for (int i = 0; i < args.NumArgs(); i++)
			out.emplace_back(args.GetArg(i));
		return out;
	}
} // namespace

TEST(ProgramArgs, Contents)
{
	FProgramArgs empty;
	EXPECT_EQ(empty.NumArgs(), 0);
	EXPECT_EQ(empty.GetArg(0), nullptr);

	FProgramArgs args = Make({"prog", "a"});
	EXPECT_EQ(args.GetArg(-1), nullptr);
	EXPECT_EQ(args.GetArg(2), nullptr);
	EXPECT_EQ(args.GetArgAt(2), nullptr);
	ASSERT_NE(args.GetArgAt(1), nullptr);
	EXPECT_STREQ(args.GetArgAt(1)->GetText(), "a");

	args.AppendArg("b");
	args.InsertArg(1, "first");
	// Four arguments exist here, so slots 4 and 5 are filled with empty texts and "far" lands at
	// 6.
	args.InsertArg(6, "far"); // filled up with empty arguments first
	EXPECT_EQ(List(args), (Args{"prog", "first", "a", "b", "", "", "far"}));
	args.RemoveArg(4);
	args.RemoveArg(100);
	EXPECT_EQ(List(args), (Args{"prog", "first", "a", "b", "", "far"}));

	const FString more[] = {"x", "y"};
	args.AppendArgs(2, more);
	args.AppendArgs(0, more);
	args.AppendArgs(2, nullptr);
	// Six arguments plus the two of the first call; a zero count or a null array adds nothing.
	EXPECT_EQ(args.NumArgs(), 8);

	char *texts[] = {const_cast<char *>("p"), const_cast<char *>("q")};
	args.SetArgs(2, texts);
	EXPECT_EQ(List(args), (Args{"p", "q"}));

	FProgramArgs copy = args;
	// Self-assignment has to keep the contents, and clearing args afterwards must not reach into
	// the copy.
	copy = copy;
	args.ClearArgs();
	EXPECT_EQ(args.NumArgs(), 0);
	EXPECT_EQ(List(copy), (Args{"p", "q"}));

	EXPECT_EQ(List(FProgramArgs(2, more)), (Args{"x", "y"}));
	EXPECT_EQ(FProgramArgs(-1, more).NumArgs(), 0);
}

TEST(ProgramArgs, LookUps)
{
	FProgramArgs args =
	    Make({"-skill", "-skill", "3", "-file", "a.wad", "b.wad", "+map", "map01", "-nomonsters"});
	EXPECT_EQ(args.FindOption("-skill"), 1) << "argument 0 is the program, never an option";
	EXPECT_EQ(args.FindOption("-SKILL"), 1);
	// 0 means not found, which is unambiguous because argument 0 is never matched. A start below 1
	// acts as 1.
	EXPECT_EQ(args.FindOption("-skill", 2), 0);
	EXPECT_EQ(args.FindOption("-skill", 0), 1);
	EXPECT_EQ(args.FindOption("-skill", -5), 1);
	EXPECT_EQ(args.FindOption("-skil"), 0);
	EXPECT_EQ(args.FindOption("-skill", 100), 0);

	EXPECT_STREQ(args.OptionValue("-skill"), "3");
	EXPECT_STREQ(args.OptionValue("-Skill"), "3");
	EXPECT_EQ(args.OptionValue("-nomonsters"), nullptr) << "last argument";
	EXPECT_EQ(args.OptionValue("-absent"), nullptr);

	FString *first = nullptr;
	// Values run up to the next argument starting with "-" or "+": "+map" ends this list after
	// two. The pointer leads into the arguments themselves, not to a copy.
	EXPECT_EQ(args.OptionValues("-file", &first), 2);
	ASSERT_NE(first, nullptr);
	EXPECT_STREQ(first->GetText(), "a.wad");
	EXPECT_STREQ(first[1].GetText(), "b.wad");
	EXPECT_EQ(args.OptionValues("+map", &first), 1);
	EXPECT_EQ(args.OptionValues("-nomonsters", &first), 0);
	// Index 9 is one past the last argument, so this address may be compared but not read.
	EXPECT_EQ(first, args.GetArgAt(0) + 9) << "the address after the option even without values";
	EXPECT_EQ(args.OptionValues("-absent", &first), 0);
	EXPECT_EQ(first, nullptr);

	const char *const names[] = {"-nomonsters", "-file", nullptr};
	EXPECT_EQ(args.FindAnyOption(names), 3) << "the earliest argument wins, not the earliest name";
	EXPECT_EQ(args.FindAnyOption(names, 4), 8);

	EXPECT_EQ(List(args.CopyOptionValues("-file")), (Args{"a.wad", "b.wad"}));
	EXPECT_EQ(args.CopyOptionValues("-nomonsters").NumArgs(), 0);

	// Like strcmp, 0 means a match; case is ignored, but the whole name has to agree.
	EXPECT_EQ(CheckArgNames("-FILE", names), 0);
	EXPECT_EQ(CheckArgNames("-files", names), 1);

	FProgramArgs followed = Make({"prog", "-skill", "-nomonsters"});
	EXPECT_EQ(followed.OptionValue("-skill"), nullptr);
}

TEST(ProgramArgs, TakeAndRemove)
{
	FProgramArgs args = Make({"prog", "-skill", "-fast"});
	// An option without a value is still removed. The empty result looks the same as for an absent
	// option, so callers can't tell the two apart.
	EXPECT_EQ(args.TakeOptionValue("-skill").Length(), 0u);
	EXPECT_EQ(List(args), (Args{"prog", "-fast"}));

	args = Make({"prog", "-iwad", "doom2.wad", "x"});
	EXPECT_STREQ(args.TakeOptionValue("-IWAD").GetText(), "doom2.wad");
	EXPECT_EQ(List(args), (Args{"prog", "x"}));
	EXPECT_EQ(args.TakeOptionValue("-iwad").Length(), 0u);
	EXPECT_EQ(List(args), (Args{"prog", "x"}));

	args = Make({"prog", "-a", "-file", "x", "y", "-b", "-last"});
	args.RemoveOption("-file");
	EXPECT_EQ(List(args), (Args{"prog", "-a", "-b", "-last"}));
	args.RemoveOption("-last");
	EXPECT_EQ(List(args), (Args{"prog", "-a", "-b"}));
	args.RemoveOption("-absent");
	EXPECT_EQ(List(args), (Args{"prog", "-a", "-b"}));

	args = Make({"prog", "-warp", "1", "2"});
	args.RemoveOption("-warp");
	EXPECT_EQ(List(args), (Args{"prog"}));
}

TEST(ProgramArgs, GatherFileArgs)
{
	FProgramArgs args = Make({"prog", "x.deh", "y.wad", "-file", "w.wad"});
	// Loose names are those before the first option. This call takes x.deh and leaves y.wad for
	// the next one, where a null extension accepts whatever remains. The gathered group moves to
	// the end of the list.
	args.GatherFileArgs("-deh", ".deh");
	args.GatherFileArgs("-file", nullptr);
	EXPECT_EQ(List(args), (Args{"prog", "-deh", "x.deh", "-file", "y.wad", "w.wad"}));

	args = Make({"prog", "-file", "a", "-file", "b"});
	// Repeated options merge into one, with their values in command-line order.
	args.GatherFileArgs("-file", nullptr);
	EXPECT_EQ(List(args), (Args{"prog", "-file", "a", "b"}));

	// The start-up sequence: loose names sorted by extension, option values in order.
	args = Make({"prog", "a.WAD", "p.DEH", "q.bex", "c.cfg", "demo.lmp", "more.pk3", "-skill", "4", "-deh",
	             "r.deh", "-file", "z.wad", "+map", "e1m1", "-bex"});
	// The order of calls matters: the empty extension in the last one matches all names still
	// loose, so running it earlier would sweep p.DEH or demo.lmp behind "-file". Extensions match
	// without regard to case, and loose names come before the option's own values: p.DEH, then
	// r.deh.
	args.GatherFileArgs("-deh", ".deh");
	args.GatherFileArgs("-bex", ".bex");
	args.GatherFileArgs("-exec", ".cfg");
	args.GatherFileArgs("-playdemo", ".lmp");
	args.GatherFileArgs("-file", "");
	EXPECT_EQ(List(args),
	          (Args{"prog", "-skill", "4", "+map", "e1m1", "-deh", "p.DEH", "r.deh", "-bex", "q.bex", "-exec",
	                "c.cfg", "-playdemo", "demo.lmp", "-file", "a.WAD", "more.pk3", "z.wad"}));

	// Options without values vanish; nothing else changes when nothing is gathered.
	args = Make({"prog", "x.wad", "-deh", "-skill", "2"});
	// x.wad doesn't have the wanted extension and stays put, so "-deh" has no values and is
	// dropped.
	args.GatherFileArgs("-deh", ".deh");
	EXPECT_EQ(List(args), (Args{"prog", "x.wad", "-skill", "2"}));

	// Several option names gathered behind one target.
	const char *const names[] = {"-file", "-merge", nullptr};
	args = Make({"prog", "-merge", "m.wad", "-x", "-file", "f.wad"});
	// The values follow their order on the command line, not that of the names array: m.wad comes
	// first although "-file" is named first.
	args.GatherFileArgs("-file", names, nullptr);
	EXPECT_EQ(List(args), (Args{"prog", "-x", "-file", "m.wad", "f.wad"}));
}

TEST(ProgramArgs, InsertArgsText)
{
	// Text words before the first option, and those after "-file", are files. They join the end of
	// an existing "-file" list, or a new one at the end, which is added even when there are no
	// files. Other options go in ahead of "-file".
	struct Case
	{
		std::vector<const char *> before;
		// Quotes group characters within a word, so a"b c"d is the one word "ab cd", and an empty
		// pair gives an empty argument. A backslash escapes a double quote but stays in
		// c:\dir\x.wad; an unclosed quote runs to the end of the text.
		const char *text;
		Args after;
	} cases[] = {
	    {{"prog"},
	     "doom2.wad -skill 4 \"my maps/e.wad\"",
	     {"prog", "-skill", "4", "my maps/e.wad", "-file", "doom2.wad"}},
	    {{"prog"}, "-nomonsters", {"prog", "-nomonsters", "-file"}},
	    {{"prog"}, "", {"prog", "-file"}},
	    {{"prog"}, "   \t ", {"prog", "-file"}},
	    {{"prog", "-file", "a.wad", "-fast"},
	     "b.wad c.wad",
	     {"prog", "-file", "a.wad", "b.wad", "c.wad", "-fast"}},
	    {{"prog", "-file", "a.wad", "-fast"},
	     "-skill 2 -file x.wad y.wad -warp 1",
	     {"prog", "-skill", "2", "-warp", "1", "-file", "a.wad", "x.wad", "y.wad", "-fast"}},
	    {{"prog", "-FILE", "a"},
	     "b",
	     {"prog", "-FILE", "a", "-file", "b"}}, // "-file" is matched exactly here
	    {{"prog"}, "a\"b c\"d", {"prog", "-file", "ab cd"}},
	    {{"prog"}, "'single \"quoted\"' \"\"", {"prog", "-file", "single \"quoted\"", ""}},
	    {{"prog"}, "\"a \\\" b\"", {"prog", "-file", "a \" b"}},
	    {{"prog"}, "c:\\dir\\x.wad", {"prog", "-file", "c:\\dir\\x.wad"}},
	    {{"prog"}, "\"unclosed text", {"prog", "-file", "unclosed text"}},
	    {{"prog"}, "a    b", {"prog", "-file", "a", "b"}},
	};
	for (const auto &c : cases)
	{
		std::vector<char *> argv;
		for (const char *arg : c.before)
			argv.push_back(const_cast<char *>(arg));
		FProgramArgs args(static_cast<int>(argv.size()), argv.data());
		args.InsertArgsText(FString(c.text));
		EXPECT_EQ(List(args), c.after) << c.text;
	}
}

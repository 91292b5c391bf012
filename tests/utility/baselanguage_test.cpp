// Every text id the engine and the base archive look up is defined by the base archive's
// LANGUAGE: an id without an entry reaches the player as the id itself ("SECRETMESSAGE" where the
// secret notice belongs). The ids are gathered from the sources as they stand: the engine's
// GetString calls and "$ID" texts, the base archive's "$ID" texts and MAPINFO's `lookup` names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "framework/utility/services/gamesessionservice.h"
#include "framework/utility/stringtable.h"

namespace
{
	// The base archive's entries under every game's conditions.
	struct FAnyGameSession : FNullGameSessionService
	{
		bool CheckGame(const char *) override { return true; }
	} AnyGame;

	std::string ReadFile(const std::filesystem::path &path)
	{
		std::ifstream in(path, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}

	using FIdUses = std::map<std::string, std::set<std::string>>;

	void Collect(FIdUses &uses, const std::string &text, const std::regex &pattern, const std::string &where)
	{
		for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator();
		     ++it)
			uses[(*it)[1]].insert(where);
	}

	// The text without its comment lines: the scripts' comments quote "$NAME" as an example.
	std::string WithoutCommentLines(const std::string &text)
	{
		return std::regex_replace(text, std::regex("(^|\n)[ \t]*//[^\n]*"), "$1");
	}
} // namespace

TEST(BaseLanguage, EveryIdTheEngineAndTheBaseArchiveLookUpIsDefined)
{
	const std::filesystem::path source = TARVEX_SOURCE_DIR;
	const std::filesystem::path archive = source / "resources" / "tarvex";
	const std::string language = ReadFile(archive / "language.txt");
	ASSERT_FALSE(language.empty());
	GameSessionService.Install(&AnyGame);
	FStringTable table;
	table.ParseLanguage(1, language.data(), language.size());
	GameSessionService.Install(nullptr);

	FIdUses uses;
	// In the engine, "$" texts with an underscore: the configuration's "$DOOMWADDIR" and the
	// SNDINFO keywords are not ids.
	const std::regex engineLookup("GStringTable\\.GetString\\(\\s*\"([A-Za-z0-9_]+)\"");
	const std::regex engineText("\"\\$([A-Za-z][A-Za-z0-9]*_[A-Za-z0-9_]+)\"");
	for (const auto &entry : std::filesystem::recursive_directory_iterator(source / "src"))
	{
		const std::string ext = entry.path().extension().string();
		if (ext != ".cpp" && ext != ".h") continue;
		const std::string text = ReadFile(entry.path());
		const std::string where = entry.path().lexically_relative(source).string();
		Collect(uses, text, engineLookup, where);
		Collect(uses, text, engineText, where);
	}
	// In the base archive's scripts, menus and level definitions, upper-case "$" texts (mixed case
	// ones are MAPINFO's special thing names).
	const std::regex archiveText("\"\\$([A-Z][A-Z0-9_]*)\"");
	const std::regex levelLookup("\\blookup\\s+\"([A-Za-z0-9_]+)\"");
	for (const auto &entry : std::filesystem::recursive_directory_iterator(archive))
	{
		const std::string ext = entry.path().extension().string();
		if (!entry.is_regular_file() || (ext != ".txt" && !ext.empty()) ||
		    entry.path() == archive / "language.txt")
			continue;
		const std::string text = WithoutCommentLines(ReadFile(entry.path()));
		const std::string where = entry.path().lexically_relative(source).string();
		Collect(uses, text, archiveText, where);
		Collect(uses, text, levelLookup, where);
	}
	// The walk finds the lookups it is meant to find.
	ASSERT_GT(uses.size(), 300u);
	ASSERT_TRUE(uses.count("SECRETMESSAGE"));
	ASSERT_TRUE(uses.count("HUSTR_1"));

	for (const auto &[id, where] : uses)
		EXPECT_TRUE(table.Exists(id.c_str()))
		    << id << " is looked up in " << *where.begin() << " but the base archive's LANGUAGE lacks it";
}

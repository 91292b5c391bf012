// The level document read back into a level it does not fit: a map of another shape, and player
// counts the writer never makes. Each is refused with its message.
#include "worldtest_helpers.h"

#include "common/utility/engineerrors.h"
#include "game/gameserializer.h"
#include "game/levelsnapshot.h"

namespace
{
	using namespace worldtest;

	std::string SavedLevel(LoadedMap &map)
	{
		FDoomSerializer arc(map.get());
		EXPECT_TRUE(arc.OpenWriter(false));
		G_SerializeLevel(arc, map.get(), false);
		return arc.GetOutput();
	}

	// The recoverable error's text, or "" when the level was read.
	std::string ReadInto(LoadedMap &map, const std::string &text)
	{
		FDoomSerializer arc(map.get());
		EXPECT_TRUE(arc.OpenReader(text.c_str(), text.size()));
		try
		{
			G_SerializeLevel(arc, map.get(), false);
		}
		catch (const CRecoverableError &error)
		{
			return error.what();
		}
		return "";
	}

	std::string Replaced(std::string text, const std::string &from, const std::string &to)
	{
		const size_t at = text.find(from);
		EXPECT_NE(at, std::string::npos) << from;
		if (at != std::string::npos) text.replace(at, from.size(), to);
		return text;
	}
} // namespace

TEST(LevelSnapshot, ADocumentOfAnotherMapOrWithTooManyPlayersIsRefused)
{
	LoadedMap two(RowMap({{}, {.tag = 1}}));
	const std::string text = SavedLevel(two);
	{
		LoadedMap same(RowMap({{}, {.tag = 1}}));
		EXPECT_EQ(ReadInto(same, text), "");
	}
	// A third room: more lines, sides and sectors than the document holds.
	LoadedMap three(RowMap({{}, {.tag = 1}, {}}));
	EXPECT_EQ(ReadInto(three, text), "Savegame is from a different level");

	const struct
	{
		const char *Players;
		const char *Message;
	} cases[] = {
	    {"\"numplayers\":9", "Savegame has 9 players; at most 8 fit"},
	    {"\"numplayers\":-1", "Savegame has -1 players; at most 8 fit"},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.Players);
		LoadedMap same(RowMap({{}, {.tag = 1}}));
		EXPECT_EQ(ReadInto(same, Replaced(text, "\"numplayers\":0", c.Players)), c.Message);
	}
}

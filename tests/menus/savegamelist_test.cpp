// The savegame list over a folder of savegames the test writes: the sort order, the version and
// game rules, the numbered new slot, the new-save entry's protection and the selection rule.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "framework/menu/savegamemanager.h"
#include "framework/utility/compressedbuffer.h"
#include "framework/utility/zipwriter.h"
#include "presentation/menus/gamemenuflow.h"
#include "presentation/menus/gamesavegames.h"
#include "testhome.h"

namespace
{
	// Shared by the fixture, WriteSave and the hooks below. It stands at file scope because those
	// lambdas capture nothing; SetUp points it at a new folder before each test and TearDown
	// deletes that folder.
	std::filesystem::path Folder;

	// Builds an uncompressed zip member, so both sizes are equal and the checksum covers the same
	// bytes that are stored. The caller owns Buffer and releases it with delete[].
	FCompressedBuffer Stored(const char *name, const std::string &bytes)
	{
		FCompressedBuffer b{};
		b.Size = b.CompressedSize = bytes.size();
		b.Method = 0;
		b.Buffer = new char[bytes.size() + 1];
		memcpy(b.Buffer, bytes.data(), bytes.size());
		b.CRC32 = crc32(0, reinterpret_cast<const uint8_t *>(b.Buffer), unsigned(bytes.size()));
		b.FileName = name;
		return b;
	}

	// The defaults describe a save that the list accepts as current, so a test passes only what
	// should differ. The title goes into the JSON unescaped and must not contain quotes or
	// backslashes.
	void WriteSave(const char *file, const char *title, int version = 4560, const char *engine = "TARVEX",
	               const char *game = "freedoom2.wad")
	{
		const std::string info = std::string("{\"Save Version\": ") + std::to_string(version) +
		                         ", \"Engine\": \"" + engine + "\", \"Game WAD\": \"" + game +
		                         "\", \"Title\": \"" + title +
		                         "\", \"Creation Time\": \"today\", \"Comment\": \"MAP01\"}";
		FCompressedBuffer member = Stored("info.json", info);
		// A failed ASSERT returns from this helper only, which is why it must return void; the
		// calling test carries on.
		ASSERT_TRUE(WriteZip((Folder / file).string().c_str(), &member, 1));
		delete[] member.Buffer;
	}

	class SavegameList : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Folder = testsupport::MakeHome("tarvex_savelist_");
			GameMenuFlow.SaveDirectory = [] { return FString((Folder.string() + "/").c_str()); };
			GameMenuFlow.IwadFileName = [] { return FString("freedoom2.wad"); };
			GameMenuFlow.BuildSavegamePath = nullptr;
			// Records the requested path instead of saving, so a test can check the chosen file
			// name.
			GameMenuFlow.RequestSave = [](const char *file, const char *) { LastSave = file; };
			M_InstallSavegameList();
			// The manager outlives a single test, so entries from an earlier one are dropped here.
			SavegameManager->ClearSaveGames();
		}
		void TearDown() override
		{
			SavegameManager->ClearSaveGames();
			GameMenuFlow = FGameMenuFlow();
			std::filesystem::remove_all(Folder);
		}
		// Joins the titles in list order, so one comparison checks order, content and count; an
		// empty list gives an empty string.
		static std::string Titles()
		{
			std::string out;
			for (unsigned i = 0; i < SavegameManager->SavegameCount(); i++)
			{
				if (i > 0) out += ",";
				out += SavegameManager->mSaveList[i]->SaveTitle.GetText();
			}
			return out;
		}

	public:
		static inline std::string LastSave;
	};
} // namespace

TEST_F(SavegameList, TitlesSortWithoutCaseAndTheNewestOfEqualTitlesFirstOldVersionsLast)
{
	WriteSave("a.kds", "old one", 4555);
	SavegameManager->ReadSaveStrings();
	// These entries come from the notifications, with no files written by the test. "alpha" is
	// announced after "Alpha" and equals it when case is ignored, so it comes first.
	for (const char *title : {"beta", "Alpha", "alpha"})
		SavegameManager->NotifyNewSave(FString((Folder.string() + "/" + title + ".kds").c_str()), title,
		                               false, false);
	EXPECT_EQ(Titles(), "alpha,Alpha,beta,old one");
}

TEST_F(SavegameList, VersionsEnginesAndGamesDecideWhatIsListed)
{
	// Wrong game but still listed, because its version is older; other.kds names the same game at
	// version 4560 and is left out.
	WriteSave("old.kds", "old", 4555, "TARVEX", "other.wad");
	WriteSave("new.kds", "too new", 4561);
	WriteSave("foreign.kds", "foreign", 4560, "SOMEOTHER");
	WriteSave("other.kds", "other game", 4560, "TARVEX", "other.wad");
	WriteSave("good.kds", "good");
	// A directory with a matching extension must not be taken for a save.
	std::filesystem::create_directories(Folder / "dir.kds");
	SavegameManager->ReadSaveStrings();
	ASSERT_EQ(Titles(), "good,old");
	EXPECT_FALSE(SavegameManager->mSaveList[0]->bOldVersion);
	EXPECT_TRUE(SavegameManager->mSaveList[1]->bOldVersion);
}

TEST_F(SavegameList, SavingToTheNewEntryTakesTheFirstFreeNumber)
{
	WriteSave("save00.kds", "zero");
	WriteSave("save01.kds", "one");
	SavegameManager->ReadSaveStrings();
	SavegameManager->InsertNewSaveNode();
	// Index 0 is the new entry. Numbers 00 and 01 are taken on disk, so the path ends in
	// save02.kds, whatever the title.
	SavegameManager->DoSave(0, "two");
	EXPECT_EQ(LastSave, (Folder / "save02.kds").string());
}

TEST_F(SavegameList, TheNewSaveEntryCannotBeDeleted)
{
	WriteSave("save00.kds", "zero");
	SavegameManager->ReadSaveStrings();
	SavegameManager->InsertNewSaveNode();
	// Both removals return 0, so the result alone can't show a refusal; the count and the file on
	// disk do.
	EXPECT_EQ(SavegameManager->RemoveSaveSlot(0), 0);
	EXPECT_EQ(SavegameManager->SavegameCount(), 2u);
	EXPECT_TRUE(std::filesystem::exists(Folder / "save00.kds"));
	EXPECT_EQ(SavegameManager->RemoveSaveSlot(1), 0);
	EXPECT_FALSE(std::filesystem::exists(Folder / "save00.kds"));
	EXPECT_TRUE(SavegameManager->RemoveNewSaveNode());
	EXPECT_EQ(SavegameManager->SavegameCount(), 0u);
}

TEST_F(SavegameList, TheSaveMenuSelectsTheEntryAfterTheLastSaved)
{
	WriteSave("a.kds", "a");
	WriteSave("b.kds", "b");
	WriteSave("c.kds", "c");
	SavegameManager->ReadSaveStrings();
	// The file is already listed, so b keeps its place at index 1 of a, b, c.
	SavegameManager->NotifyNewSave(FString((Folder / "b.kds").string().c_str()), "b", true, false);
	EXPECT_EQ(SavegameManager->mLastSavedIndex, 1);
	SavegameManager->InsertNewSaveNode();
	// The new entry at the front pushes b from index 1 to 2, and the selection has to follow it.
	EXPECT_EQ(SavegameManager->ExtractSaveData(-1), 2);
	EXPECT_EQ(std::string(SavegameManager->SaveCommentString.GetText()), "today\nMAP01");
	SavegameManager->RemoveNewSaveNode();
	// With the new entry gone, b is back at index 1, and the quicksave slot must be that same
	// node.
	EXPECT_EQ(SavegameManager->quickSaveSlot, SavegameManager->mSaveList[1]);
}

TEST_F(SavegameList, AnUnreadableFileIsLeftOut)
{
	FILE *f = fopen((Folder / "junk.kds").string().c_str(), "wb");
	ASSERT_NE(f, nullptr);
	// The first four bytes are a zip local header signature, but no archive follows, so a check of
	// the signature alone would not reject the file.
	fputs("PK\x03\x04 not really", f);
	fclose(f);
	SavegameManager->ReadSaveStrings();
	EXPECT_EQ(SavegameManager->SavegameCount(), 0u);
}

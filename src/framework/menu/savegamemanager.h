// The savegame list behind the load and save menus: the entries sorted by title, the last saved
// and last accessed entries, the quick-save slot, and the chosen entry's picture and comment.
// The game supplies what depends on its savegame format (reading the folder, the comment, the
// slot paths and the load and save requests).
#pragma once

#include "framework/utility/fstring.h"
#include "framework/utility/dynarray.h"

class FGameTexture;
class FSerializer;

struct FSaveGameNode
{
	FString SaveTitle;
	FString Filename;
	bool bOldVersion = false;
	bool bMissingWads = false;
	bool bNoDelete = false;
};

class FSavegameManagerBase
{
public:
	virtual ~FSavegameManagerBase();

	virtual void RequestSave(const char *file, const char *description) = 0;
	virtual void RequestLoad(const char *file, bool hideConsole) = 0;
	virtual FString FormatSaveComment(FSerializer &info) = 0;
	virtual FString MakeSlotPath(const char *prefix, int slot) = 0;
	virtual void ReadSaveStrings() = 0;

	// Entry with the title and file, sorted in; its index.
	unsigned AddSorted(FSaveGameNode *node);
	void NotifyNewSave(const FString &file, const FString &title, bool okForQuicksave, bool forceQuicksave);
	void ClearSaveGames();

	int RemoveSaveSlot(int index);
	void LoadSavegame(int index);
	void DoSave(int index, const char *description);
	int ExtractSaveData(int index);
	void UnloadSaveData();
	void ClearSaveStuff();
	bool DrawSavePic(int x, int y, int w, int h);
	void SetFileInfo(int index);
	unsigned SavegameCount() const { return mSaveList.Size(); }
	FSaveGameNode *GetSavegame(int index);
	void InsertNewSaveNode();
	bool RemoveNewSaveNode();

	// The quick-save slot is a flag until the next game is loaded or saved through the menu.
	bool QuickSaveIsPending() const { return QuickSavePending; }
	void SetQuickSavePending()
	{
		QuickSavePending = true;
		quickSaveSlot = nullptr;
	}

	TDynArray<FSaveGameNode *> mSaveList;
	FSaveGameNode mNewSaveEntry;
	int mLastSavedIndex = -1;
	int mLastAccessedIndex = -1;
	FGameTexture *mSavePicture = nullptr;
	int WindowSize = 0;
	FString SaveCommentString;
	FSaveGameNode *quickSaveSlot = nullptr;
	bool QuickSavePending = false;

protected:
	void TakeQuickSaveSlot(FSaveGameNode *node, bool force);
};

// The one list of the game; null until the game menus install theirs.
extern FSavegameManagerBase *SavegameManager;

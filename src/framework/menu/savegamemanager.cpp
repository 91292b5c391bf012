/*
 * Keeps the list of savegames, passes load and save requests on to the game's subclass, deletes
 * saves, and reads the chosen entry's picture and comment out of its archive. The list is filled
 * by ReadSaveStrings and updated by NotifyNewSave once a save is written. A save menu can put the
 * built-in new-save entry at the front, which moves every other entry up by one; RemoveSaveSlot
 * and ExtractSaveData therefore treat the last saved and last accessed indices as positions
 * without it. Picture and comment are held for one entry at a time. The natives at the end give
 * menu scripts access to the same object.
 */
#include "framework/menu/savegamemanager.h"

#include <cstring>
#include <memory>

#include "framework/drawing2d/drawlist2d.h"
#include "framework/drawing2d/drawparams.h"
#include "framework/filesystem/resourcefile.h"
#include "framework/menu/menu.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/textures/formats/pngfile.h"
#include "framework/textures/gametexture.h"
#include "framework/utility/paths.h"
#include "framework/utility/stringtable.h"

FSavegameManagerBase *SavegameManager = nullptr;

FSavegameManagerBase::~FSavegameManagerBase()
{
	ClearSaveGames();
	UnloadSaveData();
}

void FSavegameManagerBase::ClearSaveGames()
{
	// The list owns its nodes except the new-save entry, which is a member of the manager and must
	// not be deleted.
	for (FSaveGameNode *node : mSaveList)
		if (!node->bNoDelete) delete node;
	mSaveList.Clear();
	// The slot points at a node just freed, so it has to go together with the list.
	quickSaveSlot = nullptr;
	QuickSavePending = false;
	mLastSavedIndex = mLastAccessedIndex = -1;
}

// Current saves come first, sorted by title without regard to case; old versions follow in the
// order they were added. With "Alpha", "delta" and an old save in the list, "Castle" stops at
// "delta" and gets index 1. A title equal to an existing one goes before it. The list takes over
// the node.
unsigned FSavegameManagerBase::AddSorted(FSaveGameNode *node)
{
	if (node->bOldVersion || mSaveList.Size() == 0) return mSaveList.Push(node);
	unsigned i = 0;
	for (; i < mSaveList.Size(); i++)
	{
		FSaveGameNode *other = mSaveList[i];
		if (other->bOldVersion || strcasecmp(node->SaveTitle.GetText(), other->SaveTitle.GetText()) <= 0)
			break;
	}
	mSaveList.Insert(i, node);
	return i;
}

// A slot already chosen stays unless the choice is pending or the caller forces it.
void FSavegameManagerBase::TakeQuickSaveSlot(FSaveGameNode *node, bool force)
{
	if (quickSaveSlot == nullptr || QuickSavePending || force)
	{
		quickSaveSlot = node;
		QuickSavePending = false;
	}
}

void FSavegameManagerBase::NotifyNewSave(const FString &file, const FString &title, bool okForQuicksave,
                                         bool forceQuicksave)
{
	if (file.IsEmpty()) return;
	// The list must be read before the search, or a save already on disk would not be recognised
	// by its file name.
	ReadSaveStrings();
	for (unsigned i = 0; i < mSaveList.Size(); i++)
	{
		FSaveGameNode *node = mSaveList[i];
		if (node->Filename.Compare(file.GetText()) == 0)
		{
			// An overwritten save keeps its node and its place, so pointers to it, such as the
			// quick-save slot, stay good.
			node->SaveTitle = title;
			node->bOldVersion = false;
			node->bMissingWads = false;
			if (okForQuicksave)
			{
				TakeQuickSaveSlot(node, forceQuicksave);
				mLastSavedIndex = mLastAccessedIndex = int(i);
			}
			return;
		}
	}
	auto *node = new FSaveGameNode;
	node->SaveTitle = title;
	node->Filename = file;
	const int index = int(AddSorted(node));
	if (okForQuicksave)
	{
		TakeQuickSaveSlot(node, forceQuicksave);
		mLastSavedIndex = mLastAccessedIndex = index;
	}
	else
	{
		mLastAccessedIndex = ++mLastSavedIndex;
	}
}

FSaveGameNode *FSavegameManagerBase::GetSavegame(int index)
{
	// The cast covers negative indices as well: -1 becomes the largest unsigned value and fails
	// the same test.
	if (unsigned(index) >= mSaveList.Size()) ThrowAbortException(X_OTHER, "Bad savegame index");
	return mSaveList[unsigned(index)];
}

// Returns the index the menu should select next. The index counts the new-save entry when it is
// present; listPos does not.
int FSavegameManagerBase::RemoveSaveSlot(int index)
{
	if (unsigned(index) >= mSaveList.Size()) ThrowAbortException(X_OTHER, "Bad savegame index");
	int listPos = index;
	if (mSaveList[0]->bNoDelete) listPos--;
	// The new-save entry itself was chosen, and there is nothing to remove.
	if (listPos < 0) return index;
	FSaveGameNode *node = mSaveList[unsigned(index)];
	// Only a savegame the scan found is removed from disk; the new-save entry has no file.
	if (!node->bNoDelete && !node->Filename.IsEmpty()) RemoveFile(node->Filename.GetText());
	UnloadSaveData();
	// Cleared while the node still exists, so that the slot never points at freed memory.
	if (quickSaveSlot == node) quickSaveSlot = nullptr;
	// Both remembered positions follow the entries that move down. Removing position 1 turns a
	// last saved index of 3 into 2, leaves 0 alone and turns 1 into -1, meaning none.
	if (mLastSavedIndex == listPos)
		mLastSavedIndex = -1;
	else if (mLastSavedIndex > listPos)
		mLastSavedIndex--;
	if (mLastAccessedIndex == listPos)
		mLastAccessedIndex = -1;
	else if (mLastAccessedIndex > listPos)
		mLastAccessedIndex--;
	mSaveList.Delete(unsigned(index));
	if (!node->bNoDelete) delete node;
	// After the last entry is removed the selection steps back by one; an emptied list gives -1.
	if (index >= int(mSaveList.Size())) index--;
	ExtractSaveData(index);
	return index;
}

void FSavegameManagerBase::LoadSavegame(int index)
{
	FSaveGameNode *node = GetSavegame(index);
	RequestLoad(node->Filename.GetText(), true);
	// A pending quick-save choice is settled by the game being loaded.
	if (QuickSavePending)
	{
		quickSaveSlot = node;
		QuickSavePending = false;
	}
	M_ClearMenus();
	mLastAccessedIndex = index;
}

void FSavegameManagerBase::DoSave(int index, const char *description)
{
	// Index 0 stands for the new-save entry, so saves over an existing file are expected only with
	// that entry in front.
	if (index != 0)
	{
		FSaveGameNode *node = GetSavegame(index);
		RequestSave(node->Filename.GetText(), description);
	}
	else
	{
		// Takes the first slot without a file: with slots 0 and 1 on disk it saves to slot 2. The
		// loop has no upper limit and relies on MakeSlotPath giving a different path for each
		// number.
		for (int i = 0;; i++)
		{
			FString path = MakeSlotPath("save", i);
			if (!FileExists(path.GetText()))
			{
				RequestSave(path.GetText(), description);
				break;
			}
		}
	}
	M_ClearMenus();
}

void FSavegameManagerBase::UnloadSaveData()
{
	delete mSavePicture;
	// Reset because this runs again for each selection and in the destructor, and would otherwise
	// delete the same picture twice.
	mSavePicture = nullptr;
	SaveCommentString = "";
}

// Also drops a quick-save choice that was never made, so a later load or save does not become the
// quick-save slot by surprise.
void FSavegameManagerBase::ClearSaveStuff()
{
	UnloadSaveData();
	if (QuickSavePending) QuickSavePending = false;
}

// An index of -1 asks for the default selection, and the index actually used is returned. A file
// that can't be read simply leaves the picture and comment empty.
int FSavegameManagerBase::ExtractSaveData(int index)
{
	if (index == -1)
	{
		// The new-save entry shifts the list by one: last saved 2 selects entry 3, and -1 selects
		// 0, the new-save entry.
		if (mSaveList.Size() > 0 && mSaveList[0]->bNoDelete)
			index = mLastSavedIndex + 1;
		else
			index = mLastAccessedIndex < 0 ? 0 : mLastAccessedIndex;
	}
	// Done before the checks, so that an entry without data does not show those of the previous
	// one.
	UnloadSaveData();
	if (unsigned(index) >= mSaveList.Size()) return index;
	FSaveGameNode *node = mSaveList[unsigned(index)];
	if (node == nullptr || node->Filename.IsEmpty() || node->bOldVersion) return index;
	std::unique_ptr<FileSys::FResourceFile> archive(
	    FileSys::FResourceFile::OpenResourceFile(node->Filename.GetText(), true));
	if (archive == nullptr) return index;
	const int infoEntry = archive->FindEntry("info.json");
	if (infoEntry < 0) return index;
	{
		FCompressedBuffer data = archive->GetRawData(uint32_t(infoEntry));
		// The raw data is ours to free; the owner keeps it alive until the comment has been made.
		std::unique_ptr<char[]> owner(data.Buffer);
		FSerializer info;
		if (info.OpenCompressedReader(data) && info.IsObjectDocument())
			SaveCommentString = FormatSaveComment(info);
	}
	const int picEntry = archive->FindEntry("savepic.png");
	if (picEntry >= 0)
	{
		FileReader reader = archive->GetEntryReader(uint32_t(picEntry), 2);
		if (FPNGHandle *png = M_OpenPNG(reader))
		{
			mSavePicture = MakePNGFileTexture(png, node->Filename.GetText());
			delete png;
			// Saves made without a view carry a 1 × 1 placeholder; it is no picture.
			if (mSavePicture != nullptr && mSavePicture->DisplayWidth <= 1 &&
			    mSavePicture->DisplayHeight <= 1)
			{
				delete mSavePicture;
				mSavePicture = nullptr;
			}
		}
	}
	return index;
}

// False tells the caller that nothing was drawn.
bool FSavegameManagerBase::DrawSavePic(int x, int y, int w, int h)
{
	if (mSavePicture == nullptr || Screen2D == nullptr) return false;
	DrawTexture(Screen2D, mSavePicture, x, y, DTAG_DestWidth, w, DTAG_DestHeight, h, DTAG_Masked, 0,
	            TAG_DONE);
	return true;
}

// Replaces the comment read from the save. The new-save entry has no file and leaves the comment
// as it was.
void FSavegameManagerBase::SetFileInfo(int index)
{
	FSaveGameNode *node = GetSavegame(index);
	if (!node->Filename.IsEmpty()) SaveCommentString.Format("File on disk:\n%s", node->Filename.GetText());
}

void FSavegameManagerBase::InsertNewSaveNode()
{
	// Looked up at each insertion, so the title follows the current string table.
	mNewSaveEntry.SaveTitle = GStringTable.GetString("NEWSAVE");
	mNewSaveEntry.bNoDelete = true;
	// No check for an entry already there: a caller must not insert it twice, as the script native
	// below makes sure.
	mSaveList.Insert(0, &mNewSaveEntry);
}

bool FSavegameManagerBase::RemoveNewSaveNode()
{
	// Compared by address, so only the manager's own entry is taken out; its storage remains for
	// the next insertion.
	if (mSaveList.Size() > 0 && mSaveList[0] == &mNewSaveEntry)
	{
		mSaveList.Delete(0);
		return true;
	}
	return false;
}

// ---- what the menu scripts see ----

DEFINE_NATIVE_FIELD_X(FSaveGameNode, FSaveGameNode, SaveTitle);
DEFINE_NATIVE_FIELD_X(FSaveGameNode, FSaveGameNode, Filename);
DEFINE_NATIVE_FIELD_X(FSaveGameNode, FSaveGameNode, bOldVersion);
DEFINE_NATIVE_FIELD_X(FSaveGameNode, FSaveGameNode, bMissingWads);
DEFINE_NATIVE_FIELD_X(FSaveGameNode, FSaveGameNode, bNoDelete);
// Scripts know the class as FSavegameManager, while the fields live in the native base class.
DEFINE_NATIVE_FIELD_X(FSavegameManager, FSavegameManagerBase, WindowSize);
DEFINE_NATIVE_FIELD_X(FSavegameManager, FSavegameManagerBase, SaveCommentString);
DEFINE_NATIVE_FIELD_X(FSavegameManager, FSavegameManagerBase, quickSaveSlot);

namespace
{
	// The savegame natives act only for the menus.
	bool FromMenuCode()
	{
		return MenuCallDepth > 0;
	}
} // namespace

static FSavegameManagerBase *SaveMgr_GetManager()
{
	return SavegameManager;
}
DEFINE_NATIVE_STATIC(FSavegameManager, GetManager, SaveMgr_GetManager);

static void SaveMgr_ReadSaveStrings(FSavegameManagerBase *self)
{
	self->ReadSaveStrings();
}
DEFINE_NATIVE_METHOD(FSavegameManager, ReadSaveStrings, SaveMgr_ReadSaveStrings);

static int SaveMgr_SavegameCount(FSavegameManagerBase *self)
{
	// Counts the new-save entry too while it is in the list.
	return int(self->SavegameCount());
}
DEFINE_NATIVE_METHOD(FSavegameManager, SavegameCount, SaveMgr_SavegameCount);

static FSaveGameNode *SaveMgr_GetSavegame(FSavegameManagerBase *self, int index)
{
	return self->GetSavegame(index);
}
DEFINE_NATIVE_METHOD(FSavegameManager, GetSavegame, SaveMgr_GetSavegame);

static bool SaveMgr_RemoveNewSaveNode(FSavegameManagerBase *self)
{
	return self->RemoveNewSaveNode();
}
DEFINE_NATIVE_METHOD(FSavegameManager, RemoveNewSaveNode, SaveMgr_RemoveNewSaveNode);

static void SaveMgr_InsertNewSaveNode(FSavegameManagerBase *self)
{
	if (self->mSaveList.Size() > 0 && self->mSaveList[0] == &self->mNewSaveEntry) return;
	self->InsertNewSaveNode();
}
DEFINE_NATIVE_METHOD(FSavegameManager, InsertNewSaveNode, SaveMgr_InsertNewSaveNode);

static void SaveMgr_SetFileInfo(FSavegameManagerBase *self, int index)
{
	self->SetFileInfo(index);
}
DEFINE_NATIVE_METHOD(FSavegameManager, SetFileInfo, SaveMgr_SetFileInfo);

static bool SaveMgr_DrawSavePic(FSavegameManagerBase *self, int x, int y, int w, int h)
{
	return self->DrawSavePic(x, y, w, h);
}
DEFINE_NATIVE_METHOD(FSavegameManager, DrawSavePic, SaveMgr_DrawSavePic);

static void SaveMgr_UnloadSaveData(FSavegameManagerBase *self)
{
	self->UnloadSaveData();
}
DEFINE_NATIVE_METHOD(FSavegameManager, UnloadSaveData, SaveMgr_UnloadSaveData);

static void SaveMgr_ClearSaveStuff(FSavegameManagerBase *self)
{
	self->ClearSaveStuff();
}
DEFINE_NATIVE_METHOD(FSavegameManager, ClearSaveStuff, SaveMgr_ClearSaveStuff);

static int SaveMgr_ExtractSaveData(FSavegameManagerBase *self, int index)
{
	return self->ExtractSaveData(index);
}
DEFINE_NATIVE_METHOD(FSavegameManager, ExtractSaveData, SaveMgr_ExtractSaveData);

static void SaveMgr_LoadSavegame(FSavegameManagerBase *self, int index)
{
	// Called from outside a menu, this does nothing and raises no error.
	if (!FromMenuCode()) return;
	self->LoadSavegame(index);
}
DEFINE_NATIVE_METHOD(FSavegameManager, LoadSavegame, SaveMgr_LoadSavegame);

static void SaveMgr_DoSave(FSavegameManagerBase *self, int index, const FString &description)
{
	if (!FromMenuCode()) return;
	// Called only for its range check, which aborts the script on a bad index.
	if (index != 0) self->GetSavegame(index);
	self->DoSave(index, description.GetText());
}
DEFINE_NATIVE_METHOD(FSavegameManager, DoSave, SaveMgr_DoSave);

static int SaveMgr_RemoveSaveSlot(FSavegameManagerBase *self, int index)
{
	// The unchanged index leaves the caller's selection where it was.
	if (!FromMenuCode()) return index;
	return self->RemoveSaveSlot(index);
}
DEFINE_NATIVE_METHOD(FSavegameManager, RemoveSaveSlot, SaveMgr_RemoveSaveSlot);

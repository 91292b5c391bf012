// The game's savegame list: the folder scan and the parts of the list that know this engine's
// savegames (the info.json keys, the slot names, the load and save requests).
#include "presentation/menus/gamesavegames.h"

#include <cstring>
#include <memory>
#include <vector>

#include "framework/filesystem/dirscan.h"
#include "framework/filesystem/resourcefile.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "presentation/menus/gamemenuflow.h"

namespace
{
	// The oldest and newest save versions this engine reads; older ones are listed but not loaded.
	constexpr int OldestSaveVersion = 4556;
	constexpr int NewestSaveVersion = 4560;

	FString StringOf(FSerializer &info, const char *key)
	{
		const char *text = info.GetString(key);
		return text != nullptr ? text : "";
	}

	class FSavegameManager : public FSavegameManagerBase
	{
	public:
		void RequestSave(const char *file, const char *description) override
		{
			// Without a hook in GameMenuFlow the request is dropped silently; the load request
			// below behaves the same way.
			if (GameMenuFlow.RequestSave != nullptr) GameMenuFlow.RequestSave(file, description);
		}
		void RequestLoad(const char *file, bool hideConsole) override
		{
			if (GameMenuFlow.RequestLoad != nullptr) GameMenuFlow.RequestLoad(file, hideConsole);
		}
		FString FormatSaveComment(FSerializer &info) override
		{
			FString comment = StringOf(info, "Creation Time");
			if (!comment.IsEmpty()) comment += "\n";
			comment += StringOf(info, "Comment");
			return comment;
		}
		FString MakeSlotPath(const char *prefix, int slot) override
		{
			FString name;
			// Slot 7 with the prefix "save" gives "save07" and slot 100 gives "save100";
			// M_BuildSavegamePath then supplies the folder and extension.
			name.Format("%s%02d", prefix, slot);
			return M_BuildSavegamePath(name.GetText());
		}
		void ReadSaveStrings() override
		{
			// A filled list is kept as it is. The quick-save slot and the remembered indices are
			// reset only when the list is built anew, since they would not match the new entries.
			if (mSaveList.Size() > 0) return;
			quickSaveSlot = nullptr;
			QuickSavePending = false;
			mLastSavedIndex = mLastAccessedIndex = -1;
			const FString folder = M_SaveDirectory();
			std::vector<FileSys::DirectoryEntry> list;
			if (!FileSys::ScanDirectory(list, folder.GetText(), "*.kds", true, false)) return;
			const FString iwad =
			    GameMenuFlow.IwadFileName != nullptr ? GameMenuFlow.IwadFileName() : FString();
			for (const FileSys::DirectoryEntry &entry : list)
			{
				if (entry.IsDirectory) continue;
				AddFile(entry.FullPath.c_str(), iwad);
			}
		}

	private:
		// Opens one file as an archive and lists it from its info.json. An early return leaves the
		// file out of the list without a message.
		void AddFile(const char *path, const FString &iwad)
		{
			std::unique_ptr<FileSys::FResourceFile> archive(
			    FileSys::FResourceFile::OpenResourceFile(path, true));
			if (archive == nullptr) return;
			const int infoEntry = archive->FindEntry("info.json");
			if (infoEntry < 0) return;
			FCompressedBuffer data = archive->GetRawData(uint32_t(infoEntry));
			// Frees the raw data on every way out. It is declared before the reader, so the reader
			// is destroyed first.
			std::unique_ptr<char[]> owner(data.Buffer);
			FSerializer info;
			if (!info.OpenCompressedReader(data) || !info.IsObjectDocument()) return;
			int32_t version = 0;
			// A missing version counts as 0 and so as an old save. By number, 4555 is listed as
			// old, 4556 to 4560 go on to the WAD checks and 4561 is left out.
			if (!info.GetInt("Save Version", version)) version = 0;
			const FString engine = StringOf(info, "Engine");
			if (engine.Compare("TARVEX") != 0 || version > NewestSaveVersion) return;
			auto *node = new FSaveGameNode;
			if (version < OldestSaveVersion)
			{
				node->bOldVersion = true;
				node->bMissingWads = false;
			}
			else
			{
				// A save made with another game WAD is left out altogether, while other missing
				// WADs only mark the entry.
				if (StringOf(info, "Game WAD").CompareNoCase(iwad.GetText()) != 0)
				{
					delete node;
					return;
				}
				node->bMissingWads =
				    GameMenuFlow.CheckSaveGameWads != nullptr && !GameMenuFlow.CheckSaveGameWads(info, false);
				node->bOldVersion = false;
			}
			node->Filename = path;
			node->SaveTitle = StringOf(info, "Title");
			AddSorted(node);
		}
	};

	FSavegameManager GameSavegames;
} // namespace

FString M_SaveDirectory()
{
	return GameMenuFlow.SaveDirectory != nullptr ? GameMenuFlow.SaveDirectory() : FString();
}

FString M_BuildSavegamePath(const char *name)
{
	// The hook's path wins. The fallback joins folder and name directly, so the folder must bring
	// its own separator; "save07" gets ".kds", a name with a dot stays unchanged.
	if (GameMenuFlow.BuildSavegamePath != nullptr) return GameMenuFlow.BuildSavegamePath(name);
	FString path = M_SaveDirectory();
	path += name;
	if (strchr(name, '.') == nullptr) path += ".kds";
	return path;
}

void M_InstallSavegameList()
{
	SavegameManager = &GameSavegames;
}

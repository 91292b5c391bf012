// What the model-format tests share: model files mounted alone in a folder of their own (a new one
// for each mount, so a test can mount several sets), and FindModel with what it printed caught.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/filesystem/filesystem.h"
#include "framework/models/model.h"
#include "presentation/gamemodels/modellist.h"
#include "framework/utility/printf.h"
#include "testfiles.h"

namespace modeltest
{
	inline std::string Printed;
	inline int Capture(int, const char *text)
	{
		Printed += text;
		return int(strlen(text));
	}

	class ModelFileFixture : public ::testing::Test
	{
	protected:
		void TearDown() override { Unmount(); }
		void Unmount()
		{
			ClearLoadedModels();
			TDynArray<FString> none;
			fileSystem.Initialize(none);
		}
		// With `filler`, a folder holding one text file is mounted first: a model at lump 0 would
		// look missing to a partner search.
		void MountFiles(const std::vector<std::pair<std::string, std::vector<uint8_t>>> &files, bool filler)
		{
			Unmount();
			dirs.emplace_back(new testsupport::TempDir);
			if (filler) dirs.back()->File("a/filler.txt", testsupport::Bytes("x"));
			for (const auto &[name, data] : files)
				dirs.back()->File("m/" + name, data);
			TDynArray<FString> list;
			if (filler) list.Push(FString(dirs.back()->Folder("a").c_str()));
			list.Push(FString(dirs.back()->Folder("m").c_str()));
			ASSERT_TRUE(fileSystem.Initialize(list));
		}
		int Find(const char *path, const char *name)
		{
			Printed.clear();
			PrintStringFunc old = SetPrintStringHook(Capture);
			const int index = FindModel(path, name);
			SetPrintStringHook(old);
			return index;
		}
		std::vector<std::unique_ptr<testsupport::TempDir>> dirs;
	};
} // namespace modeltest

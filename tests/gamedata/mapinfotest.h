// Helpers of the map-definition tests: a base archive folder and PWADs made in the test and
// mounted as the lump directory, the printed messages captured, and the map-information lists
// emptied before each test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "framework/utility/engineerrors.h"
#include "framework/filesystem/filesystem.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/gamedata/mapinfo/mapinfoparser.h"
#include "simulation/gamedata/mapinfo/skills.h"
#include "framework/utility/printf.h"
#include "testfiles.h"
#include "framework/utility/stringtable.h"
#include "framework/filesystem/textlumps.h"

namespace MapInfoTest
{
	inline std::string Printed;
	inline int Capture(int, const char *text)
	{
		Printed += text;
		return 0;
	}

	// A skill and an episode, so that G_ParseMapInfo reaches its end.
	inline const char *const MinimalBase = "skill normal { }\nepisode MAP01 { name = \"x\" }\n";

	using Files = std::vector<std::pair<std::string, std::string>>;

	class MapInfoFixture : public ::testing::Test
	{
	protected:
		testsupport::TempDir Dir;
		PrintStringFunc OldHook = nullptr;
		int Serial = 0;

		void SetUp() override
		{
			ClearMapInfo();
			gameinfo = GameInfoStruct{};
			gameinfo.gametype = GAMETYPE_DOOM;
			Printed.clear();
			OldHook = SetPrintStringHook(Capture);
		}
		void TearDown() override
		{
			SetPrintStringHook(OldHook);
			ClearMapInfo();
			gameinfo = GameInfoStruct{};
		}

		// A folder resource file holding these files (path, text).
		std::string Folder(const Files &files)
		{
			std::string root = Dir.Folder("folder" + std::to_string(++Serial));
			for (const auto &[path, text] : files)
				Dir.File("folder" + std::to_string(Serial) + "/" + path, testsupport::Bytes(text));
			return root;
		}
		// A PWAD holding these lumps (name, text) in order.
		std::string Wad(const Files &lumps)
		{
			std::vector<testsupport::WadLump> wadlumps;
			for (const auto &[name, text] : lumps)
				wadlumps.push_back({name, testsupport::Bytes(text)});
			return Dir.File("pwad" + std::to_string(++Serial) + ".wad", testsupport::BuildWad(wadlumps));
		}
		// Mounts the resource files in order (the first stands for the base archive) and reads
		// their string tables.
		void Mount(const std::vector<std::string> &paths)
		{
			TDynArray<FString> files;
			for (const std::string &path : paths)
				files.Push(FString(path.c_str()));
			ASSERT_TRUE(fileSystem.Initialize(files));
			LoadStrings(GStringTable, fileSystem, "enu");
		}
		// Mounts a base folder with `base` as "mapinfo/base.txt" and PWADs, then reads it all.
		void Load(const std::string &base, const std::vector<Files> &pwads = {}, const Files &extra = {})
		{
			Files basefiles = {{"mapinfo/base.txt", base}};
			basefiles.insert(basefiles.end(), extra.begin(), extra.end());
			std::vector<std::string> paths = {Folder(basefiles)};
			for (const Files &pwad : pwads)
				paths.push_back(Wad(pwad));
			Mount(paths);
			G_ParseMapInfo("mapinfo/base.txt");
		}
		// Parses one text as a MAPINFO lump of the given syntax over an empty lump directory.
		void Parse(const std::string &text, int format = FMapInfoParser::FMT_Unknown)
		{
			static LevelInfo gamedefaults;
			gamedefaults = LevelInfo();
			LevelInfo defaultinfo;
			FMapInfoParser parser(format);
			parser.ParseMapInfoText("MAPINFO", text.data(), text.size(), gamedefaults, defaultinfo);
		}
		// The message of the error that parsing or loading raises; "" when none is raised.
		template <class F> std::string ErrorOf(F &&f)
		{
			try
			{
				f();
			}
			catch (const CFatalError &error)
			{
				// Fatal errors end the program: the next one would abort it unless the marks go.
				HasFatalError = InFatalError = false;
				return error.what();
			}
			catch (const CEngineError &error)
			{
				return error.what();
			}
			return "";
		}
	};
} // namespace MapInfoTest

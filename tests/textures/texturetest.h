// Helpers of the texture tests: mounting the base archive with a WAD (a Freedoom IWAD or one built
// in the test), running the texture start-up, capturing what it prints, and a small reader of the
// WAD format that the tests check the texture manager against.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "framework/textures/animations.h"
#include "framework/utility/engineerrors.h"
#include "framework/filesystem/filesystem.h"
#include "framework/textures/palette.h"
#include "framework/utility/printf.h"
#include "testfiles.h"
#include "framework/textures/texturemanager.h"
#include "framework/textures/textureservices.h"

namespace textest
{
	inline std::string &Captured()
	{
		static std::string text;
		return text;
	}
	inline int CapturePrint(int, const char *text)
	{
		Captured() += text;
		return int(strlen(text));
	}

	inline std::string DataWad(const char *name)
	{
		return std::string(TARVEX_TEST_DATA_DIR) + "/" + name;
	}

	inline std::string BaseArchive()
	{
		// The data folder sits at the top of the source tree, beside resources/.
		return (std::filesystem::path(TARVEX_TEST_DATA_DIR).parent_path() / "resources" / "tarvex").string();
	}

	// Mounts the base archive, the IWAD and the extra files; the IWAD is the base game file.
	inline bool Mount(const std::string &iwad, const std::vector<std::string> &more = {})
	{
		TDynArray<FString> files;
		files.Push(FString(BaseArchive().c_str()));
		files.Push(FString(iwad.c_str()));
		for (const std::string &f : more)
			files.Push(FString(f.c_str()));
		fileSystem.IwadFirstFile = 1;
		fileSystem.IwadLastFile = 1;
		return fileSystem.Initialize(files);
	}

	// The texture start-up as the game runs it, with its output captured.
	inline void StartTextures()
	{
		Captured().clear();
		PrintStringFunc old = SetPrintStringHook(CapturePrint);
		V_InitPalette();
		R_InitTextureSystem();
		SetPrintStringHook(old);
	}

	// Runs `body` with the output captured; returns the error text when it throws.
	template <class F> std::string Capture(F body)
	{
		Captured().clear();
		PrintStringFunc old = SetPrintStringHook(CapturePrint);
		std::string error;
		try
		{
			body();
		}
		catch (const CEngineError &err)
		{
			error = err.what();
		}
		SetPrintStringHook(old);
		return error;
	}

	class TextureEnv : public ::testing::Test
	{
	protected:
		testsupport::TempDir Dir;
		void TearDown() override
		{
			TexAnim.DeleteAll();
			TexMan.DeleteAll();
			R_UninstallTextureServices();
		}
		// A PWAD of these lumps, written to the temporary folder.
		std::string Wad(const std::vector<testsupport::WadLump> &lumps, const char *name = "test.wad")
		{
			return Dir.File(name, testsupport::BuildWad(lumps));
		}
	};

	// ---- bytes ----

	inline void Put16(std::vector<uint8_t> &v, int value)
	{
		v.push_back(uint8_t(value));
		v.push_back(uint8_t(value >> 8));
	}
	inline void Put32(std::vector<uint8_t> &v, uint32_t value)
	{
		for (int i = 0; i < 4; i++)
			v.push_back(uint8_t(value >> (8 * i)));
	}
	inline void PutName(std::vector<uint8_t> &v, const std::string &name, size_t size = 8)
	{
		for (size_t i = 0; i < size; i++)
			v.push_back(i < name.size() ? uint8_t(name[i]) : 0);
	}
	inline uint16_t Get16(const uint8_t *p)
	{
		return uint16_t(p[0] | (p[1] << 8));
	}
	inline uint32_t Get32(const uint8_t *p)
	{
		return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
	}

	// A patch of `w` columns, each given as posts {top delta, pixels}.
	struct Post
	{
		int Top;
		std::vector<uint8_t> Pixels;
	};
	inline std::vector<uint8_t> MakePatch(int w, int h, const std::vector<std::vector<Post>> &columns,
	                                      int left = 0, int top = 0)
	{
		std::vector<uint8_t> out;
		Put16(out, w);
		Put16(out, h);
		Put16(out, left);
		Put16(out, top);
		std::vector<uint8_t> body;
		std::vector<uint32_t> offsets;
		for (int x = 0; x < w; x++)
		{
			offsets.push_back(uint32_t(8 + 4 * w + body.size()));
			for (const Post &post : columns[x])
			{
				body.push_back(uint8_t(post.Top));
				body.push_back(uint8_t(post.Pixels.size()));
				body.push_back(0);
				body.insert(body.end(), post.Pixels.begin(), post.Pixels.end());
				body.push_back(0);
			}
			body.push_back(255);
		}
		for (uint32_t o : offsets)
			Put32(out, o);
		out.insert(out.end(), body.begin(), body.end());
		return out;
	}

	// A palette of greys: entry i is (i, i, i), so every index is its own luminance.
	inline void SetGreyPalette()
	{
		uint8_t rgb[768];
		for (int i = 0; i < 256; i++)
			rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = uint8_t(i);
		GamePalette.Set(rgb, nullptr, 0);
		Translations.Init(12);
	}

	// ---- PNAMES and TEXTURE1/TEXTURE2 ----

	inline std::vector<uint8_t> Pnames(const std::vector<std::string> &names, int count = -2)
	{
		std::vector<uint8_t> out;
		Put32(out, uint32_t(count == -2 ? int(names.size()) : count));
		for (const std::string &n : names)
			PutName(out, n);
		return out;
	}
	struct Entry
	{
		std::string Name;
		int Width, Height;
		std::vector<int> Patches; // patch numbers, each at (X, Y)
		int PatchCount = -2;      // the count written, when it differs
		int X = 0;
		int Y = 0;
	};
	inline std::vector<uint8_t> TextureDir(const std::vector<Entry> &entries, int count = -2)
	{
		std::vector<uint8_t> body;
		std::vector<uint32_t> offsets;
		const size_t head = 4 + 4 * entries.size();
		for (const Entry &e : entries)
		{
			offsets.push_back(uint32_t(head + body.size()));
			PutName(body, e.Name);
			Put16(body, 0);
			body.push_back(0);
			body.push_back(0);
			Put16(body, e.Width);
			Put16(body, e.Height);
			Put32(body, 0);
			Put16(body, e.PatchCount == -2 ? int(e.Patches.size()) : e.PatchCount);
			for (int p : e.Patches)
			{
				Put16(body, e.X);
				Put16(body, e.Y);
				Put16(body, p);
				Put16(body, 0);
				Put16(body, 0);
			}
		}
		std::vector<uint8_t> out;
		Put32(out, uint32_t(count == -2 ? int(entries.size()) : count));
		for (uint32_t o : offsets)
			Put32(out, o);
		out.insert(out.end(), body.begin(), body.end());
		return out;
	}

	// ---- the independent WAD reader ----

	struct WadEntry
	{
		std::string Name;
		size_t Offset, Size;
	};
	struct WadFile
	{
		std::vector<uint8_t> Bytes;
		std::vector<WadEntry> Entries;

		explicit WadFile(const std::string &path)
		{
			FILE *f = fopen(path.c_str(), "rb");
			if (f == nullptr) return;
			uint8_t buffer[65536];
			for (size_t got; (got = fread(buffer, 1, sizeof(buffer), f)) > 0;)
				Bytes.insert(Bytes.end(), buffer, buffer + got);
			fclose(f);
			const uint32_t count = Get32(&Bytes[4]), dir = Get32(&Bytes[8]);
			for (uint32_t i = 0; i < count; i++)
			{
				const uint8_t *e = &Bytes[dir + 16 * i];
				char name[9] = {};
				memcpy(name, e + 8, 8);
				for (char &c : name)
					c = char(toupper(c));
				Entries.push_back(WadEntry{name, Get32(e), Get32(e + 4)});
			}
		}
		const uint8_t *Data(const WadEntry &e) const { return Bytes.data() + e.Offset; }
		// The lumps between the markers (`prefix`_START or `prefix``prefix`_START and its _END).
		std::vector<WadEntry> Between(const std::string &prefix) const
		{
			std::vector<WadEntry> out;
			bool inside = false;
			for (const WadEntry &e : Entries)
			{
				if (e.Name == prefix + "_START" || e.Name == prefix + prefix + "_START")
					inside = true;
				else if (e.Name == prefix + "_END" || e.Name == prefix + prefix + "_END")
					inside = false;
				else if (inside && e.Size > 0)
					out.push_back(e);
			}
			return out;
		}
		const WadEntry *Find(const std::string &name) const
		{
			const WadEntry *found = nullptr;
			for (const WadEntry &e : Entries)
				if (e.Name == name) found = &e;
			return found;
		}
	};
} // namespace textest

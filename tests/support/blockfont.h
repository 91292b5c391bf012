// A test font of capital letters (by default; any range of codes on request) 8 pixels wide and 10
// high, each glyph a texture of its own, so that a test can tell from the textures drawn which
// letters were written where.
#pragma once

#include <memory>
#include <vector>

#include "framework/drawing2d/fonts/font.h"
#include "framework/textures/gametexture.h"

namespace testsupport
{
	class FBlockFont : public FFont
	{
	public:
		std::vector<std::unique_ptr<FGameTexture>> Pictures;

		explicit FBlockFont(const char *name, int first = 'A', int last = 'Z') : FFont(-1, FName(name))
		{
			FirstCode = first;
			LastCode = last;
			Glyphs.Resize(unsigned(last - first + 1));
			SpaceWidth = 8;
			FontHeight = 10;
			for (int c = first; c <= last; c++)
			{
				Pictures.push_back(std::make_unique<FGameTexture>(nullptr, "glyph"));
				FGameTexture *t = Pictures.back().get();
				t->DisplayWidth = 8;
				t->DisplayHeight = 10;
				t->TexelWidth = 8;
				t->TexelHeight = 10;
				Glyphs[unsigned(c - first)] = {t, 8};
			}
		}
		// The code whose glyph the texture is; 0 for a texture of no glyph.
		int CodeOf(const FGameTexture *texture) const
		{
			for (size_t i = 0; i < Pictures.size(); i++)
				if (Pictures[i].get() == texture) return FirstCode + int(i);
			return 0;
		}
		bool Owns(const FGameTexture *texture) const
		{
			for (const auto &picture : Pictures)
				if (picture.get() == texture) return true;
			return false;
		}
	};
} // namespace testsupport

// A Smacker writer for the tests: Huffman trees built from the symbol counts of the movie's own
// frames (with the three escape leaves for the most recent values, or without), the four block
// kinds with their runs, palette records of skip, copy and set steps, and audio packets of 8- or
// 16-bit, mono or stereo differences. Frames are described as symbol lists and written in two
// passes: the first counts the symbols, the second codes them with the trees the counts gave.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace SmkWriter
{
	struct FBits
	{
		std::vector<uint8_t> Bytes;
		uint64_t Count = 0;
		void Put(uint64_t value, int n)
		{
			for (int i = 0; i < n; i++, Count++)
			{
				if ((Count & 7) == 0) Bytes.push_back(0);
				if ((value >> i) & 1) Bytes.back() |= uint8_t(1 << (Count & 7));
			}
		}
	};

	// A Huffman tree over symbols; leaves in depth-first order, left branch 0.
	struct FHuffman
	{
		struct FNode
		{
			int Left = -1, Right = -1;
			uint32_t Value = 0;
			bool Escape = false;
			int EscapeIndex = 0;
		};
		std::vector<FNode> Nodes;
		int Root = -1;
		std::map<uint32_t, std::pair<uint32_t, int>> Codes;
		std::pair<uint32_t, int> EscapeCodes[3] = {};
		int Depth = 0;

		// counts: value -> count. escapes: leaves standing for the most recent values.
		void Build(const std::map<uint32_t, uint64_t> &counts, int escapes)
		{
			struct FItem
			{
				uint64_t Weight;
				int Node;
			};
			std::vector<FItem> items;
			for (const auto &[value, count] : counts)
			{
				Nodes.push_back({-1, -1, value, false, 0});
				items.push_back({count + 1, int(Nodes.size() - 1)});
			}
			for (int e = 0; e < escapes; e++)
			{
				Nodes.push_back({-1, -1, 0, true, e});
				items.push_back({1, int(Nodes.size() - 1)});
			}
			if (items.empty()) throw std::runtime_error("an empty tree");
			while (items.size() > 1)
			{
				std::stable_sort(items.begin(), items.end(),
				                 [](const FItem &a, const FItem &b) { return a.Weight > b.Weight; });
				const FItem b = items.back();
				items.pop_back();
				const FItem a = items.back();
				items.pop_back();
				Nodes.push_back({a.Node, b.Node, 0, false, 0});
				items.push_back({a.Weight + b.Weight, int(Nodes.size() - 1)});
			}
			Root = items[0].Node;
			Assign(Root, 0, 0);
		}
		void Assign(int node, uint32_t code, int depth)
		{
			const FNode &n = Nodes[size_t(node)];
			if (n.Left < 0)
			{
				Depth = std::max(Depth, depth);
				if (n.Escape)
					EscapeCodes[n.EscapeIndex] = {code, depth};
				else
					Codes[n.Value] = {code, depth};
				return;
			}
			Assign(n.Left, code, depth + 1);
			Assign(n.Right, code | (1u << depth), depth + 1);
		}
		static void PutCode(FBits &bits, std::pair<uint32_t, int> code) { bits.Put(code.first, code.second); }
		void Put(FBits &bits, uint32_t value) const { PutCode(bits, Codes.at(value)); }
	};

	// A tree of byte leaves; absent when it has no counts.
	struct FSmallTree
	{
		FHuffman Tree;
		bool Present = false;
		void Build(const std::map<uint32_t, uint64_t> &counts)
		{
			Present = !counts.empty();
			if (Present) Tree.Build(counts, 0);
			if (Tree.Depth > 24) throw std::runtime_error("a small tree too deep");
		}
		void WriteShape(FBits &bits, int node) const
		{
			const FHuffman::FNode &n = Tree.Nodes[size_t(node)];
			if (n.Left < 0)
			{
				bits.Put(0, 1);
				bits.Put(n.Value, 8);
				return;
			}
			bits.Put(1, 1);
			WriteShape(bits, n.Left);
			WriteShape(bits, n.Right);
		}
		void Write(FBits &bits) const { WriteShape(bits, Tree.Root); }
		void Put(FBits &bits, uint8_t value) const
		{
			if (Present) Tree.Put(bits, value);
		}
	};

	// One of the four video trees: MMAP, MCLR, FULL, TYPE.
	struct FBigTree
	{
		bool Present = true;
		int EscapeLeaves = 3;
		std::map<uint32_t, uint64_t> Counts;
		FHuffman Tree;
		FSmallTree Low, High;
		uint32_t Escapes[3] = {};
		uint32_t Recent[3] = {};
		int Entries = 0;

		void Build()
		{
			if (Counts.empty()) Counts[0] = 1;
			if (!Present) return;
			// Escape values no leaf holds, made of bytes the small trees already code.
			std::map<uint32_t, uint64_t> low, high;
			for (const auto &[value, count] : Counts)
			{
				low[value & 0xFF] += count;
				high[value >> 8] += count;
			}
			int found = 0;
			for (uint32_t lo : {0u, 1u, 2u, 3u})
				for (const auto &h : high)
					if (found < 3 && !Counts.count(lo | (h.first << 8)) &&
					    (low.count(lo) || (low[lo] = 1, true)))
						Escapes[found++] = lo | (h.first << 8);
			if (found < 3) throw std::runtime_error("no room for escapes");
			// A small tree of only zeros is left out.
			if (low.size() == 1 && low.begin()->first == 0) low.clear();
			if (high.size() == 1 && high.begin()->first == 0) high.clear();
			Low.Build(low);
			High.Build(high);
			Tree.Build(Counts, EscapeLeaves);
			Entries = int(Tree.Nodes.size());
		}
		void PutLeafValue(FBits &bits, uint32_t value) const
		{
			Low.Put(bits, uint8_t(value));
			High.Put(bits, uint8_t(value >> 8));
		}
		void WriteShape(FBits &bits, int node) const
		{
			const FHuffman::FNode &n = Tree.Nodes[size_t(node)];
			if (n.Left < 0)
			{
				bits.Put(0, 1);
				PutLeafValue(bits, n.Escape ? Escapes[n.EscapeIndex] : n.Value);
				return;
			}
			bits.Put(1, 1);
			WriteShape(bits, n.Left);
			WriteShape(bits, n.Right);
		}
		void Write(FBits &bits) const
		{
			if (!Present)
			{
				bits.Put(0, 1);
				return;
			}
			bits.Put(1, 1);
			for (const FSmallTree *t : {&Low, &High})
			{
				bits.Put(t->Present ? 1 : 0, 1);
				if (t->Present)
				{
					t->Write(bits);
					bits.Put(0, 1);
				}
			}
			for (uint32_t e : Escapes)
				bits.Put(e, 16);
			WriteShape(bits, Tree.Root);
			bits.Put(0, 1);
		}
		// The header's size field: room for the entries and the three recent ones.
		uint32_t SizeField() const { return uint32_t((Entries + 4) * 4); }
		void StartFrame() { Recent[0] = Recent[1] = Recent[2] = 0; }
		// Codes the value, through an escape leaf when one holds it now, and keeps the recent
		// values as the decoder does.
		void Put(FBits &bits, uint32_t value)
		{
			if (Present)
			{
				int escape = -1;
				for (int e = 0; e < EscapeLeaves && escape < 0; e++)
					if (Recent[e] == value) escape = e;
				if (escape >= 0)
					FHuffman::PutCode(bits, Tree.EscapeCodes[escape]);
				else
					Tree.Put(bits, value);
			}
			else if (value != 0)
				throw std::runtime_error("an absent tree codes only 0");
			if (value != Recent[0])
			{
				Recent[2] = Recent[1];
				Recent[1] = Recent[0];
				Recent[0] = value;
			}
		}
	};

	enum ETree
	{
		MMAP,
		MCLR,
		FULL,
		TYPE,
		RAW = 4
	};

	// One step of a frame's video: a symbol of a tree, or raw bits (the mode bits of full blocks).
	struct FSymbol
	{
		int Tree;
		uint32_t Value;
		int Bits = 0;
	};

	// Palette record steps.
	struct FPaletteStep
	{
		enum
		{
			Skip,
			Copy,
			Set
		} Kind;
		int Count = 1;
		int Source = 0;
		uint8_t R = 0, G = 0, B = 0;
	};

	inline std::vector<uint8_t> PaletteRecord(const std::vector<FPaletteStep> &steps)
	{
		std::vector<uint8_t> out(1, 0);
		for (const FPaletteStep &s : steps)
		{
			if (s.Kind == FPaletteStep::Skip)
				out.push_back(uint8_t(0x80 | (s.Count - 1)));
			else if (s.Kind == FPaletteStep::Copy)
			{
				out.push_back(uint8_t(0x40 | (s.Count - 1)));
				out.push_back(uint8_t(s.Source));
			}
			else
			{
				out.push_back(uint8_t(s.R & 0x3F));
				out.push_back(uint8_t(s.G & 0x3F));
				out.push_back(uint8_t(s.B & 0x3F));
			}
		}
		while (out.size() % 4)
			out.push_back(0);
		out[0] = uint8_t(out.size() / 4);
		return out;
	}

	// An audio packet of interleaved samples (16-bit signed, or 8-bit unsigned in the low byte).
	inline std::vector<uint8_t> AudioPacket(const std::vector<int> &samples, bool stereo, bool sixteen,
	                                        bool data = true)
	{
		FBits bits;
		const uint32_t unpacked = uint32_t(samples.size() * (sixteen ? 2 : 1));
		bits.Put(unpacked, 32);
		bits.Put(data ? 1 : 0, 1);
		if (!data)
		{
			std::vector<uint8_t> out = bits.Bytes;
			return out;
		}
		bits.Put(stereo ? 1 : 0, 1);
		bits.Put(sixteen ? 1 : 0, 1);
		const int channels = stereo ? 2 : 1;
		const int ntrees = 1 << ((stereo ? 1 : 0) + (sixteen ? 1 : 0));
		std::vector<std::map<uint32_t, uint64_t>> counts(static_cast<size_t>(ntrees));
		std::vector<uint32_t> deltas;
		int prev[2] = {};
		for (size_t i = 0; i < samples.size(); i++)
		{
			const int ch = stereo ? int(i & 1) : 0;
			if (i < size_t(channels))
			{
				prev[ch] = samples[i];
				continue;
			}
			const uint32_t d = uint32_t(samples[i] - prev[ch]) & (sixteen ? 0xFFFF : 0xFF);
			prev[ch] = samples[i];
			deltas.push_back(d);
			if (sixteen)
			{
				counts[size_t(ch * 2)][d & 0xFF]++;
				counts[size_t(ch * 2 + 1)][d >> 8]++;
			}
			else
				counts[size_t(ch)][d]++;
		}
		std::vector<FSmallTree> trees(static_cast<size_t>(ntrees));
		for (int t = 0; t < ntrees; t++)
		{
			if (counts[size_t(t)].empty()) counts[size_t(t)][0] = 1;
			trees[size_t(t)].Build(counts[size_t(t)]);
			bits.Put(1, 1);
			trees[size_t(t)].Write(bits);
			bits.Put(0, 1);
		}
		for (int ch = channels - 1; ch >= 0; ch--)
		{
			const uint32_t base = uint32_t(samples[size_t(ch)]);
			if (sixteen)
				bits.Put(((base & 0xFF) << 8) | ((base >> 8) & 0xFF), 16);
			else
				bits.Put(base & 0xFF, 8);
		}
		for (size_t i = size_t(channels), k = 0; i < samples.size(); i++, k++)
		{
			const int ch = stereo ? int(i & 1) : 0;
			if (sixteen)
			{
				trees[size_t(ch * 2)].Put(bits, uint8_t(deltas[k]));
				trees[size_t(ch * 2 + 1)].Put(bits, uint8_t(deltas[k] >> 8));
			}
			else
				trees[size_t(ch)].Put(bits, uint8_t(deltas[k]));
		}
		return bits.Bytes;
	}

	struct FFrame
	{
		std::vector<uint8_t> Palette; // a whole record, or empty
		// Audio packets by track (empty: none in this frame).
		std::vector<uint8_t> Audio[7];
		std::vector<FSymbol> Video;
		bool NoVideo = false;
	};

	struct FMovie
	{
		bool Smk4 = false;
		uint32_t Width = 16, Height = 16;
		int32_t Rate = 100; // 10 frames a second
		uint32_t Flags = 0;
		uint32_t RateWords[7] = {};
		std::vector<FFrame> Frames;
		FBigTree Trees[4];
		// Frames stored; with flag bit 0 the header says one less.
		std::vector<uint8_t> Build()
		{
			for (FBigTree &t : Trees)
				t.Counts.clear();
			for (const FFrame &f : Frames)
				for (const FSymbol &s : f.Video)
					if (s.Tree < RAW) Trees[s.Tree].Counts[s.Value]++;
			for (FBigTree &t : Trees)
				t.Build();
			FBits trees;
			for (const FBigTree &t : Trees)
				t.Write(trees);
			std::vector<std::vector<uint8_t>> frames;
			std::vector<uint8_t> types;
			for (const FFrame &f : Frames)
			{
				std::vector<uint8_t> data = f.Palette;
				uint8_t type = f.Palette.empty() ? 0 : 1;
				for (int i = 0; i < 7; i++)
				{
					if (f.Audio[i].empty()) continue;
					type |= uint8_t(2 << i);
					const uint32_t length = uint32_t(f.Audio[i].size() + 4);
					for (int b = 0; b < 4; b++)
						data.push_back(uint8_t(length >> (8 * b)));
					data.insert(data.end(), f.Audio[i].begin(), f.Audio[i].end());
				}
				if (!f.NoVideo)
				{
					for (FBigTree &t : Trees)
						t.StartFrame();
					FBits video;
					for (const FSymbol &s : f.Video)
						if (s.Tree == RAW)
							video.Put(s.Value, s.Bits);
						else
							Trees[s.Tree].Put(video, s.Value);
					data.insert(data.end(), video.Bytes.begin(), video.Bytes.end());
				}
				while (data.size() % 4)
					data.push_back(0);
				frames.push_back(std::move(data));
				types.push_back(type);
			}
			std::vector<uint8_t> out;
			auto put32 = [&](uint32_t v)
			{
				for (int b = 0; b < 4; b++)
					out.push_back(uint8_t(v >> (8 * b)));
			};
			out.insert(out.end(), {'S', 'M', 'K', uint8_t(Smk4 ? '4' : '2')});
			put32(Width);
			put32(Height);
			put32(uint32_t(Frames.size()) - (Flags & 1));
			put32(uint32_t(Rate));
			put32(Flags);
			for (int i = 0; i < 7; i++)
			{
				uint32_t largest = 0;
				for (const FFrame &f : Frames)
					largest = std::max(largest, uint32_t(f.Audio[i].size()));
				put32(largest);
			}
			put32(uint32_t(trees.Bytes.size()));
			for (const FBigTree &t : Trees)
				put32(t.SizeField());
			for (uint32_t r : RateWords)
				put32(r);
			put32(0);
			for (size_t f = 0; f < frames.size(); f++)
				put32(uint32_t(frames[f].size()) | (f == 0 ? 1 : 0));
			out.insert(out.end(), types.begin(), types.end());
			out.insert(out.end(), trees.Bytes.begin(), trees.Bytes.end());
			for (const std::vector<uint8_t> &f : frames)
				out.insert(out.end(), f.begin(), f.end());
			return out;
		}
	};

	// A rate word: present and packed, with the sample rate.
	inline uint32_t RateWord(uint32_t rate, bool stereo, bool sixteen)
	{
		return rate | 0x80000000u | 0x40000000u | (stereo ? 0x10000000u : 0) | (sixteen ? 0x20000000u : 0);
	}
} // namespace SmkWriter

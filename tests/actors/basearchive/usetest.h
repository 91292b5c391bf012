// The use, raise and boss-death tests' levels: the damage tests' set-up over a text map that
// each test builds from rooms and lines, so a door or a tagged floor sits where the test needs it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "damagetest.h"

namespace usetest
{
	// A text map built from sectors and lines; every line side gets its own sidedef.
	class FMapText
	{
	public:
		int Vertex(double x, double y)
		{
			text += "vertex { x = " + std::to_string(x) + "; y = " + std::to_string(y) + "; }\n";
			return vertices++;
		}
		int Sector(int floor, int ceiling, int id = 0)
		{
			text += "sector { heightfloor = " + std::to_string(floor) +
			        "; heightceiling = " + std::to_string(ceiling) +
			        "; texturefloor = \"FLAT\"; textureceiling = \"FLAT\";" +
			        (id != 0 ? " id = " + std::to_string(id) + ";" : std::string()) + " }\n";
			return sectors++;
		}
		// One-sided when `back` is -1; `extra` holds more line keys.
		void Line(int v1, int v2, int front, int back = -1, const std::string &extra = "")
		{
			const int fs = Side(front);
			std::string line = "linedef { v1 = " + std::to_string(v1) + "; v2 = " + std::to_string(v2) +
			                   "; sidefront = " + std::to_string(fs) + ";";
			if (back >= 0)
				line += " sideback = " + std::to_string(Side(back)) + "; twosided = true;";
			else
				line += " blocking = true;";
			lines += line + " " + extra + " }\n";
		}
		std::string Text() const { return "namespace = \"Korva\";\n" + text + sides + lines; }

	private:
		int Side(int sector)
		{
			sides += "sidedef { sector = " + std::to_string(sector) + "; texturemiddle = \"WALL\"; }\n";
			return sidecount++;
		}
		std::string text, sides, lines;
		int vertices = 0, sectors = 0, sidecount = 0;
	};

	class FMapTest : public damagetest::FDamageTest
	{
	protected:
		// Replaces the damage tests' room by `map`.
		void Load(const FMapText &map)
		{
			Map.reset();
			Map = std::make_unique<movetest::FMoveMap>(map.Text());
			Level = Map->operator->();
			Level->maptime = 10;
			Level->time = 10;
		}
	};
} // namespace usetest

// The start of a shell script that runs the built tarvex on the private X server and types into
// its window with xdotool: the program started in `home` (its log in out.txt), its window found
// by class and focused, and `w TEXT`, which waits until the log has a line with the text, however
// slowly a loaded machine draws. The caller adds the keys and the waits, and ends the script with
// "kill $pid; wait $pid".
#pragma once

#include <filesystem>
#include <string>

namespace testsupport
{
	inline std::string KeyedSessionScript(const std::filesystem::path &home, const std::string &args)
	{
		return "cd '" + home.string() + "'\n" + "HOME='" + home.string() + "' '" TARVEX_BINARY "' -iwad '" +
		       TARVEX_TEST_DATA_DIR + "/freedoom2.wad' " + args + " > out.txt 2>&1 &\n" +
		       "pid=$!\n"
		       "win=$(timeout 60 xdotool search --sync --onlyvisible --class tarvex | head -1)\n"
		       "[ -n \"$win\" ] || { echo nowindow; kill $pid; exit 1; }\n"
		       "xdotool windowfocus --sync \"$win\" 2>/dev/null || true\n"
		       "w() { for i in $(seq 300); do grep -q \"$1\" out.txt && return 0; sleep 0.2; done; "
		       "echo \"no $1\"; }\n";
	}
} // namespace testsupport

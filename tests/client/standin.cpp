// SPDX-License-Identifier: GPL-3.0-or-later
// Stands in for FileTask and SheetTask in the client's tests: writes the arguments it was
// started with, one per line in brackets, to NAME.args beside itself and ends.
#include <cstdio>
#include <string>

int main(int argc, char* argv[])
{
    const std::string done = std::string(argv[0]) + ".args";
    const std::string part = done + ".part";
    std::FILE* f = std::fopen(part.c_str(), "wb");
    if (!f)
        return 1;
    for (int i = 1; i < argc; ++i)
        std::fprintf(f, "[%s]\n", argv[i]);
    std::fclose(f);
    // Renamed when whole, so the test never reads half a file.
    return std::rename(part.c_str(), done.c_str()) == 0 ? 0 : 1;
}

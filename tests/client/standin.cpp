// SPDX-License-Identifier: GPL-3.0-or-later
// Stands in for FileTask and SheetTask in the client's tests: writes the arguments it was
// started with, one per line in brackets, to NAME.args beside itself and ends. On Windows,
// where a program gets one command line, it writes what follows its name, blanks and all.
#include <cstdio>
#include <string>

#ifdef _WIN32
#include <windows.h>

namespace {
std::string parameterString()
{
    const wchar_t* p = GetCommandLineW();
    if (*p == L'"') {
        for (++p; *p && *p != L'"'; ++p) {
        }
        if (*p)
            ++p;
    } else {
        while (*p && *p != L' ' && *p != L'\t')
            ++p;
    }
    const int n = WideCharToMultiByte(CP_UTF8, 0, p, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1)
        WideCharToMultiByte(CP_UTF8, 0, p, -1, out.data(), n, nullptr, nullptr);
    return out;
}
} // namespace
#endif

int main(int argc, char* argv[])
{
    const std::string done = std::string(argv[0]) + ".args";
    const std::string part = done + ".part";
    std::FILE* f = std::fopen(part.c_str(), "wb");
    if (!f)
        return 1;
#ifdef _WIN32
    (void)argc;
    const std::string parameters = parameterString();
    if (!parameters.empty())
        std::fprintf(f, "[%s]\n", parameters.c_str());
#else
    for (int i = 1; i < argc; ++i)
        std::fprintf(f, "[%s]\n", argv[i]);
#endif
    std::fclose(f);
    // Renamed when whole, so the test never reads half a file.
    return std::rename(part.c_str(), done.c_str()) == 0 ? 0 : 1;
}

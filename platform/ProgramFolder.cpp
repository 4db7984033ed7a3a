#include "ProgramFolder.h"

#ifdef _WIN32
#include "VnTypes.h"

std::string ProgramFolder()
{
    std::string path(MAX_PATH, '\0');
    for (;;) {
        DWORD n = GetModuleFileNameA(NULL, &path[0], (DWORD)path.size());
        if (n == 0) return std::string();
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        if (path.size() >= 32768) return std::string();  // longer than any Windows path
        path.resize(path.size() * 2);
    }
    std::string::size_type slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string ProgramFolderPath(const char* name)
{
    std::string folder = ProgramFolder();
    return folder.empty() ? folder : folder + "\\" + name;
}
#endif

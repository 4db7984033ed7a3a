#include "ManagedBaresip.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include "BaresipConfig.h"
#include "CrashReport.h"
#include "Handle.h"

namespace {

const char kAppFolder[] = "DeskPhoneBridge";
const char kConfigFolder[] = "baresip";
const char kConfigFile[] = "config";

bool IsFile(const std::string& path)
{
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A port free on the loopback address now: the system's pick for a socket bound to port 0.
unsigned FreeLoopbackPort()
{
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 0;
    unsigned port = 0;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s != INVALID_SOCKET) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int size = sizeof address;
        if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            port = ntohs(address.sin_port);
        closesocket(s);
    }
    WSACleanup();
    return port;
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Writes the whole file or nothing usable: false when any of it could not be written.
bool WriteFileWhole(const std::string& path, const std::string& text)
{
    CHandle file(::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    return file && ::WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}

}  // namespace

std::string CManagedBaresip::FindProgram(const std::string& stored)
{
    if (!stored.empty()) return IsFile(stored) ? stored : std::string();
    char found[MAX_PATH] = "";
    const DWORD n = ::SearchPathA(nullptr, BARESIP_PROGRAM_NAME, nullptr, MAX_PATH, found, nullptr);
    return n > 0 && n < MAX_PATH ? std::string(found) : std::string();
}

std::string CManagedBaresip::ConfigFolder()
{
    char base[MAX_PATH] = "";
    const DWORD n = ::GetEnvironmentVariableA("APPDATA", base, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return std::string();
    std::string folder = std::string(base) + "\\" + kAppFolder;
    ::CreateDirectoryA(folder.c_str(), nullptr);
    folder += std::string("\\") + kConfigFolder;
    ::CreateDirectoryA(folder.c_str(), nullptr);
    const DWORD attributes = ::GetFileAttributesA(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) ? folder : std::string();
}

CManagedBaresip::Outcome CManagedBaresip::Start(const std::string& program, const std::string& audioModule, DWORD* error)
{
    *error = ERROR_SUCCESS;
    m_process.End();
    if (program.empty()) return Outcome::NotFound;
    const std::string folder = ConfigFolder();
    if (folder.empty()) return Outcome::NoFolder;
    BaresipConfigSettings settings;
    settings.controlPort = FreeLoopbackPort();
    settings.modulePath = FolderOf(program);
    settings.audioModule = audioModule;
    std::string text;
    if (!BaresipConfigText(settings, &text) || !WriteFileWhole(folder + "\\" + kConfigFile, text)) return Outcome::NoFolder;
    m_port = settings.controlPort;
    const std::string logFolder = CrashReportFolder();
    const std::string log = logFolder.empty() ? std::string("NUL") : logFolder + "\\" + BARESIP_LOG_FILE_NAME;
    if (!m_process.Start(program, "-f \"" + folder + "\"", log, error))
        return *error == ERROR_FILE_NOT_FOUND || *error == ERROR_PATH_NOT_FOUND ? Outcome::NotFound : Outcome::Failed;
    return Outcome::Started;
}

#include "ManagedStandIn.h"

#ifdef _WIN32
#include <windows.h>

#include <fstream>
#include <sstream>

#include "E2e.h"

namespace {

// Wine shows this machine's root as drive Z:.
std::string HostFileText(const std::string& unixPath)
{
    std::ifstream in("Z:" + unixPath, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool HostExists(const std::string& unixPath)
{
    return GetFileAttributesA(("Z:" + unixPath).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

std::string StandInBaresipPath()
{
    char path[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder = path;
    return folder.substr(0, folder.find_last_of('\\')) + "\\standin\\baresip.exe";
}

bool PrepareManagedStandIn(const std::string& hostDir, const BaresipPorts& ports)
{
    RunHostShell("rm -rf " + hostDir + "; mkdir -p " + hostDir);
    if (!e2e::WaitUntil([&] { return HostExists(hostDir); }, 10000)) return false;
    SetEnvironmentVariableA("VN_STANDIN_SIP_PORT", std::to_string(ports.sip).c_str());
    SetEnvironmentVariableA("VN_STANDIN_RTP_FIRST", std::to_string(ports.rtpFirst).c_str());
    SetEnvironmentVariableA("VN_STANDIN_PID_FILE", (hostDir + "/baresip.pid").c_str());
    return true;
}

bool StartRegistrar(const std::string& hostDir, int port, const std::string& user, const std::wstring& password)
{
    SetEnvironmentVariableW(L"VN_REGISTRAR_PASSWORD", password.c_str());
    const bool started = RunHostShell("echo $$ >" + hostDir + "/registrar.pid; exec python3 " VN_SUPPORT_SOURCE_DIR
                                      "/registrar.py " + std::to_string(port) + " " + user + " " + hostDir + "/registrar.log");
    SetEnvironmentVariableW(L"VN_REGISTRAR_PASSWORD", nullptr);
    return started && e2e::WaitUntil([&] { return !HostFileText(hostDir + "/registrar.pid").empty(); }, 10000);
}

std::string RegistrarLog(const std::string& hostDir) { return HostFileText(hostDir + "/registrar.log"); }

std::string StandInBaresipOutput(const std::string& hostDir) { return HostFileText(hostDir + "/baresip.out"); }

std::string StandInTakenControlPort(const std::string& hostDir)
{
    std::string port = HostFileText(hostDir + "/control-port.taken");
    while (!port.empty() && (port.back() == '\n' || port.back() == '\r')) port.pop_back();
    return port;
}

std::string StandInBaresipPid(const std::string& hostDir) { return HostFileText(hostDir + "/baresip.pid"); }

void StopManagedStandIn(const std::string& hostDir)
{
    RunHostShell("for f in " + hostDir + "/*.pid; do [ -s $f ] && kill -9 $(cat $f) 2>/dev/null; done; rm -rf " + hostDir);
    e2e::WaitUntil([&] { return !HostExists(hostDir); }, 10000);
}
#endif

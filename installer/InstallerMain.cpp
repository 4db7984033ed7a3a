// installer.exe: installs the phones' drivers, then starts the programs that program.ini lists.
// No window of its own: message boxes only, and it ends as soon as both steps are done, with an
// exit code that tells how it went (kExit... in InstallerCore.h).
// The setup and the uninstaller also run it as "installer.exe /end-running <image path>", to end
// the running copies of the program in every session before they touch its files (RunningCopies.h).
#include <windows.h>

#include "InstallerCore.h"
#include "RunningCopies.h"
#include "Win32ProcessService.h"
#include "Win32SetupService.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR arguments, int)
{
    const std::string line = arguments ? arguments : "";
    std::string image;
    if (inst::ParseEndRunning(line, &image)) {
        if (image.empty()) return inst::kExitNoImagePath;
        inst::Win32ProcessService processes;
        return inst::EndRunningCopies(processes, image);
    }
    inst::Win32SetupService service(instance);
    return inst::Installer(service).Run(line);
}

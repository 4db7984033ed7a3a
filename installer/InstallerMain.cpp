// installer.exe: installs the phones' drivers, then starts the programs that program.ini lists.
// No window of its own: message boxes only, and it ends as soon as both steps are done, with an
// exit code that tells how it went (kExit... in InstallerCore.h).
#include <windows.h>

#include "InstallerCore.h"
#include "Win32SetupService.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR arguments, int)
{
    inst::Win32SetupService service(instance);
    return inst::Installer(service).Run(arguments ? arguments : "");
}

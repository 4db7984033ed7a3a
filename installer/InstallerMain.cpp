// installer.exe: installs the phones' drivers, then starts the programs that program.ini lists.
// No window of its own: message boxes only, and it ends as soon as both steps are done.
#include <windows.h>

#include "InstallerCore.h"
#include "Win32SetupService.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    inst::Win32SetupService service(instance);
    inst::Installer(service).Run();
    return 0;  // the start routine returns false: the program ends without a main window
}

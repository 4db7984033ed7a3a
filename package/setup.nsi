; The setup program of the desk-phone bridge, built by scripts/package.sh with Debian's makensis:
;   makensis -DVERSION=a.b.c.d -DDEMO=0|1 -DFILES=<install.nsh> -DUNFILES=<uninstall.nsh>
;            -DFILES_KB=<n> -DINSTALLER_EXE=<installer.exe> -DOUTFILE=<setup.exe> setup.nsi
; FILES and UNFILES are written by package.sh from the staged folder: exactly the files it ships,
; so that the uninstaller removes what the setup put there and nothing else; FILES_KB is their
; size in KB, the uninstall entry's size with the uninstaller's own.
;
; Rights: the programs go to Program Files and the uninstaller is registered for the machine,
; both of which need administrator rights, so the setup asks for them once when it starts
; (RequestExecutionLevel admin). installer.exe needs them for the drivers and inherits them; it
; opens the tray program through the desktop's shell, as the signed-in user and not elevated,
; and starts nothing when there is no desktop shell (a deployment running as SYSTEM). The setup
; itself never starts the tray program. The log-in start is for every user of the computer: the
; machine's Run key, in the same registry view as the uninstall entry.
;
; Exit codes of the setup (1 and 2 are NSIS's own: cancelled by the user, aborted; 740 and 1223
; are Windows' own, given to the caller that starts it: started without administrator rights,
; the administrator's consent refused):
;   0     done; also when there is no desktop to start the tray program in (no one signed in,
;         a deployment running as SYSTEM): it starts at the next log-in, by design
;   4     a file could not be written, or a file of the installed version could not be removed:
;         the installation is incomplete and installer.exe was not run (run the setup again)
;   5     installer.exe could not be started
;   6     a newer version is installed: nothing was changed (/allow-downgrade installs anyway)
;   740   not run with administrator rights (UAC off, a standard user): nothing was changed
;   1618  a running copy of the program did not quit: nothing was changed (try again later)
;   10+n  the files are in place, installer.exe ended with code n: 11 a driver package failed,
;         12 a program could not be opened, 13 the 64-bit installer could not be started,
;         16 program.ini was missing or empty, 17 and 18 as 11 and 12 with a restart needed
;         too (the reboot flag is set)
;   3010  done, Windows must restart for the drivers (the reboot flag is set)
; Exit codes of the uninstaller: 0 done; 1, 2 NSIS's own; 5 its folder holds no uninstall.exe
; (a wrong _?=, or one followed by more arguments): nothing was changed; 740 as the setup's;
; 1618 a running copy of the program did not quit; 4 a file could not be removed: the uninstall
; entry, the log-in start and the shortcut stay, so that the uninstall can be run again; 3010
; done, the uninstaller itself goes at the restart.
; The quiet uninstall (QuietUninstallString) runs in place (_?=, which NSIS takes only last on
; the line), so its caller gets that code (its own file and the then empty folder go a moment
; after it ends); UninstallString is the plain file, as the usual "UninstallString /S" recipe
; needs: NSIS then runs a copy from the temporary folder and the caller gets 0 at once.

Unicode true
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "WordFunc.nsh"

!macro REQUIRE name
  !ifndef ${name}
    !error "${name} is not defined: build with scripts/package.sh"
  !endif
!macroend
!insertmacro REQUIRE VERSION
!insertmacro REQUIRE DEMO
!insertmacro REQUIRE FILES
!insertmacro REQUIRE UNFILES
!insertmacro REQUIRE OUTFILE
!insertmacro REQUIRE FILES_KB
!insertmacro REQUIRE INSTALLER_EXE

!define PRODUCT "Desk Phone Bridge"
!define PUBLISHER "Varnic"
!define REG_NAME "DeskPhoneBridge"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${REG_NAME}"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define APP_EXE "$INSTDIR\bin\VnDevDemo.exe"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"
!if ${DEMO} == 1
  !define DISPLAY_NAME "${PRODUCT} (demonstration build, simulated phone)"
!else
  !define DISPLAY_NAME "${PRODUCT}"
!endif

; The program's quit request: WM_COPYDATA with this tag to its hidden window of this title.
!define QUIT_WINDOW "VarnicVnInitApp"
!define QUIT_TAG 0x04C80069
!define WM_COPYDATA 0x004A
!define SYNCHRONIZE 0x00100000
!define QUIT_WAIT_MS 15000

!define EXIT_FILES 4
!define EXIT_NO_INSTALLER 5
!define EXIT_NEWER_INSTALLED 6
!define EXIT_NOT_OURS 5            ; the uninstaller's: no uninstall.exe in its folder
!define EXIT_DRIVERS_BASE 10
!define EXIT_NOT_ADMIN 740         ; ERROR_ELEVATION_REQUIRED
!define EXIT_NOT_QUIT 1618         ; ERROR_INSTALL_ALREADY_RUNNING: deployment tools try again later
!define EXIT_RESTART 3010          ; ERROR_SUCCESS_REBOOT_REQUIRED, which deployment tools know
!define DOWNGRADE_SWITCH "/allow-downgrade"
; installer.exe's switch and codes (kQuietSwitch, kExitRestartNeeded, kExitProgramsNotStarted,
; kExitDriverFailedRestartNeeded, kExitLaunchFailedRestartNeeded)
!define INSTALLER_QUIET "/quiet"
!define INSTALLER_RESTART 4
!define INSTALLER_NOT_STARTED 5
!define INSTALLER_DRIVER_FAILED_RESTART 7
!define INSTALLER_LAUNCH_FAILED_RESTART 8
; installer.exe's other job (kEndRunningSwitch, kExitNoneRunning, kExitStillRunning)
!define END_RUNNING_SWITCH "/end-running"
!define END_NONE_RUNNING 0
!define END_STILL_RUNNING 1618
!define MOVEFILE_DELAY_UNTIL_REBOOT 4
; The uninstaller's copy that removes the in-place uninstaller after its end (un.RemoveSelf).
!define FINISH_SWITCH "/finish-after="
!define INFINITE 0xFFFFFFFF

Var FilesFailed  ; 1 when a file of the list could not be written (setup) or removed (uninstaller)

Name "${DISPLAY_NAME}"
OutFile "${OUTFILE}"
; A signed build (package.sh --sign) signs the uninstaller as it is made, and the setup at the end.
!ifdef SIGN
  !uninstfinalize '${SIGN} "%1"' = 0
  !finalize '${SIGN} "%1"' = 0
!endif
InstallDir "$PROGRAMFILES\${PRODUCT}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
ShowInstDetails show
BrandingText "${DISPLAY_NAME} ${VERSION}"

VIProductVersion "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductName" "${DISPLAY_NAME}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${PUBLISHER}"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; Asks a running VnDevDemo to quit, as its own quit request does, and waits until its process
; has ended (its files are then free). Sets $0 to 1 when the program is gone (or never ran),
; 0 when it still runs. Defined twice, for the setup and for the uninstaller.
; One shipped file into $OUTDIR. In a silent run NSIS skips a file it cannot write and only
; sets the error flag: noted, so that the run ends with EXIT_FILES.
!macro SHIP_FILE source name
  ClearErrors
  File "${source}"
  ${If} ${Errors}
    DetailPrint "Could not write $OUTDIR\${name}"
    StrCpy $FilesFailed 1
  ${EndIf}
!macroend

; One shipped file removed; one that stays is noted.
!macro REMOVE_FILE path
  ClearErrors
  Delete "${path}"
  ${If} ${Errors}
  ${OrIf} ${FileExists} "${path}"
    DetailPrint "Could not remove ${path}"
    StrCpy $FilesFailed 1
  ${EndIf}
!macroend

!macro QUIT_RUNNING_PROGRAM un
Function ${un}QuitRunningProgram
  Push $1
  Push $2
  Push $3
  Push $4
again:
  System::Call "user32::FindWindowW(p 0, w '${QUIT_WINDOW}') p .r1"
  ${If} $1 P= 0
    StrCpy $0 1
    Goto done
  ${EndIf}
  DetailPrint "Asking the running ${PRODUCT} to quit"
  System::Call "user32::GetWindowThreadProcessId(p r1, *i 0 r2)"
  System::Call "kernel32::OpenProcess(i ${SYNCHRONIZE}, i 0, i r2) p .r3"
  System::Call "*(p ${QUIT_TAG}, i 0, p 0) p .r4"
  System::Call "user32::SendMessageTimeoutW(p r1, i ${WM_COPYDATA}, p $HWNDPARENT, p r4, i 2, i 5000, *p 0)"
  System::Free $4
  ${If} $3 P<> 0
    System::Call "kernel32::WaitForSingleObject(p r3, i ${QUIT_WAIT_MS}) i .r2"
    System::Call "kernel32::CloseHandle(p r3)"
    ${If} $2 = 0
      StrCpy $0 1
      Goto done
    ${EndIf}
  ${Else}
    ; No handle to wait on: wait for the window to go, which is the end of its shutdown.
    StrCpy $2 0
    ${Do}
      Sleep 100
      IntOp $2 $2 + 100
      System::Call "user32::IsWindow(p r1) i .r3"
      ${IfThen} $3 = 0 ${|} ${ExitDo} ${|}
    ${LoopWhile} $2 < ${QUIT_WAIT_MS}
    ${If} $3 = 0
      Sleep 500
      StrCpy $0 1
      Goto done
    ${EndIf}
  ${EndIf}
  MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${PRODUCT} is still running and did not quit when asked.$\r$\nClose it (tray icon, Exit), then choose Retry." /SD IDCANCEL IDRETRY again
  StrCpy $0 0
done:
  Pop $4
  Pop $3
  Pop $2
  Pop $1
FunctionEnd
!macroend
!insertmacro QUIT_RUNNING_PROGRAM ""
!insertmacro QUIT_RUNNING_PROGRAM "un."

; The copies of the program (image path on the stack) that the quit request cannot reach: a
; deployment runs as SYSTEM in the services' session, the program in the user's, and no window
; message crosses sessions. This package's installer.exe finds them by their image file in every
; session and has them end through the Restart Manager (they answer as at log-off). Sets $0 to 1
; when none runs any more, 0 when one still runs.
!macro END_RUNNING_COPIES un
Function ${un}EndRunningCopies
  Exch $R0
  Push $R1
  InitPluginsDir
  ${IfNot} ${FileExists} "$PLUGINSDIR\end-running.exe"
    File "/oname=$PLUGINSDIR\end-running.exe" "${INSTALLER_EXE}"
  ${EndIf}
  StrCpy $0 1
  ClearErrors
  ExecWait '"$PLUGINSDIR\end-running.exe" ${END_RUNNING_SWITCH} "$R0"' $R1
  ${If} ${Errors}
    DetailPrint "Running copies of $R0 could not be looked for"
  ${ElseIf} $R1 = ${END_STILL_RUNNING}
    DetailPrint "$R0 still runs in another session and did not quit"
    StrCpy $0 0
  ${EndIf}
  Pop $R1
  Pop $R0
FunctionEnd
!macroend
!insertmacro END_RUNNING_COPIES ""
!insertmacro END_RUNNING_COPIES "un."

; Administrator rights, which every write of the setup and the uninstaller needs. Where UAC is off
; a standard user's start runs without them: the run ends at once, as Windows' own refusal would.
!macro REQUIRE_ADMIN
  System::Call "shell32::IsUserAnAdmin() i .r0"
  ${If} $0 = 0
    MessageBox MB_OK|MB_ICONSTOP "${PRODUCT} can only be installed or removed by an administrator." /SD IDOK
    SetErrorLevel ${EXIT_NOT_ADMIN}
    Quit
  ${EndIf}
!macroend

; The setup refuses to replace a newer installed version, unless its command line allows it.
Function .onInit
  !insertmacro REQUIRE_ADMIN
  ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "DisplayVersion"
  ${If} $1 == ""
    Return
  ${EndIf}
  ${VersionCompare} "$1" "${VERSION}" $2
  ${If} $2 <> 1
    Return
  ${EndIf}
  ${GetParameters} $3
  ClearErrors
  ${GetOptions} "$3" "${DOWNGRADE_SWITCH}" $4
  ${If} ${Errors}
    MessageBox MB_OK|MB_ICONSTOP "${PRODUCT} $1 is installed, which is newer than this setup's ${VERSION}." /SD IDOK
    SetErrorLevel ${EXIT_NEWER_INSTALLED}
    Quit
  ${EndIf}
FunctionEnd

; An installed version is removed by its own uninstaller first, so that files the new version
; no longer ships (renamed driver packages, an old program.ini) do not stay behind. The installed
; copy is the one the uninstall entry names, wherever it is (an upgrade into another folder
; removes the old one); an uninstall.exe that merely lies in the target folder is not ours to
; run. The copy runs from the plugins folder with _?= so that this waits for it and it can
; remove uninstall.exe too. Sets FilesFailed when it could not remove everything.
Function RemoveInstalledVersion
  ReadRegStr $2 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $2 == ""
  ${OrIfNot} ${FileExists} "$2\uninstall.exe"
    Return
  ${EndIf}
  DetailPrint "Removing the installed version's files from $2"
  InitPluginsDir
  ClearErrors
  CopyFiles /SILENT "$2\uninstall.exe" "$PLUGINSDIR\installed-uninstall.exe"
  ExecWait '"$PLUGINSDIR\installed-uninstall.exe" /S _?=$2' $1
  ${If} ${Errors}
    DetailPrint "The installed version's uninstaller could not be run"
    StrCpy $FilesFailed 1
  ${ElseIf} $1 <> 0
    DetailPrint "The installed version's uninstaller ended with code $1"
    StrCpy $FilesFailed 1
  ${EndIf}
  Delete "$PLUGINSDIR\installed-uninstall.exe"
FunctionEnd

Section "Install"
  SetShellVarContext all
  Call QuitRunningProgram
  ${If} $0 = 1
    Push "${APP_EXE}"
    Call EndRunningCopies
  ${EndIf}
  ReadRegStr $2 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 = 1
  ${AndIf} $2 != ""
  ${AndIf} $2 != $INSTDIR
    Push "$2\bin\VnDevDemo.exe"  ; the installed copy, in the folder it was installed to
    Call EndRunningCopies
  ${EndIf}
  ${If} $0 <> 1
    SetErrorLevel ${EXIT_NOT_QUIT}
    Quit
  ${EndIf}

  StrCpy $FilesFailed 0
  Call RemoveInstalledVersion
  SetOverwrite on
  !include "${FILES}"
  ClearErrors
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ${If} ${Errors}
    DetailPrint "Could not write $INSTDIR\uninstall.exe"
    StrCpy $FilesFailed 1
  ${EndIf}

  ; The working directory is the installation folder, the one installer.exe starts the program in.
  SetOutPath "$INSTDIR"
  CreateShortcut "${SHORTCUT}" "${APP_EXE}" "" "${APP_EXE}" 0 SW_SHOWNORMAL "" "${DISPLAY_NAME}"
  WriteRegStr HKLM "${RUN_KEY}" "${REG_NAME}" '"${APP_EXE}"'
  DeleteRegValue HKCU "${RUN_KEY}" "${REG_NAME}"  ; where earlier versions put it

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${DISPLAY_NAME}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" '"${APP_EXE}",0'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S _?=$INSTDIR'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ; Our files only: the folder may hold the user's files, or another product's.
  ${GetSize} "$INSTDIR" "/M=uninstall.exe /S=0K /G=0" $1 $2 $3
  IntOp $1 $1 + ${FILES_KB}
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $1

  ${If} $FilesFailed <> 0
    DetailPrint "The installation is incomplete: the drivers were not installed"
    SetErrorLevel ${EXIT_FILES}
    Return
  ${EndIf}

  ; The drivers, then the programs program.ini lists (the tray program among them): installer.exe
  ; reads program.ini from its working directory, the output path. A silent setup runs it quiet:
  ; no message box, no restart question, every outcome in its exit code.
  DetailPrint "Installing the phones' drivers"
  ClearErrors
  ${If} ${Silent}
    ExecWait '"$INSTDIR\installer.exe" ${INSTALLER_QUIET}' $1
  ${Else}
    ExecWait '"$INSTDIR\installer.exe"' $1
  ${EndIf}
  ${If} ${Errors}
    DetailPrint "installer.exe could not be started"
    SetErrorLevel ${EXIT_NO_INSTALLER}
  ${ElseIf} $1 = ${INSTALLER_RESTART}
    DetailPrint "Windows must restart before the new drivers work"
    SetRebootFlag true
    SetErrorLevel ${EXIT_RESTART}
  ${ElseIf} $1 = ${INSTALLER_NOT_STARTED}
    ; A complete installation: the machine's Run value starts it at the next log-in.
    DetailPrint "No desktop to start ${PRODUCT} in: it starts at the next log-in"
    SetErrorLevel 0
  ${ElseIf} $1 <> 0
    DetailPrint "installer.exe ended with code $1"
    ${If} $1 = ${INSTALLER_DRIVER_FAILED_RESTART}
    ${OrIf} $1 = ${INSTALLER_LAUNCH_FAILED_RESTART}
      DetailPrint "Windows must restart before the new drivers work"
      SetRebootFlag true
    ${EndIf}
    IntOp $1 $1 + ${EXIT_DRIVERS_BASE}
    SetErrorLevel $1
  ${EndIf}
SectionEnd

; The uninstaller's own file. Run in place (_?=, so that its caller waits for it) it cannot
; delete its running image: a copy of it in the temporary folder waits for this process to end,
; then removes it and the folder (FinishRemoval). Where that copy cannot be started the file
; goes at the next restart, with the reboot flag and EXIT_RESTART.
Function un.RemoveSelf
  ClearErrors
  Delete "$INSTDIR\uninstall.exe"
  ${IfNot} ${Errors}
    Return
  ${EndIf}
  GetTempFileName $1
  ClearErrors
  CopyFiles /SILENT "$EXEPATH" "$1"
  System::Call "kernel32::GetCurrentProcessId() i .r2"
  ${IfNot} ${Errors}
    Exec '"$1" ${FINISH_SWITCH}$2 _?=$INSTDIR'
  ${EndIf}
  ${If} ${Errors}
    Delete $1
    Delete /REBOOTOK "$INSTDIR\uninstall.exe"
    SetErrorLevel ${EXIT_RESTART}
  ${EndIf}
FunctionEnd

; The copy's whole run: wait for the uninstaller (process id after the switch) to end, however
; long its last page stays open, then remove its file and the folder when empty; what cannot be
; removed goes at the next restart, as does the copy itself (as NSIS's own temporary copy of an
; uninstaller does). Any other start checks that it has the rights and an installation to remove.
Function un.onInit
  ${GetOptions} $CMDLINE "${FINISH_SWITCH}" $1
  ${If} ${Errors}
    !insertmacro REQUIRE_ADMIN
    ; A wrong _?= (NSIS takes it only last on the line) names a folder that is not ours.
    ${IfNot} ${FileExists} "$INSTDIR\uninstall.exe"
      MessageBox MB_OK|MB_ICONSTOP "$INSTDIR holds no installation of ${PRODUCT}." /SD IDOK
      SetErrorLevel ${EXIT_NOT_OURS}
      Quit
    ${EndIf}
    Return
  ${EndIf}
  System::Call "kernel32::OpenProcess(i ${SYNCHRONIZE}, i 0, i r1) p .r2"
  ${If} $2 P<> 0
    System::Call "kernel32::WaitForSingleObject(p r2, i ${INFINITE}) i .r3"
    System::Call "kernel32::CloseHandle(p r2)"
  ${EndIf}
  Delete "$INSTDIR\uninstall.exe"
  ${If} ${FileExists} "$INSTDIR\uninstall.exe"
    Delete /REBOOTOK "$INSTDIR\uninstall.exe"
    RMDir /REBOOTOK "$INSTDIR"
  ${Else}
    RMDir "$INSTDIR"
  ${EndIf}
  System::Call "kernel32::MoveFileExW(w '$EXEPATH', p 0, i ${MOVEFILE_DELAY_UNTIL_REBOOT})"
  SetErrorLevel 0
  Quit
FunctionEnd

Section "Uninstall"
  SetShellVarContext all
  Call un.QuitRunningProgram
  ${If} $0 = 1
    Push "${APP_EXE}"
    Call un.EndRunningCopies
  ${EndIf}
  ${If} $0 <> 1
    SetErrorLevel ${EXIT_NOT_QUIT}
    Quit
  ${EndIf}

  StrCpy $FilesFailed 0
  !include "${UNFILES}"
  ${If} $FilesFailed <> 0
    ; Nothing may be left without a way to remove it: the entry, the log-in start and the
    ; shortcut stay with the uninstaller, and the uninstall can be run again.
    DetailPrint "Some files could not be removed: run the uninstall again when they are free"
    SetErrorLevel ${EXIT_FILES}
    Return
  ${EndIf}
  Call un.RemoveSelf
  RMDir "$INSTDIR"

  Delete "${SHORTCUT}"
  DeleteRegValue HKLM "${RUN_KEY}" "${REG_NAME}"
  DeleteRegValue HKCU "${RUN_KEY}" "${REG_NAME}"  ; where earlier versions put it
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd

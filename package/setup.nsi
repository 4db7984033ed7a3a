; The setup program of the desk-phone bridge, built by scripts/package.sh with Debian's makensis:
;   makensis -DVERSION=a.b.c.d -DDEMO=0|1 -DFILES=<install.nsh> -DUNFILES=<uninstall.nsh>
;            -DOUTFILE=<setup.exe> setup.nsi
; FILES and UNFILES are written by package.sh from the staged folder: exactly the files it ships,
; so that the uninstaller removes what the setup put there and nothing else.
;
; Rights: the programs go to Program Files and the uninstaller is registered for the machine,
; both of which need administrator rights, so the setup asks for them once when it starts
; (RequestExecutionLevel admin). installer.exe needs them for the drivers and inherits them; it
; opens the tray program through the desktop's shell, as the signed-in user and not elevated,
; and starts nothing when there is no desktop shell (a deployment running as SYSTEM). The setup
; itself never starts the tray program. The log-in start is for every user of the computer: the
; machine's Run key, in the same registry view as the uninstall entry.
;
; Exit codes of the setup (1 and 2 are NSIS's own: cancelled by the user, aborted):
;   0     done
;   3     the running program did not quit; nothing was changed
;   4     a file could not be written, or a file of the installed version could not be removed:
;         the installation is incomplete and installer.exe was not run (run the setup again)
;   5     installer.exe could not be started
;   10+n  the files are in place, installer.exe ended with code n: 11 a driver package failed,
;         12 a program could not be opened, 13 the 64-bit installer could not be started,
;         15 the programs were not started (no desktop shell): they start at the next log-in
;   3010  done, Windows must restart for the drivers (the reboot flag is set)
; Exit codes of the uninstaller: 0 done; 1, 2 NSIS's own; 3 the running program did not quit;
; 4 a file could not be removed: the uninstall entry, the log-in start and the shortcut stay, so
; that the uninstall can be run again; 3010 done, the uninstaller itself goes at the restart.
; The quiet uninstall (QuietUninstallString) runs in place (_?=), so its caller gets that code
; (its own file and the then empty folder go a moment after it ends); started without _?= NSIS
; runs a copy from the temporary folder and the caller gets 0 at once.

Unicode true
!include "LogicLib.nsh"
!include "FileFunc.nsh"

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

!define EXIT_NOT_QUIT 3
!define EXIT_FILES 4
!define EXIT_NO_INSTALLER 5
!define EXIT_DRIVERS_BASE 10
!define EXIT_RESTART 3010  ; ERROR_SUCCESS_REBOOT_REQUIRED, which deployment tools know
; installer.exe's switch and codes (kQuietSwitch, kExitRestartNeeded, kExitProgramsNotStarted)
!define INSTALLER_QUIET "/quiet"
!define INSTALLER_RESTART 4
!define INSTALLER_NOT_STARTED 5
!define MOVEFILE_DELAY_UNTIL_REBOOT 4
; The uninstaller's copy that removes the in-place uninstaller after its end (un.RemoveSelf).
!define FINISH_SWITCH "/finish-after="
!define FINISH_WAIT_MS 60000

Var FilesFailed  ; 1 when a file of the list could not be written (setup) or removed (uninstaller)

Name "${DISPLAY_NAME}"
OutFile "${OUTFILE}"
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

; An installed version is removed by its own uninstaller first, so that files the new version
; no longer ships (renamed driver packages, an old program.ini) do not stay behind. The copy
; runs from the plugins folder with _?= so that this waits for it and it can remove
; uninstall.exe too. Sets FilesFailed when it could not remove everything.
Function RemoveInstalledVersion
  ${IfNot} ${FileExists} "$INSTDIR\uninstall.exe"
    Return
  ${EndIf}
  DetailPrint "Removing the installed version's files"
  InitPluginsDir
  ClearErrors
  CopyFiles /SILENT "$INSTDIR\uninstall.exe" "$PLUGINSDIR\installed-uninstall.exe"
  ExecWait '"$PLUGINSDIR\installed-uninstall.exe" /S _?=$INSTDIR' $1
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
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" _?=$INSTDIR'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S _?=$INSTDIR'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $1 $2 $3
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
    DetailPrint "No desktop to start ${PRODUCT} in: it starts at the next log-in"
    IntOp $1 $1 + ${EXIT_DRIVERS_BASE}
    SetErrorLevel $1
  ${ElseIf} $1 <> 0
    DetailPrint "installer.exe ended with code $1"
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

; The copy's whole run: wait for the uninstaller (process id after the switch) to end, remove
; its file and the folder when empty; the copy itself goes at the next restart, as NSIS's own
; temporary copy of an uninstaller does.
Function un.onInit
  ${GetOptions} $CMDLINE "${FINISH_SWITCH}" $1
  ${If} ${Errors}
    Return
  ${EndIf}
  System::Call "kernel32::OpenProcess(i ${SYNCHRONIZE}, i 0, i r1) p .r2"
  ${If} $2 P<> 0
    System::Call "kernel32::WaitForSingleObject(p r2, i ${FINISH_WAIT_MS}) i .r3"
    System::Call "kernel32::CloseHandle(p r2)"
  ${EndIf}
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  System::Call "kernel32::MoveFileExW(w '$EXEPATH', p 0, i ${MOVEFILE_DELAY_UNTIL_REBOOT})"
  SetErrorLevel 0
  Quit
FunctionEnd

Section "Uninstall"
  SetShellVarContext all
  Call un.QuitRunningProgram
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

; The setup program of the desk-phone bridge, built by scripts/package.sh with Debian's makensis:
;   makensis -DVERSION=a.b.c.d -DDEMO=0|1 -DFILES=<install.nsh> -DUNFILES=<uninstall.nsh>
;            -DOUTFILE=<setup.exe> setup.nsi
; FILES and UNFILES are written by package.sh from the staged folder: exactly the files it ships,
; so that the uninstaller removes what the setup put there and nothing else.
;
; Rights: the programs go to Program Files and the uninstaller is registered for the machine,
; both of which need administrator rights, so the setup asks for them once when it starts
; (RequestExecutionLevel admin). installer.exe needs them for the drivers and inherits them; it
; opens the tray program through the desktop's shell, as the signed-in user and not elevated.
; The setup itself never starts the tray program. The log-in start goes to the Run key of the
; user who runs the setup (HKCU); with a consent prompt that is the signed-in user.
;
; Exit codes: 0 done; 1 cancelled by the user; 2 a file could not be written; 3 the running
; program did not quit; 10 + n the files are in place but installer.exe ended with code n
; (11 a driver package failed, 12 a program could not be opened, 13 the 64-bit installer could
; not be started).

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
!define EXIT_DRIVERS_BASE 10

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

Section "Install"
  SetShellVarContext all
  Call QuitRunningProgram
  ${If} $0 <> 1
    SetErrorLevel ${EXIT_NOT_QUIT}
    Quit
  ${EndIf}

  SetOverwrite on
  !include "${FILES}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "${SHORTCUT}" "${APP_EXE}" "" "${APP_EXE}" 0 SW_SHOWNORMAL "" "${DISPLAY_NAME}"
  WriteRegStr HKCU "${RUN_KEY}" "${REG_NAME}" '"${APP_EXE}"'

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${DISPLAY_NAME}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" '"${APP_EXE}",0'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $1 $2 $3
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $1

  ; The drivers, then the programs program.ini lists (the tray program among them): installer.exe
  ; reads program.ini from its working directory, the output path.
  SetOutPath "$INSTDIR"
  DetailPrint "Installing the phones' drivers"
  ClearErrors
  ExecWait '"$INSTDIR\installer.exe"' $1
  ${If} ${Errors}
    DetailPrint "installer.exe could not be started"
    SetErrorLevel 2
  ${ElseIf} $1 <> 0
    DetailPrint "installer.exe ended with code $1"
    IntOp $1 $1 + ${EXIT_DRIVERS_BASE}
    SetErrorLevel $1
  ${EndIf}
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  Call un.QuitRunningProgram
  ${If} $0 <> 1
    SetErrorLevel ${EXIT_NOT_QUIT}
    Quit
  ${EndIf}

  !include "${UNFILES}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  Delete "${SHORTCUT}"
  DeleteRegValue HKCU "${RUN_KEY}" "${REG_NAME}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd

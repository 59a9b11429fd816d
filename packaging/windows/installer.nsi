; Per-user installer of Brisvane Zaduvovov, made by makensis on Linux.
;
; Defines (makensis -D...): VERSION (release number, e.g. 1.0.0), REVISION
; (source revision), EXE_FILE (the built BrisvaneCompanion.exe), ICON_FILE,
; OUT_FILE (the setup program to write), and SIGN (optional: a command that
; signs a Windows program in place; the installer and the uninstaller it
; carries are signed with it).
;
; Installs into the user's own programs folder without administrator rights,
; adds a Start-menu link and an entry in the user's list of apps, and can
; start the program at login with the same Run value that the program's
; "Start with Windows" item writes. Never touches the user's data folder
; (%AppData%\Brisvane): an upgrade keeps the settings and the pairing.
;
; Command line, besides NSIS's own /S (silent) and /D=<folder>:
;   /AUTOSTART    select "Start with Windows"
;   /NOAUTOSTART  clear it (default: kept as it is; off on a first install)
;   /RUN          start the program at the end of a silent install, and
;                 again when a silent install fails (the program's own
;                 update runs the installer with /S /RUN)
; While it runs, the installer holds the mutex Local\BrisvaneCompanionSetup,
; until right before it starts the program at its end: a start of the
; program in between tells nothing of the install yet (update/install_step.h).
; A silent install that fails writes why, in one line, to
; %AppData%\Brisvane\updates\install-error.txt when that folder exists: the
; program reads it at its next start (update/install_step.h).
; The uninstaller asks whether to remove the settings, log and backups;
; silent, it keeps them unless given /REMOVEDATA.

!ifndef VERSION | EXE_FILE | ICON_FILE | OUT_FILE
  !error "makensis needs -DVERSION= -DEXE_FILE= -DICON_FILE= -DOUT_FILE="
!endif
!ifndef REVISION
  !define REVISION "0000000"
!endif

!ifdef SIGN
  !finalize '"${SIGN}" "%1"' = 0
  !uninstfinalize '"${SIGN}" "%1"' = 0
!endif

Unicode true
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
RequestExecutionLevel user

!define PRODUCT "Brisvane Zaduvovov"
!define PUBLISHER "Brisvane"
!define EXE "BrisvaneCompanion.exe"
!define UNINSTALLER "uninstall.exe"
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\BrisvaneCompanion"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define RUN_VALUE "BrisvaneCompanion"
; The program's single-instance mutex and its tray window's class.
!define MUTEX "Local\BrisvaneCompanion"
!define TRAY_CLASS "BrisvaneCompanionTray"
; Held by this installer while it runs (platform/installed_copy.h).
!define SETUP_MUTEX "Local\BrisvaneCompanionSetup"
!define LINK "$SMPROGRAMS\${PRODUCT}.lnk"
!define UPDATES_DIR "$APPDATA\Brisvane\updates"

; Why the install failed, in English, for the program's log.
Var InstallError
; The handle of SETUP_MUTEX.
Var SetupMutex

Name "${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"
OutFile "${OUT_FILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
; An upgrade goes where the last install went.
InstallDirRegKey HKCU "${UNINST_KEY}" "InstallLocation"
Icon "${ICON_FILE}"
UninstallIcon "${ICON_FILE}"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION} (${REVISION})"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${PUBLISHER}"

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "Sections.nsh"
!include "WinMessages.nsh"

!define MUI_ICON "${ICON_FILE}"
!define MUI_UNICON "${ICON_FILE}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_WELCOMEPAGE_TEXT "$(Welcome)"
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"
!define MUI_FINISHPAGE_RUN_TEXT "$(RunNow)"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
; The install is over before the finish page can start the program.
!define MUI_PAGE_CUSTOMFUNCTION_PRE SetupOver
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!include "${__FILEDIR__}\languages.nsh"

; Quits a running copy and waits, bounded, for its mutex to go: WM_CLOSE to
; the tray window ends the program in order. A copy that is still there
; after that (no tray window within 2 s, or hung for 10 s) is ended by
; taskkill. Sets $0 to 1 when no copy runs any more, 0 otherwise.
!macro QUIT_RUNNING un
  Function ${un}QuitRunning
    Push $1
    Push $2
    Push $3
    StrCpy $0 1
    StrCpy $2 0  ; tenths of a second
    StrCpy $3 0  ; 1 once the window was asked to close
    ${Do}
      ; SYNCHRONIZE access is enough to see whether the mutex exists. The
      ; handle is closed at once: holding it would keep the mutex alive.
      System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${MUTEX}") p.r1'
      ${If} $1 = 0
        StrCpy $0 1
        ${Break}
      ${EndIf}
      System::Call 'kernel32::CloseHandle(p r1)'
      StrCpy $0 0
      ${If} $2 >= 100  ; 10 seconds
        ${Break}
      ${EndIf}
      ${If} $2 = 0
        DetailPrint "$(Closing)"
      ${EndIf}
      FindWindow $1 "${TRAY_CLASS}"
      ${If} $1 <> 0
        SendMessage $1 ${WM_CLOSE} 0 0 /TIMEOUT=2000
        StrCpy $3 1
      ${ElseIf} $2 = 20
      ${AndIf} $3 = 0
        ; Two seconds and no tray window to ask: end it.
        nsExec::Exec 'taskkill /F /IM ${EXE}'
        Pop $1
      ${EndIf}
      Sleep 100
      IntOp $2 $2 + 1
    ${Loop}
    ${If} $0 = 0
      nsExec::Exec 'taskkill /F /IM ${EXE}'
      Pop $1
      Sleep 1000
      System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${MUTEX}") p.r1'
      ${If} $1 = 0
        StrCpy $0 1
      ${Else}
        System::Call 'kernel32::CloseHandle(p r1)'
      ${EndIf}
    ${EndIf}
    Pop $3
    Pop $2
    Pop $1
  FunctionEnd
!macroend
!insertmacro QUIT_RUNNING ""
!insertmacro QUIT_RUNNING "un."

Section "${PRODUCT}" SecProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  Call QuitRunning
  ${If} $0 = 0
    StrCpy $InstallError "the running program could not be closed"
    MessageBox MB_OK|MB_ICONSTOP "$(StillRunning)" /SD IDOK
    Abort
  ${EndIf}
  SetOverwrite on
  ; Silent, a file that cannot be written is skipped with the error flag
  ; set (NSIS's default answer is Ignore): that is a failed install.
  ClearErrors
  File "/oname=${EXE}" "${EXE_FILE}"
  ${If} ${Errors}
    StrCpy $InstallError "cannot write $INSTDIR\${EXE}"
    Abort
  ${EndIf}
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  CreateShortcut "${LINK}" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0

  WriteRegStr HKCU "${UNINST_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINST_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\${EXE},0"
  WriteRegStr HKCU "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINST_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $1 $2 $3
  IntFmt $1 "0x%08X" $1
  WriteRegDWORD HKCU "${UNINST_KEY}" "EstimatedSize" $1
SectionEnd

Section /o "$(AutoStart)" SecAutoStart
  ; Written in the last section, which sees this one's state.
SectionEnd

Section "-AutoStartValue"
  ${If} ${SectionIsSelected} ${SecAutoStart}
    ; The program's own form of the value: the quoted path and -background.
    WriteRegStr HKCU "${RUN_KEY}" "${RUN_VALUE}" '"$INSTDIR\${EXE}" -background'
  ${Else}
    DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
  ${EndIf}
SectionEnd

Function .onInit
  System::Call 'kernel32::CreateMutexW(p 0, i 0, w "${SETUP_MUTEX}") p.r0'
  StrCpy $SetupMutex $0
  ; An upgrade keeps the user's choice; the command line overrides it.
  ReadRegStr $0 HKCU "${RUN_KEY}" "${RUN_VALUE}"
  ${If} $0 != ""
    !insertmacro SelectSection ${SecAutoStart}
  ${EndIf}
  ${GetParameters} $1
  ClearErrors
  ${GetOptions} $1 "/AUTOSTART" $0
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecAutoStart}
  ${EndIf}
  ClearErrors
  ${GetOptions} $1 "/NOAUTOSTART" $0
  ${IfNot} ${Errors}
    !insertmacro UnselectSection ${SecAutoStart}
  ${EndIf}
FunctionEnd

; Lets go of SETUP_MUTEX: the install is over, and the program started next
; tells how it went.
Function SetupOver
  ${If} $SetupMutex P<> 0
    System::Call 'kernel32::CloseHandle(p $SetupMutex)'
    StrCpy $SetupMutex 0
  ${EndIf}
FunctionEnd

Function .onInstSuccess
  Call SetupOver
  ${If} ${Silent}
    ${GetParameters} $1
    ClearErrors
    ${GetOptions} $1 "/RUN" $0
    ${IfNot} ${Errors}
      Exec '"$INSTDIR\${EXE}"'
    ${EndIf}
  ${EndIf}
FunctionEnd

Function .onInstFailed
  ${If} ${Silent}
    ${If} ${FileExists} "${UPDATES_DIR}\*.*"
      ${If} $InstallError == ""
        StrCpy $InstallError "the installer stopped"
      ${EndIf}
      ClearErrors
      FileOpen $0 "${UPDATES_DIR}\install-error.txt" w
      ${IfNot} ${Errors}
        FileWrite $0 "$InstallError$\r$\n"
        FileClose $0
      ${EndIf}
    ${EndIf}
  ${EndIf}
  Call SetupOver
  ${If} ${Silent}
    ; The program was closed for the install: the version still in place
    ; runs again (a copy still running makes this one end at once).
    ${GetParameters} $1
    ClearErrors
    ${GetOptions} $1 "/RUN" $0
    ${IfNot} ${Errors}
    ${AndIf} ${FileExists} "$INSTDIR\${EXE}"
      Exec '"$INSTDIR\${EXE}"'
    ${EndIf}
  ${EndIf}
FunctionEnd

Section "Uninstall"
  Call un.QuitRunning
  ${If} $0 = 0
    MessageBox MB_OK|MB_ICONSTOP "$(UnStillRunning)" /SD IDOK
    Abort
  ${EndIf}
  DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
  Delete "${LINK}"
  Delete "$INSTDIR\${EXE}"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINST_KEY}"

  ; The user's settings, pairing and log: asked for, kept when silent.
  ${GetParameters} $1
  ClearErrors
  ${GetOptions} $1 "/REMOVEDATA" $0
  ${If} ${Errors}
    MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 \
      "$(RemoveData)" \
      /SD IDNO IDYES removeData
    Goto done
  ${EndIf}
  removeData:
    Delete "$APPDATA\Brisvane\companion.json"
    Delete "$APPDATA\Brisvane\companion.json.bad"
    Delete "$APPDATA\Brisvane\companion.log"
    Delete "$APPDATA\Brisvane\companion.log.old"
    RMDir /r "${UPDATES_DIR}"
    RMDir /r "$APPDATA\Brisvane\backups"
    RMDir "$APPDATA\Brisvane"
  done:
SectionEnd

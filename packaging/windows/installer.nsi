; One installer of the suite for Windows, made by ./run windows package with makensis:
;   -DKIND=station|teacher -DSTAGE=folder with what goes into the program folder
;   -DINI=the settings file to install when the machine has none -DOUTFILE=the installer
;   -DVERSION=the suite's version
; It installs into Program Files, with a Start-menu entry and an uninstaller; /S installs
; without a window, for labs that deploy by script.
; 64-bit, as the programs: a 64-bit Windows (and Wine without its 32-bit part) runs it as it is.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!if "${KIND}" == "station"
  !define TITLE "Tandrel 考试系统 学生机"
  !define PROGRAM "student.exe"
  !define ENTRY "学生考试"
!else
  !define TITLE "Tandrel 考试系统 教师机"
  !define PROGRAM "invigilator.exe"
  !define ENTRY "考试管理"
!endif
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tandrel-${KIND}"

Name "${TITLE}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Tandrel\${KIND}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*.*"
  ; The settings file: the one the lab keeps in the Windows folder is read first; otherwise
  ; this one in ProgramData, which the lab fills in. An existing one is never replaced.
  IfFileExists "$WINDIR\tandrel.ini" settings_done
  IfFileExists "$APPDATA\Tandrel\tandrel.ini" settings_done
  CreateDirectory "$APPDATA\Tandrel"
  SetOutPath "$APPDATA\Tandrel"
  File "/oname=tandrel.ini" "${INI}"
  SetOutPath "$INSTDIR"
settings_done:
  CreateDirectory "$SMPROGRAMS\Tandrel"
  CreateShortcut "$SMPROGRAMS\Tandrel\${ENTRY}.lnk" "$INSTDIR\${PROGRAM}"
  WriteUninstaller "$INSTDIR\uninstall-${KIND}.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${TITLE}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall-${KIND}.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall-${KIND}.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  ; The program folder goes; the settings file stays: it is the lab's, not the installer's.
  RMDir /r "$INSTDIR"
  ; The Tandrel folder above it, once the other kit is gone too.
  RMDir "$INSTDIR\.."
  Delete "$SMPROGRAMS\Tandrel\${ENTRY}.lnk"
  RMDir "$SMPROGRAMS\Tandrel"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd

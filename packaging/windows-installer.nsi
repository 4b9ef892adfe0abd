; KORVA's Windows installer (64-bit), built on Linux by scripts/build-windows.sh:
;
;   makensis -DVERSION=1.0.0 -DSTAGE=<folder> -DOUTFILE=<setup.exe> packaging/windows-installer.nsi
;
; STAGE holds what the zip holds: KORVA.vst3 (the bundle), LICENSE, INSTALL.txt and THIRD-PARTY.
; The bundle goes into the standard VST3 folder, Common Files\VST3; the licence, the notices and
; the uninstaller into Program Files\Vantrell\KORVA. The installer asks nothing: there is one place
; for a VST3 plug-in, and installing over an older version replaces it in place. The user's presets
; (Documents\Vantrell\Presets\KORVA) and the editor's settings (ProgramData\KORVA, AppData\KORVA)
; are the user's: neither the installer nor the uninstaller goes near them.
; Silent mode for administrators: setup.exe /S, and the uninstaller's QuietUninstallString.

!ifndef VERSION
  !error "define VERSION, STAGE and OUTFILE (see the head of this file)"
!endif
!ifndef STAGE
  !error "define VERSION, STAGE and OUTFILE (see the head of this file)"
!endif
!ifndef OUTFILE
  !error "define VERSION, STAGE and OUTFILE (see the head of this file)"
!endif

Unicode true
; A 64-bit installer for a 64-bit plug-in: 32-bit Windows does not start it at all.
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
; The data's checksum is always checked, even when /NCRC is given: a damaged download stops here.
CRCCheck force
RequestExecutionLevel admin

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define PRODUCT "KORVA"
!define PUBLISHER "Vantrell"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\KORVA"
!define UNINSTALLER "Uninstall KORVA.exe"
!define BUNDLE "$COMMONFILES64\VST3\KORVA.vst3"
!define VENDOR_FOLDER "$PROGRAMFILES64\Vantrell"
!define MENU_FOLDER "$SMPROGRAMS\Vantrell"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "${VENDOR_FOLDER}\KORVA"
; An earlier installation placed elsewhere with /D= is updated where it is.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PUBLISHER} ${PRODUCT} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} Setup (64-bit VST3)"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "GNU General Public License, version 3"

!define MUI_ABORTWARNING
!define MUI_WELCOMEPAGE_TEXT "This installs ${PRODUCT} ${VERSION}, a 64-bit VST3 effect, into the standard VST3 folder:$\r$\n$\r$\n${BUNDLE}$\r$\n$\r$\nAn older version is replaced; your presets and settings are kept. Close your plug-in host (DAW) before you continue, then let it scan for new plug-ins."
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "${PRODUCT} ${VERSION} is installed. Start your host and let it scan for new plug-ins; ${PRODUCT} appears under ${PUBLISHER}."
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; Everything an installation puts on disk. Whatever may vary between versions lives in the two
; folders removed whole (the bundle, THIRD-PARTY), so an upgrade leaves no file of the older one.
!macro RemoveInstalledFiles
  RMDir /r "${BUNDLE}"
  RMDir /r "$INSTDIR\THIRD-PARTY"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\INSTALL.txt"
  Delete "${MENU_FOLDER}\Uninstall KORVA.lnk"
  RMDir "${MENU_FOLDER}"
!macroend

Function .onInit
  SetShellVarContext all
  SetRegView 64
FunctionEnd

Section "KORVA"
  !insertmacro RemoveInstalledFiles

  SetOutPath "${BUNDLE}"
  File /r "${STAGE}/KORVA.vst3/*"

  SetOutPath "$INSTDIR"
  File "/oname=LICENSE.txt" "${STAGE}/LICENSE"
  File "${STAGE}/INSTALL.txt"
  File /r "${STAGE}/THIRD-PARTY"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  CreateDirectory "${MENU_FOLDER}"
  CreateShortcut "${MENU_FOLDER}\Uninstall KORVA.lnk" "$INSTDIR\${UNINSTALLER}"

  ${GetSize} "${BUNDLE}" "/S=0K" $0 $1 $2
  ${GetSize} "$INSTDIR" "/S=0K" $3 $1 $2
  IntOp $0 $0 + $3
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${UNINSTALLER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Function un.onInit
  SetShellVarContext all
  SetRegView 64
FunctionEnd

Section "Uninstall"
  !insertmacro RemoveInstalledFiles
  ; The standard VST3 folder goes too when nothing else is left in it.
  RMDir "$COMMONFILES64\VST3"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  RMDir "${VENDOR_FOLDER}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd

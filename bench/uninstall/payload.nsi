; The peer of bench/uninstall/run.sh: installs the payload folder silently and
; writes an uninstaller that removes it again (files, folder, uninstall entry).
;   makensis -DPAYLOAD=DIR -XOutFile... payload.nsi
Name "payload"
SilentInstall silent
SilentUnInstall silent
RequestExecutionLevel user
InstallDir "C:\QvBenchUninstall\nsis"
SetCompressor /SOLID lzma

Section
    SetOutPath "$INSTDIR"
    File /r "${PAYLOAD}\*.*"
    WriteUninstaller "$INSTDIR\uninst.exe"
    WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\QvBenchNsis" "DisplayName" "QvBenchNsis"
    WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\QvBenchNsis" "UninstallString" "$INSTDIR\uninst.exe"
SectionEnd

Section "Uninstall"
    DeleteRegKey HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\QvBenchNsis"
    RMDir /r "$INSTDIR"
SectionEnd

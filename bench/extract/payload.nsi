; The peer of bench/extract/run.sh: installs the payload folder silently.
;   makensis -DPAYLOAD=DIR -DCOMPRESSION=lzma|off -XOutFile... payload.nsi
Name "payload"
SilentInstall silent
RequestExecutionLevel user
InstallDir "$TEMP\payload"
; The compiler looks for each file's bytes among all earlier files of the same
; size: with 50,000 files of 1 KiB that search never ends. No file of a payload
; repeats another, so the installer is the same without it.
SetDatablockOptimize off
!if "${COMPRESSION}" == "off"
SetCompress off
!else
SetCompressor /SOLID lzma
!endif

Section
    SetOutPath "$INSTDIR"
    File /r "${PAYLOAD}\*.*"
SectionEnd

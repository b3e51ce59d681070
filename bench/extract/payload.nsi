; The peer of bench/extract/run.sh: installs the payload folder silently.
;   makensis -DPAYLOAD=DIR -DCOMPRESSION=lzma|off -XOutFile... payload.nsi
Name "payload"
SilentInstall silent
RequestExecutionLevel user
InstallDir "$TEMP\payload"
!if "${COMPRESSION}" == "off"
SetCompress off
!else
SetCompressor /SOLID lzma
!endif

Section
    SetOutPath "$INSTDIR"
    File /r "${PAYLOAD}\*.*"
SectionEnd

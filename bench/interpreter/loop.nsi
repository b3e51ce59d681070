; The same loop for NSIS: 200,000 passes of five instructions (IntCmp, IntOp,
; StrCpy, StrCmp, Goto).
SilentInstall silent
RequestExecutionLevel user
Unicode false
Section
    StrCpy $0 0
    StrCpy $1 "start"
loop:
    IntCmp $0 200000 done 0 done
    IntOp $0 $0 + 1
    StrCpy $1 "value $0"
    StrCmp $1 "never" 0 loop
    DetailPrint "not reached"
    Goto loop
done:
    SetErrorLevel 7
SectionEnd

; The smallest silent NSIS installer.
SilentInstall silent
RequestExecutionLevel user
Unicode false
Section
    SetErrorLevel 7
SectionEnd

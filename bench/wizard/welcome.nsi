; An NSIS installer whose first page is the Modern UI 2 welcome page.
!include "MUI2.nsh"
Name "Quorvane Example"
RequestExecutionLevel user
Unicode false
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_LANGUAGE "English"
Section
SectionEnd

@ECHO OFF
REM The six programs at work on the example files of this folder.
REM Run it in a copy of the folder that can be written to.
ECHO.
ECHO HALYARD loads the resident:
HALYARD
IF ERRORLEVEL 1 GOTO FAILED
ECHO.
ECHO KEYSTOW loads the macros of MAIN.KSM into its store:
KEYSTOW
IF ERRORLEVEL 1 GOTO FAILED
ECHO.
ECHO HALYARD SLOTS shows the store as a macro file:
HALYARD SLOTS
ECHO.
ECHO PBKCONV converts PHONES.TXT, entries of several lines, into PHONES.PBK:
IF EXIST PHONES.PBK DEL PHONES.PBK
PBKCONV PHONES.TXT PHONES n
IF ERRORLEVEL 1 GOTO FAILED
ECHO.
ECHO APTCONV converts WEEKLY.DAT into WEEKLY.APT:
APTCONV WEEKLY.DAT
IF ERRORLEVEL 1 GOTO FAILED
ECHO.
ECHO ISOLDER tells by its exit status which file is older:
ISOLDER OLDER.TXT NEWER.TXT
IF ERRORLEVEL 1 ECHO OLDER.TXT was written before NEWER.TXT.
ISOLDER NEWER.TXT OLDER.TXT
IF NOT ERRORLEVEL 1 ECHO NEWER.TXT was not written before OLDER.TXT.
ECHO.
ECHO KEYSTOW DEMO loads the macros of DEMO.KSM instead, and KEYPLAY runs one:
ECHO its keys reach the prompt once DEMO has ended. HALYARD STOP unloads it.
KEYSTOW DEMO
IF ERRORLEVEL 1 GOTO FAILED
KEYPLAY "show the phone books"
GOTO END
:FAILED
ECHO The demo stopped: the program above did not succeed.
:END

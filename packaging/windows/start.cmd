@echo off
rem Starts fontloop for the current user, in its folder, with the key kept in
rem the file "key" beside this script, and waits until it answers; says so
rem when it already runs. The key goes into this script's environment alone
rem (setlocal), so that only the service and the helper get it, never the
rem console that ran this. The service gets none of this console's handles,
rem so a pipe or log of this script ends with the script.
setlocal EnableExtensions
set "FONTLOOP_SIGN_KEY="
if exist "%~dp0key" set /p FONTLOOP_SIGN_KEY=<"%~dp0key"
call :helper running
if errorlevel 3 goto launch
exit /b %errorlevel%

:launch
rem Standard handles of NUL, which the service inherits instead of this
rem script's (under wine, even a process started without inheritance gets
rem its starter's).
call :helper launch <nul >nul 2>nul
if errorlevel 1 (
  echo start: could not start "%~dp0fontloop.exe"
  exit /b 1
)
call :helper wait
exit /b %errorlevel%

rem Windows Script Host runs the helper. "//e:jscript" works where .js files
rem were given to another program; wine's cscript knows no "//e" (status 1)
rem and goes by the file's extension. The helper fails with status 2.
:helper
cscript //nologo //e:jscript "%~dp0fontloop-helper.js" %* 2>nul
if errorlevel 1 if not errorlevel 2 cscript //nologo "%~dp0fontloop-helper.js" %*
exit /b %errorlevel%

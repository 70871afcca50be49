@echo off
rem Asks the running fontloop for its version and font list, signed with the
rem key in the user variable FONTLOOP_SIGN_KEY, and prints what it answered
rem and the key.
setlocal EnableExtensions
call :helper check
exit /b %errorlevel%

rem See start.cmd.
:helper
cscript //nologo //e:jscript "%~dp0fontloop-helper.js" %* 2>nul
if errorlevel 1 if not errorlevel 2 cscript //nologo "%~dp0fontloop-helper.js" %*
exit /b %errorlevel%

@echo off
rem Asks this user's running fontloop for its version and font list, signed
rem with the key in the file "key" beside this script, and prints what it
rem answered and the key.
setlocal EnableExtensions
call :helper check
exit /b %errorlevel%

rem See start.cmd.
:helper
cscript //nologo //e:jscript "%~dp0fontloop-helper.js" %* 2>nul
if errorlevel 1 if not errorlevel 2 cscript //nologo "%~dp0fontloop-helper.js" %*
exit /b %errorlevel%

@echo off
rem Removes fontloop for the current user: stops the running service, and
rem removes the Startup shortcut and the folder %LOCALAPPDATA%\fontloop, with
rem the key in it (and the user variable FONTLOOP_SIGN_KEY, where installs
rem before kept it). "uninstall.cmd stop" only stops the running service
rem (install.cmd does that before it replaces the files).
setlocal EnableExtensions
set "dir=%LOCALAPPDATA%\fontloop"
set "link=%APPDATA%\Microsoft\Windows\Start Menu\Programs\Startup\fontloop.lnk"
if /i "%~1"=="remove-folder" goto remove_folder
call :stop_service
if errorlevel 1 exit /b 1
if /i "%~1"=="stop" exit /b 0

del "%link%" 2>nul
reg delete HKCU\Environment /v FONTLOOP_SIGN_KEY /f >nul 2>&1

rem A folder cannot go while a script in it runs, nor while a console started
rem in it lives. Run from the folder, this script leaves the removal to a copy
rem of itself in %TEMP%, started anew, which waits until this one has ended.
if /i not "%~dp0"=="%dir%\" goto remove_folder
rem The copy is named without its folder, which may hold spaces: wine's
rem "start" breaks a quoted path given to "cmd /c".
copy /y "%~f0" "%TEMP%\fontloop-uninstall.cmd" >nul
cd /d "%TEMP%"
start "fontloop uninstall" /min /d "%TEMP%" cmd /c fontloop-uninstall.cmd remove-folder
echo fontloop is stopped; its folder goes in a moment.
exit /b 0

:remove_folder
cd /d "%TEMP%"
for /l %%i in (1,1,20) do (
  rd /s /q "%dir%" 2>nul
  if not exist "%dir%" goto removed
  ping -n 2 127.0.0.1 >nul
)
echo uninstall: could not remove "%dir%"
exit /b 1
:removed
echo fontloop is removed.
if /i not "%~1"=="remove-folder" exit /b 0
rem The copy in %TEMP% goes too; the same line ends the script.
del "%~f0" & exit /b 0

rem A live service keeps plop.lock open and refuses its deletion; its process
rem id is in the file. A lock that can be deleted belonged to a dead one.
:stop_service
if not exist "%dir%\plop.lock" exit /b 0
del "%dir%\plop.lock" 2>nul
if not exist "%dir%\plop.lock" exit /b 0
rem The service writes to the file, so only a reader that shares writing may
rem open it, as "for /f" does.
set "pid="
for /f "usebackq" %%p in ("%dir%\plop.lock") do set "pid=%%p"
if not defined pid (
  echo uninstall: fontloop runs, but "%dir%\plop.lock" does not say which process it is.
  exit /b 1
)
echo Stopping the running fontloop (process %pid%).
taskkill /f /pid %pid% >nul 2>&1
for /l %%i in (1,1,20) do (
  del "%dir%\plop.lock" 2>nul
  if not exist "%dir%\plop.lock" exit /b 0
  ping -n 2 127.0.0.1 >nul
)
echo uninstall: fontloop (process %pid%) did not stop.
exit /b 1

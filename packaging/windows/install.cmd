@echo off
rem Installs fontloop for the current user, without administrator rights:
rem the program goes to %LOCALAPPDATA%\fontloop, and the key shared with web
rem pages into the file "key" there, readable by the user alone (a valid key
rem is kept, also one that an earlier install kept in the user variable
rem FONTLOOP_SIGN_KEY, which goes); a shortcut in the Startup folder starts it
rem at log-on, and it starts now. Run it again to update: the running service
rem is stopped and started anew, the key stays.
setlocal EnableExtensions
set "dir=%LOCALAPPDATA%\fontloop"
set "link=%APPDATA%\Microsoft\Windows\Start Menu\Programs\Startup\fontloop.lnk"
set "src=%~dp0"
set "files=fontloop.exe fontengine.dll fontloop-helper.js start.cmd stop.cmd check.cmd uninstall.cmd README-windows.txt LICENSE.txt"
for %%f in (%files%) do (
  if not exist "%src%%%f" (
    echo install: %%f is missing beside install.cmd; unpack the whole zip first.
    exit /b 1
  )
)

call "%src%uninstall.cmd" stop
if errorlevel 1 exit /b 1
if not exist "%dir%" mkdir "%dir%"
for %%f in (%files%) do (
  copy /y "%src%%%f" "%dir%\" >nul
  if errorlevel 1 (
    echo install: could not copy %%f into "%dir%"
    exit /b 1
  )
)

rem fontloop-helper.js, run by Windows Script Host, gives what cmd lacks: a
rem random key from the system's generator, and shortcuts. The installed copy
rem works on its own folder.
set "helper=%dir%\fontloop-helper.js"
rem (Results are read with "if errorlevel": wine's cmd runs both branches of
rem "call ... && ... || ...".)
call :wsh install-key
if errorlevel 1 (
  echo install: could not make a key ^(is Windows Script Host disabled?^)
  exit /b 1
)
set "key="
set /p key=<"%dir%\key"
if not defined key (
  echo install: "%dir%\key" holds no key
  exit /b 1
)
rem The folder is the user's own already; the key file is closed to all
rem other accounts as well.
icacls "%dir%\key" /inheritance:r /grant:r "%USERDOMAIN%\%USERNAME%:F" >nul 2>&1
if errorlevel 1 echo install: warning: could not make "%dir%\key" readable by %USERNAME% alone; it keeps the folder's permissions.

rem Installs before this one kept the key in the user variable
rem FONTLOOP_SIGN_KEY, so that every program the user started got it. setx
rem empties it and tells running programs (Explorer, which starts the others)
rem that the environment changed; then the value goes.
reg query HKCU\Environment /v FONTLOOP_SIGN_KEY >nul 2>&1
if errorlevel 1 goto no_user_variable
setx FONTLOOP_SIGN_KEY "" >nul 2>&1
reg delete HKCU\Environment /v FONTLOOP_SIGN_KEY /f >nul 2>&1
reg query HKCU\Environment /v FONTLOOP_SIGN_KEY >nul 2>&1
if errorlevel 1 goto no_user_variable
echo install: could not remove the user variable FONTLOOP_SIGN_KEY, which every program gets
exit /b 1
:no_user_variable

rem The shortcut runs start.cmd through the helper, without a window; it
rem gives the helper the engine as the calls here do.
call :wsh link "%link%" %wsh_engine%
if not exist "%link%" (
  echo install: could not make the shortcut "%link%"
  exit /b 1
)

rem Started with none of this console's handles: "start" would hand it this
rem script's output, and a pipe or log of install.cmd would never end.
call "%dir%\start.cmd"
if errorlevel 1 exit /b 1

echo fontloop is installed in "%dir%" and running; it starts at every log-on.
echo The key for web pages ^(kept in "%dir%\key"^):
echo.
echo   %key%
echo.
echo To check that it answers, and see the key again: "%dir%\check.cmd"
echo To stop it: "%dir%\stop.cmd"; to start it again: "%dir%\start.cmd"
echo To remove it: "%dir%\uninstall.cmd"
exit /b 0

rem Runs the helper with the given arguments (see start.cmd), and notes in
rem wsh_engine whether Windows Script Host took "//e:jscript".
:wsh
set "wsh_engine=jscript"
cscript //nologo //e:jscript "%helper%" %* 2>nul
if errorlevel 1 if not errorlevel 2 goto wsh_by_extension
exit /b %errorlevel%
:wsh_by_extension
set "wsh_engine="
cscript //nologo "%helper%" %*
exit /b %errorlevel%

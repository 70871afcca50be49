@echo off
rem Installs fontloop for the current user, without administrator rights:
rem the program goes to %LOCALAPPDATA%\fontloop, the key shared with web pages
rem to the user's environment (an existing valid key is kept), a shortcut in
rem the Startup folder starts it at log-on, and it starts now. Run it again to
rem update: the running service is stopped and started anew, the key stays.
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

rem fontloop-helper.js, run by Windows Script Host, gives what cmd lacks: a
rem random key from the system's generator, and shortcuts.
set "helper=%src%fontloop-helper.js"
set "out=%TEMP%\fontloop-install-%RANDOM%%RANDOM%.out"

rem The key: the user's own when it is valid (32 hexadecimal digits), else a new one.
set "key="
for /f "tokens=2,*" %%a in ('reg query HKCU\Environment /v FONTLOOP_SIGN_KEY 2^>nul') do (
  if "%%a"=="REG_SZ" set "key=%%b"
)
rem (Results are read with "if errorlevel": wine's cmd runs both branches of
rem "call ... && ... || ...".)
call :valid_key
if not errorlevel 1 goto have_key
if defined key echo install: the key in FONTLOOP_SIGN_KEY is not 32 hexadecimal digits; making a new one.
set "key="
call :wsh key >"%out%"
set /p key=<"%out%"
call :valid_key
if errorlevel 1 (
  echo install: could not make a random key ^(is Windows Script Host disabled?^)
  goto failed
)
reg add HKCU\Environment /v FONTLOOP_SIGN_KEY /t REG_SZ /d %key% /f >nul
if errorlevel 1 goto failed
rem setx writes it once more and tells running programs that it changed.
setx FONTLOOP_SIGN_KEY %key% >nul 2>&1
:have_key

call "%src%uninstall.cmd" stop
if errorlevel 1 goto failed
if not exist "%dir%" mkdir "%dir%"
for %%f in (%files%) do (
  copy /y "%src%%%f" "%dir%\" >nul
  if errorlevel 1 (
    echo install: could not copy %%f into "%dir%"
    goto failed
  )
)

rem Started in its own folder, which holds its lock file plop.lock.
call :wsh link "%link%" "%dir%\fontloop.exe" "%dir%"
if not exist "%link%" (
  echo install: could not make the shortcut "%link%"
  goto failed
)
del "%out%" 2>nul

rem Started with none of this console's handles: "start" would hand it this
rem script's output, and a pipe or log of install.cmd would never end.
call "%dir%\start.cmd"
if errorlevel 1 goto failed

echo fontloop is installed in "%dir%" and running; it starts at every log-on.
echo The key for web pages ^(also in the user variable FONTLOOP_SIGN_KEY^):
echo.
echo   %key%
echo.
echo To check that it answers, and see the key again: "%dir%\check.cmd"
echo To stop it: "%dir%\stop.cmd"; to start it again: "%dir%\start.cmd"
echo To remove it: "%dir%\uninstall.cmd"
exit /b 0

:failed
del "%out%" 2>nul
exit /b 1

rem Runs the helper with the given arguments (see start.cmd).
:wsh
cscript //nologo //e:jscript "%helper%" %* 2>nul
if errorlevel 1 if not errorlevel 2 cscript //nologo "%helper%" %*
exit /b %errorlevel%

:valid_key
if not defined key exit /b 1
if not "%key:~32%"=="" exit /b 1
if "%key:~31%"=="" exit /b 1
for /f "delims=0123456789abcdefABCDEF" %%x in ("%key%") do exit /b 1
exit /b 0

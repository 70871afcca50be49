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
for %%f in (fontloop.exe fontengine.dll uninstall.cmd README-windows.txt) do (
  if not exist "%src%%%f" (
    echo install: %%f is missing beside install.cmd; unpack the whole zip first.
    exit /b 1
  )
)

rem Windows Script Host gives what cmd lacks: random numbers from the system's
rem generator (each new GUID holds 122 random bits) and shortcuts.
set "helper=%TEMP%\fontloop-install-%RANDOM%%RANDOM%.js"
> "%helper%" echo var a = WScript.Arguments;
>> "%helper%" echo function random48() { var g = new ActiveXObject("Scriptlet.TypeLib").Guid; return g.substr(1, 8) + g.substr(10, 4) + g.substr(25, 12); }
>> "%helper%" echo if (a.Item(0) == "key") WScript.Echo((random48() + random48()).substr(0, 32).toLowerCase());
>> "%helper%" echo if (a.Item(0) == "link") { var l = new ActiveXObject("WScript.Shell").CreateShortcut(a.Item(1)); l.TargetPath = a.Item(2); l.WorkingDirectory = a.Item(3); l.Description = "fontloop: local fonts for web pages"; l.Save(); }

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
call :wsh key
set /p key=<"%helper%.out"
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
for %%f in (fontloop.exe fontengine.dll uninstall.cmd README-windows.txt) do (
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
del "%helper%" "%helper%.out" 2>nul

set "FONTLOOP_SIGN_KEY=%key%"
start "" /d "%dir%" "%dir%\fontloop.exe"

echo fontloop is installed in "%dir%" and running; it starts at every log-on.
echo The key for web pages ^(also in the user variable FONTLOOP_SIGN_KEY^):
echo.
echo   %key%
echo.
echo To remove it: "%dir%\uninstall.cmd"
exit /b 0

:failed
del "%helper%" "%helper%.out" 2>nul
exit /b 1

rem Runs the helper with the given arguments, its output into %helper%.out.
rem "//e:jscript" works where .js files were given to another program; wine's
rem cscript knows no "//e" and goes by the file's extension.
:wsh
cscript //nologo //e:jscript "%helper%" %* >"%helper%.out" 2>nul
if errorlevel 1 cscript //nologo "%helper%" %* >"%helper%.out" 2>nul
exit /b 0

:valid_key
if not defined key exit /b 1
if not "%key:~32%"=="" exit /b 1
if "%key:~31%"=="" exit /b 1
for /f "delims=0123456789abcdefABCDEF" %%x in ("%key%") do exit /b 1
exit /b 0

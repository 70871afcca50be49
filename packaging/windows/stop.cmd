@echo off
rem Stops the running fontloop; start.cmd starts it again, and it starts at
rem the next log-on as before.
call "%~dp0uninstall.cmd" stop

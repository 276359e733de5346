@echo off
rem ZAPUSK's end-to-end tests on Windows: run-tests.cmd [ZAPUSK.EXE]
rem Without an argument, the zapusk.exe of the release unpacked beside this
rem folder: the 32-bit edition, then the 64-bit one where Windows runs
rem 64-bit programs. README.txt says what to set up first.
setlocal
set "runner=%~dp0win32\run-tests.exe"
if /i "%PROCESSOR_ARCHITECTURE%"=="AMD64" set "runner=%~dp0win64\run-tests.exe"
if defined PROCESSOR_ARCHITEW6432 set "runner=%~dp0win64\run-tests.exe"
"%runner%" %*
exit /b %errorlevel%

@echo off
rem ZAPUSK's end-to-end tests on Windows: run-tests.cmd [--install] [ZAPUSK.EXE]
rem Without ZAPUSK.EXE, the zapusk.exe of the release unpacked beside this
rem folder: the 32-bit edition, then the 64-bit one where Windows runs
rem 64-bit programs. --install, as an administrator: the install group
rem installs the release's package and removes it. README.txt says what to
rem set up first.
setlocal
set "runner=%~dp0win32\run-tests.exe"
if /i "%PROCESSOR_ARCHITECTURE%"=="AMD64" set "runner=%~dp0win64\run-tests.exe"
if defined PROCESSOR_ARCHITEW6432 set "runner=%~dp0win64\run-tests.exe"
"%runner%" %*
exit /b %errorlevel%

# The application's version and build number, the one place they are written: compiled into
# BuildConfig and the Windows version block.
set(CORVANE_APP_VERSION 1.2.2)
set(CORVANE_APP_BUILD 5)

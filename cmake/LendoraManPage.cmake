# Writes the manual page of lendoractl from its own help text, compressed as Debian wants it.
#   cmake -DLENDORACTL=path -DVERSION=x.y.z -DOUT=lendoractl.1.gz -P LendoraManPage.cmake
# The help text is the one "lendoractl help" prints: every command with its usage line.
set(ENV{ASAN_OPTIONS} "detect_leaks=0")
set(ENV{QT_QPA_PLATFORM} "offscreen")
execute_process(COMMAND "${LENDORACTL}" help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "lendoractl help failed (${rc})")
endif()

# roff: a backslash is written as \e, a line may not start with a dot or a quote, and a hyphen
# in an option is \-.
string(REPLACE "\\" "\\e" help "${help}")
string(REPLACE "-" "\\-" help "${help}")
string(REGEX REPLACE "\n[ ]*" "\n" help "${help}")
string(REGEX REPLACE "\n([.'])" "\n\\\\&\\1" help "${help}")
string(REGEX REPLACE "^usage: [^\n]*\n+commands:\n" "" help "${help}")
string(REGEX REPLACE "\n+$" "" help "${help}")
string(REPLACE "\n" "\n.TP\n" help "${help}")
# Each command line: the synopsis in bold up to three spaces, the rest as its description.
string(REGEX REPLACE "([^\n]*[^ \n])  +([^\n]*)" "\\1\n\\2" help "${help}")

file(WRITE "${OUT}.tmp" ".TH LENDORACTL 1 \"\" \"lendoractl ${VERSION}\" \"User Commands\"
.SH NAME
lendoractl \\- the headless tool of the Lendora and Catalix library desks
.SH SYNOPSIS
.B lendoractl
\\fIcommand\\fR [\\fIoptions\\fR]
.SH DESCRIPTION
The library database commands for scripts and scheduled work. Every database command takes
\\fB\\-\\-db\\fR \\fIPATH\\fR (an embedded file) or \\fB\\-\\-server\\fR (the server the settings
name in ~/.config/Lendora/Lendora.ini). Passwords are read from a file descriptor, never from the
command line; the server password from the PostgreSQL password file (~/.pgpass). Refusals are
printed in the desk's own words and end with a non\\-zero exit code.
.SH COMMANDS
.TP
${help}
.SH EXIT STATUS
0 done, 1 the work failed, 2 bad arguments, 3 the database could not be opened, 4 wrong
password or missing right.
.SH FILES
.TP
~/.config/Lendora/Lendora.ini
the desk's settings (System/BackUpKeep: the backups lendoractl backup keeps, default 30)
.TP
~/.local/share/Lendora/
the program folder of an installed copy: db/bookdata.dat, linkdata.ini, print.dat
.SH SEE ALSO
.BR pg_dump (1),
.BR pg_restore (1)
")
execute_process(COMMAND gzip -9n -c "${OUT}.tmp" OUTPUT_FILE "${OUT}" RESULT_VARIABLE rc)
file(REMOVE "${OUT}.tmp")
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip failed (${rc})")
endif()

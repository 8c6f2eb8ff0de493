#pragma once

// What the program says on its command line (its help, its version, a wrong
// option, no display to be had), said where the user who typed it sees it:
// standard output or standard error wherever they lead (a terminal, a file,
// a pipe). The window program on Windows has no console of its own, and
// there they often lead nowhere: the text then goes to the console of the
// program it was started from (cmd, PowerShell), or, where there is none
// (Explorer, a shortcut), into a message box.

#include <QString>

#include <cstdio>

namespace console {

// text (lines ending in LF; CRLF on Windows, as its programs end them) on
// stream, stdout or stderr; false if it could not be said.
bool Say(std::FILE* stream, const QString& text);

} // namespace console

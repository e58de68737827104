#pragma once
// Text from outside (an argument, a path, a message from a library) as it
// may be shown in a message: on one line and harmless to a terminal.

#include <string>

// text with every control character shown as an escape: \n, \r, \t, and
// \xNN for the other C0 controls, DEL, the C1 controls (also when UTF-8
// encodes them), the line and paragraph separators, the bidirectional
// controls and bytes that are not valid UTF-8. Everything else, other UTF-8
// text included, is shown as it is. The one escaper of both programs.
std::string Escaped(const std::string& text);

// Escaped(text) in single quotes: how a message names an argument or a path.
std::string Shown(const std::string& text);

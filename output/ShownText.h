#pragma once
// Text from the command line as it may be shown in a message: on one line and
// harmless to a terminal.

#include <string>

// text in single quotes, with every control character shown as an escape:
// \n, \r, \t, and \xNN for the other C0 controls, DEL, the C1 controls (also
// when UTF-8 encodes them), the line and paragraph separators, the
// bidirectional controls and bytes that are not valid UTF-8. Everything else,
// other UTF-8 text included, is shown as it is.
std::string Shown(const std::string& text);

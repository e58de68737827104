// The one escaper of both programs, byte by byte: what is escaped, and
// that text around it is kept as it is.
#include "ShownText.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// Each case goes through both functions: well-formed printable text must come back byte for byte,
// while a refused character or broken sequence is written out one byte at a time, so that the
// cut-off pair e2 82 becomes two escapes.
TEST(ShownTextTest, EscapesWhatCouldMoveTheCursorEndALineOrReorderText)
{
    const struct {
        const char* what;
        // A std::string and not a C string, so that the case with a zero byte can give its length,
        // 3, and keep the bytes after the zero.
        std::string text;
        std::string escaped;
    } cases[] = {
        {"plain text", "frames/run 1", "frames/run 1"},
        {"other UTF-8 text", "T\xc3\xa9l\xc3\xa9 \xe2\x88\x9e", "T\xc3\xa9l\xc3\xa9 \xe2\x88\x9e"},
        {"line ends and tab", "a\nb\rc\td", "a\\nb\\rc\\td"},
        {"a terminal escape", "\x1b[1mbold", "\\x1b[1mbold"},
        {"other C0 controls and DEL", std::string("\x01\x00\x7f", 3), "\\x01\\x00\\x7f"},
        {"a C1 control in UTF-8 (U+0085, next line)", "a\xc2\x85z", "a\\xc2\\x85z"},
        {"line and paragraph separators", "\xe2\x80\xa8\xe2\x80\xa9", "\\xe2\\x80\\xa8\\xe2\\x80\\xa9"},
        {"a right-to-left override (U+202E)", "x\xe2\x80\xaey", "x\\xe2\\x80\\xaey"},
        {"a bidirectional isolate (U+2066)", "\xe2\x81\xa6", "\\xe2\\x81\\xa6"},
        {"a byte that is not UTF-8", "a\xff", "a\\xff"},
        {"an overlong encoding of '/'", "\xc0\xaf", "\\xc0\\xaf"},
        {"a cut-off sequence", "\xe2\x82", "\\xe2\\x82"},
        {"an encoded surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Escaped(c.text), c.escaped);
        // Shown adds single quotes around the same escaped text and changes nothing else.
        EXPECT_EQ(Shown(c.text), "'" + c.escaped + "'");
    }
}
}  // namespace

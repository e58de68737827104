// A failed write's own bytes taken back out of a file, and only its own.
#include "DescriptorWrites.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
class CutOwnBytesBackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/ising-cut-test.XXXXXX";
        const int fd = mkstemp(pattern);
        ASSERT_GE(fd, 0);
        close(fd);
        path_ = pattern;
    }
    void TearDown() override { unlink(path_.c_str()); }

    off_t Size() const
    {
        struct stat status {};
        return stat(path_.c_str(), &status) == 0 ? status.st_size : -1;
    }

    static void Put(int fd, const std::string& text)
    {
        ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    std::string path_;
};

TEST_F(CutOwnBytesBackTest, TakesBackOnlyWhatThisDescriptorWroteLast)
{
    for (const int flags : {O_WRONLY | O_APPEND, O_WRONLY}) {
        SCOPED_TRACE(flags & O_APPEND ? "appending" : "at its offset");
        ASSERT_EQ(truncate(path_.c_str(), 0), 0);
        const int own = open(path_.c_str(), flags);
        ASSERT_GE(own, 0);
        Put(own, "earlier\n");
        const off_t from = NextWriteOffset(own);
        EXPECT_EQ(from, 8);
        Put(own, "part of a ta");
        EXPECT_EQ(CutOwnBytesBack(own, from), CutBack::Done);
        EXPECT_EQ(Size(), 8);
        // A second cut from the same place (a row's part, then its table) finds the file as it left it.
        EXPECT_EQ(CutOwnBytesBack(own, from), CutBack::Done);
        // Written on from there, the next bytes follow the earlier ones.
        Put(own, "next\n");
        EXPECT_EQ(Size(), 13);
        close(own);
    }
}

// Another run appending to the same file after this one's failed write: its
// finished bytes are never cut, and neither are this one's (they are no
// longer at the end).
TEST_F(CutOwnBytesBackTest, LeavesTheFileWhereAnotherWriterAppendedAfter)
{
    const int own = open(path_.c_str(), O_WRONLY | O_APPEND);
    const int other = open(path_.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(own, 0);
    ASSERT_GE(other, 0);
    const off_t from = NextWriteOffset(own);
    Put(own, "cut sho");
    Put(other, "another run's whole table\n");
    const off_t before = Size();
    EXPECT_EQ(CutOwnBytesBack(own, from), CutBack::OthersAfter);
    EXPECT_EQ(Size(), before);
    close(own);
    close(other);
}

TEST_F(CutOwnBytesBackTest, APipeKeepsWhatItGot)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    Put(ends[1], "rows");
    EXPECT_EQ(CutOwnBytesBack(ends[1], 0), CutBack::NotAFile);
    close(ends[0]);
    close(ends[1]);
}
}  // namespace

// KELVAN with its report redirected to a disk that fills up: the run ends,
// with exit status 0 as always, and what reached the file is the report's
// beginning, whole up to the point where the disk filled.
#include <string>

#include "host/kelvan_host.h"
#include "tests/memmap/kelvan_fixture.h"

namespace kelvan_test {
namespace {

TEST_F(KelvanTest, ReportToADiskThatFillsUp) {
    kelvan_host::BuildSamplePc(m);
    std::string whole = Report();
    ASSERT_GT(whole.size(), 600u);  // more than one load of the output buffer (512 bytes)
    // Room for nothing, for part of the first load, exactly one load, a
    // little more, and all but the last byte.
    const long rooms[] = {0, 1, 100, 511, 512, 513, 600, long(whole.size()) - 1};
    for (long room : rooms) {
        SCOPED_TRACE(room);
        m.stdOutRoom = room;
        std::string stored = Report();  // checks the exit status
        EXPECT_SAME_TEXT(stored, whole.substr(0, size_t(room)));
        EXPECT_EQ(m.stdOutRoom, 0);
    }
    // A disk with room to spare takes the whole report.
    m.stdOutRoom = long(whole.size()) + 1;
    EXPECT_SAME_TEXT(Report(), whole);
    EXPECT_EQ(m.stdOutRoom, 1);
}

}  // namespace
}  // namespace kelvan_test

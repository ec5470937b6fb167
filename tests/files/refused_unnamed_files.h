#pragma once

// A seam in the test program: every open() of the code under test goes
// through a wrapper (linked with -Wl,--wrap=open) that can refuse unnamed
// temporary files (O_TMPFILE), as file systems without them do.

namespace sonavel::test {

// While on, open() with O_TMPFILE fails with EOPNOTSUPP.
void RefuseUnnamedFiles(bool refuse);

}  // namespace sonavel::test

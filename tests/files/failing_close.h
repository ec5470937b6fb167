#pragma once

// A seam in the test program: every close() of the code under test goes
// through a wrapper (linked with -Wl,--wrap=close) that can be told to report
// a failure, as a network file system does for data it could not store.

namespace sonavel::test {

// The next close() closes the descriptor and then fails with `error`.
void FailNextClose(int error);

}  // namespace sonavel::test

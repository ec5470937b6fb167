#pragma once

// How the system's side of saving a file fails: the file could not be made,
// or not every byte reached it, with the system's reason (an errno value, 0
// when it gave none). The file layer turns it into the message users see.

namespace sonavel::os {

struct FileFailure {
  enum class Step { kCreate, kWrite };
  Step step;
  int error;
};

}  // namespace sonavel::os

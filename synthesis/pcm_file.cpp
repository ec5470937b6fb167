#include "synthesis/pcm_file.h"

#include "synthesis/file_output.h"

namespace sonavel {

void SaveToFile(const SignalBuffer& buffer, const std::string& fileName) {
  WriteWholeFile(fileName, {Bytes(buffer.Data(), buffer.Size())});
}

}  // namespace sonavel

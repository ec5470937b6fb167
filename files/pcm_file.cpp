#include "files/pcm_file.h"

#include "files/file_output.h"

namespace sonavel {

void SaveToFile(const SignalBuffer& buffer, const std::string& fileName) {
  WriteWholeFile(fileName, {Bytes(buffer.Data(), buffer.Size())});
}

}  // namespace sonavel

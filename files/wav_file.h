#pragma once

// WAV files: the canonical 44-byte RIFF/WAVE header for the buffer's format,
// then the samples exactly as the buffer holds them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "signal/signal_buffer.h"
#include "signal/signal_format.h"

namespace sonavel {

inline constexpr std::size_t kWavHeaderSize = 44;

// The header for `dataBytes` bytes of samples in `format`: a RIFF chunk of
// 36 + dataBytes bytes holding a 16-byte "fmt " chunk (format 1, integer PCM,
// or 3, IEEE float; the channels, the sample rate, the bytes per second, the
// block align and the bits of a sample) and a "data" chunk of dataBytes
// bytes. For the default format: format 1, one channel, 44100 Hz, 88200 bytes
// per second, block align 2, 16 bits. Every buffer's size fits (it is below
// 2^31).
std::array<std::uint8_t, kWavHeaderSize> WavHeader(const SignalFormat& format,
                                                   std::uint32_t dataBytes);

// Writes the header and the buffer as a WAV file, creating the file or
// replacing an existing one without asking, with the errors and care of
// SaveToFile (pcm_file.h).
void SaveToWavFile(const SignalBuffer& buffer, const std::string& fileName);

}  // namespace sonavel

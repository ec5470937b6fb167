#pragma once

// A small waveform-audio output layer in the style of the classic waveOut
// functions, played through the desktop's sound server (libpulse on a threaded
// main loop). Devices are the server's sinks, in the order the server lists
// them; kAnyDevice is the server's default sink.
//
// Every call returns promptly: a call that needs the server gives up on it as
// the server connection's time-outs say (audio/pulse_connection.h), so a hung
// server costs a call a tenth of a second (or the patience set with
// PulseSetPatience) and a missing one nothing (the device list is then
// empty and opening fails at once). A server is never started.
//
// Thread model: the functions may be called from any one thread at a time (the
// user-interface thread). The layer writes a queued header's dwFlags from its
// own main-loop thread, which is why dwFlags is atomic: poll it (or IsDone in
// wave_output.h) freely while the header is queued; leave the other fields and
// the data unchanged until the header is done.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "audio/output_backend.h"

namespace sonavel {

// What a call of the layer answers: kPulseOk or why not.
using PulseResult = std::uint32_t;

class WaveOutDevice;
// An open output device; null when no device is open.
using PulseHandle = WaveOutDevice*;

// Result codes.
inline constexpr PulseResult kPulseOk = 0;
inline constexpr PulseResult kPulseFailed = 1;   // unspecified failure
inline constexpr PulseResult kNoSuchDevice = 2;  // no such device (or no longer)
inline constexpr PulseResult kServerSilent = 3;  // the sound server does not answer
inline constexpr PulseResult kBadHandle = 5;     // not an open device
inline constexpr PulseResult kNoServer = 6;      // no sound server
inline constexpr PulseResult kNoMemory = 7;
inline constexpr PulseResult kBadFlag = 10;
inline constexpr PulseResult kBadParameter = 11;
inline constexpr PulseResult kBadFormat = 32;     // format not playable
inline constexpr PulseResult kStillPlaying = 33;  // a header is still queued
inline constexpr PulseResult kUnprepared = 34;    // header not prepared

// Device number of the default device.
inline constexpr std::uint32_t kAnyDevice = static_cast<std::uint32_t>(-1);

// PulseOpen flags: only kNoCallback (no notification; poll the header).
inline constexpr std::uint32_t kNoCallback = 0x00000000;

// Format tags: integer PCM, and 32-bit IEEE floats.
inline constexpr std::uint16_t kPcmFormat = 1;
inline constexpr std::uint16_t kFloatFormat = 3;

// PulseHeader.dwFlags bits.
inline constexpr std::uint32_t kHeaderDone =
    0x01;  // set by the layer when the buffer is finished with
inline constexpr std::uint32_t kHeaderPrepared = 0x02;  // set by PulsePrepareHeader
inline constexpr std::uint32_t kHeaderBeginLoop =
    0x04;  // with kHeaderEndLoop: repeat this buffer dwLoops times
inline constexpr std::uint32_t kHeaderEndLoop = 0x08;
inline constexpr std::uint32_t kHeaderQueued = 0x10;  // queued on a device, not done yet
// Beyond the classic flags: a header followed by another is done as soon as
// the server holds its bytes (the next one plays on from them), the last one
// once played out. For a signal handed over block by block.
inline constexpr std::uint32_t kHeaderDoneWhenTaken = 0x100;

// Linear PCM format, interleaved channels at any rate the server takes: with
// kPcmFormat, 8-bit unsigned or 16-, 24- (packed in three bytes) or 32-bit
// signed little-endian samples; with kFloatFormat, 32-bit little-endian
// floats. One or two channels, as the server places them, or with
// dwChannelMask (beyond the classic record) one for each speaker of WAV's
// channel mask, in the order of its bits.
struct PulseFormat {
  std::uint16_t wFormatTag;
  std::uint16_t nChannels;
  std::uint32_t nSamplesPerSec;
  std::uint32_t nAvgBytesPerSec;  // nSamplesPerSec * nBlockAlign
  std::uint16_t nBlockAlign;      // nChannels * wBitsPerSample / 8
  std::uint16_t wBitsPerSample;
  std::uint16_t cbSize;  // extra format bytes: 0 for PCM
  std::uint32_t dwChannelMask = 0;
};

// One buffer handed to a device. A buffer carrying both kHeaderBeginLoop and
// kHeaderEndLoop is played dwLoops times in a row with nothing between the
// passes; any other buffer is played once. Headers play in the order written.
struct PulseHeader {
  char* lpData;
  std::uint32_t dwBufferLength;  // bytes; a trailing partial frame is not played
  std::uint32_t dwBytesRecorded;
  std::uintptr_t dwUser;
  std::atomic<std::uint32_t> dwFlags;
  std::uint32_t dwLoops;
  PulseHeader* lpNext;
  std::uintptr_t reserved;
};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

// Device capabilities: 52 bytes, as the classic record.
struct PulseCaps {
  std::uint16_t wMid;
  std::uint16_t wPid;
  std::uint32_t vDriverVersion;
  char szPname[32];  // the device's name, NUL-terminated
  std::uint32_t dwFormats;
  std::uint16_t wChannels;
  std::uint16_t wReserved1;
  std::uint32_t dwSupport;
};
static_assert(sizeof(PulseCaps) == 52);

// The number of output devices. Asks the server for its sinks (a fresh list
// every call) and keeps that list: device numbers refer to the latest one.
std::uint32_t PulseCountDevices();

// Capabilities of device `uDeviceID` from the latest list. szPname is the
// sink's description cut to at most 31 bytes at a UTF-8 character boundary.
// Copies at most `cbwoc` bytes of the record.
PulseResult PulseDeviceCaps(std::uint32_t uDeviceID, PulseCaps* pwoc, std::uint32_t cbwoc);

// --- Beyond the classic functions ---

// The number of output devices as last heard from the server, without asking
// it: never waits. Device numbers refer to this list from now on, as after
// PulseCountDevices. The list follows the server while it is connected.
std::uint32_t PulseCountKnownDevices();

// Device `uDeviceID` of the latest list: the server's whole description
// (UTF-8, what the user knows the device by) and the server's own name for it
// (which stays the same while the device exists).
PulseResult PulseDeviceNames(std::uint32_t uDeviceID, std::string* description,
                             std::string* serverName);

// The rate, in frames per second, at which device `uDeviceID` of the latest
// list runs: the server resamples a stream at any other rate to it.
PulseResult PulseDeviceRate(std::uint32_t uDeviceID, std::uint32_t* samplesPerSec);

// A count that moves whenever the server's devices change as last heard: one
// added, removed or renamed, another default, the server gone or back. Also
// looks for a lost server again now and then, so poll it. Never waits.
std::uint64_t PulseDeviceChanges();

// Why the latest PulseCountDevices heard nothing from the server:
// kPulseOk when it answered (its list may still be empty),
// kNoServer when no server runs, kServerSilent when it did not
// answer in time.
PulseResult PulseListError();

// How long calls wait for a server that does not answer, from now on: a tenth
// of a second unless set, for callers that must never be held up.
void PulseSetPatience(std::uint32_t milliseconds);

// Waits until every stopped device's fade has sounded and its stream is gone
// (some milliseconds; at most the patience when the server does not answer),
// so that a process may end without cutting a fade short.
void PulseWaitForQuiet();

// Why the device stopped playing by itself: kPulseOk while it plays
// (or has played out); kNoServer once the server went away;
// kServerSilent once the server stopped answering: while a header was
// queued, it neither asked for sound nor read on for 5 s (kSilenceLimit in
// wave_out_device.h), from the open on; kNoSuchDevice once its device
// was removed; kPulseFailed for anything else. Its queued headers are then
// done.
PulseResult PulseDeviceError(PulseHandle hwo);

// PulseOpen on the sink the server knows by `serverName` (empty: the
// server's default sink, followed when it changes), listed or not, with the
// stream keeping `buffering` at the sink (PulseOpen keeps kQuickStop):
// kNoSuchDevice when the server has no such sink.
PulseResult PulseOpenSink(PulseHandle* phwo, const std::string& serverName, const PulseFormat* pwfx,
                          Buffering buffering = Buffering::kQuickStop);

// Whether the server can be reached now (connecting when there is no
// connection, in the patience): kPulseOk, kNoServer when no
// server runs, kServerSilent when it does not answer.
PulseResult PulseServerState();

// Whether the server is PipeWire, serving this protocol beside its own, as
// it tells when asked now; false when it cannot be reached in the patience.
bool PulseServerIsPipeWire();

// How long calls wait for a server that does not answer (PulseSetPatience).
std::chrono::milliseconds PulsePatience();

// The server's own words for why the latest open failed once the server had
// the stream (such as "Access denied"); empty when it gave none.
std::string PulseOpenReason();
// The rate, in frames per second, of the sink an open device plays on, with
// its stream on it (a server may move a sink to the stream's rate): the
// server resamples to it when it differs from the format's. 0 when the server
// did not tell in time.
PulseResult PulseSinkRate(PulseHandle hwo, std::uint32_t* samplesPerSec);

// Opens device `uDeviceID` (or kAnyDevice) for `pwfx`. Only kNoCallback is
// supported; dwCallback and dwInstance must be 0. Sets *phwo to the new handle,
// or to null on failure: kNoServer when no server runs,
// kServerSilent when it does not answer, kNoSuchDevice when the
// device is not (or no longer) there. A numbered device plays on that device
// only and fails when it goes; kAnyDevice follows the server's default. When
// the server does not confirm the device in time, the open carries on in the
// background and a later failure marks the queued headers done.
PulseResult PulseOpen(PulseHandle* phwo, std::uint32_t uDeviceID, const PulseFormat* pwfx,
                      std::uintptr_t dwCallback, std::uintptr_t dwInstance, std::uint32_t fdwOpen);

// Marks the header prepared; its data must not be null. `cbwh` is sizeof(PulseHeader).
PulseResult PulsePrepareHeader(PulseHandle hwo, PulseHeader* pwh, std::uint32_t cbwh);

// Queues a prepared header: clears kHeaderDone and sets kHeaderQueued. The header
// gets kHeaderDone (and loses kHeaderQueued) once the server has played all of
// it, once PulseReset is called, or once the device fails or the server goes
// away. A header with no whole frame of data is done at once.
PulseResult PulseWrite(PulseHandle hwo, PulseHeader* pwh, std::uint32_t cbwh);

// Stops the device and marks every queued header done; returns at once. The
// sound does not break off: a short margin past the sample the server is
// about to play, it fades out within 5 ms, and the rest of what the server
// holds is replaced by silence. Every sample before the fade is the
// buffer's. The stream goes once its fade has sounded (see
// PulseWaitForQuiet). The device stays open.
PulseResult PulseReset(PulseHandle hwo);

// Clears kHeaderPrepared; kStillPlaying while the header is queued.
PulseResult PulseUnprepareHeader(PulseHandle hwo, PulseHeader* pwh, std::uint32_t cbwh);

// Closes the device; kStillPlaying while a header is queued. The handle
// is invalid afterwards.
PulseResult PulseClose(PulseHandle hwo);

}  // namespace sonavel

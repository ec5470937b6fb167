#pragma once

// A small waveform-audio output layer in the style of the classic waveOut
// functions, played through the desktop's sound server (libpulse on a threaded
// main loop). Devices are the server's sinks, in the order the server lists
// them; WAVE_MAPPER is the server's default sink.
//
// Every call returns promptly: a call that needs the server gives up on it as
// the server connection's time-outs say (audio/pulse_connection.h), so a hung
// server costs a call a tenth of a second (or the patience set with
// waveOutSetPatience) and a missing one nothing (the device list is then
// empty and opening fails at once). A server is never started.
//
// Thread model: the functions may be called from any one thread at a time (the
// user-interface thread). The layer writes a queued header's dwFlags from its
// own main-loop thread, which is why dwFlags is atomic: poll it (or IsDone in
// wave_output.h) freely while the header is queued; leave the other fields and
// the data unchanged until the header is done.

#include <atomic>
#include <cstdint>
#include <string>

#include "audio/output_backend.h"

namespace sonavel {

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using DWORD_PTR = std::uintptr_t;
using MMRESULT = UINT;
using MMVERSION = UINT;

class WaveOutDevice;
// An open output device; null when no device is open.
using HWAVEOUT = WaveOutDevice*;

// Result codes.
inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_ERROR = 1;        // unspecified failure
inline constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;  // no such device (or no longer)
inline constexpr MMRESULT MMSYSERR_NOTENABLED = 3;   // the sound server does not answer
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;  // not an open device
inline constexpr MMRESULT MMSYSERR_NODRIVER = 6;     // no sound server
inline constexpr MMRESULT MMSYSERR_NOMEM = 7;
inline constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr MMRESULT WAVERR_BADFORMAT = 32;     // format not playable
inline constexpr MMRESULT WAVERR_STILLPLAYING = 33;  // a header is still queued
inline constexpr MMRESULT WAVERR_UNPREPARED = 34;    // header not prepared

// Device number of the default device.
inline constexpr UINT WAVE_MAPPER = static_cast<UINT>(-1);

// waveOutOpen flags: only CALLBACK_NULL (no notification; poll the header).
inline constexpr DWORD CALLBACK_NULL = 0x00000000;

// Format tags: integer PCM, and 32-bit IEEE floats.
inline constexpr WORD WAVE_FORMAT_PCM = 1;
inline constexpr WORD WAVE_FORMAT_IEEE_FLOAT = 3;

// WAVEHDR.dwFlags bits.
inline constexpr DWORD WHDR_DONE = 0x01;      // set by the layer when the buffer is finished with
inline constexpr DWORD WHDR_PREPARED = 0x02;  // set by waveOutPrepareHeader
inline constexpr DWORD WHDR_BEGINLOOP =
    0x04;  // with WHDR_ENDLOOP: repeat this buffer dwLoops times
inline constexpr DWORD WHDR_ENDLOOP = 0x08;
inline constexpr DWORD WHDR_INQUEUE = 0x10;  // queued on a device, not done yet

// Linear PCM format, one or two interleaved channels at any rate the server
// takes: with WAVE_FORMAT_PCM, 8-bit unsigned or 16-, 24- (packed in three
// bytes) or 32-bit signed little-endian samples; with
// WAVE_FORMAT_IEEE_FLOAT, 32-bit little-endian floats.
struct WAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;  // nSamplesPerSec * nBlockAlign
  WORD nBlockAlign;       // nChannels * wBitsPerSample / 8
  WORD wBitsPerSample;
  WORD cbSize;  // extra format bytes: 0 for PCM
};

// One buffer handed to a device. A buffer carrying both WHDR_BEGINLOOP and
// WHDR_ENDLOOP is played dwLoops times in a row with nothing between the
// passes; any other buffer is played once. Headers play in the order written.
struct WAVEHDR {
  char* lpData;
  DWORD dwBufferLength;  // bytes; a trailing partial frame is not played
  DWORD dwBytesRecorded;
  DWORD_PTR dwUser;
  std::atomic<DWORD> dwFlags;
  DWORD dwLoops;
  WAVEHDR* lpNext;
  DWORD_PTR reserved;
};
static_assert(std::atomic<DWORD>::is_always_lock_free);

// Device capabilities: 52 bytes, as the classic record.
struct WAVEOUTCAPSA {
  WORD wMid;
  WORD wPid;
  MMVERSION vDriverVersion;
  char szPname[32];  // the device's name, NUL-terminated
  DWORD dwFormats;
  WORD wChannels;
  WORD wReserved1;
  DWORD dwSupport;
};
static_assert(sizeof(WAVEOUTCAPSA) == 52);

// The number of output devices. Asks the server for its sinks (a fresh list
// every call) and keeps that list: device numbers refer to the latest one.
UINT waveOutGetNumDevs();

// Capabilities of device `uDeviceID` from the latest list. szPname is the
// sink's description cut to at most 31 bytes at a UTF-8 character boundary.
// Copies at most `cbwoc` bytes of the record.
MMRESULT waveOutGetDevCapsA(UINT uDeviceID, WAVEOUTCAPSA* pwoc, UINT cbwoc);

// --- Beyond the classic functions ---

// The number of output devices as last heard from the server, without asking
// it: never waits. Device numbers refer to this list from now on, as after
// waveOutGetNumDevs. The list follows the server while it is connected.
UINT waveOutGetKnownDevs();

// Device `uDeviceID` of the latest list: the server's whole description
// (UTF-8, what the user knows the device by) and the server's own name for it
// (which stays the same while the device exists).
MMRESULT waveOutGetDevNames(UINT uDeviceID, std::string* description, std::string* serverName);

// The rate, in frames per second, at which device `uDeviceID` of the latest
// list runs: the server resamples a stream at any other rate to it.
MMRESULT waveOutGetDevRate(UINT uDeviceID, DWORD* samplesPerSec);

// A count that moves whenever the server's devices change as last heard: one
// added, removed or renamed, another default, the server gone or back. Also
// looks for a lost server again now and then, so poll it. Never waits.
std::uint64_t waveOutGetDevChanges();

// Why the latest waveOutGetNumDevs heard nothing from the server:
// MMSYSERR_NOERROR when it answered (its list may still be empty),
// MMSYSERR_NODRIVER when no server runs, MMSYSERR_NOTENABLED when it did not
// answer in time.
MMRESULT waveOutGetListError();

// How long calls wait for a server that does not answer, from now on: a tenth
// of a second unless set, for callers that must never be held up.
void waveOutSetPatience(DWORD milliseconds);

// Waits until every stopped device's fade has sounded and its stream is gone
// (some milliseconds; at most the patience when the server does not answer),
// so that a process may end without cutting a fade short.
void waveOutWaitForQuiet();

// Why the device stopped playing by itself: MMSYSERR_NOERROR while it plays
// (or has played out); MMSYSERR_NODRIVER once the server went away;
// MMSYSERR_NOTENABLED once the server stopped answering: while a header was
// queued, it neither asked for sound nor read on for 5 s (kSilenceLimit in
// wave_out_device.h), from the open on; MMSYSERR_BADDEVICEID once its device
// was removed; MMSYSERR_ERROR for anything else. Its queued headers are then
// done.
MMRESULT waveOutGetError(HWAVEOUT hwo);

// waveOutOpen on the sink the server knows by `serverName` (empty: the
// server's default sink, followed when it changes), listed or not, with the
// stream keeping `buffering` at the sink (waveOutOpen keeps kQuickStop):
// MMSYSERR_BADDEVICEID when the server has no such sink.
MMRESULT waveOutOpenSink(HWAVEOUT* phwo, const std::string& serverName, const WAVEFORMATEX* pwfx,
                         Buffering buffering = Buffering::kQuickStop);

// Whether the server can be reached now (connecting when there is no
// connection, in the patience): MMSYSERR_NOERROR, MMSYSERR_NODRIVER when no
// server runs, MMSYSERR_NOTENABLED when it does not answer.
MMRESULT waveOutGetServerState();

// The server's own words for why the latest open failed once the server had
// the stream (such as "Access denied"); empty when it gave none.
std::string waveOutGetOpenReason();
// The rate, in frames per second, of the sink an open device plays on, with
// its stream on it (a server may move a sink to the stream's rate): the
// server resamples to it when it differs from the format's. 0 when the server
// did not tell in time.
MMRESULT waveOutGetSinkRate(HWAVEOUT hwo, DWORD* samplesPerSec);

// Opens device `uDeviceID` (or WAVE_MAPPER) for `pwfx`. Only CALLBACK_NULL is
// supported; dwCallback and dwInstance must be 0. Sets *phwo to the new handle,
// or to null on failure: MMSYSERR_NODRIVER when no server runs,
// MMSYSERR_NOTENABLED when it does not answer, MMSYSERR_BADDEVICEID when the
// device is not (or no longer) there. A numbered device plays on that device
// only and fails when it goes; WAVE_MAPPER follows the server's default. When
// the server does not confirm the device in time, the open carries on in the
// background and a later failure marks the queued headers done.
MMRESULT waveOutOpen(HWAVEOUT* phwo, UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD_PTR dwCallback,
                     DWORD_PTR dwInstance, DWORD fdwOpen);

// Marks the header prepared; its data must not be null. `cbwh` is sizeof(WAVEHDR).
MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh);

// Queues a prepared header: clears WHDR_DONE and sets WHDR_INQUEUE. The header
// gets WHDR_DONE (and loses WHDR_INQUEUE) once the server has played all of
// it, once waveOutReset is called, or once the device fails or the server goes
// away. A header with no whole frame of data is done at once.
MMRESULT waveOutWrite(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh);

// Stops the device and marks every queued header done; returns at once. The
// sound does not break off: a short margin past the sample the server is
// about to play, it fades out within 5 ms, and the rest of what the server
// holds is replaced by silence. Every sample before the fade is the
// buffer's. The stream goes once its fade has sounded (see
// waveOutWaitForQuiet). The device stays open.
MMRESULT waveOutReset(HWAVEOUT hwo);

// Clears WHDR_PREPARED; WAVERR_STILLPLAYING while the header is queued.
MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh);

// Closes the device; WAVERR_STILLPLAYING while a header is queued. The handle
// is invalid afterwards.
MMRESULT waveOutClose(HWAVEOUT hwo);

}  // namespace sonavel

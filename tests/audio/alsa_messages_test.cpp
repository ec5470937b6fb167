/*
 * Compares whole message strings built from a device name together with a negative error code, or
 * with a wanted format and what the device offers. Nothing is opened: the tests hand made-up
 * values straight to the message functions, so they run without sound hardware. Since the text
 * must match to the last character, a change of wording in those functions has to be made here
 * too.
 */
#include "audio/alsa/alsa_messages.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace sonavel {
namespace {

TEST(AlsaMessagesTest, ARefusedFormatIsToldWithWhatTheDeviceOffers) {
  struct Case {
    SignalFormat wanted;
    AlsaOffer offer;
    const char* message;
  };
  // An offer lists formats, fewest and most channels, single rates, then the lowest and highest
  // rate. Single rates are named when there are some; otherwise the limits are told, as a range
  // (8000 and 48000 give "8000 to 48000 Hz") or as one number when they are equal.
  for (const Case& c : {
           Case{{44100, 1, SampleEncoding::kInteger16},
                {{"S32_LE"}, 2, 2, {44100, 48000}, 44100, 48000},
                "No sound output: the ALSA device 'hw:0' cannot play 16-bit mono sound at 44100 "
                "Hz; it offers S32_LE, 2 channels, 44100 or 48000 Hz"},
           Case{{96000, 2, SampleEncoding::kInteger24},
                {{"S16_LE", "S24_LE", "S32_LE"}, 1, 8, {}, 8000, 48000},
                "No sound output: the ALSA device 'hw:0' cannot play 24-bit stereo sound at "
                "96000 Hz; it offers S16_LE, S24_LE or S32_LE, 1 to 8 channels, 8000 to 48000 "
                "Hz"},
           Case{{48000, 6, SampleEncoding::kInteger16},
                {{"S16_LE"}, 1, 1, {}, 48000, 48000},
                "No sound output: the ALSA device 'hw:0' cannot play 16-bit 6-channel sound at "
                "48000 Hz; it offers S16_LE, 1 channel, 48000 Hz"},
           Case{{192000, 1, SampleEncoding::kFloat32},
                {{}, 2, 2, {32000, 44100, 48000}, 32000, 48000},
                "No sound output: the ALSA device 'hw:0' cannot play 32-bit float mono sound at "
                "192000 Hz; it offers no format, 2 channels, 32000, 44100 or 48000 Hz"},
       }) {
    EXPECT_EQ(FormatRefusedMessage("hw:0", c.wanted, c.offer), c.message);
  }
}

TEST(AlsaMessagesTest, OpeningAndPlayingFailuresCarryAlsasReason) {
  EXPECT_EQ(
      CannotOpenMessage("hw:CARD=PCH,DEV=0", -EBUSY),
      "No sound output: cannot open ALSA device 'hw:CARD=PCH,DEV=0' (Device or resource busy)");
  // The codes are negative errno values, the form in which alsa-lib returns errors.
  EXPECT_EQ(PlayingFailedMessage("plughw:1", -ENODEV),
            "The sound stopped: the ALSA device 'plughw:1' failed (No such device)");
}

TEST(AlsaMessagesTest, AnInputsFailuresNameItWithAlsasReasonOrWhatItOffers) {
  EXPECT_EQ(InputCannotOpenMessage("hw:1", -EBUSY),
            "The input 'hw:1' cannot be opened (Device or resource busy)");
  EXPECT_EQ(InputFormatRefusedMessage("hw:1", {44100, 1, SampleEncoding::kInteger16},
                                      {{"S32_LE"}, 2, 2, {}, 48000, 48000}),
            "The input 'hw:1' cannot record 16-bit mono sound at 44100 Hz; it offers S32_LE, 2 "
            "channels, 48000 Hz");
  EXPECT_EQ(RecordingFailedMessage("hw:1", -ENODEV),
            "The input 'hw:1' stopped recording (No such device)");
  // An overrun has no error code to pass on, so this message ends without a reason in brackets.
  EXPECT_EQ(RecordingOverranMessage("hw:1"),
            "The input 'hw:1' lost samples: the recording fell behind");
}

}  // namespace
}  // namespace sonavel

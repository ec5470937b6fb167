#pragma once

// A synthesis the window waits for without freezing.
//
// The samples are computed on a worker thread that rounds like the calling
// thread. A short synthesis is simply waited for; one that takes longer than
// about 0.3 s lets the window repaint and answer the window manager while no
// handler of the user's runs: input made meanwhile is dropped, the button
// shows "Wait" with the share of samples done as a bar along its foot, and a
// request to close the window cancels the synthesis, which then throws
// SynthesisCancelled; ReportSynthesisFailure closes the window once the
// caller's sequence has ended.

#include <exception>

#include "synthesis/signal_buffer.h"
#include "synthesis/tone_parameters.h"

class QPushButton;
class QWidget;

namespace sonavel {

// Thrown by SynthesiseFor when the window was asked to close meanwhile.
class SynthesisCancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "synthesis cancelled"; }
};

// GenerateSignal(parameters, buffer) for `window`, showing "Wait" and the
// progress on `button` (its text is restored afterwards). Throws what
// GenerateSignal throws, with the samples before the error kept, or
// SynthesisCancelled with nothing appended.
void SynthesiseFor(QWidget* window, QPushButton* button, const ToneParameters& parameters,
                   SignalBuffer& buffer);

// For a catch block around SynthesiseFor: a cancelled synthesis closes the
// window from the event loop; any other failure is shown in the error box.
void ReportSynthesisFailure(QWidget* window);

}  // namespace sonavel

#pragma once

// How a screen reader tells the generator window's controls apart: every
// field, list and spin button is named after its label, a list tells the entry
// it shows (whole, however the closed list shortens it), each label is linked
// to its control (so a click on it, or its relation, leads there), and a
// field's unit is its description. The buttons and the check boxes are named
// by their captions, "On"/"Off" as it changes.

namespace sonavel {

class TGenerator;

// Call once the controls exist; the interfaces of ui/accessible_controls.h
// must be installed before they were made.
void NameControlsForScreenReaders(TGenerator& window);

}  // namespace sonavel

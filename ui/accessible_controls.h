#pragma once

// What a screen reader learns of two kinds of control beyond what the toolkit
// tells it: a drop-down list is named by its accessible name (on Linux the
// toolkit names it by its current text), and a spin button is a spin box with
// a name, a value, limits and a step, and "Increase" and "Decrease" arrows.

namespace sonavel {

// Makes the interfaces above the ones the desktop's accessibility bridge
// gets, for controls whose interface is first asked for afterwards (the
// toolkit keeps an interface once made). More calls change nothing.
void InstallAccessibleControls();

}  // namespace sonavel

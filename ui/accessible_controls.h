#pragma once

// What a screen reader learns of two kinds of control beyond what the toolkit
// tells it: a drop-down list is named by its accessible name (on Linux the
// toolkit names it by its current text) and tells the entry shown as its value,
// as its text and as the selected child of its drop-down; a spin button is a
// spin box with a name, a value, limits and a step, and "Increase" and
// "Decrease" arrows.

class QComboBox;

namespace sonavel {

// Makes the interfaces above the ones the desktop's accessibility bridge
// gets, for controls whose interface is first asked for afterwards (the
// toolkit keeps an interface once made). More calls change nothing.
void InstallAccessibleControls();

// Keeps the entry `list` shows selected in its drop-down, from now on.
void ExposeEntryShown(QComboBox* list);

}  // namespace sonavel

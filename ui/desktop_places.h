#pragma once

// Every place the window tells the desktop's accessibility bus, in the
// screen's own pixels (ui/desktop_pixels.h): the extents, position, size and
// hit tests of every object, on the screen, in its window and in its parent,
// and the extents and hit tests of the characters of a text. The toolkit's
// bridge tells the toolkit's own pixels, which at 2x scaling are half the
// real ones, so a magnifier or a reader's mouse review would point to the
// wrong place; this answers those questions in its place, from the same
// objects, and passes every other one on to it.

namespace sonavel {

// Answers from now on, and again whenever the bridge comes up anew. More
// calls change nothing.
void InstallDesktopPlaces();

}  // namespace sonavel

#pragma once

// Opens each dialog whose place is left to the toolkit centred over the window it belongs to (over the screen's
// free area when it belongs to none), moved in only as far as the screen needs. The toolkit's own choice
// guesses the window manager's frame as 10 by 40 px and sets a dialog that much up and left of the middle,
// against the top of the screen where the dialog is tall. Until the window manager has framed the dialog it
// follows the dialog's size; once framed, its frame is centred in the same way, so that a title bar does not
// push it past the screen's edge, and then it is left alone (a resize at its frame does not move it). A
// dialog that places itself (or was moved before it shows) keeps its own place. Installed once on the
// application at start. UI thread only.
void centreDialogsOverTheirWindow();

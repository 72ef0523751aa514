#pragma once
// Fewer draws for the user interface: a draw list painted widget by widget switches texture
// with nearly every widget (a picture, its label, the next picture...), and each switch is a
// draw of its own. This regroups the list's draws so that everything with the same texture and
// clip that can go together does, without changing what covers what: a piece only moves ahead
// of pieces it does not overlap.
struct ImDrawList;

namespace longshot {

// Regroups the draws of `list` from its draw command `firstCmd` on. Lists with callbacks, or
// with more than `maxPieces` draws (the overlap test grows with their square), stay as they are.
void batchDrawList(ImDrawList& list, int firstCmd = 0, int maxPieces = 2048);

}  // namespace longshot

// The frame's side of its small controls: the graph tool bar kept in step
// with the document, its commands, the range and slider dialogs, and the
// key palette.
#pragma once

#include <cstdint>

// Gives the document the tool bar's slider and refresh (start-up, once).
void RegisterFrameControlServices();
// The frame's tool bar follows the document; nothing without a frame.
void UpdateGraphBar();
// Only the tool bar's animation controls follow the document.
void RefreshAnimationControls();
// The tool bar's animation slider to the position, its range widened to
// reach it; nothing without a frame.
void SetAnimationSliderPos(int32_t position);

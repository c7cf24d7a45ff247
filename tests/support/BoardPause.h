#pragma once
// The pause between the A4 bootloader image and the wake-up byte, kept for
// the virtual board.
//
// The board firmware ends the image at a pause on the line; the tool waits
// 70 ms before it sends the wake-up byte. A real line keeps that pause, a
// pseudo-terminal need not: on a busy machine the board's thread may take the
// image and the wake-up byte in one read, with nothing between them, and the
// wake-up byte then becomes part of the image. Tests that run the whole
// download against the virtual board let the tool go on only once the board
// has ended the image (at most a few seconds; a board that never does is left
// to fail the test).

#include "board/Interaction.h"
#include "board/Waiter.h"
#include "sim/boardsim/VirtualBoard.h"
#include "ScriptedUser.h"

namespace testsupport {

inline void holdUntilImageTaken(const boardsim::VirtualBoard& vb) {
  board::Waiter::waitUntil(
      [&] {
        const std::string s = vb.state();
        return s != "hc12-prompt" && s != "hc12-download";
      },
      10000);
}

// Both message windows of a rig: the tool stops at "loader sent" until the
// board has the whole image.
template <typename Rig>
void keepPauseAfterImage(Rig& rig, const boardsim::VirtualBoard& vb) {
  for (RecordingWindow* w : {&rig.mesForm, &rig.mesForm2})
    w->onPhase = [&vb](RecordingWindow&, board::Phase p) {
      if (p == board::Phase::LoaderSent) holdUntilImageTaken(vb);
    };
}

}  // namespace testsupport

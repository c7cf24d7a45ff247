#pragma once
// Decodes input read with PARMRK: the driver sends a data 0xFF as 0xFF 0xFF,
// a break as 0xFF 0x00 0x00 and a character received with a framing or
// parity error as 0xFF 0x00 c. The state carries across reads, so an escape
// split between two reads is still one byte or one break.

#include "SerialDevice.h"

namespace comm {

class MarkDecoder {
 public:
  void reset() { state_ = 0; }

  void feed(const uint8_t* in, int n, RxResult& out) {
    for (int i = 0; i < n; ++i) {
      const uint8_t c = in[i];
      switch (state_) {
        case 0:
          if (c == 0xFF) state_ = 1;
          else out.data.append(char(c));
          break;
        case 1:
          if (c == 0xFF) {
            out.data.append(char(0xFF));
            state_ = 0;
          } else if (c == 0x00) {
            state_ = 2;
          } else {  // not an escape after all (input not marked): both are data
            out.data.append(char(0xFF));
            out.data.append(char(c));
            state_ = 0;
          }
          break;
        default:
          if (c == 0x00) ++out.markedBreaks;
          else out.data.append(char(c));  // a byte received with an error stays data
          state_ = 0;
          break;
      }
    }
  }

 private:
  int state_ = 0;
};

}  // namespace comm

// The virtual-bus instantiation, so that users of Cpu<Bus> do not each
// compile the whole core.
#include "sim/hc11/Cpu.h"

namespace hc11 {

template class Cpu<Bus>;

}  // namespace hc11
